// tessaron-voice-cost: the cost of a voice in a whole instance. Builds the processor over scratch
// data folders that hold the factory set, plays the INIT patch, the start patch and the heavy
// patch (INIT with unison on the oscillators, both filters and the resonator switched on) with 1, 8 and 24
// held notes, and prints per patch and voice count the thread CPU time of the audio callbacks per
// second of audio, the nanoseconds per voice-sample, and the dearest callback of the chord onset
// beside the median callback, for the instance's first chord and for the same chord played again
// after the first has ended. Also the time to create an instance. The state is applied to the
// processor directly (no plug-in host between), and every render can be written to a WAV file so
// that two builds can be compared sample by sample (`compare A.wav B.wav`).
//
//   tessaron-voice-cost FACTORY_SET_FOLDER [--rate HZ] [--block N] [--seconds S]
//                       [--patches init,start,heavy] [--voices 1,8,24] [--wav-dir DIR]
//                       [--onsets N [--callgrind]] [--rest]
//   tessaron-voice-cost compare A.wav B.wav
//
// With --onsets N it strikes the chord N times (each onset's dearest callback, median and worst),
// then prints the first onset and the same chord struck after 5 s of silence in which the instance
// rests, with the page faults each took; --callgrind under valgrind's callgrind (started with
// --collect-atstart=no) counts only the onsets' callbacks, each onset into two files of its own:
// the callback the chord is struck in, then the onset's later callbacks.
//
// With --rest it measures instead what a silent instance costs: per patch (with "fx", the heavy
// patch with six feedback effects in the strip), a short note, then silence until the instance
// rests, then the thread CPU time of the callbacks over --seconds of silence at rest, beside the
// same silence with the instance kept awake by a controller message in every block.

#include "plugin/TheProcessor.h"
#include "model/TheModel.h"
#include "support/MessageLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <vector>

#include <sys/resource.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS
#endif

namespace
{

double thread_cpu_seconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Minor page faults of the calling thread so far.
long minor_faults()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

juce::String option (const juce::StringArray& args, const char* name, const juce::String& fallback)
{
    const int i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

bool write_wav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool read_wav (const juce::File& file, juce::AudioBuffer<float>& audio)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    return reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
}

// Peak of the difference of two renders in dBFS; prints it and fails above the given limit.
int compare (const juce::File& a, const juce::File& b, double limit_db)
{
    juce::AudioBuffer<float> x, y;
    if (! read_wav (a, x) || ! read_wav (b, y))
    {
        std::cerr << "compare: cannot read both files\n";
        return 2;
    }
    if (x.getNumChannels() != y.getNumChannels() || x.getNumSamples() != y.getNumSamples())
    {
        std::cerr << "compare: lengths or channel counts differ\n";
        return 1;
    }
    double peak = 0.0, signal = 0.0;
    for (int c = 0; c < x.getNumChannels(); ++c)
        for (int i = 0; i < x.getNumSamples(); ++i)
        {
            peak = std::max (peak, (double) std::abs (x.getSample (c, i) - y.getSample (c, i)));
            signal = std::max (signal, (double) std::abs (x.getSample (c, i)));
        }
    const double db = peak > 0.0 ? 20.0 * std::log10 (peak) : -999.0;
    std::cout << a.getFileName() << ": peak " << juce::String (signal, 4) << ", difference "
              << (peak > 0.0 ? juce::String (db, 1) + " dBFS" : juce::String ("none (identical)")) << "\n";
    return db <= limit_db ? 0 : 1;
}

struct Patch
{
    juce::String name;
    std::vector<std::pair<const char*, float>> settings; // normalised values set after the load
    bool init = false;
    std::vector<const char*> effects; // instance ids of the blocks put in the effect strip
};

// Notes spread over channels so that each keeps its own voice under MPE.
juce::MidiBuffer chord (int voices, bool on)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < voices; ++i)
    {
        const int channel = 2 + i % 15, note = 36 + (i * 7) % 48;
        midi.addEvent (on ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) 96)
                          : juce::MidiMessage::noteOff (channel, note),
                       0);
    }
    return midi;
}

struct Result
{
    double cpu_per_second = 0.0; // s of thread CPU per s of audio
    double ns_per_voice_sample = 0.0;
    double onset_worst = 0.0, median = 0.0; // s per callback
    double onset_again = 0.0;               // s, the worst onset callback of the same chord played a second time
};

