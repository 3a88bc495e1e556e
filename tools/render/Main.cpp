// tessaron-render: a minimal command-line host. Loads a VST3 bundle as a host does, optionally a
// host state or a preset file, plays a MIDI file or a built-in phrase, and writes a WAV file.

#include "host/HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{

void print_usage()
{
    std::cout <<
        "usage: tessaron-render BUNDLE.vst3 [options]\n"
        "  --out FILE.wav      where to write (default: tessaron-render.wav)\n"
        "  --midi FILE.mid     play this MIDI file (default: a built-in phrase)\n"
        "  --state FILE        host state to load before playing (as a host stores it, or the\n"
        "                      instrument's own chunk)\n"
        "  --preset FILE       preset file to load before playing\n"
        "  --save-state FILE   write the host state, as a host stores it, before playing\n"
        "  --rate HZ           sample rate (default 48000)\n"
        "  --block N           host block size (default 512)\n"
        "  --seconds S         length (default: the phrase plus 1.5 s)\n";
}

int run (const juce::StringArray& args)
{
    if (args.isEmpty() || args.contains ("--help"))
    {
        print_usage();
        return args.isEmpty() ? 2 : 0;
    }

    auto option = [&] (const char* name, const juce::String& fallback)
    {
        const int i = args.indexOf (name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File bundle = cwd.getChildFile (args[0]);
    const juce::File out = cwd.getChildFile (option ("--out", "tessaron-render.wav"));
    const double rate = option ("--rate", "48000").getDoubleValue();
    const int block = option ("--block", "512").getIntValue();

    if (rate < 8000.0 || rate > 768000.0 || block < 1 || block > 65536)
    {
        std::cerr << "tessaron-render: sample rate or block size out of range\n";
        return 2;
    }

    juce::String error;
    auto plugin = tessaron::host::HostedPlugin::load (bundle, rate, block, error);

    if (plugin == nullptr)
    {
        std::cerr << "tessaron-render: " << error << "\n";
        return 1;
    }

    for (const char* kind : { "--state", "--preset" })
    {
        const auto path = option (kind, {});
        if (path.isEmpty())
            continue;

        if (! plugin->load_state_file (cwd.getChildFile (path), error))
        {
            std::cerr << "tessaron-render: " << kind << ": " << error << "\n";
            return 1;
        }
    }

    if (const auto path = option ("--save-state", {}); path.isNotEmpty())
    {
        const auto state = plugin->get_state();
        if (! cwd.getChildFile (path).replaceWithData (state.getData(), state.getSize()))
        {
            std::cerr << "tessaron-render: cannot write " << path << "\n";
            return 1;
        }
    }

    juce::MidiMessageSequence sequence;
    const auto midi_path = option ("--midi", {});

    if (midi_path.isNotEmpty())
    {
        sequence = tessaron::host::read_midi_file (cwd.getChildFile (midi_path), error);
        if (error.isNotEmpty())
        {
            std::cerr << "tessaron-render: " << error << "\n";
            return 1;
        }
    }
    else
    {
        sequence = tessaron::host::built_in_phrase();
    }

    const double phrase_end = sequence.getNumEvents() > 0 ? sequence.getEndTime() : 0.0;
    const double seconds = option ("--seconds", juce::String (phrase_end + 1.5)).getDoubleValue();

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto audio = plugin->render (sequence, seconds, block);
    const auto elapsed_ms = juce::Time::getMillisecondCounterHiRes() - started;

    if (! tessaron::host::write_wav (out, audio, rate, error))
    {
        std::cerr << "tessaron-render: " << error << "\n";
        return 1;
    }

    const double ms_per_second = seconds > 0.0 ? elapsed_ms / seconds : 0.0;
    std::cout << "bundle:  " << bundle.getFullPathName() << "\n"
              << "wav:     " << out.getFullPathName() << "\n"
              << "audio:   " << seconds << " s at " << rate << " Hz, host block " << block << "\n"
              << "peak:    " << audio.getMagnitude (0, audio.getNumSamples()) << "\n"
              << "time:    " << juce::String (ms_per_second, 2) << " ms per second of audio"
              << " (real-time factor " << juce::String (ms_per_second > 0.0 ? 1000.0 / ms_per_second : 0.0, 1) << ")\n";
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    return run (args);
}
