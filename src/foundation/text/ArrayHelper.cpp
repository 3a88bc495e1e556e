/*
 * Packs numeric arrays into binary vars and text lists into array vars, and unpacks them again, so
 * that they can be kept as properties of a value tree. The numeric formats store no element count:
 * the reader works it out from the block's size, so writer and reader of a pair must change
 * together. A var of the wrong kind yields an empty result, not an error, so a caller can't tell
 * it from a stored empty array. The tests at the end check round trips and the XML form.
 */
#include "foundation/text/ArrayHelper.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>

namespace tessaron
{

juce::var float_array_to_var (const juce::Array<float>& values)
{
    juce::MemoryBlock block ((size_t) values.size() * 4);
    auto* bytes = static_cast<char*> (block.getData());

    for (int i = 0; i < values.size(); ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, values.begin() + i, 4);
        // Does nothing on a little-endian machine; elsewhere it turns the bytes round, so that
        // stored data can move between machines.
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (bytes + 4 * i, &bits, 4);
    }

    return juce::var (std::move (block));
}

juce::Array<float> var_to_float_array (const juce::var& value)
{
    juce::Array<float> result;
    const auto* block = value.getBinaryData();

    // A block of 10 bytes is refused as a whole, not read as two floats with two bytes left over.
    // An empty block passes and gives a count of 0.
    if (block == nullptr || block->getSize() % 4 != 0)
        return result;

    const auto* bytes = static_cast<const char*> (block->getData());
    const int count = (int) (block->getSize() / 4);
    // Must really create the elements, not just reserve room, because the loop copies straight
    // into their memory.
    result.resize (count);

    for (int i = 0; i < count; ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (bytes + 4 * i);
        std::memcpy (result.begin() + i, &bits, 4);
    }

    return result;
}

juce::var int16_array_to_var (const juce::Array<juce::int16>& values)
{
    juce::MemoryBlock block ((size_t) values.size() * 2);
    auto* bytes = static_cast<juce::uint8*> (block.getData());

    for (int i = 0; i < values.size(); ++i)
    {
        // Unsigned first, so that the shift below brings in no sign bits: -2 becomes 0xfffe and is
        // stored as the bytes fe ff.
        const auto v = (juce::uint16) values[i];
        bytes[2 * i] = (juce::uint8) (v & 0xff);
        bytes[2 * i + 1] = (juce::uint8) (v >> 8);
    }

    return juce::var (std::move (block));
}

juce::Array<juce::int16> var_to_int16_array (const juce::var& value)
{
    juce::Array<juce::int16> result;
    const auto* block = value.getBinaryData();

    if (block == nullptr || block->getSize() % 2 != 0)
        return result;

    const auto* bytes = static_cast<const juce::uint8*> (block->getData());
    const int count = (int) (block->getSize() / 2);
    result.ensureStorageAllocated (count);

    // The two bytes are joined as a value from 0 to 65535, and the last cast brings the sign back:
    // fe ff gives 0xfffe, which is -2.
    for (int i = 0; i < count; ++i)
        result.add ((juce::int16) (juce::uint16) (bytes[2 * i] | (bytes[2 * i + 1] << 8)));

    return result;
}

juce::StringArray var_to_string_array (const juce::var& value)
{
    juce::StringArray result;

    // Elements that are not text are converted, so the number 3 comes back as "3".
    if (const auto* array = value.getArray())
        for (const auto& element : *array)
            result.add (element.toString());

    return result;
}

juce::var string_array_to_var (const juce::StringArray& items)
{
    juce::Array<juce::var> values;
    for (const auto& item : items)
        values.add (item);
    return values;
}

juce::String string_array_to_text (const juce::StringArray& items)
{
    return "{ " + items.joinIntoString (", ") + " }";
}

//==============================================================================
namespace
{
struct VarConverterTest final : juce::UnitTest
{
    VarConverterTest()
        : juce::UnitTest ("VarConverterTest", "")
    {
    }

    void runTest() override
    {
        beginTest ("StringArray back and forth");

        const juce::StringArray names { "Lead", "Bass", "Pad", "Keys" };
        const auto back = var_to_string_array (juce::var (names));

        expectEquals (back.size(), names.size());
        for (int i = 0; i < names.size(); ++i)
            expectEquals (back[i], names[i]);

        expectEquals (string_array_to_text (names), juce::String ("{ Lead, Bass, Pad, Keys }"));
    }
};

struct ArrayHelperTest final : juce::UnitTest
{
    ArrayHelperTest()
        : juce::UnitTest ("ArrayHelperTest", "")
    {
    }

    void runTest() override
    {
        beginTest ("Convert Array to var and back");
        {
            const juce::Array<float> values { 3.0f, 4.0f, 5.0f };
            const auto stored = float_array_to_var (values);
            // Reading from a copy checks that the data travels with the var.
            const juce::var copy (stored);
            const auto back = var_to_float_array (copy);

            expectEquals (back.size(), 3);
            expectEquals (back[0], 3.0f);
            expectEquals (back[1], 4.0f);
            expectEquals (back[2], 5.0f);
        }

        beginTest ("Store var as property in ValueTree and converts to XML");
        {
            juce::Array<float> values { 3.0f, 4.0f, 5.0f };
            values.resize (10000);

            juce::ValueTree tree ("test");
            tree.setProperty ("array", float_array_to_var (values), nullptr);

            const auto text = tree.toXmlString();
            const auto xml = juce::parseXML (text);

            // JUCE writes a binary property as base64 text and marks the attribute's name with
            // this prefix.
            expect (xml != nullptr && xml->hasAttribute ("base64:array"));
            expect (text.contains ("base64:array"));
        }
    }
};

VarConverterTest var_converter_test;
ArrayHelperTest array_helper_test;
} // namespace

} // namespace tessaron
