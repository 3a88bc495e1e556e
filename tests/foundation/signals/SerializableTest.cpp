/*
 * Checks that records survive the way into a juce::var and back, and that damaged input reads as
 * empty fields. A record derives from Serializable and lists its fields in serialize(), which
 * to_var() and from_var() both go through, so one list defines both directions. Leaf covers the
 * plain field types and Branch the nested, optional and repeated records. The tests at the end
 * take the array conversions on their own, down to single bytes.
 */
#include "foundation/text/ArrayHelper.h"
#include "foundation/signals/Serializable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace tessaron;

namespace
{

struct Leaf : Serializable
{
    Leaf()
        : Serializable (juce::String ("Leaf"))
    {
    }
    // Used for writing and for reading, so the order of these calls is the stored format. Swapping
    // two of them would make existing data read into the wrong fields.
    void serialize (VarArchive& a) override
    {
        a.field (number);
        a.field (gain);
        a.field (name);
        a.field (curve);
    }
    int number = 0;
    float gain = 0.0f;
    juce::String name;
    juce::Array<float> curve;
};

struct Branch : Serializable
{
    Branch()
        : Serializable (juce::String ("Branch"))
    {
    }
    void serialize (VarArchive& a) override
    {
        a.field (leaf);
        a.field (optional);
        a.field (children);
        // Comes after all the nested fields on purpose: if reading one of them took too many or
        // too few elements, tail would be wrong.
        a.field (tail);
    }
    Leaf leaf;
    std::shared_ptr<Leaf> optional;
    juce::Array<std::shared_ptr<Branch>> children;
    int tail = 0;
};

std::shared_ptr<Branch> make_branch (int tail)
{
    auto b = std::make_shared<Branch>();
    b->tail = tail;
    return b;
}

// Compares floats by their bits, since == calls NaN unequal to itself and -0.0 equal to 0.0. The
// copy avoids reading a float through a pointer of another type.
juce::uint32 bits_of (float f)
{
    juce::uint32 b;
    std::memcpy (&b, &f, 4);
    return b;
}

} // namespace

TEST (Serializable, NestedRecordsRoundTrip)
{
    Branch root;
    root.leaf.number = -12;
    root.leaf.gain = 0.1f;
    root.leaf.name = "Saw \xc3\xa9"; // non-ASCII survives
    root.leaf.curve = { 0.25f, -1.0f };
    root.optional = std::make_shared<Leaf>();
    root.optional->number = 7;
    root.children = { make_branch (1), make_branch (2) };
    root.children[1]->children = { make_branch (3) };
    root.tail = 99;

    Branch back;
    // Starts without a Leaf, so the reader has to create one.
    back.optional = nullptr;
    back.from_var (root.to_var());

    EXPECT_EQ (back.leaf.number, -12);
    EXPECT_EQ (back.leaf.gain, 0.1f) << "the float nearest to 0.1, exactly";
    EXPECT_EQ (back.leaf.name, root.leaf.name);
    EXPECT_EQ (back.leaf.curve, root.leaf.curve);
    ASSERT_NE (back.optional, nullptr);
    EXPECT_EQ (back.optional->number, 7);
    ASSERT_EQ (back.children.size(), 2);
    EXPECT_EQ (back.children[0]->tail, 1);
    ASSERT_EQ (back.children[1]->children.size(), 1);
    EXPECT_EQ (back.children[1]->children[0]->tail, 3);
    EXPECT_EQ (back.tail, 99);
}

TEST (Serializable, StoredFormIsIdThenFieldsInOrder)
{
    Leaf leaf;
    leaf.number = 5;
    leaf.gain = 0.5f;
    leaf.name = "x";
    leaf.curve = { 1.0f, 2.0f, 3.0f };

    const auto stored = leaf.to_var();
    ASSERT_TRUE (stored.isArray());
    // The id and the four fields of Leaf.
    ASSERT_EQ (stored.size(), 5);
    EXPECT_EQ (stored[0].toString(), "Leaf");
    EXPECT_TRUE (stored[1].isInt());
    EXPECT_TRUE (stored[2].isDouble());
    EXPECT_TRUE (stored[3].isString());
    ASSERT_NE (stored[4].getBinaryData(), nullptr);
    // Three floats of four bytes each, kept as one binary block and not as a list of numbers.
    EXPECT_EQ (stored[4].getBinaryData()->getSize(), 12u);
}

