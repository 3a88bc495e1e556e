/*
 * Turns preset files into shared records of name, author, pack, sub-folder, notes and tags, and
 * derives from a file's place on disk the key that collections store. Reading tries the file's
 * header properties first and parses the whole state tree only when these give nothing. Pack,
 * sub-folder and key all come from one walk up the folders to a known root, so a change to that
 * walk alters what the browser shows and which stored keys still match.
 */
#include "presets/PresetInfo.h"

#include "foundation/text/ArrayHelper.h"
#include "foundation/files/DataFolders.h"
#include "foundation/files/FileHelper.h"
#include "foundation/app/TheLog.h"
#include "state/StateFile.h"
#include "state/StateIds.h"

namespace tessaron
{

namespace
{
// The author a preset carries when its instrument state names none.
constexpr const char* unknown_author = "UNKNOWN HEROINE";
} // namespace

// Holds a default record instead of null, so fields can be read without a check.
PresetInfo::PresetInfo()
    : info (std::make_shared<const Info>())
{
}

// The text must stay upper case: read_preset_info upper-cases the sub-folder, and
// preset_display_text and the sub-folder ordering compare it exactly with this string.
const juce::String& no_subdirs_text()
{
    static const juce::String text ("<NO SUBDIRS>");
    return text;
}

const juce::String& packs_root_name()
{
    static const juce::String text ("PACKS");
    return text;
}

const juce::StringArray& preset_file_extensions()
{
    static const juce::StringArray extensions { preset_file_extension };
    return extensions;
}

PresetInfo empty_preset_info()
{
    return PresetInfo();
}

PresetInfo make_preset_info (const juce::String& name, const juce::File& file, const juce::String& pack,
                             const juce::String& subdir, const juce::String& author, const juce::String& notes,
                             const juce::StringArray& tags)
{
    // The record is filled while it can still be changed; once handed to PresetInfo it is const.
    // The location key is worked out once here, so it does not follow a later change of the data
    // folders.
    auto info = std::make_shared<PresetInfo::Info>();
    info->name = name;
    info->author = author;
    info->pack = pack;
    info->subdir = subdir;
    info->notes = notes;
    info->file = file;
    info->location_key = preset_location_key (file);
    info->tags = tags;
    return PresetInfo (std::move (info));
}

PresetInfo read_preset_info (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return empty_preset_info();

    const auto path = file.getFullPathName();
    juce::StringArray tags;
    juce::String author, notes;

    const auto full = read_header_properties (file,
                                              { ids::Q_TAGS.toString(), ids::Q_NOTES.toString(), ids::Q_AUTHOR.toString() });
    // The second attempt leaves out the notes, so a header that yields only tags and author still
    // avoids the full parse; the notes then stay empty. Both branches below call at() unchecked
    // and rely on a non-empty map holding every requested name.
    const auto brief = full.empty() ? read_header_properties (file, { ids::Q_TAGS.toString(), ids::Q_AUTHOR.toString() })
                                    : PropertyMap();

    if (! full.empty())
    {
        tags = var_to_string_array (full.at (ids::Q_TAGS.toString()));
        author = full.at (ids::Q_AUTHOR.toString()).toString();
        notes = full.at (ids::Q_NOTES.toString()).toString();
    }
    else if (! brief.empty())
    {
        tags = var_to_string_array (brief.at (ids::Q_TAGS.toString()));
        author = brief.at (ids::Q_AUTHOR.toString()).toString();
    }
    else
    {
        // The whole tree is read only from a file of sane size; the reader bounds its nesting.
        if (file.getSize() > max_preset_file_size)
        {
            log_static ("File has invalid format: " + path);
            return empty_preset_info();
        }

        bool ok = false;
        juce::String error;
        const auto tree = read_typed_tree_file (file, ids::qx4_Plugin, ok, error);

        if (! ok)
        {
            log_static ("File has invalid format: " + path);
            return empty_preset_info();
        }

        const auto parts = tree.getChildWithName (ids::PARTS);

        if (! parts.isValid())
        {
            log_static ("File has invalid data: " + path);
            return empty_preset_info();
        }

        const auto specific = parts.getChildWithName (ids::QX4_SPECIFIC_STATE);

        if (! specific.isValid())
        {
            log_static ("File does not contain metadata: " + path);
            return empty_preset_info();
        }

        tags = var_to_string_array (specific.getProperty (ids::TAG_LIST));
        // The fallback applies only when the property is absent; an author stored as empty text
        // stays empty.
        author = specific.getProperty (ids::AUTHOR_NAME, unknown_author).toString();
    }

    const auto location = preset_location (file);
    // Only the outermost folder becomes the sub-folder: a user preset in Bass/Deep is listed under
    // BASS. Tags and notes keep their letter case, unlike the other texts.
    const auto subdir = location.subdirs.isEmpty() ? no_subdirs_text() : location.subdirs[0];

    return make_preset_info (location.name.toUpperCase(), file, location.pack.toUpperCase(), subdir.toUpperCase(),
                             author.toUpperCase(), notes, tags);
}

// The names begin the location keys written to collection files, so renaming one would leave the
// stored keys without a match. The first root that contains a file wins.
std::vector<PresetRoot> preset_roots()
{
    // Looked up on every call: the folders are few, and a cached list would outlive a change of
    // the data folders.
    return { { "USER", get_user_presets_dir() },
             { "FACTORY", get_factory_presets_dir() },
             { packs_root_name(), get_packs_dir() } };
}

PresetLocation preset_location (const juce::File& file)
{
    PresetLocation location;
    location.name = sanitize_name (file.getFileNameWithoutExtension(), "PRESET").toUpperCase();

    for (const auto& root : preset_roots())
    {
        // Folder containment by path components, never by text prefix ("USER PRESETS 2" is not
        // inside "USER PRESETS").
        if (! file.isAChildOf (root.folder))
            continue;

        location.root = root.name;

        // Walking upwards and inserting at the front leaves the outermost folder first. The isRoot
        // test ends the walk should the root folder never compare equal.
        for (auto folder = file.getParentDirectory(); folder != root.folder && ! folder.isRoot();
             folder = folder.getParentDirectory())
            location.subdirs.insert (0, folder.getFileName());

        location.pack = root.name;

        // For Alpha/Bass/One below the packs folder, the pack becomes Alpha and Bass remains as
        // sub-folder. A file lying directly in the packs folder keeps "PACKS" as its pack.
        if (root.name == packs_root_name() && ! location.subdirs.isEmpty())
        {
            location.pack = location.subdirs[0];
            location.subdirs.remove (0);
        }

        break;
    }

    return location;
}

// Alpha/Bass/One below the packs folder gives "PACKS:Alpha:Bass:ONE" plus the extension. Folders
// keep their letter case while the name is upper-cased. The root's own path is not part of the
// key, so keys survive a move of the data folders; a file outside the roots is known by its full
// path.
juce::String preset_location_key (const juce::File& file)
{
    const auto location = preset_location (file);

    if (location.root.isEmpty())
        return file.getFullPathName();

    auto key = location.root + ":";

    if (location.root == packs_root_name())
        key << location.pack << ":";

    for (const auto& folder : location.subdirs)
        key << folder << ":";

    return key + location.name + file.getFileExtension();
}

juce::String preset_display_text (const PresetInfo& info)
{
    auto text = info->pack;

    if (info->subdir != no_subdirs_text())
        text << " - " << info->subdir;

    text << ":   " << info->name << info->file.getFileExtension();

    if (info->author.isNotEmpty())
        text << " (by " << info->author << ")";

    return text;
}

bool is_preset_file (const juce::File& file)
{
    // The extension is compared with letter case counting.
    return file != juce::File() && file.existsAsFile() && preset_file_extensions().contains (file.getFileExtension(), false);
}

bool is_preset_drop (const juce::StringArray& paths)
{
    // Only the first path decides. It is tested for being absolute before a juce::File is made, as
    // that constructor expects an absolute path.
    return ! paths.isEmpty() && juce::File::isAbsolutePath (paths[0]) && is_preset_file (juce::File (paths[0]));
}

juce::String strip_order_prefix (const juce::String& text)
{
    // "01 Bass" becomes "Bass". The third character is dropped whatever it is, and the length test
    // leaves at least one character over.
    if (text.length() > 3 && text.substring (0, 2).containsOnly ("0123456789_"))
        return text.substring (3);

    return text;
}

juce::Array<juce::File> preset_menu_folders()
{
    juce::Array<juce::File> folders { get_user_presets_dir(), get_factory_data_dir().getChildFile ("FACTORY") };
    // Each pack gets its own entry after the user and factory folders; the packs folder itself is
    // not listed.
    folders.addArray (FileHelper::list_subfolders_sorted (get_packs_dir()));
    return folders;
}

} // namespace tessaron
