/*
 * Tests two blocks that reshape a modulation value, a curve and an amount, first as plain
 * functions and then as modules of an expression strip. In the strip a value passes through the
 * curve before the amount, a block that is switched off is left out, and the voice index decides
 * whose modulation offsets apply.
 */
#include "blocks/BlockFixture.h"

#include "blocks/modsys/ModSysAmtBlock.h"
#include "blocks/modsys/ModSysCurveBlock.h"

namespace tessaron::test
{
namespace
{

struct MapCase
{
    float value;
    float amount;
    bool bipolar;
    float expected;
};

class CurveMapping : public ::testing::TestWithParam<MapCase>
{
};

TEST_P (CurveMapping, BendsByTwoToTheMinusCurve)
{
    const auto& c = GetParam();
    EXPECT_NEAR (ModSysCurveBlock::curve (c.value, c.amount, c.bipolar), c.expected, 1.0e-4f);
}

// The exponent is 2 to the minus curve, so curve 2 gives 0.5 ^ 0.25 = 0.8409. Bipolar values are
// doubled, bent and halved with their sign kept: 0.25 at curve 1 becomes sqrt (0.5) / 2 = 0.3536.
// Nothing is clamped, as 1.2 shows.
INSTANTIATE_TEST_SUITE_P (Values, CurveMapping,
                          ::testing::Values (MapCase { 0.5f, 2.0f, false, 0.8409f }, MapCase { 0.5f, -2.0f, false, 0.0625f },
                                             MapCase { 0.25f, 1.0f, true, 0.3536f }, MapCase { -0.25f, 1.0f, true, -0.3536f },
                                             MapCase { 0.0f, 1.7f, false, 0.0f }, MapCase { 0.0f, -1.3f, true, 0.0f },
                                             MapCase { 1.2f, 1.0f, false, 1.0954f }, MapCase { 0.37f, 0.0f, false, 0.37f },
                                             MapCase { -0.41f, 0.0f, true, -0.41f }));

class AmtMapping : public ::testing::TestWithParam<MapCase>
{
};

TEST_P (AmtMapping, ScalesAndClampsToItsPolarity)
{
    const auto& c = GetParam();
    EXPECT_FLOAT_EQ (ModSysAmtBlock::amount (c.value, c.amount, c.bipolar), c.expected);
}

// Unipolar results stay within 0 to 1 and bipolar ones within -0.5 to 0.5, so 0.3 * 2 = 0.6 stops
// at 0.5.
INSTANTIATE_TEST_SUITE_P (Values, AmtMapping,
                          ::testing::Values (MapCase { 0.6f, 2.0f, false, 1.0f }, MapCase { 0.3f, 2.0f, true, 0.5f },
                                             MapCase { -0.2f, 1.0f, false, 0.0f }, MapCase { -0.7f, 1.0f, true, -0.5f },
                                             MapCase { 0.8f, 0.0f, false, 0.0f }, MapCase { -0.4f, 0.0f, true, 0.0f },
                                             MapCase { 0.4f, 1.0f, false, 0.4f }, MapCase { -0.3f, 1.0f, true, -0.3f }));

//==============================================================================
class ExpressionStrip : public BlockFixture
{
protected:
    ExpressionStrip()
    {
        exp_strip->add_module (block ("ModSysCurve"));
        exp_strip->add_module (block ("ModSysAmt"));
    }
};

TEST_F (ExpressionStrip, DefaultsLeaveEveryValueUnchanged)
{
    for (bool bipolar : { false, true })
    {
        exp_chain->set_bipolar (bipolar);

        for (float v : { 0.0f, 0.1f, 0.45f, 0.5f })
        {
            // Spreads the inputs over -0.25 to 0.25 when bipolar and over 0 to 1 otherwise.
            const float x = bipolar ? v - 0.25f : v * 2.0f;
            EXPECT_NEAR (exp_chain->modulate (-1, x), x, 1.0e-6f);
            EXPECT_NEAR (exp_chain->modulate (5, x), x, 1.0e-6f);
        }
    }
}

TEST_F (ExpressionStrip, BlocksRunInOrderAndAreSkippedWhileSwitchedOff)
{
    set01 ("exp1_ModSysCurve_Curve", 0.75f); // Curve 1
    set01 ("exp1_ModSysAmt_Amt", 1.0f);      // Amt 2

    EXPECT_NEAR (exp_chain->modulate (-1, 0.25f), std::min (1.0f, 2.0f * std::sqrt (0.25f)), 1.0e-5f);
    // The numbers show the order: 0.16 bends to 0.4 and doubles to 0.8, whereas doubling first
    // would give about 0.57.
    EXPECT_NEAR (exp_chain->modulate (-1, 0.16f), 2.0f * 0.4f, 1.0e-5f);

    set01 ("exp1_ModSysAmt_IsOn", 0.0f);
    EXPECT_NEAR (exp_chain->modulate (-1, 0.16f), 0.4f, 1.0e-5f);

    set01 ("exp1_ModSysCurve_IsOn", 0.0f);
    EXPECT_FLOAT_EQ (exp_chain->modulate (-1, 0.16f), 0.16f);
}

TEST_F (ExpressionStrip, EachVoiceUsesItsOwnModulationOfTheAmount)
{
    auto source = add_source ("SRC", 0.0f);
    source->voice_values[3] = 0.25f;
    mods->add_modulation ("SRC", "exp1_ModSysAmt_Amt", 1.0f);
    params->advance_global (32);
    params->update_voice_offsets (3);
    params->update_voice_offsets (4);

    // Voice 3 moves Amt from its middle position 0.5 to 0.75, which is a factor of 1.5. Voice 4
    // was given no source value and index -1 takes no voice's offset, so both keep the default
    // factor of 1.
    EXPECT_NEAR (exp_chain->modulate (3, 0.4f), 1.5f * 0.4f, 1.0e-5f);
    EXPECT_NEAR (exp_chain->modulate (4, 0.4f), 0.4f, 1.0e-5f);
    EXPECT_NEAR (exp_chain->modulate (-1, 0.4f), 0.4f, 1.0e-5f);
}

} // namespace
} // namespace tessaron::test
