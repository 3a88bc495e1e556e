#include "presets/PresetBrowser.h"
#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>

namespace tessaron::test
{

namespace
{
    constexpr int library_size = 20000;

    /** A preset with its header, written without the framework's file stream: that one syncs
        every file to the disk, which for twenty thousand files takes minutes. */
    void write_unsynced_preset (const juce::File& file, const PresetContent& content)
    {
        juce::ValueTree root (ids::qx4_Plugin);
        root.setProperty (ids::Q_TAGS, string_array_to_var (content.tags), nullptr);
        root.setProperty (ids::Q_AUTHOR, content.author, nullptr);
        root.setProperty (ids::Q_NOTES, content.notes, nullptr);
        root.appendChild (juce::ValueTree (ids::PARTS), nullptr);

        juce::MemoryOutputStream data;
        root.writeToStream (data);

        file.getParentDirectory().createDirectory();
        std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary);
        out.write (static_cast<const char*> (data.getData()), (std::streamsize) data.getDataSize());
        ASSERT_TRUE (out.good()) << file.getFullPathName();
    }

    /** Writes a library of the given size: a quarter user, a quarter factory, half in twenty
        packs, spread over folders, a hundred and fifty authors, tags of both groups. */
    void write_large_library (const PresetRoots& roots, int count)
    {
        const char* words[] = { "PAD", "BASS", "LEAD", "KEYS", "ARP", "DRONE", "PLUCK", "GLASS", "DUST", "ORBIT" };
        const char* type_tags[] = { "BASS", "LEAD", "PAD", "KEYS", "ARP/SEQ", "PERC", "FX", "DRONE" };
        const char* timbre_tags[] = { "SUSTAINED", "PLUCKY", "EVOLVING", "WARM", "COLD", "BRIGHT", "DARK", "NOISY" };
        juce::Random random (38);

        for (int i = 0; i < count; ++i)
        {
            juce::File folder;
            const int where = i % 4;
            if (where == 0)
                folder = roots.user_presets().getChildFile ("Folder " + juce::String (i % 7));
            else if (where == 1)
                folder = roots.factory().getChildFile ("Bank " + juce::String (i % 11));
            else
                folder = roots.packs().getChildFile ("Pack " + juce::String (i % 20)).getChildFile ("Set " + juce::String (i % 3));

            PresetContent content;
            content.author = "Author " + juce::String (random.nextInt (150));
            content.tags = { type_tags[random.nextInt (8)], timbre_tags[random.nextInt (8)] };
            content.notes = "notes " + juce::String (i);
            const auto name = juce::String (words[random.nextInt (10)]) + " " + juce::String (i);
            write_unsynced_preset (folder.getChildFile (name + ".tessaron"), content);
        }
    }

    struct Timing
    {
        double mean_ms = 0, max_ms = 0;
    };

    /** Types the text into the search one character at a time, then deletes it again, and times
        each rebuild of the shown list. */
    Timing type_into (PresetBrowser& browser, const juce::String& text)
    {
        juce::Array<double> times;

        const auto keystroke = [&] (const juce::String& typed)
        {
            browser.search.text = typed;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            browser.update_presets();
            times.add (juce::Time::getMillisecondCounterHiRes() - start);
        };

        for (int n = 1; n <= text.length(); ++n)
            keystroke (text.substring (0, n));
        for (int n = text.length() - 1; n >= 0; --n)
            keystroke (text.substring (0, n));

        Timing timing;
        for (const auto t : times)
        {
            timing.mean_ms += t / times.size();
            timing.max_ms = std::max (timing.max_ms, t);
        }
        return timing;
    }
} // namespace

// Each keystroke in the search field rebuilds the whole chain: filters, search, collections and
// sort over every preset. Typing must not stall on a large library.
TEST (PresetBrowserLoad, TwentyThousandPresetsFilterAndSortFastEnoughToTypeInto)
{
    PresetRoots roots;
    write_large_library (roots, library_size);

    std::atomic<bool> closing { false };
    auto group = std::make_shared<PresetCollectionGroup> (&closing, 60 * 60 * 1000);
    group->load();

    const auto scan_start = juce::Time::getMillisecondCounterHiRes();
    PresetBrowser browser (group->get_favourites(), group, &closing, 4, 60 * 60 * 1000);
    const auto scan_ms = juce::Time::getMillisecondCounterHiRes() - scan_start;
    ASSERT_EQ (browser.all_presets.get_presets().size(), library_size);

    TagGroups tags;
    tags.add_type_group();
    tags.add_timbre_group();
    set_up_browser (browser, tags);
    ASSERT_EQ (browser.get_shown().size(), library_size / 2) << "user and factory presets";

    const auto plain = type_into (browser, "PAD 1");

    // The heavier set: every pack, favourites first, and a selection in every filter.
    for (int i = 0; i < library_size; i += 97)
        group->get_favourites()->keys.add (browser.all_presets.get_presets()[i]->location_key);
    ASSERT_TRUE (group->get_favourites()->save());
    browser.clear_slot (0);
    browser.toggle_in_slot (1, "PAD");
    browser.toggle_in_slot (1, "LEAD");
    browser.toggle_in_slot (2, "WARM");
    browser.sorter.by_favourites = true;
    browser.sorter.by_pack = true;
    const auto heavy = type_into (browser, "PAD 1");

    std::cout << "[ figures  ] " << library_size << " presets: first scan " << juce::String (scan_ms, 0).toStdString()
              << " ms; per keystroke " << juce::String (plain.mean_ms, 2).toStdString() << " ms mean, "
              << juce::String (plain.max_ms, 2).toStdString() << " ms max; with every pack, favourites first and "
              << "filter selections " << juce::String (heavy.mean_ms, 2).toStdString() << " ms mean, "
              << juce::String (heavy.max_ms, 2).toStdString() << " ms max\n";

    // A tenth of a second is where typing starts to feel held up; the machine may be busy.
    EXPECT_LT (plain.mean_ms, 100.0);
    EXPECT_LT (heavy.mean_ms, 100.0);
    closing = true;
}

} // namespace tessaron::test
