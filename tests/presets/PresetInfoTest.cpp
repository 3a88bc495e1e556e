/*
 * Tests how a preset file becomes the information shown for it: name, pack, subfolder, author,
 * notes, tags and the key that identifies its location. Reading first tries properties in the
 * file's header and falls back to the whole state tree, while pack, subfolder and key follow from
 * where the file lies under the preset roots. The tests write real files, some of them cut,
 * oversized or malformed, and expect an empty info where nothing usable can be read. Smaller tests
 * cover which paths count as presets, the stripping of order prefixes and the tag groups.
 */
#include "presets/PresetInfo.h"
#include "presets/TagGroups.h"
#include "state/StateFile.h"
#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessaron::test
{

TEST (PresetInfo, HeaderPropertiesGiveNotesOnlyWhenAllThreeAreThereElseTheWholeTreeIsRead)
{
    PresetRoots roots;
    const auto file = roots.user_presets().getChildFile ("Wobble.tessaron");

    struct Case
    {
        const char* what;
        PresetContent content;
        juce::String author, notes;
    };

    // Each content is copied from one that is already set up, so the order of these lines matters:
    // tree_without_author and notes_only both start with an empty header.
    PresetContent all, no_notes, tree_only, tree_without_author;
    no_notes.header_notes = false;
    tree_only.header_tags_author = false;
    tree_only.header_notes = false;
    tree_without_author = tree_only;
    tree_without_author.specific_author = false;
    // A header that carries the notes alone is not enough: the tree decides.
    PresetContent notes_only = tree_only;
    notes_only.header_notes = true;

    // Notes come out only in the first case. In the others the tree supplies tags and author but
    // no notes, even where the header carries them. A tree without an author gives the placeholder
    // name.
    const Case cases[] = {
        { "tags, notes and author in the header", all, "SOMEONE", "Low and round" },
        { "tags and author in the header", no_notes, "SOMEONE", "" },
        { "nothing in the header", tree_only, "SOMEONE", "" },
        { "notes only in the header", notes_only, "SOMEONE", "" },
        { "the tree names no author", tree_without_author, "UNKNOWN HEROINE", "" },
    };

    for (const auto& c : cases)
    {
        // Every case rewrites the same file, so a difference between the results comes from the
        // content and not from the path.
        ASSERT_TRUE (write_preset (file, c.content)) << c.what;
        const auto info = read_preset_info (file);
        // The name is the file's own name in capitals, not something stored in the preset.
        EXPECT_EQ (info->name, "WOBBLE") << c.what;
        EXPECT_EQ (info->author, c.author) << c.what;
        EXPECT_EQ (info->notes, c.notes) << c.what;
        EXPECT_EQ (info->tags.joinIntoString (","), "BASS,WARM") << c.what;
        EXPECT_EQ (info->file, file) << c.what;
    }
}

TEST (PresetInfo, TheHeaderIsReadFromTheStartOfTheFileWithoutTheRest)
{
    PresetRoots roots;
    const auto file = roots.user_presets().getChildFile ("Cut.tessaron");
    ASSERT_TRUE (write_preset (file));

    // A file cut after its header, within the instrument's part: the tree cannot be read, the
    // header still can.
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    // The size is unsigned, so taking 16 from a smaller one would wrap round to a huge length.
    ASSERT_GT (data.getSize(), 64u);
    const juce::MemoryBlock head (data.getData(), data.getSize() - 16);
    ASSERT_TRUE (file.replaceWithData (head.getData(), head.getSize()));

    // Starts as true, so the check below passes only if the reader itself reports the failure. It
    // proves that the cut really broke the tree.
    bool whole = true;
    juce::String error;
    read_typed_tree_file (file, ids::qx4_Plugin, whole, error);
    ASSERT_FALSE (whole) << "the cut file still reads as a whole tree";

    const auto info = read_preset_info (file);
    EXPECT_EQ (info->name, "CUT");
    // Notes are never taken from the tree, so finding them here shows that the header was used.
    EXPECT_EQ (info->notes, "Low and round");
}

TEST (PresetInfo, UnreadableFilesGiveTheEmptyInfo)
{
    PresetRoots roots;
    const auto folder = roots.user_presets();
    // The folder has to exist before files are written into it, and it is itself one of the inputs
    // below.
    folder.createDirectory();

    const auto garbage = folder.getChildFile ("Garbage.tessaron");
    garbage.replaceWithText ("not a state tree");

    const auto wrong_root = folder.getChildFile ("Other.tessaron");
    // A well-formed tree whose root has another type, so the root's type alone must rule it out.
    write_tree_to_file (juce::ValueTree ("SomethingElse"), wrong_root);

    PresetContent no_specific;
    // With both header parts and the specific part left out, neither the header nor the tree has
    // any metadata to offer.
    no_specific.header_tags_author = no_specific.header_notes = no_specific.specific_part = false;
    const auto no_metadata = folder.getChildFile ("Bare.tessaron");
    write_preset (no_metadata, no_specific);

    // Nested deeper than any state tree: refused by the bounded reader, not followed.
    juce::ValueTree deep (ids::qx4_Plugin);
    // A ValueTree is a handle to shared data, so appending through inner builds up deep itself,
    // one level per turn until there are 200 below the root.
    auto inner = deep;
    for (int i = 0; i < 200; ++i)
    {
        juce::ValueTree child ("N");
        inner.appendChild (child, nullptr);
        inner = child;
    }
    const auto too_deep = folder.getChildFile ("Deep.tessaron");
    write_tree_to_file (deep, too_deep);

    // A readable tree followed by more bytes than any preset holds is not read at all.
    PresetContent tree_only;
    tree_only.header_tags_author = tree_only.header_notes = false;
    const auto huge = folder.getChildFile ("Huge.tessaron");
    write_preset (huge, tree_only);
    // The same file is valid at its normal size, so its refusal after growing can only be due to
    // its length.
    ASSERT_TRUE (read_preset_info (huge).is_valid());
    // Extends the file to one byte over the limit. The cast comes before the addition, so the sum
    // is formed in the wide type.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) max_preset_file_size + 1);

    for (const auto& file :
         { garbage, wrong_root, no_metadata, too_deep, huge, folder.getChildFile ("Missing.tessaron"), folder, juce::File() })
    {
        const auto info = read_preset_info (file);
        EXPECT_FALSE (info.is_valid()) << file.getFullPathName();
        // An invalid info can still be followed with the arrow and gives empty values, so callers
        // need no null check before reading fields.
        EXPECT_TRUE (info->author.isEmpty() && info->tags.isEmpty() && info->file == juce::File());
    }
}

TEST (PresetInfo, LocationsKeysAndDisplayTextsFollowTheRoots)
{
    PresetRoots roots;

    struct Case
    {
        juce::File file;
        const char* pack;
        const char* subdir;
        juce::String key;
        // Null where the display text is not checked.
        const char* display;
    };

    const auto outside = roots.user.folder.getChildFile ("Elsewhere/Stray.tessaron");
    // A sibling folder whose name starts like a root's is not inside that root.
    const auto look_alike = roots.user.folder.getChildFile ("Quorvale/Tessaron/USER PRESETS 2/Near.tessaron");

    // The subfolder is the first folder below the root or pack, in capitals, while the key keeps
    // every folder as spelled: Bass/Deep/wobble gives BASS but USER:Bass:Deep:WOBBLE.tessaron.
    // Colons separate the parts of a key, so a:b becomes AB. A name with nothing left after
    // cleaning becomes PRESET, and a file outside the roots has its full path as key.
    const Case cases[] = {
        { roots.user_presets().getChildFile ("Bass/Deep/wobble.tessaron"), "USER", "BASS", "USER:Bass:Deep:WOBBLE.tessaron",
          "USER - BASS:   WOBBLE.tessaron (by SOMEONE)" },
        { roots.user_presets().getChildFile ("Plain.tessaron"), "USER", "<NO SUBDIRS>", "USER:PLAIN.tessaron",
          "USER:   PLAIN.tessaron (by SOMEONE)" },
        { roots.packs().getChildFile ("Night Pack/Leads/zap.tessaron"), "NIGHT PACK", "LEADS",
          "PACKS:Night Pack:Leads:ZAP.tessaron", "NIGHT PACK - LEADS:   ZAP.tessaron (by SOMEONE)" },
        { roots.packs().getChildFile ("Night Pack/A/B/C/deep.tessaron"), "NIGHT PACK", "A",
          "PACKS:Night Pack:A:B:C:DEEP.tessaron", nullptr },
        { roots.packs().getChildFile ("loose.tessaron"), "PACKS", "<NO SUBDIRS>", "PACKS:PACKS:LOOSE.tessaron", nullptr },
        { roots.factory().getChildFile ("INIT.tessaron"), "FACTORY", "<NO SUBDIRS>", "FACTORY:INIT.tessaron", nullptr },
        { roots.user_presets().getChildFile ("Lead #2.tessaron"), "USER", "<NO SUBDIRS>", "USER:LEAD 2.tessaron", nullptr },
        { roots.user_presets().getChildFile ("a:b.tessaron"), "USER", "<NO SUBDIRS>", "USER:AB.tessaron", nullptr },
        { roots.user_presets().getChildFile ("#@  .tessaron"), "USER", "<NO SUBDIRS>", "USER:PRESET.tessaron", nullptr },
        { outside, "", "<NO SUBDIRS>", outside.getFullPathName(), ":   STRAY.tessaron (by SOMEONE)" },
        { look_alike, "", "<NO SUBDIRS>", look_alike.getFullPathName(), nullptr },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (write_preset (c.file)) << c.file.getFullPathName();
        const auto info = read_preset_info (c.file);
        EXPECT_EQ (info->pack, c.pack) << c.file.getFullPathName();
        EXPECT_EQ (info->subdir, c.subdir) << c.file.getFullPathName();
        EXPECT_EQ (info->location_key, c.key);
        // The key worked out from the path alone must equal the one stored in the info, since
        // collections look presets up by it.
        EXPECT_EQ (preset_location_key (c.file), c.key);

        if (c.display != nullptr)
        {
            EXPECT_EQ (preset_display_text (info), c.display);
        }
    }
}

TEST (PresetInfo, OnlyExistingFilesWithTheExactExtensionArePresets)
{
    TempFolder folder;
    // The two files differ in more than the extension, so they stay separate on file systems that
    // ignore letter case.
    const auto lower = folder / "X.tessaron";
    const auto upper = folder / "Y.TESSARON";
    lower.replaceWithText ("x");
    upper.replaceWithText ("x");
    (folder / "Dir.tessaron").createDirectory();

    EXPECT_TRUE (is_preset_file (lower));
    EXPECT_FALSE (is_preset_file (upper));
    EXPECT_FALSE (is_preset_file (folder / "Dir.tessaron"));
    EXPECT_FALSE (is_preset_file (folder / "Missing.tessaron"));
    EXPECT_FALSE (is_preset_file (juce::File()));
    // One preset among the dropped paths is enough, though the other is refused. An empty drop and
    // a relative path are not accepted.
    EXPECT_TRUE (is_preset_drop ({ lower.getFullPathName(), upper.getFullPathName() }));
    EXPECT_FALSE (is_preset_drop ({}));
    EXPECT_FALSE (is_preset_drop ({ "relative.tessaron" }));
}

TEST (PresetInfo, OrderPrefixesAreStrippedFromLongerNames)
{
    // Where a prefix goes, it is three characters long: 01_BASS loses 01_ and __X1 loses __X. 1_X
    // has only three characters and stays whole, as does AB_CD, although its third character is an
    // underscore.
    const std::pair<const char*, const char*> cases[] = {
        { "01_BASS", "BASS" }, { "1_X", "1_X" }, { "AB_CD", "AB_CD" }, { "__X1", "1" }
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (strip_order_prefix (text), expected) << text;
}

TEST (TagGroups, GroupsKeepTheFirstOfRepeatedTagsAndGiveEmptyTextPastTheEnd)
{
    TagGroups groups;
    // Repeats are compared with letter case, so the second BASS goes but Bass stays. That leaves
    // three tags, and index 3 is the first one past the end.
    groups.add_group ("MINE", { "BASS", "LEAD", "BASS", "Bass" });
    // A second group of the same name is kept as its own group, even with no tags.
    groups.add_group ("MINE", {});

    ASSERT_EQ (groups.get_num_groups(), 2);
    EXPECT_EQ (groups.group (0).tags.joinIntoString (","), "BASS,LEAD,Bass");
    EXPECT_EQ (groups.group (0).tag (3), "");
    EXPECT_EQ (groups.group (1).get_num_tags(), 0);
}

} // namespace tessaron::test
