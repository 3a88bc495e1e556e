/*
 * Serves reads of a regular file from two cached blocks, each filled by pread at an explicit
 * offset. Seeking therefore only changes a number, and the disk is touched when a read misses both
 * blocks. The length is taken once, at opening. Position and cache are shared by the calls without
 * a lock, so callers on several threads must take turns.
 */
#include "foundation/files/RegularFileInputStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaron
{

std::unique_ptr<RegularFileInputStream> RegularFileInputStream::open (const juce::File& file)
{
    if (file == juce::File())
        return nullptr;

    // Non-blocking, so that a FIFO without a writer is opened at once and then refused below;
    // for a regular file the flag changes nothing.
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (descriptor < 0)
        return nullptr;

    struct stat info
    {
    };

    // Asks about the open descriptor rather than the path, so the file checked is the very one
    // that will be read.
    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        return nullptr;
    }

    // From here the stream owns the descriptor and its destructor closes it.
    return std::unique_ptr<RegularFileInputStream> (new RegularFileInputStream (descriptor, (juce::int64) info.st_size));
}

RegularFileInputStream::RegularFileInputStream (int descriptor, juce::int64 size)
    : fd (descriptor),
      length (size)
{
}

RegularFileInputStream::~RegularFileInputStream()
{
    ::close (fd);
}

bool RegularFileInputStream::setPosition (juce::int64 new_position)
{
    // Out-of-range positions are clamped, not refused: -5 becomes 0, and anything past the end
    // becomes the length.
    position = juce::jlimit ((juce::int64) 0, length, new_position);
    return true;
}

const RegularFileInputStream::Block& RegularFileInputStream::block_at (juce::int64 start)
{
    for (int i = 0; i < 2; ++i)
    {
        // An unused block has start -1, which no multiple of the block size from 0 upwards can
        // match.
        if (blocks[i].start == start)
        {
            last_used = i;
            return blocks[i];
        }
    }

    // Overwrites the block that was not used last, so the most recent one survives a miss.
    last_used = 1 - last_used;
    auto& block = blocks[last_used];
    block.start = start;
    block.filled = 0;

    // pread may deliver less than asked, so it is repeated until the block is full, the file ends
    // or an error occurs.
    while (block.filled < block_bytes)
    {
        const auto got = ::pread (fd, block.data.get() + block.filled, (size_t) (block_bytes - block.filled),
                                  (off_t) (start + block.filled));

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        block.filled += (int) got;
    }

    return block;
}

int RegularFileInputStream::read (void* destination, int bytes)
{
    auto* out = static_cast<char*> (destination);
    int done = 0;

    while (done < bytes && position < length)
    {
        // Position 70000 gives the block at 65536 and offset 4464.
        const auto& block = block_at (position - position % block_bytes);
        const auto offset = (int) (position - block.start);

        // The block can be short when the file has shrunk since opening or a read failed; without
        // this stop the loop would never advance.
        if (offset >= block.filled)
            break;

        // A read of 100 bytes at 65500 takes 36 from the first block and 64 from the next.
        const auto count = juce::jmin (bytes - done, block.filled - offset);
        std::memcpy (out + done, block.data.get() + offset, (size_t) count);
        done += count;
        position += count;
    }

    return done;
}

} // namespace tessaron
