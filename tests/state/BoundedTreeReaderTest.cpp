/*
 * Checks that BoundedTreeReader reads streams the way juce::ValueTree does, and that it answers
 * malformed ones with an invalid tree and a reason. stream_of produces the bytes, read_ours feeds
 * them to the reader, and the tests look at the tree and the reason together. make_rich_tree is
 * the input for the comparison, trailing-byte, truncation and damage tests, so a value kind added
 * there reaches all four. The LyingStream cases spell out broken streams piece by piece and go
 * through expect_refused.
 */
#include "state/BoundedTreeReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using tessaron::BoundedTreeReader;

namespace
{

juce::MemoryBlock stream_of (const juce::ValueTree& tree)
{
    // getMemoryBlock copies just the bytes written, without spare capacity, so the block's size is
    // the exact stream length the truncation and position checks rely on.
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::ValueTree read_ours (const juce::MemoryBlock& data, juce::String& reason)
{
    return BoundedTreeReader::read (data.getData(), data.getSize(), reason);
}

// A tree with every kind of value the framework streams, nested a few levels.
juce::ValueTree make_rich_tree()
{
    juce::ValueTree root ("qx4_Plugin");
    root.setProperty ("int", 42, nullptr);
    root.setProperty ("negative", -7, nullptr);
    // The cast binds before the shift, so the shift is done in 64 bits and the result does not fit
    // an int.
    root.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("double", 0.1, nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    root.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f dich")), nullptr);
    root.setProperty ("empty_text", juce::String(), nullptr);
    root.setProperty ("void", juce::var(), nullptr);
    root.setProperty ("undefined", juce::var::undefined(), nullptr);

    const float floats[] = { 0.5f, -1.25f, 3.0e-8f };
    root.setProperty ("binary", juce::MemoryBlock (floats, sizeof (floats)), nullptr);
    root.setProperty ("empty_binary", juce::MemoryBlock(), nullptr);

    juce::Array<juce::var> inner { 1, "two", 3.5 };
    juce::Array<juce::var> outer { juce::var (inner), juce::var (juce::Array<juce::var>()), "x" };
    root.setProperty ("array", outer, nullptr);

    juce::ValueTree parts ("PARTS");
    parts.setProperty ("object_id", "0123456789abcdef0123456789abcdef", nullptr);
    juce::ValueTree strip ("mod_strip");
    juce::ValueTree source ("LFO");
    juce::ValueTree dyn ("DYN_PARAM");
    dyn.setProperty ("value", 0.25, nullptr);
    source.appendChild (dyn, nullptr);
    strip.appendChild (source, nullptr);
    parts.appendChild (strip, nullptr);
    parts.appendChild (juce::ValueTree ("MODS"), nullptr);

    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", "p" + juce::String (i), nullptr);
        param.setProperty ("value", i * 0.5, nullptr);
        root.appendChild (param, nullptr);
    }

    root.appendChild (parts, nullptr);
    return root;
}

// Builds a single chain in which depth counts the root: depth 3 gives the root and two nested
// children.
juce::ValueTree make_nested_tree (int depth)
{
    juce::ValueTree root ("level");
    auto current = root;

    for (int i = 1; i < depth; ++i)
    {
        juce::ValueTree child ("level");
        current.appendChild (child, nullptr);
        // A ValueTree is a handle to a shared node, so this moves current down to the child while
        // root keeps hold of the top.
        current = child;
    }

    return root;
}

void expect_refused (const juce::MemoryBlock& data, const char* what)
{
    juce::String reason;
    const auto tree = read_ours (data, reason);
    EXPECT_FALSE (tree.isValid()) << what;
    EXPECT_TRUE (reason.isNotEmpty()) << what;
}

} // namespace

TEST (BoundedTreeReader, ReadsWhatTheFrameworkWroteAsTheFrameworkDoes)
{
    const auto original = make_rich_tree();
    const auto data = stream_of (original);

    juce::String reason;
    const auto ours = read_ours (data, reason);
    const auto theirs = juce::ValueTree::readFromData (data.getData(), data.getSize());

    ASSERT_TRUE (ours.isValid()) << reason;
    EXPECT_TRUE (reason.isEmpty());
    EXPECT_TRUE (ours.isEquivalentTo (theirs));
    EXPECT_EQ (ours.toXmlString(), theirs.toXmlString());

    // Spot checks of the kinds that equality would blur.
    EXPECT_TRUE (ours["int64"].isInt64());
    EXPECT_TRUE (ours["double"].isDouble());
    EXPECT_TRUE (ours["binary"].isBinaryData());
    EXPECT_EQ (*ours["binary"].getBinaryData(), *original["binary"].getBinaryData());
    EXPECT_TRUE (ours["undefined"].isVoid()); // the framework reads undefined back as void
    EXPECT_EQ (ours["text"].toString(), original["text"].toString());
}

TEST (BoundedTreeReader, LeavesTrailingBytesUnread)
{
    auto data = stream_of (make_rich_tree());
    const auto tree_size = data.getSize();
    // Eight characters without a closing zero. The reader object is used directly because the
    // static read hands back no position.
    data.append ("trailing", 8);

    BoundedTreeReader reader (data.getData(), data.getSize());
    EXPECT_TRUE (reader.read_tree().isValid());
    EXPECT_EQ (reader.get_position(), tree_size);
}

TEST (BoundedTreeReader, RefusesEveryTruncationOfAValidStream)
{
    const auto data = stream_of (make_rich_tree());

    // Counts come before the items they announce, so a prefix lacks something already promised,
    // even when just the last byte is missing. Length 0 is included: no data must yield a reason
    // too.
    for (size_t length = 0; length < data.getSize(); ++length)
    {
        juce::String reason;
        const auto tree = BoundedTreeReader::read (data.getData(), length, reason);
        EXPECT_FALSE (tree.isValid()) << "length " << length;
        EXPECT_TRUE (reason.isNotEmpty()) << "length " << length;
    }
}

TEST (BoundedTreeReader, NestingUpToTheLimitIsReadAndDeeperIsRefused)
{
    juce::String reason;
    EXPECT_TRUE (read_ours (stream_of (make_nested_tree (BoundedTreeReader::max_depth)), reason).isValid()) << reason;

    const auto too_deep = stream_of (make_nested_tree (BoundedTreeReader::max_depth + 1));
    EXPECT_FALSE (read_ours (too_deep, reason).isValid());
    EXPECT_TRUE (reason.contains ("nesting")) << reason;

    // Deep nesting through value arrays counts too.
    juce::var value = 1;
    // Wraps a plain 1 in max_depth + 1 arrays, so the arrays alone pass the limit although the
    // tree has a single node.
    for (int i = 0; i < BoundedTreeReader::max_depth + 1; ++i)
        value = juce::Array<juce::var> { value };

    juce::ValueTree tree ("t");
    tree.setProperty ("deep", value, nullptr);
    EXPECT_FALSE (read_ours (stream_of (tree), reason).isValid());
    EXPECT_TRUE (reason.contains ("nesting")) << reason;
}

// Hand-built streams that lie about their sizes.
struct LyingStream
{
    const char* what;
    std::function<void (juce::MemoryOutputStream&)> write;
};

std::ostream& operator<< (std::ostream& out, const LyingStream& s)
{
    return out << s.what;
}

class BoundedTreeReaderRefuses : public ::testing::TestWithParam<LyingStream>
{
};

TEST_P (BoundedTreeReaderRefuses, WithAReasonAndNoTree)
{
    juce::MemoryOutputStream out;
    GetParam().write (out);
    expect_refused (out.getMemoryBlock(), GetParam().what);
}

// A node is its type name with a closing zero, a property count, the named properties, a child
// count and the children. A value is its size, then that many bytes beginning with a kind marker.
// A compressed int is a length byte followed by that many bytes, so 0 takes one byte and
// 0x7fffffff takes five.
INSTANTIATE_TEST_SUITE_P (Streams, BoundedTreeReaderRefuses,
                          ::testing::Values (LyingStream { "empty type",
                                                           [] (auto& o) {
    o.writeString ("");
    o.writeCompressedInt (0);
    o.writeCompressedInt (0);
                                                          } },
                                             LyingStream { "huge property count",
                                                           [] (auto& o) {
    o.writeString ("t");
    o.writeCompressedInt (0x7fffffff);
    o.writeString ("a");
    o.writeCompressedInt (0);
                                                          } },
                          LyingStream { "negative property count",
                                        [] (auto& o) {
    o.writeString ("t");
    o.writeCompressedInt (-1);
    o.writeCompressedInt (0);
                                       } },
                          LyingStream { "huge child count",
                                        [] (auto& o) {
    o.writeString ("t");
    o.writeCompressedInt (0);
    o.writeCompressedInt (100000000);
    o.writeString ("c");
    o.writeCompressedInt (0);
    o.writeCompressedInt (0);
                                       } },
    LyingStream { "fewer children than counted",
                  [] (auto& o) {
    o.writeString ("t");
    o.writeCompressedInt (0);
    // Three children are announced and two written. The single zero byte that follows reads as an
    // empty type name for the third, and then the data ends.
    o.writeCompressedInt (3);
    for (int i = 0; i < 2; ++i)
    {
        o.writeString ("c");
        o.writeCompressedInt (0);
        o.writeCompressedInt (0);
    }
    o.writeCompressedInt (0);
                 } },
    LyingStream { "value larger than the data",
                  [] (auto& o) {
    o.writeString ("t");
    o.writeCompressedInt (1);
    o.writeString ("p");
    o.writeCompressedInt (1 << 30);
    o.writeByte (8);
    o.writeCompressedInt (0);
                 } },
    LyingStream { "negative value size",
                  [] (auto& o) {
    o.writeString ("t");
    o.writeCompressedInt (1);
    o.writeString ("p");
    o.writeCompressedInt (-5);
    o.writeByte (1);
    o.writeInt (0);
    o.writeCompressedInt (0);
                 } },
    LyingStream { "int value of the wrong size",
                  [] (auto& o) {
    o.writeString ("t");
    o.writeCompressedInt (1);
    o.writeString ("p");
    // An int value takes 5 bytes, the marker and four of data. This one claims 3 and supplies 3,
    // so its size fits the stream but not the kind.
    o.writeCompressedInt (3);
    o.writeByte (1);
    o.writeShort (0);
    o.writeCompressedInt (0);
                 } },
    LyingStream { "huge array count",
                  [] (auto& o) {
    o.writeString ("t");
    o.writeCompressedInt (1);
    o.writeString ("p");
    // The size is honest: one marker byte and five for the count make 6. The count is the lie, as
    // no bytes are left for elements.
    o.writeCompressedInt (6);
    o.writeByte (7);
    o.writeCompressedInt (0x7fffffff);
    o.writeCompressedInt (0);
                 } },
    LyingStream { "array element past its array",
                  [] (auto& o) {
    o.writeString ("t");
    o.writeCompressedInt (1);
    o.writeString ("p");
    // Marker and count take 1 + 2 = 3 bytes, so the array ends before its one element. The
    // element's bytes do exist in the stream, so elements must be held to the array's end, not
    // just to the end of the data.
    o.writeCompressedInt (3);
    o.writeByte (7);
    o.writeCompressedInt (1);
    o.writeCompressedInt (5);
    o.writeByte (1);
    o.writeInt (9);
    o.writeCompressedInt (0);
                 } },
    LyingStream { "number of five bytes",
                  [] (auto& o) {
    o.writeString ("t");
    // A compressed int carries at most four bytes. The length byte says 5 and five bytes do
    // follow, so the refusal cannot come from running out of data there.
    o.writeByte (5);
    o.writeInt (1);
    o.writeByte (0);
    o.writeCompressedInt (0);
                 } },
    LyingStream { "property without a name",
                  [] (auto& o) {
    o.writeString ("t");
    o.writeCompressedInt (1);
    o.writeString ("");
    o.writeCompressedInt (0);
    o.writeCompressedInt (0);
                 } },
    LyingStream { "type without its end", [] (auto& o) { o.write ("qx4_Plugin", 10); } },
    LyingStream { "type that is not UTF-8",
                  [] (auto& o) {
    o.writeByte ((char) 0xff);
    o.writeByte ((char) 0xfe);
    o.writeByte (0);
    o.writeCompressedInt (0);
    o.writeCompressedInt (0);
                 } }),
    [] (const auto& info) {
    // GoogleTest does not accept spaces or hyphens in test names, so both become underscores.
    return juce::String (info.param.what).replaceCharacter (' ', '_').replaceCharacter ('-', '_').toStdString();
    });

TEST (BoundedTreeReader, SurvivesRandomBytesAndRandomDamage)
{
    // The fixed seed repeats the same sequence on each run, so a failing round number can be
    // reproduced.
    juce::Random random (20261213);
    const auto valid = stream_of (make_rich_tree());

    for (int round = 0; round < 2000; ++round)
    {
        juce::MemoryBlock data;

        if (round % 2 == 0)
        {
            data.setSize ((size_t) random.nextInt (300));
            random.fillBitsRandomly (data.getData(), data.getSize());
        }
        else
        {
            // A valid stream with a few bytes changed: the counts and sizes are where it hurts.
            data = valid;
            // The three positions may coincide and a new byte may equal the old one, so a damaged
            // stream can still be valid. The check below therefore asks only that the tree's
            // validity and an empty reason agree.
            for (int i = 0; i < 3; ++i)
                data[random.nextInt ((int) data.getSize())] = (char) random.nextInt (256);
        }

        juce::String reason;
        const auto tree = read_ours (data, reason);
        EXPECT_EQ (tree.isValid(), reason.isEmpty()) << "round " << round;
    }
}
