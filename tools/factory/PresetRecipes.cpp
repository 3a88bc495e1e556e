/*
 * Turns text recipes into settings on a live model in three stages. read_recipes parses files into
 * Recipe objects, each holding an ordered list of steps; check_recipes tests names and tags across
 * the whole list; apply_recipe runs one recipe's steps against a model. Parsing knows nothing of
 * the model, so unknown parameters, sources, blocks and files only come to light while applying.
 * The stages stop at the first problem, returning false with a message that says where it was
 * found.
 */
#include "PresetRecipes.h"

#include "blocks/framework/BlockStripState.h"
#include "blocks/framework/BlockChain.h"
#include "model/SampleLoading.h"
#include "model/TheModel.h"
#include "model/ThePluginState.h"
#include "modulation/ModStripState.h"
#include "modulation/ModulationRegistry.h"
#include "modulation/path/PathData.h"
#include "params/ParamDef.h"
#include "presets/TagGroups.h"
#include "state/StateIds.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace tessaron::factory
{

namespace
{

// The kinds a universal source's MIDI part can follow, by the names a recipe uses.
const juce::StringArray midi_kinds { "PRESSURE", "VELOCITY", "SLIDE", "GLIDE", "PITCHBEND", "LIFT", "CC", "PRESS+SLIDE" };

bool fail (juce::String& error, const juce::File& file, int line, const juce::String& what)
{
    error = file.getFileName() + ":" + juce::String (line) + ": " + what;
    return false;
}

// The character test comes first because getFloatValue gives 0 for text that is no number: without
// it "LADDER" would read as a valid 0. On failure `value` is left untouched, which callers must
// allow for.
bool parse_number (const juce::String& text, float& value)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("+-.0123456789eE"))
        return false;
    value = t.getFloatValue();
    return true;
}

} // namespace

// A heading [FACTORY/A/B] gives FACTORY/A/B.tessaron below data_folder. Only the path is built
// here; nothing is created on disk.
juce::File Recipe::file_in (const juce::File& data_folder) const
{
    return data_folder.getChildFile (root).getChildFile (folder).getChildFile (name + ".tessaron");
}

// The order in which a folder search finds files is not guaranteed, so they are sorted. That order
// carries through to the recipe list, and so decides which of two equal names check_recipes
// reports. Subfolders are not searched.
juce::Array<juce::File> recipe_files (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.txt");
    files.sort();
    return files;
}

