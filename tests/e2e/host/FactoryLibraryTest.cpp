// Every factory preset and tutorial, loaded into the built bundle as a host loads a preset, plays a
// phrase suited to its TYPE; what it renders must be audible, finite, below full scale, inside
// one loudness window for the whole library, unlike every other preset, and borne out by its
// TIMBRE tags where a feature can tell; 8 voices of it must cost no more than 8 voices of the
// whole-bundle benchmark's heavy patch.

#include "e2e/InstrumentFixture.h"
#include "e2e/SoundFeatures.h"

#include "foundation/files/Settings.h"
#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "model/TheModel.h"
#include "model/ThePluginState.h"
#include "modulation/ModulationRegistry.h"
#include "modulation/path/PathData.h"
#include "params/ParamDef.h"
#include "plugin/TheProcessor.h"
#include "presets/PresetInfo.h"
#include "presets/TagGroups.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <map>
#include <numeric>
#include <set>

using namespace tessaron;

namespace factory_library
{

constexpr double rate = 48000.0;
constexpr int block = 256;

// Two presets closer than this on the feature curves render alike: two renders of one preset lie
// about 0.15 apart (free-running phases and random sources), the closest two presets of the
// library about 0.6.
constexpr double least_distance = 0.3;
// No preset's 8 voices may cost more than 2.5 times the heavy patch's (see CpuShare for how they
// are timed): the heavy patch carries no effect row, while a pad's width and space come from the
// chorus and reverb of its own, and those cost the same however cheap the voices become: the
// ratios rise as the voices get cheaper. With the filters of a group of voices in eight lanes the
// dearest read 1.5-1.65, and POWER FIFTHS STAB (wide unison through its own effects) 1.8-2.05
// (2.2 by instructions); any of them that doubled its cost would fail.
constexpr double cpu_bound = 2.5;
// A NOISY preset's single note reads at least this noise-like within its own band (see
// band_flatness): the NOISY ones read 0.30 to 0.33, the breathiest of the others (a pad on a noise
// texture) 0.2, and most of them under 0.1.
constexpr double least_noise = 0.25;
// A note's own bend in the MPE phrase (4000 of 8192 up) over the default glide range of 2
// semitones moves it this far; it is heard when the partials move by this within a quarter tone.
constexpr double bend_semitones = 2.0 * 4000.0 / 8192.0;

using LibraryFolders = test::InstalledFactoryLibrary;

struct LibraryPreset
{
    juce::File file;
    juce::String name, type;
    juce::StringArray timbres;
    bool tutorial = false;
};

std::vector<LibraryPreset> list_presets (const juce::File& data)
{
    std::vector<LibraryPreset> presets;
    for (const auto* root : { "FACTORY", "TUTORIALS" })
    {
        auto files = data.getChildFile (root).findChildFiles (juce::File::findFiles, true, "*.tessaron");
        files.sort();
        for (const auto& file : files)
        {
            if (file.getFileNameWithoutExtension() == "INIT")
                continue;
            const auto info = read_preset_info (file);
            LibraryPreset p;
            p.file = file;
            p.name = info->name;
            // The first tag is the TYPE; the rest are TIMBRE tags.
            p.type = info->tags[0];
            for (int i = 1; i < info->tags.size(); ++i)
                p.timbres.add (info->tags[i]);
            p.tutorial = juce::String (root) == "TUTORIALS";
            presets.push_back (p);
        }
    }
    return presets;
}

//==============================================================================
// The phrases, by TYPE.

void add_note (juce::MidiMessageSequence& seq, int note, double on, double off, int velocity = 100, int channel = 1)
{
    seq.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity), on);
    seq.addEvent (juce::MidiMessage::noteOff (channel, note), off);
}

struct Phrase
{
    juce::MidiMessageSequence notes;
    double seconds = 0.0;
};

Phrase phrase_for (const juce::String& type)
{
    Phrase p;
    auto& s = p.notes;
    if (type == "BASS")
    {
        // A low line: C1 C2 G1 A#1 F1.
        const int line[] = { 24, 36, 31, 34, 29 };
        for (int i = 0; i < 5; ++i)
            add_note (s, line[i], 0.4 * i, 0.4 * i + 0.35);
        p.seconds = 2.5;
    }
    else if (type == "LEAD")
    {
        const int line[] = { 60, 63, 67, 70, 72 };
        for (int i = 0; i < 5; ++i)
            add_note (s, line[i], 0.4 * i, 0.4 * i + 0.38);
        p.seconds = 2.6;
    }
    else if (type == "PAD" || type == "KEYS")
    {
        for (int note : { 48, 55, 60, 64 })
            add_note (s, note, 0.0, 2.0);
        p.seconds = 3.0;
    }
    else if (type == "PERC")
    {
        const int hits[] = { 48, 55, 60, 67, 72 };
        for (int i = 0; i < 5; ++i)
            add_note (s, hits[i], 0.5 * i, 0.5 * i + 0.08, 110);
        p.seconds = 2.8;
    }
    else if (type == "ARP/SEQ")
    {
        add_note (s, 48, 0.0, 2.5);
        p.seconds = 3.0;
    }
    else // DRONE and FX: one held note, ending inside the render (as the MPE note below)
    {
        add_note (s, type == "DRONE" ? 36 : 60, 0.0, 2.95);
        p.seconds = 3.0;
    }
    s.updateMatchedPairs();
    return p;
}

/** One note on its own: what the envelope and partial tags are judged on. */
Phrase probe_note()
{
    Phrase p;
    add_note (p.notes, 60, 0.0, 1.6);
    p.notes.updateMatchedPairs();
    p.seconds = 1.6;
    return p;
}

