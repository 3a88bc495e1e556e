/*
 * Turns a folder of text recipes into the factory content: module presets, section and LFO
 * presets, control sub-presets, setups and two documents. run_content_command picks a command, and
 * install_content runs the makers one after another. Each maker that works from a recipe parses it
 * with read_recipe, applies or converts the entries, writes its files and collects problems in the
 * Recipe, which report prints at the end. The first two makers share one model, so each puts back
 * what it changed. The real destination has to be looked up before a ScratchInstance exists, since
 * that redirects the data folders for the whole process.
 */
#include "tools/factory/Content.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "foundation/files/DataFolders.h"
#include "model/SectionHelper.h"
#include "model/SubPresetListFile.h"
#include "model/TheModel.h"
#include "modulation/curves/MSEG.h"
#include "params/ParamRegistry.h"
#include "plugin/TheProcessor.h"
#include "presets/BlockPresets.h"
#include "state/Setup.h"
#include "state/StateFile.h"
#include "state/StateIds.h"
#include "state/TheSetup.h"

#include <cstdlib>
#include <iostream>

namespace tessaron::factory
{

namespace
{

/** An instance whose own data folders are a scratch folder of their own, so that nothing the
    maker does reads or touches the user's folders or the set being written. */
struct ScratchInstance
{
    // The environment has to be set before the processor is built, so that whatever it looks up
    // while starting already leads to the scratch folder. The variables stay set after this object
    // is gone, so later folder lookups in the process are still redirected.
    ScratchInstance()
    {
        scratch.createDirectory();
        ::setenv ("TESSARON_USER_DATA_DIR", scratch.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        ::setenv ("TESSARON_SHARED_DATA_DIR", scratch.getChildFile ("shared").getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<TheProcessor>();
    }

    ~ScratchInstance()
    {
        // The processor goes first, so that nothing it does while shutting down meets a folder
        // that has already been deleted.
        processor.reset();
        scratch.deleteRecursively();
    }

    // The reference is good only as long as this instance lives.
    TheModel& model() { return *processor->model; }

    // createTempFile only picks an unused name; the constructor makes the folder. Being a member
    // initialiser, the name is ready before the constructor body uses it.
    juce::File scratch = juce::File::createTempFile ("tessaron-factory-content");
    std::unique_ptr<TheProcessor> processor;
};

//==============================================================================
// The recipes: text files of "[HEADER]" lines, each followed by entries of the form
//   NAME: key=value key=value ...
// An entry may run on over lines that begin with blanks; "#" starts a comment.

struct Entry
{
    juce::String name;
    juce::StringPairArray values; // in recipe order
    // The keys as written, for going through them in order. A key given twice stands here twice,
    // but values holds one text for it: "a=1 a=2" gives the keys a, a and the value 2, so 2 is
    // applied both times.
    juce::StringArray keys;
    // Counted from 1: the line the entry begins on, even when the value at fault stands on a
    // continuation line.
    int line = 0;
};

// The entries under one header. What the header means is up to the maker: a module kind, a section
// or a key, while the LFO and setup makers ignore it. Two groups with the same header are not
// merged.
struct Group
{
    juce::String header;
    std::vector<Entry> entries;
};

struct Recipe
{
    juce::File file;
    std::vector<Group> groups;
    // Problems are gathered instead of stopping the work, so one run shows them all; any one of
    // them makes the maker return 1.
    juce::StringArray problems;

    void problem (int line, const juce::String& text)
    {
        problems.add (file.getFileName() + ":" + juce::String (line) + ": " + text);
    }
};

// Parses line by line and never fails outright: a bad line or token is noted as a problem and
// skipped, and the rest is still returned.
Recipe read_recipe (const juce::File& file)
{
    Recipe recipe;
    recipe.file = file;
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    // A file that cannot be read loads as an empty string, so missing and empty files both end up
    // here.
    if (lines.isEmpty())
        recipe.problem (0, "missing or empty");

    // The entry that continuation lines add to. It points into the current group's vector, so it
    // is set anew after each push_back, which may move the entries, and cleared when a new group
    // starts.
    Entry* open = nullptr;
    for (int i = 0; i < lines.size(); ++i)
    {
        // The comment is cut before anything else, so a "#" inside quotes also ends the line.
        auto line = lines[i].upToFirstOccurrenceOf ("#", false, false);
        // Must be tested before trim() removes the leading blanks that mark a continuation.
        const bool continued = line.startsWithChar (' ') || line.startsWithChar ('\t');
        line = line.trim();
        // Blank and comment-only lines leave the open entry as it is, so an entry can go on after
        // them.
        if (line.isEmpty())
            continue;

        if (line.startsWithChar ('['))
        {
            recipe.groups.push_back (
                { line.fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false).trim(), {} });
            open = nullptr;
            continue;
        }
        if (recipe.groups.empty())
        {
            recipe.problem (i + 1, "an entry before the first [header]");
            continue;
        }

        juce::String rest = line;
        // An indented line with no entry open, such as the first one below a header, is read as
        // the start of an entry.
        if (! continued || open == nullptr)
        {
            if (! line.containsChar (':'))
            {
                recipe.problem (i + 1, "no \"NAME:\" at the start of the entry");
                continue;
            }
            auto& entries = recipe.groups.back().entries;
            entries.push_back ({ line.upToFirstOccurrenceOf (":", false, false).trim(), {}, {}, i + 1 });
            open = &entries.back();
            rest = line.fromFirstOccurrenceOf (":", false, false);
        }

        // Blanks separate tokens except inside double quotes, so key="two words" stays in one
        // piece and loses its quotes below. No blanks may stand around the "=": "a = 1" falls into
        // three tokens and each is reported.
        juce::StringArray tokens;
        tokens.addTokens (rest, " \t", "\"");
        tokens.removeEmptyStrings();
        for (auto token : tokens)
        {
            const auto key = token.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto value = token.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
            // Without an "=" the key would be the whole token, so the sign itself has to be
            // checked too. "a=" is accepted and gives an empty value.
            if (key.isEmpty() || ! token.containsChar ('='))
            {
                recipe.problem (i + 1, "\"" + token + "\" is no key=value");
                continue;
            }
            open->keys.add (key);
            open->values.set (key, value);
        }
    }
    return recipe;
}

bool report (const Recipe& recipe)
{
    for (const auto& p : recipe.problems)
        std::cerr << "tessaron-factory: " << p << "\n";
    return recipe.problems.isEmpty();
}

/** Sets a parameter from a recipe's text: a choice by its name, anything else by its plain
    value (snapped to its range). False when the text fits neither. */
bool set_from_text (PluginParam& param, const juce::String& text)
{
    if (param.def.is_choice())
    {
        // Names are compared without regard to case and come before numbers: with the choices 1, 2
        // and 4, the text "4" picks index 2. Text that matches no name goes on to be tried as a
        // number.
        const int index = param.def.choices.indexOf (text, true);
        if (index >= 0)
        {
            param.set_choice_index (index);
            return true;
        }
    }
    // getFloatValue gives 0 for words, so without this test a misspelt choice would quietly set 0
    // instead of being reported. Empty text needs its own test because containsOnly accepts it.
    if (! text.containsOnly ("-+.0123456789eE") || text.isEmpty())
        return false;
    param.set_value (text.getFloatValue());
    return true;
}

void reset_to_default (PluginParam& param)
{
    param.set_value01 (param.def.default01);
}

juce::File ensure_child_folder (const juce::File& parent, const juce::String& name)
{
    const auto folder = parent.getChildFile (name);
    // An existing folder is left as it is. The result is not checked here; a folder that could not
    // be made shows up when a file is written into it.
    folder.createDirectory();
    return folder;
}

//==============================================================================
/** Module presets: one ".bps" file per module kind, written by the product's own path for user
    presets in the scratch folder and then put in place as the factory list. */
int make_module_presets (TheModel& model, const juce::File& recipes, const juce::File& destination)
{
    auto recipe = read_recipe (recipes.getChildFile ("module_presets.txt"));
    const auto blocks = first_instances (model);
    const auto folder = ensure_child_folder (destination, "BLOCK_PRESETS");
    int files = 0, presets = 0;

    for (const auto& group : recipe.groups)
    {
        std::shared_ptr<VoiceBlock> block;
        // A header may give either the type id or the name. The loop runs to the end, so the last
        // match counts.
        for (const auto& b : blocks)
            if (b->type_id == group.header || b->name == group.header)
                block = b;
        if (block == nullptr)
        {
            recipe.problem (0, "no module kind \"" + group.header + "\"");
            continue;
        }

        BlockPresets list (block->type_id);
        // The user file lies in the scratch folder. Deleting it keeps presets of an earlier group
        // for the same kind out of this list; the copy below then replaces the file that group put
        // in place.
        list.get_user_file().deleteFile();
        for (const auto& entry : group.entries)
        {
            // Without this, a value set by one entry would carry over into the next. Keys an entry
            // leaves out are thus kept at their defaults.
            block->reset_to_defaults();
            for (const auto& key : entry.keys)
            {
                // Recipes name a parameter without tying it to an instance; to_specific_id turns
                // the key into the id used by this block. A key that fails is reported, and the
                // preset is still kept with the others.
                auto param = block->find_param (block->to_specific_id (key));
                if (param == nullptr || ! set_from_text (*param, entry.values[key]))
                    recipe.problem (entry.line,
                                    block->name + " has no parameter " + key + " that takes \"" + entry.values[key] + "\"");
            }
            if (! list.add_block_as_user_preset (*block, entry.name))
                recipe.problem (entry.line, "cannot keep " + entry.name + ": " + list.last_error);
            ++presets;
        }
        // The model is used again by the section maker, so the block is not left holding the last
        // entry's values.
        block->reset_to_defaults();

        const auto target = folder.getChildFile (block->type_id + ".bps");
        if (! list.get_user_file().copyFileTo (target))
            recipe.problem (0, "cannot write " + target.getFullPathName());
        ++files;
    }

    std::cout << "module presets: " << presets << " in " << files << " files\n";
    return report (recipe) ? 0 : 1;
}

//==============================================================================
/** Section sub-presets: each entry starts from the section at its defaults (an effect-strip
    entry from an empty strip), takes the entry's values and is kept as the pages keep a user's
    sub-preset, into the folder the pages list factory sub-presets of that section from. */
int make_section_presets (TheModel& model, const juce::File& recipes, const juce::File& destination)
{
    auto recipe = read_recipe (recipes.getChildFile ("section_presets.txt"));
    auto& registry = *model.param_registry;
    const auto base = ensure_child_folder (destination, "SECTION_PRESETS");
    SectionHelper helper (model, nullptr, registry.get_groups(), {});
    int written = 0;

    for (const auto& group : recipe.groups)
    {
        const auto section = group.header;
        const auto ids = registry.get_param_ids_in_group (section);
        if (ids.isEmpty())
        {
            recipe.problem (0, "no section \"" + section + "\"");
            continue;
        }
        const auto folder = helper.get_section_folder (base, section);
        // Null for a section that is not an effect strip; the strip steps below are then skipped.
        auto* strip = model.find_block_strip (section.toLowerCase());

        for (const auto& entry : group.entries)
        {
            // Empties the strip before the parameters are reset, so the modules placed by the
            // previous entry do not end up in this one.
            if (strip != nullptr)
                strip->remove_all_modules();
            for (const auto& id : ids)
                if (auto p = registry.get_param (id))
                    reset_to_default (*p);

            for (const auto& key : entry.keys)
            {
                const auto text = entry.values[key];
                // Only strips treat "modules" specially; in any other section it is looked up as a
                // parameter like the rest.
                if (key == "modules" && strip != nullptr)
                {
                    // Module kinds by their names, in strip order.
                    for (const auto& name : juce::StringArray::fromTokens (text, ",", {}))
                    {
                        std::shared_ptr<VoiceBlock> found;
                        // Takes the first instance of that name that is not in use. Underscores
                        // stand for blanks, which would otherwise split the token, so "Some_Name"
                        // finds "Some Name". The names are not trimmed, so no blanks may follow
                        // the commas.
                        for (const auto& b : model.fx_chain->instances)
                            if (b != nullptr && b->name == name.replaceCharacter ('_', ' ') && ! b->in_use && found == nullptr)
                                found = b;
                        if (found == nullptr)
                            recipe.problem (entry.line, "no free module " + name);
                        else
                            strip->add_module (*found);
                    }
                    continue;
                }
                auto p = registry.get_param (key);
                // The parameter must belong to this section. One from elsewhere is refused before
                // set_from_text runs, because the resets here cover only this section's ids and
                // the change would stay in the model.
                if (p == nullptr || ! ids.contains (key) || ! set_from_text (*p, text))
                    recipe.problem (entry.line, section + " has no parameter " + key + " that takes \"" + text + "\"");
            }

            // Reads the model as it stands now, so all of the entry's modules and values must have
            // been applied before.
            const auto data = collect_section_data (section, model);
            const auto file = folder.getChildFile (entry.name.toUpperCase());
            if (! write_section_file (data, file))
                recipe.problem (entry.line, "cannot write " + file.getFullPathName());
            ++written;
        }

        // Leaves the strip empty and the section at its defaults, so the next group starts from a
        // clean model.
        if (strip != nullptr)
            strip->remove_all_modules();
        for (const auto& id : ids)
            if (auto p = registry.get_param (id))
                reset_to_default (*p);
    }

    std::cout << "section presets: " << written << "\n";
    return report (recipe) ? 0 : 1;
}

//==============================================================================
/** The points of an LFO entry: "points" lists x,y[,curvature] triples; "steps" lists levels of
    equal steps; "ramp" lists levels joined by straight (or, with "curve", bent) segments at equal
    spacing. */
MSEGPoints lfo_points (const Entry& entry, Recipe& recipe)
{
    MSEGPoints points;
    // Splits at both commas and semicolons, so levels may be listed with either. Empty items are
    // dropped, not read as 0.
    const auto numbers = [] (const juce::String& text) {
        juce::Array<float> list;
        for (const auto& t : juce::StringArray::fromTokens (text, ",;", {}))
            if (t.trim().isNotEmpty())
                list.add (t.trim().getFloatValue());
        return list;
    };

    // Only the first key present counts, in the order points, steps, ramp. With none of them the
    // list stays empty and goes to the shape test like any other.
    if (entry.values.containsKey ("points"))
    {
        for (const auto& triple : juce::StringArray::fromTokens (entry.values["points"], ";", {}))
        {
            const auto n = numbers (triple);
            // A point needs at least x and y. "0,0;0.5,1,0.3;1,0" gives three points with the
            // curvatures 0, 0.3 and 0.
            if (n.size() < 2)
                continue;
            points.push_back ({ n[0], n[1], n.size() > 2 ? n[2] : 0.0f });
        }
    }
    else if (entry.values.containsKey ("steps"))
    {
        const auto levels = numbers (entry.values["steps"]);
        const int count = levels.size();
        // Points are set only where the level changes and at both ends, so equal neighbours merge
        // into one flat stretch. "0,1,1,0" has steps 0.25 wide and gives (0,0) (0.25,0) (0.25,1)
        // (0.75,1) (0.75,0) (1,0); two points at the same x make the vertical jump.
        for (int i = 0; i < count; ++i)
        {
            const float x0 = (float) i / (float) count, x1 = (float) (i + 1) / (float) count;
            if (i == 0 || levels[i] != levels[i - 1])
                points.push_back ({ x0, levels[i], 0.0f });
            // The last step is tested first, which keeps levels[i + 1] inside the list.
            if (i == count - 1 || levels[i + 1] != levels[i])
                points.push_back ({ x1, levels[i], 0.0f });
        }
    }
    else if (entry.values.containsKey ("ramp"))
    {
        const auto levels = numbers (entry.values["ramp"]);
        const auto curve = entry.values.containsKey ("curve") ? entry.values["curve"].getFloatValue() : 0.0f;
        // The first level lies at x = 0 and the last at 1; a single level goes to 0, which avoids
        // dividing by zero. The curvature changes sign from point to point: "0,1,0" with curve 0.5
        // gives x = 0, 0.5, 1 and curvatures 0.5, -0.5, 0.5.
        for (int i = 0; i < levels.size(); ++i)
            points.push_back (
                { levels.size() > 1 ? (float) i / (float) (levels.size() - 1) : 0.0f, levels[i], i % 2 == 0 ? curve : -curve });
    }

    // Tests the same var form that the preset stores. An unusable shape is reported but still
    // returned, and the caller writes it.
    if (! is_usable_shape (to_var (points)))
        recipe.problem (entry.line, entry.name + " is no usable curve");
    return points;
}

/** LFO presets: a tree of type LFO per entry, as the LFO page saves one. */
int make_lfo_presets (const juce::File& recipes, const juce::File& destination)
{
    auto recipe = read_recipe (recipes.getChildFile ("lfo_presets.txt"));
    const auto folder = ensure_child_folder (ensure_child_folder (destination, "SECTION_PRESETS"), "LFO");
    int written = 0;

    for (const auto& group : recipe.groups)
        for (const auto& entry : group.entries)
        {
            juce::ValueTree preset (ids::LFO);
            // lfo_points may add to recipe.problems while the loops walk recipe.groups; it leaves
            // the groups alone, so the references to group and entry stay valid.
            preset.setProperty (ids::MSEG, to_var (lfo_points (entry, recipe)), nullptr);
            // Keys left out fall back to the second argument: retrig 1, bipolar 0, and -1 for both
            // snaps.
            preset.setProperty ("RETRIG", entry.values.getValue ("retrig", "1").getDoubleValue(), nullptr);
            preset.setProperty ("BIPOLAR", entry.values.getValue ("bipolar", "0").getDoubleValue(), nullptr);
            preset.setProperty (ids::SNAP, entry.values.getValue ("snap", "-1").getIntValue(), nullptr);
            preset.setProperty (ids::VSNAP, entry.values.getValue ("vsnap", "-1").getIntValue(), nullptr);

            const auto file = folder.getChildFile (entry.name.toUpperCase());
            if (! write_tree_to_file (preset, file))
                recipe.problem (entry.line, "cannot write " + file.getFullPathName());
            ++written;
        }

    std::cout << "LFO presets: " << written << "\n";
    return report (recipe) ? 0 : 1;
}

//==============================================================================
/** The sub-presets of control groups (the main envelope's "ADSR"): entries of the factory list,
    written by the list's own code. The header names the key. */
int make_control_sub_presets (const juce::File& recipes, const juce::File& destination)
{
    auto recipe = read_recipe (recipes.getChildFile ("control_sub_presets.txt"));
    const auto file = destination.getChildFile ("factory_sub_presets.txt");
    // Removed before the list is opened on it, so that running the maker again builds the list
    // afresh instead of adding to the old entries.
    file.deleteFile();
    SubPresetListFile list (file);
    int written = 0;

    for (const auto& group : recipe.groups)
        for (const auto& entry : group.entries)
        {
            SectionMenuEntry item;
            item.key = group.header;
            item.name = entry.name.toUpperCase();
            for (const auto& key : entry.keys)
            {
                // ids and values are parallel lists: the value at an index belongs to the id at
                // the same index. Values are plain numbers here; choice names are not looked up as
                // in set_from_text.
                item.ids.add (key);
                item.values.add (entry.values[key].getDoubleValue());
            }
            if (! item.is_valid() || ! list.add_entry (item))
                recipe.problem (entry.line, "cannot keep " + entry.name);
            ++written;
        }

    std::cout << "control sub-presets: " << written << "\n";
    return report (recipe) ? 0 : 1;
}

//==============================================================================
/** Setups: each entry starts from the program's own setup and takes the entry's keys; the name
    is the entry's. Saved as the setup page saves one. */
int make_setups (const juce::File& recipes, const juce::File& destination)
{
    auto recipe = read_recipe (recipes.getChildFile ("setups.txt"));
    const auto folder = ensure_child_folder (destination, "setups");
    int written = 0;

    for (const auto& group : recipe.groups)
        for (const auto& entry : group.entries)
        {
            auto tree = std::make_shared<Setup> (setup_ids::synth_setup_type);
            // Comes before any key is set: the test below accepts only keys that the tree already
            // has, and the entry's values must go on top of the starting ones.
            TheSetup setup (tree);
            tree->set_value (setup_ids::SetupName, entry.name.toUpperCase());
            for (const auto& key : entry.keys)
            {
                const auto text = entry.values[key];
                if (! tree->tree.hasProperty (key))
                    recipe.problem (entry.line, "a setup has no " + key);
                // Digits, signs and points make a number, anything else stays text. "12" is stored
                // as the number 12, while "1e3" stays text because "e" is not in this set, unlike
                // in set_from_text.
                tree->set_value (key, text.containsOnly ("-+.0123456789") ? juce::var (text.getDoubleValue()) : juce::var (text));
            }
            const auto file = folder.getChildFile (entry.name.toUpperCase() + ".synsetup");
            tree->save_to_file (file, true);
            if (! file.existsAsFile())
                recipe.problem (entry.line, "cannot write " + file.getFullPathName());
            ++written;
        }

    std::cout << "setups: " << written << "\n";
    return report (recipe) ? 0 : 1;
}

//==============================================================================
/** The documents that are plain text: the changelog from the recipes, the licence from the
    repository's own LICENSE. */
int install_documents (const juce::File& recipes, const juce::File& destination)
{
    int failures = 0;
    const auto copy = [&] (const juce::File& from, const juce::String& name) {
        const auto to = destination.getChildFile (name);
        // copyFileTo replaces an existing target. A failure is counted and the other document is
        // still tried.
        if (! from.existsAsFile() || ! from.copyFileTo (to))
        {
            std::cerr << "tessaron-factory: cannot put " << from.getFullPathName() << " in place as " << to.getFullPathName()
                      << "\n";
            ++failures;
        }
    };

    copy (recipes.getChildFile ("_CHANGELOG.txt"), "_CHANGELOG.txt");

    auto root = recipes;
    // Climbs from the recipes folder to the nearest folder holding a LICENSE. The top of the file
    // system is its own parent, which ends the search; if there is no LICENSE there either, the
    // copy fails and is reported.
    while (root.getParentDirectory() != root && ! root.getChildFile ("LICENSE").existsAsFile())
        root = root.getParentDirectory();
    copy (root.getChildFile ("LICENSE"), "License.txt");

    std::cout << "documents: " << (2 - failures) << "\n";
    return failures == 0 ? 0 : 1;
}

} // namespace

int install_content (const juce::File& recipes)
{
    if (! recipes.isDirectory())
    {
        std::cerr << "tessaron-factory: no recipes at " << recipes.getFullPathName() << "\n";
        return 1;
    }

    // Where the set goes is asked before the scratch instance points the data folders elsewhere.
    const auto destination = get_factory_data_dir();
    // One instance serves both makers that need a model, and it lives until the function returns.
    ScratchInstance instance;

    int failures = 0;
    // Each maker returns 0 or 1 and the sum is tested at the end, so a failure in one does not
    // keep the others from running.
    failures += make_module_presets (instance.model(), recipes, destination);
    failures += make_section_presets (instance.model(), recipes, destination);
    failures += make_lfo_presets (recipes, destination);
    failures += make_control_sub_presets (recipes, destination);
    failures += make_setups (recipes, destination);
    failures += install_documents (recipes, destination);

    std::cout << "content: in " << destination.getFullPathName() << "\n";
    return failures == 0 ? 0 : 1;
}

// Returns -1 when the command name or its number of arguments matches nothing here, which keeps
// that apart from the 0 and 1 of the install commands. argc includes the program's name, so argc
// == 4 means a command with two arguments.
int run_content_command (int argc, char** argv)
{
    if (argc < 2)
        return -1;

    const juce::String command (argv[1]);
    if (command == "describe" && argc == 2)
    {
        ScratchInstance instance;
        return describe (instance.model());
    }
    if (command == "describe-sections" && argc == 2)
    {
        ScratchInstance instance;
        return describe_sections (instance.model());
    }
    if (command == "manual-sources" && argc == 4)
    {
        // A relative path is taken from the working directory; getChildFile uses an absolute path
        // as it is.
        const auto root = juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[2]));
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[3]));
        ScratchInstance instance;
        return write_manual_sources (instance.model(), root, folder);
    }
    if (command == "picture-pdf" && argc == 4)
        return write_picture_pdf (juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[2])),
                                  juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[3])));
    if (command == "install-document" && argc == 3)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[2]));
        // No ScratchInstance is made in this branch, so the factory folder is the real one. The
        // document keeps its file name and replaces a file of that name.
        const auto target = get_factory_data_dir().getChildFile (file.getFileName());
        if (! file.existsAsFile() || ! file.copyFileTo (target))
        {
            std::cerr << "tessaron-factory: cannot put " << file.getFullPathName() << " in place as " << target.getFullPathName()
                      << "\n";
            return 1;
        }
        std::cout << "installed " << target.getFullPathName() << "\n";
        return 0;
    }
    if (command == "install-content" && argc == 3)
        return install_content (juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[2])));

    return -1;
}

} // namespace tessaron::factory
