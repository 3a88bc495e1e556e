// tessaron-factory: makes the factory set (the start patch and the init patch with a wavetable
// computed here) and installs a factory set into the shared data folder as an installer does.
//
//   tessaron-factory make FOLDER      writes the set into FOLDER (the repository keeps it)
//   tessaron-factory library FOLDER [NAME...]   writes the factory presets and tutorials, made
//                                     from the recipes in tools/factory/recipes, into FOLDER
//                                     (set-up time); with names, only those (while designing)
//   tessaron-factory install FOLDER   copies FOLDER's content into the shared data folder and
//                                     computes the sound library (wavetables, resonators) there
//   tessaron-factory install-content RECIPES   makes the rest of the set from its recipes
//                                     straight into the shared data folder (Content.h)

#include "PresetRecipes.h"

#include "tools/factory/Content.h"
#include "engine/wavetable/TessaronWaveTable.h"
#include "foundation/files/DataFolders.h"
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

/** The init patch over a fresh instance: the computed wavetable, the author, and every note
    starting its oscillators at phase zero, so that a patch renders the same every time. */
bool apply_init (tessaron::TheModel& model, const tessaron::TessaronWaveTable& table)
{
    auto& part = *model.plugin_state;
    part.set_wave_table (table.to_var (wavetable_name));
    part.set_author_name ("QUORVALE", false);

    if (auto rest_phase = model.get_param ("osc_phi"))
        rest_phase->set_value01 (1.0f);
    return true;
}

bool build_table (tessaron::TessaronWaveTable& table)
{
    if (auto result = table.build_levels (make_frames(), tessaron::TessaronWaveTable::frame_size,
                                          tessaron::TessaronWaveTable::import_levels);
        result.failed())
    {
        std::cerr << "tessaron-factory: " << result.getErrorMessage() << "\n";
        return false;
    }
    return true;
}

/** The instance that writes the set must not read or touch the user's own folders. */
struct ScratchFolders
{
    ScratchFolders()
    {
        scratch.createDirectory();
        ::setenv ("TESSARON_USER_DATA_DIR", scratch.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        ::setenv ("TESSARON_SHARED_DATA_DIR", scratch.getChildFile ("shared").getFullPathName().toRawUTF8(), 1);
    }
    ~ScratchFolders() { scratch.deleteRecursively(); }

    juce::File scratch = juce::File::createTempFile ("tessaron-factory");
};

bool read_recipes (std::vector<tessaron::factory::Recipe>& recipes)
{
    juce::String error;
    const auto files = tessaron::factory::recipe_files (juce::File (TESSARON_FACTORY_RECIPES_DIR));
    if (! tessaron::factory::read_recipes (files, recipes, error) || ! tessaron::factory::check_recipes (recipes, error))
    {
        std::cerr << "tessaron-factory: " << error << "\n";
        return false;
    }
    return true;
}

bool save (tessaron::TheModel& model, const juce::File& file)
{
    model.state->set_patch_name (file.getFileNameWithoutExtension(), false);
    if (! file.getParentDirectory().createDirectory() || ! model.state->save_to_file (file))
    {
        std::cerr << "tessaron-factory: cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    return true;
}

/** One preset from its recipe, in an instance of its own that starts from the init patch. */
bool make_preset (const tessaron::factory::Recipe& recipe, const tessaron::TessaronWaveTable& table, const juce::File& folder,
                  const juce::File& assets)
{
    tessaron::TheProcessor processor;
    auto& model = *processor.model;
    apply_init (model, table);

    juce::String error;
    if (! tessaron::factory::apply_recipe (model, recipe, assets.getChildFile ("WAVETABLES"), assets.getChildFile ("RESONATORS"),
                                           error))
    {
        std::cerr << "tessaron-factory: " << error << "\n";
        return false;
    }
    return save (model, recipe.file_in (folder));
}

constexpr const char* start_patch_folder = "Quorvale Sound Design";
constexpr const char* start_patch_name = "RANDOM ROLLER";

int make (const juce::File& folder)
{
    tessaron::TessaronWaveTable table;
    std::vector<tessaron::factory::Recipe> recipes;
    if (! build_table (table) || ! read_recipes (recipes))
        return 1;

    ScratchFolders scratch;

    // The init patch is the instance as built; the start patch is made from its recipe.
    {
        tessaron::TheProcessor processor;
        apply_init (*processor.model, table);
        const auto init = folder.getChildFile ("FACTORY").getChildFile (juce::String ("INIT") + tessaron::preset_file_extension);
        if (! save (*processor.model, init))
            return 1;
        std::cout << "wrote " << init.getFullPathName() << "\n";
    }

    const auto assets = scratch.scratch.getChildFile ("library");
    if (const auto report = tessaron::factory::install_sound_library (assets); ! report.ok())
    {
        std::cerr << "tessaron-factory: cannot compute the sound library: " << report.failed.joinIntoString (", ") << "\n";
        return 1;
    }

    for (const auto& recipe : recipes)
        if (recipe.root == "FACTORY" && recipe.folder == start_patch_folder && recipe.name == start_patch_name)
        {
            if (! make_preset (recipe, table, folder, assets))
                return 1;
            std::cout << "wrote " << recipe.file_in (folder).getFullPathName() << "\n";
            return 0;
        }

    std::cerr << "tessaron-factory: no recipe for the start patch\n";
    return 1;
}

/** Every recipe but the start patch (which the repository's set holds) into the folder; the
    factory wavetables and resonator bodies are read from the same folder. */
int library (const juce::File& folder, const juce::StringArray& only)
{
    tessaron::TessaronWaveTable table;
    std::vector<tessaron::factory::Recipe> recipes;
    if (! build_table (table) || ! read_recipes (recipes))
        return 1;

    ScratchFolders scratch;
    // The presets import the factory wavetables and train from the resonator bodies as the
    // installed library holds them: the library is computed into the scratch folder first.
    const auto assets = scratch.scratch.getChildFile ("library");
    if (const auto report = tessaron::factory::install_sound_library (assets); ! report.ok())
    {
        std::cerr << "tessaron-factory: cannot compute the sound library: " << report.failed.joinIntoString (", ") << "\n";
        return 1;
    }

    int written = 0;
    for (const auto& recipe : recipes)
    {
        if (recipe.root == "FACTORY" && recipe.folder == start_patch_folder && recipe.name == start_patch_name)
            continue;
        if (! only.isEmpty() && ! only.contains (recipe.name))
            continue;
        if (! make_preset (recipe, table, folder, assets))
            return 1;
        ++written;
    }

    std::cout << "factory: " << written << " presets and tutorials written in " << folder.getFullPathName() << "\n";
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
    std::cout << "factory: sound library " << report.written << " files written, " << report.unchanged << " unchanged, "
              << report.kept.size() << " kept\n";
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

    const juce::String command (argc > 1 ? argv[1] : "");
    if (argc < 3 || (argc > 3 && command != "library"))
    {
        std::cerr << "usage: tessaron-factory make|library|install FOLDER (library FOLDER NAME... makes only those)\n";
        return 2;
    }
    juce::StringArray only;
    for (int i = 3; i < argc; ++i)
        only.add (juce::CharPointer_UTF8 (argv[i]));

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[2]));

    if (command == "make")
        return make (folder);
    if (command == "library")
        return library (folder, only);
    if (command == "install")
        return install (folder);

    std::cerr << "usage: tessaron-factory make|library|install FOLDER\n";
    return 2;
}
