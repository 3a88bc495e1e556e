#include "presets/PresetCollection.h"

#include "foundation/DataFolders.h"
#include "foundation/TheLog.h"
#include "presets/PresetInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tessaron
{

PresetCollection::PresetCollection (const juce::String& name_)
    : file (get_collections_dir().getChildFile (name_ + ".txt")), name (name_)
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

    keys.clear();

    if (file.existsAsFile())
        keys.addLines (file.loadFileAsString());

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
    // Hidden, so that no listing shows a half-written collection.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    const auto temp_file = temporary.getFile();
    const auto failed = [this] (const juce::String& what, const juce::String& reason)
    {
        return what + " " + file.getFullPathName() + ": " + reason;
    };

    {
        juce::FileOutputStream out (temp_file, 16384);

        if (! out.openedOk())
            return failed ("failed to open", out.getStatus().getErrorMessage());

        if (! out.writeText (keys.joinIntoString ("\n"), false, false, "\r\n"))
            return failed ("failed to write", out.getStatus().getErrorMessage());

        out.flush();

        if (out.getStatus().failed())
            return failed ("failed to write", out.getStatus().getErrorMessage());
    }

    // rename() replaces the target in one step; the temporary file object removes a leftover.
    if (std::rename (temp_file.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        return failed ("failed to replace", juce::String (std::strerror (errno)));

    return {};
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
    if (preset.getFullPathName().isEmpty())
        default_member = true;
    else
        keys.addIfNotAlreadyThere (preset_location_key (preset));

    return save();
}

bool PresetCollection::remove (const juce::File& preset)
{
    if (preset.getFullPathName().isEmpty())
        default_member = false;
    else
        keys.removeString (preset_location_key (preset));

    return save();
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
