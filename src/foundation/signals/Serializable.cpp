/*
 * Converts a record to an array var and back. to_var and from_var each build a VarArchive and hand
 * it to the record's serialize, whose field calls append to the array while writing and take the
 * next element while reading. Fields carry no names in the array, so position alone identifies
 * them, and reordering the calls in a serialize changes what stored data means. Nested records go
 * through the same two methods recursively.
 */
#include "foundation/signals/Serializable.h"

namespace tessaron
{

namespace
{
// A non-empty text identifier wins over the integer one. has_var_valid_format chooses by the same
// test, so the two must change together.
juce::var first_element (const juce::String& text_id, int int_id)
{
    return text_id.isNotEmpty() ? juce::var (text_id) : juce::var (int_id);
}
} // namespace

//==============================================================================
juce::var Serializable::to_var()
{
    VarArchive archive (format_id, int_format_id);
    serialize (archive);
    return archive.get_data();
}

void Serializable::from_var (const juce::var& stored)
{
    VarArchive archive (format_id, int_format_id);
    // Replaces the array the constructor prepared and passes over the stored identifier without
    // comparing it, so has_var_valid_format is the only check of the kind.
    archive.start_reading (stored);
    serialize (archive);
}

bool Serializable::has_var_valid_format (const juce::var& stored) const
{
    return format_id.isNotEmpty() ? VarArchive::has_string_format_id (stored, format_id)
                                  : VarArchive::has_int_format_id (stored, int_format_id);
}

//==============================================================================
VarArchive::VarArchive (const juce::String& text_format_id, int integer_format_id)
    : format_id (text_format_id),
      int_format_id (integer_format_id)
{
    // The identifier is in place from the start, so the first field written lands at index 1.
    data = juce::Array<juce::var> { first_element (format_id, int_format_id) };
}

VarArchive::VarArchive (int integer_format_id)
    : VarArchive (juce::String(), integer_format_id)
{
}

void VarArchive::start_reading (const juce::var& stored)
{
    mode = 1;
    data = stored;
    // Skips the identifier: for [id, 7, 9] the first field call yields 7 and the second 9.
    position = 1;
}

// A short array, or a var that is no array, gives void here instead of failing. The position moves
// on even then: with [id, 5], two int fields read 5 and then 0. Fields added at the end of a
// serialize therefore still read shorter arrays, but come out as 0 or empty rather than keeping
// the values they were constructed with.
juce::var VarArchive::next_element()
{
    juce::var element;

    if (const auto* array = data.getArray(); array != nullptr && position >= 0 && position < array->size())
        element = array->getReference (position);

    ++position;
    return element;
}

void VarArchive::field (int& value)
{
    if (is_writing())
        data.append (value);
    else
        value = (int) next_element();
}

void VarArchive::field (float& value)
{
    // A double holds every finite float exactly, so the round trip through the var does not round.
    if (is_writing())
        data.append ((double) value);
    else
        value = (float) (double) next_element();
}

void VarArchive::field (juce::String& value)
{
    if (is_writing())
        data.append (value);
    else
        value = next_element().toString();
}

void VarArchive::field (juce::Array<float>& values)
{
    if (is_writing())
        data.append (float_array_to_var (values));
    else
        values = var_to_float_array (next_element());
}

void VarArchive::field (juce::Array<juce::int16>& values)
{
    if (is_writing())
        data.append (int16_array_to_var (values));
    else
        values = var_to_int16_array (next_element());
}

// The nested record becomes one element, itself an array with its own identifier, so it takes a
// single position however many fields it has. A missing element still goes through from_var, which
// overwrites the nested fields instead of leaving them as they were.
void VarArchive::field (Serializable& record)
{
    if (is_writing())
        data.append (record.to_var());
    else
        record.from_var (next_element());
}

bool VarArchive::has_string_format_id (const juce::var& stored, const juce::String& id)
{
    const auto* array = stored.getArray();
    // The type is tested first because toString would turn an integer 12 into "12", which would
    // match a text identifier spelled that way.
    return array != nullptr && ! array->isEmpty() && array->getReference (0).isString()
        && array->getReference (0).toString() == id;
}

bool VarArchive::has_int_format_id (const juce::var& stored, int id)
{
    const auto* array = stored.getArray();
    // A text "12" would convert to 12 and match without the isInt test, which also turns down a
    // 64-bit integer or a double of equal value.
    return array != nullptr && ! array->isEmpty() && array->getReference (0).isInt() && (int) array->getReference (0) == id;
}

//==============================================================================
namespace
{
struct SerializableTest final : juce::UnitTest
{
    struct TestStructA : Serializable
    {
        TestStructA()
            : Serializable (juce::String ("testA"))
        {
        }
        void serialize (VarArchive& a) override { a.field (values); }
        juce::Array<juce::int16> values;
    };

    struct TestStructB : Serializable
    {
        TestStructB()
            : Serializable (juce::String ("TestStructB"))
        {
        }
        void serialize (VarArchive& a) override { a.field (value); }
        int value = -1;
    };

