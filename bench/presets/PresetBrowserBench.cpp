// How long one keystroke in the preset browser's search takes over a large library: each one
// rebuilds the whole chain (filters, search, collections, sort) on the message thread, and typing
// starts to feel held up at about a tenth of a second.
#include "presets/LargePresetLibrary.h"

#include <benchmark/benchmark.h>

namespace tessaron::test
{

namespace
{
/** A library written once per process and the browser over it. */
struct BrowserOverLibrary
{
    explicit BrowserOverLibrary (int size)
    {
        if (! write_large_library (roots, size))
            throw std::runtime_error ("could not write the preset library");

        group->load();
        browser = std::make_unique<PresetBrowser> (group->get_favourites(), group, &closing, 4, 60 * 60 * 1000);
        tags.add_type_group();
        tags.add_timbre_group();
        set_up_browser (*browser, tags);
    }

    ~BrowserOverLibrary() { closing = true; }

    /** Every pack, favourites first, and a selection in every filter. */
    void select_heavy_set()
    {
        const auto& all = browser->all_presets.get_presets();
        for (int i = 0; i < all.size(); i += 97)
            group->get_favourites()->keys.add (all[i]->location_key);
        group->get_favourites()->save();
        browser->clear_slot (0);
        browser->toggle_in_slot (1, "PAD");
        browser->toggle_in_slot (1, "LEAD");
        browser->toggle_in_slot (2, "WARM");
        browser->sorter.by_favourites = true;
        browser->sorter.by_pack = true;
    }

    PresetRoots roots;
    std::atomic<bool> closing { false };
    std::shared_ptr<PresetCollectionGroup> group = std::make_shared<PresetCollectionGroup> (&closing, 60 * 60 * 1000);
    std::unique_ptr<PresetBrowser> browser;
    TagGroups tags;
};

/** Types "PAD 1" one character at a time and deletes it again: one iteration is one keystroke. */
void type_keystrokes (benchmark::State& state, BrowserOverLibrary& library)
{
    const juce::String text ("PAD 1");
    juce::StringArray keystrokes;
    for (int n = 1; n <= text.length(); ++n)
        keystrokes.add (text.substring (0, n));
    for (int n = text.length() - 1; n >= 0; --n)
        keystrokes.add (text.substring (0, n));

    int next = 0;
    for (auto _ : state)
    {
        library.browser->search.text = keystrokes[next];
        library.browser->update_presets();
        benchmark::DoNotOptimize (library.browser->get_shown().size());
        next = (next + 1) % keystrokes.size();
    }
    state.counters["shown"] = (double) library.browser->get_shown().size();
}

void BM_PresetSearchKeystroke (benchmark::State& state)
{
    BrowserOverLibrary library ((int) state.range (0));
    type_keystrokes (state, library);
}

void BM_PresetSearchKeystrokeEveryPackFavouritesFirst (benchmark::State& state)
{
    BrowserOverLibrary library ((int) state.range (0));
    library.select_heavy_set();
    type_keystrokes (state, library);
}

void BM_PresetLibraryFirstScan (benchmark::State& state)
{
    PresetRoots roots;
    if (! write_large_library (roots, (int) state.range (0)))
    {
        state.SkipWithError ("could not write the preset library");
        return;
    }

    std::atomic<bool> closing { false };
    for (auto _ : state)
    {
        auto group = std::make_shared<PresetCollectionGroup> (&closing, 60 * 60 * 1000);
        group->load();
        PresetBrowser browser (group->get_favourites(), group, &closing, 4, 60 * 60 * 1000);
        benchmark::DoNotOptimize (browser.all_presets.get_presets().size());
    }
    closing = true;
}
} // namespace

BENCHMARK (BM_PresetSearchKeystroke)->Arg (20000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PresetSearchKeystrokeEveryPackFavouritesFirst)->Arg (20000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PresetLibraryFirstScan)->Arg (20000)->Unit (benchmark::kMillisecond)->Iterations (3);

} // namespace tessaron::test