Result play (tessaron::TheProcessor& processor, int voices, double rate, int block, double seconds,
             juce::AudioBuffer<float>* capture)
{
    const int total = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (2, block);
    std::vector<double> costs;
    costs.reserve ((size_t) (total / block + 2));

    // A quiet stretch first, so that nothing of the load is left to settle.
    for (int done = 0; done < (int) (0.1 * rate); done += block)
    {
        juce::MidiBuffer none;
        buffer.clear();
        processor.processBlock (buffer, none);
    }

    for (int done = 0; done < total; done += block)
    {
        auto midi = chord (voices, true);
        if (done > 0)
            midi.clear();
        buffer.clear();
        const double started = thread_cpu_seconds();
        processor.processBlock (buffer, midi);
        costs.push_back (thread_cpu_seconds() - started);
        if (capture != nullptr)
            for (int c = 0; c < 2; ++c)
                capture->copyFrom (c, done, buffer, c, 0, std::min (block, total - done));
    }

    // The processor empties the MIDI buffer it is given: each release gets a buffer of its own.
    const auto release_chord = [&] {
        auto off = chord (voices, false);
        buffer.clear();
        processor.processBlock (buffer, off);
    };
    release_chord();
    // Let the releases end so the next chord starts from free voices.
    const auto release = [&] {
        for (int done = 0; done < (int) (3.0 * rate); done += block)
        {
            juce::MidiBuffer none;
            buffer.clear();
            processor.processBlock (buffer, none);
        }
    };
    release();

    // The same chord once more, as in a session: the first chord of an instance also pays for
    // touching its voices' memory and code for the first time; this one finds them used.
    const size_t onset = std::max<size_t> (1, (size_t) (256 / block));
    double again_worst = 0.0;
    for (size_t i = 0; i < onset; ++i)
    {
        auto midi = chord (voices, true);
        if (i > 0)
            midi.clear();
        buffer.clear();
        const double started = thread_cpu_seconds();
        processor.processBlock (buffer, midi);
        again_worst = std::max (again_worst, thread_cpu_seconds() - started);
    }
    release_chord();
    release();

    Result r;
    double sum = 0.0;
    for (auto c : costs)
        sum += c;
    r.cpu_per_second = sum / ((double) costs.size() * block / rate);
    r.ns_per_voice_sample = 1.0e9 * sum / ((double) costs.size() * block * voices);
    // The onset: the callbacks of the first 256 samples (the notes' warm-up lands there).
    r.onset_again = again_worst;
    for (size_t i = 0; i < onset && i < costs.size(); ++i)
        r.onset_worst = std::max (r.onset_worst, costs[i]);
    auto sorted = costs;
    std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
    r.median = sorted[sorted.size() / 2];
    return r;
}

