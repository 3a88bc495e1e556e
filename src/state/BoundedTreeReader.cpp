/*
 * Reads a juce::ValueTree from its binary stream form, checking sizes and counts against the bytes
 * that remain, so that malformed data ends in a reason instead of a half-built tree. Trees are
 * read recursively as type, properties and children; a property's value is read by its size first
 * and then by its marker. The methods share one position that moves forward and one limit, which
 * is narrowed while array elements are read. The first failure is kept and passed up through the
 * return values, ending the whole read.
 */
#include "state/BoundedTreeReader.h"

#include <cstring>
#include <limits>

namespace tessaron
{

namespace
{
// The framework's markers of a var in its stream form.
enum VarMarker : unsigned char {
    // These numbers are part of the stream format; renumbering them would misread stored data.
    marker_int = 1,
    marker_bool_true = 2,
    marker_bool_false = 3,
    marker_double = 4,
    marker_string = 5,
    marker_int64 = 6,
    marker_array = 7,
    marker_binary = 8
};
} // namespace

// The bytes are not copied, so the block must outlive the reader. A null pointer gives a limit of
// 0, which read_tree refuses as "no data".
BoundedTreeReader::BoundedTreeReader (const void* data, size_t size) noexcept
    : bytes (static_cast<const unsigned char*> (data)),
      limit (data != nullptr ? size : 0)
{
}

juce::ValueTree BoundedTreeReader::read (const void* data, size_t size, juce::String& refusal_reason)
{
    BoundedTreeReader reader (data, size);
    auto tree = reader.read_tree();
    refusal_reason = reader.get_reason();
    return tree;
}

juce::ValueTree BoundedTreeReader::read_tree()
{
    if (failed())
        return {};

    if (limit == 0)
    {
        fail ("no data");
        return {};
    }

    // The root counts as depth 1. Bytes that follow the root tree are not examined.
    auto tree = read_tree_at_depth (1);
    return failed() ? juce::ValueTree() : tree;
}

bool BoundedTreeReader::fail (const juce::String& why)
{
    // Only the first reason is kept, with the position reached at that moment. The result is false
    // so that a caller can report and leave in one statement.
    if (reason.isEmpty())
        reason = why + " at byte " + juce::String ((juce::int64) position);

    return false;
}

bool BoundedTreeReader::read_string (juce::String& result)
{
    if (failed())
        return false;

    const auto* start = bytes + position;
    // The search covers only the bytes left, so a missing zero cannot lead it past the limit.
    const auto* terminator = static_cast<const unsigned char*> (std::memchr (start, 0, bytes_left()));

    if (terminator == nullptr)
        return fail ("text without its end");

    const auto length = (size_t) (terminator - start);

    // Checked before decoding, because fromUTF8 expects valid UTF-8.
    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (start), (int) length))
        return fail ("text that is not UTF-8");

    result = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int) length);
    // The extra one steps over the zero: "GAIN" takes five bytes.
    position += length + 1;
    return true;
}

