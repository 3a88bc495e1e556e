/*
 * Turns the full set of presets into the ordered list that is shown. update_presets() runs the
 * chain: the filters in the slots work one after another on the list before them, then the text
 * search, then the chosen collections, and the sorter orders the last result in place. The stages
 * keep their results as members and the next stage reads them by reference, so a changed selection
 * has no effect until the chain runs again. Slots hold indices into the filter list, with -1 for
 * an empty slot.
 */
#include "presets/PresetBrowser.h"

#include "foundation/files/FileHelper.h"

#include <unordered_set>
#include <vector>

namespace tessaron
{

namespace
{
using KeySet = std::unordered_set<juce::String>;

KeySet key_set (const juce::StringArray& keys)
{
    return KeySet (keys.begin(), keys.end());
}

// Compares runs of digits by their value and ignores case, so "Pad 2" comes before "Pad 10", and
// names that differ only in case count as equal.
int compare_natural (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false);
}

/** A bottom-up merge sort. The natural comparison of names is not a strict weak order for
        every set of names, and with such a comparison the standard sorts may run past the ends of
        the range; this one only ever copies whole entries between two buffers. */
template <typename Less>
void merge_sort (juce::Array<PresetInfo>& list, Less less)
{
    const int n = list.size();

    if (n < 2)
        return;

    // Both buffers have the full size from the start, since the passes write by index and never
    // grow them.
    std::vector<PresetInfo> entries (list.begin(), list.end());
    std::vector<PresetInfo> buffer (entries.size());

    // After the pass for a given width, the runs of twice that width are sorted. Five entries take
    // three passes, with widths 1, 2 and 4.
    for (int width = 1; width < n; width *= 2)
    {
        for (int left = 0; left < n; left += 2 * width)
        {
            // Both ends are clamped to n, because the last runs may be short or missing. With n =
            // 5 and width = 2, the block at left = 4 gets mid = right = 5, so its right run is
            // empty and the entry is just copied over.
            const int mid = juce::jmin (left + width, n);
            const int right = juce::jmin (left + 2 * width, n);
            int i = left, j = mid, k = left;

            // The right entry goes first only when it is strictly less. On a tie the left one
            // wins, which keeps the sort stable: presets equal in every enabled key stay in the
            // order they came in.
            while (i < mid && j < right)
                buffer[(size_t) k++] = less (entries[(size_t) j], entries[(size_t) i]) ? entries[(size_t) j++]
                                                                                       : entries[(size_t) i++];
            while (i < mid)
                buffer[(size_t) k++] = entries[(size_t) i++];
            while (j < right)
                buffer[(size_t) k++] = entries[(size_t) j++];
        }

        // The merged runs become the source of the next pass, so after the last pass the sorted
        // list is in entries.
        entries.swap (buffer);
    }

    for (int i = 0; i < n; ++i)
        list.getReference (i) = std::move (entries[(size_t) i]);
}

// Gives the order of two presets: favourites come first if enabled, then the first enabled key
// that differs decides, in the order pack, subfolder, author, name. is_favourite is passed in so
// that sort() can use a prepared set while compare() asks the collection directly.
bool compare_with (const PresetSorter& sorter, const PresetInfo& a, const PresetInfo& b,
                   const std::function<bool (const PresetInfo&)>& is_favourite)
{
    if (sorter.by_favourites)
    {
        const bool fa = is_favourite (a), fb = is_favourite (b);

        if (fa != fb)
            return fa;
    }

    // A disabled key sets c to 0 and so counts as a tie. The || chain below stops at the first key
    // that differs, leaving that key's result in c.
    const auto by = [&] (bool enabled, const juce::String& x, const juce::String& y, int& c) {
        c = enabled ? compare_natural (x, y) : 0;
        return c != 0;
    };

    int c = 0;

    if (by (sorter.by_pack, a->pack, b->pack, c) || by (sorter.by_subfolder, a->subdir, b->subdir, c)
        || by (sorter.by_author, a->author, b->author, c) || by (sorter.by_name, a->name, b->name, c))
        return c < 0;

    return false;
}
} // namespace

//==============================================================================
void PresetSearch::apply (const juce::Array<PresetInfo>& input)
{
    if (! is_active() || text.isEmpty())
    {
        result = input;
        return;
    }

    // Matches are gathered in a separate list, so result is replaced only once input has been read
    // to the end.
    juce::Array<PresetInfo> found;

    const auto in = [this] (const juce::String& field) { return field.containsIgnoreCase (text); };
    const auto in_any_tag = [&in] (const juce::StringArray& tags) {
        for (const auto& tag : tags)
            if (in (tag))
                return true;

        return false;
    };

    for (const auto& preset : input)
        if ((in_name && in (preset->name)) || (in_notes && in (preset->notes)) || (in_author && in (preset->author))
            || (in_tags && in_any_tag (preset->tags)))
            found.add (preset);

    result.swapWith (found);
}