/** Eight voices held: what the CPU is measured on. */
Phrase eight_voices()
{
    Phrase p;
    for (int i = 0; i < 8; ++i)
        add_note (p.notes, 36 + 5 * i, 0.0, 1.2);
    p.notes.updateMatchedPairs();
    p.seconds = 1.2;
    return p;
}

/** An MPE note (on its own channel): pressure rises from 0.8 s; with `bend`, its own pitch bend
    moves it up from 0.3 s. It ends inside the render (an end at the render's last sample would
    fall past it and leave the note held into what is played next). */
Phrase mpe_note (bool pressure, bool bend)
{
    Phrase p;
    auto& s = p.notes;
    s.addEvent (juce::MidiMessage::channelPressureChange (2, 0), 0.0);
    s.addEvent (juce::MidiMessage::pitchWheel (2, 8192), 0.0);
    add_note (s, 57, 0.001, 1.55, 100, 2);
    for (int i = 0; i <= 20; ++i)
    {
        if (bend)
            s.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + 200 * i), 0.3 + 0.01 * i);
        if (pressure)
            s.addEvent (juce::MidiMessage::channelPressureChange (2, 6 * i + 7), 0.8 + 0.015 * i);
    }
    s.sort();
    s.updateMatchedPairs();
    p.seconds = 1.6;
    return p;
}

double thread_cpu_seconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** The level envelope, centroid, spread and width of a render as 16 points over its length. */
struct Curves
{
    static constexpr int points = 16;
    std::array<double, points> level {}, centroid {}, spread {}, width {};
};

Curves curves_of (const test::SoundFeatures& f)
{
    Curves c;
    const int n = (int) f.frames.size();
    for (int p = 0; p < Curves::points; ++p)
    {
        const int from = p * n / Curves::points, to = std::max (from + 1, (p + 1) * n / Curves::points);
        double level = 0.0, centroid = 0.0, spread = 0.0, width = 0.0;
        for (int i = from; i < to && i < n; ++i)
        {
            const auto& fr = f.frames[(size_t) i];
            level += std::max (-60.0, fr.level_db);
            centroid += std::log2 (std::max (50.0, fr.centroid));
            spread += std::log2 (std::max (50.0, fr.spread));
            width += std::min (1.5, fr.width);
        }
        const double k = 1.0 / (to - from);
        c.level[(size_t) p] = level * k;
        c.centroid[(size_t) p] = centroid * k;
        c.spread[(size_t) p] = spread * k;
        c.width[(size_t) p] = width * k;
    }
    return c;
}

/** How far apart two renders lie: 6 dB of level, an octave of centroid, two octaves of spread or
    a width of 1 each count 1, averaged over the points. */
double distance (const Curves& a, const Curves& b)
{
    double sum = 0.0;
    for (int p = 0; p < Curves::points; ++p)
        sum += std::abs (a.level[(size_t) p] - b.level[(size_t) p]) / 6.0
             + std::abs (a.centroid[(size_t) p] - b.centroid[(size_t) p])
             + std::abs (a.spread[(size_t) p] - b.spread[(size_t) p]) / 2.0
             + std::abs (a.width[(size_t) p] - b.width[(size_t) p]);
    return sum / Curves::points;
}

/** The level of the frames from..to seconds, in dB: their loudest. */
double loudest_between (const test::SoundFeatures& f, double from, double to)
{
    double loudest = -180.0;
    const double frame_seconds = test::SoundFeatures::frame / rate;
    for (size_t i = 0; i < f.frames.size(); ++i)
        if (i * frame_seconds >= from && (i + 1) * frame_seconds <= to)
            loudest = std::max (loudest, f.frames[i].level_db);
    return loudest;
}

/** How noise-like a stretch is within its own band: the flatness (the geometric over the
    arithmetic mean of the power) of fine spectra (2^14 samples, 2.9 Hz apart at 48 kHz, so that
    a low note's partials stand apart) from 50 Hz up to where 99 % of the power lies below,
    averaged over the stretch's consecutive spectra weighted by level (those within 40 dB of the
    loudest). Noise reads about 0.5 however dark a filter makes it, a tone near 0. Over the whole
    band a filtered noise would read as a tone: the bins past its cutoff pull the geometric mean
    down. */
double band_flatness (const float* x, int n, double rate)
{
    constexpr int size = 1 << 14;
    const double bin_hz = rate / size;
    const int low = (int) (50.0 / bin_hz), high = std::min (size / 2, (int) (16000.0 / bin_hz));
    std::vector<std::pair<double, double>> frames; // level (dB), flatness
    for (int start = 0; start + size <= n; start += size)
    {
        const auto spectrum = test::long_spectrum (x + start, size);
        std::vector<double> power ((size_t) high);
        double all = 0.0, energy = 0.0;
        for (int b = low; b < high; ++b)
            all += power[(size_t) b] = (double) spectrum[(size_t) b] * spectrum[(size_t) b] + 1.0e-20;
        for (int i = 0; i < size; ++i)
            energy += (double) x[start + i] * x[start + i];
        int top = high;
        double below = 0.0;
        for (int b = low; b < high; ++b)
            if ((below += power[(size_t) b]) >= 0.99 * all)
            {
                top = b + 1;
                break;
            }
        double sum = 0.0, log_sum = 0.0;
        for (int b = low; b < top; ++b)
        {
            sum += power[(size_t) b];
            log_sum += std::log (power[(size_t) b]);
        }
        const int bins = top - low;
        frames.emplace_back (test::to_db (std::sqrt (energy / size)), std::exp (log_sum / bins) / (sum / bins));
    }
    double loudest = -180.0, sum = 0.0, weights = 0.0;
    for (const auto& [level, flatness] : frames)
        loudest = std::max (loudest, level);
    for (const auto& [level, flatness] : frames)
        if (level > loudest - 40.0)
        {
            const double w = std::pow (10.0, level / 20.0);
            sum += w * flatness;
            weights += w;
        }
    return weights > 0.0 ? sum / weights : 0.0;
}

