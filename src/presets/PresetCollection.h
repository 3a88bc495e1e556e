#pragma once

#include "foundation/signals/Signal.h"
#include "presets/FileObserver.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace tessaron
{

/** A named set of presets kept as a text file of location keys, one a line, in the user's
    Collections folder. Keys compare exactly with a preset file's location key. */
struct PresetCollection
{
    /** The file is the Collections folder's "<name>.txt"; nothing is read yet. */
    explicit PresetCollection (const juce::String& name);

    /** Reads the keys from the file; a missing or unreadable file reads as no keys. A change that
        could not be written yet is written first (merged into the file as it is then), and is
        kept (not replaced by the file's keys) while it still cannot be. Returns false in that
        case. */
    bool reload();

    /** Writes the keys whole (CR LF between lines, none after the last) under the file's lock,
        through a hidden temporary file renamed over the collection file. On failure the old file
        stays, the keys keep the change, an error is logged and false is returned; the keys are
        written again at the next save or reload. */
    bool save();

    /** An empty path answers default_member. */
    bool contains (const juce::File& preset, bool reload_first);
    bool contains_key (const juce::String& key) const { return keys.contains (key); }

    /** Adds or removes one member in the file as it is on disk now: under the file's lock the
        file is read, the change merged in and the result written, so members another instance
        wrote meanwhile stay. An empty path sets or clears default_member; either way the file
        is written and the result of that write returned. A change that could not be written is
        kept and merged again at the next write or reload. */
    bool add (const juce::File& preset);
    bool remove (const juce::File& preset);
    /** Adds or removes, then signals (file, true) whether or not the write succeeded. */
    bool set_member (const juce::File& preset, bool member);
    bool toggle_member (const juce::File& preset);

    /** True while the keys hold a change the file does not have. */
    bool has_unsaved_change() const noexcept { return unsaved || ! pending.empty(); }

    juce::File file;
    juce::String name;
    juce::StringArray keys;
    Signal<juce::File, bool> on_change { "PresetCollection::on_change" };
    bool default_member = false;

private:
    /** Empty on success, else what went wrong. */
    juce::String write_keys() const;
    /** Reads the file, applies the pending changes and writes the result, all under the file's
        lock; the keys become the merged list either way. Empty on success. */
    juce::String merge_pending();
    bool change_member (const juce::File& preset, bool member);

    /** Member changes (key, member) not yet in the file, oldest first. */
    std::vector<std::pair<juce::String, bool>> pending;
    bool unsaved = false;
};

/** The collections of the user, their Collections folder watched for edits made elsewhere; relays
    every change as the name of the collection. The favourites are the collection "FAVED". */
class PresetCollectionGroup : public Receiver
{
public:
    /** The flag is the owner's closing flag, handed to the folder observer. */
    explicit PresetCollectionGroup (const std::atomic<bool>* closing_flag, int pause_ms = FolderObserver::default_pause_ms);
    ~PresetCollectionGroup() override;

    /** Makes sure the favourites exist. */
    void load();

    int index_of_faved() const;
    std::shared_ptr<PresetCollection> get_favourites() const;
    /** Null outside the list. */
    std::shared_ptr<PresetCollection> get_collection (int index) const;
    int get_num_collections() const noexcept { return collections.size(); }

    /** A preset's file got a new name: the new file becomes a member exactly where the old one
        was, and the old one a member nowhere. Returns false when a collection could not be
        written (its change is kept in memory and written later). */
    bool move_membership (const juce::File& old_file, const juce::File& new_file);
    /** Removes the preset from every collection, without a signal. */
    bool remove_everywhere (const juce::File& preset);

    void on_collection_file_changed (const juce::File& changed);

    Signal<juce::String> on_change { "PresetCollectionGroup::on_change" };

    static const juce::String& faved_name(); // "FAVED"

private:
    juce::Array<std::shared_ptr<PresetCollection>> collections;
    FolderObserver observer;
};

} // namespace tessaron
