// tessaron-measure: plays factory presets through the built bundle as a host does and prints the
// figures the library is held to, one line per preset (see docs/TOOLS.md).
//
//   tessaron-measure BUNDLE PRESET_OR_FOLDER... [--part K/N] [--wav FOLDER] [--type TYPE]

#include "measure/SoundMeasure.h"

#include "presets/PresetInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace
{

// The return value is the process's exit code for a wrong command line, so a caller can write
// return usage(). It differs from the 1 that run() returns when a file, the bundle or a preset
// fails.
int usage()
{
    std::cerr << "usage: tessaron-measure BUNDLE PRESET_OR_FOLDER... [--part K/N] [--wav FOLDER] [--type TYPE]\n"
                 "  Plays each preset (a folder: every .tessaron below it but INIT) and prints its figures.\n"
                 "  --part K/N   measures only every Nth preset from the Kth (1-based), for parallel runs\n"
                 "  --wav FOLDER writes every render as a WAV file there\n"
                 "  --type TYPE  judges the presets as this TYPE instead of their first tag\n";
    return 2;
}

// Everything that can be checked cheaply (options, paths, the part, the WAV folder) is checked
// before the plug-in is loaded, so a wrong call ends without that cost.
int run (const juce::StringArray& args)
{
    juce::StringArray paths;
    juce::String part, wav, forced_type;
    // An option takes the argument after it, and ++i steps over that value. An option standing
    // last has no value, falls through to the "--" test and ends in usage().
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if ((a == "--part" || a == "--wav" || a == "--type") && i + 1 < args.size())
            (a == "--part" ? part : a == "--wav" ? wav : forced_type) = args[++i];
        else if (a.startsWith ("--"))
            return usage();
        else
            paths.add (a);
    }
    if (paths.size() < 2)
        return usage();

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto bundle = cwd.getChildFile (paths[0]);
    juce::Array<juce::File> presets;
    for (int i = 1; i < paths.size(); ++i)
    {
        const auto path = cwd.getChildFile (paths[i]);
        if (path.isDirectory())
        {
            auto found = path.findChildFiles (juce::File::findFiles, true, "*.tessaron");
            found.sort();
            for (const auto& f : found)
                if (f.getFileNameWithoutExtension() != "INIT")
                    presets.add (f);
        }
        else if (path.existsAsFile())
            presets.add (path);
        else
        {
            std::cerr << "tessaron-measure: no such preset or folder: " << path.getFullPathName() << "\n";
            return 1;
        }
    }

    // For --part 2/3 this gives k = 2 and n = 3, so the loop below measures the list's indices 1,
    // 4, 7 and so on. Text without a slash leaves n at 0 and is refused. Parallel runs share the
    // presets without overlap only when each is given the same paths, since the split goes by
    // position in the list.
    int k = 1, n = 1;
    if (part.isNotEmpty())
    {
        k = part.upToFirstOccurrenceOf ("/", false, false).getIntValue();
        n = part.fromFirstOccurrenceOf ("/", false, false).getIntValue();
        if (n < 1 || k < 1 || k > n)
            return usage();
    }

    juce::File wav_folder;
    if (wav.isNotEmpty())
    {
        wav_folder = cwd.getChildFile (wav);
        if (! wav_folder.createDirectory())
        {
            std::cerr << "tessaron-measure: cannot make " << wav_folder.getFullPathName() << "\n";
            return 1;
        }
    }

    // One instance serves every preset of the run; measure_preset() loads each preset's state into
    // it in turn.
    juce::String error;
    auto plugin = tessaron::host::HostedPlugin::load (bundle, tessaron::measure::rate, tessaron::measure::block, error);
    if (plugin == nullptr)
    {
        std::cerr << "tessaron-measure: " << error << "\n";
        return 1;
    }

    std::printf ("%s\n", tessaron::measure::heading_line().toRawUTF8());
    // Flushed here and after each preset, so that lines appear as they are made even when the
    // output goes to a pipe or a file.
    std::fflush (stdout);
    int failed = 0;
    for (int i = k - 1; i < presets.size(); i += n)
    {
        const auto& file = presets.getReference (i);
        auto type = forced_type;
        if (type.isEmpty())
        {
            const auto info = tessaron::read_preset_info (file);
            type = info->tags.isEmpty() ? juce::String ("KEYS") : info->tags[0];
        }
        const auto figures = tessaron::measure::measure_preset (*plugin, file, type, wav_folder);
        if (figures.error.isNotEmpty())
            ++failed;
        std::printf ("%s\n", tessaron::measure::figures_line (figures).toRawUTF8());
        std::fflush (stdout);
    }
    // A preset that fails still gets its line and does not stop the others; it only turns the exit
    // code to 1.
    return failed > 0 ? 1 : 0;
}

} // namespace

int main (int argc, char** argv)
{
    // The framework's message thread must exist before the plug-in is loaded and outlive it. The
    // plug-in belongs to run(), so it is gone before this object is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));
    return run (args);
}
