/*
 * Turns one picture or audio file into a wavetable of 2048-sample frames, or into a message that
 * says why it could not. A picture gives one frame per column. For audio a slice length is settled
 * first: from the file's "clm " chunk or its length, else by comparing neighbouring slices, else
 * with the help of an estimated pitch. The material is then resampled where needed to fit the
 * frames and ends in build_levels_as_stored. Name and sample rate are set only after that
 * succeeds, so a refused import leaves the table as it was.
 */
#include "engine/wavetable/WavetableImport.h"

#include "engine/wavetable/FloatArrays.h"
#include "engine/wavetable/LoadedAudio.h"
#include "engine/wavetable/Resample.h"
#include "engine/wavetable/WavetableNames.h"
#include "foundation/files/FileHelper.h"
#include "foundation/files/PictureFile.h"
#include "foundation/app/TheLog.h"
#include "foundation/text/ToString.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace tessaron
{

namespace names = wavetable_names;
using Limits = WavetableImportLimits;

namespace
{
constexpr int frame_size = TessaronWaveTable::frame_size;
constexpr double max_import_rate = 600000.0;
constexpr double image_rate = 44100.0;
// Samples kept past what a resampled piece needs (on either side of the resampler), so that
// the filter's reach at the cut stays out of what is used.
constexpr juce::int64 resampler_margin = 4096;

// Chunk ids are four raw bytes without a terminating zero, so exactly four are compared, and the
// space in "clm " counts.
bool is_id (const char* bytes, const char* id)
{
    return std::memcmp (bytes, id, 4) == 0;
}

// Only ASCII matters for the markers and digits; other bytes are kept when they form valid
// UTF-8 and dropped otherwise, so a hostile body never becomes a malformed string.
juce::String body_text (const juce::MemoryBlock& body)
{
    const auto* data = static_cast<const char*> (body.getData());
    const auto size = (int) body.getSize();
    if (juce::CharPointer_UTF8::isValidString (data, size))
        return juce::String::fromUTF8 (data, size);

    juce::String text;
    // A zero byte would end the string early, so it is left out along with the bytes above 127.
    for (int i = 0; i < size; ++i)
        if ((unsigned char) data[i] < 128 && data[i] != 0)
            text += (juce::juce_wchar) data[i];
    return text;
}

// Reads the first run of digits wherever it starts: "<!>2048 10" gives 2048. Text without a digit
// gives 0, which detect_frame_size takes as no size given. The value is held in 64 bits and capped
// at the largest int after each digit, so a long run of digits ends at the cap instead of
// overflowing.
int first_number (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (! p.isEmpty() && ! juce::CharacterFunctions::isDigit (*p))
        ++p;

    juce::int64 value = 0;
    for (; ! p.isEmpty() && juce::CharacterFunctions::isDigit (*p); ++p)
        value = std::min<juce::int64> (value * 10 + (*p - '0'), std::numeric_limits<int>::max());
    return (int) value;
}

bool is_usable_rate (double rate)
{
    return std::isfinite (rate) && rate >= Limits::min_sample_rate && rate <= Limits::max_sample_rate;
}

// Smallest input that, resampled from `from` to `to`, still fills `frames` whole frames.
juce::int64 input_for_frames (int frames, double from, double to)
{
    // For 1025 frames from 44100 to 88200 this is 1025 x 2048 / 2 = 1049600, plus one sample to
    // spare for rounding.
    return (juce::int64) std::ceil ((double) frames * frame_size * from / to) + 1;
}

juce::Array<float> first_samples (const juce::Array<float>& x, juce::int64 count)
{
    if (count >= x.size())
        return x;
    juce::Array<float> head;
    // count is below the array's size here, so the cast to int loses nothing.
    head.addArray (x, 0, (int) count);
    return head;
}

// Each frame plays as a loop, so a step between its last and first sample would click once per
// cycle. This spreads the step over the last 32 and the first 33 samples of each whole frame; a
// shorter remainder at the end is not touched.
void smooth_slice_jumps (juce::Array<float>& x)
{
    auto* data = x.begin();
    for (int j = 0; j + frame_size <= x.size(); j += frame_size)
    {
        // Taken before either end is changed, since both ramps are scaled by it.
        const float e = data[j] - data[j + frame_size - 1];
        for (int m = -32; m <= 32; ++m)
        {
            const float ramp = (float) m / 33.0f;
            const int index = m < 0 ? j + frame_size + m : j + m;
            // Both ends move towards their midpoint, less and less with distance from the seam.
            // With a first sample of 1 and a last of 0, e is 1: the first drops by 1/2 to 0.5, the
            // last rises by 32/33 x 1/2 to about 0.485, and the samples furthest from the seam
            // move by only 1/66.
            data[index] += (m < 0 ? ramp + 1.0f : ramp - 1.0f) * e * 0.5f;
        }
    }
}
} // namespace

//==============================================================================
ClmChunk read_clm_chunk (const juce::File& file)
{
    // Walks the RIFF chunks up to the first "clm " chunk and reads a frame size from it. A file
    // that is not RIFF/WAVE, or has no such chunk, gives a chunk that is neither found nor
    // damaged, so the caller can go on to other means.
    ClmChunk chunk;
    auto in = file.createInputStream();
    if (in == nullptr)
        return chunk;

    const auto total = in->getTotalLength();
    char id[4];
    if (in->read (id, 4) != 4 || ! is_id (id, "RIFF"))
        return chunk;
    // The RIFF size is read only to step over it; the walk is bounded by the stream's real length
    // instead.
    in->readInt();
    if (in->read (id, 4) != 4 || ! is_id (id, "WAVE"))
        return chunk;

    while (in->read (id, 4) == 4)
    {
        char size_bytes[4];
        if (in->read (size_bytes, 4) != 4)
            break;

        // The four bytes are read as unsigned and then widened, so a size of 2^31 or more stays
        // positive in the comparisons below.
        const auto size = (juce::int64) juce::ByteOrder::littleEndianInt (size_bytes);
        const auto position = in->getPosition();
        const auto remaining = total - position;

        if (! is_id (id, "clm "))
        {
            // RIFF pads odd chunks to an even length: a size of 5 takes up 6 bytes. Without the
            // extra byte each later id would be read one byte off.
            const auto skip = size + (size & 1);
            if (skip > remaining)
                break;
            in->setPosition (position + skip);
            continue;
        }

        // The text is a few dozen bytes; a body larger than the file or the cap is a lie.
        if (size > remaining || size > Limits::max_clm_chunk_bytes)
        {
            chunk.damaged = true;
            return chunk;
        }

        juce::MemoryBlock body;
        if (in->readIntoMemoryBlock (body, (juce::pointer_sized_int) size) != (size_t) size)
        {
            chunk.damaged = true;
            return chunk;
        }

        const auto text = body_text (body);
        // Two kinds of body are understood: text, whose first number is the frame size, and
        // binary, whose first four bytes are the size with text after them. Text is tested first
        // because its opening characters would also read as an integer. A body that is neither
        // text nor four bytes long leaves found false.
        if (text.contains ("<!>") || text.containsIgnoreCase ("wavetable"))
        {
            chunk.found = true;
            chunk.frame_size = first_number (text);
            chunk.text = text;
        }
        else if (size >= 4)
        {
            chunk.found = true;
            chunk.frame_size = (int) juce::ByteOrder::littleEndianInt (body.getData());
            juce::MemoryBlock rest (static_cast<const char*> (body.getData()) + 4, body.getSize() - 4);
            chunk.text = body_text (rest);
        }
        return chunk;
    }
    return chunk;
}

// A usable number in the chunk decides alone; the length of the audio is looked at only without
// one. Status fails only for a damaged chunk or a size from 1 to 63. No evidence at all is not a
// failure: found just stays false and the caller searches for a slice length itself.
FrameSizeDetection detect_frame_size (const juce::File& file)
{
    FrameSizeDetection detection;

    const auto chunk = read_clm_chunk (file);
    if (chunk.damaged)
    {
        detection.status = juce::Result::fail ("its wavetable chunk is damaged");
        return detection;
    }

    if (chunk.found && chunk.frame_size >= 1)
    {
        if (chunk.frame_size < TessaronWaveTable::min_frame_length)
        {
            detection.status = juce::Result::fail ("its wavetable chunk gives a frame size of " + juce::String (chunk.frame_size)
                                                   + ", the smallest is " + juce::String (TessaronWaveTable::min_frame_length));
            return detection;
        }
        detection.found = true;
        // A size of 4096 is kept, while 5000 is replaced by 2048.
        detection.frame_size = chunk.frame_size > TessaronWaveTable::max_import_slice ? frame_size : chunk.frame_size;
        return detection;
    }

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return detection;

    juce::WavAudioFormat wav;
    // The reader takes over the stream, and the true makes JUCE delete it even when no reader can
    // be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return detection;

    const auto length = reader->lengthInSamples;
    const auto bytes_per_frame = (juce::int64) std::max (1u, reader->numChannels) * std::max (8u, reader->bitsPerSample) / 8;
    // Without a chunk, a WAV passes only with two or more whole 2048-sample frames and nothing
    // left over: 4096 samples pass, 5000 do not. The header's length must also fit the bytes on
    // disk; 16-bit stereo, for example, needs 4 bytes per sample position.
    if (length < 2 * frame_size || length % frame_size != 0 || length * bytes_per_frame > file.getSize())
        return detection;

    juce::AudioBuffer<float> last (1, 1);
    if (reader->read (&last, 0, 1, length - 1, true, false))
    {
        detection.found = true;
        detection.frame_size = frame_size;
    }
    return detection;
}

// Finds the slice length at which neighbouring slices look most alike, by summing the differences
// of every 16th sample. An empty range gives 0, which import_audio refuses as a slice.
int best_slice_length (const juce::Array<float>& x, int from, int to)
{
    from = std::max (from, 1);
    if (to < from)
        return 0;

    const int n = x.size();
    const float* data = x.begin();
    int best = to;
    double best_score = std::numeric_limits<double>::max();

    for (int length = from; length <= to; ++length)
    {
        const int slices = n / length;
        // The last whole slice is left out of the comparison. With fewer than three slices there
        // are no pairs and the score is 0, the best possible.
        const int pairs = slices >= 3 ? slices - 2 : 0;

        double score = 0.0;
        for (int t = 0; t < pairs; ++t)
        {
            const float* a = data + t * length;
            const float* b = a + length;
            for (int u = 0; u < length; u += 16)
                score += std::abs (b[u] - a[u]);
        }

        // Equal scores go to the longer length. Silence therefore gives the upper bound, and so
        // does an input of 4096 samples searched from 512 to 2048, since 2048 has only two slices
        // and scores 0.
        if (score <= best_score)
        {
            best_score = score;
            best = length;
        }
    }
    return best;
}

//==============================================================================
PitchEstimate PitchEstimator::estimate (const juce::Array<float>& x, double rate) const
{
    // Finds the spectrum's peaks, tries each strong one as the fundamental, and refines the winner
    // to a fraction of a bin. Each early return hands back the fallback frequency with found
    // false, so callers must look at found before using the frequency.
    PitchEstimate result { fallback_frequency, false };
    if (! (std::isfinite (rate) && rate > 0.0))
        return result;

    const int size = 1 << fft_order;
    const int half = size / 2;
    const double h = rate / size;
    const int n = x.size();

    // Every window lies wholly inside the signal: a window cut off by the end of the signal
    // smears a pure tone into low partials that then pass for its fundamental.
    const int windows = n > size ? std::min (n / size * 2 + 2, max_windows) : 1;
    // The division rounds down, so the last window starts at n - size or earlier. A signal no
    // longer than one window gets a single window with zeros after its end.
    const int hop = windows > 1 ? (n - size) / (windows - 1) : 0;
    const auto w = hann_window (size);

    std::vector<float> acc ((size_t) size * 2, 0.0f);
    // The windowed pieces are added up sample by sample and a single transform runs over the sum,
    // so the transform's cost does not grow with the length of the signal.
    for (int t = 0; t < windows; ++t)
        for (int m = 0; m < size; ++m)
        {
            const auto i = (juce::int64) t * hop + m;
            if (i < n)
                acc[(size_t) m] += x.getUnchecked ((int) i) * w.getUnchecked (m);
        }

    juce::dsp::FFT fft (fft_order);
    // The transform works in place and needs twice the window's length; afterwards bin k sits at
    // 2k (real) and 2k + 1 (imaginary).
    fft.performRealOnlyForwardTransform (acc.data(), true);

    juce::Array<float> magnitude, smoothed, level;
    for (int k = 0; k <= half; ++k)
    {
        const float m = std::hypot (acc[(size_t) 2 * k], acc[(size_t) 2 * k + 1]);
        magnitude.add (m);
        // The floor keeps the logarithm finite: a bin of 0 reads as -400 dB.
        level.add (20.0f * std::log10 (std::max (m, 1.0e-20f)));
    }
    for (int k = 0; k <= half; ++k)
        smoothed.add (k == 0 || k == half ? level[k] : (level[k - 1] + level[k] + level[k + 1]) / 3.0f);

    const auto peaks = find_peaks (smoothed);
    float largest = 0.0f;
    for (auto p : peaks)
        largest = std::max (largest, magnitude[p]);
    // Silence ends here, before the threshold test that compares each peak with the largest one.
    if (largest <= 0.0f)
        return result;

    juce::Array<int> candidates;
    const double highest = std::min (0.45 * rate, max_frequency);
    for (auto p : peaks)
    {
        const double f = p * h;
        // The lower limit lets in bin 3 and up. At 44100 Hz the upper one is 19845 Hz, or
        // max_frequency when that is lower.
        if (f >= 2.5 * h && f <= highest && magnitude[p] > peak_threshold * largest && candidates.size() < max_peaks)
            candidates.add (p);
    }
    log_static (to_string (names::pitch_found, candidates.size(), names::many_peaks));

    int best = -1;
    float best_score = -1.0f;
    for (auto g : candidates)
    {
        const double f = g * h;
        float score = 0.0f;
        for (auto i : candidates)
        {
            const double q = i * h / f;
            // Adds up the peaks near whole multiples of the candidate. For equal peaks at 100, 200
            // and 300 Hz, 100 collects all three, while 200 and 300 collect only themselves. The
            // test for q above 0.5 keeps out peaks far below the candidate, whose ratio would
            // round to 0 and count as a match.
            if (q > 0.5 && std::abs (q - std::round (q)) <= 0.2)
                score += magnitude[i];
        }
        if (score > best_score)
        {
            log_static (to_string (names::candidate_hz, f, names::candidate_score, score));
            best_score = score;
            best = g;
        }
    }

    if (best < 0)
        return result;

    // A parabola through the log magnitudes of the peak bin and its neighbours places the true top
    // between bins: 0, 1 and 0.5 give a curvature of -1.5 and a shift of 1/6 bin upwards. A nearly
    // flat top is left alone, as the division would blow up. The clamp matters because the peak
    // was found in the smoothed curve and need not be the highest raw bin.
    double delta = 0.0;
    if (best > 0 && best < half)
    {
        const double a = std::log (std::max (magnitude[best - 1], 1.0e-20f));
        const double b = std::log (std::max (magnitude[best], 1.0e-20f));
        const double c = std::log (std::max (magnitude[best + 1], 1.0e-20f));
        const double curvature = a - 2.0 * b + c;
        if (std::abs (curvature) >= 1.0e-12)
            delta = juce::jlimit (-1.0, 1.0, 0.5 * (a - c) / curvature);
    }
    return { (best + delta) * h, true };
}

PitchEstimate estimate_pitch (const juce::Array<float>& samples, double sample_rate)
{
    return PitchEstimator().estimate (samples, sample_rate);
}

//==============================================================================
juce::Result TessaronWaveTable::import_audio (const juce::Array<float>& input, int level_count, const juce::String& table_name,
                                              double rate, int slice)
{
    // Takes the slice length as given: the input is resampled so that a slice fills a frame, the
    // frame ends are smoothed, and the levels are built from the result. Only the ratio of the two
    // rates affects the samples.
    if (slice < 1)
        return juce::Result::fail ("a slice length of " + juce::String (slice) + " is impossible");
    if (! (std::isfinite (rate) && rate > 0.0))
        return juce::Result::fail ("its sample rate is not usable");
    if (! all_finite (input))
        return juce::Result::fail ("it holds samples that are not numbers");

    log_static (to_string (names::import_with_slice, slice, names::import_sr, rate));

    juce::Array<float> x;
    if (slice != frame_size)
    {
        // A slice of 1024 at 44100 gives a target of 88200, which turns 1024 samples into 2048.
        double target = rate * frame_size / slice;
        // Each halving puts twice as many slices into one frame: a slice of 128 at 44100 asks for
        // 705600, is halved to 352800, and two slices then share a frame.
        while (target > max_import_rate)
            target *= 0.5;
        log_static (to_string (names::resample_with_target_colon, target));

        // Only what fills the largest table is resampled.
        x = resample (first_samples (input, input_for_frames (max_frames + 1, rate, target)), rate, target);
    }
    else
    {
        x = first_samples (input, (juce::int64) (max_frames + 1) * frame_size);
    }

    // The input was cut to one frame more than the largest table holds, so this count can still
    // show that something was lost. build_levels does the actual cut.
    if (x.size() / frame_size > max_frames)
        log_static (to_string (names::import_capped, max_frames));

    log_static (names::smooth_slice_jumps);
    // Has to come before the levels are built, since each of them is derived from these samples.
    smooth_slice_jumps (x);

    auto built = build_levels_as_stored (std::move (x), frame_size, level_count);
    if (built.wasOk())
    {
        name = table_name;
        sample_rate = rate;
    }
    return built;
}

juce::Result TessaronWaveTable::import_audio_file (const juce::Array<float>& input, int level_count,
                                                   const juce::String& table_name, double rate)
{
    if (! (std::isfinite (rate) && rate > 0.0))
        return juce::Result::fail ("its sample rate is not usable");
    if (! all_finite (input))
        return juce::Result::fail ("it holds samples that are not numbers");

    // Slices past the largest table never play: they are not compared either.
    int d = best_slice_length (first_samples (input, (juce::int64) (max_frames + 2) * 2048), 512, 2048);
    // Lengths a sample or two off a power of two are taken as that power. Nothing above 2048 needs
    // catching, as the search stops there.
    if (d == 2046 || d == 2047)
        d = 2048;
    if (d == 1023 || d == 1025)
        d = 1024;

    if (d == 1024 || d == 2048)
    {
        log_static (to_string (names::detected_wave_table, d));
        return import_audio (input, level_count, table_name, rate, d);
    }

    const auto pitch = estimate_pitch (input, rate);
    if (! pitch.found)
    {
        log_static (to_string (names::no_clear_pitch, d));
        return import_audio (input, level_count, table_name, rate, d);
    }

    log_static (to_string (names::detected_pitch, pitch.frequency, names::and_sr, rate));
    // The target rate makes one period a power of two long. At 44100 Hz and a pitch of 440 Hz the
    // period is 100.2 samples, p is 101, m is 128 and the target is 56320, at which 440 Hz takes
    // exactly 128 samples. The slice search then runs from 89 to 192 around that length, which
    // makes up for a slightly wrong pitch.
    const int p = (int) std::ceil (rate / pitch.frequency);
    const int m = p < 2 ? 1 : (int) juce::nextPowerOfTwo (p);
    const double target = m * pitch.frequency;
    log_static (to_string (names::resample_with_target, target));

    // Only what the slicing and the largest table can use is resampled (with room for the
    // resampler's filter at the cut), however long the input.
    const int longest = (int) (1.5 * m);
    const auto used_output = (juce::int64) (max_frames + 2) * longest;
    const auto used_input = (juce::int64) std::ceil ((double) (used_output + resampler_margin) * rate / target)
                          + resampler_margin;
    const auto resampled = resample (first_samples (input, used_input), rate, target);
    const int o = best_slice_length (first_samples (resampled, (juce::int64) (max_frames + 2) * longest), (int) (0.7 * m),
                                     longest);
    log_static (to_string (names::optimal_slice, o));

    // import_audio records the rate it is given, here the resampling target. The table should
    // report the file's own rate, so that is put back once the import succeeds.
    const auto saved_rate = sample_rate;
    auto result = import_audio (resampled, level_count, table_name, target, o);
    if (result.wasOk())
        sample_rate = rate;
    else
        sample_rate = saved_rate;
    return result;
}

juce::Result TessaronWaveTable::from_image (const juce::Image& image, int level_count, const juce::String& table_name)
{
    const int width = image.getWidth(), height = image.getHeight();
    if (! image.isValid() || width < 1 || height < 1)
        return juce::Result::fail ("the picture is empty");
    if (width > Limits::max_image_side || height > Limits::max_image_side)
        return juce::Result::fail ("the picture is " + juce::String (width) + " x " + juce::String (height)
                                   + " pixels, the largest side allowed is " + juce::String (Limits::max_image_side));

    // A picture wider than 1024 pixels is thinned, not averaged: at a width of 4096 the step is 4
    // and columns 0, 4, 8 up to 4092 are used. A narrower one gives a frame for each column.
    const int columns = std::min (width, max_frames);
    const float step = (float) width / (float) columns;

    juce::Array<float> x;
    x.insertMultiple (0, 0.0f, columns * height);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int i = 0; i < columns; ++i)
    {
        const int column = std::min ((int) ((float) i * step), width - 1);
        float* frame = x.begin() + i * height;
        for (int m = 0; m < height; ++m)
        {
            // Rows are read from the bottom up, so the bottom edge is phase 0 and the top edge the
            // end of the cycle, the same way up as the exported picture.
            const auto c = pixels.getPixelColour (column, height - 1 - m);
            // The brightest channel counts, so pure red is as high as white. Values lie in 0..1
            // here and are stretched to -1..1 when the levels are built.
            frame[m] = (float) std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) / 255.0f;
        }
    }

    // H samples per column become one 2048-sample frame.
    auto resampled = resample (x, image_rate, image_rate * frame_size / height);
    auto built = build_levels_as_stored (std::move (resampled), frame_size, level_count);
    if (built.wasOk())
    {
        name = table_name;
        sample_rate = image_rate;
    }
    return built;
}