TEST (Serializable, EmptyTextIdWritesMinusOneAndAcceptsOnlyThat)
{
    struct Unnamed : Serializable
    {
        Unnamed()
            : Serializable (juce::String())
        {
        }
        void serialize (VarArchive&) override {}
    } unnamed;

    const auto stored = unnamed.to_var();
    EXPECT_TRUE (stored[0].isInt());
    EXPECT_EQ ((int) stored[0], -1);
    EXPECT_TRUE (unnamed.has_var_valid_format (stored));
    // Equal to -1 in value but stored as a double and, below, as a 64-bit integer; the id must be
    // a plain int.
    EXPECT_FALSE (unnamed.has_var_valid_format (juce::Array<juce::var> { juce::var (-1.0) }));
    EXPECT_FALSE (unnamed.has_var_valid_format (juce::Array<juce::var> { juce::var ((juce::int64) -1) }));
}

TEST (Serializable, FormatTestsRejectWhatIsNotTheirs)
{
    Leaf leaf;
    EXPECT_FALSE (leaf.has_var_valid_format ({}));
    EXPECT_FALSE (leaf.has_var_valid_format ("Leaf"));
    EXPECT_FALSE (leaf.has_var_valid_format (juce::Array<juce::var>()));
    EXPECT_FALSE (leaf.has_var_valid_format (juce::Array<juce::var> { "leaf" })) << "case counts";
    // The text "5" would convert to 5, but the type has to match as well.
    EXPECT_FALSE (VarArchive::has_int_format_id (juce::Array<juce::var> { "5" }, 5));
}

struct BadInput
{
    const char* name;
    juce::var stored;
};

void PrintTo (const BadInput& c, std::ostream* os)
{
    *os << c.name;
}

class SerializableBadInput : public ::testing::TestWithParam<BadInput>
{
};

// Damaged or foreign data never crashes the reader; what cannot be read comes back empty.
TEST_P (SerializableBadInput, ReadsAsEmptyFields)
{
    // Each field checked below starts with something in it, so the test fails if the reader skips
    // what it cannot read and leaves old values standing.
    Branch branch;
    branch.leaf.number = 3;
    branch.optional = std::make_shared<Leaf>();
    branch.children = { make_branch (1) };
    branch.tail = 4;

    branch.from_var (GetParam().stored);

    EXPECT_EQ (branch.leaf.number, 0);
    EXPECT_TRUE (branch.leaf.curve.isEmpty());
    // A non-void element of the wrong kind still makes a record, an empty one.
    EXPECT_TRUE (branch.optional == nullptr || (branch.optional->number == 0 && branch.optional->name.isEmpty()));
    EXPECT_TRUE (branch.children.isEmpty());
    EXPECT_EQ (branch.tail, 0);
}

