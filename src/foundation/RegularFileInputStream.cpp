/*
 * Reads a regular file through a POSIX descriptor, one cached block at a time. open refuses
 * whatever is not a regular file and passes the descriptor to the new stream, which closes it when
 * destroyed. setPosition moves only the position; read then serves bytes from the cached block and
 * calls load_block when the position has left it. The length is taken once at opening, so bytes
 * appended later are not read.
 */
#include "foundation/RegularFileInputStream.h"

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

    struct stat info {};

    // Asks the open descriptor rather than the path, so the file checked is the very file that
    // will be read.
    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        return nullptr;
    }

    return std::unique_ptr<RegularFileInputStream> (new RegularFileInputStream (descriptor, (juce::int64) info.st_size));
}

RegularFileInputStream::RegularFileInputStream (int descriptor, juce::int64 size)
    : fd (descriptor), length (size), block (block_bytes)
{
}

RegularFileInputStream::~RegularFileInputStream()
{
    ::close (fd);
}

bool RegularFileInputStream::setPosition (juce::int64 new_position)
{
    position = juce::jlimit ((juce::int64) 0, length, new_position);
    return true;
}

bool RegularFileInputStream::load_block (juce::int64 start)
{
    block_start = start;
    block_filled = 0;

    while (block_filled < block_bytes)
    {
        const auto got = ::pread (fd, block.get() + block_filled, (size_t) (block_bytes - block_filled), (off_t) (start + block_filled));

        // A signal interrupted the call before it read anything: try again at the same offset.
        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        block_filled += (int) got;
    }

    return block_filled > 0;
}

int RegularFileInputStream::read (void* destination, int bytes)
{
    auto* out = static_cast<char*> (destination);
    int done = 0;

    while (done < bytes && position < length)
    {
        // Blocks start at multiples of block_bytes. With a block size of 4096, position 5000 would
        // give start 4096 and offset 904.
        const auto start = position - position % block_bytes;

        if (start != block_start && ! load_block (start))
            break;

        const auto offset = (int) (position - block_start);

        // The file has become shorter than the length noted at opening: end with a short count
        // instead of looping without progress.
        if (offset >= block_filled)
            break;

        const auto count = juce::jmin (bytes - done, block_filled - offset);
        std::memcpy (out + done, block.get() + offset, (size_t) count);
        done += count;
        position += count;
    }

    return done;
}

} // namespace tessaron
