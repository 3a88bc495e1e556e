/*
 * Plays test phrases through a hosted plug-in and turns the rendered audio into figures about
 * loudness, timbre, timing and artefacts. measure_preset() drives it all: it loads a preset,
 * renders one take after another with render_from_silence(), and hands each buffer to analysis
 * functions that keep no state of their own. Spectral figures pass through frames_of(), whose
 * frames the averaging and comparing functions then read. The takes share one plug-in instance, so
 * their order matters: a parameter changed for one take is put back before the next.
 * heading_line() and figures_line() print the result as matching columns.
 */
#include "measure/SoundMeasure.h"

#include <juce_dsp/juce_dsp.h>

#include <ebur128.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numeric>

// The framework's own single step of the Linux message loop (the shared library is compiled
// without modal loops).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tessaron::measure
{

namespace
{

/** Runs the message loop until every message posted before the call has been delivered (the
    queue is first in, first out), or ten seconds have passed. */
void deliver_posted_messages()
{
    // The flag is shared with the posted lambda because the wait can time out: a message delivered
    // after this function has returned still writes to live memory.
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    const auto end = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (! *delivered && juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// The floor of 1e-9 keeps the logarithm finite: silence reads as -180 dB. power_db() has the same
// floor for powers (1e-18), so the two scales meet at the bottom, and searches for a loudest level
// can start from -180.
double to_db (double linear)
{
    return 20.0 * std::log10 (std::max (linear, 1.0e-9));
}
double power_db (double power)
{
    return 10.0 * std::log10 (std::max (power, 1.0e-18));
}

// Takes a copy because it sorts. With an even count it returns the upper of the two middle values,
// not their mean: 1, 2, 3, 4 gives 3.
double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

/** The third-octave band centres the band levels are read at: 50 Hz to 12.7 kHz. */
double band_centre (int band)
{
    return 50.0 * std::pow (2.0, band / 3.0);
}

/** The level of 20 ms frames of a stretch, dBFS peak of both channels. */
std::vector<double> frame_peaks (const juce::AudioBuffer<float>& buffer, int from, int to, int frame)
{
    // The caller sets the frame length in samples: 5 ms for decay and rise, 20 ms for silences. A
    // negative start is moved to 0, and a last frame that does not fit whole is dropped, so a
    // stretch shorter than one frame gives an empty list, which callers have to handle.
    std::vector<double> levels;
    for (int start = std::max (0, from); start + frame <= std::min (to, buffer.getNumSamples()); start += frame)
        levels.push_back (to_db (buffer.getMagnitude (start, frame)));
    return levels;
}

void append (juce::AudioBuffer<float>& into, const juce::AudioBuffer<float>& more)
{
    // The old length is read before setSize() changes it, as it is where the new samples go. The
    // resize keeps the existing content.
    const int at = into.getNumSamples();
    into.setSize (2, at + more.getNumSamples(), true, true, false);
    for (int ch = 0; ch < 2; ++ch)
        into.copyFrom (ch, at, more, ch, 0, more.getNumSamples());
}

} // namespace

//==============================================================================
// Phrases

double Phrase::last_off() const
{
    // Stays at 0 for a phrase without notes. The notes need not be in order of their ends: in the
    // KEYS phrase the chord ends before the line over it does.
    double last = 0.0;
    for (const auto& n : notes)
        last = std::max (last, n.off);
    return last;
}

// The extra events go in before the notes. Events with equal time stamps keep their order of
// insertion, so a wheel value at 0 s reaches the plug-in ahead of the note that starts at 0 s, and
// the note sounds with it from its first sample.
juce::MidiMessageSequence Phrase::midi() const
{
    juce::MidiMessageSequence seq;
    seq.addSequence (extra, 0.0);
    for (const auto& n : notes)
    {
        seq.addEvent (juce::MidiMessage::noteOn (1, n.number, (juce::uint8) n.velocity), n.on);
        seq.addEvent (juce::MidiMessage::noteOff (1, n.number), n.off);
    }
    seq.sort();
    seq.updateMatchedPairs();
    return seq;
}

// The type must match exactly, capitals included; an unknown one gets the single held note of the
// last branch. The order of the notes matters to measure_preset(): it takes the first note's end
// as the end of the attack search, and for PAD, DRONE and FX as the end of the held part. A short
// note put first would shorten both.
Phrase phrase_for (const juce::String& type, int velocity)
{
    Phrase p;
    const auto add = [&p, velocity] (int note, double on, double off) { p.notes.push_back ({ note, on, off, velocity }); };
    if (type == "BASS")
    {
        // A low line: C1 C2 G1 A#1 F1, then C2 held.
        const int line[] = { 24, 36, 31, 34, 29 };
        // Each note lasts 0.35 s in a step of 0.4 s, which leaves 50 ms between notes. The silence
        // measurement therefore treats each of them as a stretch of its own.
        for (int i = 0; i < 5; ++i)
            add (line[i], 0.4 * i, 0.4 * i + 0.35);
        add (36, 2.0, 3.0);
    }
    else if (type == "LEAD")
    {
        // Played legato (each note held into the next), then G4 held.
        const int line[] = { 60, 63, 67, 70, 72 };
        // Each note ends 50 ms after the next has begun (0.45 s in a step of 0.4 s), and the last
        // one reaches into the held G4, so the phrase is one unbroken stretch from 0 to 3.5 s.
        for (int i = 0; i < 5; ++i)
            add (line[i], 0.4 * i, 0.4 * i + 0.45);
        add (67, 2.0, 3.5);
    }
    else if (type == "PAD")
    {
        for (int note : { 48, 55, 60, 64 })
            add (note, 0.0, 8.0);
    }
    else if (type == "KEYS")
    {
        // A chord, then a short line over it.
        for (int note : { 48, 55, 60, 64 })
            add (note, 0.0, 2.0);
        const int line[] = { 67, 69, 72, 76 };
        for (int i = 0; i < 4; ++i)
            add (line[i], 2.2 + 0.3 * i, 2.2 + 0.3 * i + 0.25);
    }
    else if (type == "PERC")
    {
        const int hits[] = { 48, 55, 60, 67, 72, 60, 48, 55 };
        for (int i = 0; i < 8; ++i)
            add (hits[i], 0.375 * i, 0.375 * i + 0.08);
    }
    else if (type == "ARP/SEQ")
    {
        for (int note : { 48, 55, 60 })
            add (note, 0.0, 4.0);
    }
    else if (type == "DRONE")
        add (36, 0.0, 16.0);
    else // FX: one held note
        add (60, 0.0, 4.0);
    // The render runs on past the last note-off, which it must hold.
    p.seconds = p.last_off() + 0.1;
    return p;
}

int home_note (const juce::String& type)
{
    return type == "BASS" || type == "DRONE" ? 36 : 60;
}

// Semitones from C5 in the octave numbering used here (60) up to 108, one every 0.12 s.
// fold_back() relies on two things here: each note follows the semitone below it, which tells it
// whose tails may still ring, and each lasts 115 ms, which leaves about 85 ms to analyse once the
// first 30 ms are skipped.
Phrase chromatic_run()
{
    Phrase p;
    for (int i = 0; i <= 48; ++i)
        p.notes.push_back ({ 60 + i, 0.12 * i, 0.12 * i + 0.115, 100 });
    p.seconds = p.last_off() + 0.1;
    return p;
}

//==============================================================================
// Loudness, peaks, DC, width

Loudness loudness_of (const juce::AudioBuffer<float>& buffer, double sample_rate)
{
    // An empty buffer, or a meter that cannot be created, returns the default figures of Loudness.
    Loudness result;
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return result;
    // ebur128_destroy() takes the address of the pointer and clears it, so it cannot be the
    // deleter itself; the lambda passes the address of its own copy.
    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state (ebur128_init (2, (unsigned long) sample_rate,
                                                                                   EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK),
                                                                     [] (ebur128_state* s) { ebur128_destroy (&s); });
    if (state == nullptr)
        return result;

    std::vector<float> interleaved ((size_t) n * 2);
    for (int i = 0; i < n; ++i)
    {
        interleaved[(size_t) (2 * i)] = buffer.getSample (0, i);
        interleaved[(size_t) (2 * i + 1)] = buffer.getSample (1, i);
    }
    ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) n);
    double lufs = 0.0;
    // The meter reports minus infinity when no block passes its gate, as with silence. The test
    // for a finite value keeps the default then, so that later differences of loudness stay
    // finite.
    if (ebur128_loudness_global (state.get(), &lufs) == EBUR128_SUCCESS && std::isfinite (lufs))
        result.integrated = lufs;
    double peak = 0.0;
    for (unsigned int ch = 0; ch < 2; ++ch)
    {
        double p = 0.0;
        if (ebur128_true_peak (state.get(), ch, &p) == EBUR128_SUCCESS)
            peak = std::max (peak, p);
    }
    // The louder channel counts, not a sum or mean of the two.
    result.true_peak_db = to_db (peak);
    return result;
}

// Works backwards from the peak after the limiter to the gain reduction that must have produced
// it, since the limiter itself cannot be read from here. Take a peak of -1.7 dBFS with no trim:
// out_db is -1.5, c is 4.5, u is 12 * (1 - 0.5) = 6, and the result is 36 / 24 = 1.5 dB. That is
// an input right at the threshold, brought down by 1.5 dB.
double limiter_reduction_db (double output_peak, double trim_db)
{
    constexpr double makeup = -0.2, knee = 12.0, ceiling_over = 6.0;
    // The level the limiter put out at its loudest sample, before the trim after it.
    const double out_db = to_db (output_peak) - trim_db - makeup;
    // Inside the knee the input x (dB over the threshold, -6..6) leaves as x - (x + 6)^2 / 24
    // (ratio 1000 taken as infinite): solve for x.
    if (out_db <= -ceiling_over + 0.0)
        return 0.0;
    // Above the knee the output hardly rises with the input, so the input can no longer be told
    // from it. From here on the figure stands at 6 dB, the reduction at the knee's upper end (12 *
    // 12 / 24), and means 6 dB or more.
    if (out_db >= -0.05)
        return ceiling_over;
    // y = x - (x + 6)^2 / 24  =>  u = x + 6:  u^2 / 24 - u + (y + 6) = 0, the root below 12.
    const double c = out_db + 6.0;
    const double u = 12.0 * (1.0 - std::sqrt (std::max (0.0, 1.0 - c / 6.0)));
    return u * u / (2.0 * knee);
}

// The mean of half-second windows that overlap by half, with the largest magnitude over both
// channels kept. A window this long holds many cycles of any audible note, so the wave itself
// nearly cancels and an offset remains. A buffer shorter than half a second gives 0.
double largest_dc (const juce::AudioBuffer<float>& buffer, double sample_rate)
{
    const int window = (int) (0.5 * sample_rate), hop = window / 2;
    double largest = 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        for (int start = 0; start + window <= buffer.getNumSamples(); start += hop)
        {
            double sum = 0.0;
            for (int i = 0; i < window; ++i)
                sum += x[start + i];
            largest = std::max (largest, std::abs (sum / window));
        }
    }
    return largest;
}

