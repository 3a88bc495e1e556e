#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tessaron
{

/** A read-only stream over a regular file, for files that come from outside (a Downloads folder):
    a FIFO, socket or device under a file's name is refused rather than waited on, since opening
    one can block the caller for ever. Reads are served from one cached block, so a reader that
    steps backwards in small steps (the zip reader looking for an archive's directory) costs a
    read per block rather than one per step. */
class RegularFileInputStream final : public juce::InputStream
{
public:
    /** The stream, or nullptr when the path names no regular file or it can't be opened. */
    static std::unique_ptr<RegularFileInputStream> open (const juce::File& file);

    ~RegularFileInputStream() override;

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    int read (void* destination, int bytes) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 new_position) override;

    static constexpr int block_bytes = 65536;

private:
    RegularFileInputStream (int descriptor, juce::int64 size);

    struct Block
    {
        juce::HeapBlock<char> data { block_bytes };
        juce::int64 start = -1;
        int filled = 0;
    };

    /** The cached block that holds the start, read in when neither does. Two are kept, so that a
        reader whose small reads straddle a boundary does not read the two blocks in turn. */
    const Block& block_at (juce::int64 start);

    const int fd;
    const juce::int64 length;
    juce::int64 position = 0;
    Block blocks[2];
    int last_used = 0;

    JUCE_DECLARE_NON_COPYABLE (RegularFileInputStream)
};

} // namespace tessaron
