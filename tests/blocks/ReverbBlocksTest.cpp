/*
 * Checks how the three reverb types appear in the effect strip "fx1": the position, id and name of
 * their host parameters, their default and middle values, and the panel names and a tail length
 * reported by the blocks. The registration tests read the shared definitions from
 * test_chain_defs(), whose specs stand in registration order, so an inserted or moved parameter
 * shows up as shifted indices. No audio is rendered; the last test builds its blocks straight from
 * default Args, outside a chain.
 */
#include "BlockFixture.h"

#include "blocks/FxReverbBlocks.h"
#include "fx/CloudsReverb.h"
#include "fx/Shimmer2.h"
#include "fx/SimpleReverb.h"
#include "support/AllocationGuard.h"

#include <cmath>

namespace tessaron::test
{
namespace
{

/** Every host parameter of one block type in the real effect strip: id, host name. */
std::vector<std::pair<juce::String, juce::String>> host_params_of (const juce::String& type_id)
{
    // The type id is matched with an underscore on both sides, so an id that merely contains the
    // same letters inside a longer type name is not picked up. The order of the specs is kept,
    // which the golden comparisons rely on; an unknown type gives an empty list.
    std::vector<std::pair<juce::String, juce::String>> out;
    for (auto& s : test_chain_defs().fx1->param_specs)
        if (s.id.contains ("_" + type_id + "_"))
            out.emplace_back (s.id, s.name);
    return out;
}

using Golden = std::vector<std::pair<juce::String, juce::String>>;

TEST (ReverbRegistration, TheStripOffersTheReverbsFirstInCatalogueOrder)
{
    const auto& d = *test_chain_defs().fx1;

    // After the strip's on switch: SHIMMER 1 and 2, CLOUDS 1 and 2, REVERB 1 and 2.
    ASSERT_GE (d.param_specs.size(), 1u + 34u);
    // SHIMMER and CLOUDS have six parameters per instance and REVERB has five, so the instances
    // begin at 1, 7, 13, 19, 25 and 30, and the last index is 30 + 5 - 1 = 34.
    EXPECT_EQ (d.param_specs[1].id, "fx1_ShimmerFx_1_Size");
    EXPECT_EQ (d.param_specs[7].id, "fx1_ShimmerFx_2_Size");
    EXPECT_EQ (d.param_specs[13].id, "fx1_CloudsFx_1_Size");
    EXPECT_EQ (d.param_specs[25].id, "fx1_ReverbFx_1_Width");
    EXPECT_EQ (d.param_specs[34].id, "fx1_ReverbFx_2_IsOn");
    ASSERT_GE (d.categories.size(), 6);
    // The categories hold one entry per instance, not per type: three types times two instances.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (d.categories[i], "REVERB");
}

TEST (ReverbRegistration, GoldenHostIdsAndNames)
{
    EXPECT_EQ (host_params_of ("ShimmerFx"), (Golden {
        { "fx1_ShimmerFx_1_Size", "Fx1Shimmer1Size" }, { "fx1_ShimmerFx_1_Shift", "Fx1Shimmer1Shift" },
        { "fx1_ShimmerFx_1_Dark", "Fx1Shimmer1Dark" }, { "fx1_ShimmerFx_1_Drunk", "Fx1Shimmer1Drunk" },
        { "fx1_ShimmerFx_1_Wet", "Fx1Shimmer1Wet" }, { "fx1_ShimmerFx_1_IsOn", "Fx1Shimmer1On" },
        { "fx1_ShimmerFx_2_Size", "Fx1Shimmer2Size" }, { "fx1_ShimmerFx_2_Shift", "Fx1Shimmer2Shift" },
        { "fx1_ShimmerFx_2_Dark", "Fx1Shimmer2Dark" }, { "fx1_ShimmerFx_2_Drunk", "Fx1Shimmer2Drunk" },
        { "fx1_ShimmerFx_2_Wet", "Fx1Shimmer2Wet" }, { "fx1_ShimmerFx_2_IsOn", "Fx1Shimmer2On" } }));

    EXPECT_EQ (host_params_of ("CloudsFx"), (Golden {
        { "fx1_CloudsFx_1_Size", "Fx1CLOUDS1Size" }, { "fx1_CloudsFx_1_Space", "Fx1CLOUDS1Space" },
        { "fx1_CloudsFx_1_Early", "Fx1CLOUDS1Early" }, { "fx1_CloudsFx_1_Lush", "Fx1CLOUDS1Lush" },
        { "fx1_CloudsFx_1_Wet", "Fx1CLOUDS1Wet" }, { "fx1_CloudsFx_1_IsOn", "Fx1CLOUDS1On" },
        { "fx1_CloudsFx_2_Size", "Fx1CLOUDS2Size" }, { "fx1_CloudsFx_2_Space", "Fx1CLOUDS2Space" },
        { "fx1_CloudsFx_2_Early", "Fx1CLOUDS2Early" }, { "fx1_CloudsFx_2_Lush", "Fx1CLOUDS2Lush" },
        { "fx1_CloudsFx_2_Wet", "Fx1CLOUDS2Wet" }, { "fx1_CloudsFx_2_IsOn", "Fx1CLOUDS2On" } }));

    EXPECT_EQ (host_params_of ("ReverbFx"), (Golden {
        { "fx1_ReverbFx_1_Width", "Fx1REVERB1Width" }, { "fx1_ReverbFx_1_Damp", "Fx1REVERB1Damp" },
        { "fx1_ReverbFx_1_Size", "Fx1REVERB1Size" }, { "fx1_ReverbFx_1_Wet", "Fx1REVERB1Wet" },
        { "fx1_ReverbFx_1_IsOn", "Fx1REVERB1On" },
        { "fx1_ReverbFx_2_Width", "Fx1REVERB2Width" }, { "fx1_ReverbFx_2_Damp", "Fx1REVERB2Damp" },
        { "fx1_ReverbFx_2_Size", "Fx1REVERB2Size" }, { "fx1_ReverbFx_2_Wet", "Fx1REVERB2Wet" },
        { "fx1_ReverbFx_2_IsOn", "Fx1REVERB2On" } }));
}

// Both plain values are in the parameter's own unit, the second being the one at normalised 0.5.
// They differ where the default lies off centre: Dark starts at 0 while its middle is 19000.
struct DefaultCase { const char* id; float plain_default; float plain_at_middle; int decimals; bool bipolar; };
class ReverbDefaults : public ::testing::TestWithParam<DefaultCase> {};

TEST_P (ReverbDefaults, DefaultsCentresAndDecimalsAsRegistered)
{
    // The result is dropped; the call is there so that the definitions exist before get_param_def
    // looks one up.
    test_chain_defs();
    const auto& c = GetParam();
    const auto def = get_param_def (c.id);
    // The tolerance is 0.001 up to a magnitude of 1 and grows with the value beyond that, so 19000
    // may be off by 19.
    EXPECT_NEAR (def.range.convertFrom0to1 (def.default01), c.plain_default, 1.0e-3f * std::max (1.0f, std::abs (c.plain_default)));
    EXPECT_NEAR (def.range.convertFrom0to1 (0.5f), c.plain_at_middle, 1.0e-3f * std::max (1.0f, std::abs (c.plain_at_middle)));
    EXPECT_EQ (def.decimals, c.decimals);
    EXPECT_EQ (def.bipolar, c.bipolar);
}

INSTANTIATE_TEST_SUITE_P (Tables, ReverbDefaults, ::testing::Values (
    DefaultCase { "fx1_ShimmerFx_1_Size", 0.5f, 0.5f, 2, false },
    DefaultCase { "fx1_ShimmerFx_1_Shift", 0.0f, 0.0f, 1, true },
    DefaultCase { "fx1_ShimmerFx_2_Dark", 0.0f, 19000.0f, 2, false },
    DefaultCase { "fx1_ShimmerFx_1_Drunk", 0.0266f, 0.1f, 2, false },
    DefaultCase { "fx1_CloudsFx_1_Size", 0.7f, 0.5f, 2, false },
    DefaultCase { "fx1_CloudsFx_2_Space", 0.3f, 0.5f, 2, false },
    DefaultCase { "fx1_ReverbFx_1_Damp", 0.5f, 0.5f, 2, false }));

TEST (ReverbRegistration, BlocksNameTheirPanelsAndTails)
{
    BlockTypeEntry::Args args;
    EXPECT_EQ (FxShimmerBlock (args).get_widget_name(), "GenericFxBlockWidget");
    EXPECT_EQ (FxCloudsBlock (args).get_widget_name(), "GenericFxBlockWidget");
    EXPECT_EQ (FxReverbBlock (args).get_widget_name(), "GenericFxBlockWidget3");
    EXPECT_EQ (FxCloudsBlock (args).get_tail_seconds(), 120.0);
}

} // namespace
} // namespace tessaron::test