/** Rises of the level envelope by 6 dB or more within a frame's step: note onsets. */
int onsets_of (const juce::AudioBuffer<float>& out)
{
    constexpr int hop = 256;
    const float* x = out.getReadPointer (0);
    std::vector<double> env;
    for (int start = 0; start + hop <= out.getNumSamples(); start += hop)
    {
        double e = 0.0;
        for (int i = 0; i < hop; ++i)
            e += (double) x[start + i] * x[start + i];
        env.push_back (test::to_db (std::sqrt (e / hop)));
    }
    int onsets = 0;
    for (size_t i = 4; i < env.size(); ++i)
        if (env[i] > env[i - 4] + 6.0 && env[i] > -50.0 && env[i - 1] <= env[i - 5] + 6.0)
            ++onsets;
    return onsets;
}

juce::AudioBuffer<float> stretch (const juce::AudioBuffer<float>& out, int start, int length);


/** Renders a phrase from silence: the previous sound's tails are rendered away first. */
juce::AudioBuffer<float> play (host::HostedPlugin& plugin, const Phrase& phrase)
{
    plugin.render ({}, 0.25, block);
    return plugin.render (phrase.notes, phrase.seconds, block);
}

/** The RMS level in dB of a render's first channel. */
double level_db (const juce::AudioBuffer<float>& out)
{
    return test::to_db (out.getRMSLevel (0, 0, out.getNumSamples()));
}

/** All Sound Off, as a host sends it when it stops, and 0.1 s of silence: the instrument clears
    its voices and its effects' tails, so that nothing of what it played before sounds or is
    timed in what it renders next. */
void all_sound_off (host::HostedPlugin& plugin)
{
    juce::MidiMessageSequence off;
    off.addEvent (juce::MidiMessage::allSoundOff (1), 0.0);
    plugin.render (off, 0.1, block);
}

/** Keeps the calling thread on the core it runs on while it lives, so that the blocks timed in
    turns all meet the same core and its caches. */
class OnOneCore
{
public:
    OnOneCore()
    {
        pinned = pthread_getaffinity_np (pthread_self(), sizeof (before), &before) == 0;
        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET (std::max (0, sched_getcpu()), &one);
        pinned = pinned && pthread_setaffinity_np (pthread_self(), sizeof (one), &one) == 0;
    }
    ~OnOneCore()
    {
        if (pinned)
            pthread_setaffinity_np (pthread_self(), sizeof (before), &before);
    }
    OnOneCore (const OnOneCore&) = delete;
    OnOneCore& operator= (const OnOneCore&) = delete;

private:
    cpu_set_t before {};
    bool pinned = false;
};

/** 8 voices held (the notes start in the first block) in each of two instances side by side,
    each from All Sound Off (no voice of an earlier render still releasing): the rendering
    thread's CPU time of each host block of each, the two instances taking turns block by block
    (which goes first alternates) on one core, so that both meet the machine as it is at that
    moment. With `levels`, the RMS level (dB) of each instance's timed blocks. */
std::array<std::vector<double>, 2> cpu_of_eight_voices (host::HostedPlugin& first, host::HostedPlugin& second,
                                                        std::array<double, 2>* levels = nullptr)
{
    const auto phrase = eight_voices();
    juce::MidiMessageSequence starts, ends;
    // Both sets go at the start of their render: the note-offs' own time (the phrase's end) lies
    // past the short render that ends the notes, which would leave them held.
    for (const auto* event : phrase.notes)
        (event->message.isNoteOn() ? starts : ends).addEvent (juce::MidiMessage (event->message, 0.0));
    const int blocks = (int) (phrase.seconds * rate) / block;
    std::array<host::HostedPlugin*, 2> plugins { &first, &second };
    std::array<std::vector<double>, 2> costs { std::vector<double> ((size_t) blocks), std::vector<double> ((size_t) blocks) };
    std::array<double, 2> energy {};
    for (auto* plugin : plugins)
        all_sound_off (*plugin);
    const OnOneCore pinned;
    for (int i = 0; i < blocks; ++i)
        for (int turn = 0; turn < 2; ++turn)
        {
            const int k = (i + turn) % 2;
            const double start = thread_cpu_seconds();
            const auto out = plugins[(size_t) k]->render (i == 0 ? starts : juce::MidiMessageSequence(), block / rate, block);
            costs[(size_t) k][(size_t) i] = thread_cpu_seconds() - start;
            const float rms = out.getRMSLevel (0, 0, out.getNumSamples());
            energy[(size_t) k] += (double) rms * rms / blocks;
        }
    for (auto* plugin : plugins)
        plugin->render (ends, 0.25, block);
    if (levels != nullptr)
        for (size_t k = 0; k < 2; ++k)
            (*levels)[k] = test::to_db (std::sqrt (energy[k]));
    return costs;
}

/** What 8 voices of a preset cost beside 8 voices of the heavy patch. Both are timed in the
    rendering thread's own CPU time (time the machine gives other work is not counted), block by
    block and in turns (above). Other work on the machine (a neighbour on the same core, the
    caches it takes) can only make a block dearer, so each block's least over several runs is
    the nearest to what the sound itself costs; the share is the sum of those. */
