/*
 * Drives the making of preset packs, their installation and the start-up pass over the Downloads
 * folder, all on real files in temporary folders. Packs come either from create_pack or from
 * raw_zip, which lays out RawEntry values byte by byte so that a test decides what the archive
 * claims about itself. PackFixture holds the shared state, namely the preset roots, an outside
 * folder and the captured log, and AutoinstallFixture adds a Downloads folder announced through an
 * environment variable. Tests of refusals take a snapshot of the folder trees, run the call and
 * compare, so whatever a test writes itself has to be written before the snapshot.
 */
#include "foundation/files/DataFolders.h"
#include "presets/AllPresets.h"
#include "presets/Packs.h"
#include "presets/PresetTestSupport.h"
#include "support/MessageLoop.h"
#include "support/BuildPaths.h"
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tessaron::test
{

namespace
{
/** One entry of an archive written byte by byte, so that its directory may say what the
        framework's writer never would: any name, any declared size, a symbolic link. */
struct RawEntry
{
    // Goes into both headers exactly as given, so it may hold "..", backslashes or an absolute
    // path.
    juce::String name;
    juce::MemoryBlock data; // as stored: deflated when `deflated` is set
    bool deflated = false;
    // The unpacked size the headers claim. Nothing ties it to `data`, which is how a test makes an
    // archive lie about its size.
    juce::uint32 declared_size = 0;
    // Written to the central directory only; the local header has no room for it.
    juce::uint32 external_attributes = 0;
};

// The upper 16 bits are a Unix mode: 0xA1ED is octal 0120755, the type bits of a symbolic link
// with permissions 755.
constexpr juce::uint32 symlink_attributes = 0xA1ED0000u;

// An uncompressed entry whose declared size is true. With an empty text and a name ending in a
// slash it serves as a folder entry. Callers overwrite single fields afterwards to turn it into a
// link or give it a false size.
RawEntry stored (const juce::String& name, const juce::String& text)
{
    RawEntry e;
    e.name = name;
    e.data.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    e.declared_size = (juce::uint32) e.data.getSize();
    return e;
}

// Like stored(), but with the bytes of a real file, for entries that have to pass as genuine
// presets. The file must exist before the call.
RawEntry stored_file (const juce::String& name, const juce::File& file)
{
    RawEntry e;
    e.name = name;
    file.loadFileAsData (e.data);
    e.declared_size = (juce::uint32) e.data.getSize();
    return e;
}

// `bytes` is what the entry really unpacks to and `declared` what the headers say. Equal values
// give an honest entry that compresses extremely well; 8 MB declared as 1000 gives one that
// outgrows its claim while unpacking.
RawEntry deflated_zeros (const juce::String& name, size_t bytes, juce::uint32 declared)
{
    RawEntry e;
    e.name = name;
    e.deflated = true;
    e.declared_size = declared;
    juce::MemoryOutputStream compressed (e.data, false);
    {
        // Zip entries hold bare deflate data, hence the raw window setting without a zlib header.
        // The enclosing scope matters too: the compressor writes the end of its stream when it is
        // destroyed, and that has to happen before the entry is returned.
        juce::GZIPCompressorOutputStream deflate (compressed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        juce::HeapBlock<char> zeros (65536, true);
        // The last write is cut to what remains, so sizes that are no multiple of 65536 come out
        // exact. For 3 MB the loop makes 48 full writes.
        for (size_t done = 0; done < bytes; done += 65536)
            deflate.write (zeros.get(), juce::jmin ((size_t) 65536, bytes - done));
    }
    return e;
}

// Builds the archive in the order the zip format asks for: each entry's local header with its
// data, then the central directory, then the end record that locates the directory. It checks
// nothing, so contradictory, duplicate or hostile entries pass straight through, and an empty list
// gives just the end record.
juce::MemoryBlock raw_zip (const std::vector<RawEntry>& entries)
{
    juce::MemoryOutputStream out;
    std::vector<juce::uint32> offsets;
    // The packed date counts years from 1980 in the bits above 9, so 40 means 2020; month and day
    // fill the lower bits. The result, 20513, still fits a signed short.
    constexpr short dos_date = (short) ((40 << 9) | (1 << 5) | 1); // 1 January 2020

    // This run of fields is the same in the local and the central header, so sharing it keeps the
    // two from disagreeing. The name's length is counted in UTF-8 bytes, matching the bytes
    // written for the name later.
    const auto sizes_and_name = [&out] (const RawEntry& e) {
        out.writeInt (0); // checksum: the reader does not look at it
        // The stored size is always the true one, because a reader needs it to find the data; only
        // the unpacked size on the next line can be false.
        out.writeInt ((int) e.data.getSize());
        out.writeInt ((int) e.declared_size);
        out.writeShort ((short) e.name.getNumBytesAsUTF8());
    };

    for (const auto& e : entries)
    {
        // Taken before the signature is written, since the directory must point at the first byte
        // of the local header.
        offsets.push_back ((juce::uint32) out.getPosition());
        out.writeInt (0x04034b50);
        out.writeShort (20);
        out.writeShort (0);
        // Method 8 is deflate, 0 is stored. The central header has to repeat the same choice.
        out.writeShort (e.deflated ? 8 : 0);
        out.writeShort (0);
        out.writeShort (dos_date);
        sizes_and_name (e);
        // No extra field, so the name is followed directly by the data.
        out.writeShort (0);
        out.write (e.name.toRawUTF8(), e.name.getNumBytesAsUTF8());
        out.write (e.data.getData(), e.data.getSize());
    }

    const auto directory_start = (juce::uint32) out.getPosition();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        out.writeInt (0x02014b50);
        // The high byte, 3, names Unix as the system that made the entry, which is what gives the
        // upper half of the external attributes the meaning of a file mode. The low byte, 20,
        // stands for version 2.0 of the format.
        out.writeShort (0x0314);
        out.writeShort (20);
        out.writeShort (0);
        out.writeShort (e.deflated ? 8 : 0);
        out.writeShort (0);
        out.writeShort (dos_date);
        sizes_and_name (e);
        // Four empty fields in a row: extra field length, comment length, disk number and internal
        // attributes.
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort (0);
        out.writeInt ((int) e.external_attributes);
        // Leads from the directory back to the local header. It relies on both loops walking the
        // entries in the same order.
        out.writeInt ((int) offsets[i]);
        out.write (e.name.toRawUTF8(), e.name.getNumBytesAsUTF8());
    }

    // Measured before the end record is begun, so that it covers the directory entries alone.
    const auto directory_size = (juce::uint32) out.getPosition() - directory_start;
    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    // The count is written twice, for this disk and for the whole archive. It has 16 bits, which
    // is enough for the largest pack here, 10002 entries.
    out.writeShort ((short) entries.size());
    out.writeShort ((short) entries.size());
    out.writeInt ((int) directory_size);
    out.writeInt ((int) directory_start);
    out.writeShort (0);
    return out.getMemoryBlock();
}

/** Every file and folder below the folder, by path, with its size (-1 for a folder). */
std::map<juce::String, juce::int64> snapshot (const juce::File& folder)
{
    // Ordered by path, so two snapshots compare equal whatever order the file system lists things
    // in. Only paths and sizes are kept: a file rewritten with other text of the same length would
    // go unnoticed, so tests that care about the content read it as well.
    std::map<juce::String, juce::int64> result;
    // Links are not followed, so a linked folder does not bring its target's files into the
    // picture. Hidden entries are listed too, which lets a comparison catch a forgotten working
    // folder.
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        result[entry.getFile().getFullPathName()] = entry.isDirectory() ? -1 : entry.getFileSize();
    return result;
}

juce::StringArray entry_names (const juce::File& pack)
{
    juce::ZipFile zip (pack);
    juce::StringArray names;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.add (zip.getEntry (i)->filename);
    // Sorted with case taken into account, so the joined names can be compared with a fixed string
    // regardless of the order they were packed in.
    names.sort (false);
    return names;
}

// Each test gets fresh folders and its own log. Packs are placed in `outside`, so that the folder
// they came from can be checked for stray writes just like the install folders.
struct PackFixture : ::testing::Test
{
    // Where create_pack leaves finished packs. It does its work there as well, so tests look here
    // for leftovers.
    juce::File rendered() const { return roots.user.folder.getChildFile ("Quorvale/Tessaron/RENDERED WAVS"); }

    /** A pack file in the outside folder, written byte by byte. */
    juce::File raw_pack (const juce::String& file_name, const std::vector<RawEntry>& entries) const
    {
        // An existing file of the same name is replaced. The extension is the caller's business,
        // because some tests need odd ones.
        const auto file = outside.folder.getChildFile (file_name);
        const auto bytes = raw_zip (entries);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    juce::File a_preset() const
    {
        // The path is the same on every call, so repeated calls rewrite one file. As it lies in
        // the outside folder, it has to be written before that folder is snapshotted.
        const auto file = outside.folder.getChildFile ("source preset/A.tessaron");
        write_preset (file);
        return file;
    }

    // Declared first, so it is constructed before the other members and outlives them.
    LogCapture log;
    PresetRoots roots;
    TempFolder outside; // where packs come from, and where nothing may be written
};
} // namespace

//==============================================================================
TEST_F (PackFixture, PackFilesAreRecognisedByTheirExtensionInAnyCase)
{
    const auto lower = outside / "a.tessaronpack";
    const auto proper = outside / "b.TessaronPack";
    lower.replaceWithText ("x");
    proper.replaceWithText ("x");
    (outside / "c.TessaronPack").createDirectory();

    EXPECT_TRUE (is_pack_file (lower));
    EXPECT_TRUE (is_pack_path (proper.getFullPathName()));
    // One pack among the dropped paths is enough here; the second item is no pack and does not
    // spoil the drop. The empty drop further down is refused.
    EXPECT_TRUE (is_pack_drop ({ proper.getFullPathName(), "whatever" }));
    EXPECT_FALSE (is_pack_file (outside / "c.TessaronPack")) << "a folder";
    EXPECT_FALSE (is_pack_file (outside / "missing.TessaronPack"));
    EXPECT_FALSE (is_pack_drop ({}));
    // The extension alone does not do: the path has to be absolute.
    EXPECT_FALSE (is_pack_path ("relative.TessaronPack"));
}

// Puts a FIFO, a socket and a link under pack names. The first two must be turned away by their
// file type, while the link counts as the regular file it points to.
TEST_F (PackFixture, OnlyARegularFileIsAPackFile)
{
    // Opening a FIFO waits for a writer, a socket or device is no archive: none is ever opened.
    const auto fifo = outside / "fifo.TessaronPack";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto socket_file = outside / "socket.TessaronPack";
    const int sock = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array, around a hundred bytes, so the temporary folder's path has
    // to be short enough to fit with the file name.
    socket_file.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
    // Binding is what creates the socket's entry in the file system; until then the path does not
    // exist.
    ASSERT_EQ (::bind (sock, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);

    const auto pack = raw_pack ("P.TessaronPack", { stored ("A.tessaron", "x") });
    const auto link = outside / "link.TessaronPack";
    ASSERT_TRUE (pack.createSymbolicLink (link, false));

    // An assertion that ends the test, not a mere expectation: if the FIFO were taken for a pack,
    // the install_pack calls below could wait on it for ever.
    ASSERT_FALSE (is_pack_file (fifo));
    ASSERT_FALSE (is_pack_file (socket_file));
    EXPECT_TRUE (is_pack_file (link)) << "a link to a pack file is the pack file";

    for (const auto& special : { fifo, socket_file })
        EXPECT_EQ (install_pack (special), "The file '" + special.getFullPathName() + "' is not a pack file.");

    ::close (sock);
}

// The folder name is derived from a file name that anyone may have chosen, so it has to come out
// as one plain path component or as nothing. An empty result makes the install refuse the pack, as
// two of the hostile cases show.
TEST (PackFolderName, IsTheUpperCasedNameOrNothingNeverAPath)
{
    // Leading dots, backslashes and colons disappear, while a dot inside the name stays: "C:x.y"
    // becomes "CX.Y". A file called just ".TessaronPack" is named after that word, but with one
    // more dot in front nothing is left.
    const std::pair<const char*, const char*> cases[] = {
        { "/d/Night Pack.TessaronPack", "NIGHT PACK" },
        { "/d/...TessaronPack", "" },
        { "/d/..TessaronPack", "" },
        { "/d/.TessaronPack", "TESSARONPACK" },
        { "/d/ . .TessaronPack", "" },
        { "/d/..\\..\\x.TessaronPack", "X" },
        { "/d/C:x.y.TessaronPack", "CX.Y" },
        { "/d/.hidden.TessaronPack", "HIDDEN" },
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ (pack_folder_name (juce::File (path)), juce::String (expected)) << path;
}

//==============================================================================
TEST_F (PackFixture, ACreatedPackInstallsUnderItsUpperCasedNameAndItsPresetsAppearInTheList)
{
    // Four presets count: one at the top, two at different depths below Leads, and one with an
    // upper-case extension. The text file and the hidden preset are there to be left out.
    const auto source = outside / "Night Pack";
    write_preset (source.getChildFile ("Top.tessaron"));
    write_preset (source.getChildFile ("Leads/Lead.tessaron"));
    write_preset (source.getChildFile ("Leads/Deep/Deeper/Buried.tessaron"));
    write_preset (source.getChildFile ("Pads/Loud.TESSARON"));
    source.getChildFile ("Leads/readme.txt").replaceWithText ("not a preset");
    write_preset (source.getChildFile (".Hidden.tessaron"));

    const auto made = create_pack (source);
    ASSERT_EQ (made.error, juce::String());
    EXPECT_EQ (made.file, rendered().getChildFile ("Night Pack.TessaronPack"));
    // Leads/Deep/Deeper/Buried.tessaron has moved up to Leads, so a pack has at most one level of
    // folders.
    EXPECT_EQ (entry_names (made.file).joinIntoString (","),
               "Leads/Buried.tessaron,Leads/Lead.tessaron,Pads/Loud.TESSARON,Top.tessaron")
        << "deeper folders flattened into their first-level folder; nothing but presets";
    EXPECT_EQ (rendered().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "the working folder is gone";

    std::atomic<bool> closing { false };
    AllPresets all (&closing, 50);
    // The list exists, and is empty, before the install. What it shows later must therefore have
    // been noticed while it was running, not read at its construction.
    ASSERT_TRUE (all.get_presets().isEmpty());

    EXPECT_EQ (install_pack (made.file), juce::String());
    const auto installed = roots.packs().getChildFile ("NIGHT PACK");
    EXPECT_TRUE (installed.getChildFile ("Leads/Buried.tessaron").existsAsFile());
    EXPECT_TRUE (installed.getChildFile ("Pads/Loud.TESSARON").existsAsFile());

    // Three, although four files were installed: Loud.TESSARON is on disk, as checked above, but
    // does not appear among the listed keys.
    ASSERT_TRUE (pump_until ([&] { return all.get_presets().size() == 3; }));
    juce::StringArray keys;
    for (const auto& info : all.get_presets())
        keys.add (info->location_key + "|" + info->pack + "|" + info->subdir);
    keys.sort (false);
    // The key keeps the folder's spelling and upper-cases the preset's name, while the separate
    // sub-folder field is upper-cased as well. A preset at the top of the pack gets a placeholder
    // for its sub-folder.
    EXPECT_EQ (keys.joinIntoString (","), "PACKS:NIGHT PACK:Leads:BURIED.tessaron|NIGHT PACK|LEADS,"
                                          "PACKS:NIGHT PACK:Leads:LEAD.tessaron|NIGHT PACK|LEADS,"
                                          "PACKS:NIGHT PACK:TOP.tessaron|NIGHT PACK|<NO SUBDIRS>");
    // Set while the list still exists, so that its background work can see the flag before the
    // destructor runs.
    closing = true;
}

// A plain file and a missing path get one message, a folder without presets another, so the user
// can tell a wrong choice from an empty one.
TEST_F (PackFixture, CreatingAPackRefusesWhatIsNoFolderOfPresets)
{
    const auto file = outside / "file.tessaron";
    write_preset (file);
    (outside / "empty").createDirectory();
    (outside / "empty/notes.txt").replaceWithText ("x");

    EXPECT_EQ (create_pack (file).error, "This is not a directory of presets.");
    EXPECT_EQ (create_pack (outside / "missing").error, "This is not a directory of presets.");
    const auto none = create_pack (outside / "empty");
    EXPECT_EQ (none.error, "The directory does not contain any preset.");
    EXPECT_EQ (none.file, juce::File());
}

TEST_F (PackFixture, AFailedCreationReturnsNoPackAndLeavesNothingOfItsOwnBehind)
{
    const auto source = outside / "Night Pack";
    // Both files flatten to Leads/Same.tessaron. One of them would silently replace the other in
    // the pack, so the creation has to fail.
    write_preset (source.getChildFile ("Leads/A/Same.tessaron"));
    write_preset (source.getChildFile ("Leads/B/Same.tessaron"));
    // An older pack of the same name survives.
    rendered().getChildFile ("Night Pack.TessaronPack").replaceWithText ("older pack");
    // Holds the older pack alone. Both failures below are measured against this one picture, so
    // the second also proves that the first left nothing.
    const auto before = snapshot (rendered());

    const auto duplicate = create_pack (source);
    EXPECT_TRUE (duplicate.error.startsWith ("Duplicate preset file name: ")) << duplicate.error;
    EXPECT_TRUE (duplicate.error.endsWith ("Leads/Same.tessaron")) << duplicate.error;
    EXPECT_EQ (duplicate.file, juce::File());
    EXPECT_EQ (snapshot (rendered()), before);

    // A preset that cannot be read (a link to nothing) makes the copy fail.
    const auto other = outside / "Other";
    write_preset (other.getChildFile ("Fine.tessaron"));
    // The link's target is never created. The name looks like a preset, so it is picked up, and
    // the failure only comes when its content is to be copied.
    ASSERT_TRUE ((outside / "nowhere").createSymbolicLink (other.getChildFile ("Gone.tessaron"), true));
    const auto unreadable = create_pack (other);
    EXPECT_TRUE (unreadable.error.startsWith ("Can't copy the preset ")) << unreadable.error;
    EXPECT_EQ (unreadable.file, juce::File());
    EXPECT_FALSE (rendered().getChildFile ("Other.TessaronPack").exists());
    EXPECT_EQ (snapshot (rendered()), before);
}

TEST_F (PackFixture, CreatingAPackRemovesOnlyTheFolderItMade)
{
    // A folder of the user's own beside the packs, named like the source, and a source that lies
    // in the "RENDERED WAVS" folder itself: both stay as they are.
    const auto user_own = rendered().getChildFile ("Renders");
    // A working folder named after the source would collide with this one, and cleaning up
    // afterwards would take the user's recording with it.
    user_own.createDirectory();
    user_own.getChildFile ("take 1.wav").replaceWithText ("audio");
    const auto elsewhere = outside / "Renders";
    write_preset (elsewhere.getChildFile ("One.tessaron"));

    // Here the source itself sits where the working folder is made, so a clean-up that went by
    // name would delete the presets just packed.
    const auto inside = rendered().getChildFile ("Inside");
    write_preset (inside.getChildFile ("Two.tessaron"));

    EXPECT_EQ (create_pack (elsewhere).error, juce::String());
    EXPECT_TRUE (user_own.getChildFile ("take 1.wav").existsAsFile());
    EXPECT_EQ (create_pack (inside).error, juce::String());
    EXPECT_TRUE (inside.getChildFile ("Two.tessaron").existsAsFile());

    // The exact list matters: both packs were made, both folders survived, and no working folder
    // remains. Hidden entries would show up here too.
    juce::StringArray left;
    for (const auto& f : rendered().findChildFiles (juce::File::findFilesAndDirectories, false))
        left.add (f.getFileName());
    left.sort (false);
    EXPECT_EQ (left.joinIntoString (","), "Inside,Inside.TessaronPack,Renders,Renders.TessaronPack");
}

//==============================================================================
TEST_F (PackFixture, InstallingTakesWindowsAndMacArchivesAndOverwritesOnlyWhatThePackBrings)
{
    const auto preset = a_preset();
    // Mixes what other systems' tools produce: a backslash as separator, a resource-fork folder
    // that must be skipped although its contents are no presets, and an explicit entry for an
    // empty folder.
    const auto pack = raw_pack ("Mixed.tessaronPACK", { stored_file ("Leads\\Win.tessaron", preset), stored ("__MACOSX/", ""),
                                                        stored ("__MACOSX/._Win.tessaron", "resource fork"), stored ("Pads/", ""),
                                                        stored_file ("Top.tessaron", preset) });
    const auto folder = roots.packs().getChildFile ("MIXED");
    // The folder already holds three kinds of files: macOS leftovers that the install clears away,
    // a preset the pack does not know and must not touch, and one that it brings and replaces.
    folder.getChildFile ("__MACOSX").createDirectory();
    folder.getChildFile ("__MACOSX/old").replaceWithText ("left by an older install");
    folder.getChildFile ("Mine.tessaron").replaceWithText ("the user's own");
    folder.getChildFile ("Top.tessaron").replaceWithText ("older version");

    EXPECT_EQ (install_pack (pack), juce::String());
    EXPECT_TRUE (folder.getChildFile ("Leads/Win.tessaron").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Pads").isDirectory());
    EXPECT_FALSE (folder.getChildFile ("__MACOSX").exists());
    EXPECT_EQ (folder.getChildFile ("Mine.tessaron").loadFileAsString(), "the user's own");
    EXPECT_EQ (folder.getChildFile ("Top.tessaron").getSize(), preset.getSize());
}

TEST_F (PackFixture, AReinstallKeepsThePresetsTheUserChangedUnderANewNameAndSaysSo)
{
    const auto preset = a_preset();
    const auto pack = raw_pack ("Keep.TessaronPack",
                                { stored_file ("Leads/A.tessaron", preset), stored_file ("Leads/B.tessaron", preset) });
    const auto folder = roots.packs().getChildFile ("KEEP");
    // The first install supplies the state that the second is judged against; without it there
    // would be no unchanged copy of B to leave alone.
    ASSERT_TRUE (install_pack_reporting (pack).ok());

    folder.getChildFile ("Leads/A.tessaron").replaceWithText ("the user's edit");
    const auto again = install_pack_reporting (pack);

    EXPECT_TRUE (again.ok()) << again.error;
    EXPECT_EQ (folder.getChildFile ("Leads/A (2).tessaron").loadFileAsString(), "the user's edit");
    EXPECT_EQ (folder.getChildFile ("Leads/A.tessaron").getSize(), preset.getSize()) << "the pack's own version is back";
    // A.tessaron, A (2).tessaron and B.tessaron. A fourth file would mean that the untouched B had
    // been copied as well.
    EXPECT_EQ (folder.getChildFile ("Leads").getNumberOfChildFiles (juce::File::findFiles), 3)
        << "an unchanged preset is not copied";
    EXPECT_TRUE (again.message().contains ("Leads/A.tessaron -> Leads/A (2).tessaron")) << again.message();
    EXPECT_EQ (log.count_containing ("Kept the changed preset of pack Keep.TessaronPack: Leads/A.tessaron"), 1);
}

// Guards against choosing a free name by looking at the disk alone. Such a name may belong to an
// entry of the same pack that is about to be written, which would then overwrite the copy just
// saved.
TEST_F (PackFixture, AKeptPresetNeverTakesTheNameOfOneThePackBrings)
{
    // The user changed P1 to P10 and removed P11 to P20: the free names beside the changed ones
    // are those the pack brings back.
    std::vector<RawEntry> entries;
    for (int i = 1; i <= 20; ++i)
        entries.push_back (stored ("Leads/P" + juce::String (i) + ".tessaron", "pack's P" + juce::String (i)));
    const auto pack = raw_pack ("Names.TessaronPack", entries);
    const auto leads = roots.packs().getChildFile ("NAMES/Leads");
    ASSERT_TRUE (install_pack_reporting (pack).ok());
    // Ten changed presets need new names, and right behind them the ten names deleted next lie
    // free on the disk, P11 being the obvious choice for a changed P10.
    for (int i = 1; i <= 10; ++i)
        leads.getChildFile ("P" + juce::String (i) + ".tessaron").replaceWithText ("the user's P" + juce::String (i));
    for (int i = 11; i <= 20; ++i)
        leads.getChildFile ("P" + juce::String (i) + ".tessaron").deleteFile();

    const auto again = install_pack_reporting (pack);

    ASSERT_TRUE (again.ok()) << again.error;
    EXPECT_EQ (again.kept.size(), 10);
    // The kept presets are looked for by content, since the test does not fix which of them gets
    // which name.
    juce::StringArray texts;
    for (const auto& file : leads.findChildFiles (juce::File::findFiles, false))
        texts.add (file.loadFileAsString());
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ (leads.getChildFile ("P" + juce::String (i) + ".tessaron").loadFileAsString(), "pack's P" + juce::String (i));
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE (texts.contains ("the user's P" + juce::String (i))) << "P" << i << " lost";
    // Reads the number of the new name, the last one in the line: "Leads/P21.tessaron" gives 21
    // and passes. Any name from the pack's own range gives 20 or less, and so would one formed
    // like "P1 (2)".
    for (const auto& line : again.kept)
        EXPECT_GT (line.fromLastOccurrenceOf ("Leads/P", false, false).getIntValue(), 20) << line;
}

// A link is only harmless to replace as long as it is not followed. The second install would
// otherwise write Leads/Victim.tessaron through it into the user's own folder.
TEST_F (PackFixture, AFolderLinkInsideAnInstalledPackLeadsNoInstallOutsideIt)
{
    const auto preset = a_preset();
    const auto pack = raw_pack ("Linked.TessaronPack",
                                { stored_file ("Top.tessaron", preset), stored_file ("Leads/Victim.tessaron", preset) });
    const auto folder = roots.packs().getChildFile ("LINKED");
    // A normal install first, so that the link later replaces a folder the pack really had.
    ASSERT_TRUE (install_pack_reporting (pack).ok());

    // The user swapped the pack's sub-folder for a link to a folder of their own.
    const auto own = outside.folder.getChildFile ("own presets");
    own.getChildFile ("Victim.tessaron").create();
    own.getChildFile ("Victim.tessaron").replaceWithText ("the user's own file");
    ASSERT_TRUE (folder.getChildFile ("Leads").deleteRecursively());
    ASSERT_TRUE (own.createSymbolicLink (folder.getChildFile ("Leads"), false));
    // This change would call for a kept copy of Top.tessaron. The refusal has to come before that
    // step, or the snapshot below would differ.
    folder.getChildFile ("Top.tessaron").replaceWithText ("changed");

    const auto outside_before = snapshot (outside.folder);
    const auto shared_before = snapshot (roots.shared.folder);
    const auto result = install_pack_reporting (pack);

    EXPECT_TRUE (result.error.contains ("is a link inside the pack's folder")) << result.error;
    EXPECT_EQ (snapshot (outside.folder), outside_before);
    EXPECT_EQ (own.getChildFile ("Victim.tessaron").loadFileAsString(), "the user's own file");
    EXPECT_EQ (snapshot (roots.shared.folder), shared_before) << "nothing moved, nothing left of the unpacking";
}

TEST_F (PackFixture, RunningOutOfTimeInsideAnEntryInstallsNothing)
{
    const auto preset = a_preset();
    // A small entry comes first and unpacks completely, so there is finished work to discard when
    // the second is interrupted.
    const auto pack = raw_pack ("Slow.TessaronPack",
                                { stored_file ("A.tessaron", preset), deflated_zeros ("Large.tessaron", 3u << 20, 3u << 20) });
    // Called ahead of the snapshot, so that anything it sets up already belongs to the "before"
    // picture and is not mistaken for a trace of the install.
    get_packs_dir();
    const auto shared_before = snapshot (roots.shared.folder);
    PackLimits roomy; // zeros compress far better than presets do
    // Both ratio limits are lifted out of the way, and 3 MB stays below the 4 MB allowed per
    // entry. Time is then the one thing left that can stop this pack.
    roomy.max_expansion = 1 << 20;
    roomy.max_bytes_per_preset = roomy.max_entry_bytes;
    // Time runs out once the large entry has begun to unpack (into the hidden folder of the install).
    const auto large_begun = [this] {
        // Watches the disk instead of a clock, so the interruption falls inside the large entry
        // however fast the machine is. The search has to include hidden folders, because the
        // unpacking happens in one.
        for (const auto& entry : juce::RangedDirectoryIterator (roots.packs(), true, "Large.tessaron", juce::File::findFiles))
            if (entry.getFileSize() > 0)
                return true;
        return false;
    };

    const auto result = install_pack_reporting (pack, roomy, large_begun);

    EXPECT_TRUE (result.error.contains ("took too long")) << result.error;
    EXPECT_EQ (snapshot (roots.shared.folder), shared_before) << "no half-installed pack";
}

// The message carries the full path, and it is the same for a missing file and for a folder with a
// pack's name.
TEST_F (PackFixture, InstallingSomethingThatIsNoPackFileSaysSo)
{
    EXPECT_EQ (install_pack (outside / "missing.TessaronPack"),
               "The file '" + (outside / "missing.TessaronPack").getFullPathName() + "' is not a pack file.");
    (outside / "folder.TessaronPack").createDirectory();
    EXPECT_EQ (install_pack (outside / "folder.TessaronPack"),
               "The file '" + (outside / "folder.TessaronPack").getFullPathName() + "' is not a pack file.");
}

struct HostileCase
{
    const char* label;
    const char* file_name;
    // Receives a real preset and the outside folder, so a case can aim at paths known only at run
    // time. Left null, it makes the test write plain text instead of an archive.
    std::function<std::vector<RawEntry> (const juce::File& preset, const juce::File& outside)> entries;
    const char* message; // a part of the message
};

// Found by GoogleTest through the argument's type. Without it a failing case would be printed as
// raw bytes.
void PrintTo (const HostileCase& c, std::ostream* os)
{
    *os << c.label;
}

/** The label in camel case: "parent after a folder" gives ParentAfterAFolder. */
std::string hostile_case_name (const ::testing::TestParamInfo<HostileCase>& info)
{
    // GoogleTest takes only letters, digits and underscores in these names and wants them unique,
    // so no two labels may differ in punctuation or spacing alone. The comma and blank in "a
    // folder, then through" both just raise the next letter, giving AFolderThenThrough.
    std::string name;
    bool upper = true;

    for (const char* c = info.param.label; *c != 0; ++c)
    {
        // The cast matters because passing a negative char to the character functions is
        // undefined.
        if (std::isalnum ((unsigned char) *c))
        {
            name += upper ? (char) std::toupper ((unsigned char) *c) : *c;
            upper = false;
        }
        else
        {
            upper = true;
        }
    }

    return name;
}

class HostilePack : public PackFixture, public ::testing::WithParamInterface<HostileCase>
{
};

// One check for all the cases: the right message is returned and logged, the pack itself stays,
// and neither the outside, the user nor the shared folder changes.
TEST_P (HostilePack, InstallsNothingWritesNothingOutsideAndSaysWhy)
{
    const auto preset = a_preset();
    const auto& c = GetParam();
    const juce::File pack = c.entries ? raw_pack (c.file_name, c.entries (preset, outside.folder))
                                      : outside.folder.getChildFile (c.file_name);
    if (! c.entries)
        pack.replaceWithText ("PK but not really a zip archive, just text");

    // As the snapshots follow directly, the packs folder has to be in its settled state by now.
    get_packs_dir();
    const auto outside_before = snapshot (outside.folder);
    const auto shared_before = snapshot (roots.shared.folder);
    const auto user_before = snapshot (roots.user.folder);

    // The default limits are used on purpose: several messages in the cases, such as 4 MB or 10000
    // entries, quote them.
    const auto error = install_pack (pack, PackLimits {});

    EXPECT_TRUE (error.contains (c.message)) << c.label << ": " << error;
    EXPECT_EQ (snapshot (outside.folder), outside_before) << c.label;
    EXPECT_EQ (snapshot (roots.user.folder), user_before) << c.label;
    EXPECT_EQ (snapshot (roots.shared.folder), shared_before) << c.label << ": nothing installed";
    EXPECT_TRUE (pack.existsAsFile()) << c.label;
    EXPECT_GE (log.count_containing (c.message), 1) << c.label << ": logged";
}

// Puts a valid preset in front of the hostile entries. The pack would be acceptable without them,
// and an install that wrote entries as it met them would leave Good.tessaron behind for the
// snapshot to find.
std::vector<RawEntry> with_good (const juce::File& preset, std::vector<RawEntry> hostile)
{
    hostile.insert (hostile.begin(), stored_file ("Good.tessaron", preset));
    return hostile;
}

// Each case is a label, a file name, a builder for the entries and a part of the expected message.
// To add one, choose a label that stays unique in camel case and a message precise enough to show
// which rule refused the pack.
INSTANTIATE_TEST_SUITE_P (
    Cases, HostilePack,
    ::testing::Values (HostileCase { "parent", "P.TessaronPack",
                                     [] (auto& p, auto&) { return with_good (p, { stored ("../escaped.tessaron", "x") }); },
                                     "'../escaped.tessaron', which points outside the pack's folder" },
                       HostileCase { "parent after a folder", "P.TessaronPack",
                                     [] (auto& p, auto&) {
    // Goes one folder down and three up, ending two levels above the pack's folder. A check that
    // looks only at the start of the name would miss it.
    return with_good (p, { stored ("Leads/../../../escaped.tessaron", "x") });
                                    },
                                     "which points outside the pack's folder" },
                       HostileCase { "parent with backslashes", "P.TessaronPack",
                                     [] (auto& p, auto&) { return with_good (p, { stored ("..\\..\\escaped.tessaron", "x") }); },
                                     "which points outside the pack's folder" },
                       HostileCase { "absolute", "P.TessaronPack",
                                     [] (auto& p, const juce::File& o) {
    // Aims at the outside folder, one of those snapshotted, so a successful escape would be seen.
    return with_good (p, { stored (o.getChildFile ("escaped.tessaron").getFullPathName(), "x") });
                                    },
                                     "which points outside the pack's folder" },
    HostileCase { "the folder itself", "P.TessaronPack", [] (auto& p, auto&) { return with_good (p, { stored ("./", "") }); },
                  "which points outside the pack's folder" },
    HostileCase { "symbolic link to a file", "P.TessaronPack",
                  [] (auto& p, const juce::File& o) {
    // In a zip archive the data of a symbolic link is the path it points to.
    auto link = stored ("Link.tessaron", o.getChildFile ("source preset/A.tessaron").getFullPathName());
    link.external_attributes = symlink_attributes;
    return with_good (p, { link });
                 },
                  "'Link.tessaron', which is a symbolic link" },
    HostileCase { "symbolic link to a folder, then through it", "P.TessaronPack",
                  [] (auto& p, const juce::File& o) {
    // Two steps: the link would be made first and the next entry then written through it. That
    // second name looks harmless by itself, so the link has to be refused.
    auto link = stored ("Leads", o.getFullPathName());
    link.external_attributes = symlink_attributes;
    return with_good (p, { link, stored_file ("Leads/escaped.tessaron", p) });
                 },
                  "which is a symbolic link" },
    HostileCase { "not a preset", "P.TessaronPack",
                  [] (auto& p, auto&) { return with_good (p, { stored ("Leads/run.sh", "#!/bin/sh") }); },
                  "'Leads/run.sh', which is not a preset file" },
    HostileCase { "name of dots", "...TessaronPack", [] (auto& p, auto&) { return with_good (p, {}); },
                  "has no name to install it under" },
    HostileCase { "name of two dots", "..TessaronPack", [] (auto& p, auto&) { return with_good (p, {}); },
                  "has no name to install it under" },
    HostileCase { "declared huge", "P.TessaronPack",
                  [] (auto& p, auto&) {
    auto big = stored ("Big.tessaron", "tiny");
    // Nearly 4 GB claimed for four bytes of data. Read as a signed 32-bit number the size is
    // negative, so a careless comparison with the limit would let it pass.
    big.declared_size = 0xF0000000u;
    return with_good (p, { big });
                 },
                  "'Big.tessaron', which unpacks to more than 4 MB" },
    HostileCase { "many large entries", "P.TessaronPack",
                  [] (auto& p, auto&) {
    std::vector<RawEntry> list;
    for (int i = 0; i < 20; ++i)
    {
        // Each entry claims 3 MB and stays within the limit for one entry; only the sum of about
        // 60 MB is too much.
        auto e = stored ("E" + juce::String (i) + ".tessaron", "tiny");
        e.declared_size = 3u << 20;
        list.push_back (e);
    }
    return with_good (p, list);
                 },
                  "unpacks to more than" },
    HostileCase { "small archive of many honest megabytes", "P.TessaronPack",
                  [] (auto& p, auto&) {
    // Here the declared sizes are true: 200 entries of 1 MB each, stored as a few well-compressed
    // bytes. Nothing is falsified, so only the limits on the total can refuse it.
    std::vector<RawEntry> list;
    for (int i = 0; i < 200; ++i)
        list.push_back (deflated_zeros ("Z" + juce::String (i) + ".tessaron", 1u << 20, 1u << 20));
    return with_good (p, list);
                 },
                  "unpacks to more than" },
    HostileCase { "one name twice", "P.TessaronPack",
                  [] (auto& p, auto&) {
    // The names differ as text but mean the same file once backslashes count as separators, so
    // duplicates have to be sought after that conversion.
    return with_good (p, { stored ("Leads/A.tessaron", "first"), stored ("Leads\\A.tessaron", "second") });
                 },
                  "holds the entry 'Leads\\A.tessaron' twice" },
    HostileCase { "declared small, unpacks large", "P.TessaronPack",
                  [] (auto& p, auto&) { return with_good (p, { deflated_zeros ("Bomb.tessaron", 8u << 20, 1000) }); },
                  "the entry 'Bomb.tessaron' does not unpack to its declared size" },
    HostileCase { "too many entries", "P.TessaronPack",
                  [] (auto& p, auto&) {
    // With Good.tessaron in front there are 10002 entries, the number the message quotes.
    std::vector<RawEntry> list;
    for (int i = 0; i < 10001; ++i)
        list.push_back (stored ("E" + juce::String (i) + ".tessaron", ""));
    return with_good (p, list);
                 },
                  "holds too many entries: 10002, at most 10000" },
    HostileCase { "no preset", "P.TessaronPack",
                  [] (auto&, auto&) {
    // Built without with_good, because the point is a pack left with nothing once folders and
    // macOS leftovers are set aside.
    return std::vector<RawEntry> { stored ("Leads/", ""), stored ("__MACOSX/._x.tessaron", "") };
                 },
                  "holds no preset" },
    HostileCase { "empty archive", "P.TessaronPack", [] (auto&, auto&) { return std::vector<RawEntry> {}; },
                  "is not a valid pack" },
    HostileCase { "not a zip archive", "P.TessaronPack", nullptr, "is not a valid pack" }), hostile_case_name);

//==============================================================================
struct AutoinstallFixture : PackFixture
{
    // The name serves for both the pack and its single preset, so NIGHT/Leads/Night.tessaron shows
    // which pack arrived.
    juce::File good_pack (const juce::String& name) const
    {
        return raw_pack (name + ".TessaronPack", { stored_file ("Leads/" + name + ".tessaron", a_preset()) });
    }

    juce::File moved_to_downloads (const juce::File& pack) const
    {
        // Returns the new place, since after the move the path passed in no longer exists. Tests
        // use it to see whether the pack was deleted.
        const auto target = downloads.folder.getChildFile (pack.getFileName());
        pack.moveFileTo (target);
        return target;
    }

    // Has to stay above downloads_env, whose initialiser reads this folder's path; members are
    // built in the order of their declaration.
    TempFolder downloads;
    ScopedEnvironment downloads_env { "TESSARON_DOWNLOADS_DIR", downloads.folder.getFullPathName() };
};

// One good pack, two that fail for different reasons, a file of another kind and a pack in a
// sub-folder. The failures must not stop the good one, and only what was installed may be deleted.
TEST_F (AutoinstallFixture, InstallsAndDeletesThePacksOfTheDownloadsFolderAndKeepsWhatFails)
{
    const auto good = moved_to_downloads (good_pack ("Night"));
    const auto broken = downloads.folder.getChildFile ("Broken.TessaronPack");
    broken.replaceWithText ("not a zip archive");
    const auto hostile = moved_to_downloads (raw_pack ("Hostile.TessaronPack", { stored ("../x.tessaron", "x") }));
    const auto other = downloads.folder.getChildFile ("notes.txt");
    other.replaceWithText ("x");
    const auto nested = downloads.folder.getChildFile ("sub/Nested.TessaronPack");
    nested.getParentDirectory().createDirectory();
    good_pack ("Nested").copyFileTo (nested);

    // True means that the pass got through the folder, not that each pack was installed: two of
    // the three fail here.
    EXPECT_TRUE (autoinstall_packs());

    EXPECT_FALSE (good.exists());
    EXPECT_TRUE (roots.packs().getChildFile ("NIGHT/Leads/Night.tessaron").existsAsFile());
    EXPECT_TRUE (broken.existsAsFile()) << "a file that is no pack is kept";
    EXPECT_TRUE (hostile.existsAsFile());
    EXPECT_TRUE (other.existsAsFile());
    EXPECT_TRUE (nested.existsAsFile()) << "only the folder itself is searched";
    EXPECT_FALSE (roots.packs().getChildFile ("NESTED").exists());
    EXPECT_FALSE (roots.packs().getChildFile ("BROKEN").exists());
    EXPECT_FALSE (roots.packs().getChildFile ("HOSTILE").exists());

    // Night, Broken and Hostile. Neither the text file nor the pack in the sub-folder is counted.
    EXPECT_EQ (log.count_containing ("Found 3 packs"), 1);
    EXPECT_EQ (log.count_containing ("Installed pack: Night.TessaronPack"), 1);
    EXPECT_EQ (log.count_containing ("Cant install pack: Broken.TessaronPack - The file '"), 1);
    EXPECT_EQ (log.count_containing ("Cant install pack: Hostile.TessaronPack - The pack 'Hostile.TessaronPack' holds the entry"),
               1);
    EXPECT_EQ (log.count_containing ("Finished iterating downloads folder for zipped packs. Ignored 0 files"), 1);
}

// The budget is looked at between packs. After the first the clock shows 3000, below 5000, so a
// second is installed; then it shows 6000 and the third stays in Downloads.
TEST_F (AutoinstallFixture, StopsAfterTheFileThatRanOverTheBudgetAndLeavesTheRest)
{
    for (const auto name : { "One", "Two", "Three" })
        moved_to_downloads (good_pack (name));

    // Each pack takes three seconds, whatever is asked while it installs.
    const auto clock = [this] {
        // Time is derived from the number of installed packs. Hidden folders are left out, so the
        // folder an install unpacks into does not advance the clock before the pack is in place.
        return 3000
             * (juce::int64) roots.packs().getNumberOfChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles);
    };
    EXPECT_FALSE (autoinstall_packs (5000, clock));

    // Which pack remains depends on the order of the directory listing, so only the numbers are
    // checked.
    EXPECT_EQ (downloads.folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (roots.packs().getNumberOfChildFiles (juce::File::findDirectories), 2);
    EXPECT_EQ (log.count_containing ("Timeout - scanning takes too long."), 1);
    EXPECT_EQ (log.count_containing ("Finished iterating"), 0);
}

TEST_F (AutoinstallFixture, AFifoUnderAPackNameIsNeverWaitedOnAndThePacksBesideItInstall)
{
    const auto fifo = downloads.folder.getChildFile ("FIFO.TessaronPack");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    moved_to_downloads (good_pack ("Night"));

    // Runs on a thread of its own, so that a pass stuck on the FIFO shows up as a timeout and does
    // not hang the whole test program.
    std::packaged_task<bool()> task ([] { return autoinstall_packs(); });
    auto outcome = task.get_future();
    std::thread starting (std::move (task));
    const bool returned = outcome.wait_for (std::chrono::seconds (10)) == std::future_status::ready;

    if (! returned)
    {
        // A writer lets an open that waits on the FIFO return, so that the case can end.
        if (const int writer = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
            ::close (writer);
    }

    // Has to come before the assertion: a failing ASSERT leaves the function at once, and
    // destroying a thread that was not joined ends the program.
    starting.join();
    ASSERT_TRUE (returned) << "the start-up waited on the FIFO";
    EXPECT_TRUE (outcome.get());
    EXPECT_TRUE (roots.packs().getChildFile ("NIGHT/Leads/Night.tessaron").existsAsFile());
    struct stat info
    {
    };
    // lstat examines the entry itself without opening it, which makes it usable on a FIFO.
    EXPECT_TRUE (::lstat (fifo.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode)) << "left where it was";
}

TEST_F (AutoinstallFixture, APackOfManyTinyEntriesIsStoppedByTheBudgetAndInstallsNothing)
{
    // No entry fills a chunk of the unpacking: only a budget asked per entry can stop it.
    std::vector<RawEntry> entries;
    // Exactly the 10000 entries a pack may hold, so the count check lets it through and the budget
    // has to do the stopping.
    for (int i = 0; i < 10000; ++i)
        entries.push_back (stored ("Many/E" + juce::String (i) + ".tessaron", "x"));
    const auto pack = moved_to_downloads (raw_pack ("Many.TessaronPack", entries));
    get_packs_dir();
    const auto before = snapshot (roots.shared.folder);

    // A clock that moves a millisecond each time it is read: the archive check reads it once per
    // entry and passes, and time runs out half-way through the unpacking.
    juce::int64 reads = 0;
    // Some 10000 readings go to the archive check, which leaves about 5000 for the unpacking, half
    // of what it needs.
    EXPECT_FALSE (autoinstall_packs (15000, [&reads] { return reads++; }));

    // The margin of 1000 allows a few readings around the two phases. Carrying on to the last
    // entry would take about 20000.
    EXPECT_LT (reads, 16000) << "stopped as soon as the budget was spent";
    EXPECT_TRUE (pack.existsAsFile()) << "kept for the next start";
    EXPECT_EQ (snapshot (roots.shared.folder), before) << "nothing of the pack installed";
    EXPECT_EQ (log.count_containing ("Cant install pack: Many.TessaronPack - Installing the pack 'Many.TessaronPack' took too "
                                     "long; nothing was installed."),
               1);
}

namespace
{
/** Starts the processes together, each installing the Downloads packs as a starting instance
        does, and waits for them all. False when one did not start or end in time. */
bool start_instances_together (int count, const juce::File& sandbox)
{
    // The starting signal. Each child is given its own ready file and this shared one, so all can
    // be up and waiting before any begins; otherwise the first might finish before the second had
    // loaded.
    const auto go = sandbox.getChildFile ("go");
    // The sandbox is used again for each round, and a signal left from the round before would let
    // the children start too early. The ready files are cleared for the same reason.
    go.deleteFile();
    std::vector<std::unique_ptr<juce::ChildProcess>> children;
    juce::Array<juce::File> ready;

    for (int i = 0; i < count; ++i)
    {
        ready.add (sandbox.getChildFile ("ready" + juce::String (i)));
        ready.getLast().deleteFile();
        children.push_back (std::make_unique<juce::ChildProcess>());

        // The children inherit the environment, and with it the test's Downloads folder. The final
        // 0 asks for no captured output, so no pipe can fill up and block them.
        if (! children.back()->start (juce::StringArray { autoinstall_child().getFullPathName(),
                                                          ready.getLast().getFullPathName(), go.getFullPathName() },
                                      0))
            return false;
    }

    // A single deadline of 20 seconds for all the children together, not for each.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    for (const auto& file : ready)
        while (! file.existsAsFile())
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            else
                juce::Thread::sleep (1);

    go.replaceWithText ("go");
    bool ended = true;

    for (auto& child : children)
        ended = child->waitForProcessToFinish (60000) && ended;

    return ended;
}
} // namespace

// Two processes find the same pack at the same moment and both want to save the user's changes. If
// they overlapped, one could take the other's half-finished state for the user's, losing an edit
// or keeping it twice.
TEST_F (AutoinstallFixture, TwoInstancesStartingTogetherKeepEveryPresetTheUserChanged)
{
    // The outcome depends on timing, so a single round proves little; many of them raise the
    // chance of an unlucky overlap.
    constexpr int rounds = 20;
    constexpr int presets = 40;
    std::vector<RawEntry> entries;
    for (int i = 1; i <= presets; ++i)
        entries.push_back (stored ("Leads/p" + juce::String (i) + ".tessaron", "pack's p" + juce::String (i)));
    const auto pack = raw_pack ("Race.TessaronPack", entries);
    const auto leads = roots.packs().getChildFile ("RACE/Leads");
    const TempFolder sandbox;
    juce::StringArray lost;

    for (int round = 0; round < rounds; ++round)
    {
        // Starts each round from a clean install, without the kept copies of the round before.
        roots.packs().getChildFile ("RACE").deleteRecursively();
        ASSERT_TRUE (install_pack_reporting (pack).ok());
        juce::StringArray edits;

        // Changes every fifth preset, p5 to p40, which makes eight edits.
        for (int i = 5; i <= presets; i += 5)
        {
            // The round is part of the text, so an edit can't be mistaken for one from an earlier
            // round.
            edits.add ("the user's p" + juce::String (i) + " of round " + juce::String (round));
            leads.getChildFile ("p" + juce::String (i) + ".tessaron").replaceWithText (edits[edits.size() - 1]);
        }

        // Copied anew each time, because a successful start-up install deletes the pack from
        // Downloads.
        ASSERT_TRUE (pack.copyFileTo (downloads.folder.getChildFile (pack.getFileName())));
        ASSERT_TRUE (start_instances_together (2, sandbox.folder)) << "round " << round;

        juce::StringArray texts;
        for (const auto& file : leads.findChildFiles (juce::File::findFiles, false))
            texts.add (file.loadFileAsString());

        // Losses are gathered over all the rounds and reported once at the end, which shows how
        // often it happened.
        for (const auto& edit : edits)
            if (! texts.contains (edit))
                lost.add (edit);

        for (int i = 1; i <= presets; ++i)
            EXPECT_EQ (leads.getChildFile ("p" + juce::String (i) + ".tessaron").loadFileAsString(), "pack's p" + juce::String (i))
                << "round " << round;

        // 40 presets of the pack and 8 kept edits make 48 files. Fewer would mean a loss, more a
        // copy kept twice or something left over.
        EXPECT_EQ (texts.size(), presets + edits.size()) << "round " << round << ": each changed preset kept once";
    }

    EXPECT_TRUE (lost.isEmpty()) << lost.size() << " of the user's presets lost:\n" << lost.joinIntoString ("\n");
}

TEST_F (AutoinstallFixture, AMissingDownloadsFolderIsAFailure)
{
    // Overrides the fixture's own setting of the same variable for the length of this test.
    ScopedEnvironment missing { "TESSARON_DOWNLOADS_DIR", (outside / "no such folder").getFullPathName() };
    // Unlike a folder with failing packs, one that cannot be read at all makes the pass itself
    // return false.
    EXPECT_FALSE (autoinstall_packs());
    EXPECT_EQ (log.count_containing ("Can't access the users Downloads folder: "), 1);
}

} // namespace tessaron::test
