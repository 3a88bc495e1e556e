/*
 * Checks how state trees are written to files and read back, in full or by their root properties
 * alone. Most tests build one small sample tree, write it to a temporary folder, and then compare
 * what the reader returns, which error it reports and what was logged. Damaged input comes from a
 * table of generators that all run through one parameterised test. The write tests also count the
 * files left in the folder, because a failed or repeated save must leave one intact file and no
 * temporary one.
 */
#include "state/ObjectTree.h"
#include "state/StateFile.h"
#include "state/StateIds.h"
#include "state/TreeEquivalence.h"
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace tessaron;

namespace
{

// Mixes the kinds of content a stream has to carry: an array, strings, float parameters, nested
// nodes and a binary block. It must stay small, since the failed-write test requires its file to
// be under 4096 bytes.
juce::ValueTree make_state_tree()
{
    juce::ValueTree root (ids::qx4_Plugin);
    root.setProperty (ids::Q_TAGS, juce::Array<juce::var> { "BASS", "DARK" }, nullptr);
    root.setProperty (ids::Q_AUTHOR, "SOMEONE", nullptr);
    root.setProperty (ids::Q_NOTES, "notes", nullptr);
    root.appendChild (make_param_tree ("gain", 0.3f), nullptr);
    root.appendChild (make_param_tree ("pan", -0.7f), nullptr);

    auto parts = make_object_tree (ids::PARTS);
    parts.setProperty (ids::PATCH_NAME, "DEEP", nullptr);
    auto strip = make_object_tree (ids::mod_strip);
    auto source = make_object_tree (ids::MAIN_ADSR);
    source.setProperty (ids::MOD_SRC_INDEX, 0, nullptr);
    strip.appendChild (source, nullptr);
    parts.appendChild (strip, nullptr);

    auto specific = make_object_tree (ids::QX4_SPECIFIC_STATE);
    const float coefficients[] = { 1.0f, 0.97f, 0.9409f };
    specific.setProperty (ids::MODAL_COEFFS_LEFT, juce::MemoryBlock (coefficients, sizeof (coefficients)), nullptr);
    parts.appendChild (specific, nullptr);

    root.appendChild (parts, nullptr);
    return root;
}

// Returns void because ASSERT macros return from the function they stand in. A failure here ends
// this helper only, and the calling test runs on.
void write_bytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

// Serialises in memory, so a test can cut the bytes or store another root type before anything
// reaches a file.
juce::MemoryBlock state_stream_of (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

struct StateFileFixture : ::testing::Test
{
    test::LogCapture log;
    test::TempFolder temp;
};

} // namespace

TEST_F (StateFileFixture, TreeWrittenToAFileReadsBackEquivalent)
{
    const auto tree = make_state_tree();
    const auto file = temp / "DEEP.tessaron";

    ASSERT_TRUE (write_tree_to_file (tree, file));

    // Both outputs start opposite to the expected result, so the checks below prove that the
    // reader set them.
    bool ok = false;
    juce::String error = "untouched";
    const auto read = read_typed_tree_file (file, ids::qx4_Plugin, ok, error);

    EXPECT_TRUE (ok);
    EXPECT_TRUE (error.isEmpty());
    EXPECT_TRUE (trees_equivalent (tree, read));
    EXPECT_TRUE (tree.isEquivalentTo (read)) << "the stream is exact, not only within the tolerance";

    // Writing again replaces the content and leaves no temporary file behind.
    auto changed = tree.createCopy();
    changed.setProperty (ids::Q_AUTHOR, "OTHER", nullptr);
    ASSERT_TRUE (write_tree_to_file (changed, file));
    EXPECT_EQ (read_typed_tree_file (file, ids::qx4_Plugin, ok, error)[ids::Q_AUTHOR].toString(), "OTHER");
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // This count includes hidden files, so a temporary file left under a hidden name would be
    // noticed too.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (StateFileFixture, FailedWriteKeepsTheOldFileAndSaysSo)
{
    const auto file = temp / "KEEP.tessaron";
    const auto old_tree = make_state_tree();
    ASSERT_TRUE (write_tree_to_file (old_tree, file));
    const auto old_size = file.getSize();

    // A tree far larger than the files this process may now write.
    auto big = make_state_tree();
    // One mebibyte, 1048576 bytes, is four times the 262144 bytes allowed below, so the write has
    // to fail part way.
    juce::MemoryBlock blob (1 << 20, true);
    big.setProperty (ids::QX4_WAVE_TABLE, blob, nullptr);

    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that the code under test can report.
    const auto old_handler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit old_limit {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays as it was, which lets the process raise
    // the soft one again without special rights.
    small.rlim_cur = 256 * 1024; // room for the old file and the log, not for the new file
    ASSERT_LT (old_size, 4096);
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

    const bool written = write_tree_to_file (big, file);

    // The limit and the handler apply to the whole process, so both are put back before the
    // checks, whose own output and file access must not be affected.
    setrlimit (RLIMIT_FSIZE, &old_limit);
    std::signal (SIGXFSZ, old_handler);

    EXPECT_FALSE (written);
    EXPECT_EQ (log.count_containing ("Can't save current state - failed to write " + file.getFullPathName()), 1);

    bool ok = false;
    juce::String error;
    EXPECT_TRUE (old_tree.isEquivalentTo (read_typed_tree_file (file, ids::qx4_Plugin, ok, error)));
    EXPECT_TRUE (ok) << error;
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "temporary file removed";
}

TEST_F (StateFileFixture, TargetThatCannotBeReplacedIsLeftAlone)
{
    // A folder with content stands where the file should go, so the new data can be written but
    // not moved into place. The second case below fails earlier, at opening, because the parent
    // folder is missing. Each stage has its own log text.
    const auto folder = temp / "A FOLDER";
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE ((folder.getChildFile ("inside.txt")).replaceWithText ("keep me"));

    EXPECT_FALSE (write_tree_to_file (make_state_tree(), folder));
    EXPECT_EQ (folder.getChildFile ("inside.txt").loadFileAsString(), "keep me");
    EXPECT_EQ (log.count_containing ("Can't save current state - failed to replace"), 1);

    EXPECT_FALSE (write_tree_to_file (make_state_tree(), (temp / "missing folder").getChildFile ("x.tessaron")));
    EXPECT_EQ (log.count_containing ("Can't save current state - failed to open"), 1);
}

// Files that must not load, each with the error text that names them.
struct BadFile
{
    const char* name;
    std::function<void (const juce::File&)> make; // null: the file is not created
    const char* error_prefix;
};

// GoogleTest uses this operator to print the parameter in its messages.
std::ostream& operator<< (std::ostream& out, const BadFile& f)
{
    return out << f.name;
}

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ReadTypedTreeFile : public StateFileFixture, public ::testing::WithParamInterface<BadFile>
{
};

TEST_P (ReadTypedTreeFile, RefusesWithItsErrorText)
{
    const auto file = temp / "bad.tessaron";

    if (GetParam().make)
        GetParam().make (file);

    // Starts as true, so a reader that returned early without setting it would fail the test.
    bool ok = true;
    juce::String error;
    const auto tree = read_typed_tree_file (file, ids::qx4_Plugin, ok, error);

    EXPECT_FALSE (ok);
    EXPECT_FALSE (tree.isValid());
    // Compares the whole text: the prefix, then the full path, and nothing after it.
    EXPECT_EQ (error, GetParam().error_prefix + file.getFullPathName());
}

// A folder gives the same error as a missing file. The last case is a complete stream with another
// root type, so it has to get past decoding and fail on the type, which has its own error text.
INSTANTIATE_TEST_SUITE_P (
    Corpus, ReadTypedTreeFile,
    ::testing::Values (BadFile { "missing", nullptr, "File does not exist: " },
                       BadFile { "folder", [] (const juce::File& f) { f.createDirectory(); }, "File does not exist: " },
                       BadFile { "empty", [] (const juce::File& f) { f.create(); }, "Corrupt file format: " },
                       BadFile { "truncated",
                                 [] (const juce::File& f) {
    auto data = state_stream_of (make_state_tree());
    data.setSize (data.getSize() / 2);
    write_bytes (f, data);
                                },
                                 "Corrupt file format: " },
                       BadFile { "huge_child_count",
                                 [] (const juce::File& f) {
    // Written by hand: a type name, no properties, then a claim of 2147483647 children with none
    // following. The reader has to refuse the count instead of acting on it.
    juce::MemoryOutputStream o;
    o.writeString ("qx4_Plugin");
    o.writeCompressedInt (0);
    o.writeCompressedInt (0x7fffffff);
    write_bytes (f, o.getMemoryBlock());
                                },
                                 "Corrupt file format: " },
    BadFile { "deep_nesting",
              [] (const juce::File& f) {
    juce::ValueTree root (ids::qx4_Plugin);
    auto t = root;
    // A ValueTree is a handle to a shared node, so moving t down the chain leaves root holding all
    // 500 nested levels. The resulting stream is well formed; its depth is what gets refused.
    for (int i = 0; i < 500; ++i)
    {
        juce::ValueTree c ("n");
        t.appendChild (c, nullptr);
        t = c;
    }
    write_bytes (f, state_stream_of (root));
             },
              "Corrupt file format: " },
    BadFile { "random_bytes",
              [] (const juce::File& f) {
    juce::MemoryBlock data (4096);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random (7).fillBitsRandomly (data.getData(), data.getSize());
    write_bytes (f, data);
             },
              "Corrupt file format: " },
    BadFile { "wrong_type",
              [] (const juce::File& f) { write_bytes (f, state_stream_of (juce::ValueTree (ids::VoskSynthSetup))); },
              "Wrong file format: " }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (StateFileFixture, RefusedDataIsLoggedWithItsReason)
{
    const auto file = temp / "cut.tessaron";
    auto data = state_stream_of (make_state_tree());
    // Ten bytes hold exactly the characters of "qx4_Plugin" without the terminating zero, so the
    // data ends inside the first string.
    data.setSize (10);
    write_bytes (file, data);

    bool ok = true;
    juce::String error;
    read_typed_tree_file (file, ids::qx4_Plugin, ok, error);

    const auto refusals = log.lines_containing ("Refused state data of " + file.getFullPathName());
    // Must be an ASSERT, as the next check reads element 0.
    ASSERT_EQ (refusals.size(), 1) << log.lines().joinIntoString ("\n");
    EXPECT_TRUE (refusals[0].contains (" at byte ")) << refusals[0];
}

TEST_F (StateFileFixture, HeaderReadFindsTheWantedRootProperties)
{
    const auto file = temp / "head.tessaron";
    ASSERT_TRUE (write_tree_to_file (make_state_tree(), file));

    // The names are asked for in another order than they were written; the result is looked up by
    // name.
    const auto header = read_header_properties (file, { "Q_TAGS", "Q_NOTES", "Q_AUTHOR" });
    ASSERT_EQ (header.size(), 3u);
    EXPECT_EQ (header.at ("Q_AUTHOR").toString(), "SOMEONE");
    EXPECT_EQ (header.at ("Q_NOTES").toString(), "notes");
    EXPECT_EQ (header.at ("Q_TAGS")[1].toString(), "DARK");

    // An unwanted property before the wanted ones does not matter.
    juce::ValueTree other (ids::qx4_Plugin);
    other.setProperty ("first", 1, nullptr);
    other.setProperty (ids::Q_TAGS, juce::Array<juce::var> { "X" }, nullptr);
    other.setProperty (ids::Q_AUTHOR, "A", nullptr);
    // An empty text still counts as found, so the result has three entries.
    other.setProperty (ids::Q_NOTES, "", nullptr);
    ASSERT_TRUE (write_tree_to_file (other, file));
    EXPECT_EQ (read_header_properties (file, { "Q_TAGS", "Q_NOTES", "Q_AUTHOR" }).size(), 3u);
}

TEST_F (StateFileFixture, HeaderReadGivesNothingUnlessEveryWantedNameIsThere)
{
    const auto file = temp / "head.tessaron";
    const juce::StringArray wanted { "Q_TAGS", "Q_NOTES", "Q_AUTHOR" };

    juce::ValueTree two (ids::qx4_Plugin);
    two.setProperty (ids::Q_TAGS, juce::Array<juce::var> { "X" }, nullptr);
    two.setProperty (ids::Q_AUTHOR, "A", nullptr);
    ASSERT_TRUE (write_tree_to_file (two, file));
    EXPECT_TRUE (read_header_properties (file, wanted).empty()) << "two properties for three names";
    EXPECT_EQ (read_header_properties (file, { "Q_TAGS", "Q_AUTHOR" }).size(), 2u);

    // A wanted property beyond the first 20000 bytes is not looked for.
    juce::ValueTree far (ids::qx4_Plugin);
    far.setProperty (ids::Q_TAGS, juce::Array<juce::var> { "X" }, nullptr);
    far.setProperty ("padding", juce::MemoryBlock (header_read_limit, true), nullptr);
    far.setProperty (ids::Q_AUTHOR, "A", nullptr);
    ASSERT_TRUE (write_tree_to_file (far, file));
    // Q_TAGS lies within the limit, but one name out of reach empties the whole result.
    EXPECT_TRUE (read_header_properties (file, { "Q_TAGS", "Q_AUTHOR" }).empty());

    // Missing files, folders and lying counts give nothing and do not crash.
    EXPECT_TRUE (read_header_properties (temp / "none", wanted).empty());
    EXPECT_TRUE (read_header_properties (temp.folder, wanted).empty());

    juce::MemoryOutputStream liar;
    // Claims 2147483647 properties, and for the first one a value of 1073741824 bytes, then ends.
    // Neither number may be used as a size before it is checked against the data at hand.
    liar.writeString ("qx4_Plugin");
    liar.writeCompressedInt (0x7fffffff);
    liar.writeString ("Q_TAGS");
    liar.writeCompressedInt (1 << 30);
    write_bytes (file, liar.getMemoryBlock());
    EXPECT_TRUE (read_header_properties (file, wanted).empty());
}