bool BoundedTreeReader::read_compressed_int (int& result)
{
    if (failed())
        return false;

    if (bytes_left() < 1)
        return fail ("number cut off");

    const auto size_byte = bytes[position];
    // The low seven bits give the number of bytes that follow and the top bit the sign. The bytes
    // 02 2C 01 read as 300, 82 2C 01 as -300, and a lone 00 as 0.
    const int num_bytes = size_byte & 0x7f;

    // More than four bytes would shift beyond the 32 bits of the magnitude.
    if (num_bytes > 4)
        return fail ("number with a size of " + juce::String (num_bytes) + " bytes");

    if (bytes_left() < (size_t) num_bytes + 1)
        return fail ("number cut off");

    juce::uint32 magnitude = 0;

    for (int i = 0; i < num_bytes; ++i)
        magnitude |= (juce::uint32) bytes[position + 1 + (size_t) i] << (8 * i);

    position += (size_t) num_bytes + 1;

    // Written from an int, so the magnitude fits; anything larger is not our data.
    if (magnitude > (juce::uint32) std::numeric_limits<int>::max())
        return fail ("number out of range");

    // The range check above keeps both the cast and the negation from overflowing.
    result = (size_byte & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
    return true;
}

bool BoundedTreeReader::read_var (juce::var& result)
{
    return read_var_at_depth (result, 1);
}

bool BoundedTreeReader::read_var_at_depth (juce::var& result, int depth)
{
    // Trees and arrays count towards the same depth, which bounds the recursion and with it the
    // stack the data can use.
    if (depth > max_depth)
        return fail ("nesting deeper than " + juce::String (max_depth));

    // The size covers the marker and the content, so an int has size 5: one marker byte and four
    // of content.
    int num_bytes = 0;

    if (! read_compressed_int (num_bytes))
        return false;

    if (num_bytes < 0)
        return fail ("negative value size");

    // Checked before the end is computed, so that the end lies within the limit.
    if ((size_t) num_bytes > bytes_left())
        return fail ("value of " + juce::String (num_bytes) + " bytes with only " + juce::String ((juce::int64) bytes_left())
                     + " left");

    result = juce::var();

    // A size of zero has not even a marker and stands for a void value.
    if (num_bytes == 0)
        return true;

    const auto end = position + (size_t) num_bytes;

    if (! read_var_body (result, end, depth))
        return false;

    // Catches an array whose elements finish before its stated size; the other kinds either check
    // their exact size or move to the end themselves.
    if (position != end)
        return fail ("value size does not match its content");

    return true;
}

bool BoundedTreeReader::read_var_body (juce::var& result, size_t end, int depth)
{
    // The caller has made sure that the size is at least one, so the marker can be read; the
    // content is what remains after it.
    const auto marker = bytes[position++];
    const auto content = end - position;

    const auto need = [&] (size_t n) { return content == n || fail ("value of the wrong size"); };

    switch (marker)
    {
        case marker_int:
        {
            if (! need (4))
                return false;

            result = (int) juce::ByteOrder::littleEndianInt (bytes + position);
            position += 4;
            return true;
        }

        case marker_int64:
        {
            if (! need (8))
                return false;

            result = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + position);
            position += 8;
            return true;
        }

        case marker_double:
        {
            if (! need (8))
                return false;

            const auto bits = juce::ByteOrder::littleEndianInt64 (bytes + position);
            double d;
            static_assert (sizeof (d) == sizeof (bits));
            // The eight bytes are the double's bit pattern; copying them keeps the bits, where a
            // cast would convert the number.
            std::memcpy (&d, &bits, sizeof (d));
            result = d;
            position += 8;
            return true;
        }

        case marker_bool_true:
        case marker_bool_false:
        {
            if (! need (0))
                return false;

            result = (marker == marker_bool_true);
            return true;
        }

        case marker_string:
        {
            // The text and its terminating zero; anything after a zero inside is not part of it.
            const auto* start = reinterpret_cast<const char*> (bytes + position);
            const auto* zero = static_cast<const char*> (std::memchr (start, 0, content));
            // Unlike read_string, a missing zero is accepted here, since the value's size already
            // bounds the text.
            const auto length = zero != nullptr ? (size_t) (zero - start) : content;

            if (! juce::CharPointer_UTF8::isValidString (start, (int) length))
                return fail ("text that is not UTF-8");

            result = juce::String::fromUTF8 (start, (int) length);
            position = end;
            return true;
        }

        case marker_binary:
        {
            result = juce::MemoryBlock (bytes + position, content);
            position = end;
            return true;
        }

        case marker_array:
        {
            int count = 0;

            if (! read_compressed_int (count))
                return false;

            // The count was read against the limit, which may lie beyond this value. Without this
            // check the unsigned subtraction below could wrap to a huge number.
            if (position > end)
                return fail ("array count beyond its value");

            // Every element takes at least one byte.
            if (count < 0 || (size_t) count > end - position)
                return fail ("array of " + juce::String (count) + " elements in " + juce::String ((juce::int64) (end - position))
                             + " bytes");

            juce::Array<juce::var> elements;

            for (int i = 0; i < count; ++i)
            {
                const auto saved_limit = limit;
                limit = end; // an element may not reach past its array
                juce::var element;
                const bool ok = read_var_at_depth (element, depth + 1);
                // Restored before the result is examined, so a failed element leaves the outer
                // limit in place too. Nested arrays each put back the limit they found.
                limit = saved_limit;

                if (! ok)
                    return false;

                elements.add (std::move (element));
            }

            result = elements;
            return true;
        }

        default:
            // Kinds the framework cannot read either (an undefined value among them) read as
            // void, as the framework's own reader gives them.
            position = end;
            return true;
    }
}

juce::ValueTree BoundedTreeReader::read_tree_at_depth (int depth)
{
    if (depth > max_depth)
    {
        fail ("nesting deeper than " + juce::String (max_depth));
        return {};
    }

    juce::String type;

    if (! read_string (type))
        return {};

    // A juce::Identifier must not be made from an empty text.
    if (type.isEmpty())
    {
        fail ("tree without a type");
        return {};
    }

    juce::ValueTree tree { juce::Identifier (type) };

    int num_properties = 0;

    if (! read_compressed_int (num_properties))
        return {};

    // A property takes at least three bytes (a name character, its zero, an empty value).
    if (num_properties < 0 || (size_t) num_properties > bytes_left() / 3)
    {
        fail (juce::String (num_properties) + " properties in " + juce::String ((juce::int64) bytes_left()) + " bytes");
        return {};
    }

    for (int i = 0; i < num_properties; ++i)
    {
        juce::String name;

        if (! read_string (name))
            return {};

        if (name.isEmpty())
        {
            fail ("property without a name");
            return {};
        }

        juce::var value;

        if (! read_var_at_depth (value, depth + 1))
            return {};

        // A name that occurs twice keeps its later value.
        tree.setProperty (juce::Identifier (name), value, nullptr);
    }

    int num_children = 0;

    if (! read_compressed_int (num_children))
        return {};

    // A child takes at least four bytes (a type character, its zero, two empty counts).
    if (num_children < 0 || (size_t) num_children > bytes_left() / 4)
    {
        fail (juce::String (num_children) + " children in " + juce::String ((juce::int64) bytes_left()) + " bytes");
        return {};
    }

    for (int i = 0; i < num_children; ++i)
    {
        auto child = read_tree_at_depth (depth + 1);

        // A tree read successfully always has a type, so an invalid child means a failure whose
        // reason is already recorded.
        if (! child.isValid())
            return {};

        tree.appendChild (child, nullptr);
    }

    return tree;
}

} // namespace tessaron
