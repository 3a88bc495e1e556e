/*
 * Small text helpers: reading a number out of a name, formatting durations and padded numbers, and
 * dumping vars and value trees as indented text. The dump functions share one output string that
 * is passed down the recursion, and the tree dump hands each property value to the var dump. The
 * breadcrumb is a single process-wide atomic pointer, so all threads overwrite the same one; a
 * scoped breadcrumb swaps its text in and later puts the former one back.
 */
#include "foundation/text/StringUtils.h"

#include <atomic>
#include <limits>

namespace tessaron
{

namespace
{
const juce::String crlf ("\r\n");

bool is_digit (char c)
{
    return c >= '0' && c <= '9';
}

// Static storage, so that a crash dump of the process's data holds the text's address.
std::atomic<const char*> breadcrumb { "" };
} // namespace

int get_trailing_int_value (const juce::String& text)
{
    // Working on UTF-8 bytes is enough, since a digit or '-' never occurs inside a multi-byte
    // character.
    const std::string bytes = text.toStdString();

    auto last = bytes.find_last_of ("0123456789");
    if (last == std::string::npos)
        return 0;

    // Walks back from the last digit to the start of its run: in "dummy08/15" it stops at the '/',
    // leaving "15".
    auto first = last;
    while (first > 0 && is_digit (bytes[first - 1]))
        --first;

    // A hyphen meant as a separator counts as a minus too: "Syn-3" gives -3.
    const bool negative = first > 0 && bytes[first - 1] == '-';
    const auto digits = bytes.substr (first, last - first + 1);

    // More digits than any 32-bit number has: out of range whatever they say.
    if (digits.find_first_not_of ('0') != std::string::npos && digits.size() - digits.find_first_not_of ('0') > 10)
        return 0;

    // At most ten significant digits are left at this point, so the sum can't overflow 64 bits.
    long long value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');

    // The sign goes on before the range check, because the range is lopsided: -2147483648 fits in
    // an int, 2147483648 does not and gives 0.
    if (negative)
        value = -value;

    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;

    return (int) value;
}

juce::String time_to_string (float seconds)
{
    if (seconds < 0.01f)
        return juce::String (seconds * 1000.0f, 1) + "ms";

    // The cast cuts off the fraction and does not round: 0.0559 s reads "55ms".
    if (seconds <= 0.1f)
        return juce::String ((int) (seconds * 1000.0f)) + "ms";

    return juce::String (seconds, 2) + "s";
}

juce::String with_trailing_zeroes (int value, int digits)
{
    auto text = juce::String (value);

    // A negative number stays unpadded, as the zeroes would land in front of its minus sign. A
    // number that is already longer than the width is not cut.
    if (value >= 0 && text.length() < digits)
        text = juce::String::repeatedString ("0", digits - text.length()) + text;

    return text;
}

// Continues a line the caller has begun, such as "name = ", so the first line gets no indent. Each
// branch ends with a line break, which the callers rely on.
void debug_string_of_var_node (const juce::var& value, juce::String& out, const juce::String& indent)
{
    if (const auto* array = value.getArray())
    {
        const int size = array->size();

        // An array that starts with this marker text is read as name and value pairs: names at 1,
        // 3, 5, each value right after its name.
        if (size > 0 && array->getReference (0).isString() && array->getReference (0).toString() == "AGGREGATE")
        {
            out << "Aggregate:" << crlf;
            const auto inner = indent + "  ";

            for (int i = 1; i < size; i += 2)
            {
                out << inner << array->getReference (i).toString() << " = ";
                // With an even size the last name has no value. A void var stands in for it, so
                // the index never runs past the end.
                debug_string_of_var_node (i + 1 < size ? array->getReference (i + 1) : juce::var(), out, inner + "  ");
            }
            return;
        }

        out << "Array" << crlf;

        // Long arrays are cut short: of 7 elements the first five are shown, followed by the
        // total.
        for (int i = 0; i < juce::jmin (size, 5); ++i)
        {
            out << indent << "[ " << i << " ]:" << indent << "  ";
            debug_string_of_var_node (array->getReference (i), out, indent + "  ");
        }

        if (size > 5)
            out << " ... (in total " << size << " elements)" << crlf;

        return;
    }

    if (const auto* block = value.getBinaryData())
    {
        // Gives the size alone, since the text form of a binary var would spell out the whole
        // block.
        out << "Binary Data: " << (juce::int64) block->getSize() << " bytes" << crlf;
        return;
    }

    out << value.toString() << crlf;
}

juce::String debug_string_of_var (const juce::var& value)
{
    juce::String out;
    debug_string_of_var_node (value, out, {});
    return out;
}

void debug_string_of_value_tree_node (const juce::ValueTree& tree, juce::String& out, const juce::String& indent)
{
    // Also covers an invalid tree passed in as the root, which has no type or properties to print.
    if (! tree.isValid())
    {
        out << indent << "<Invalid Child>" << crlf;
        return;
    }

    out << indent << tree.getType().toString() << ":" << crlf;
    const auto inner = indent + "  ";

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        out << inner << name.toString() << " = ";
        debug_string_of_var_node (tree.getProperty (name), out, inner);
    }