struct CpuShare
{
    std::vector<double> preset, heavy; // each block's least over the runs
    double held_db = 0.0;              // the quietest run's level over its timed blocks

    void time (host::HostedPlugin& plugin, host::HostedPlugin& heavy_patch, int runs)
    {
        const auto least = [] (std::vector<double>& into, const std::vector<double>& run) {
            if (into.empty())
                into = run;
            for (size_t i = 0; i < into.size() && i < run.size(); ++i)
                into[i] = std::min (into[i], run[i]);
        };
        for (int run = 0; run < runs; ++run)
        {
            std::array<double, 2> levels {};
            const auto costs = cpu_of_eight_voices (plugin, heavy_patch, &levels);
            held_db = std::min (held_db, levels[0]);
            least (preset, costs[0]);
            least (heavy, costs[1]);
        }
    }

    double share() const
    {
        return std::accumulate (preset.begin(), preset.end(), 0.0) / std::accumulate (heavy.begin(), heavy.end(), 0.0);
    }
};

struct Rendered
{
    LibraryPreset preset;
    test::SoundFeatures phrase, probe;
    Curves curves;
    CpuShare cpu;
    double cpu_idle_db = 0.0; // the CPU measure's level without its notes
    double inharmonic = 0.0;
    double noise = 0.0; // the single note's band_flatness
    int onsets = 0;
    double pressure_change = 0.0, pressure_noise = 0.0;
    double bend = 0.0; // semitones the note's own bend moved its partials
    bool pressure_heard = false, bend_heard = false;
};

bool load (host::HostedPlugin& plugin, const juce::File& file)
{
    juce::String error;
    const bool loaded = plugin.load_state_file (file, error);
    EXPECT_TRUE (loaded) << file.getFullPathName() << ": " << error;
    // The load runs on this, the message thread, and has ended when the call returns; what it
    // posted for the message thread is delivered before the first block.
    EXPECT_TRUE (test::deliver_posted_messages());
    return loaded;
}

Rendered render_preset (host::HostedPlugin& plugin, host::HostedPlugin& heavy, const LibraryPreset& preset)
{
    Rendered r;
    r.preset = preset;
    if (! load (plugin, preset.file))
        return r;

    const auto out = play (plugin, phrase_for (preset.type));
    r.phrase = test::analyse (out, rate);
    r.curves = curves_of (r.phrase);
    r.onsets = onsets_of (out);
    // Expression: the same MPE note without pressure (twice: what varies from run to run by
    // itself), with pressure, and with its own bend.
    const auto plain = play (plugin, mpe_note (false, false));
    const auto again = play (plugin, mpe_note (false, false));
    const auto pressed = play (plugin, mpe_note (true, false));
    const auto bent = play (plugin, mpe_note (false, true));
    const int tail = (int) (1.2 * rate), length = (int) (0.3 * rate);
    const auto end_of = [&] (const juce::AudioBuffer<float>& out) { return test::analyse (stretch (out, tail, length), rate); };
    const auto plain_end = end_of (plain), again_end = end_of (again), pressed_end = end_of (pressed);
    const auto apart = [] (const test::SoundFeatures& a, const test::SoundFeatures& b) {
        const auto centroid = [] (const test::SoundFeatures& f) {
            return std::max (1.0, f.mean (&test::FeatureFrame::centroid));
        };
        return std::abs (a.rms_db - b.rms_db) / 2.0 + std::abs (std::log2 (centroid (a) / centroid (b))) / 0.25;
    };
    r.pressure_change = apart (pressed_end, plain_end);
    r.pressure_noise = apart (again_end, plain_end);
    r.pressure_heard = r.pressure_change > 1.0 + 2.0 * r.pressure_noise;
    r.bend = test::partial_shift_semitones (plain.getReadPointer (0, (int) (0.7 * rate)),
                                            bent.getReadPointer (0, (int) (0.7 * rate)), (int) (0.4 * rate), rate);
    r.bend_heard = std::abs (r.bend - bend_semitones) < 0.25;

    // What the preset sounds with no key held (after All Sound Off: a drone's free-running
    // source), which its 8 voices must rise over; then the voices timed, a preset that lies near
    // the heavy patch over more runs.
    all_sound_off (plugin);
    r.cpu_idle_db = level_db (plugin.render ({}, eight_voices().seconds, block));
    r.cpu.time (plugin, heavy, 4);
    if (r.cpu.share() > 0.85)
        r.cpu.time (plugin, heavy, 12);

    // The envelope and the partials: one note, with the sequencer (if any) switched off.
    if (auto* seq = plugin.find_parameter ("seq_on"))
        seq->setValueNotifyingHost (0.0f);
    const auto probe = play (plugin, probe_note());
    r.probe = test::analyse (probe, rate);
    juce::AudioBuffer<float> mid (1, probe.getNumSamples());
    mid.copyFrom (0, 0, probe, 0, 0, probe.getNumSamples());
    mid.addFrom (0, 0, probe, 1, 0, probe.getNumSamples());
    r.inharmonic = test::inharmonic_share (mid.getReadPointer (0, (int) (0.2 * rate)), (int) (0.5 * rate), rate, 261.626);
    r.noise = band_flatness (mid.getReadPointer (0), mid.getNumSamples(), rate);
    return r;
}