// Runs from -1 (one channel is the other inverted) over 0 (unrelated) to 1 (mono). The channel
// means are taken out first, as a constant offset in both would otherwise pass for likeness.
double stereo_correlation (const juce::AudioBuffer<float>& buffer)
{
    const float* l = buffer.getReadPointer (0);
    const float* r = buffer.getReadPointer (1);
    double ll = 0.0, rr = 0.0, lr = 0.0, ml = 0.0, mr = 0.0;
    const int n = buffer.getNumSamples();
    for (int i = 0; i < n; ++i)
        ml += l[i], mr += r[i];
    ml /= std::max (1, n);
    mr /= std::max (1, n);
    for (int i = 0; i < n; ++i)
    {
        const double a = l[i] - ml, b = r[i] - mr;
        ll += a * a;
        rr += b * b;
        lr += a * b;
    }
    // When either channel is as good as silent the ratio has no meaning; 1 is returned, the same
    // as for mono.
    return ll > 1.0e-12 && rr > 1.0e-12 ? lr / std::sqrt (ll * rr) : 1.0;
}

//==============================================================================
// Frames

Frames frames_of (const juce::AudioBuffer<float>& buffer, double sample_rate)
{
    // Cuts the buffer into overlapping frames and takes level, centroid, low share, flatness and
    // band levels from each. It works on the mid signal (half of left plus right), so content of
    // opposite phase in the two channels cancels and does not show in these figures. A buffer
    // shorter than one frame gives no frames.
    Frames result;
    result.sample_rate = sample_rate;
    constexpr int order = 11;
    static_assert ((1 << order) == Frames::size);
    juce::dsp::FFT fft (order);
    // The transform works in place and needs twice its size in floats, although only the first
    // half is filled with samples.
    std::vector<float> data ((size_t) Frames::size * 2), window ((size_t) Frames::size);
    for (int i = 0; i < Frames::size; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / Frames::size);

    const double bin_hz = sample_rate / Frames::size;
    const float* l = buffer.getReadPointer (0);
    const float* r = buffer.getReadPointer (1);
    // The bins each third-octave band sums (edges a sixth of an octave either side of its centre).
    std::array<std::pair<int, int>, Frames::bands> band_bins {};
    for (int b = 0; b < Frames::bands; ++b)
    {
        const double c = band_centre (b);
        // A half-open range of bins, rounded outwards so that even the narrowest band holds one.
        // At 48 kHz a bin is 23.4 Hz wide: the 50 Hz band spans 44.5 to 56.1 Hz and gets bins 1
        // and 2, the next one bins 2 and 3. Low neighbours therefore share bins, and the bands do
        // not add up to the total power.
        band_bins[(size_t) b] = { std::max (1, (int) std::floor (c * std::pow (2.0, -1.0 / 6.0) / bin_hz)),
                                  std::max (2, (int) std::ceil (c * std::pow (2.0, 1.0 / 6.0) / bin_hz)) };
    }
    const int low_bin = (int) (50.0 / bin_hz), high_bin = (int) (16000.0 / bin_hz), bass_bin = (int) (250.0 / bin_hz);

    for (int start = 0; start + Frames::size <= buffer.getNumSamples(); start += Frames::hop)
    {
        Frames::Frame f;
        double energy = 0.0;
        // The previous frame's spectrum still fills the array; the loop below overwrites only the
        // first half of it.
        std::fill (data.begin(), data.end(), 0.0f);
        for (int i = 0; i < Frames::size; ++i)
        {
            const float mid = 0.5f * (l[start + i] + r[start + i]);
            energy += (double) mid * mid;
            data[(size_t) i] = mid * window[(size_t) i];
        }
        // The level is the RMS of the samples before the window is applied, so it reads in dBFS
        // without a correction for the window.
        f.level_db = to_db (std::sqrt (energy / Frames::size));
        fft.performFrequencyOnlyForwardTransform (data.data());
        double power = 0.0, moment = 0.0, low = 0.0, log_sum = 0.0;
        for (int b = 1; b < high_bin; ++b)
        {
            // The tiny offset keeps the logarithm for the flatness finite in an empty bin. It is
            // far too small to lift a silent frame over the power test below.
            const double p = (double) data[(size_t) b] * data[(size_t) b] + 1.0e-20;
            power += p;
            moment += p * b * bin_hz;
            if (b < bass_bin)
                low += p;
            if (b >= low_bin)
                log_sum += std::log (p);
        }
        // A frame with next to no power keeps its default centroid, share and flatness, as these
        // ratios would describe only rounding noise.
        if (power > 1.0e-12)
        {
            f.centroid = moment / power;
            f.low_share = low / power;
            double band_power = 0.0;
            for (int b = low_bin; b < high_bin; ++b)
                band_power += (double) data[(size_t) b] * data[(size_t) b] + 1.0e-20;
            // The geometric mean of the bins' power over its arithmetic mean: near 1 for noise
            // spread evenly over the bins, near 0 when a few partials carry the power.
            f.flatness = std::exp (log_sum / (high_bin - low_bin)) / (band_power / (high_bin - low_bin));
        }
        for (int b = 0; b < Frames::bands; ++b)
        {
            double p = 0.0;
            for (int k = band_bins[(size_t) b].first; k < band_bins[(size_t) b].second; ++k)
                p += (double) data[(size_t) k] * data[(size_t) k];
            // Only compared with other bands and frames: no calibration.
            f.band_db[(size_t) b] = power_db (p);
        }
        result.frames.push_back (f);
    }
    return result;
}

