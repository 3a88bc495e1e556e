/*
 * Runs strip trees with damaged envelope indices through strip->sanitize and checks which
 * envelopes stay, in which order and with what log message. The fixture registers the envelope
 * kinds and the sanitizer, and incoming() and kept_ids() turn a list of stored indices into a list
 * of surviving ids. The last test goes on to play a note with what is left, so it covers the path
 * from a damaged tree to a running source.
 */
#include "FakeSynth.h"
#include "ModulationFixture.h"

#include "modulation/sources/ModSrcADSR.h"
#include "modulation/SourceIndexSanitizer.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

class EnvelopeIndexSanitizer : public ModulationFixture
{
protected:
    EnvelopeIndexSanitizer()
    {
        kinds->register_main_adsr_kind (create_main_adsr_source);
        kinds->register_kind (juce::ValueTree ("ADSR"), "ADSR",
                              [] (juce::ValueTree tree, juce::String uuid, ISynth* s) -> IModSrc* {
                                  return new ModSrcADSR (tree, uuid, s);
                              });
        // 5 is the highest index that is kept: the cases below keep 5 and drop 6, 99, 0 and -1.
        strip->add_sanitizer (new SourceIndexSanitizer ("ADSR", 5));
    }

    /** A strip tree of envelope sources with the given stored indices (a void var: none),
        each with an object id naming its position. */
    static juce::ValueTree incoming (const std::vector<juce::var>& indices)
    {
        juce::ValueTree tree ("mod_strip");
        // The main envelope goes in first, so child 0 is a source of another type that must
        // survive, and the ADSR children start at child 1.
        tree.appendChild (juce::ValueTree ("MAIN_ADSR"), nullptr);
        int n = 0;
        for (const auto& index : indices)
        {
            juce::ValueTree child ("ADSR");
            // The id counts list positions, not stored indices, so duplicates can be told apart: {
            // 2, 3, 2, 2 } becomes ADSR_0 to ADSR_3.
            child.setProperty (ids::object_id, "ADSR_" + juce::String (n++), nullptr);
            if (! index.isVoid())
                child.setProperty (ids::MOD_SRC_INDEX, index, nullptr);
            tree.appendChild (child, nullptr);
        }
        return tree;
    }

    static juce::StringArray kept_ids (const juce::ValueTree& tree)
    {
        juce::StringArray result;
        for (const auto& child : tree)
            if (child.hasType ("ADSR"))
                result.add (child.getProperty (ids::object_id).toString());
        return result;
    }
};

struct IndexCase
{
    const char* name;
    std::vector<juce::var> indices;
    std::vector<const char*> kept;
    const char* logged; // empty: nothing removed
};

class EnvelopeIndices : public EnvelopeIndexSanitizer, public ::testing::WithParamInterface<IndexCase>
{
};

TEST_P (EnvelopeIndices, KeepOnlySourcesWithTheirOwnParameterSet)
{
    const auto& c = GetParam();
    auto tree = incoming (c.indices);
    // Sanitizing succeeds even when no envelope is left, as in the "negative" case.
    ASSERT_TRUE (strip->sanitize (tree));

    juce::StringArray expected;
    for (auto* id : c.kept)
        expected.add (id);
    // The arrays compare element by element, so survivors must also keep their order.
    EXPECT_EQ (kept_ids (tree), expected);
    EXPECT_TRUE (tree.getChild (0).hasType ("MAIN_ADSR")) << "other sources are left alone";

    if (*c.logged != 0)
    {
        EXPECT_GE (log.count_containing (c.logged), 1);
    }
}

// The first holder of an index wins, so { 2, 3, 2, 2 } keeps positions 0 and 1. Text that reads as
// a number counts as one: "4" stays while "x" goes.
INSTANTIATE_TEST_SUITE_P (Strips, EnvelopeIndices,
                          ::testing::Values (IndexCase { "valid", { 1, 5, 3 }, { "ADSR_0", "ADSR_1", "ADSR_2" }, "" },
                                             IndexCase { "unnumbered", { juce::var(), 2 }, { "ADSR_0", "ADSR_1" }, "" },
                                             IndexCase { "zero", { 0, 2 }, { "ADSR_1" }, "with invalid index 0" },
                                             IndexCase { "beyond", { 6, 99, 4 }, { "ADSR_2" }, "with invalid index 99" },
                                             IndexCase { "negative", { -1 }, {}, "with invalid index -1" },
                                             IndexCase {
                                                 "duplicate", { 2, 3, 2, 2 }, { "ADSR_0", "ADSR_1" }, "with duplicate index 2" },
                                             IndexCase { "text", { "4", "x", "" }, { "ADSR_0" }, "with invalid index x" }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EnvelopeIndexSanitizer, DamagedStripPlaysANoteWithTheSourcesThatAreLeft)
{
    FakeSynth synth (24, params.get(), provider.get());
    provider->follow_strip (*strip, *kinds, &synth);

    // 7 is too high, the second 1 is a duplicate and -3 is negative, so one envelope with index 1
    // remains.
    auto tree = incoming ({ 7, 1, 1, -3 });
    ASSERT_TRUE (strip->sanitize (tree));
    // A ValueTree node can have only one parent, so a copy is appended and the tree being iterated
    // stays as it is.
    for (const auto& child : tree)
        if (child.hasType ("ADSR"))
            strip->tree.appendChild (child.createCopy(), nullptr);

    const auto sources = provider->get_sources();
    ASSERT_EQ (sources->size(), 1u);
    EXPECT_EQ ((*sources)[0]->index, 1);

    provider->start_voice (0);
    provider->process_voice (0, 32);
    provider->post_process_voice (0, 32);
    provider->release_voice (0);
    EXPECT_TRUE (std::isfinite ((*sources)[0]->get_voice_value (0)));
}

} // namespace tessaron::test