/** A stretch of a stereo render. */
juce::AudioBuffer<float> stretch (const juce::AudioBuffer<float>& out, int start, int length)
{
    juce::AudioBuffer<float> part (2, length);
    for (int ch = 0; ch < 2; ++ch)
        part.copyFrom (ch, 0, out, ch, start, length);
    return part;
}

} // namespace factory_library

using namespace factory_library;

TEST (FactoryLibrarySounds, EverySoundPlaysItsPhraseAsItsTagsSay)
{
    LibraryFolders folders;
    const auto presets = list_presets (folders.data());
    auto plugin = test::load_bundle (rate, block);
    ASSERT_NE (plugin, nullptr);

    // The whole-bundle benchmark's heavy patch, in an instance of its own: unison on the
    // oscillators, both filters and the resonator, over the init patch.
    auto heavy = test::load_bundle (rate, block);
    ASSERT_NE (heavy, nullptr);
    ASSERT_TRUE (load (*heavy, folders.data().getChildFile ("FACTORY/INIT.tessaron")));
    for (const auto* id : { "unison", "fil_on", "fil_first_fil_on", "fil_second_fil_on", "fil_res_on" })
    {
        auto* param = heavy->find_parameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (1.0f);
    }
    test::pump_messages (50);
    const auto heavy_blocks = cpu_of_eight_voices (*heavy, *plugin)[0];
    const double heavy_cpu = std::accumulate (heavy_blocks.begin(), heavy_blocks.end(), 0.0);

    // The start patch is a sound of its own, not the init patch.
    {
        ASSERT_TRUE (load (*plugin, folders.data().getChildFile ("FACTORY/INIT.tessaron")));
        const auto init = curves_of (test::analyse (play (*plugin, phrase_for ("KEYS")), rate));
        ASSERT_TRUE (load (*plugin, folders.data().getChildFile ("FACTORY/Quorvale Sound Design/RANDOM ROLLER.tessaron")));
        const auto start = curves_of (test::analyse (play (*plugin, phrase_for ("KEYS")), rate));
        EXPECT_GT (distance (init, start), least_distance) << "the start patch renders as the init patch";
    }

    std::vector<Rendered> rendered;
    for (const auto& preset : presets)
        rendered.push_back (render_preset (*plugin, *heavy, preset));
    // A preset near the bound is timed again in more runs once the others are done: the other work
    // on the machine comes and goes, and each block keeps its least over the runs of both times.
    for (auto& r : rendered)
        if (r.cpu.share() > 0.9 * cpu_bound && load (*plugin, r.preset.file))
            r.cpu.time (*plugin, *heavy, 16);

    // Medians of the probe's centroid per TYPE: what BRIGHT and DARK are judged against.
    std::map<juce::String, std::vector<double>> centroids;
    for (const auto& r : rendered)
        centroids[r.preset.type].push_back (r.probe.mean (&test::FeatureFrame::centroid));
    for (auto& [type, list] : centroids)
        std::sort (list.begin(), list.end());
    const auto median = [&centroids] (const juce::String& type) {
        const auto& list = centroids[type];
        return list[list.size() / 2];
    };

    double quietest = 0.0, loudest = -180.0, dearest = 0.0;
    juce::String dearest_name;
    int pressure_presets = 0;

    std::printf ("%-26s %-8s %7s %6s %7s %6s %5s %5s %5s %5s %4s %5s %9s %5s %s\n", "preset", "type", "rms", "peak", "centr",
                 "noise", "inh", "decay", "cpu", "rise", "ons", "mpe", "press", "bend", "tags");
    for (const auto& r : rendered)
    {
        const auto& p = r.preset;
        const double centroid = r.probe.mean (&test::FeatureFrame::centroid);
        const double probe_peak = loudest_between (r.probe, 0.0, 1.6);
        const double late = loudest_between (r.probe, 1.0, 1.55);
        std::printf ("%-26s %-8s %7.1f %6.2f %7.0f %6.3f %5.2f %5.1f %5.2f %5.1f %4d %2d/%d %4.1f/%4.1f %5.2f %s\n",
                     p.name.toRawUTF8(), p.type.toRawUTF8(), r.phrase.rms_db, r.phrase.peak, centroid, r.noise, r.inharmonic,
                     probe_peak - late, r.cpu.share(), r.cpu.held_db - r.cpu_idle_db, r.onsets, (int) r.pressure_heard,
                     (int) r.bend_heard, r.pressure_change, r.pressure_noise, r.bend, p.timbres.joinIntoString (" ").toRawUTF8());

        EXPECT_TRUE (r.phrase.finite) << p.name << ": samples that are not numbers";
        EXPECT_LT (r.phrase.peak, 1.0) << p.name << ": above full scale after the master section";
        // The library's loudness window is judged in EBU R128 loudness, preset by preset, in
        // FactoryInstrumentTest.cpp: a plain RMS over the phrase reads a plucked key's decay as quiet.
        if (p.type == "ARP/SEQ")
        {
            EXPECT_GE (r.onsets, 4) << p.name << ": the sequencer does not run on a held note";
        }

        if (p.timbres.contains ("BRIGHT"))
        {
            EXPECT_GE (centroid, median (p.type)) << p.name << ": BRIGHT, but darker than most of its TYPE";
        }
        if (p.timbres.contains ("DARK"))
        {
            EXPECT_LE (centroid, median (p.type)) << p.name << ": DARK, but brighter than most of its TYPE";
        }
        if (p.timbres.contains ("PLUCKY"))
        {
            EXPECT_GE (probe_peak - late, 20.0) << p.name << ": PLUCKY, but a held note has not decayed within a second";
        }
        if (p.timbres.contains ("SUSTAINED"))
        {
            EXPECT_LE (probe_peak - late, 10.0) << p.name << ": SUSTAINED, but a held note fades";
        }
        if (p.timbres.contains ("NOISY"))
        {
            EXPECT_GE (r.noise, least_noise) << p.name << ": NOISY, but a note of it is not noise-like within its band";
        }
        if (p.timbres.contains ("INHARMONIC"))
        {
            EXPECT_GE (r.inharmonic, 0.2) << p.name << ": INHARMONIC, but its partials lie on the harmonic series";
        }

        // What is timed is what a player hears: the held notes sound in every run of the measure,
        // well above what the preset renders without them (a sequencer plays them a step at a time).
        EXPECT_GT (r.cpu.held_db, -50.0) << p.name << ": the CPU measure's notes are not heard";
        EXPECT_GT (r.cpu.held_db, r.cpu_idle_db + 6.0)
            << p.name << ": the CPU measure's notes (" << r.cpu.held_db << " dB) barely rise above the preset without them ("
            << r.cpu_idle_db << " dB)";
        EXPECT_LE (r.cpu.share(), cpu_bound) << p.name << ": 8 voices cost " << r.cpu.share() << " times the heavy patch's";
        if (! p.tutorial)
        {
            quietest = std::min (quietest, r.phrase.rms_db);
            loudest = std::max (loudest, r.phrase.rms_db);
        }
        if (r.cpu.share() > dearest)
            dearest = r.cpu.share(), dearest_name = p.name;
        if (r.pressure_heard && r.bend_heard)
            ++pressure_presets;
    }
    std::printf ("loudness %.1f .. %.1f dBFS RMS (spread %.1f dB); dearest %s at %.2f of the heavy patch (which took %.1f ms for "
                 "8 voices over %.1f s)\n",
                 quietest, loudest, loudest - quietest, dearest_name.toRawUTF8(), dearest, 1000.0 * heavy_cpu,
                 eight_voices().seconds);
    EXPECT_GE (pressure_presets, 4) << "presets where pressure and a note's own bend are heard";

    // The tags the browser filters on: every TYPE on at least 6 factory presets, every TIMBRE on 3.
    TagGroups groups;
    groups.add_type_group();
    groups.add_timbre_group();
    std::map<juce::String, int> uses;
    int factory_presets = 0, tutorials = 0;
    for (const auto& p : presets)
    {
        (p.tutorial ? tutorials : factory_presets)++;
        if (p.tutorial)
            continue;
        ++uses[p.type];
        for (const auto& t : p.timbres)
            ++uses[t];
    }
    EXPECT_GE (factory_presets, 80);
    EXPECT_GE (tutorials, 6);
    for (int g = 0; g < 2; ++g)
        for (const auto& tag : groups.group (g).tags)
            EXPECT_GE (uses[tag], g == 0 ? 6 : 3) << tag;

    // No two sound alike (presets of different TYPEs play different phrases).
    double closest = 1.0e9;
    juce::String closest_pair;
    for (size_t i = 0; i < rendered.size(); ++i)
        for (size_t j = i + 1; j < rendered.size(); ++j)
            if (rendered[i].preset.type == rendered[j].preset.type)
            {
                if (const double d = distance (rendered[i].curves, rendered[j].curves); d < closest)
                    closest = d, closest_pair = rendered[i].preset.name + " and " + rendered[j].preset.name;
                EXPECT_GT (distance (rendered[i].curves, rendered[j].curves), least_distance)
                    << rendered[i].preset.name << " and " << rendered[j].preset.name << " render alike";
            }
    std::printf ("closest pair: %s at %.3f\n", closest_pair.toRawUTF8(), closest);
}

