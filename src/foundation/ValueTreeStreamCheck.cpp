/*
 * Walks the bytes of a serialized value tree without building anything and reports whether its
 * counts and lengths fit. The walker keeps a cursor and the number of bytes left, which skip moves
 * together. tree reads a type name, the properties and the children, calling value for a property
 * and itself for a child; value calls itself for array elements. The first false ends the whole
 * walk.
 */
#include "foundation/ValueTreeStreamCheck.h"

#include <cstring>

namespace tessaron
{

namespace
{
    // Mirrors the framework's reader step for step, refusing wherever that reader would trust a
    // count it has no bytes for.
    class StreamWalker
    {
    public:
        StreamWalker (const juce::uint8* bytes, size_t size, int depth_limit)
            : p (bytes), left (size), max_depth (depth_limit) {}

        bool tree (int depth)
        {
            bool empty_type = false;

            // The root has depth 0, so a limit of 32 admits trees down to 32 levels below it. The
            // framework's reader gives up at an empty type name, so such a tree is refused here.
            if (depth > max_depth || ! string (empty_type) || empty_type)
                return false;

            int num_props = 0;

            if (! count (num_props))
                return false;

            for (int i = 0; i < num_props; ++i)
            {
                bool empty_name = false;

                // Arrays inside a property count against the same depth limit as the trees around
                // them.
                if (! string (empty_name) || empty_name || ! value (depth + 1))
                    return false;
            }

            int num_children = 0;

            if (! count (num_children))
                return false;

            for (int i = 0; i < num_children; ++i)
                if (! tree (depth + 1))
                    return false;

            return true;
        }

    private:
        enum Marker : juce::uint8
        {
            marker_int = 1, marker_bool_true = 2, marker_bool_false = 3, marker_double = 4,
            marker_string = 5, marker_int64 = 6, marker_array = 7, marker_binary = 8
        };

        bool value (int depth)
        {
            int num_bytes = 0;

            if (! compressed_int (num_bytes) || num_bytes < 0)
                return false;

            // A length of zero stands for a void value: no marker byte follows.
            if (num_bytes == 0)
                return true;

            // From here num_bytes is at least 1 and fits, so the marker byte exists and the body
            // below cannot wrap around.
            if ((size_t) num_bytes > left)
                return false;

            const auto marker = *p;
            skip (1);
            const auto body = (size_t) num_bytes - 1;

            switch (marker)
            {
                // Numbers have a fixed width that the framework reads whatever the length says. A
                // differing length would leave this walk and that reader at different places.
                case marker_int:        return body == 4 && skip (body);
                case marker_int64:      return body == 8 && skip (body);
                case marker_double:     return body == 8 && skip (body);
                case marker_bool_true:
                case marker_bool_false: return body == 0;

                case marker_array:
                {
                    // The framework reads the elements straight from the stream and ignores the
                    // length, so the elements must fill the length exactly.
                    const auto end_left = left - body;
                    // With 20 bytes left and a body of 5, the count and the elements together must
                    // end with exactly 15 left.
                    int elements = 0;

                    if (depth > max_depth || ! count (elements))
                        return false;

                    // An element is checked only against the whole stream, so one that runs past
                    // the array's own length is caught here.
                    for (int i = 0; i < elements; ++i)
                        if (! value (depth + 1) || left < end_left)
                            return false;

                    return left == end_left;
                }

                default:
                    // Strings, binary data and unknown markers are passed over by their length
                    // alone.
                    return skip (body);
            }
        }

        // The first byte holds the number of magnitude bytes, with the top bit as the sign; the
        // magnitude follows, low byte first. So 01 05 is 5, 81 05 is -5, 02 00 01 is 256 and a
        // single 00 is 0.
        bool compressed_int (int& result)
        {
            if (left < 1)
                return false;

            const auto size_byte = *p;
            skip (1);

            if (size_byte == 0)
            {
                result = 0;
                return true;
            }

            const int num_bytes = size_byte & 0x7f;

            if (num_bytes > 4 || (size_t) num_bytes > left)
                return false;

            // Zeroed first, so that the high bytes a short number leaves out count as zero.
            juce::uint8 bytes[4] = {};
            std::memcpy (bytes, p, (size_t) num_bytes);
            skip ((size_t) num_bytes);

            const auto magnitude = juce::ByteOrder::littleEndianInt (bytes);

            // A larger magnitude would not fit an int, and the conversion below would change its
            // value.
            if (magnitude > 0x7fffffffu)
                return false;

            result = (size_byte & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
            return true;
        }

        // A count of items that each take at least one byte: it can never exceed what is left.
        bool count (int& result)
        {
            return compressed_int (result) && result >= 0 && (size_t) result <= left;
        }

        bool string (bool& empty)
        {
            // The search stops at the bytes left, so a name without its terminator is refused
            // rather than read past the end.
            const auto* end = static_cast<const juce::uint8*> (std::memchr (p, 0, left));

            if (end == nullptr)
                return false;

            empty = end == p;
            return skip ((size_t) (end - p) + 1);
        }

        bool skip (size_t n)
        {
            if (n > left)
                return false;

            p += n;
            left -= n;
            return true;
        }

        const juce::uint8* p;
        size_t left;
        int max_depth;
    };
} // namespace

bool is_well_formed_value_tree_stream (const void* data, size_t size, int max_depth)
{
    if (data == nullptr || size == 0)
        return false;

    StreamWalker walker (static_cast<const juce::uint8*> (data), size, max_depth);
    return walker.tree (0);
}

} // namespace tessaron
