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

bool write_tree_to_file (const juce::ValueTree& tree, const juce::File& file)
{
    // Hidden, so that folder listings never show a half-written preset.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    const auto temp_file = temporary.getFile();

    {
        juce::FileOutputStream out (temp_file, 16384);

        if (! out.openedOk())
        {
            log_static_error ("Can't save current state - failed to open " + file.getFullPathName());
            log_static_error (out.getStatus().getErrorMessage());
            return false;
        }

        tree.writeToStream (out);
        out.flush();

        if (out.getStatus().failed())
        {
            log_static_error ("Can't save current state - failed to write " + file.getFullPathName());
            log_static_error (out.getStatus().getErrorMessage());
            return false;
        }
    }

    // rename() replaces the target in one step; the framework's move deletes the target first.
    if (std::rename (temp_file.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        log_static_error ("Can't save current state - failed to replace " + file.getFullPathName());
        log_static_error (juce::String (std::strerror (errno)));
        return false;
    }

    return true;
}

juce::ValueTree read_typed_tree_file (const juce::File& file, const juce::Identifier& expected_type,
                                      bool& ok, juce::String& error)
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

    if (in.getStatus().failed() || (juce::int64) data.getSize() != expected_size)
    {
        error = "Could not read file: " + path;
        return {};
    }

    auto tree = read_state_tree (data.getData(), data.getSize(), path);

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
    in.readIntoMemoryBlock (head, (ssize_t) header_read_limit);

    if (in.getStatus().failed())
        return {};

    BoundedTreeReader reader (head.getData(), head.getSize());

    juce::String type;
    if (! reader.read_string (type) || type.isEmpty())
        return {};

    int count = 0;
    if (! reader.read_compressed_int (count) || count < wanted_names.size())
        return {};

    PropertyMap found;

    for (int i = 0; i < count; ++i)
    {
        juce::String name;
        juce::var value;

        if (! reader.read_string (name) || name.isEmpty() || ! reader.read_var (value))
            return {};

        if (wanted_names.contains (name))
            found[name] = value;
    }

    return (int) found.size() == wanted_names.size() ? found : PropertyMap();
}

} // namespace tessaron