namespace
{
// Averages one field over the frames of a stretch, weighted by power: a frame at -10 dBFS counts a
// hundred times as much as one at -30. Frames more than 40 dB below the stretch's loudest are left
// out, so pauses and faded tails do not pull the figure. Without a frame in the stretch the result
// is 0, which velocity_centroid has to allow for before it takes a logarithm.
template <typename Field>
double weighted_mean (const Frames& f, double from, double to, Field field)
{
    const double loudest = f.loudest (from, to);
    double sum = 0.0, weights = 0.0;
    for (size_t i = 0; i < f.frames.size(); ++i)
    {
        const auto t = f.time_of (i);
        if (t < from || t > to || f.frames[i].level_db < loudest - 40.0)
            continue;
        const double w = std::pow (10.0, f.frames[i].level_db / 10.0);
        sum += w * field (f.frames[i]);
        weights += w;
    }
    return weights > 0.0 ? sum / weights : 0.0;
}
} // namespace

// Returns -180, the bottom of to_db(), when no frame lies in the stretch. Both ends are inclusive.
double Frames::loudest (double from, double to) const
{
    double loudest = -180.0;
    for (size_t i = 0; i < frames.size(); ++i)
        if (time_of (i) >= from && time_of (i) <= to)
            loudest = std::max (loudest, frames[i].level_db);
    return loudest;
}

double Frames::centroid (double from, double to) const
{
    return weighted_mean (*this, from, to, [] (const Frame& f) { return f.centroid; });
}

double Frames::low_share (double from, double to) const
{
    return weighted_mean (*this, from, to, [] (const Frame& f) { return f.low_share; });
}

double Frames::flatness (double from, double to) const
{
    return weighted_mean (*this, from, to, [] (const Frame& f) { return f.flatness; });
}

// The mean difference over the bands, in dB. Levels are not matched first, so a plain change of
// volume counts as well: everything 6 dB louder reads as about 6.
double timbre_change_db (const Frames& a, const Frames& b, double from, double to)
{
    // Each render's band levels averaged (in power) over the stretch: a free-running LFO's phase,
    // which differs from render to render, averages out; what a control does to the sound stays.
    const auto mean_bands = [from, to] (const Frames& f) {
        std::array<double, Frames::bands> power {};
        int count = 0;
        for (size_t i = 0; i < f.frames.size(); ++i)
            if (f.time_of (i) >= from && f.time_of (i) <= to)
            {
                for (int k = 0; k < Frames::bands; ++k)
                    power[(size_t) k] += std::pow (10.0, f.frames[i].band_db[(size_t) k] / 10.0);
                ++count;
            }
        for (auto& p : power)
            p = power_db (p / std::max (1, count));
        return power;
    };
    const auto x = mean_bands (a), y = mean_bands (b);
    double top = -180.0;
    for (int k = 0; k < Frames::bands; ++k)
        top = std::max ({ top, x[(size_t) k], y[(size_t) k] });
    // Bands are compared only down to 60 dB below the strongest band of either sound. With the top
    // at 0 dB, a band at -50 in one and -90 in the other counts as 10 dB, not 40, and a band under
    // the floor in both is left out rather than diluting the mean with a zero.
    const double floor = top - 60.0;
    double sum = 0.0;
    int count = 0;
    for (int k = 0; k < Frames::bands; ++k)
    {
        const double u = std::max (floor, x[(size_t) k]), v = std::max (floor, y[(size_t) k]);
        if (u <= floor && v <= floor)
            continue;
        sum += std::abs (u - v);
        ++count;
    }
    return count > 0 ? sum / count : 0.0;
}

// Tells a held sound that moves from one that stands still or repeats: each whole second becomes
// one mean spectrum, and the spectra are compared in pairs. A PAD held from 1 s to 8 s gives seven
// of them. An incomplete last second is not used.
WindowsApart windows_apart (const Frames& f, double from, double to)
{
    // Each second's mean band levels.
    std::vector<std::array<double, Frames::bands>> seconds;
    // The small tolerance keeps a last second that ends exactly at the limit from being lost to
    // rounding.
    for (double start = from; start + 1.0 <= to + 1.0e-9; start += 1.0)
    {
        std::array<double, Frames::bands> mean {};
        int count = 0;
        for (size_t i = 0; i < f.frames.size(); ++i)
            if (f.time_of (i) >= start && f.time_of (i) < start + 1.0)
            {
                for (int k = 0; k < Frames::bands; ++k)
                    mean[(size_t) k] += f.frames[i].band_db[(size_t) k];
                ++count;
            }
        if (count == 0)
            break;
        for (auto& v : mean)
            v /= count;
        seconds.push_back (mean);
    }
    double top = -180.0;
    for (const auto& s : seconds)
        for (double v : s)
            top = std::max (top, v);
    const auto apart = [&] (size_t i, size_t j) {
        double sum = 0.0;
        int count = 0;
        for (int k = 0; k < Frames::bands; ++k)
        {
            const double x = std::max (top - 60.0, seconds[i][(size_t) k]);
            const double y = std::max (top - 60.0, seconds[j][(size_t) k]);
            if (x > top - 60.0 || y > top - 60.0)
                sum += std::abs (x - y), ++count;
        }
        return count > 0 ? sum / count : 0.0;
    };
    WindowsApart result;
    double closest = 1.0e9;
    for (size_t i = 0; i < seconds.size(); ++i)
        for (size_t j = i + 1; j < seconds.size(); ++j)
        {
            const double d = apart (i, j);
            result.farthest_db = std::max (result.farthest_db, d);
            // Neighbouring seconds are left out of the closest pair, since a slow movement makes
            // them alike in any case; they do count for the farthest. It takes three windows to
            // have such a pair, and with fewer the closest figure is 0.
            if (j >= i + 2)
                closest = std::min (closest, d);
        }
    result.closest_db = closest < 1.0e8 ? closest : 0.0;
    return result;
}

