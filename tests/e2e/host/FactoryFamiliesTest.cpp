// The families a player looks for first are in the factory library, each with a few presets: a
// preset belongs to a family by its TYPE tag and a word of its name (the browser's TYPE filter
// and its name search are how a player finds one), read from the preset files as installed.

#include "support/BuildPaths.h"

#include "presets/PresetInfo.h"

#include <gtest/gtest.h>

#include <map>

using namespace tessaron;

namespace
{

struct ShippedPreset
{
    juce::String name, type;
};

std::vector<ShippedPreset> shipped_presets()
{
    std::vector<ShippedPreset> presets;
    for (const auto& source : { test::factory_set_dir(), test::factory_library_dir() })
        for (const auto* root : { "FACTORY", "TUTORIALS" })
            for (const auto& file : source.getChildFile (root).findChildFiles (juce::File::findFiles, true, "*.tessaron"))
            {
                if (file.getFileNameWithoutExtension() == "INIT")
                    continue;
                const auto info = read_preset_info (file);
                presets.push_back (
                    { file.getFileNameWithoutExtension(), ! info->tags.isEmpty() ? info->tags[0] : juce::String() });
            }
    return presets;
}

/** A family: the TYPEs its presets carry and the words one of which names each of them. */
struct Family
{
    const char* name;
    juce::StringArray types, words;
};

const std::vector<Family>& families()
{
    static const std::vector<Family> list {
        { "plucks and mallets",
          { "KEYS", "PERC" },
          { "PLUCK", "PLUCKED", "MARIMBA", "KALIMBA", "HARP", "GLOCKEN", "BELL", "VIBES", "XYLOPHONE", "TINES" } },
        { "pianos", { "KEYS" }, { "PIANO", "UPRIGHT" } },
        { "organs", { "KEYS", "LEAD" }, { "ORGAN", "PIPES" } },
        { "strings and ensembles", { "PAD", "LEAD", "KEYS" }, { "STRING", "STRINGS", "CELLO", "VIOLIN", "ENSEMBLE" } },
        { "brass", { "KEYS", "LEAD" }, { "BRASS", "HORN", "HORNS" } },
        { "choir and vocal", { "PAD", "LEAD", "DRONE" }, { "CHOIR", "VOX", "VOCAL", "VOWEL" } },
        { "drum and percussion kit", { "PERC" }, { "KICK", "SNARE", "HAT", "TOM", "CLAP", "DRUM" } },
        { "chords and stabs", { "KEYS", "PAD" }, { "CHORD", "CHORDS", "STAB" } },
        { "wide unison leads", { "LEAD" }, { "UNISON", "WIDE", "STACK" } },
        { "sub basses", { "BASS" }, { "SUB" } },
    };
    return list;
}

bool named_by (const juce::String& name, const juce::StringArray& words)
{
    for (const auto& word : juce::StringArray::fromTokens (name, " ", {}))
        if (words.contains (word))
            return true;
    return false;
}

std::map<juce::String, juce::StringArray> members_of_families (const std::vector<ShippedPreset>& presets)
{
    std::map<juce::String, juce::StringArray> members;
    for (const auto& family : families())
    {
        members[family.name];
        for (const auto& p : presets)
            if (family.types.contains (p.type) && named_by (p.name, family.words))
                members[family.name].add (p.name);
    }
    return members;
}

TEST (FactoryFamilies, CountsAPresetInAFamilyByItsTypeAndAWordOfItsName)
{
    const std::vector<ShippedPreset> presets { { "TIGHT SNARE", "PERC" },
                                               { "SNARE ROLL ARP", "ARP/SEQ" },
                                               { "SUBMARINE", "BASS" },
                                               { "SUB GLIDE BASS", "BASS" },
                                               { "WHAT HAT", "PERC" } };
    auto members = members_of_families (presets);
    EXPECT_EQ (members["drum and percussion kit"], juce::StringArray ({ "TIGHT SNARE", "WHAT HAT" }));
    EXPECT_EQ (members["sub basses"], juce::StringArray ({ "SUB GLIDE BASS" }));
    EXPECT_TRUE (members["organs"].isEmpty());
}

TEST (FactoryFamilies, EveryFamilyAPlayerLooksForHasFourPresetsAndTheLibraryHoldsAHundredAndTwentyEight)
{
    const auto presets = shipped_presets();
    EXPECT_GE (presets.size(), 128u) << "presets and tutorials in the factory library";

    const auto members = members_of_families (presets);
    for (const auto& [family, names] : members)
    {
        EXPECT_GE (names.size(), 4) << family << ": " << names.joinIntoString (", ");
        std::printf ("%s (%d): %s\n", family.toRawUTF8(), names.size(), names.joinIntoString (", ").toRawUTF8());
    }

    // A kit is its pieces: each of them a preset of its own.
    const auto& kit = members.at ("drum and percussion kit");
    for (const auto* piece : { "KICK", "SNARE", "HAT", "TOM", "CLAP" })
    {
        bool found = false;
        for (const auto& name : kit)
            found = found || named_by (name, { piece });
        EXPECT_TRUE (found) << "no " << piece << " among the kit pieces";
    }
}

} // namespace