    // Uses the integer constructor, which leaves format_id empty, so its arrays start with an int
    // and its format test takes the integer branch.
    struct TestStructC : Serializable
    {
        TestStructC()
            : Serializable (juce::String ("TestStructC").hashCode())
        {
        }
        void serialize (VarArchive& a) override { a.field (values); }
        juce::Array<juce::int16> values;
    };

    struct TestStructCompound : Serializable
    {
        TestStructCompound()
            : Serializable (juce::String ("testCompound"))
        {
        }
        void serialize (VarArchive& a) override
        {
            a.field (first);
            a.field (second);
        }
        TestStructA first, second;
    };

    struct TestStructArrOfSp : Serializable
    {
        TestStructArrOfSp()
            : Serializable (juce::String ("TestStructArrOfSp"))
        {
        }
        void serialize (VarArchive& a) override { a.field (records); }
        juce::Array<std::shared_ptr<TestStructB>> records;
    };

    struct TestStructSharedPtr : Serializable
    {
        TestStructSharedPtr()
            : Serializable (juce::String ("TestStructSharedPtr"))
        {
        }
        void serialize (VarArchive& a) override { a.field (record); }
        std::shared_ptr<TestStructB> record;
    };

    SerializableTest()
        : juce::UnitTest ("SerializableTest", "")
    {
    }

    void expect_values (const juce::Array<juce::int16>& values, std::initializer_list<int> expected)
    {
        expectEquals (values.size(), (int) expected.size());
        int i = 0;
        // Indexing a juce::Array past its end yields 0, so a result that is too short shows up as
        // failed expectations and not as a read outside the array.
        for (auto e : expected)
            expectEquals ((int) values[i++], e);
    }

    static std::shared_ptr<TestStructB> make_b (int value)
    {
        auto b = std::make_shared<TestStructB>();
        b->value = value;
        return b;
    }

    void runTest() override
    {
        beginTest ("Test: array<int16>");
        expect_values (var_to_int16_array (int16_array_to_var ({ 3, 1, 4 })), { 3, 1, 4 });

        beginTest ("Test: field array<int16>");
        {
            TestStructA a, b;
            a.values = { 3, 1, 4 };
            b.from_var (a.to_var());
            expect_values (b.values, { 3, 1, 4 });
        }

        beginTest ("Test: compound struct");
        {
            TestStructCompound a, b;
            a.first.values = { 3, 1, 4 };
            a.second.values = { 2, 1, 7 };
            b.from_var (a.to_var());
            expect_values (b.first.values, { 3, 1, 4 });
            expect_values (b.second.values, { 2, 1, 7 });
        }

        beginTest ("Test: shared ptr with nullptr");
        {
            TestStructSharedPtr a, b;
            // Starts with a record so that the null afterwards proves reading replaced it; a null
            // pointer is written as a void element, which keeps its place in the array.
            b.record = make_b (3);
            b.from_var (a.to_var());
            expect (b.record == nullptr);
        }

        beginTest ("Test: shared ptr with non nullptr");
        {
            TestStructSharedPtr a, b;
            a.record = make_b (3);
            b.from_var (a.to_var());
            expect (b.record != nullptr && b.record->value == 3);
        }

        beginTest ("Test: Array of shared ptr");
        {
            TestStructArrOfSp a, b;
            a.records = { make_b (3), make_b (1), make_b (4) };
            b.from_var (a.to_var());
            expectEquals (b.records.size(), 3);
            // expectEquals notes a failure and carries on, so this guard keeps the reads below
            // from dereferencing null pointers when fewer records came back.
            if (b.records.size() == 3)
            {
                expectEquals (b.records[0]->value, 3);
                expectEquals (b.records[1]->value, 1);
                expectEquals (b.records[2]->value, 4);
            }
        }

        beginTest ("Test: has_var_valid_format");
        {
            // Two instances of each type show that acceptance depends on the identifier and not on
            // which object wrote the var.
            TestStructA a1, a2;
            TestStructArrOfSp s1, s2;
            expect (a1.has_var_valid_format (a1.to_var()));
            expect (a1.has_var_valid_format (a2.to_var()));
            expect (! a1.has_var_valid_format (s1.to_var()));
            expect (! a1.has_var_valid_format (s2.to_var()));
            expect (s1.has_var_valid_format (s1.to_var()));
            expect (s1.has_var_valid_format (s2.to_var()));
            expect (! s1.has_var_valid_format (a1.to_var()));
            expect (! s1.has_var_valid_format (a2.to_var()));
        }

        beginTest ("Test: int as format id");
        {
            TestStructA a;
            TestStructC c;
            expect (a.has_var_valid_format (a.to_var()));
            expect (c.has_var_valid_format (c.to_var()));
            expect (! a.has_var_valid_format (c.to_var()));
            expect (! c.has_var_valid_format (a.to_var()));
        }
    }
};

// Constructing the object is what registers it with juce::UnitTest, so nothing needs to refer to
// it by name.
SerializableTest serializable_test;
} // namespace

} // namespace tessaron