// Counts the spectral peaks of a held note and sets its fundamental against the strongest of them.
// At most 16384 samples are used (0.34 s at 48 kHz, bins of 2.9 Hz), even when the stretch is
// longer; fewer than 4096 return the defaults.
Partials partials_of (const juce::AudioBuffer<float>& buffer, double from, double to, double f0, double sample_rate)
{
    constexpr int order = 14, size = 1 << order;
    Partials result;
    const int start = (int) (from * sample_rate);
    const int length = std::min (size, std::min ((int) ((to - from) * sample_rate), buffer.getNumSamples() - start));
    if (length < 4096)
        return result;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2, 0.0f);
    // The window spans the samples there are, not the whole transform; the rest stays zero. A
    // shorter stretch so still fades out at both ends.
    for (int i = 0; i < length; ++i)
        data[(size_t) i] = 0.5f * (buffer.getSample (0, start + i) + buffer.getSample (1, start + i))
                         * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) length));
    fft.performFrequencyOnlyForwardTransform (data.data());
    const double bin_hz = sample_rate / size;
    const int top = std::min (size / 2 - 2, (int) (20000.0 / bin_hz));
    float strongest = 0.0f;
    for (int k = 2; k < top; ++k)
        strongest = std::max (strongest, data[(size_t) k]);
    if (strongest <= 1.0e-7f)
        return result;
    // Peaks within 40 dB of the strongest, no two closer than a quarter of the fundamental.
    const int spacing = std::max (2, (int) (0.25 * f0 / bin_hz));
    // Starting one spacing below zero lets the very first peak pass the distance test. The spacing
    // keeps the ripple around one partial from being counted as several: at 261.6 Hz it is 22
    // bins.
    int last = -spacing;
    for (int k = 2; k < top; ++k)
    {
        const float m = data[(size_t) k];
        if (m >= strongest * 0.01f && m >= data[(size_t) k - 1] && m >= data[(size_t) k + 1] && k - last >= spacing)
        {
            ++result.count;
            last = k;
        }
    }
    float fundamental = 0.0f;
    // Looks 3% to either side of the expected pitch, and two bins at least, so a slightly detuned
    // fundamental is still found. A result of 0 dB means that the fundamental is the strongest
    // partial itself.
    const int centre = (int) std::lround (f0 / bin_hz), reach = std::max (2, (int) (0.03 * f0 / bin_hz));
    for (int k = std::max (1, centre - reach); k <= centre + reach; ++k)
        fundamental = std::max (fundamental, data[(size_t) k]);
    result.fundamental_db = to_db (fundamental / strongest);
    return result;
}

// The time from the loudest 5 ms frame to the first one more than 40 dB below it. A sound that
// never falls that far returns the time left to the end of the stretch, so a long figure can mean
// that it sustains.
double decay_seconds (const juce::AudioBuffer<float>& buffer, double from, double to, double sample_rate)
{
    const int frame = (int) (0.005 * sample_rate);
    const auto levels = frame_peaks (buffer, (int) (from * sample_rate), (int) (to * sample_rate), frame);
    if (levels.empty())
        return 0.0;
    const auto loudest = std::max_element (levels.begin(), levels.end());
    for (auto i = loudest; i != levels.end(); ++i)
        if (*i < *loudest - 40.0)
            return (double) (i - loudest) * frame / sample_rate;
    return (double) (levels.end() - loudest) * frame / sample_rate;
}

//==============================================================================
// Time figures

Silences held_silences (const juce::AudioBuffer<float>& buffer, double from, double to, double sample_rate)
{
    // Counts two things: the time spent more than 30 dB below the stretch's loudest frame, and how
    // often the sound drops out and returns. Relative to the loudest, frames at -35, 0, -35, -25
    // and -10 dB give 0.04 s of silence and one gap: the first is quiet before any sound and opens
    // no gap, -25 lies between the two limits and changes nothing, and -10 closes the gap.
    Silences result;
    const int frame = (int) (0.02 * sample_rate);
    const auto levels = frame_peaks (buffer, (int) (from * sample_rate), (int) (to * sample_rate), frame);
    if (levels.empty())
        return result;
    const double loudest = *std::max_element (levels.begin(), levels.end());
    // A note comes back from a silence only when it rises within 20 dB of the loudest again: the
    // tail of a decaying note that wobbles about the silence's line (beating partials, a chorus)
    // has not dropped out and come back.
    bool silent = false, sounded = false;
    for (double level : levels)
    {
        const bool quiet = level < loudest - 30.0;
        if (quiet)
            result.seconds += frame / sample_rate;
        if (quiet && sounded)
            silent = true;
        if (level >= loudest - 20.0)
        {
            if (silent)
                ++result.gaps;
            silent = false;
            sounded = true;
        }
    }
    return result;
}

// The time until a 5 ms frame first comes within 3 dB of the loudest. A sound that swells again
// later is measured against that later peak, so its rise reads long.
double rise_time (const juce::AudioBuffer<float>& buffer, double from, double to, double sample_rate)
{
    const int frame = (int) (0.005 * sample_rate);
    const auto levels = frame_peaks (buffer, (int) (from * sample_rate), (int) (to * sample_rate), frame);
    if (levels.empty())
        return 0.0;
    const double loudest = *std::max_element (levels.begin(), levels.end());
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] >= loudest - 3.0)
            return (double) i * frame / sample_rate;
    return to - from;
}

// Finds note starts as jumps in a 5 ms power envelope: 9 dB or more against three frames earlier
// (15 ms) and above -50 dB. The time reported is the frame where the jump is complete, not the
// first sample of the note.
std::vector<double> onsets_of (const juce::AudioBuffer<float>& buffer, double sample_rate)
{
    const int hop = (int) (0.005 * sample_rate);
    std::vector<double> env;
    for (int start = 0; start + hop <= buffer.getNumSamples(); start += hop)
    {
        double e = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < hop; ++i)
                e += (double) buffer.getSample (ch, start + i) * buffer.getSample (ch, start + i);
        env.push_back (power_db (e / (2 * hop)));
    }
    std::vector<double> onsets;
    double last = -1.0;
    for (size_t i = 3; i < env.size(); ++i)
    {
        const double t = (double) i * hop / sample_rate;
        // One attack passes the jump test in several frames running; the 40 ms since the last
        // onset make it count once. It also means that notes closer together than that merge into
        // one.
        if (env[i] > -50.0 && env[i] >= env[i - 3] + 9.0 && t - last >= 0.04)
        {
            onsets.push_back (t);
            last = t;
        }
    }
    return onsets;
}

