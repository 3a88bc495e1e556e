#include "SoundLibrary.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace tessaron::factory
{
namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr const char* manifest_name = ".factory-library";

juce::MemoryBlock wav_bytes (const juce::AudioBuffer<float>& buffer, double rate)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (block, false),
                                                                                 rate, (unsigned int) buffer.getNumChannels(), 24,
                                                                                 {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
            return {};
    } // the writer completes the header as it goes
    return block;
}

juce::MemoryBlock png_bytes (const juce::Image& image)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, stream))
        return {};
    stream.flush();
    return block;
}

/** FNV-1a over the bytes, as 16 hexadecimal digits: enough to tell the library's own file from
    one somebody changed. */
constexpr int hash_length = 16;
juce::String hash_of (const juce::MemoryBlock& bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    const auto* p = static_cast<const unsigned char*> (bytes.getData());
    for (size_t i = 0; i < bytes.getSize(); ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return juce::String::toHexString ((juce::int64) h).paddedLeft ('0', hash_length);
}

/** The manifest: one line per file the library wrote, "<hash> <relative path>". A file whose
    content still has the hash the library gave it is the library's to replace; any other file
    of the same name is somebody's own. */
struct Manifest
{
    juce::File file;
    juce::StringPairArray written; // path -> hash

    explicit Manifest (const juce::File& folder)
        : file (folder.getChildFile (manifest_name))
    {
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        for (const auto& line : lines)
            if (line.length() > hash_length + 1 && line[hash_length] == ' ')
                written.set (line.substring (hash_length + 1), line.substring (0, hash_length));
    }

    bool save() const
    {
        juce::String text;
        for (const auto& key : written.getAllKeys())
            text << written[key] << " " << key << "\n";
        juce::TemporaryFile temporary (file);
        return temporary.getFile().replaceWithText (text) && temporary.overwriteTargetFileWithTemporary();
    }
};


void install_file (const juce::File& folder, const juce::String& relative, const juce::MemoryBlock& bytes, Manifest& manifest,
                   InstallReport& report)
{
    const auto target = folder.getChildFile (relative);
    const auto hash = hash_of (bytes);
    if (bytes.isEmpty())
    {
        report.failed.add (relative + " (not made)");
        return;
    }

    if (target.exists())
    {
        juce::MemoryBlock existing;
        const bool read = target.existsAsFile() && target.loadFileAsData (existing);
        if (read && existing == bytes)
        {
            manifest.written.set (relative, hash);
            ++report.unchanged;
            return;
        }
        // Replace only what the library itself wrote and nobody changed since.
        if (! read || manifest.written[relative] != hash_of (existing))
        {
            report.kept.add (relative);
            return;
        }
    }

    juce::TemporaryFile temporary (target);
    if (! target.getParentDirectory().createDirectory()
        || ! temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize())
        || ! temporary.overwriteTargetFileWithTemporary())
    {
        report.failed.add (relative);
        return;
    }
    manifest.written.set (relative, hash);
    ++report.written;
}

} // namespace

juce::String wavetable_path (const WavetableRecipe& recipe)
{
    return juce::String ("WAVETABLES/") + recipe.family + "/" + recipe.name + ".wav";
}

juce::String thumbnail_path (const WavetableRecipe& recipe)
{
    return juce::String ("WAVETABLES/") + recipe.family + "/" + recipe.name + ".thumb";
}

juce::String resonator_path (const ResonatorRecipe& recipe)
{
    return juce::String ("RESONATORS/") + recipe.name + ".wav";
}

std::vector<float> render_wavetable (const WavetableRecipe& recipe)
{
    std::vector<float> samples;
    samples.reserve ((size_t) recipe.frames * (size_t) frame_length);
    for (int f = 0; f < recipe.frames; ++f)
    {
        const double x = recipe.frames > 1 ? (double) f / (recipe.frames - 1) : 0.0;
        const auto frame = render_frame (recipe.frame (x), frame_peak);
        samples.insert (samples.end(), frame.begin(), frame.end());
    }
    return samples;
}