// The chord's onset played `count` times over: each time the callbacks of its first 256 samples
// are timed (and with `collect`, under callgrind started with --collect-atstart=no, the only ones
// counted), then
// the voices are killed and left to fade. Gives the median and the dearest onset callback, and
// the median of the steady callbacks in between, for profiling what a note start costs.
void repeat_onsets (tessaron::TheProcessor& processor, int voices, double rate, int block, int count, bool collect)
{
    juce::AudioBuffer<float> buffer (2, block);
    const auto render = [&] (juce::MidiBuffer& midi, bool onset) {
        buffer.clear();
        if (collect && onset)
            CALLGRIND_TOGGLE_COLLECT;
        const double started = thread_cpu_seconds();
        processor.processBlock (buffer, midi);
        const double cost = thread_cpu_seconds() - started;
        if (collect && onset)
            CALLGRIND_TOGGLE_COLLECT;
        return cost;
    };
    const int onset_blocks = std::max (1, 256 / block);
    // The dearest callback of the chord's onset, and the page faults the onset's callbacks took.
    const auto strike = [&] (long& faults) {
        const long before = minor_faults();
        double worst = 0.0;
        for (int i = 0; i < onset_blocks; ++i)
        {
            auto midi = i == 0 ? chord (voices, true) : juce::MidiBuffer {};
            worst = std::max (worst, render (midi, true));
            // Under callgrind each onset's count goes into two files of its own: the callback
            // the chord is struck in, then the rest of the onset's callbacks.
            if (collect && (i == 0 || i == onset_blocks - 1))
                CALLGRIND_DUMP_STATS;
        }
        faults = minor_faults() - before;
        return worst;
    };
    std::vector<double> onsets, steady;
    long first_faults = 0, later_faults = 0;
    for (int round = 0; round < count; ++round)
    {
        long faults = 0;
        const double worst = strike (faults);
        (round == 0 ? first_faults : later_faults) += faults;
        onsets.push_back (worst);
        for (int i = 0; i < onset_blocks; ++i)
        {
            juce::MidiBuffer none;
            steady.push_back (render (none, false));
        }
        auto off = chord (voices, false);
        render (off, false);
        processor.model->synth->kill_all_voices();
        for (int done = 0; done < (int) (0.05 * rate); done += block)
        {
            juce::MidiBuffer none;
            render (none, false);
        }
    }
    // Once the last chord has ended: 5 s of silence, in which the instance rests, then the chord again.
    {
        auto off = chord (voices, false);
        render (off, false);
        for (int done = 0; done < (int) (5.0 * rate); done += block)
        {
            juce::MidiBuffer none;
            render (none, false);
        }
    }
    long rest_faults = 0;
    const double after_rest = strike (rest_faults);
    const auto median = [] (std::vector<double> v) {
        std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    std::cout << voices << " voices, " << count << " onsets: onset callback median " << juce::String (1.0e6 * median (onsets), 1)
              << " us, max " << juce::String (1.0e6 * *std::max_element (onsets.begin(), onsets.end()), 1)
              << " us, max after the first "
              << juce::String (onsets.size() > 1 ? 1.0e6 * *std::max_element (onsets.begin() + 1, onsets.end()) : 0.0, 1)
              << " us; the callbacks after it, median " << juce::String (1.0e6 * median (steady), 1) << " us\n"
              << "    the first onset " << juce::String (1.0e6 * onsets.front(), 1) << " us (" << first_faults
              << " page faults; the later ones " << later_faults << " together), after a 5 s rest "
              << juce::String (1.0e6 * after_rest, 1) << " us (" << rest_faults << " page faults)\n";
}


// CPU seconds per second of audio of the callbacks over `seconds` of silence, once the instance
// rests, or kept awake by a controller message in every block. Returns a negative value when
// the instance did not rest within a minute of the note's end. With `wake_callback`, a resting
// instance's run also times the callback of the note that wakes it and of the same note again.
double silent_cost (tessaron::TheProcessor& processor, double rate, int block, double seconds, bool awake,
                    double* wake_callback = nullptr)
{
    juce::AudioBuffer<float> buffer (2, block);
    const auto render = [&] (juce::MidiBuffer& midi) {
        buffer.clear();
        processor.processBlock (buffer, midi);
    };
    auto on = chord (1, true);
    render (on);
    for (int done = block; done < (int) (0.1 * rate); done += block)
    {
        juce::MidiBuffer none;
        render (none);
    }
    auto off = chord (1, false);
    render (off);

    auto& model = *processor.model;
    int waited = 0;
    while (! model.rest.is_resting() && waited < (int) (60.0 * rate))
    {
        juce::MidiBuffer none;
        render (none);
        waited += block;
    }
    if (! model.rest.is_resting())
        return -1.0;

    // One clock reading for the whole stretch: reading the thread's clock costs more than a
    // resting callback.
    juce::MidiBuffer midi;
    const int total = (int) (seconds * rate);
    const double started = thread_cpu_seconds();
    for (int done = 0; done < total; done += block)
    {
        midi.clear();
        if (awake)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 0), 0);
        processor.processBlock (buffer, midi);
    }
    const double cost = (thread_cpu_seconds() - started) / ((double) total / rate);

    // The note that wakes it: the callback it lands in, against the same note's callback struck
    // once more after it has ended (when the instance has not rested yet).
    const auto strike = [&] {
        auto note = chord (1, true);
        buffer.clear();
        const double t = thread_cpu_seconds();
        processor.processBlock (buffer, note);
        const double spent = thread_cpu_seconds() - t;
        auto note_off = chord (1, false);
        render (note_off);
        for (int done = 0; done < (int) (0.2 * rate); done += block)
        {
            juce::MidiBuffer none;
            render (none);
        }
        return spent;
    };
    if (wake_callback != nullptr && ! awake)
    {
        wake_callback[0] = strike();
        wake_callback[1] = strike();
    }
    return cost;
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (args.size() >= 3 && args[0] == "compare")
        return compare (cwd.getChildFile (args[1]), cwd.getChildFile (args[2]),
                        option (args, "--limit", "-100").getDoubleValue());

    if (args.isEmpty() || args.contains ("--help"))
    {
        std::cerr << "usage: tessaron-voice-cost FACTORY_SET_FOLDER [--rate HZ] [--block N] [--seconds S]\n"
                     "                           [--patches init,start,heavy] [--voices 1,8,24] [--wav-dir DIR]\n"
                     "                           [--onsets N [--callgrind]] [--rest]\n"
                     "       tessaron-voice-cost compare A.wav B.wav [--limit DB]\n";
        return 2;
    }

    const auto factory_set = cwd.getChildFile (args[0]);
    const double rate = option (args, "--rate", "48000").getDoubleValue();
    const int block = option (args, "--block", "256").getIntValue();
    const double seconds = option (args, "--seconds", "4").getDoubleValue();
    const auto patch_names = juce::StringArray::fromTokens (option (args, "--patches", "init,start,heavy"), ",", {});
    const auto voice_list = juce::StringArray::fromTokens (option (args, "--voices", "1,8,24"), ",", {});
    const auto wav_dir = option (args, "--wav-dir", {});
    const int onset_rounds = option (args, "--onsets", "0").getIntValue();

    const auto scratch = juce::File::createTempFile ("tessaron-voice-cost");
    const juce::ScopeGuard remove_scratch { [scratch] { scratch.deleteRecursively(); } };
    factory_set.copyDirectoryTo (scratch.getChildFile ("shared/Quorvale/Tessaron"));
    ::setenv ("TESSARON_USER_DATA_DIR", scratch.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
    ::setenv ("TESSARON_SHARED_DATA_DIR", scratch.getChildFile ("shared").getFullPathName().toRawUTF8(), 1);

    const std::vector<Patch> patches {
        { "init", {}, true, {} },
        { "start", {}, false, {} },
        // Over INIT's values, not over the start patch (a designed sound that may be remade).
        { "heavy",
          { { "unison", 1.0f },
            { "fil_on", 1.0f },
            { "fil_first_fil_on", 1.0f },
            { "fil_second_fil_on", 1.0f },
            { "fil_res_on", 1.0f } },
          true,
          {} },
        { "stages",
          { { "vibe_on", 1.0f }, { "vibe_mode", 1.0f / 3.0f }, { "vibe_amt", 0.5f }, { "bite_on", 1.0f }, { "phat_on", 1.0f } },
          true,
          {} },
        // The heavy patch with six effects that feed back in the strip (for --rest).
        { "fx",
          { { "unison", 1.0f },
            { "fil_on", 1.0f },
            { "fil_first_fil_on", 1.0f },
            { "fil_second_fil_on", 1.0f },
            { "fil_res_on", 1.0f },
            { "fx1_on", 1.0f } },
          true,
          { "DelayFx_1", "DualDelayFx_1", "ReverbFx_1", "ShimmerFx_1", "CloudsFx_1", "PhaserFx_1" } },
    };

    // Instance creation and preparation (where the band-limited tables of a rate are built): the
    // first instance of the process, then a second one after the first has gone.
    for (int round = 0; round < 2; ++round)
    {
        using clock = std::chrono::steady_clock;
        auto ms_since = [] (clock::time_point t) { return std::chrono::duration<double, std::milli> (clock::now() - t).count(); };
        const auto started = clock::now();
        tessaron::TheProcessor processor;
        const double created = ms_since (started);
        const auto preparing = clock::now();
        processor.prepareToPlay (rate, block);
        const double prepared = ms_since (preparing);
        std::cout << "instance " << (round + 1) << ": created in " << juce::String (created, 1) << " ms, prepared in "
                  << juce::String (prepared, 1) << " ms\n";
    }

    // An instance of the patch as the runs below play it: loaded, set, its effects in the strip.
    const auto set_up = [&] (tessaron::TheProcessor& processor, const Patch& patch) {
        auto& model = *processor.model;
        if (patch.init)
            model.load_patch_file (factory_set.getChildFile ("FACTORY/INIT.tessaron"), {}, [] {});
        for (const auto& [id, value01] : patch.settings)
            if (auto param = model.get_param (id))
                param->set_value01 (value01);
        for (const char* instance_id : patch.effects)
            if (const auto block_in_chain = model.fx_chain->get_block_by_instance_id (instance_id))
                model.fx_strip->add_module (*block_in_chain);
            else
                std::cerr << "tessaron-voice-cost: no block " << instance_id << "\n";
        model.instance_values->PolyCap.set (24);
        // The load's grace time ends on the message thread.
        tessaron::test::pump_until ([&model] { return ! model.is_loading(); }, 2000);
        tessaron::test::pump_messages (50);
        processor.prepareToPlay (rate, block);
    };

    if (args.contains ("--rest"))
    {
        std::cout << "rate " << rate << " Hz, host block " << block << ", " << seconds
                  << " s of silence after a note; thread CPU time of the callbacks, % of one core\n";
        for (const auto& patch : patches)
        {
            if (! patch_names.contains (patch.name))
                continue;
            double cost[2] {}, wake[2] {};
            for (int awake = 0; awake < 2; ++awake)
            {
                tessaron::TheProcessor processor;
                set_up (processor, patch);
                cost[awake] = silent_cost (processor, rate, block, seconds, awake == 1, wake);
            }
            if (cost[0] < 0.0)
            {
                std::cout << patch.name << ": did not rest within a minute\n";
                return 1;
            }
            std::cout << patch.name.paddedRight (' ', 8) << " resting " << juce::String (100.0 * cost[0], 4) << " %, kept awake "
                      << juce::String (100.0 * cost[1], 4) << " %; the note that wakes it " << juce::String (1.0e6 * wake[0], 1)
                      << " us, the same note again " << juce::String (1.0e6 * wake[1], 1) << " us\n";
        }
        return 0;
    }

    std::cout << "rate " << rate << " Hz, host block " << block << ", " << seconds << " s per run; thread CPU time\n";
    std::cout << juce::String ("patch").paddedRight (' ', 8) << juce::String ("voices").paddedLeft (' ', 7)
              << juce::String ("CPU s/s").paddedLeft (' ', 10) << juce::String ("ns/voice-smp").paddedLeft (' ', 14)
              << juce::String ("onset max us").paddedLeft (' ', 14) << juce::String ("median us").paddedLeft (' ', 11)
              << juce::String ("ratio").paddedLeft (' ', 7) << juce::String ("again us").paddedLeft (' ', 10)
              << juce::String ("ratio").paddedLeft (' ', 7) << "\n";

    for (const auto& patch : patches)
    {
        if (! patch_names.contains (patch.name))
            continue;

        std::vector<std::pair<int, double>> costs; // voices, CPU s per s
        for (const auto& v : voice_list)
        {
            const int voices = v.getIntValue();
            // Every run on an instance of its own, so that a run's render depends on nothing
            // an earlier run left behind (its voices' and effects' states).
            tessaron::TheProcessor processor;
            set_up (processor, patch);
            if (onset_rounds > 0)
            {
                repeat_onsets (processor, voices, rate, block, onset_rounds, args.contains ("--callgrind"));
                continue;
            }
            juce::AudioBuffer<float> capture (2, (int) (seconds * rate));
            capture.clear();
            const auto r = play (processor, voices, rate, block, seconds, wav_dir.isNotEmpty() ? &capture : nullptr);
            std::cout << patch.name.paddedRight (' ', 8) << juce::String (voices).paddedLeft (' ', 7)
                      << juce::String (r.cpu_per_second, 4).paddedLeft (' ', 10)
                      << juce::String (r.ns_per_voice_sample, 1).paddedLeft (' ', 14)
                      << juce::String (1.0e6 * r.onset_worst, 1).paddedLeft (' ', 14)
                      << juce::String (1.0e6 * r.median, 1).paddedLeft (' ', 11)
                      << juce::String (r.median > 0.0 ? r.onset_worst / r.median : 0.0, 2).paddedLeft (' ', 7)
                      << juce::String (1.0e6 * r.onset_again, 1).paddedLeft (' ', 10)
                      << juce::String (r.median > 0.0 ? r.onset_again / r.median : 0.0, 2).paddedLeft (' ', 7) << "\n";
            costs.emplace_back (voices, r.cpu_per_second);
            if (wav_dir.isNotEmpty())
            {
                const auto dir = cwd.getChildFile (wav_dir);
                dir.createDirectory();
                write_wav (dir.getChildFile (patch.name + "_" + juce::String (voices) + "_" + juce::String ((int) rate) + "_"
                                             + juce::String (block) + ".wav"),
                           capture, rate);
            }
        }
        // What one more voice costs, without the instance's own share (the master section).
        if (costs.size() >= 2 && costs.back().first > costs.front().first)
            std::cout << patch.name.paddedRight (' ', 8) << " per added voice: "
                      << juce::String (1.0e9 * (costs.back().second - costs.front().second)
                                           / ((costs.back().first - costs.front().first) * rate),
                                       1)
                      << " ns per voice-sample\n";
    }
    return 0;
}