// Measures aliasing: energy at the places where harmonics above half the sample rate would land
// after folding back, compared with control places nearby that hold only noise or inharmonic
// content. Each note from 84 up gives a pair of figures, and the medians over the notes are
// returned, so that one odd note does not decide them. Lower notes are skipped.
FoldBack fold_back (const juce::AudioBuffer<float>& run, const std::vector<Note>& notes, double sample_rate)
{
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2);
    const double bin_hz = sample_rate / size, nyquist = 0.5 * sample_rate;
    std::vector<double> excess, level;

    for (const auto& note : notes)
    {
        if (note.number < 84)
            continue;
        const double f0 = 440.0 * std::pow (2.0, (note.number - 69) / 12.0);
        // The note's steady part: from 30 ms after its start to its end.
        const int start = (int) ((note.on + 0.03) * sample_rate), length = (int) ((note.off - note.on - 0.03) * sample_rate);
        if (length < 1024 || start + length > run.getNumSamples())
            continue;
        std::fill (data.begin(), data.end(), 0.0f);
        for (int i = 0; i < length; ++i)
        {
            const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) length);
            data[(size_t) i] = 0.5f * (run.getSample (0, start + i) + run.getSample (1, start + i)) * w;
        }
        fft.performFrequencyOnlyForwardTransform (data.data());
        // Sums five bins, as the window spreads a single partial over several.
        const auto energy_at = [&] (double hz) {
            const int centre = (int) std::lround (hz / bin_hz);
            double e = 0.0;
            for (int k = std::max (1, centre - 2); k <= std::min (size / 2 - 1, centre + 2); ++k)
                e += (double) data[(size_t) k] * data[(size_t) k];
            return e;
        };
        // Lines no closer than this to a harmonic of half the note (a sub-octave oscillator's)
        // or of half one of the three notes before it (whose tails may still ring).
        const double clearance = std::max (6.0 * bin_hz, 0.05 * f0);
        const auto clear = [&] (double hz) {
            if (hz < 100.0 || hz > nyquist - 200.0)
                return false;
            for (int back = 0; back < 4; ++back)
            {
                const double base = 0.5 * f0 / std::pow (2.0, back / 12.0);
                const double k = std::round (hz / base);
                if (std::abs (hz - k * base) < clearance)
                    return false;
            }
            return true;
        };

        double harmonics = 0.0;
        for (int k = 1; k * f0 < nyquist; ++k)
            harmonics += energy_at (k * f0);
        double folded = 0.0, control = 0.0;
        int lines = 0;
        // Harmonics from half the sample rate to twice it fold to |k f0 - m fs|; a control line
        // is the same line moved a quarter of a harmonic spacing, where only noise or inharmonic
        // partials lie.
        for (int k = (int) std::ceil (nyquist / f0); k * f0 < 2.0 * sample_rate; ++k)
        {
            // With a 48 kHz rate, the 12th harmonic of 2093 Hz lies at 25116 Hz, above 24000, and
            // folds to 48000 - 25116 = 22884 Hz. Its control line lies 523 Hz higher at 23407, or
            // on the lower side where that would come too close to half the rate.
            double hz = std::fmod (k * f0, sample_rate);
            if (hz > nyquist)
                hz = sample_rate - hz;
            const double shifted = hz + 0.25 * f0 < nyquist - 200.0 ? hz + 0.25 * f0 : hz - 0.25 * f0;
            // A pair counts only when both places are free; taking one without the other would
            // tilt the comparison between the two sums.
            if (! clear (hz) || ! clear (shifted))
                continue;
            folded += energy_at (hz);
            control += energy_at (shifted);
            ++lines;
        }
        if (lines < 3 || harmonics <= 1.0e-12)
            continue;
        // The excess is the folded lines against their controls: about 0 dB when only noise is
        // there. The level is one average folded line against the sum of the note's true
        // harmonics. A note with fewer than three usable lines has contributed neither.
        excess.push_back (power_db (folded) - power_db (control));
        level.push_back (power_db (folded / lines) - power_db (harmonics));
    }
    FoldBack result;
    if (! excess.empty())
    {
        result.excess_db = median (excess);
        result.level_db = median (level);
    }
    return result;
}

//==============================================================================
// Held notes, the band's edge, glides

double largest_held_fall_db (const juce::AudioBuffer<float>& buffer, double from, double to, double sample_rate)
{
    // Finds the steepest drop within 50 ms after the loudest moment of a held note, from 20 ms
    // windows taken every 5 ms. A smooth decay of 20 dB per second reads as 1 dB, while a note cut
    // off abruptly reads much higher.
    const int window = (int) (0.02 * sample_rate), hop = (int) (0.005 * sample_rate);
    const int steps = (int) std::lround (0.05 * sample_rate / hop);
    std::vector<double> levels;
    for (int start = std::max (0, (int) (from * sample_rate));
         start + window <= std::min ((int) (to * sample_rate), buffer.getNumSamples()); start += hop)
    {
        double e = 0.0;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < window; ++i)
                e += (double) buffer.getSample (ch, start + i) * buffer.getSample (ch, start + i);
        levels.push_back (power_db (e / (window * std::max (1, buffer.getNumChannels()))));
    }
    if (levels.empty())
        return 0.0;
    const auto loudest = (size_t) (std::max_element (levels.begin(), levels.end()) - levels.begin());
    // The search ends, and falls are cut off, 60 dB below the loudest window. The tiny levels
    // beneath it swing by many dB without being heard.
    const double floor = levels[loudest] - 60.0;
    double largest = 0.0;
    for (size_t i = loudest; i < levels.size() && levels[i] > floor; ++i)
        for (size_t j = i + 1; j < std::min (levels.size(), i + (size_t) steps + 1); ++j)
            largest = std::max (largest, levels[i] - std::max (levels[j], floor));
    return largest;
}

// The share of the power between 0.45 of the sample rate and half of it, in dB relative to the
// whole: from 21.6 kHz up at 48 kHz. Bin 0 is left out, so an offset does not count. Silence gives
// -120, which a loud take always replaces when the caller keeps the largest.
double band_edge_db (const juce::AudioBuffer<float>& buffer, double from, double to, double sample_rate)
{
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2);
    const int edge = (int) std::ceil (0.45 * size);
    double top = 0.0, all = 0.0;
    for (int start = std::max (0, (int) (from * sample_rate));
         start + size <= std::min ((int) (to * sample_rate), buffer.getNumSamples()); start += size / 2)
    {
        std::fill (data.begin(), data.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            data[(size_t) i] = 0.5f * (buffer.getSample (0, start + i) + buffer.getSample (1, start + i))
                             * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) size));
        fft.performFrequencyOnlyForwardTransform (data.data());
        for (int k = 1; k <= size / 2; ++k)
        {
            const double p = (double) data[(size_t) k] * data[(size_t) k];
            all += p;
            if (k >= edge)
                top += p;
        }
    }
    return all > 1.0e-12 ? power_db (top / all) : -120.0;
}

// Follows the pitch around a legato step and returns how long it takes to arrive within half a
// semitone of the target. A result of 1.0 stands for no arrival within a second, and also for
// pitches too low for the window to measure.
double glide_seconds (const juce::AudioBuffer<float>& buffer, double at, double from_hz, double to_hz, double sample_rate)
{
    const int window = 2048, hop = (int) (0.005 * sample_rate);
    // Widened by about two semitones at each end. For a step of a fifth the range still spans less
    // than an octave (a ratio of 1.88), so a lag of two periods cannot be taken for one.
    const double low = std::min (from_hz, to_hz) / 1.12, high = std::max (from_hz, to_hz) * 1.12;
    const int shortest = (int) std::floor (sample_rate / high), longest = (int) std::ceil (sample_rate / low);
    if (longest >= window / 2)
        return 1.0;
    std::vector<double> x ((size_t) window);
    // Two entries more than the longest lag, because the interpolation reads one lag beyond it.
    std::vector<double> nsdf ((size_t) longest + 2);
    const int hold = (int) std::lround (0.03 * sample_rate / hop);
    int arrived = 0;
    for (int centre = (int) (at * sample_rate);
         centre - window / 2 >= 0 && centre + window / 2 <= buffer.getNumSamples() && centre < (int) ((at + 1.0) * sample_rate);
         centre += hop)
    {
        const int start = centre - window / 2;
        for (int i = 0; i < window; ++i)
            x[(size_t) i] = 0.5 * ((double) buffer.getSample (0, start + i) + buffer.getSample (1, start + i));
        // The normalised square difference over the lags the step can reach, one lag either side
        // for the peak's interpolation.
        for (int lag = shortest - 1; lag <= longest + 1; ++lag)
        {
            double r = 0.0, m = 0.0;
            for (int i = 0; i + lag < window; ++i)
            {
                r += x[(size_t) i] * x[(size_t) (i + lag)];
                m += x[(size_t) i] * x[(size_t) i] + x[(size_t) (i + lag)] * x[(size_t) (i + lag)];
            }
            // Normalised to between -1 and 1, whatever the level: 1 for a perfect repetition at
            // this lag. The test for b > 0.5 below rejects frames without a clear pitch.
            nsdf[(size_t) lag] = m > 1.0e-12 ? 2.0 * r / m : 0.0;
        }
        int best = shortest;
        for (int lag = shortest; lag <= longest; ++lag)
            if (nsdf[(size_t) lag] > nsdf[(size_t) best])
                best = lag;
        // A parabola through the best lag and its two neighbours places the period between whole
        // samples. Without it a high note's pitch would move in coarse steps; the guard avoids
        // dividing by zero on a flat top.
        const double a = nsdf[(size_t) best - 1], b = nsdf[(size_t) best], c = nsdf[(size_t) best + 1];
        const double denominator = a - 2.0 * b + c;
        const double period = best + (std::abs (denominator) > 1.0e-12 ? 0.5 * (a - c) / denominator : 0.0);
        const double semitones = 12.0 * std::log2 ((sample_rate / period) / to_hz);
        if (b > 0.5 && std::abs (semitones) <= 0.5)
        {
            // The pitch must hold for seven frames running (hold is 6 at 48 kHz), so merely
            // passing the target does not count. The six hops are then taken off again, so the
            // time is that of the first of those frames.
            if (++arrived > hold)
                return (double) (centre - (int) (at * sample_rate)) / sample_rate - hold * hop / sample_rate;
        }
        else
            arrived = 0;
    }
    return 1.0;
}