//==============================================================================
void LocationSelection::apply (const juce::Array<PresetInfo>& input)
{
    if (selected.isEmpty() || collections == nullptr)
    {
        result = input;
        return;
    }

    // Each selected collection is read from its file once per application, so an edit made on
    // disk shows at the next rebuild without a read per preset.
    std::vector<KeySet> members;

    // An index without a collection adds no key set. If none of the selected indices has one, the
    // result is empty, unlike the case of no selection, which lets everything through.
    for (const int index : selected)
    {
        if (auto collection = collections->get_collection (index))
        {
            collection->reload();
            members.push_back (key_set (collection->keys));
        }
    }

    juce::Array<PresetInfo> found;

    for (const auto& preset : input)
    {
        for (const auto& keys : members)
        {
            if (keys.count (preset->location_key) > 0)
            {
                found.add (preset);
                // One match is enough: a preset that is in several selected collections is listed
                // once.
                break;
            }
        }
    }

    result.swapWith (found);
}

//==============================================================================
void PresetSorter::sort (juce::Array<PresetInfo>& list)
{
    // With no key to sort by, the list keeps the order it arrived in.
    if (! has_key())
        return;

    if (favourites != nullptr)
        favourites->reload();

    // The favourites' keys looked up through a hash set: one lookup per comparison side.
    const auto faved = favourites != nullptr ? key_set (favourites->keys) : KeySet();
    // The lambda refers to the local set, which outlives the sort below. Without a favourites
    // collection the set is empty, so no preset counts as a favourite and the other keys decide.
    const std::function<bool (const PresetInfo&)> is_favourite = [&faved] (const PresetInfo& p) {
        return faved.count (p->location_key) > 0;
    };

    merge_sort (list, [this, &is_favourite] (const PresetInfo& a, const PresetInfo& b) {
        return compare_with (*this, a, b, is_favourite);
    });
}

// Compares a single pair against the favourites as they are in memory; unlike sort(), it does not
// reload them first.
bool PresetSorter::compare (const PresetInfo& a, const PresetInfo& b) const
{
    return compare_with (*this, a, b, [this] (const PresetInfo& p) {
        return favourites != nullptr && favourites->contains_key (p->location_key);
    });
}

//==============================================================================
PresetBrowser::PresetBrowser (std::shared_ptr<PresetCollection> favourites, std::shared_ptr<PresetCollectionGroup> group,
                              const std::atomic<bool>* closing_flag, int slot_count, int pause_ms)
    : all_presets (closing_flag, pause_ms)
{
    location.collections = std::move (group);
    sorter.favourites = std::move (favourites);

    all_presets.on_change.connect (this, [this] { update_presets(); });
    update_presets();

    for (int i = 0; i < slot_count; ++i)
        slots.add (-1);
}

PresetBrowser::~PresetBrowser()
{
    // The callback connected in the constructor captures this and works on the filters, slots and
    // sorter, so the connection is cut before those members are destroyed.
    disconnect();
}

bool PresetBrowser::update_presets()
{
    // Points at the latest result, so lists are not copied between stages. With all slots empty,
    // the search reads the full set directly.
    const juce::Array<PresetInfo>* current = &all_presets.get_presets();

    for (const int index : slots)
    {
        if (auto* filter = index >= 0 ? filters[index].get() : nullptr)
        {
            filter->apply (*current);
            current = &filter->result;
        }
    }

    search.apply (*current);
    location.apply (search.result);
    sorter.sort (location.result);

    return on_list_changed.emit();
}

void PresetBrowser::add_filter (std::shared_ptr<PresetFilter> filter)
{
    // Names serve as the lookup key, so a second filter of the same name is ignored. New filters
    // go at the end, which keeps the indices already held in the slots valid.
    if (filter != nullptr && index_of_filter (filter->name) < 0)
        filters.add (std::move (filter));
}

int PresetBrowser::index_of_filter (const juce::String& name) const
{
    for (int i = 0; i < filters.size(); ++i)
        if (filters.getReference (i)->name == name)
            return i;

    return -1;
}

std::shared_ptr<PresetFilter> PresetBrowser::find_filter (const juce::String& name) const
{
    // For an unknown name the index is -1, and juce::Array answers an index out of range with a
    // default value, here a null pointer.
    return filters[index_of_filter (name)];
}

void PresetBrowser::enable_filter (int slot, const juce::String& name)
{
    const int index = index_of_filter (name);

    // A filter already in a slot stays there and nothing is rebuilt. In two slots it could be
    // handed its own result as input.
    if (slots.contains (index))
        return;

    slots.set (slot, index);
    update_presets();
}

// Lists the names in the order the filters were added; set_up_browser() relies on that order when
// it picks by position.
juce::StringArray PresetBrowser::disabled_filter_names() const
{
    juce::StringArray names;

    for (int i = 0; i < filters.size(); ++i)
        if (! slots.contains (i))
            names.add (filters.getReference (i)->name);

    return names;
}

std::shared_ptr<PresetFilter> PresetBrowser::filter_in_slot (int slot) const
{
    const int index = juce::isPositiveAndBelow (slot, slots.size()) ? slots[slot] : 0;
    return index < 0 ? nullptr : filters[index];
}

void PresetBrowser::solo_in_slot (int slot, const juce::String& value)
{
    if (auto filter = filter_in_slot (slot))
    {
        filter->solo (value);
        update_presets();
    }
}

