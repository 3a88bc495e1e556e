/*
 * Checks the small helpers behind the preset lists without building a list on screen. A real
 * scroll bar drives the listener, and both signal types are built only to read their default debug
 * names. The list comparison is tested with records made by one factory function: first whole
 * lists in a table, then single text fields changed one at a time.
 */
#include "presets/PresetListPieces.h"

#include <gtest/gtest.h>

namespace preset_list_pieces_test
{

using namespace tessaron;

namespace
{

// Each call allocates its own record, so two equal presets never share a pointer and can only
// match by content. The name also goes into the location key: "amber" instead of "Amber" changes
// both fields.
PresetInfo preset (const juce::String& name, const juce::String& path, const juce::StringArray& tags = { "BASS" })
{
    PresetInfo::Info info { name, "Author", "Pack", "Sub", "Notes", juce::File (path), "PACKS/Pack/Sub/" + name, tags };
    return PresetInfo (std::make_shared<const PresetInfo::Info> (info));
}

} // namespace

TEST (PresetTableScrollBarListener, CallsTheTablesCallbackOnceSet)
{
    PresetTableScrollBarListener listener;
    juce::ScrollBar bar (true);
    listener.scrollBarMoved (&bar, 4.0); // nothing set: nothing happens

    juce::ScrollBar* heard_bar = nullptr;
    double heard_start = -1.0;
    listener.on_moved = [&] (juce::ScrollBar* b, double start) { heard_bar = b, heard_start = start; };

    bar.addListener (&listener);
    bar.setRangeLimits (0.0, 100.0);
    // The synchronous notification runs the callback before this call returns, so the checks below
    // need no message loop. The range 12.5 to 22.5 lies inside the limits 0 to 100, so the start
    // arrives unclamped.
    bar.setCurrentRange (12.5, 10.0, juce::sendNotificationSync);
    bar.removeListener (&listener);
    EXPECT_EQ (heard_bar, &bar);
    EXPECT_DOUBLE_EQ (heard_start, 12.5);
}

TEST (PresetListSignals, CarryTheDefaultDebugName)
{
    TagSelectionSignal tag_toggled;
    PresetRowSignal row_event;
    EXPECT_EQ (tag_toggled.debug_name, "w/o debug name");
    EXPECT_EQ (row_event.debug_name, "w/o debug name");
}

TEST (PresetListsEqual, ComparesEveryFieldInOrder)
{
    const juce::Array<PresetInfo> base { preset ("Amber", "/p/Amber.tessaron"), preset ("Brass", "/p/Brass.tessaron") };

    const struct
    {
        const char* what;
        juce::Array<PresetInfo> other;
        bool equal;
    } cases[] = {
        { "the same presets in new records",
          { preset ("Amber", "/p/Amber.tessaron"), preset ("Brass", "/p/Brass.tessaron") },
          true },
        { "files differing only in letter case",
          { preset ("Amber", "/P/amber.TESSARON"), preset ("Brass", "/p/Brass.tessaron") },
          true },
        { "another order", { preset ("Brass", "/p/Brass.tessaron"), preset ("Amber", "/p/Amber.tessaron") }, false },
        { "a name differing in letter case",
          { preset ("amber", "/p/Amber.tessaron"), preset ("Brass", "/p/Brass.tessaron") },
          false },
        { "another file", { preset ("Amber", "/q/Amber.tessaron"), preset ("Brass", "/p/Brass.tessaron") }, false },
        { "other tags",
          { preset ("Amber", "/p/Amber.tessaron", { "BASS", "WARM" }), preset ("Brass", "/p/Brass.tessaron") },
          false },
        { "tags in letter case",
          { preset ("Amber", "/p/Amber.tessaron", { "bass" }), preset ("Brass", "/p/Brass.tessaron") },
          false },
        { "one preset fewer", { preset ("Amber", "/p/Amber.tessaron") }, false },
    };
    for (const auto& c : cases)
    {
        // Both argument orders are checked, so a shorter list must be noticed on either side.
        EXPECT_EQ (preset_lists_equal (base, c.other), c.equal) << c.what;
        EXPECT_EQ (preset_lists_equal (c.other, base), c.equal) << c.what;
    }

    // Each text field on its own.
    const auto differs = [&] (PresetInfo::Info changed) {
        return ! preset_lists_equal ({ base[0] }, { PresetInfo (std::make_shared<const PresetInfo::Info> (changed)) });
    };
    auto info = *base[0];
    // An unchanged copy must compare equal, or the checks in the loop would pass whatever the
    // field.
    EXPECT_FALSE (differs (info));
    for (auto field : { &PresetInfo::Info::author, &PresetInfo::Info::pack, &PresetInfo::Info::subdir, &PresetInfo::Info::notes,
                        &PresetInfo::Info::location_key })
    {
        auto changed = info;
        // The added "x" makes the text differ even if letter case were ignored: "Author" becomes
        // "authorx".
        changed.*field = (changed.*field).toLowerCase() + "x";
        EXPECT_TRUE (differs (changed));
    }
    EXPECT_TRUE (preset_lists_equal ({}, {}));
}

} // namespace preset_list_pieces_test
