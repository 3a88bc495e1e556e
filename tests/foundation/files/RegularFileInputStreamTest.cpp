/*
 * Compares a block-buffered file stream with the same bytes held in memory, and checks which kinds
 * of path it agrees to open. The fixture writes a file of two and a half blocks, and one helper
 * reads a range through the stream while another cuts the same range from memory. Ranges are
 * chosen around block edges and the file's end.
 */
#include "foundation/files/RegularFileInputStream.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessaron::test
{

namespace
{
constexpr int block = RegularFileInputStream::block_bytes;

struct StreamFixture : ::testing::Test
{
    StreamFixture()
    {
        // Two and a half blocks of bytes that differ from their neighbours.
        bytes.setSize ((size_t) (block * 5 / 2));
        // Starts 0, 131, 6. The product alone would repeat every 256 bytes; the slow second term
        // shifts it, so data taken from the wrong block can be noticed.
        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = (char) ((i * 131 + i / 251) & 0xff);
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    // Clips the range to the file: 16 bytes asked for 4 before the end give 4, and a start at the
    // end gives none.
    juce::MemoryBlock expected (juce::int64 from, int count) const
    {
        const auto end = juce::jmin ((juce::int64) bytes.getSize(), from + count);
        return from >= end ? juce::MemoryBlock()
                           : juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + from, (size_t) (end - from));
    }

    static juce::MemoryBlock read_at (juce::InputStream& in, juce::int64 from, int count)
    {
        juce::MemoryBlock got ((size_t) count);
        in.setPosition (from);
        // Shrinks the block to what was really read; an error code below zero counts as nothing
        // read.
        got.setSize ((size_t) juce::jmax (0, in.read (got.getData(), count)));
        return got;
    }

    // Declared before the file, whose path is built from it.
    TempFolder folder;
    juce::File file = folder / "data.bin";
    juce::MemoryBlock bytes;
};
} // namespace

TEST_F (StreamFixture, ReadsGiveTheFilesBytesWhereverTheyStartAndEnd)
{
    const auto in = RegularFileInputStream::open (file);
    ASSERT_NE (in, nullptr);
    EXPECT_EQ (in->getTotalLength(), (juce::int64) bytes.getSize());

    struct Read
    {
        juce::int64 from;
        int count;
    };
    // The second read takes 5 bytes from either side of an edge, and the fourth touches all three
    // blocks.
    const Read reads[] = { { 0, 10 },
                           { block - 5, 10 },
                           { block * 2 - 1, 2 },
                           { 3, block * 2 + 7 },
                           { (juce::int64) bytes.getSize() - 4, 16 },
                           { (juce::int64) bytes.getSize(), 8 },
                           { block + 1, 0 } };

    for (const auto& r : reads)
        EXPECT_EQ (read_at (*in, r.from, r.count), expected (r.from, r.count))
            << "from " << r.from << ", " << r.count << " bytes";

    // The zip reader's search for an archive's directory: small steps backwards from the end,
    // straddling every block boundary on the way.
    for (auto pos = (juce::int64) bytes.getSize() - 22; pos > 0; pos -= 22)
        ASSERT_EQ (read_at (*in, pos, 26), expected (pos, 26)) << "at " << pos;
}

TEST_F (StreamFixture, OnlyARegularFileIsOpened)
{
    const auto fifo = folder / "fifo";
    // Opening a pipe for reading normally waits for a writer, so a plain open would hang the test
    // here.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = folder / "link";
    ASSERT_TRUE (file.createSymbolicLink (link, false));

    EXPECT_EQ (RegularFileInputStream::open (fifo), nullptr) << "refused at once, not waited on";
    EXPECT_EQ (RegularFileInputStream::open (folder.folder), nullptr);
    EXPECT_EQ (RegularFileInputStream::open (folder / "missing"), nullptr);
    EXPECT_EQ (RegularFileInputStream::open (juce::File()), nullptr);
    EXPECT_NE (RegularFileInputStream::open (link), nullptr) << "a link to a file reads the file";
}

} // namespace tessaron::test
