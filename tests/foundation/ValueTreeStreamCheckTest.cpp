/*
 * Checks the function that judges whether raw bytes form a complete value tree stream before the
 * framework's reader gets them. Good streams come from the framework's own writer through
 * stream_of; bad ones are cut short, written by hand, nested too deep or damaged at random. The
 * check must accept the good ones, refuse the cut, hand-made and too deep ones, and let through
 * only such damaged ones as the reader can take.
 */
#include "foundation/ValueTreeStreamCheck.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

juce::MemoryBlock stream_of (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

// One tree with many kinds of value: both truth values, an array inside an array, a binary block,
// and a child that has a child of its own. A kind that is missing here is not covered by the
// prefix and damage tests, which start from this tree.
juce::ValueTree sample_tree()
{
    juce::ValueTree tree ("ROOT");
    tree.setProperty ("i", 7, nullptr);
    // The cast comes before the shift, so the shift is done in 64 bits; the value does not fit an
    // int and has to be stored as a 64-bit one.
    tree.setProperty ("l", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("d", 0.25, nullptr);
    tree.setProperty ("b", true, nullptr);
    tree.setProperty ("s", "text", nullptr);
    tree.setProperty ("a", juce::Array<juce::var> { "x", 1, juce::Array<juce::var> { 2.0, false } }, nullptr);
    const char bytes[] = { 1, 2, 3 };
    tree.setProperty ("m", juce::var (juce::MemoryBlock (bytes, sizeof (bytes))), nullptr);

    juce::ValueTree child ("CHILD");
    child.setProperty ("v", 1, nullptr);
    child.appendChild (juce::ValueTree ("GRANDCHILD"), nullptr);
    tree.appendChild (child, nullptr);
    return tree;
}

TEST (ValueTreeStreamCheck, AcceptsWhatTheFrameworkWritesAndEveryPrefixIsRefused)
{
    const auto block = stream_of (sample_tree());
    ASSERT_TRUE (is_well_formed_value_tree_stream (block.getData(), block.getSize()));

    // Starts with the empty prefix. The stream ends with the two zero counts of GRANDCHILD, so
    // even the longest prefix lacks a needed byte.
    for (size_t size = 0; size < block.getSize(); ++size)
        EXPECT_FALSE (is_well_formed_value_tree_stream (block.getData(), size)) << "prefix of " << size;
}

TEST (ValueTreeStreamCheck, RefusesCountsTheBytesCannotHold)
{
    // "T", then 0x7fffffff properties and nothing behind them.
    const juce::uint8 many_properties[] = { 'T', 0, 4, 0xff, 0xff, 0xff, 0x7f };
    // A count is stored as a length byte and then that many bytes, lowest first: 4, ff ff ff 7f
    // reads as 2147483647.
    EXPECT_FALSE (is_well_formed_value_tree_stream (many_properties, sizeof (many_properties)));

    // No properties, then 0x7fffffff children.
    const juce::uint8 many_children[] = { 'T', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f };
    // The single 0 after the name is a complete count of no properties, so the check gets as far
    // as the children.
    EXPECT_FALSE (is_well_formed_value_tree_stream (many_children, sizeof (many_children)));

    // One property holding a binary value that claims 2 GB.
    const juce::uint8 huge_binary[] = { 'T', 0, 1, 'p', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8, 0 };
    EXPECT_FALSE (is_well_formed_value_tree_stream (huge_binary, sizeof (huge_binary)));

    // An array whose length is honest but whose element count is not.
    const juce::uint8 many_elements[] = { 'T', 0, 1, 'p', 0, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0 };
    EXPECT_FALSE (is_well_formed_value_tree_stream (many_elements, sizeof (many_elements)));

    // An int that claims a different size than the four bytes the reader takes.
    const juce::uint8 short_int[] = { 'T', 0, 1, 'p', 0, 1, 2, 1, 0 };
    EXPECT_FALSE (is_well_formed_value_tree_stream (short_int, sizeof (short_int)));

    // An empty type names no tree.
    const juce::uint8 no_type[] = { 0, 0, 0 };
    // The last two zeros are valid counts of no properties and no children, which leaves the empty
    // name as the only reason to refuse.
    EXPECT_FALSE (is_well_formed_value_tree_stream (no_type, sizeof (no_type)));
}

TEST (ValueTreeStreamCheck, RefusesNestingDeeperThanTheLimit)
{
    auto nested = [] (int depth)
    {
        juce::var value = 1;
        // Each pass wraps the value in one more array, so depth 10 gives ten arrays around the
        // number 1.
        for (int i = 0; i < depth; ++i)
            value = juce::Array<juce::var> { value };

        juce::ValueTree tree ("T");
        tree.setProperty ("p", value, nullptr);
        return stream_of (tree);
    };

    const auto shallow = nested (10);
    EXPECT_TRUE (is_well_formed_value_tree_stream (shallow.getData(), shallow.getSize()));

    const auto deep = nested (5000);
    EXPECT_FALSE (is_well_formed_value_tree_stream (deep.getData(), deep.getSize()));

    juce::ValueTree root ("T");
    // A ValueTree is a handle to shared data, so appending to node extends the tree under root.
    auto node = root;
    for (int i = 0; i < 100; ++i)
    {
        juce::ValueTree child ("C");
        node.appendChild (child, nullptr);
        node = child;
    }

    const auto deep_children = stream_of (root);
    EXPECT_FALSE (is_well_formed_value_tree_stream (deep_children.getData(), deep_children.getSize()));
    // The same bytes pass once the limit is raised to 200, which shows that depth was the only
    // reason for the refusal above.
    EXPECT_TRUE (is_well_formed_value_tree_stream (deep_children.getData(), deep_children.getSize(), 200));
}

TEST (ValueTreeStreamCheck, RandomDamageNeverPassesAsSomethingTheReaderChokesOn)
{
    const auto original = stream_of (sample_tree());
    // The fixed seed repeats the same damage in each run.
    juce::Random random (42);

    for (int round = 0; round < 2000; ++round)
    {
        // A fresh copy each round, so that damage does not add up over the rounds.
        auto damaged = original;
        auto* bytes = static_cast<juce::uint8*> (damaged.getData());

        for (int k = 0; k < 3; ++k)
            bytes[random.nextInt ((int) damaged.getSize())] = (juce::uint8) random.nextInt (256);

        // Whatever passes must read back without trouble.
        if (is_well_formed_value_tree_stream (damaged.getData(), damaged.getSize()))
            juce::ValueTree::readFromData (damaged.getData(), damaged.getSize());
    }
}

} // namespace
} // namespace tessaron
