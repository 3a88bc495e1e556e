/*
 * Reads state trees through the bounded reader and writes them through a temporary file that is
 * renamed over the target. Complete reads share one function that logs why data was refused; the
 * typed file read adds a check of the tree's type and an error text for the caller. The header
 * read instead walks only the start of a file and returns all the wanted properties or none. Write
 * failures are sorted into a full disk and everything else, which decides the text shown to the
 * user.
 */
#include "state/StateFile.h"

#include "foundation/app/TheLog.h"
#include "foundation/text/ToString.h"
#include "state/BoundedTreeReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tessaron
{

juce::ValueTree read_state_tree (const void* data, size_t size, const juce::String& what)
{
    juce::String reason;
    auto tree = BoundedTreeReader::read (data, size, reason);

    if (! tree.isValid())
        log_static_error (to_string ("Refused state data of", what, "-", reason));

    return tree;
}

namespace
{
// The framework keeps the system's text of the error, not its number: a full disk is known
// by either, whichever the failing call left behind.
bool is_out_of_space (int error_number, const juce::String& status_text)
{
    // A used-up disk quota (EDQUOT) counts as a full disk too.
    for (const int code : { ENOSPC, EDQUOT })
        if (error_number == code || status_text == juce::String (std::strerror (code)))
            return true;
    return false;
}
} // namespace

WriteFailure write_tree_file (const juce::ValueTree& tree, const juce::File& file)
{
    // Hidden, so that folder listings never show a half-written preset.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    const auto temp_file = temporary.getFile();

    {
        // Cleared first, so a number left by an earlier call is not taken for the cause of this
        // failure.
        errno = 0;
        // Lives in its own block so that the file is closed before it is renamed.
        juce::FileOutputStream out (temp_file, 16384);

        if (! out.openedOk())
        {
            // Taken before logging, which may itself change errno.
            const int error_number = errno;
            log_static_error ("Can't save current state - failed to open " + file.getFullPathName());
            log_static_error (out.getStatus().getErrorMessage());
            return is_out_of_space (error_number, out.getStatus().getErrorMessage()) ? WriteFailure::no_space
                                                                                     : WriteFailure::other;
        }

        tree.writeToStream (out);
        out.flush();

        // Asked after the flush, because buffered bytes can fail as late as that.
        if (out.getStatus().failed())
        {
            const int error_number = errno;
            log_static_error ("Can't save current state - failed to write " + file.getFullPathName());
            log_static_error (out.getStatus().getErrorMessage());
            return is_out_of_space (error_number, out.getStatus().getErrorMessage()) ? WriteFailure::no_space
                                                                                     : WriteFailure::other;
        }
    }

    // rename() replaces the target in one step; the framework's move deletes the target first.
    if (std::rename (temp_file.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        const int error_number = errno;
        log_static_error ("Can't save current state - failed to replace " + file.getFullPathName());
        log_static_error (juce::String (std::strerror (error_number)));
        // Here, as after the earlier failures, the target keeps its old content, and TemporaryFile
        // removes the leftover when it goes out of scope.
        return is_out_of_space (error_number, {}) ? WriteFailure::no_space : WriteFailure::other;
    }

    return WriteFailure::none;
}

bool write_tree_to_file (const juce::ValueTree& tree, const juce::File& file)
{
    return write_tree_file (tree, file) == WriteFailure::none;
}

juce::String save_failure_text (WriteFailure failure, const juce::File& file)
{
    if (failure == WriteFailure::no_space)
        return "Save failed - the disk is full, the file " + file.getFullPathName() + " was not written";
    return "Save failed - no permission to access the file " + file.getFullPathName();
}

juce::ValueTree read_typed_tree_file (const juce::File& file, const juce::Identifier& expected_type, bool& ok,
                                      juce::String& error)
{
    ok = false;
    const auto path = file.getFullPathName();

    if (! file.existsAsFile())
    {
        error = "File does not exist: " + path;
        return {};
    }

    juce::FileInputStream in (file);

    if (! in.openedOk())
    {
        error = "Could not open file: " + path;
        return {};
    }

    juce::MemoryBlock data;
    const auto expected_size = in.getTotalLength();
    in.readIntoMemoryBlock (data);

    // A short read is a failure as well: 4096 bytes from a file of 5000 are refused before any
    // parsing.
    if (in.getStatus().failed() || (juce::int64) data.getSize() != expected_size)
    {
        error = "Could not read file: " + path;
        return {};
    }

    auto tree = read_state_tree (data.getData(), data.getSize(), path);

    // The exact reason is already in the log; the caller gets only the general text.
    if (! tree.isValid())
    {
        error = "Corrupt file format: " + path;
        return {};
    }

    if (tree.getType() != expected_type)
    {
        error = "Wrong file format: " + path;
        return {};
    }

    error = {};
    ok = true;
    return tree;
}

PropertyMap read_header_properties (const juce::File& file, const juce::StringArray& wanted_names)
{
    if (! file.existsAsFile())
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    juce::MemoryBlock head;
    // A shorter file just gives fewer bytes. A property cut off by the limit makes the reader fail
    // below, and the result is then empty.
    in.readIntoMemoryBlock (head, (ssize_t) header_read_limit);

    if (in.getStatus().failed())
        return {};

    BoundedTreeReader reader (head.getData(), head.getSize());

    juce::String type;
    // The stream holds the type, the property count and then name and value pairs, so the reads
    // must keep this order.
    if (! reader.read_string (type) || type.isEmpty())
        return {};

    int count = 0;
    // Too few properties can never cover the wanted names; the test also turns away a negative
    // count.
    if (! reader.read_compressed_int (count) || count < wanted_names.size())
        return {};

    PropertyMap found;

    for (int i = 0; i < count; ++i)
    {
        juce::String name;
        juce::var value;

        // Unwanted values are read as well, since only that moves the position to the next name.
        if (! reader.read_string (name) || name.isEmpty() || ! reader.read_var (value))
            return {};

        if (wanted_names.contains (name))
            found[name] = value;
    }

    // The sizes agree only when every wanted name was found: two of three give an empty map. The
    // wanted names must therefore differ, as a repeated one is found once but counted twice.
    return (int) found.size() == wanted_names.size() ? found : PropertyMap();
}

} // namespace tessaron
