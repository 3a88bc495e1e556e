#pragma once

// The factory presets as recipes: each names its file, its tags and the few things it changes
// over the init patch. The recipes are text (tools/factory/recipes/*.txt), read here and made
// into preset files by an instance of the instrument, so a reviewer reads what each sound is.
//
// A recipe file:
//
//   # a comment
//   designer Quorvale Sound Design = QUORVALE        the author of the presets in that folder
//
//   [FACTORY/Quorvale Sound Design/DEEP CURRENT]      root (FACTORY or TUTORIALS), folder, name
//   tags = BASS, WARM, DARK                           one TYPE tag first, then one to three TIMBRE
//   fil_cutoff_a = 320                                a parameter in its own units; a choice by
//   fil_type_a = LADDER                               its name or its index
//   mod MAIN_ADSR_UUID > fil_cutoff_a = 0.35          a modulation: source > target = depth
//   block DelayFx_1                                   an effect block added to the chain (in order)
//   uni1_source = PRESSURE                            what a universal source's MIDI kind follows
//   wavetable = Classic/Saw Stack                     a factory wavetable (no extension)
//   resonator = Marimba Bar                           a factory resonator body (no extension)
//   path = -0.3 0 0, 0.3 0.2 0.5, 0 -0.3 1            the recorded mouse path the scan follows
//                                                     (path_on): points of x, y and seconds
//   macro1 = BRIGHTNESS                               the name macro 1 (2, 3) shows, upper case,
//                                                     at most 12 characters
//
// Steps may share a line, separated by semicolons.

#include <juce_core/juce_core.h>

#include <vector>

namespace tessaron
{
class TheModel;
}

namespace tessaron::factory
{

struct Recipe
{
    juce::String root;   // "FACTORY" or "TUTORIALS"
    juce::String folder; // the designer's folder
    juce::String name;
    juce::String author;
    juce::StringArray tags;
    juce::String source_line; // where the recipe starts, for messages

    struct Step
    {
        enum Kind { set, mod, block, uni_source, wavetable, resonator, path, macro_name } kind;
        juce::String a, b;
        float value = 0.0f;
        juce::String text; // a value given by name (a choice)
        int line = 0;
    };
    std::vector<Step> steps;

    /** The preset file below a factory data folder. */
    juce::File file_in (const juce::File& data_folder) const;
};

/** Reads the recipes of the files in order; false with the reason when a file cannot be read or a
    line is not understood. */
bool read_recipes (const juce::Array<juce::File>& files, std::vector<Recipe>& recipes, juce::String& error);

/** The recipe files kept with the tool, in their order. */
juce::Array<juce::File> recipe_files (const juce::File& folder);

/** Applies a recipe's steps to an instance that holds the init patch. Wavetables and resonator
    bodies are looked up in the folders given (the factory set being made). False with the reason
    when a step names what the instrument does not have or a value out of its range. */
bool apply_recipe (TheModel& model, const Recipe& recipe, const juce::File& wavetables, const juce::File& resonators,
                   juce::String& error);

/** Checks what the library must hold: names unique and short, tags from the groups (one TYPE,
    one to three TIMBRE). False with the first fault. */
bool check_recipes (const std::vector<Recipe>& recipes, juce::String& error);

} // namespace tessaron::factory
