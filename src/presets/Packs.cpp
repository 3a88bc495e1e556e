#include "presets/Packs.h"

#include "foundation/files/DataFolders.h"
#include "foundation/files/FileHelper.h"
#include "foundation/files/RegularFileInputStream.h"
#include "foundation/app/TheLog.h"
#include "foundation/text/ToString.h"
#include "foundation/files/UserFile.h"

#include <set>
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
    explicit FolderRemover (juce::File f)
        : folder (std::move (f))
    {
    }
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
    if (bytes < 1024 * 1024)
        return juce::String (bytes / 1024) + " KB";

    return juce::String (bytes / (1024 * 1024)) + " MB";
}

struct Plan
{
    std::vector<int> entries;
    juce::String error;
};

// Decides, before anything is unpacked, which entries to extract; any entry that may not be
// extracted refuses the whole pack. The data is checked against the declared sizes while
// it unpacks.
juce::String took_too_long (const juce::String& pack_name)
{
    return "Installing the pack '" + pack_name + "' took too long; nothing was installed.";
}

bool is_late (const std::function<bool()>& out_of_time)
{
    return out_of_time != nullptr && out_of_time();
}

Plan check_archive (juce::ZipFile& zip, const juce::File& destination, const juce::String& pack_name, const PackLimits& limits,
                    juce::int64 archive_bytes, const std::function<bool()>& out_of_time)
{
    Plan plan;
    const auto fail = [&plan] (const juce::String& error) {
        plan.entries.clear();
        plan.error = error;
        return plan;
    };
    const auto count = zip.getNumEntries();

    if (count > limits.max_entries)
        return fail ("The pack '" + pack_name + "' holds too many entries: " + juce::String (count) + ", at most "
                     + juce::String (limits.max_entries) + " are accepted.");

    juce::int64 total = 0;
    int presets = 0;
    std::set<juce::String> seen;

    for (int i = 0; i < count; ++i)
    {
        if (is_late (out_of_time))
            return fail (took_too_long (pack_name));

        const auto& entry = *zip.getEntry (i);
        const auto path = entry_path (entry);

        if (path.isEmpty() || is_mac_resource_entry (path))
            continue;

        if (! destination.getChildFile (path).isAChildOf (destination))
            return fail ("The pack '" + pack_name + "' holds the entry '" + entry.filename
                         + "', which points outside the pack's folder.");

        if (entry.isSymbolicLink)
            return fail ("The pack '" + pack_name + "' holds the entry '" + entry.filename + "', which is a symbolic link.");

        // The later one would silently replace the earlier.
        const auto normalised = destination.getChildFile (path).getFullPathName();

        if (! seen.insert (normalised).second)
            return fail ("The pack '" + pack_name + "' holds the entry '" + entry.filename + "' twice.");

        if (is_folder_entry (path))
        {
            plan.entries.push_back (i);
            continue;
        }

        if (! is_preset_entry (path))
            return fail ("The pack '" + pack_name + "' holds the entry '" + entry.filename + "', which is not a preset file.");

        if (entry.uncompressedSize > limits.max_entry_bytes)
            return fail ("The pack '" + pack_name + "' holds the entry '" + entry.filename + "', which unpacks to more than "
                         + mb (limits.max_entry_bytes) + ".");

        total += entry.uncompressedSize;

        if (total > limits.max_total_bytes)
            return fail ("The pack '" + pack_name + "' unpacks to more than " + mb (limits.max_total_bytes) + ".");

        plan.entries.push_back (i);
        ++presets;
    }

    if (presets == 0)
        return fail ("The pack '" + pack_name + "' holds no preset.");

    // What presets need: a share per preset, and a bounded expansion of the archive itself.
    const auto allowed = juce::jmin (limits.max_total_bytes, (juce::int64) presets * limits.max_bytes_per_preset,
                                     juce::jmax ((juce::int64) 1, archive_bytes) * limits.max_expansion);

    if (total > allowed)
        return fail ("The pack '" + pack_name + "' unpacks to more than " + mb (allowed) + ".");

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
    // A FIFO, socket or device "exists as a file" too, and opening one can wait for ever.
    return FileHelper::is_regular_file (file) && file.getFileExtension().equalsIgnoreCase (pack_file_extension);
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

    for (const auto& entry :
         juce::RangedDirectoryIterator (temp, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles,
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
namespace
{
constexpr int unpack_chunk_bytes = 65536;

/** Unpacks one entry into the file, never past its declared size, asking for time after
        every chunk. Empty on success. */
juce::String unpack_entry (juce::ZipFile& zip, int index, const juce::File& target, const std::function<bool()>& out_of_time,
                           const juce::String& pack_name)
{
    const auto& entry = *zip.getEntry (index);
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

    if (in == nullptr || ! target.getParentDirectory().createDirectory())
        return "Can't unpack the entry '" + entry.filename + "' of the pack '" + pack_name + "'.";

    // Unbuffered, chunk by chunk, so that a failed write shows in the stream's status at once;
    // and not flushed, which would sync every small file to the disk (most of an install's
    // time for a pack of many presets). The unpacked copy is only moved into place.
    juce::FileOutputStream out (target, 0);

    if (! out.openedOk())
        return "Can't write " + target.getFullPathName();

    juce::HeapBlock<char> buffer (unpack_chunk_bytes);
    juce::int64 total = 0;

    for (;;)
    {
        const auto got = in->read (buffer.get(), unpack_chunk_bytes);

        if (got <= 0)
            break;

        total += got;

        if (total > (juce::int64) entry.uncompressedSize)
            return "The pack '" + pack_name + "' is damaged: the entry '" + entry.filename
                 + "' does not unpack to its declared size.";

        if (! out.write (buffer.get(), (size_t) got))
            return "Can't write " + target.getFullPathName();

        if (is_late (out_of_time))
            return took_too_long (pack_name);
    }

    if (total != (juce::int64) entry.uncompressedSize)
        return "The pack '" + pack_name + "' is damaged: the entry '" + entry.filename
             + "' does not unpack to its declared size.";

    return out.getStatus().failed() ? "Can't write " + target.getFullPathName() : juce::String();
}

/** The first link on the way from the folder down to the file (the file included), or an
        empty File. */
juce::File link_on_path (const juce::File& folder, const juce::File& file)
{
    if (folder.isSymbolicLink())
        return folder;

    juce::Array<juce::File> steps;

    for (auto step = file; step != folder && step.isAChildOf (folder); step = step.getParentDirectory())
        steps.insert (0, step);

    for (const auto& step : steps)
        if (step.isSymbolicLink())
            return step;

    return {};
}

bool same_content (const juce::File& a, const juce::File& b)
{
    if (a.getSize() != b.getSize())
        return false;

    juce::MemoryBlock x, y;
    return a.loadFileAsData (x) && b.loadFileAsData (y) && x == y;
}

/** A name to keep the user's changed file under: free in the pack's folder, and not one of
        the files about to be moved there, which would replace it a moment later. */
juce::File name_for_kept (const juce::File& target, const juce::File& staging, const juce::File& destination)
{
    constexpr int max_tries = 10000;
    auto candidate = target;

    for (int i = 0; i < max_tries; ++i)
    {
        candidate = FileHelper::get_unused_sibling (candidate);

        if (candidate == juce::File() || ! staging.getChildFile (candidate.getRelativePathFrom (destination)).exists())
            return candidate;
    }

    return {};
}

/** Moves one unpacked file to its place; the user's changed version there is first renamed to a
        free name. No rename here ever replaces a file that differs from the pack's. */
juce::String move_file_into_place (const juce::File& file, const juce::File& target, const juce::File& staging,
                                   const juce::File& destination, juce::StringArray& kept)
{
    const auto relative = file.getRelativePathFrom (staging);

    if (target.existsAsFile() && same_content (file, target))
        return move_replacing (file, target) ? juce::String() : "Can't install " + target.getFullPathName();

    if (target.existsAsFile())
    {
        const auto keep = name_for_kept (target, staging, destination);

        if (keep == juce::File() || ! move_without_replacing (target, keep))
            return "Can't keep your changed preset " + target.getFullPathName() + "; nothing more was installed.";

        kept.add (relative + " -> " + keep.getRelativePathFrom (destination));
    }

    return move_without_replacing (file, target) ? juce::String() : "Can't install " + target.getFullPathName();
}

/** Moves the unpacked folder into the pack's place: whole when the pack is new, file by file
        over an installed one after every path was checked. */
juce::String move_into_place (const juce::File& staging, const juce::File& destination, const juce::String& pack_name,
                              juce::StringArray& kept)
{
    if (destination.isSymbolicLink() || (destination.exists() && ! destination.isDirectory()))
        return "The pack '" + pack_name + "' can't be installed: " + destination.getFullPathName() + " is a link or no folder.";

    if (! destination.exists())
        return move_without_replacing (staging, destination) ? juce::String()
                                                             : "Can't move the pack into " + destination.getFullPathName();

    juce::Array<juce::File> files;

    for (const auto& entry :
         juce::RangedDirectoryIterator (staging, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        files.add (entry.getFile());

    // Every destination path first: a link the user made inside the folder must not lead a
    // write, or the removal of the file it replaces, outside it; and nothing but a plain
    // file is read or replaced (a FIFO there would block the comparison).
    for (const auto& file : files)
    {
        const auto target = destination.getChildFile (file.getRelativePathFrom (staging));

        if (const auto link = link_on_path (destination, target); link != juce::File())
            return "The pack '" + pack_name + "' can't be installed: " + link.getFullPathName()
                 + " is a link inside the pack's folder.";

        const bool in_the_way = file.isDirectory() ? target.existsAsFile()
                                                   : target.exists() && ! FileHelper::is_regular_file (target);

        if (in_the_way)
            return "The pack '" + pack_name + "' can't be installed: " + target.getFullPathName() + " is in the way.";
    }

    for (const auto& file : files)
    {
        const auto target = destination.getChildFile (file.getRelativePathFrom (staging));

        if (file.isDirectory())
        {
            if (! target.createDirectory())
                return "Can't create " + target.getFullPathName();

            continue;
        }

        if (const auto error = move_file_into_place (file, target, staging, destination, kept); error.isNotEmpty())
            return error;
    }

    return {};
}

/** Unpacks the planned entries into a fresh folder beside the pack's place and moves them in. */
juce::String unpack_and_move (juce::ZipFile& zip, const Plan& plan, const juce::File& destination, const juce::String& pack_name,
                              const std::function<bool()>& out_of_time, juce::StringArray& kept)
{
    // Hidden, on the same file system, so the move into place is a rename; removed whatever
    // happens. Only one process installs into this folder at a time, so the name is its own.
    const auto packs = destination.getParentDirectory();
    const auto staging = packs.getNonexistentChildFile ("." + destination.getFileName() + " installing", {}, false);

    if (! staging.createDirectory())
        return "Can't create the folder to unpack the pack into: " + staging.getFullPathName();

    const FolderRemover remove_staging (staging);

    for (const auto index : plan.entries)
    {
        if (is_late (out_of_time))
            return took_too_long (pack_name);

        const auto path = entry_path (*zip.getEntry (index));
        const auto target = staging.getChildFile (path);

        if (is_folder_entry (path))
        {
            if (! target.createDirectory())
                return "Can't create " + target.getFullPathName();

            continue;
        }

        if (const auto error = unpack_entry (zip, index, target, out_of_time, pack_name); error.isNotEmpty())
            return error;
    }

    staging.getChildFile (mac_resource_folder).deleteRecursively();

    if (const auto error = move_into_place (staging, destination, pack_name, kept); error.isNotEmpty())
        return error;

    const auto mac_folder = destination.getChildFile (mac_resource_folder);

    if (mac_folder.isDirectory() && ! mac_folder.isSymbolicLink())
        mac_folder.deleteRecursively();

    return {};
}

/** Runs the step while no other instance, in this process or another, installs into the same
        pack folder. False, with the step not run, when the folder stayed taken until time ran out. */
bool while_installing_alone (const juce::File& destination, const std::function<bool()>& out_of_time,
                             const std::function<void()>& step)
{
    constexpr int attempt_ms = 50;
    constexpr int longest_wait_ms = 30000;

    for (int waited = 0; waited < longest_wait_ms; waited += attempt_ms)
    {
        if (with_file_lock (destination, step, attempt_ms))
            return true;

        if (is_late (out_of_time))
            return false;
    }

    return false;
}
} // namespace

juce::String PackInstall::message() const
{
    if (! ok())
        return error;

    juce::String text ("Installed pack - access via main patch menu.");

    if (! kept.isEmpty())
        text << " Your changed presets were kept: " << kept.joinIntoString (", ") << ".";

    return text;
}

PackInstall install_pack_reporting (const juce::File& file, const PackLimits& limits, const std::function<bool()>& out_of_time)
{
    PackInstall result;
    const auto report = [&result] (const juce::String& error) {
        log_static_error (error);
        result.error = error;
        return result;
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

    // Opened only as a regular file: a FIFO or device in its place would block the open.
    auto stream = RegularFileInputStream::open (file);

    if (stream == nullptr)
        return report ("The file '" + file.getFullPathName() + "' is not a pack file.");

    // The reader holds the archive's whole directory in memory: a file beyond what any pack may
    // unpack to is not read at all.
    const auto archive_bytes = stream->getTotalLength();

    if (archive_bytes > limits.max_total_bytes)
        return report ("The file '" + file.getFullPathName() + "' is too large for a pack: more than "
                       + mb (limits.max_total_bytes) + ".");

    juce::ZipFile zip (stream.release(), true);

    if (zip.getNumEntries() == 0)
        return report ("The file '" + file.getFullPathName() + "' is not a valid pack: it is no zip archive or it is empty.");

    const auto pack_name = file.getFileName();
    const auto plan = check_archive (zip, destination, pack_name, limits, archive_bytes, out_of_time);

    if (plan.error.isNotEmpty())
        return report (plan.error);

    juce::String error;
    const auto installed_alone = while_installing_alone (destination, out_of_time, [&] {
        error = unpack_and_move (zip, plan, destination, pack_name, out_of_time, result.kept);
    });

    if (! installed_alone)
        return report (is_late (out_of_time)
                           ? took_too_long (pack_name)
                           : "The pack '" + pack_name + "' is being installed by another instance; try again later.");

    if (error.isNotEmpty())
        return report (error);

    for (const auto& line : result.kept)
        log_static ("Kept the changed preset of pack " + pack_name + ": " + line);

    return result;
}

juce::String install_pack (const juce::File& file, const PackLimits& limits)
{
    return install_pack_reporting (file, limits).error;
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
            const auto result = install_pack_reporting (file, {}, [&] { return now() - start > budget_ms; });
            const auto& error = result.error;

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