// Together the factory presets use the whole instrument. Each preset is opened as the patch bar
// opens it and read back from the instance: what differs from the init patch, what is modulated
// and by which kind of source, which effect blocks its row holds.
TEST (FactoryLibrary, TogetherThePresetsUseTheWholeInstrument)
{
    LibraryFolders folders;
    const auto presets = list_presets (folders.data());
    TheProcessor processor;
    auto& model = *processor.model;
    const auto open = [&model] (const juce::File& file) {
        const bool opened = model.load_patch_file (file, {}, [] {});
        test::pump_until ([&] { return ! model.is_loading(); }, 20000);
        return opened;
    };

    // A feature of the scan and oscillator, used where the parameter leaves its init value (or is
    // modulated) in a preset where the parameter it acts through does too.
    struct Feature
    {
        const char* id;
        const char* through;
    };
    const Feature scan_features[] = {
        { "scan_x", "" },
        { "smooth_x", "scan_x" },
        { "scan_y", "" },
        { "wrap_y", "scan_y" },
        { "scan_size", "" },
        { "scan_circle", "" },
        { "sync_sine", "osc_sync" },
        { "scan_form", "" },
        { "rot", "" },
        { "rot_retrig", "rot" },
        { "scan_angle", "" },
        { "angle_brute", "" },
        { "scan_fm_amt", "" },
        { "scan_fm_semi", "scan_fm_amt" },
        { "fm_stabilize", "scan_fm_amt" },
        { "osc_sync", "" },
        { "scan_pwm", "" },
        { "rose_amt", "" },
        { "rose", "rose_amt" },
        { "rose_stabilize", "rose_amt" },
        { "rose_inharmonic", "rose_amt" },
        { "rose_sq", "rose_amt" },
        { "noise_amt", "" },
        { "noise_frq", "noise_amt" },
        { "scan_bio", "" },
        { "scan_square", "" },
        { "reduce", "" },
        { "crush_grid_mode", "reduce" },
        { "path_on", "" },
        { "path_mode", "path_on" },
        { "wt_blur", "" },
        { "wt_contrast", "" },
        { "vibe_on", "" },
        { "bite_on", "" },
        { "phat_on", "" },
        { "bit8_on", "" },
        { "o2_on", "" },
        { "unison", "" },
    };

    const auto plain = [&model] (const juce::String& id) {
        const auto param = model.get_param (id);
        return param->to_real (param->get_value01());
    };

    ASSERT_TRUE (open (folders.data().getChildFile ("FACTORY/INIT.tessaron")));
    std::map<juce::String, float> init;
    for (const auto& f : scan_features)
        init[f.id] = plain (f.id);
    const auto default_path = PathData::make_default();

    std::map<juce::String, int> uses;
    const auto use = [&uses] (const juce::String& what) { ++uses[what]; };
    const auto& filter_models = ParamDefTable::instance().get ("fil_type_a").choices;
    const auto& uni_kinds = ParamDefTable::instance().get ("uni1_type").choices;
    juce::StringArray effect_kinds;
    for (const auto& block : model.fx_strip->chain->instances)
        effect_kinds.addIfNotAlreadyThere (block->type_id);

    int factory_presets = 0;
    for (const auto& preset : presets)
    {
        if (preset.tutorial)
            continue;
        ++factory_presets;
        ASSERT_TRUE (open (preset.file)) << preset.name;
        const auto on = [&model] (const char* id) { return model.get_param (id)->get_bool(); };
        const auto moved = [&] (const juce::String& id) {
            const auto def = ParamDefTable::instance().get (id);
            return std::abs (plain (id) - init[id]) > 1.0e-4f * (def.max - def.min)
                || ! model.modulation_registry->get_sources_of (id).isEmpty();
        };

        for (const auto& f : scan_features)
            if (moved (f.id) && (juce::String (f.through).isEmpty() || moved (f.through)))
                use (f.id);
        const auto path = PathData::from_stored (model.plugin_state->get_mouse_path());
        if (on ("path_on") && path != nullptr && (path->x != default_path->x || path->y != default_path->y))
            use ("a recorded path");

        if (on ("fil_on"))
        {
            if (on ("fil_first_fil_on"))
                use ("filter A " + model.get_param ("fil_type_a")->get_choice_text());
            if (on ("fil_second_fil_on"))
                use ("filter B " + model.get_param ("fil_is_serial")->get_choice_text());
            if (on ("fil_hpf_on"))
                use ("cut " + model.get_param ("fil_cut_mode")->get_choice_text());
            if (on ("fil_res_on"))
                use ("resonator");
        }
        if (on ("seq_on"))
            use ("sequencer");

        std::set<juce::String> kinds;
        juce::HashMap<std::pair<juce::String, juce::String>, std::shared_ptr<Modulation>, ModulationPairHash>::Iterator m (
            model.modulation_registry->modulations);
        while (m.next())
        {
            const auto source = m.getValue()->mod_src_uuid;
            if (source.startsWith ("UNI_"))
                kinds.insert (
                    "UNI "
                    + model.get_param ("uni" + source.fromFirstOccurrenceOf ("UNI_", false, false) + "_type")->get_choice_text());
            else
                kinds.insert (source.upToLastOccurrenceOf ("_", false, false));
        }
        for (const auto& kind : kinds)
            use ("source " + kind);

        std::set<juce::String> blocks;
        for (const auto& module : model.fx_strip->tree)
            if (auto block = model.fx_strip->chain->get_block_for_tree (module))
                blocks.insert (block->type_id);
        for (const auto& block : blocks)
            use ("effect " + block);
    }

    // The whole table, for the reader of the run.
    for (const auto& [what, count] : uses)
        std::printf ("%-28s %3d presets\n", what.toRawUTF8(), count);

    for (const auto& f : scan_features)
        EXPECT_GE (uses[f.id], 1) << f.id << " is in no factory preset";
    EXPECT_GE (uses["a recorded path"], 1) << "no preset plays a path of its own";
    for (const auto& name : filter_models)
        EXPECT_GE (uses["filter A " + name], 1) << name;
    for (const auto& routing : ParamDefTable::instance().get ("fil_is_serial").choices)
        EXPECT_GE (uses["filter B " + routing], 1) << routing;
    for (const auto& mode : ParamDefTable::instance().get ("fil_cut_mode").choices)
        EXPECT_GE (uses["cut " + mode], 1) << mode;
    EXPECT_GE (uses["resonator"], 8);
    EXPECT_GE (uses["sequencer"], 8);
    for (const auto& kind : uni_kinds)
        EXPECT_GE (uses["source UNI " + kind], 1) << kind;
    for (const auto* kind : { "source MAIN_ADSR", "source EXP", "source MAC" })
        EXPECT_GE (uses[kind], 1) << kind;
    EXPECT_EQ (effect_kinds.size(), 22);
    for (const auto& kind : effect_kinds)
        EXPECT_GE (uses["effect " + kind], 2) << kind;
    EXPECT_GE (factory_presets, 80);
}