void PresetBrowser::toggle_in_slot (int slot, const juce::String& value)
{
    if (auto filter = filter_in_slot (slot))
    {
        filter->toggle (value);
        update_presets();
    }
}

void PresetBrowser::clear_slot (int slot)
{
    if (auto filter = filter_in_slot (slot))
    {
        filter->clear_selection();
        update_presets();
    }
}

void PresetBrowser::select_location_of (const juce::File& file, bool with_subfolder, bool clear_packs)
{
    PresetRoot root;
    bool found = false;

    // The first root that contains the file wins. If there is none, the method returns with
    // selections and list unchanged.
    for (const auto& candidate : preset_roots())
    {
        if (file.isAChildOf (candidate.folder))
        {
            root = candidate;
            found = true;
            break;
        }
    }

    const auto pack_filter = find_filter ("PACK");

    if (! found || pack_filter == nullptr)
        return;

    if (clear_packs)
        pack_filter->clear_selection();

    // The root's own name is the value to select, and it also remains the value for a file in the
    // packs root whose folder matches none of the choices.
    auto value = root.name;

    if (root.name == packs_root_name())
    {
        // The choices are the pack folders' names in upper case: the folder on disk is matched
        // without regard to case, as the preset's own pack name was made.
        const auto pack_folder = FileHelper::get_top_subfolder_name (root.folder, file);

        for (const auto& choice : pack_filter->choices)
        {
            if (pack_folder.isNotEmpty() && choice.equalsIgnoreCase (pack_folder))
            {
                value = choice;
                break;
            }
        }
    }

    pack_filter->selected.addIfNotAlreadyThere (value);

    if (with_subfolder)
    {
        if (const auto subdir_filter = find_filter ("SUBDIR"))
        {
            const auto parent = file.getParentDirectory();
            // Only the file's immediate parent counts: for "Bass/Deep/x" below the root the value
            // is "DEEP". The selection narrows the list only while the subfolder filter is in a
            // slot.
            subdir_filter->selected.addIfNotAlreadyThere (parent == root.folder ? no_subdirs_text()
                                                                                : parent.getFileName().toUpperCase());
        }
    }

    update_presets();
}

void PresetBrowser::toggle_location_selection (int collection_index)
{
    const int count = location.collections != nullptr ? location.collections->get_num_collections() : 0;

    // An index out of range, or a missing collection group, leaves the selection as it was; the
    // list is rebuilt all the same.
    if (juce::isPositiveAndBelow (collection_index, count))
    {
        if (location.is_selected (collection_index))
            location.selected.removeAllInstancesOf (collection_index);
        else
            location.selected.add (collection_index);
    }

    update_presets();
}

int PresetBrowser::index_of_shown (const juce::File& file) const
{
    const auto& shown = get_shown();

    for (int i = 0; i < shown.size(); ++i)
        if (shown.getReference (i)->file == file)
            return i;

    return -1;
}

juce::File PresetBrowser::next_preset (const juce::File& file) const
{
    const auto& shown = get_shown();

    if (shown.isEmpty())
        return {};

    // A file that is not shown has index -1, so the step leads to the first preset. After the last
    // one it wraps: with three shown, 2 + 1 equals the size and gives 0.
    const int next = index_of_shown (file) + 1;
    return shown.getReference (next == shown.size() ? 0 : next)->file;
}

juce::File PresetBrowser::previous_preset (const juce::File& file) const
{
    const auto& shown = get_shown();

    if (shown.isEmpty())
        return {};

    const int previous = index_of_shown (file) - 1;
    // Both the first preset (0 - 1 = -1) and a file that is not shown (-1 - 1 = -2) lead to the
    // last entry.
    return shown.getReference (previous < 0 ? shown.size() - 1 : previous)->file;
}

//==============================================================================
void set_up_browser (PresetBrowser& browser, const TagGroups& tag_groups)
{
    browser.sorter.by_subfolder = ! browser.sorter.by_subfolder;
    browser.update_presets();

    browser.add_filter (make_pack_filter ("PACK"));
    browser.add_filter (make_subdir_filter ("SUBDIR"));
    for (const auto& group : tag_groups.groups)
        browser.add_filter (make_tag_group_filter (group));
    browser.add_filter (make_author_filter ("AUTHOR"));

    browser.enable_filter (0, browser.disabled_filter_names()[0]);
    // Position 0 is now "SUBDIR", which is passed over and stays disabled. Each call removes the
    // name it enables, so position 1 moves on: three tag groups fill slots 1 to 3, while with two
    // groups slot 3 gets "AUTHOR".
    for (int slot = 1; slot <= 3; ++slot)
        browser.enable_filter (slot, browser.disabled_filter_names()[1]);

    if (auto first = browser.filter_in_slot (0))
    {
        // These write to the selection directly, which does not rebuild the list; the single
        // update at the end covers both.
        first->selected.addIfNotAlreadyThere ("USER");
        first->selected.addIfNotAlreadyThere ("FACTORY");
    }

    browser.update_presets();
}

} // namespace tessaron
