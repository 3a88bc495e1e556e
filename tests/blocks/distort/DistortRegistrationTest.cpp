/*
 * Pins down what hosts and stored projects see of the five distortion types in "fx1": parameter
 * ids and names in order, ranges, defaults and flags. It also checks the order of parameters
 * inside the blocks, which differs from the host order because switches are moved to the end. The
 * first tests read only the shared definitions from test_chain_defs(); the block tests use
 * DistortFixture, which builds a chain and fetches instances from it. No audio is processed here.
 */
#include "DistortFixture.h"

namespace tessaron::test
{
namespace
{

const juce::StringArray distort_types { "AsymDrive", "Saturate", "Malsync", "NoisifyBlk", "OrbMod" };

bool is_distort (const juce::String& id)
{
    // Searches the whole id instead of its start, because some ids carry a prefix, as in
    // "z10_01_fx1_AsymDrive_1_Wet". The underscores keep a type from matching inside a longer
    // name.
    for (auto& t : distort_types)
        if (id.contains ("_" + t + "_"))
            return true;
    return false;
}

// Every host id and name of the five types, in registration order, as hosts and stored
// projects know them.
TEST (DistortRegistration, HostIdsAndNamesAreTheGoldenOnes)
{
    const auto& d = *test_chain_defs().fx1;
    juce::StringArray ids, names;

    for (auto& s : d.param_specs)
        if (is_distort (s.id))
        {
            ids.add (s.id);
            names.add (s.name);
        }

    juce::StringArray expected_ids, expected_names;

    // Both instances of a type are registered before the next type begins, so each type needs its
    // own loop over the instances. One outer loop would give the wrong order. In all there are 2 *
    // (4 + 5 + 5 + 5 + 7) = 52 entries.
    for (int k = 1; k <= 2; ++k)
    {
        const auto n = juce::String (k);
        expected_ids.addArray ({ "fx1_AsymDrive_" + n + "_Drive", "fx1_AsymDrive_" + n + "_Asym",
                                 "z10_01_fx1_AsymDrive_" + n + "_Wet", "fx1_AsymDrive_" + n + "_IsOn" });
        expected_names.addArray (
            { "Fx1ASym" + n + "Drive", "Fx1ASym" + n + "Asym", "Fx1ASym" + n + "Wet", "Fx1ASym" + n + "On" });
    }
    for (int k = 1; k <= 2; ++k)
    {
        const auto n = juce::String (k);
        expected_ids.addArray ({ "fx1_Saturate_" + n + "_Drive", "fx1_Saturate_" + n + "_Wet", "fx1_Saturate_" + n + "_Type",
                                 "z06_02_fx1_Saturate_" + n + "_Atten", "fx1_Saturate_" + n + "_IsOn" });
        // The names don't follow from the ids: Atten is shown as "Attenuate", and further down Amt
        // of OrbMod becomes "Char" under the label ORBIT. Both lists therefore have to be written
        // out and kept in step.
        expected_names.addArray ({ "Fx1SATURAT" + n + "Drive", "Fx1SATURAT" + n + "Wet", "Fx1SATURAT" + n + "Type",
                                   "Fx1SATURAT" + n + "Attenuate", "Fx1SATURAT" + n + "On" });
    }
    for (int k = 1; k <= 2; ++k)
    {
        const auto n = juce::String (k);
        expected_ids.addArray ({ "fx1_Malsync_" + n + "_MalSync", "fx1_Malsync_" + n + "_Phat", "fx1_Malsync_" + n + "_Skew",
                                 "fx1_Malsync_" + n + "_Wet", "fx1_Malsync_" + n + "_IsOn" });
        expected_names.addArray ({ "Fx1MAL-SYNC" + n + "Sync", "Fx1MAL-SYNC" + n + "Phat", "Fx1MAL-SYNC" + n + "Skew",
                                   "Fx1MAL-SYNC" + n + "Wet", "Fx1MAL-SYNC" + n + "On" });
    }
    for (int k = 1; k <= 2; ++k)
    {
        const auto n = juce::String (k);
        expected_ids.addArray ({ "fx1_NoisifyBlk_" + n + "_Wet", "fx1_NoisifyBlk_" + n + "_Bright",
                                 "fx1_NoisifyBlk_" + n + "_Dark", "fx1_NoisifyBlk_" + n + "_Perlin",
                                 "fx1_NoisifyBlk_" + n + "_IsOn" });
        expected_names.addArray ({ "Fx1Noisify" + n + "Wet", "Fx1Noisify" + n + "Bright", "Fx1Noisify" + n + "Dark",
                                   "Fx1Noisify" + n + "Perlin", "Fx1Noisify" + n + "On" });
    }
    for (int k = 1; k <= 2; ++k)
    {
        const auto n = juce::String (k);
        expected_ids.addArray ({ "fx1_OrbMod_" + n + "_Amt", "fx1_OrbMod_" + n + "_Ratio", "fx1_OrbMod_" + n + "_Flux",
                                 "fx1_OrbMod_" + n + "_Inharm", "fx1_OrbMod_" + n + "_Mode", "z10_01_fx1_OrbMod_" + n + "_Wet",
                                 "fx1_OrbMod_" + n + "_IsOn" });
        expected_names.addArray ({ "Fx1ORBIT" + n + "Char", "Fx1ORBIT" + n + "Ratio", "Fx1ORBIT" + n + "Flux",
                                   "Fx1ORBIT" + n + "Inharm", "Fx1ORBIT" + n + "Mode", "Fx1ORBIT" + n + "Wet",
                                   "Fx1ORBIT" + n + "On" });
    }

    // The arrays are compared as a whole, so order and count are covered along with the text.
    EXPECT_EQ (ids, expected_ids);
    EXPECT_EQ (names, expected_names);

    // One factory per instance, all under "DISTORT", consecutive.
    const int first = d.categories.indexOf ("DISTORT");
    ASSERT_GE (first, 0);
    // Tests both directions at once: the ten entries from the first on must be "DISTORT", five
    // types times two instances, and no entry outside that run may be.
    for (int i = 0; i < d.categories.size(); ++i)
        EXPECT_EQ (d.categories[i] == "DISTORT", i >= first && i < first + 10) << i;
}

// The reverb tests have a different struct of the same name; the unnamed namespace keeps the two
// apart. min, max and default_plain are in the parameter's own unit, not normalised.
struct DefaultCase
{
    const char* id;
    float min, max, default_plain;
    bool bipolar, automatable;
};

class DistortDefaults : public ::testing::TestWithParam<DefaultCase>
{
};

TEST_P (DistortDefaults, RangesDefaultsAndFlags)
{
    test_chain_defs();
    const auto c = GetParam();
    const auto def = get_param_def (c.id);
    // Makes sure the lookup returned the requested definition before its values are judged.
    ASSERT_EQ (def.id, juce::String (c.id));
    EXPECT_FLOAT_EQ (def.min, c.min);
    EXPECT_FLOAT_EQ (def.max, c.max);
    // For the Saturate drive, a centre of 10 on 0.1 to 100 gives a skew of ln 0.5 / ln (9.9 /
    // 99.9), about 0.29985. Normalised 0.3 then becomes 0.3 ^ (1 / 0.29985), about 0.018 of the
    // span, and 0.1 + 0.018 * 99.9 is about 1.902.
    EXPECT_NEAR (def.range.convertFrom0to1 (def.default01), c.default_plain, 1.0e-3f);
    EXPECT_EQ (def.bipolar, c.bipolar);
    EXPECT_EQ (def.automatable, c.automatable);
    EXPECT_EQ (def.modulatable, c.automatable) << "choices are neither automatable nor modulation targets";
}

// The rows draw on both instances. Type and Mode are the choices among them, hence the false in
// their last column.
INSTANTIATE_TEST_SUITE_P (Tables, DistortDefaults,
                          ::testing::Values (DefaultCase { "fx1_AsymDrive_1_Drive", 0.1f, 10.0f, 0.1f, false, true },
                                             DefaultCase { "fx1_AsymDrive_2_Asym", -0.5f, 0.5f, 0.0f, true, true },
                                             DefaultCase { "z10_01_fx1_AsymDrive_1_Wet", 0.0f, 1.0f, 1.0f, false, true },
                                             DefaultCase { "fx1_Saturate_1_Drive", 0.1f, 100.0f, 1.902f, false,
                                                           true }, // normalised 0.3 on a skewed range
                                             DefaultCase { "fx1_Saturate_1_Type", 0.0f, 4.0f, 0.0f, false, false },
                                             DefaultCase { "z06_02_fx1_Saturate_2_Atten", 0.0f, 36.0f, 0.0f, false, true },
                                             DefaultCase { "fx1_Malsync_1_MalSync", 0.0f, 32.0f, 1.0f, false, true },
                                             DefaultCase { "fx1_Malsync_1_Wet", 0.0f, 1.0f, 1.0f, false, true },
                                             DefaultCase { "fx1_NoisifyBlk_1_Wet", 0.0f, 1.0f, 0.0f, false,
                                                           true }, // a new NOISIFY adds nothing
                                             DefaultCase { "fx1_NoisifyBlk_1_Perlin", 0.01f, 1.0f, 0.01f, false, true },
                                             DefaultCase { "fx1_OrbMod_1_Ratio", -4.0f, 4.0f, 0.0f, true, true },
                                             DefaultCase { "fx1_OrbMod_1_Inharm", -0.3f, 0.3f, 0.0f, true, true },
                                             DefaultCase { "fx1_OrbMod_2_Mode", 0.0f, 2.0f, 0.0f, false, false }));

TEST (DistortRegistration, SkewedControlsPutTheirCentreAtTheMiddle)
{
    test_chain_defs();
    EXPECT_NEAR (get_param_def ("fx1_Saturate_1_Drive").range.convertFrom0to1 (0.5f), 10.0f, 1.0e-3f);
    // MalSync runs from 0 to 32 but has 1 at its middle, which is also its default, so a new block
    // starts with the control centred.
    EXPECT_NEAR (get_param_def ("fx1_Malsync_1_MalSync").range.convertFrom0to1 (0.5f), 1.0f, 1.0e-4f);
    EXPECT_NEAR (get_param_def ("fx1_NoisifyBlk_1_Dark").range.convertFrom0to1 (0.5f), 0.1f, 1.0e-4f);
    EXPECT_TRUE (get_param_def ("fx1_OrbMod_1_Inharm").description.isEmpty());
}

using DistortBlocks = DistortFixture;

TEST_F (DistortBlocks, SwitchParametersComeAfterTheSmoothedOnes)
{
    // block() fetches the instance from the chain without placing it in the strip; its parameters
    // can be read all the same.
    auto& sat = block<SaturationBlockOS> ("Saturate_1");
    // The host sees five Saturate parameters but the block lists four, as IsOn is not among them.
    ASSERT_EQ (sat.params.size(), 4u);
    // The host order has Type before Atten. Inside the block the choice moves behind the smoothed
    // parameters, so Atten is 2 and Type is 3; code that uses indices must follow this order.
    EXPECT_EQ (sat.get_param (2).def.id, "z06_02_fx1_Saturate_1_Atten");
    EXPECT_EQ (sat.get_param (3).def.id, "fx1_Saturate_1_Type");

    auto& orbit = block<OrbModBlock> ("OrbMod_1");
    ASSERT_EQ (orbit.params.size(), 6u);
    // The same shift occurs here: Mode is registered ahead of Wet but ends up last, as the block's
    // single switch.
    EXPECT_EQ (orbit.get_param (4).def.id, "z10_01_fx1_OrbMod_1_Wet");
    EXPECT_EQ (orbit.get_param (5).def.id, "fx1_OrbMod_1_Mode");
    EXPECT_EQ (orbit.num_switches, 1);

    EXPECT_EQ (block<AsymDriveBlock> ("AsymDrive_2").num_switches, 0);
    EXPECT_EQ (block<NoisifyBlock> ("NoisifyBlk_1").get_widget_name(), "NoisfyBlock");
}

} // namespace
} // namespace tessaron::test
