#include "presets/Packs.h"

#include "foundation/DataFolders.h"
#include "foundation/FileHelper.h"
#include "foundation/TheLog.h"
#include "foundation/ToString.h"

#include <vector>

namespace tessaron
{

namespace
{
    constexpr int pack_compression_level = 7;
    constexpr int pack_write_buffer_bytes = 16384;
    const juce::String mac_resource_folder = "__MACOSX";

    // Blanks, dots, separators and control characters at the ends or inside a name would make it
    // hidden, a path, or the folder itself or its parent.
    juce::String clean_pack_name (const juce::String& text)
    {
        juce::String cleaned;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':')
                continue;

            cleaned << juce::String::charToString (c);
        }

        return cleaned.trimCharactersAtStart (" \t.").trimCharactersAtEnd (" \t.");
    }

    /** Removes the folder it was given, with everything inside, when it goes out of scope. */
    struct FolderRemover
    {
        explicit FolderRemover (juce::File f) : folder (std::move (f)) {}
        ~FolderRemover() { folder.deleteRecursively(); }

        FolderRemover (const FolderRemover&) = delete;
        FolderRemover& operator= (const FolderRemover&) = delete;

        const juce::File folder;
    };

    // Every failure is logged as well as returned.
    PackResult failed (const juce::String& error)
    {
        log_static_error (error);
        return { {}, error };
    }

    // Entry names as the extraction reads them: a backslash separates folders, too.
    juce::String entry_path (const juce::ZipFile::ZipEntry& entry)
    {
        return entry.filename.replaceCharacter ('\\', '/');
    }

    bool is_folder_entry (const juce::String& path)
    {
        return path.endsWithChar ('/');
    }

    bool is_mac_resource_entry (const juce::String& path)
    {
        return path == mac_resource_folder || path.startsWith (mac_resource_folder + "/");
    }

    bool is_preset_entry (const juce::String& path)
    {
        for (const auto& extension : preset_file_extensions())
            if (FileHelper::matches_wildcard (path, "*" + extension))
                return true;

        return false;
    }

    juce::String mb (juce::int64 bytes)
    {
        return juce::String (bytes / (1024 * 1024)) + " MB";
    }

    // Reads the entry's data to the end, but never more than one byte past its declared size: a
    // forged size cannot make the extraction write more than the limits allowed.
    bool unpacks_to_declared_size (juce::ZipFile& zip, int index, juce::int64 declared)
    {
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

        if (in == nullptr)
            return false;

        juce::HeapBlock<char> buffer (65536);
        juce::int64 total = 0;

        while (total <= declared)
        {
            const auto wanted = (int) juce::jmin ((juce::int64) 65536, declared + 1 - total);
            const auto got = in->read (buffer.get(), wanted);

            if (got <= 0)
                break;

            total += got;
        }

        return total == declared;
    }

    struct Plan
    {
        std::vector<int> entries;
        juce::String error;
    };

    // Decides, before anything is written, which entries to extract; any entry that may not be
    // extracted refuses the whole pack.
    Plan check_archive (juce::ZipFile& zip, const juce::File& destination, const juce::String& pack_name,
                        const PackLimits& limits)
    {
        Plan plan;
        const auto fail = [&plan] (const juce::String& error) { plan.entries.clear(); plan.error = error; return plan; };
        const auto count = zip.getNumEntries();

        if (count > limits.max_entries)
            return fail ("The pack '" + pack_name + "' holds too many entries: " + juce::String (count)
                         + ", at most " + juce::String (limits.max_entries) + " are accepted.");

        juce::int64 total = 0;
        int presets = 0;

        for (int i = 0; i < count; ++i)
        {
            const auto& entry = *zip.getEntry (i);
            const auto path = entry_path (entry);

            if (path.isEmpty() || is_mac_resource_entry (path))
                continue;

            if (! destination.getChildFile (path).isAChildOf (destination))
                return fail ("The pack '" + pack_name + "' holds the entry '" + entry.filename
                             + "', which points outside the pack's folder.");

            if (entry.isSymbolicLink)
                return fail ("The pack '" + pack_name + "' holds the entry '" + entry.filename
                             + "', which is a symbolic link.");

            if (is_folder_entry (path))
            {
                plan.entries.push_back (i);
                continue;
            }

            if (! is_preset_entry (path))
                return fail ("The pack '" + pack_name + "' holds the entry '" + entry.filename
                             + "', which is not a preset file.");

            if (entry.uncompressedSize > limits.max_entry_bytes)
                return fail ("The pack '" + pack_name + "' holds the entry '" + entry.filename
                             + "', which unpacks to more than " + mb (limits.max_entry_bytes) + ".");

            total += entry.uncompressedSize;

            if (total > limits.max_total_bytes)
                return fail ("The pack '" + pack_name + "' unpacks to more than " + mb (limits.max_total_bytes) + ".");

            plan.entries.push_back (i);
            ++presets;
        }

        if (presets == 0)
            return fail ("The pack '" + pack_name + "' holds no preset.");

        for (const auto index : plan.entries)
        {
            const auto& entry = *zip.getEntry (index);

            if (! is_folder_entry (entry_path (entry)) && ! unpacks_to_declared_size (zip, index, entry.uncompressedSize))
                return fail ("The pack '" + pack_name + "' is damaged: the entry '" + entry.filename
                             + "' does not unpack to its declared size.");
        }

        return plan;
    }

    juce::int64 clock_now()
    {
        return juce::Time::currentTimeMillis();
    }
} // namespace

