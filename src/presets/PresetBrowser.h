#pragma once

#include "presets/AllPresets.h"
#include "presets/PresetCollection.h"
#include "presets/PresetFilter.h"
#include "presets/TagGroups.h"

#include <atomic>
#include <memory>

namespace tessaron
{

/** The text search of the browser: a preset passes when the text occurs (letter case ignored) in
    one of the fields the flags name. An active search may pass nothing. */
struct PresetSearch
{
    void apply (const juce::Array<PresetInfo>& input);
    bool is_active() const noexcept { return in_name || in_notes || in_author || in_tags; }

    juce::Array<PresetInfo> result;
    bool in_name = true;
    bool in_notes = false;
    bool in_author = false;
    bool in_tags = false;
    juce::String text;
};

/** The members of the selected collections, read afresh from their files at every application. */
struct LocationSelection
{
    void apply (const juce::Array<PresetInfo>& input);
    bool is_selected (int index) const { return selected.contains (index); }
    bool has_selection() const noexcept { return ! selected.isEmpty(); }
    void clear() { selected.clear(); }

    juce::Array<PresetInfo> result;
    juce::Array<int> selected;
    std::shared_ptr<PresetCollectionGroup> collections;
};

/** The sort keys of the shown list, in order of weight: favourites first, then pack, sub-folder,
    author and name, each in natural order with letter case ignored. */
struct PresetSorter
{
    /** With any key set: reads the favourites afresh and sorts the list. */
    void sort (juce::Array<PresetInfo>& list);
    /** True when a goes before b. */
    bool compare (const PresetInfo& a, const PresetInfo& b) const;
    bool has_key() const noexcept { return by_favourites || by_pack || by_subfolder || by_author || by_name; }

    bool by_favourites = false;
    bool by_pack = false;
    bool by_subfolder = true;
    bool by_author = false;
    bool by_name = true;
    std::shared_ptr<PresetCollection> favourites;
};

/** The model behind the preset table: the list of all presets through the filters enabled in the
    slots, the text search and the collection selection, sorted; signals each rebuild. Message
    thread only. */
class PresetBrowser : public Receiver
{
public:
    PresetBrowser (std::shared_ptr<PresetCollection> favourites, std::shared_ptr<PresetCollectionGroup> group,
                   const std::atomic<bool>* closing_flag, int slot_count, int pause_ms = FolderObserver::default_pause_ms);
    ~PresetBrowser() override;

    /** Rebuilds the shown list; returns what the emission of on_list_changed returned. */
    bool update_presets();

    /** Ignored when a filter of the same name is there already; no rebuild. */
    void add_filter (std::shared_ptr<PresetFilter> filter);
    int index_of_filter (const juce::String& name) const;
    /** Puts the named filter into the slot unless it is in a slot already. */
    void enable_filter (int slot, const juce::String& name);
    juce::StringArray disabled_filter_names() const;
    /** A slot outside the list reads as the first filter; an empty slot gives null. */
    std::shared_ptr<PresetFilter> filter_in_slot (int slot) const;
    std::shared_ptr<PresetFilter> find_filter (const juce::String& name) const;

    void solo_in_slot (int slot, const juce::String& value);
    void toggle_in_slot (int slot, const juce::String& value);
    void clear_slot (int slot);

    /** Selects the pack (and, when asked, the folder) that holds the file. */
    void select_location_of (const juce::File& file, bool with_subfolder, bool clear_packs);
    void toggle_location_selection (int collection_index);

    const juce::Array<PresetInfo>& get_shown() const noexcept { return location.result; }
    /** The neighbours in the shown list, wrapping round; a file that is not shown gives the first
        (next) or the last (previous) entry. */
    juce::File next_preset (const juce::File& file) const;
    juce::File previous_preset (const juce::File& file) const;

    AllPresets all_presets;
    juce::Array<std::shared_ptr<PresetFilter>> filters;
    PresetSearch search;
    LocationSelection location;
    juce::Array<int> slots;
    Signal<> on_list_changed { "PresetBrowser::on_list_changed" };
    PresetSorter sorter;

private:
    int index_of_shown (const juce::File& file) const;
};

/** What the model does with its browser once made: sorts by name alone; adds the filters "PACK",
    "SUBDIR", one per tag group and "AUTHOR"; enables all but "SUBDIR" in the four slots; selects
    the user and factory presets. */
void set_up_browser (PresetBrowser& browser, const TagGroups& tag_groups);

} // namespace tessaron
