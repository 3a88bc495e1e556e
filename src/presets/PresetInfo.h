#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace tessaron
{

/** What the browser, the collections and the preset pages know about one preset file. Copies
    share one immutable record; the record of an unreadable file has every text empty. */
struct PresetInfo
{
    struct Info
    {
        juce::String name;
        juce::String author;
        juce::String pack;
        juce::String subdir;
        juce::String notes;
        juce::File file;
        juce::String location_key;
        juce::StringArray tags;
    };

    PresetInfo();
    explicit PresetInfo (std::shared_ptr<const Info> info_)
        : info (std::move (info_))
    {
    }

    const Info& operator*() const noexcept { return *info; }
    const Info* operator->() const noexcept { return info.get(); }
    bool is_valid() const noexcept { return info->name.isNotEmpty(); }
    bool shares_info_with (const PresetInfo& other) const noexcept { return info == other.info; }

private:
    std::shared_ptr<const Info> info;
};

struct PresetRoot
{
    juce::String name;
    juce::File folder;
};

struct PresetLocation
{
    juce::String root;
    juce::String pack;
    juce::StringArray subdirs;
    juce::String name;
};

const juce::String& no_subdirs_text(); // "<NO SUBDIRS>"
const juce::String& packs_root_name(); // "PACKS"

/** The preset file extensions, with their dot: ".tessaron" only. */
const juce::StringArray& preset_file_extensions();

/** Preset files larger than this are not read: a preset is a few hundred kilobytes at most. */
constexpr juce::int64 max_preset_file_size = 64 * 1024 * 1024;

PresetInfo read_preset_info (const juce::File& file);
PresetInfo make_preset_info (const juce::String& name, const juce::File& file, const juce::String& pack,
                             const juce::String& subdir, const juce::String& author, const juce::String& notes,
                             const juce::StringArray& tags);
PresetInfo empty_preset_info();

/** USER, FACTORY and PACKS, in this order: the first root holding a file claims it. */
std::vector<PresetRoot> preset_roots();

PresetLocation preset_location (const juce::File& file);
juce::String preset_location_key (const juce::File& file);
juce::String preset_display_text (const PresetInfo& info);

bool is_preset_file (const juce::File& file);
bool is_preset_drop (const juce::StringArray& paths);
juce::String strip_order_prefix (const juce::String& text);
juce::Array<juce::File> preset_menu_folders();

} // namespace tessaron