juce::AudioBuffer<float> render_resonator (const ResonatorRecipe& recipe)
{
    const int length = (int) (resonator_seconds * resonator_file_rate);
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    std::vector<double> left ((size_t) length, 0.0), right ((size_t) length, 0.0);
    const bool bowed = recipe.excitation == ResonatorRecipe::Excitation::bowed;

    auto modes = recipe.modes();
    if (bowed && ! modes.empty())
    {
        // The bow's stick and slip lock the first mode into a periodic motion: besides the body's
        // own modes the recording holds that motion's harmonics.
        const auto first = *std::min_element (modes.begin(), modes.end(),
                                              [] (const Mode& a, const Mode& b) { return a.ratio < b.ratio; });
        for (int k = 2; k <= 8; ++k)
        {
            const double share = 0.2 / std::pow (k, 1.5);
            modes.push_back ({ first.ratio * k, first.left * share, first.right * share, first.decay_seconds });
        }
    }

    int index = 0;
    for (const auto& mode : modes)
    {
        const double frequency = mode.ratio * recipe.fundamental_hz;
        if (frequency < 20.0 || frequency > 0.45 * resonator_file_rate)
            continue;
        // Each mode starts at its own phase so the hit does not stack every mode at one instant.
        const double phase = 2.0 * pi * std::fmod (0.618034 * (index++), 1.0);
        const double rate = 6.907755 / std::max (mode.decay_seconds, 0.01); // 60 dB over the decay
        const double w = 2.0 * pi * frequency / resonator_file_rate;
        for (int n = 0; n < length; ++n)
        {
            const double t = n / resonator_file_rate;
            double envelope;
            if (bowed)
            {
                // The bow draws for three seconds, the body rings out after.
                constexpr double release = 3.0;
                const double rise = 1.0 - std::exp (-t / 0.12);
                envelope = t < release ? rise : (1.0 - std::exp (-release / 0.12)) * std::exp (-(t - release) * rate);
            }
            else
            {
                envelope = std::exp (-t * rate) * std::min (1.0, t / 0.0015); // a mallet's short contact
            }
            const double s = envelope * std::sin (w * n + phase);
            left[(size_t) n] += mode.left * s;
            right[(size_t) n] += mode.right * s;
        }
    }

    double peak = 0.0;
    for (int n = 0; n < length; ++n)
        peak = std::max ({ peak, std::abs (left[(size_t) n]), std::abs (right[(size_t) n]) });
    const double gain = peak > 0.0 ? 0.9 / peak : 0.0;
    for (int n = 0; n < length; ++n)
    {
        buffer.setSample (0, n, (float) (left[(size_t) n] * gain));
        buffer.setSample (1, n, (float) (right[(size_t) n] * gain));
    }
    return buffer;
}

