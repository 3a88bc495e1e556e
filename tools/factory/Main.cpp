// tessaron-factory: makes the factory set (the start patch and the init patch with a wavetable
// computed here) and installs a factory set into the shared data folder as an installer does.
//
//   tessaron-factory make FOLDER      writes the set into FOLDER (the repository keeps it)
//   tessaron-factory install FOLDER   copies FOLDER's content into the shared data folder and
//                                     computes the sound library (wavetables, resonators) there
//   tessaron-factory install-content RECIPES   makes the rest of the set from its recipes
//                                     straight into the shared data folder (Content.h)

#include "tools/factory/Content.h"
#include "engine/wavetable/TessaronWaveTable.h"
#include "foundation/DataFolders.h"
#include "plugin/TheProcessor.h"
#include "model/TheModel.h"
#include "SoundLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{

constexpr const char* wavetable_name = "TESSARON BASIC";
constexpr int frames = 16;
constexpr int highest_harmonic = 48;

/** Sixteen frames from a sine to a bright saw-like wave: each frame adds the next harmonics of a
    saw with a gentle roll-off, normalised to the same peak. */
juce::Array<float> make_frames()
{
    const int n = tessaron::TessaronWaveTable::frame_size;
    juce::Array<float> samples;
    samples.ensureStorageAllocated (frames * n);

    for (int f = 0; f < frames; ++f)
    {
        const int harmonics = 1 + (highest_harmonic - 1) * f / (frames - 1);
        std::vector<double> frame ((size_t) n, 0.0);

        for (int h = 1; h <= harmonics; ++h)
        {
            const double amplitude = 1.0 / h * std::exp (-0.02 * h);
            for (int i = 0; i < n; ++i)
                frame[(size_t) i] += amplitude * std::sin (juce::MathConstants<double>::twoPi * h * i / n);
        }

        double peak = 0.0;
        for (double v : frame)
            peak = std::max (peak, std::abs (v));

        for (double v : frame)
            samples.add ((float) (0.8 * v / peak));
    }

    return samples;
}

int make (const juce::File& folder)
{
    tessaron::TessaronWaveTable table;
    if (auto result = table.build_levels (make_frames(), tessaron::TessaronWaveTable::frame_size,
                                          tessaron::TessaronWaveTable::import_levels);
        result.failed())
    {
        std::cerr << "tessaron-factory: " << result.getErrorMessage() << "\n";
        return 1;
    }

    // The instance that writes the set must not read or touch the user's own folders.
    const auto scratch = juce::File::createTempFile ("tessaron-factory");
    scratch.createDirectory();
    ::setenv ("TESSARON_USER_DATA_DIR", scratch.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
    ::setenv ("TESSARON_SHARED_DATA_DIR", scratch.getChildFile ("shared").getFullPathName().toRawUTF8(), 1);
    const juce::ScopeGuard remove_scratch { [scratch] { scratch.deleteRecursively(); } };

    tessaron::TheProcessor processor;
    auto& model = *processor.model;
    auto& part = *model.plugin_state;
    part.set_wave_table (table.to_var (wavetable_name));
    part.set_author_name ("QUORVALE", false);

    // Every note starts its oscillators at phase zero: the patch renders the same every time.
    if (auto rest_phase = model.get_param ("osc_phi"))
        rest_phase->set_value01 (1.0f);

    const auto factory = folder.getChildFile ("FACTORY");
    struct Patch { juce::File file; juce::StringArray tags; };
    const Patch patches[] = {
        { factory.getChildFile ("Quorvale Sound Design").getChildFile (juce::String ("RANDOM ROLLER") + tessaron::preset_file_extension), { "KEYS", "PURE" } },
        { factory.getChildFile (juce::String ("INIT") + tessaron::preset_file_extension), {} },
    };

    for (const auto& patch : patches)
    {
        part.set_tags (patch.tags);
        model.state->set_patch_name (patch.file.getFileNameWithoutExtension(), false);
        if (! model.state->save_to_file (patch.file))
        {
            std::cerr << "tessaron-factory: cannot write " << patch.file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "wrote " << patch.file.getFullPathName() << "\n";
    }

    return 0;
}

/** The wavetables and resonator bodies, computed from their recipes into the factory folder. */
int install_library (const juce::File& destination)
{
    const auto report = tessaron::factory::install_sound_library (destination);
    for (const auto& kept : report.kept)
        std::cout << "factory: kept " << kept << " (not written by the library)\n";
    for (const auto& failed : report.failed)
        std::cerr << "tessaron-factory: cannot install " << failed << "\n";
    std::cout << "factory: sound library " << report.written << " files written, " << report.unchanged
              << " unchanged, " << report.kept.size() << " kept\n";
    return report.ok() ? 0 : 1;
}

int install (const juce::File& source)
{
    if (! source.isDirectory())
    {
        std::cerr << "tessaron-factory: no factory set at " << source.getFullPathName() << "\n";
        return 1;
    }

    const auto destination = tessaron::get_factory_data_dir();
    int copied = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        if (file.isHidden())
            continue;

        const auto target = destination.getChildFile (file.getRelativePathFrom (source));
        if (! target.getParentDirectory().createDirectory() || ! file.copyFileTo (target))
        {
            std::cerr << "tessaron-factory: cannot install " << target.getFullPathName() << "\n";
            return 1;
        }
        ++copied;
    }

    std::cout << "factory: " << copied << " files installed in " << destination.getFullPathName() << "\n";
    return install_library (destination);
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // Module, section and LFO presets, setups and documents: see Content.h.
    if (const int result = tessaron::factory::run_content_command (argc, argv); result >= 0)
        return result;

    if (argc != 3)
    {
        std::cerr << "usage: tessaron-factory make|install FOLDER\n";
        return 2;
    }

    const juce::String command (argv[1]);
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[2]));

    if (command == "make")
        return make (folder);
    if (command == "install")
        return install (folder);

    std::cerr << "usage: tessaron-factory make|install FOLDER\n";
    return 2;
}