//==============================================================================
namespace
{
juce::Result refuse (const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail ("Can't import " + file.getFileName() + " - " + reason);
}

// The result carries either a table or a refusal naming the file. The work is done on a new table,
// so nothing in use is touched.
WavetableImport import_image (const juce::File& file)
{
    WavetableImport out;
    juce::String reason;
    const auto image = read_picture_file (file, reason);
    if (! image.isValid())
    {
        out.result = refuse (file, reason);
        return out;
    }

    auto table = std::make_shared<TessaronWaveTable>();
    const auto built = table->from_image (image, TessaronWaveTable::import_levels, file.getFileName());
    if (built.failed())
        out.result = refuse (file, built.getErrorMessage());
    else
        out.table = std::move (table);
    return out;
}

// The checks run in a fixed order so that the message names the real cause: a cancelled read, for
// instance, is reported before the test for an unreadable file.
WavetableImport import_audio_from_file (const juce::File& file, const std::function<bool (double)>& keep_going)
{
    WavetableImport out;

    // A damaged chunk says more about the file than the audio reader would.
    const auto detection = detect_frame_size (file);
    if (detection.status.failed())
    {
        out.result = refuse (file, detection.status.getErrorMessage());
        return out;
    }

    // Decoding is most of the work: it is told as the first nine tenths.
    LoadedAudio::Bounds bounds;
    bounds.max_seconds = Limits::max_audio_seconds;
    bounds.max_frames = Limits::max_audio_frames;
    bounds.first_channel_only = true;
    // Scales the decoder's progress, so a finished decode reports 0.9, and passes the caller's
    // answer straight back. The reference is valid because keep_going outlives bounds.
    if (keep_going != nullptr)
        bounds.keep_going = [&keep_going] (double done) { return keep_going (0.9 * done); };

    LoadedAudio audio (file, bounds);
    if (audio.cancelled)
    {
        out.result = refuse (file, "the import was cancelled");
        return out;
    }
    if (! audio.read)
    {
        out.result = refuse (file, "not an audio file that can be read");
        return out;
    }
    if (audio.refusal.isNotEmpty())
    {
        out.result = refuse (file, audio.refusal);
        return out;
    }
    if (audio.claims_more_than_file)
    {
        out.result = refuse (file, "the file holds less audio than its header says (damaged or truncated)");
        return out;
    }
    if (audio.length <= 0)
    {
        out.result = refuse (file, "it holds no audio");
        return out;
    }
    if (! is_usable_rate (audio.sample_rate))
    {
        out.result = refuse (file, "its sample rate of " + juce::String (audio.sample_rate) + " Hz is not usable");
        return out;
    }

    const auto samples = audio.take_first_channel (Limits::min_audio_length);
    if (! all_finite (samples))
    {
        out.result = refuse (file, "it holds samples that are not numbers");
        return out;
    }

    auto table = std::make_shared<TessaronWaveTable>();
    const auto name = file.getFileName();
    // With a frame size from detect_frame_size the samples are cut by count, so the file's own
    // rate plays no part and the table reports 88000. Otherwise the real rate is needed, because
    // the pitch estimate depends on it.
    const auto built = detection.found
                         ? table->import_audio (samples, TessaronWaveTable::import_levels, name, 88000.0, detection.frame_size)
                         : table->import_audio_file (samples, TessaronWaveTable::import_levels, name, audio.sample_rate);

    if (built.failed())
        out.result = refuse (file, built.getErrorMessage());
    else
        out.table = std::move (table);
    return out;
}
} // namespace

// The entry point: pictures and audio part ways here. Only the audio route calls keep_going, so a
// picture import reports no progress and cannot be stopped.
WavetableImport import_wavetable_file (const juce::File& file, const std::function<bool (double)>& keep_going)
{
    if (! file.existsAsFile())
    {
        WavetableImport out;
        out.result = refuse (file, "the file does not exist");
        return out;
    }
    return is_image_file (file) ? import_image (file) : import_audio_from_file (file, keep_going);
}

} // namespace tessaron
