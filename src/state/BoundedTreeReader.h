#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace tessaron
{

/** Reads the framework's binary value-tree stream from memory without trusting it.

    Host chunks, preset files and section files come from outside. The framework's own reader
    believes every count and size in the data and recurses without bound; this one gives the
    same tree for data the framework wrote and refuses anything whose counts exceed the bytes
    left, whose nesting is too deep, or whose blocks end early. On refusal the result is an
    invalid tree and the reason says what was wrong and where. */
class BoundedTreeReader
{
public:
    /** Trees and value arrays together never nest deeper than this. State trees are about five
        levels deep; the margin is for the parts' own subtrees. */
    static constexpr int max_depth = 64;

    BoundedTreeReader (const void* data, size_t size) noexcept;

    /** Reads one tree from the current position. Bytes after it are left unread. */
    juce::ValueTree read_tree();

    /** Stream primitives, for readers that walk only the start of a stream. Each returns false
        (and sets the reason) when the data is malformed or ends early. */
    bool read_string (juce::String& result);
    bool read_compressed_int (int& result);
    bool read_var (juce::var& result);

    bool failed() const noexcept { return ! reason.isEmpty(); }
    const juce::String& get_reason() const noexcept { return reason; }
    size_t get_position() const noexcept { return position; }

    /** Reads the tree at the start of the data; on refusal returns an invalid tree and puts the
        reason into the last argument. */
    static juce::ValueTree read (const void* data, size_t size, juce::String& refusal_reason);

private:
    juce::ValueTree read_tree_at_depth (int depth);
    bool read_var_at_depth (juce::var& result, int depth);
    bool read_var_body (juce::var& result, size_t end, int depth);
    bool fail (const juce::String& why);
    size_t bytes_left() const noexcept { return limit - position; }

    const unsigned char* bytes;
    size_t limit;
    size_t position = 0;
    juce::String reason;
};

} // namespace tessaron