Phrase eight_note_chord()
{
    Phrase p;
    for (int note : { 36, 43, 48, 52, 55, 60, 64, 72 })
        p.notes.push_back ({ note, 0.0, 2.0, 100 });
    p.seconds = 3.0;
    return p;
}

//==============================================================================
// A preset

namespace
{

/** The plain value a hosted parameter shows, read back through its own text. */
double plain_value (host::HostedPlugin& plugin, const char* id, double otherwise)
{
    // The number at the start of the parameter's text is parsed, so "-3.5 dB" gives -3.5. The
    // fallback is used only when the parameter does not exist.
    auto* p = plugin.find_parameter (id);
    if (p == nullptr)
        return otherwise;
    return p->getText (p->getValue(), 64).getDoubleValue();
}

// Wraps the change in a gesture, as a host expects of an edit. The value is in the host's range of
// 0 to 1, and a preset format without the parameter simply sees no change.
void set_parameter (host::HostedPlugin& plugin, const char* id, float normalised)
{
    if (auto* p = plugin.find_parameter (id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
    }
}

} // namespace

juce::AudioBuffer<float> render_from_silence (host::HostedPlugin& plugin, const Phrase& phrase, double extra_seconds)
{
    // All Sound Off, as a host sends it when it stops: the instrument fades out in a few
    // milliseconds and clears its voices and its effects' tails. A gap of silence alone would
    // have to outlast the longest release and reverb of the library (seconds) on every render.
    juce::MidiMessageSequence silence;
    silence.addEvent (juce::MidiMessage::allSoundOff (1), 0.0);
    // The output of these 0.3 s is thrown away; it only gives the fade-out time to finish. The
    // phrase's time stamps count from the start of the second render, not from here.
    plugin.render (silence, 0.3, block);
    return plugin.render (phrase.midi(), phrase.seconds + extra_seconds, block);
}

// Fills one line of figures from a series of takes. When the preset does not load, the figures
// keep their defaults and carry the error, which the caller checks. The plug-in is left with this
// preset's state, and the next call's load replaces it.
Figures measure_preset (host::HostedPlugin& plugin, const juce::File& preset, const juce::String& type,
                        const juce::File& wav_folder)
{
    Figures f;
    f.name = preset.getFileNameWithoutExtension();
    f.type = type;

    juce::String error;
    if (! plugin.load_state_file (preset, error))
    {
        f.error = error;
        return f;
    }
    // The load runs on this, the message thread, and has ended when the call returns; what it
    // posted for the message thread runs before the first note.
    deliver_posted_messages();

    // Adds up the audio rendered and writes the take when a folder was given. A failed write is
    // dropped on purpose of the loop: the figures do not depend on the file.
    const auto keep = [&] (const juce::String& what, const juce::AudioBuffer<float>& buffer) {
        f.render_seconds += buffer.getNumSamples() / rate;
        if (wav_folder != juce::File())
        {
            juce::String ignored;
            host::write_wav (wav_folder.getChildFile (f.name + " " + what + ".wav"), buffer, rate, ignored);
        }
    };
    const auto play = [&] (const Phrase& phrase, double extra_seconds) {
        return render_from_silence (plugin, phrase, extra_seconds);
    };

    f.master_gain_db = plain_value (plugin, "master_gain", 0.0);
    // The trim sits after the limiter, so limiter_reduction_db() has to take it back out of the
    // measured peak.
    const double trim_db = plain_value (plugin, "minus_6db", 0.0) > 0.5 ? -6.0 : 0.0;

    // The phrase at velocity 100, and its tail until it has stayed below -60 dBFS for 3 s
    // (or 45 s have passed).
    const auto phrase = phrase_for (type);
    // The phrase does not go through play(): its tail is rendered on from exactly where it ends,
    // in further calls, and a second without events comes first.
    plugin.render ({}, 1.0, block);
    auto out = plugin.render (phrase.midi(), phrase.seconds, block);
    const double off = phrase.last_off();
    {
        const int frame = (int) (0.05 * rate);
        double last_loud = off;
        while (out.getNumSamples() < (int) ((off + 45.0) * rate))
        {
            const int at = out.getNumSamples();
            append (out, plugin.render ({}, 0.5, block));
            // Goes back to the last multiple of the frame length, so a 50 ms frame that was
            // incomplete at the end of the previous piece is now read whole.
            for (int s = at - at % frame; s + frame <= out.getNumSamples(); s += frame)
                if (s >= (int) (off * rate) && out.getMagnitude (s, frame) >= std::pow (10.0, -60.0 / 20.0))
                    last_loud = (double) (s + frame) / rate;
            if (out.getNumSamples() / rate - last_loud >= 3.0)
                break;
        }
        // With the last loud frame ending 1.2 s after the note-off, the tail is 1.2 s; last_loud
        // starts at the note-off, so a sound that stops at once gives 0. When the 45 s ran out
        // before three quiet seconds had passed, tail_cut marks the figure as a lower bound.
        f.tail_seconds = last_loud - off;
        f.tail_cut = out.getNumSamples() / rate - last_loud < 3.0;
    }
    keep ("phrase", out);

    const auto loudness = loudness_of (out);
    f.lufs = loudness.integrated;
    f.true_peak_db = loudness.true_peak_db;
    f.sample_peak_db = to_db (out.getMagnitude (0, out.getNumSamples()));
    f.limiter_db = limiter_reduction_db (out.getMagnitude (0, out.getNumSamples()), trim_db);
    f.dc = largest_dc (out);
    {
        // Correlation and the timbre figures stop at the last note-off, while loudness, peaks and
        // DC above take in the tail as well.
        juce::AudioBuffer<float> sounding (2, (int) (off * rate));
        for (int ch = 0; ch < 2; ++ch)
            sounding.copyFrom (ch, 0, out, ch, 0, sounding.getNumSamples());
        f.correlation = stereo_correlation (sounding);
    }
    const auto frames = frames_of (out);
    f.centroid = frames.centroid (0.0, off);
    f.low_share = frames.low_share (0.0, off);
    f.flatness = frames.flatness (0.0, off);
    // Every stretch while some note is held (notes held into each other make one stretch).
    {
        // Sorted by start so that one pass can merge notes that overlap or touch; a later start
        // than every end so far closes a stretch. The LEAD phrase becomes a single stretch and the
        // BASS phrase six, each judged against its own loudest frame. The first 50 ms are skipped
        // to leave the attack out.
        auto notes = phrase.notes;
        std::sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.on < b.on; });
        double from = notes.front().on, to = notes.front().off;
        const auto add_stretch = [&] (double a, double b) {
            const auto s = held_silences (out, a + 0.05, b);
            f.silences.seconds += s.seconds;
            f.silences.gaps += s.gaps;
        };
        for (const auto& n : notes)
        {
            if (n.on > to)
            {
                add_stretch (from, to);
                from = n.on;
            }
            to = std::max (to, n.off);
        }
        add_stretch (from, to);
    }
    f.rise_seconds = rise_time (out, 0.0, phrase.notes.front().off);
    if (type == "PAD" || type == "DRONE" || type == "FX")
    {
        // The held part once the attack is over.
        const double held_from = std::min (1.0, 0.5 * off), held_to = phrase.notes.front().off;
        f.windows = windows_apart (frames, held_from, held_to);
        // The loudest level of the last held second against that of the whole held part: 0 when
        // nothing was lost, negative when the sound has faded.
        f.held_fade_db = frames.loudest (held_to - 1.0, held_to) - frames.loudest (held_from, held_to);
    }

    // Velocity, the wheel and pressure, each on one held note of the TYPE's home key.
    const int key = home_note (type);
    // A note of 1.6 s in a take of 2 s, which leaves 0.4 s of release. The takes compared with
    // each other share these times, so their frames line up.
    const auto single = [key] (int velocity, juce::MidiMessageSequence extra) {
        Phrase p;
        p.notes.push_back ({ key, 0.0, 1.6, velocity });
        p.extra = std::move (extra);
        p.seconds = 2.0;
        return p;
    };
    // The wheel position goes along with each take because the plug-in keeps the last one it was
    // sent, and All Sound Off does not reset controllers.
    const auto with_wheel = [] (int value) {
        juce::MidiMessageSequence s;
        s.addEvent (juce::MidiMessage::controllerEvent (1, 1, value), 0.0);
        return s;
    };
    const auto soft = play (single (30, with_wheel (0)), 0.0);
    const auto hard = play (single (110, with_wheel (0)), 0.0);
    keep ("velocity 30", soft);
    keep ("velocity 110", hard);
    f.velocity_db = loudness_of (hard).integrated - loudness_of (soft).integrated;
    const auto soft_frames = frames_of (soft), hard_frames = frames_of (hard);
    // In octaves: a centroid of 2000 Hz against 1000 gives 1. The 20 Hz minimum keeps the
    // logarithm defined when a take is silent and its centroid 0.
    f.velocity_centroid = std::log2 (std::max (20.0, hard_frames.centroid (0.0, 1.6))
                                     / std::max (20.0, soft_frames.centroid (0.0, 1.6)));
    {
        // The top of the range: 127 against 110, in level and bands together.
        const auto hardest = play (single (127, with_wheel (0)), 0.0);
        keep ("velocity 127", hardest);
        f.velocity_top_change_db = timbre_change_db (hard_frames, frames_of (hardest), 0.0, 1.6);
        f.dc = std::max (f.dc, largest_dc (hardest));
    }

    const auto wheel_down = play (single (100, with_wheel (0)), 0.0);
    const auto wheel_up = play (single (100, with_wheel (127)), 0.0);
    keep ("wheel 0", wheel_down);
    keep ("wheel 127", wheel_up);
    f.wheel_db = loudness_of (wheel_up).integrated - loudness_of (wheel_down).integrated;
    const auto down_frames = frames_of (wheel_down);
    f.wheel_change_db = timbre_change_db (down_frames, frames_of (wheel_up), 0.05, 1.6);
    // What two renders of the same note differ by on their own (free-running LFOs, random
    // sources): the change the wheel and pressure must stand out from.
    {
        const auto again = play (single (100, with_wheel (0)), 0.0);
        f.repeat_change_db = timbre_change_db (down_frames, frames_of (again), 0.05, 1.6);
    }
    f.partials = partials_of (wheel_down, 0.3, 1.5, 440.0 * std::pow (2.0, (key - 69) / 12.0));
    f.decay_seconds = decay_seconds (hard, 0.0, 2.0);
    f.held_fall_db = largest_held_fall_db (wheel_down, 0.0, 1.6);

    // Each macro turned from where the preset keeps it to its far end, on a note and its release
    // (a macro may shape the release), against the same note with the macro left alone.
    {
        const auto base = play (single (100, with_wheel (0)), 1.0);
        const auto base_frames = frames_of (base);
        for (int k = 0; k < 3; ++k)
        {
            const auto id = "mac" + juce::String (k + 1);
            auto* macro = plugin.find_parameter (id);
            if (macro == nullptr)
                continue;
            const float was = macro->getValue();
            // Whichever end is farther: a macro at 0.3 goes to 1, one at 0.7 to 0.
            set_parameter (plugin, id.toRawUTF8(), was < 0.5f ? 1.0f : 0.0f);
            const auto turned = play (single (100, with_wheel (0)), 1.0);
            // Put back before the next macro is tried, so each change is measured alone against
            // the same base take.
            set_parameter (plugin, id.toRawUTF8(), was);
            keep ("macro " + juce::String (k + 1), turned);
            f.macro_change_db[(size_t) k] = timbre_change_db (base_frames, frames_of (turned), 0.05, 2.9);
        }
    }

    juce::MidiMessageSequence rising = with_wheel (0);
    rising.addEvent (juce::MidiMessage::channelPressureChange (1, 0), 0.0);
    // Rises in 20 steps of 30 ms, from 6 at 0.23 s to 127 at 0.8 s, as a finger would press rather
    // than jump. The comparisons below start at 0.8 s for that reason.
    for (int i = 1; i <= 20; ++i)
        rising.addEvent (juce::MidiMessage::channelPressureChange (1, std::min (127, 127 * i / 20)), 0.2 + 0.03 * i);
    const auto pressed = play (single (100, rising), 0.0);
    keep ("pressure", pressed);
    {
        // While pressure is full (0.8 s to the note-off), against the same note without it.
        const auto excerpt = [] (const juce::AudioBuffer<float>& b) {
            // Cuts the 0.8 s up to the note-off out of both takes, so that loudness is measured
            // over equal lengths.
            juce::AudioBuffer<float> e (2, (int) (0.8 * rate));
            for (int ch = 0; ch < 2; ++ch)
                e.copyFrom (ch, 0, b, ch, (int) (0.8 * rate), e.getNumSamples());
            return e;
        };
        f.pressure_db = loudness_of (excerpt (pressed)).integrated - loudness_of (excerpt (wheel_down)).integrated;
        f.pressure_change_db = timbre_change_db (down_frames, frames_of (pressed), 0.8, 1.6);
    }
    f.dc = std::max ({ f.dc, largest_dc (soft), largest_dc (hard), largest_dc (wheel_up), largest_dc (pressed) });

    // C6 and C7 held: silences while held, and the note-off's thump.
    for (int note : { 84, 96 })
    {
        // These two notes add to the silences already counted in the phrase and can only raise the
        // DC and band-edge figures; the result is the worst of all takes, not that of one.
        Phrase p;
        p.notes.push_back ({ note, 0.0, 3.0, 100 });
        p.seconds = 3.0;
        const auto held = play (p, 0.5);
        keep ("C" + juce::String (note / 12 - 1), held);
        const auto s = held_silences (held, 0.05, 3.0);
        f.silences.seconds += s.seconds;
        f.silences.gaps += s.gaps;
        f.dc = std::max (f.dc, largest_dc (held));
        f.band_edge_db = std::max (f.band_edge_db, band_edge_db (held, 0.05, 3.0));
    }

    // The 8-note chord: its peak, and what the master limiter took off it.
    {
        const auto chord = play (eight_note_chord(), 0.0);
        keep ("chord", chord);
        f.chord_true_peak_db = loudness_of (chord).true_peak_db;
        f.chord_limiter_db = limiter_reduction_db (chord.getMagnitude (0, chord.getNumSamples()), trim_db);
    }

    // C1 to C7 held alone, each a take of its own: a keyboard, lead or pad sound plays over the
    // whole keyboard.
    if (type == "KEYS" || type == "LEAD" || type == "PAD")
    {
        const double held = type == "PAD" ? 2.0 : 1.0;
        std::vector<double> levels;
        for (int i = 0; i < 7; ++i)
        {
            Phrase p;
            p.notes.push_back ({ 24 + 12 * i, 0.0, held, 100 });
            p.seconds = held;
            const auto note = play (p, 0.0);
            keep ("range C" + juce::String (i + 1), note);
            f.range_lufs[(size_t) i] = loudness_of (note).integrated;
            levels.push_back (f.range_lufs[(size_t) i]);
        }
        // Spread is the largest distance from the median, not from the mean, so one weak octave
        // shows in full. With a median of -20 and one note at -28 LUFS it is 8 dB.
        const double middle = median (levels);
        for (double level : levels)
            f.range_spread_db = std::max (f.range_spread_db, std::abs (level - middle));
    }

    // The chromatic run up to C8; the voice's own, with the sequencer off (its pattern would
    // play other notes over each of the run's).
    const auto run = chromatic_run();
    // The preset's setting is kept for putting it back after the run, and again after the legato
    // step below. Without the parameter, set_parameter() does nothing.
    auto* sequencer = plugin.find_parameter ("seq_on");
    const float sequencer_was = sequencer != nullptr ? sequencer->getValue() : 0.0f;
    set_parameter (plugin, "seq_on", 0.0f);
    const auto ran = play (run, 0.0);
    set_parameter (plugin, "seq_on", sequencer_was);
    keep ("run", ran);
    f.fold = fold_back (ran, run.notes);

    // A mono preset's legato step up a fifth from the home key, the sequencer off.
    f.mono = plain_value (plugin, "mono_mode", 0.0) > 0.5;
    // Portamento counts only together with mono mode; the printed line marks the two cases apart.
    f.glides = f.mono && plain_value (plugin, "porta_mode", 0.0) > 0.5;
    if (f.mono)
    {
        Phrase step;
        // The second note starts at 0.5 s while the first is held to 0.8 s: that overlap makes the
        // step legato. glide_seconds() is given the same 0.5 s as its start.
        step.notes.push_back ({ key, 0.0, 0.8, 100 });
        step.notes.push_back ({ key + 7, 0.5, 1.2, 100 });
        step.seconds = 1.3;
        set_parameter (plugin, "seq_on", 0.0f);
        const auto stepped = play (step, 0.0);
        set_parameter (plugin, "seq_on", sequencer_was);
        keep ("legato", stepped);
        const double from_hz = 440.0 * std::pow (2.0, (key - 69) / 12.0);
        f.glide_seconds = glide_seconds (stepped, 0.5, from_hz, from_hz * std::pow (2.0, 7.0 / 12.0));
    }

    // The sequencer's own pattern: the effect row switched off, so that a delay's echoes are not
    // counted as notes of the pattern.
    if (type == "ARP/SEQ")
    {
        auto* row = plugin.find_parameter ("fx1_on");
        const float was = row != nullptr ? row->getValue() : 0.0f;
        set_parameter (plugin, "fx1_on", 0.0f);
        const auto dry = play (phrase, 0.0);
        set_parameter (plugin, "fx1_on", was);
        keep ("pattern", dry);
        const auto onsets = onsets_of (dry);
        f.onsets = (int) onsets.size();
        // 120 bpm: a sixteenth is 0.125 s, an eighth-note triplet 1/6 s. A pattern is on the host's
        // grid when its notes land on the one or on the other (a triplet pattern on the triplets).
        const auto share_on = [&onsets] (double step) {
            // Within 8 ms of a grid line counts as on it: with a step of 0.125 s, an onset at
            // 0.380 s is 5 ms late and passes, one at 0.390 s does not. The larger of the two
            // counts is used and not their sum, as times like 0.5 s lie on both grids.
            int on = 0;
            for (double t : onsets)
                if (std::abs (t / step - std::round (t / step)) * step < 0.008)
                    ++on;
            return on;
        };
        const int on_grid = std::max (share_on (0.125), share_on (1.0 / 6.0));
        f.onsets_on_grid = onsets.empty() ? 0.0 : (double) on_grid / (double) onsets.size();
    }
    return f;
}