// Appends to `recipes` without clearing it. When it returns false, the recipes read so far are
// still in the list, the last perhaps with only part of its steps.
bool read_recipes (const juce::Array<juce::File>& files, std::vector<Recipe>& recipes, juce::String& error)
{
    for (const auto& file : files)
    {
        juce::StringArray lines;
        // Loading a missing file as a string gives empty text, which would pass for a file with no
        // recipes, so existence is tested first.
        if (! file.existsAsFile())
            return fail (error, file, 0, "no such file");
        juce::Array<int> numbers;
        {
            // The comment is cut off before the split at semicolons, so a semicolon inside a
            // comment starts no step. It also means a value can contain neither # nor a semicolon.
            juce::StringArray raw;
            raw.addLines (file.loadFileAsString());
            // Several steps may share a line, separated by semicolons.
            for (int i = 0; i < raw.size(); ++i)
                for (const auto& piece :
                     juce::StringArray::fromTokens (raw[i].upToFirstOccurrenceOf ("#", false, false), ";", {}))
                {
                    lines.add (piece);
                    numbers.add (i + 1);
                }
        }

        // Both of these start afresh for each file, so every file needs its own designer lines and
        // its own first heading.
        std::map<juce::String, juce::String> authors;
        Recipe* current = nullptr;

        for (int i = 0; i < lines.size(); ++i)
        {
            const int number = numbers[i];
            const auto line = lines[i].trim();
            if (line.isEmpty())
                continue;

            if (line.startsWith ("designer "))
            {
                const auto folder =
                    line.fromFirstOccurrenceOf ("designer ", false, false).upToFirstOccurrenceOf ("=", false, false).trim();
                const auto author = line.fromFirstOccurrenceOf ("=", false, false).trim();
                if (folder.isEmpty() || author.isEmpty())
                    return fail (error, file, number, "a designer line names a folder and an author");
                // The author is copied into a recipe when its heading is read, so a designer line
                // must come before the headings of its folder. A repeated one affects only the
                // headings after it.
                authors[folder] = author;
                continue;
            }

            if (line.startsWith ("["))
            {
                if (! line.endsWith ("]"))
                    return fail (error, file, number, "a recipe heading ends with ]");
                const auto path = line.substring (1, line.length() - 1);
                juce::StringArray parts;
                parts.addTokens (path, "/", {});
                if (parts.size() != 3 || (parts[0] != "FACTORY" && parts[0] != "TUTORIALS"))
                    return fail (error, file, number, "a heading is [FACTORY/folder/NAME] or [TUTORIALS/folder/NAME]");
                const auto author = authors.find (parts[1]);
                if (author == authors.end())
                    return fail (error, file, number, "no designer line for the folder " + parts[1]);

                // push_back may move the whole vector and leave earlier pointers dangling, so
                // `current` is taken again after each one.
                recipes.push_back ({});
                current = &recipes.back();
                current->root = parts[0];
                current->folder = parts[1];
                current->name = parts[2];
                current->author = author->second;
                current->source_line = file.getFileName() + ":" + juce::String (number);
                continue;
            }

            if (current == nullptr)
                return fail (error, file, number, "a step before the first recipe heading");

            Recipe::Step step;
            step.line = number;

            if (line.startsWith ("tags"))
            {
                // A second tags line replaces the first instead of adding to it. Order is kept,
                // since check_recipes takes the first tag as the TYPE.
                current->tags.clear();
                for (auto tag : juce::StringArray::fromTokens (line.fromFirstOccurrenceOf ("=", false, false), ",", {}))
                    if (tag.trim().isNotEmpty())
                        current->tags.add (tag.trim());
                continue;
            }

            if (line.startsWith ("block "))
            {
                step.kind = Recipe::Step::block;
                step.a = line.fromFirstOccurrenceOf ("block ", false, false).trim();
                current->steps.push_back (step);
                continue;
            }

            if (line.startsWith ("mod "))
            {
                const auto body = line.fromFirstOccurrenceOf ("mod ", false, false);
                step.kind = Recipe::Step::mod;
                step.a = body.upToFirstOccurrenceOf (">", false, false).trim();
                step.b = body.fromFirstOccurrenceOf (">", false, false).upToFirstOccurrenceOf ("=", false, false).trim();
                // For "A > b = 0.35" this leaves a = "A", b = "b" and value 0.35. With no equals
                // sign the text after it is empty, which parse_number refuses, so a depth cannot
                // be left out.
                if (step.a.isEmpty() || step.b.isEmpty() || ! body.contains (">")
                    || ! parse_number (body.fromFirstOccurrenceOf ("=", false, false), step.value))
                    return fail (error, file, number, "a modulation is: mod SOURCE > TARGET = DEPTH");
                current->steps.push_back (step);
                continue;
            }

            if (! line.contains ("="))
                return fail (error, file, number, "not understood: " + line);

            // Splits at the first equals sign, so a value may contain further ones.
            const auto key = line.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto value = line.fromFirstOccurrenceOf ("=", false, false).trim();
            step.a = key;
            step.text = value;

            if (key == "wavetable")
                step.kind = Recipe::Step::wavetable;
            else if (key == "resonator")
                step.kind = Recipe::Step::resonator;
            else if (key == "path")
                step.kind = Recipe::Step::path;
            else if (key == "macro1" || key == "macro2" || key == "macro3")
            {
                // The name a macro knob shows: what it does to the sound.
                step.kind = Recipe::Step::macro_name;
                // Digits and spaces pass the comparison, since toUpperCase leaves them as they
                // are.
                if (value.isEmpty() || value.length() > 12 || value != value.toUpperCase())
                    return fail (error, file, number, "a macro's name is upper case, 1 to 12 characters");
            }
            else if (key.startsWith ("uni") && key.endsWith ("_source"))
                step.kind = Recipe::Step::uni_source;
            else
            {
                // The text is kept in step.text even when it parses as a number, because
                // apply_recipe looks it up among the choices first. NaN marks text that is not a
                // number; the default 0 could not be told from a real 0.
                step.kind = Recipe::Step::set;
                if (! parse_number (value, step.value))
                    step.value = std::numeric_limits<float>::quiet_NaN(); // a choice by name
            }
            current->steps.push_back (step);
        }
    }

    return true;
}