//==============================================================================
bool is_pack_file (const juce::File& file)
{
    return file != juce::File() && file.existsAsFile()
           && file.getFileExtension().equalsIgnoreCase (pack_file_extension);
}

bool is_pack_drop (const juce::StringArray& paths)
{
    return is_pack_path (paths.isEmpty() ? juce::String() : paths[0]);
}

bool is_pack_path (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return false;

    return is_pack_file (juce::File (path));
}

juce::String pack_folder_name (const juce::File& pack_file)
{
    return clean_pack_name (pack_file.getFileNameWithoutExtension().toUpperCase());
}

//==============================================================================
PackResult create_pack (const juce::File& folder)
{
    if (! folder.isDirectory())
        return failed ("This is not a directory of presets.");

    log_static ("Create pack: collect presets...");
    const auto presets = FileHelper::find_files_matching (folder, preset_file_extensions());

    if (presets.isEmpty())
        return failed ("The directory does not contain any preset.");

    log_static ("Create pack: create temp dir for the pack ...");
    auto name = clean_pack_name (folder.getFileName());

    if (name.isEmpty())
        name = "PACK";

    // A folder of its own, never one that was there before: only what this call made is removed.
    const auto rendered = get_rendered_wavs_dir();
    const auto temp = rendered.getNonexistentChildFile (name + " pack in progress", {}, false);

    if (! temp.createDirectory() || ! temp.isDirectory())
        return failed ("Can't create the directory for the pack: " + temp.getFullPathName());

    const FolderRemover remove_temp (temp);

    log_static ("Create pack: iterate presets ...");

    for (const auto& path : presets)
    {
        const juce::File preset (path);
        const auto top = FileHelper::get_top_subfolder_name (folder, preset);
        const auto target = top.isEmpty() ? temp : temp.getChildFile (top);

        if (! target.isDirectory())
            target.createDirectory();

        if (! target.isDirectory())
            return failed ("Can't create the sub-directory for the pack: " + target.getFullPathName());

        const auto destination = target.getChildFile (preset.getFileName());

        if (destination.exists())
            return failed ("Duplicate preset file name: " + destination.getFullPathName());

        if (! preset.copyFileTo (destination))
            return failed ("Can't copy the preset " + preset.getFullPathName() + " into the pack.");
    }

    log_static ("Create pack: create zipfile ...");
    juce::ZipFile::Builder builder;

    for (const auto& entry : juce::RangedDirectoryIterator (temp, true, "*",
                                                            juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                            juce::File::FollowSymlinks::no))
        builder.addFile (entry.getFile(), pack_compression_level, entry.getFile().getRelativePathFrom (temp));

    log_static ("Create pack: write zipfile ...");
    const auto pack_file = rendered.getChildFile (name + pack_file_extension);

    // Written beside its place and moved there once complete: a pack that fails half-way never
    // stands under the pack's name, and an older pack of that name survives the failure.
    const juce::TemporaryFile written (pack_file);
    {
        juce::FileOutputStream out (written.getFile(), pack_write_buffer_bytes);

        if (out.failedToOpen())
            return failed ("Can't save " + pack_file.getFullPathName());

        if (! builder.writeToStream (out, nullptr))
            return failed ("Can't zip " + pack_file.getFullPathName());

        out.flush();

        if (out.getStatus().failed())
            return failed ("Can't zip " + pack_file.getFullPathName());
    }

    if (! written.overwriteTargetFileWithTemporary())
        return failed ("Can't save " + pack_file.getFullPathName());

    log_static ("Create pack: cleanup ...");
    return { pack_file, {} };
}