// What the NOISY tag is judged on tells noise from a tone wherever a filter leaves its band: a
// dark band of noise (a riser's start) reads as noise, a low note through the same filter as a tone.
TEST (FactoryLibrary, NoiseReadsNoiseLikeWhereverItsBandLies)
{
    struct Case
    {
        const char* what;
        double saw_hz;    // 0: white noise
        double cutoff_hz; // four one-pole lowpasses; 0: none
        bool noise;
    };
    const Case cases[] = {
        { "white noise", 0.0, 0.0, true },
        { "noise below 300 Hz", 0.0, 300.0, true },
        { "noise below 2 kHz", 0.0, 2000.0, true },
        { "a saw at C4", 261.626, 0.0, false },
        { "a saw at C2 below 300 Hz", 65.406, 300.0, false },
        { "a saw at C4 below 2 kHz", 261.626, 2000.0, false },
    };
    for (const auto& c : cases)
    {
        const int n = (int) (1.6 * rate);
        juce::AudioBuffer<float> out (2, n);
        juce::Random random (7);
        std::array<double, 4> poles {};
        const double k = c.cutoff_hz > 0.0 ? 1.0 - std::exp (-juce::MathConstants<double>::twoPi * c.cutoff_hz / rate) : 1.0;
        for (int i = 0; i < n; ++i)
        {
            double x = c.saw_hz > 0.0 ? 2.0 * std::fmod (c.saw_hz * i / rate, 1.0) - 1.0 : 2.0 * random.nextDouble() - 1.0;
            for (auto& y : poles)
                x = y += k * (x - y);
            out.setSample (0, i, (float) (0.3 * x));
            out.setSample (1, i, (float) (0.3 * x));
        }
        const double noise = band_flatness (out.getReadPointer (0), n, rate);
        if (c.noise)
            EXPECT_GE (noise, least_noise) << c.what;
        else
            EXPECT_LT (noise, 0.1 * least_noise) << c.what;
        std::printf ("%-26s noise %.4f, flatness over the whole band %.4f\n", c.what, noise,
                     test::analyse (out, rate).mean (&test::FeatureFrame::flatness));
    }
}