// In "wrong_types" the id is right and each field gets a foreign kind: 5 for the leaf, "x" for the
// optional one, 3.5 for the list and void for tail. "only_the_id" passes the id test and then runs
// out of elements, so every field is missing.
INSTANTIATE_TEST_SUITE_P (
    Damaged, SerializableBadInput,
    ::testing::Values (BadInput { "void", juce::var() }, BadInput { "text", juce::var ("Branch") },
                       BadInput { "number", juce::var (12) }, BadInput { "binary", juce::var (juce::MemoryBlock (7)) },
                       BadInput { "only_the_id", juce::Array<juce::var> { "Branch" } },
                       BadInput { "empty_array", juce::Array<juce::var>() },
                       BadInput { "wrong_types", juce::Array<juce::var> { "Branch", 5, "x", 3.5, juce::var() } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Serializable, TruncatedCurveBlockReadsEmpty)
{
    Leaf leaf;
    leaf.curve = { 1.0f, 2.0f };
    auto stored = leaf.to_var();
    // Element 4 is the curve, after the id, number, gain and name. Ten bytes are two floats and a
    // half, and the whole block is refused, not just its end.
    stored.getArray()->set (4, juce::var (juce::MemoryBlock (10)));

    leaf.from_var (stored);
    EXPECT_TRUE (leaf.curve.isEmpty());
}

TEST (Serializable, NullEntriesOfAListAreNotStored)
{
    Branch branch;
    // The null in the middle is dropped and the list closes up, so the branch with tail 2 moves
    // from index 2 to index 1.
    branch.children = { make_branch (1), nullptr, make_branch (2) };

    Branch back;
    back.from_var (branch.to_var());
    ASSERT_EQ (back.children.size(), 2);
    EXPECT_EQ (back.children[1]->tail, 2);
}

TEST (ArrayConversions, FloatsRoundTripBitForBitInLittleEndian)
{
    // Includes the values a detour through text or arithmetic could alter: negative zero, the
    // smallest denormal, infinity and NaN.
    const juce::Array<float> values { 1.0f,
                                      -0.0f,
                                      std::numeric_limits<float>::denorm_min(),
                                      std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN(),
                                      -123.456f,
                                      std::numeric_limits<float>::max() };

    const auto stored = float_array_to_var (values);
    const auto* block = stored.getBinaryData();
    ASSERT_NE (block, nullptr);
    ASSERT_EQ (block->getSize(), 4u * (size_t) values.size());

    const auto* bytes = static_cast<const juce::uint8*> (block->getData());
    // Lowest byte first, so 0x3f800000 is stored as 00 00 80 3f on any machine.
    EXPECT_EQ (bytes[0], 0x00); // 1.0f is 0x3f800000
    EXPECT_EQ (bytes[2], 0x80);
    EXPECT_EQ (bytes[3], 0x3f);

    const auto back = var_to_float_array (stored);
    ASSERT_EQ (back.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ (bits_of (back[i]), bits_of (values[i])) << i;
}

TEST (ArrayConversions, WrongSizesAndTypesGiveEmptyArrays)
{
    EXPECT_TRUE (var_to_float_array (juce::var (juce::MemoryBlock (10))).isEmpty());
    // Four characters would be the size of one float, but text is not taken as raw bytes.
    EXPECT_TRUE (var_to_float_array (juce::var ("1234")).isEmpty());
    EXPECT_TRUE (var_to_float_array (juce::var()).isEmpty());
    EXPECT_TRUE (var_to_int16_array (juce::var (juce::MemoryBlock (5))).isEmpty());
    // An empty array is stored as a block of size 0 and comes back empty, the same result as for
    // unreadable input.
    EXPECT_EQ (var_to_float_array (float_array_to_var ({})).size(), 0);
    EXPECT_EQ (float_array_to_var ({}).getBinaryData()->getSize(), 0u);

    const juce::Array<juce::int16> extremes { -32768, -1, 0, 32767 };
    EXPECT_EQ (var_to_int16_array (int16_array_to_var (extremes)), extremes);
}

TEST (ArrayConversions, StringArraysFromVars)
{
    EXPECT_TRUE (var_to_string_array (juce::Array<juce::var>()).isEmpty());
    EXPECT_EQ (var_to_string_array (juce::Array<juce::var> { 1, 2.5 }), (juce::StringArray { "1", "2.5" }));

    // A single value is not turned into a list of one: "tag" gives no strings, not one.
    for (const auto& not_a_list : { juce::var(), juce::var ("tag"), juce::var (3), juce::var (new juce::DynamicObject()) })
        EXPECT_TRUE (var_to_string_array (not_a_list).isEmpty());

    EXPECT_EQ (string_array_to_text ({}), "{  }");
}