juce::Image draw_thumbnail (const std::vector<float>& frames)
{
    juce::Image image (juce::Image::ARGB, thumbnail_width, thumbnail_height, true);
    const int count = (int) (frames.size() / (size_t) frame_length);
    if (count == 0)
        return image;

    juce::Graphics g (image);
    // A few frames one behind the other: the first at the back (up and right), the last in front.
    constexpr int shown = 12;
    const float depth_x = 64.0f, depth_y = 44.0f;
    const float width = (float) thumbnail_width - depth_x - 8.0f;
    const float half_height = ((float) thumbnail_height - depth_y - 8.0f) * 0.5f;
    const auto accent = juce::Colour (0xff6cf6e5);

    for (int i = 0; i < shown; ++i)
    {
        const int f = shown > 1 ? (int) std::lround ((double) i * (count - 1) / (shown - 1)) : 0;
        const float depth = 1.0f - (float) i / (float) (shown - 1);
        const float left = 4.0f + depth * depth_x;
        const float middle = 4.0f + half_height + (1.0f - depth) * depth_y;

        juce::Path path;
        const float* frame = frames.data() + (size_t) f * (size_t) frame_length;
        constexpr int points = 256;
        for (int p = 0; p <= points; ++p)
        {
            const int k = std::min (p * frame_length / points, frame_length - 1);
            const float x = left + width * (float) p / points;
            const float y = middle - frame[k] / frame_peak * half_height;
            if (p == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }
        g.setColour (accent.withAlpha (0.25f + 0.75f * (1.0f - depth)));
        g.strokePath (path, juce::PathStrokeType (i == shown - 1 ? 2.0f : 1.2f));
    }
    return image;
}

namespace
{

struct Made
{
    juce::String path;
    juce::MemoryBlock bytes;
};

// Many installs on one machine (the test suite installs the set in dozens of processes) compute the
// same library: a folder named by TESSARON_FACTORY_LIBRARY_CACHE keeps it as this build of the tool
// made it. The recipes are compiled into the tool, so the tool's own size and time name the content.
constexpr const char* cache_variable = "TESSARON_FACTORY_LIBRARY_CACHE";
constexpr const char* cache_stamp_name = ".made-by";

juce::String tool_stamp()
{
    const auto tool = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return juce::String (tool.getSize()) + " " + juce::String (tool.getLastModificationTime().toMilliseconds());
}

bool load_from_cache (const juce::File& cache, std::vector<Made>& made)
{
    if (cache == juce::File() || cache.getChildFile (cache_stamp_name).loadFileAsString() != tool_stamp())
        return false;

    for (auto& file : made)
        if (! cache.getChildFile (file.path).loadFileAsData (file.bytes) || file.bytes.isEmpty())
            return false;

    return true;
}

void store_in_cache (const juce::File& cache, const std::vector<Made>& made)
{
    if (cache == juce::File())
        return;

    // The stamp goes last: a cache cut short by a failure has none and is made again.
    cache.getChildFile (cache_stamp_name).deleteFile();

    for (const auto& file : made)
    {
        const auto target = cache.getChildFile (file.path);

        if (! target.getParentDirectory().createDirectory()
            || ! target.replaceWithData (file.bytes.getData(), file.bytes.getSize()))
            return;
    }

    cache.getChildFile (cache_stamp_name).replaceWithText (tool_stamp());
}

// Every file is computed on its own: the work is shared among the machine's cores, and the files
// are then installed one by one in the recipes' order.
void compute_library (std::vector<Made>& made)
{
    const auto& tables = wavetable_recipes();
    const auto& bodies = resonator_recipes();
    std::atomic<size_t> next { 0 };
    const auto work = [&] {
        for (size_t job; (job = next++) < tables.size() + bodies.size();)
        {
            if (job < tables.size())
            {
                const auto frames = render_wavetable (tables[job]);
                juce::AudioBuffer<float> buffer (1, (int) frames.size());
                buffer.copyFrom (0, 0, frames.data(), (int) frames.size());
                made[2 * job].bytes = wav_bytes (buffer, wavetable_file_rate);
                made[2 * job + 1].bytes = png_bytes (draw_thumbnail (frames));
            }
            else
            {
                made[tables.size() + job].bytes = wav_bytes (render_resonator (bodies[job - tables.size()]), resonator_file_rate);
            }
        }
    };
    std::vector<std::thread> threads;
    const unsigned helpers = std::max (1u, std::thread::hardware_concurrency()) - 1;
    for (unsigned i = 0; i < helpers; ++i)
        threads.emplace_back (work);
    work();
    for (auto& t : threads)
        t.join();
}

} // namespace

InstallReport install_sound_library (const juce::File& factory_folder)
{
    InstallReport report;
    // Two installs at once would each read the manifest before the other writes it.
    juce::InterProcessLock lock ("tessaron-factory-library");
    const juce::InterProcessLock::ScopedLockType held (lock);
    if (! held.isLocked())
    {
        report.failed.add ("the library's lock");
        return report;
    }
    Manifest manifest (factory_folder);

    const auto& tables = wavetable_recipes();
    const auto& bodies = resonator_recipes();
    std::vector<Made> made (2 * tables.size() + bodies.size());

    for (size_t i = 0; i < tables.size(); ++i)
    {
        made[2 * i].path = wavetable_path (tables[i]);
        made[2 * i + 1].path = thumbnail_path (tables[i]);
    }

    for (size_t i = 0; i < bodies.size(); ++i)
        made[2 * tables.size() + i].path = resonator_path (bodies[i]);

    const auto cache_path = juce::SystemStats::getEnvironmentVariable (cache_variable, {});
    const auto cache = juce::File::isAbsolutePath (cache_path) ? juce::File (cache_path) : juce::File();

    if (! load_from_cache (cache, made))
    {
        compute_library (made);
        store_in_cache (cache, made);
    }

    for (const auto& file : made)
        install_file (factory_folder, file.path, file.bytes, manifest, report);

    if (! manifest.save())
        report.failed.add (manifest_name);
    return report;
}

} // namespace tessaron::factory