// The widths and the order here must match figures_line() column by column; a figure added to one
// needs its place in the other. Tail and glide are one character wider than their numbers, for the
// mark that follows each.
juce::String heading_line()
{
    return juce::String::formatted ("%-25s %-7s %6s %6s %5s %5s %6s %6s %5s %6s %5s %5s %5s %5s %5s %5s %5s %5s %5s %5s %5s %4s "
                                    "%5s %5s %5s %5s %5s %4s %4s %5s %5s %4s %5s %5s %4s %4s %4s %6s %5s %5s %5s %5s %5s",
                                    "preset", "type", "LUFS", "dBTP", "pkdB", "limdB", "gaindB", "DC", "corr", "centHz", "<250",
                                    "flat", "vel", "velOc", "whl", "whlCh", "prs", "prsCh", "tail", "sil", "gaps", "rise",
                                    "close", "far", "fade", "fold", "foldL", "ons", "grid", "parts", "fund", "rep", "decay",
                                    "fall", "mac1", "mac2", "mac3", "glide", "chTP", "chLim", "range", "edge", "v127");
}

juce::String figures_line (const Figures& f)
{
    // The message is appended and not passed through the format, and it takes the place of all
    // figures, whose defaults would look like measurements.
    if (f.error.isNotEmpty())
        return juce::String::formatted ("%-25s %-7s ", f.name.toRawUTF8(), f.type.toRawUTF8()) + "not measured: " + f.error;
    // The name is cut to its column's width so that a long one does not shift the rest. A plus
    // after the tail means that it was cut off; after the glide time, g stands for mono with
    // portamento, m for mono without, and a dash for neither.
    return juce::String::formatted ("%-25s %-7s %6.1f %6.1f %5.1f %5.1f %6.1f %6.3f %5.2f %6.0f %5.2f %5.3f %5.1f %5.2f %5.1f "
                                    "%5.1f %5.1f %5.1f %4.1f%s %5.2f %5d %4.2f %5.1f %5.1f %5.1f %5.1f %5.0f %4d %4.2f %5d %5.1f "
                                    "%4.1f %5.2f %5.1f %4.1f %4.1f %4.1f %5.3f%s %5.1f %5.1f %5.1f %5.1f %5.1f",
                                    f.name.substring (0, 25).toRawUTF8(), f.type.toRawUTF8(), f.lufs, f.true_peak_db,
                                    f.sample_peak_db, f.limiter_db, f.master_gain_db, f.dc, f.correlation, f.centroid,
                                    f.low_share, f.flatness, f.velocity_db, f.velocity_centroid, f.wheel_db, f.wheel_change_db,
                                    f.pressure_db, f.pressure_change_db, f.tail_seconds, f.tail_cut ? "+" : " ",
                                    f.silences.seconds, f.silences.gaps, f.rise_seconds, f.windows.closest_db,
                                    f.windows.farthest_db, f.held_fade_db, f.fold.excess_db, f.fold.level_db, f.onsets,
                                    f.onsets_on_grid, f.partials.count, f.partials.fundamental_db, f.repeat_change_db,
                                    f.decay_seconds, f.held_fall_db, f.macro_change_db[0], f.macro_change_db[1],
                                    f.macro_change_db[2], f.glide_seconds,
                                    f.glides ? "g"
                                    : f.mono ? "m"
                                             : "-",
                                    f.chord_true_peak_db, f.chord_limiter_db, f.range_spread_db, f.band_edge_db,
                                    f.velocity_top_change_db);
}

} // namespace tessaron::measure