    for (const auto& child : tree)
        debug_string_of_value_tree_node (child, out, inner);
}

juce::String debug_string_of_value_tree (const juce::ValueTree& tree)
{
    juce::String out;
    debug_string_of_value_tree_node (tree, out, {});
    return out;
}

void set_breadcrumb (const char* text)
{
    // Just the pointer is stored, not the characters. Relaxed order is enough because no other
    // data is published along with it.
    breadcrumb.store (text, std::memory_order_relaxed);
}

const char* get_breadcrumb()
{
    return breadcrumb.load (std::memory_order_relaxed);
}

// The exchange reads the old name and sets the new one in a single step, so a name set by another
// thread can't slip in between and be lost.
ScopedBreadcrumb::ScopedBreadcrumb (const char* t) noexcept
    : text (t),
      previous (breadcrumb.exchange (t, std::memory_order_relaxed))
{
}

ScopedBreadcrumb::~ScopedBreadcrumb()
{
    auto expected = text;
    // Compares addresses, not characters. If B is named inside A, leaving B finds B's text and
    // restores A; if another thread has stored C meanwhile, the exchange fails and C stays. The
    // local copy is needed because a failed exchange writes the current value into it.
    breadcrumb.compare_exchange_strong (expected, previous, std::memory_order_relaxed);
}

// Float addition rounds at each step, so adding in another order can change the result.
float sum_of_floats (const juce::Array<float>& values)
{
    float sum = 0.0f;
    for (auto v : values)
        sum += v;
    return sum;
}

//==============================================================================
namespace
{
struct StringUtilswGetTrailingIntValue final : juce::UnitTest
{
    StringUtilswGetTrailingIntValue()
        : juce::UnitTest ("StringUtilswGetTrailingIntValue", "")
    {
    }

    void runTest() override
    {
        beginTest ("get_trailing_int_value");

        const std::pair<const char*, int> cases[] = {
            { "", 0 },
            { "dummy", 0 },
            { "dummy01", 1 },
            { "dummy2147483647", 2147483647 },
            { "dummy-2147483648", std::numeric_limits<int>::min() },
            { "dummy2147483648", 0 },
            { "0511", 511 },
            { "4711", 4711 },
            { "08/15", 15 },
            { "dummy08/15", 15 },
        };

        for (const auto& [text, expected] : cases)
            expectEquals (get_trailing_int_value (text), expected, text);
    }
};

struct StringUtilswWithTrailingZeroes final : juce::UnitTest
{
    StringUtilswWithTrailingZeroes()
        : juce::UnitTest ("StringUtilswWithTrailingZeroes", "")
    {
    }

    void runTest() override
    {
        beginTest ("with_trailing_zeroes");

        struct Case
        {
            int value, digits;
            const char* expected;
        };
        const Case cases[] = {
            { 0, 0, "0" },   { 0, 1, "0" },      { 0, 2, "00" },  { 1, 1, "1" },   { 1, 10, "0000000001" },
            { 11, 1, "11" }, { 11, 5, "00011" }, { -1, 0, "-1" }, { -1, 3, "-1" },
        };

        for (const auto& c : cases)
            expectEquals (with_trailing_zeroes (c.value, c.digits), juce::String (c.expected));
    }
};

struct StringUtilsTimeToString final : juce::UnitTest
{
    StringUtilsTimeToString()
        : juce::UnitTest ("StringUtilsTimeToString", "")
    {
    }

    void runTest() override
    {
        beginTest ("time_to_string");

        // Has values on both sides of the first limit: 0.0099999 still shows a decimal, 0.01 no
        // longer does.
        const std::pair<float, const char*> cases[] = {
            { 0.0f, "0.0ms" },   { 0.00001f, "0.0ms" },    { 0.0001f, "0.1ms" }, { 0.0009999f, "1.0ms" },
            { 0.001f, "1.0ms" }, { 0.0099999f, "10.0ms" }, { 0.01f, "10ms" },    { 0.05f, "50ms" },
            { 0.1f, "100ms" },   { 0.5f, "0.50s" },        { 1.0f, "1.00s" },    { 9.999f, "10.00s" },
        };

        for (const auto& [seconds, expected] : cases)
            expectEquals (time_to_string (seconds), juce::String (expected), juce::String (seconds));
    }
};

StringUtilswGetTrailingIntValue string_utils_trailing_int_test;
StringUtilswWithTrailingZeroes string_utils_trailing_zeroes_test;
StringUtilsTimeToString string_utils_time_test;
} // namespace

} // namespace tessaron
