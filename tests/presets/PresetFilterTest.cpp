/*
 * Tests the filters that narrow a list of presets by pack, subfolder, author or tag group. A
 * filter takes keys from each preset, offers the keys it found as choices and passes the presets
 * that carry a selected one. The tests set the selection, apply the filter to a small library
 * built in memory, then read the choices and the result. The selection belongs to the user:
 * applying a filter leaves it alone, and only solo and toggle edit it here.
 */
#include "presets/PresetFilter.h"
#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace tessaron::test
{
namespace preset_filter_test
{

namespace
{
PresetInfo preset (const juce::String& name, const juce::String& pack, const juce::String& subdir, const juce::String& author,
                   const juce::StringArray& tags)
{
    // Outside every root: the location key is the path, nothing on disk is needed.
    return make_preset_info (name, juce::File ("/nowhere/" + name + ".tessaron"), pack, subdir, author, {}, tags);
}

// The cases below pick these groups by index, type at 0 and timbre at 1, so the order of the two
// calls matters.
TagGroups standard_groups()
{
    TagGroups groups;
    groups.add_type_group();
    groups.add_timbre_group();
    return groups;
}

// A lists LEAD before BASS, against the order of the type group, and the authors mix letter cases,
// so wrong sorting shows. C has no type tag, so it passes the type filter only when that filter
// lets everything through.
juce::Array<PresetInfo> library()
{
    return { preset ("A", "USER", "Bass", "ZED", { "LEAD", "BASS", "WARM" }),
             preset ("B", "FACTORY", "<NO SUBDIRS>", "amy", { "PAD", "COLD" }),
             preset ("C", "NIGHT PACK", "VERSION 1", "Bob", { "WARM" }), preset ("D", "USER", "a", "ZED", { "BASS" }) };
}

juce::String names (const juce::Array<PresetInfo>& list)
{
    juce::StringArray result;
    for (const auto& info : list)
        result.add (info->name);
    return result.joinIntoString (",");
}

struct FilterCase
{
    const char* label;
    // A function rather than a filter, so that each test builds its own when it runs and not when
    // the cases are registered.
    std::function<std::shared_ptr<PresetFilter>()> make;
    const char* name;
    // The keys of preset A, joined with commas.
    const char* keys_of_first;
    const char* choices;
    const char* select;
    const char* passed;
};

// GoogleTest uses this to print the parameter. Without it a failure would show the raw bytes of
// the struct.
std::ostream& operator<< (std::ostream& out, const FilterCase& c)
{
    return out << c.label;
}

struct StandardFilters : ::testing::TestWithParam<FilterCase>
{
};
} // namespace

TEST_P (StandardFilters, NameKeysChoicesAndResultFollowTheFilterKind)
{
    const auto& c = GetParam();
    auto filter = c.make();
    const auto presets = library();

    EXPECT_EQ (filter->name, c.name);
    EXPECT_EQ (filter->get_keys (presets[0]).joinIntoString (","), c.keys_of_first);

    // The selection is set before applying, yet the expected choices cover the whole input: with
    // USER selected, FACTORY and NIGHT PACK are still offered.
    filter->selected = juce::StringArray (c.select);
    filter->apply (presets);
    EXPECT_EQ (filter->choices.joinIntoString (","), c.choices);
    EXPECT_EQ (names (filter->result), c.passed);
}

// The author case shows sorting that ignores case: amy, Bob, ZED, where a plain comparison would
// put amy last. The final function turns each label into a test name, so labels must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (
    Kinds, StandardFilters,
    ::testing::Values (
        // Choices in order of first appearance.
        FilterCase { "pack", [] { return make_pack_filter ("PACK"); }, "PACK", "USER", "USER,FACTORY,NIGHT PACK", "USER", "A,D" },
        // "VERSION" folders first, then the root's own presets, then the rest ignoring case.
        FilterCase { "subdir", [] { return make_subdir_filter ("SUBDIR"); }, "SUBDIR", "Bass", "VERSION 1,<NO SUBDIRS>,a,Bass",
                     "a", "D" },
        FilterCase { "author", [] { return make_author_filter ("AUTHOR"); }, "AUTHOR", "ZED", "amy,Bob,ZED", "amy", "B" },
        // Keys and choices in the group's order, whatever order the preset lists its tags in;
        // tags of other groups are not offered.
        FilterCase { "type", [] { return make_tag_group_filter (standard_groups().group (0)); }, "TYPE", "BASS,LEAD",
                     "BASS,LEAD,PAD", "BASS", "A,D" },
        FilterCase { "timbre", [] { return make_tag_group_filter (standard_groups().group (1)); }, "TIMBRE", "WARM", "WARM,COLD",
                     "COLD", "B" }),
    [] (const auto& info) { return juce::String (info.param.label).toStdString(); });

TEST (PresetFilter, AnEmptySelectionOrOneThatMatchesNothingPassesEverythingAndEachPresetPassesOnce)
{
    struct Case
    {
        juce::StringArray selected;
        const char* passed;
    };

    // One matching tag is enough to pass. With BASS and LEAD selected, D passes on BASS alone,
    // while C, which has no type tag, drops out.
    const Case cases[] = {
        { {}, "A,B,C,D" },
        { { "DRONE" }, "A,B,C,D" },    // selected, but carried by none
        { { "BASS", "LEAD" }, "A,D" }, // A carries both and is listed once
        { { "PAD" }, "B" },
    };

    for (const auto& c : cases)
    {
        auto filter = make_tag_group_filter (standard_groups().group (0));
        filter->selected = c.selected;
        filter->apply (library());
        EXPECT_EQ (names (filter->result), c.passed) << c.selected.joinIntoString (",");
        EXPECT_EQ (filter->choices.joinIntoString (","), "BASS,LEAD,PAD") << "choices list every value of the input";
        EXPECT_EQ (filter->selected, c.selected) << "applying never changes the selection";
    }

    // The second call, with no presets, has to clear what the first one left in the choices and
    // the result.
    auto filter = make_pack_filter ("PACK");
    filter->apply (library());
    filter->apply ({});
    EXPECT_TRUE (filter->choices.isEmpty());
    EXPECT_TRUE (filter->result.isEmpty());
}

TEST (PresetFilter, SoloAndToggleEditTheSelection)
{
    struct Case
    {
        juce::StringArray before;
        const char* steps; // "s" solo, "t" toggle, each with the value after it
        juce::StringArray after;
    };

    const Case cases[] = {
        { {}, "sA", { "A" } },
        { { "A" }, "sA", {} }, // soloing the only selected value clears it
        { { "A" }, "sB", { "B" } },
        { { "A", "B" }, "sA", { "A" } }, // with two selected, solo keeps only the value
        { { "B" }, "tA", { "B", "A" } },
        { { "A", "B", "A" }, "tA", { "B" } },   // every occurrence goes
        { { "A", "B" }, "tAtA", { "B", "A" } }, // twice: the same values, A now last
        { { "A" }, "tB", { "A", "B" } },
    };

    for (const auto& c : cases)
    {
        // A plain filter will do, as editing the selection needs no presets and no keys.
        PresetFilter filter;
        filter.selected = c.before;

        // Takes two characters at a time, so steps must have an even length or the loop would run
        // past the terminator. For tAtA, A and B become B after the first step, then B and A after
        // the second.
        for (const char* step = c.steps; *step != 0; step += 2)
        {
            const juce::String value = juce::String::charToString (step[1]);
            if (step[0] == 's')
                filter.solo (value);
            else
                filter.toggle (value);
        }

        EXPECT_EQ (filter.selected, c.after) << c.before.joinIntoString (",") << " " << c.steps;
    }
}

TEST (PresetFilter, SubfolderChoicesKeepOneOrderWhateverTheNumberOfPresets)
{
    EXPECT_EQ (order_subdir_choices ({ "B", "<NO SUBDIRS>", "a", "VERSION 1" }).joinIntoString (","),
               "VERSION 1,<NO SUBDIRS>,a,B");

    // The order of the versions must not flip with the count of presets that carry them.
    const auto choices_for = [] (int copies) {
        juce::Array<PresetInfo> input { preset ("A", "USER", "VERSION 1", "", {}) };
        for (int i = 0; i < copies; ++i)
            input.add (preset ("B", "USER", "VERSION 2", "", {}));
        input.add (preset ("C", "USER", "Keys", "", {}));

        auto filter = make_subdir_filter ("SUBDIR");
        filter->apply (input);
        return filter->choices.joinIntoString (",");
    };

    EXPECT_EQ (choices_for (1), "VERSION 2,VERSION 1,Keys");
    EXPECT_EQ (choices_for (2), choices_for (1));
    EXPECT_EQ (choices_for (5), choices_for (1));
}

TEST (PresetFilter, ATagGroupFilterKeepsTheTagsItWasMadeWith)
{
    TagGroups groups;
    groups.add_group ("MOOD", { "DARK", "LIGHT" });
    auto filter = make_tag_group_filter (groups.group (0));
    // Changes the group after the filter was made. A filter that looked into the group would now
    // find GLOOMY and give no key for DARK. The cases above rely on this too: their groups are
    // temporaries, gone as soon as the filter exists.
    groups.groups.getReference (0).tags.set (0, "GLOOMY");

    EXPECT_EQ (filter->get_keys (preset ("A", "USER", "x", "", { "DARK" })).joinIntoString (","), "DARK");
}

} // namespace preset_filter_test
} // namespace tessaron::test