bool check_recipes (const std::vector<Recipe>& recipes, juce::String& error)
{
    // The groups are fetched by position below, so TYPE must be added first (0) and TIMBRE second
    // (1).
    TagGroups groups;
    groups.add_type_group();
    groups.add_timbre_group();
    const auto& types = groups.group (0).tags;
    const auto& timbres = groups.group (1).tags;

    // Holds names from the whole list, so two recipes clash even when their roots or folders
    // differ.
    std::set<juce::String> names;
    for (const auto& r : recipes)
    {
        const auto where = r.source_line + ": " + r.name + ": ";
        if (r.name.isEmpty() || r.name.length() > 25 || r.name != r.name.toUpperCase())
            return (error = where + "a name is upper case and at most 25 characters"), false;
        if (! names.insert (r.name).second)
            return (error = where + "the name is taken"), false;
        if (r.tags.isEmpty() || ! types.contains (r.tags[0]))
            return (error = where + "the first tag is one of TYPE"), false;
        // Two to four tags in all: the TYPE tag plus one to three others.
        if (r.tags.size() < 2 || r.tags.size() > 4)
            return (error = where + "one to three TIMBRE tags"), false;
        for (int i = 1; i < r.tags.size(); ++i)
            if (! timbres.contains (r.tags[i]))
                return (error = where + r.tags[i] + " is not a TIMBRE tag"), false;
    }
    return true;
}