//==============================================================================
juce::String install_pack (const juce::File& file, const PackLimits& limits)
{
    const auto report = [] (const juce::String& error)
    {
        log_static_error (error);
        return error;
    };

    if (! is_pack_file (file))
        return report ("The file '" + file.getFullPathName() + "' is not a pack file.");

    const auto folder_name = pack_folder_name (file);

    if (folder_name.isEmpty())
        return report ("The pack file '" + file.getFullPathName() + "' has no name to install it under.");

    const auto packs = get_packs_dir();
    const auto destination = packs.getChildFile (folder_name);

    if (destination.getParentDirectory() != packs)
        return report ("The pack file '" + file.getFullPathName() + "' has no name to install it under.");

    // The reader holds the archive's whole directory in memory: a file beyond what any pack may
    // unpack to is not opened at all.
    if (file.getSize() > limits.max_total_bytes)
        return report ("The file '" + file.getFullPathName() + "' is too large for a pack: more than "
                       + mb (limits.max_total_bytes) + ".");

    juce::ZipFile zip (file);

    if (zip.getNumEntries() == 0)
        return report ("The file '" + file.getFullPathName() + "' is not a valid pack: it is no zip archive or it is empty.");

    const auto plan = check_archive (zip, destination, file.getFileName(), limits);

    if (plan.error.isNotEmpty())
        return report (plan.error);

    juce::String error;

    for (const auto index : plan.entries)
    {
        // The framework's extraction refuses an entry whose path leaves the folder or leads
        // through a symbolic link.
        const auto result = zip.uncompressEntry (index, destination, juce::ZipFile::OverwriteFiles::yes,
                                                 juce::ZipFile::FollowSymlinks::no);

        if (result.failed())
        {
            error = result.getErrorMessage();
            break;
        }
    }

    if (error.isNotEmpty())
        log_static_error (error);

    const auto mac_folder = destination.getChildFile (mac_resource_folder);

    if (mac_folder.isDirectory())
        mac_folder.deleteRecursively();

    return error;
}

//==============================================================================
bool autoinstall_packs (juce::int64 budget_ms, const std::function<juce::int64()>& now_ms)
{
    const auto now = now_ms != nullptr ? now_ms : std::function<juce::int64()> (clock_now);
    const auto start = now();
    const auto downloads = get_downloads_dir();

    if (! downloads.isDirectory())
    {
        log_static_error ("Can't access the users Downloads folder: " + downloads.getFullPathName());
        return false;
    }

    log_static (juce::String ("iterate all ") + pack_file_extension + " files within the downloads dir ...");
    const auto scan = FileHelper::scan_files_with_timeout (downloads, juce::String ("*") + pack_file_extension);

    if (scan.timed_out)
        log_static ("timeout while scanning for packs");

    log_static ("Found " + juce::String (scan.files.size()) + " packs");
    int ignored = 0;

    for (const auto& file : scan.files)
    {
        if (is_pack_file (file))
        {
            const auto error = install_pack (file);

            if (error.isNotEmpty())
            {
                // Not installed: the file stays where the user put it.
                log_static_error (to_string ("Cant install pack:", file.getFileName()) + " - " + error);
            }
            else
            {
                log_static (to_string ("Installed pack:", file.getFileName()));

                if (! file.deleteFile())
                    log_static_error (to_string ("Cant delete file of installed pack:", file.getFileName()));
            }
        }
        else
        {
            ++ignored;
        }

        if (now() - start > budget_ms)
        {
            log_static ("Timeout - scanning takes too long.");
            return false;
        }
    }

    log_static (to_string ("Finished iterating downloads folder for zipped packs. Ignored", ignored, "files"));
    return true;
}

} // namespace tessaron
