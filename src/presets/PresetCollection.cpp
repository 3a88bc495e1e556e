#include "presets/PresetCollection.h"

#include "foundation/files/DataFolders.h"
#include "foundation/app/TheLog.h"
#include "foundation/files/UserFile.h"
#include "presets/PresetInfo.h"


namespace tessaron
{

PresetCollection::PresetCollection (const juce::String& name_)
    : file (get_collections_dir().getChildFile (name_ + ".txt")),
      name (name_)
{
}

bool PresetCollection::reload()
{
    // A member the user chose is never dropped for want of a write: the change goes to disk
    // first, and while it cannot, the keys in memory stay as they are. The failure was logged
    // when it happened; a rebuild of the browser retries quietly.
    if (unsaved)
    {
        if (write_keys().isNotEmpty())
            return false;

        unsaved = false;
    }

    if (! pending.empty())
        return merge_pending().isEmpty();

    juce::String text;

    if (! read_whole_text (file, text))
        return true; // keeps the keys: an unreadable file is no reason to forget them

    keys.clear();
    keys.addLines (text);
    return true;
}

bool PresetCollection::save()
{
    const auto error = write_keys();
    unsaved = error.isNotEmpty();

    if (unsaved)
        log_static_error ("Can't save collection " + name + " - " + error);

    return ! unsaved;
}

juce::String PresetCollection::write_keys() const
{
    juce::String error;

    if (! with_file_lock (file, [&] { error = replace_file_atomically (file, keys.joinIntoString ("\n")); }))
        error = "the file " + file.getFullPathName() + " is locked by another program";

    return error;
}

juce::String PresetCollection::merge_pending()
{
    juce::String error;

    const auto apply = [this] (juce::StringArray& list) {
        for (const auto& [key, member] : pending)
        {
            if (member)
                list.addIfNotAlreadyThere (key);
            else
                list.removeString (key);
        }
    };

    const bool locked = with_file_lock (file, [&] {
        juce::String text;

        if (! read_whole_text (file, text))
        {
            // Never written over: what it holds is not known.
            error = "failed to read " + file.getFullPathName();
            apply (keys);
            return;
        }

        juce::StringArray merged;
        merged.addLines (text);
        apply (merged);
        error = replace_file_atomically (file, merged.joinIntoString ("\n"));
        keys = merged;

        if (error.isEmpty())
            pending.clear();
    });

    if (! locked)
    {
        error = "the file " + file.getFullPathName() + " is locked by another program";
        apply (keys);
    }

    return error;
}

bool PresetCollection::change_member (const juce::File& preset, bool member)
{
    if (preset.getFullPathName().isEmpty())
    {
        default_member = member;
    }
    else
    {
        const auto key = preset_location_key (preset);
        pending.emplace_back (key, member);

        // Shown at once, whatever the file says when it can be merged.
        if (member)
            keys.addIfNotAlreadyThere (key);
        else
            keys.removeString (key);
    }

    if (unsaved && write_keys().isEmpty())
        unsaved = false;

    const auto error = unsaved ? juce::String ("earlier keys not written") : merge_pending();

    if (error.isEmpty())
        return true;

    log_static_error ("Can't save collection " + name + " - " + error);
    return false;
}

bool PresetCollection::contains (const juce::File& preset, bool reload_first)
{
    if (reload_first)
        reload();

    if (preset.getFullPathName().isEmpty())
        return default_member;

    return keys.contains (preset_location_key (preset));
}

bool PresetCollection::add (const juce::File& preset)
{
    return change_member (preset, true);
}

bool PresetCollection::remove (const juce::File& preset)
{
    return change_member (preset, false);
}

bool PresetCollection::set_member (const juce::File& preset, bool member)
{
    const bool saved = member ? add (preset) : remove (preset);
    on_change.emit (preset, true);
    return saved;
}

bool PresetCollection::toggle_member (const juce::File& preset)
{
    return set_member (preset, ! contains (preset, true));
}

//==============================================================================
const juce::String& PresetCollectionGroup::faved_name()
{
    static const juce::String text ("FAVED");
    return text;
}

PresetCollectionGroup::PresetCollectionGroup (const std::atomic<bool>* closing_flag, int pause_ms)
    : observer (closing_flag, pause_ms)
{
    observer.add_folder (get_collections_dir());
    observer._on_file_changed.connect (this, [this] (juce::File changed) { on_collection_file_changed (changed); });
}

PresetCollectionGroup::~PresetCollectionGroup()
{
    disconnect();
}

void PresetCollectionGroup::load()
{
    if (index_of_faved() != -1)
        return;

    auto faved = std::make_shared<PresetCollection> (faved_name());
    collections.add (faved);
    faved->on_change.connect (this, [this, name = faved->name] (juce::File, bool) { on_change.emit (name); });
}

int PresetCollectionGroup::index_of_faved() const
{
    for (int i = 0; i < collections.size(); ++i)
        if (collections.getReference (i)->name == faved_name())
            return i;

    return -1;
}

std::shared_ptr<PresetCollection> PresetCollectionGroup::get_favourites() const
{
    return get_collection (index_of_faved());
}

std::shared_ptr<PresetCollection> PresetCollectionGroup::get_collection (int index) const
{
    return juce::isPositiveAndBelow (index, collections.size()) ? collections.getReference (index) : nullptr;
}

bool PresetCollectionGroup::move_membership (const juce::File& old_file, const juce::File& new_file)
{
    bool saved = true;

    for (const auto& collection : collections)
        saved = collection->set_member (new_file, collection->contains (old_file, true)) && saved;

    // A new name that keeps the key (letter case only, or characters a preset name cannot hold)
    // names the same member: removing the old key would drop the one just kept.
    if (preset_location_key (old_file) != preset_location_key (new_file))
        saved = remove_everywhere (old_file) && saved;

    return saved;
}

bool PresetCollectionGroup::remove_everywhere (const juce::File& preset)
{
    bool saved = true;

    for (const auto& collection : collections)
        saved = collection->remove (preset) && saved;

    return saved;
}

void PresetCollectionGroup::on_collection_file_changed (const juce::File& changed)
{
    // A copy: a subscriber may add a collection while it hears of this one.
    const auto current = collections;

    for (const auto& collection : current)
    {
        if (collection->file == changed)
        {
            collection->reload();
            on_change.emit (collection->name);
        }
    }
}

} // namespace tessaron