// Steps run in the order written, directly on the model, and nothing is rolled back. After a false
// return the earlier steps are still in effect, so the instance no longer holds the init patch.
bool apply_recipe (TheModel& model, const Recipe& recipe, const juce::File& wavetables, const juce::File& resonators,
                   juce::String& error)
{
    const auto where = [&recipe] (const Recipe::Step& step) {
        return recipe.name + " (line " + juce::String (step.line) + "): ";
    };

    for (const auto& step : recipe.steps)
    {
        switch (step.kind)
        {
            case Recipe::Step::set:
            {
                auto param = model.get_param (step.a);
                if (param == nullptr)
                    return (error = where (step) + "no parameter " + step.a), false;
                // With choices 4, 8 and 16, the text "8" becomes index 1, not the value 8. A
                // number that matches no item is used as it stands, which is how a choice can be
                // given by index. Case is ignored in the lookup.
                const auto def = ParamDefTable::instance().get (step.a);
                float value = step.value;
                // A choice whose items are numbers (the step counts) is set by the item a number
                // names, not by its position in the list.
                if (const int named = def.choices.indexOf (step.text, true); ! std::isnan (value) && named >= 0)
                    value = (float) named;
                if (std::isnan (value))
                {
                    const int index = def.choices.indexOf (step.text, true);
                    if (index < 0)
                        return (error = where (step) + step.text + " is not a choice of " + step.a), false;
                    value = (float) index;
                }
                // NaN has to be resolved before this test: it compares false with both limits and
                // would slip through.
                if (value < def.min || value > def.max)
                    return (error = where (step) + step.a + " takes " + juce::String (def.min) + " to " + juce::String (def.max)),
                           false;
                // The value is read back after setting. For a range of 0 to 100 with an interval
                // of 1, the allowed difference is 0.1 + 0.5 = 0.6, so rounding to the nearest step
                // passes.
                param->set_value (value);
                // A value the control cannot hold (on a steep curve a plain value far from the
                // centre can round to an end of its travel) would silently be another sound.
                if (const float held = param->to_real (param->get_value01());
                    std::abs (held - value) > 1.0e-3f * (def.max - def.min) + 0.5f * def.interval)
                    return (error = where (step) + step.a + " = " + juce::String (value) + " is held as " + juce::String (held)
                                  + ": give a value the control can take"),
                           false;
                break;
            }

            case Recipe::Step::mod:
                if (model.get_param (step.b) == nullptr)
                    return (error = where (step) + "no parameter " + step.b), false;
                if (step.value < -1.0f || step.value > 1.0f)
                    return (error = where (step) + "a depth lies in -1 to 1"), false;
                // The source is not looked up beforehand; asking the registry for the connection
                // afterwards is what reveals an unknown one.
                model.modulation_registry->add_modulation (step.a, step.b, step.value);
                if (! model.modulation_registry->has_modulation (step.a, step.b))
                    return (error = where (step) + "no modulation from " + step.a), false;
                break;

            case Recipe::Step::block:
            {
                auto& strip = *model.fx_strip;
                auto block = strip.chain != nullptr ? strip.chain->get_block_by_instance_id (step.a) : nullptr;
                if (block == nullptr)
                    return (error = where (step) + "no effect block " + step.a), false;
                if (! strip.add_module (*block).isValid())
                    return (error = where (step) + "the chain refused " + step.a), false;
                // Adding a block also sets fx1_on to 1, so a recipe need not do so. As steps run
                // in order, a later fx1_on step still has the last word.
                model.get_param ("fx1_on")->set_value (1.0f);
                break;
            }

            case Recipe::Step::uni_source:
            {
                // "uni2_source" becomes "2_source", and getIntValue reads the leading digits: 2.
                const int index = step.a.fromFirstOccurrenceOf ("uni", false, false).getIntValue();
                // The position in midi_kinds is the number stored in the tree (PRESSURE 0, SLIDE
                // 2), so reordering that list would change what recipes select. Unlike parameter
                // choices, case matters here.
                const int kind = midi_kinds.indexOf (step.text);
                if (kind < 0)
                    return (error = where (step) + step.text + " is not one of " + midi_kinds.joinIntoString (", ")), false;
                bool found = false;
                for (auto child : model.mod_strip->tree)
                    if (child.hasType (ids::UNI) && (int) child.getProperty (ids::MOD_SRC_INDEX) == index)
                    {
                        // The null undo manager keeps this change out of any undo history.
                        child.setProperty (ids::MIDI_SRC, kind, nullptr);
                        found = true;
                    }
                if (! found)
                    return (error = where (step) + "no universal source " + juce::String (index)), false;
                break;
            }

            case Recipe::Step::wavetable:
            {
                // step.text may include a subfolder, as in "Classic/Saw Stack".
                auto file = wavetables.getChildFile (step.text + ".wav");
                if (! file.existsAsFile() || ! SampleLoading::load_wavetable_file (model, file))
                    return (error = where (step) + "no factory wavetable " + file.getFullPathName()), false;
                break;
            }

            case Recipe::Step::path:
            {
                // Points "x y seconds", separated by commas, as the path recorder stores them.
                PathData path;
                for (const auto& point : juce::StringArray::fromTokens (step.text, ",", {}))
                {
                    // Each single space separates, so a doubled space yields an empty token and
                    // the point is refused for not having three parts.
                    const auto numbers = juce::StringArray::fromTokens (point.trim(), " ", {});
                    float x = 0.0f, y = 0.0f, t = 0.0f;
                    if (numbers.size() != 3 || ! parse_number (numbers[0], x) || ! parse_number (numbers[1], y)
                        || ! parse_number (numbers[2], t) || x < -1.0f || x > 1.0f || y < -1.0f || y > 1.0f)
                        return (error = where (step) + "a path point is: x y seconds (x and y in -1 to 1)"), false;
                    path.add_point (x, y, t);
                }
                // Runs once all points are in, since a single point cannot show whether there are
                // enough of them.
                if (path.size() < 2 || ! path.is_valid())
                    return (error = where (step) + "a path is two points or more, in time order"), false;
                model.plugin_state->set_mouse_path (path.to_var(), false);
                break;
            }

            case Recipe::Step::macro_name:
                // The last character gives the knob: "macro2" becomes 2 - 1 = 1. read_recipes
                // accepts only macro1 to macro3, so the index stays within 0 to 2.
                model.plugin_state->set_macro_name (step.a.getLastCharacters (1).getIntValue() - 1, step.text);
                break;

            case Recipe::Step::resonator:
            {
                auto file = resonators.getChildFile (step.text + ".wav");
                if (! file.existsAsFile() || ! SampleLoading::load_resonator_file (model, file))
                    return (error = where (step) + "no factory resonator body " + file.getFullPathName()), false;
                break;
            }
        }
    }

    // Reached only when every step succeeded, so a recipe that fails leaves the model's tags and
    // author as they were.
    model.plugin_state->set_tags (recipe.tags);
    model.plugin_state->set_author_name (recipe.author, false);
    return true;
}

} // namespace tessaron::factory