// The CPU measure ends the notes it holds in both instances: once their release has passed
// both are silent, and a later MPE note's own bend is heard as over a fresh load.
TEST (FactoryLibrary, TheCpuMeasureLeavesNoNoteHeld)
{
    LibraryFolders folders;
    auto plugin = test::load_bundle (rate, block);
    auto other = test::load_bundle (rate, block);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (other, nullptr);
    // A sustained sound with a short release (0.3 s).
    ASSERT_TRUE (load (*plugin, folders.data().getChildFile ("FACTORY/Noor Halden/TOUCH HORN.tessaron")));
    ASSERT_TRUE (load (*other, folders.data().getChildFile ("FACTORY/Noor Halden/TOUCH HORN.tessaron")));

    cpu_of_eight_voices (*plugin, *other);
    for (auto* instance : { plugin.get(), other.get() })
    {
        const auto after = instance->render ({}, 1.0, block);
        EXPECT_LT (after.getMagnitude ((int) (0.5 * rate), (int) (0.5 * rate)), 1.0e-4f) << "a note of the measure still sounds";
    }

    const auto plain = play (*plugin, mpe_note (false, false));
    const auto bent = play (*plugin, mpe_note (false, true));
    EXPECT_NEAR (test::partial_shift_semitones (plain.getReadPointer (0, (int) (0.7 * rate)),
                                                bent.getReadPointer (0, (int) (0.7 * rate)), (int) (0.4 * rate), rate),
                 bend_semitones, 0.25);
}

// The CPU measure hears and times only its own notes: a loud chord ended just before it, whose
// release rings 2 s into a hall, adds nothing to the level of what it times.
TEST (FactoryLibrary, TheCpuMeasureStartsFromSilence)
{
    LibraryFolders folders;
    auto plugin = test::load_bundle (rate, block);
    auto other = test::load_bundle (rate, block);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (other, nullptr);
    for (auto* instance : { plugin.get(), other.get() })
        ASSERT_TRUE (load (*instance, folders.data().getChildFile ("FACTORY/Noor Halden/CELLO ENSEMBLE.tessaron")));

    std::array<double, 2> alone {}, after_chord {};
    cpu_of_eight_voices (*plugin, *other, &alone);
    juce::MidiMessageSequence chord;
    for (int note = 48; note <= 72; note += 3)
        add_note (chord, note, 0.0, 1.0, 127);
    chord.updateMatchedPairs();
    plugin->render (chord, 1.05, block);
    cpu_of_eight_voices (*plugin, *other, &after_chord);
    EXPECT_NEAR (after_chord[0], alone[0], 0.2) << "the chord before the measure sounds in it";
    EXPECT_NEAR (after_chord[1], alone[1], 0.2) << "the measure's own notes of the run before sound in it";
}

// Opening a tutorial as the patch bar opens a preset remembers it for the next session.
TEST (FactoryLibrary, OpeningATutorialRemembersIt)
{
    LibraryFolders folders;
    auto tutorials = folders.data().getChildFile ("TUTORIALS").findChildFiles (juce::File::findFiles, true, "*.tessaron");
    tutorials.sort();
    ASSERT_GE (tutorials.size(), 6);

    TheProcessor processor;
    auto& model = *processor.model;
    for (const auto& file : tutorials)
    {
        ASSERT_TRUE (model.load_patch_file (file, {}, [] {})) << file.getFullPathName();
        EXPECT_EQ (model.get_settings()->getValue (setting_keys::last_tutorial), file.getFullPathName());
        EXPECT_EQ (model.state->get_patch_name(), file.getFileNameWithoutExtension());
    }

    // A factory preset is not a tutorial: the last one opened stays.
    ASSERT_TRUE (model.load_patch_file (folders.data().getChildFile ("FACTORY/INIT.tessaron"), {}, [] {}));
    EXPECT_EQ (model.get_settings()->getValue (setting_keys::last_tutorial), tutorials.getLast().getFullPathName());
}
