/*
 * Follows parameter definitions from a block type's table, through a chain definition's ids and
 * display names, to the host parameters and the live blocks that carry them. Tests on
 * test_chain_defs() and test_chain_def() read the definitions, the value-parameterised suites pin
 * down how ids and names are put together, and the BlockIdentity fixture checks blocks already
 * made from them. Ids and names are compared as whole strings, so a change to either format shows
 * up here first.
 */
#include "blocks/BlockFixture.h"

#include "blocks/framework/FxCatalogue.h"
#include "blocks/modsys/ModSysAmtBlock.h"
#include "blocks/modsys/ModSysCurveBlock.h"

namespace tessaron::test
{
namespace
{

// Keeps the order of param_specs, so the comparisons below fail on a reordered table as well as on
// a wrong id.
juce::StringArray ids_of (const BlockChainDef& d)
{
    juce::StringArray out;
    for (auto& s : d.param_specs)
        out.add (s.id);
    return out;
}

// Takes juce::String elements so that an expected list can hold ids joined at run time, such as e
// + "_on".
juce::StringArray list (std::initializer_list<juce::String> texts)
{
    juce::StringArray out;
    for (auto& t : texts)
        out.add (t);
    return out;
}

juce::StringArray names_of (const BlockChainDef& d)
{
    juce::StringArray out;
    for (auto& s : d.param_specs)
        out.add (s.name);
    return out;
}

// Each block type's table stands in the order of its class's enums, in this build type as in any
// other: every type's table built, no row was out of its place.
TEST (BlockRegistration, EveryTableStandsInItsEnumsOrder)
{
    // The two modsys entries are added by hand beside those gathered from fx_categories.
    std::vector<BlockTypeEntry> entries { ModSysCurveBlock::catalogue_entry(), ModSysAmtBlock::catalogue_entry() };
    for (const auto* category : fx_categories)
        for (auto& entry : fx_catalogue_entries (category))
            entries.push_back (entry);
    for (const auto& entry : entries)
    {
        // The count runs on through the whole process, and the next test raises it on purpose, so
        // only its change across param_defs() says anything about this entry.
        const int before = misplaced_table_rows();
        EXPECT_FALSE (entry.param_defs().empty()) << entry.type_id;
        EXPECT_EQ (misplaced_table_rows(), before) << entry.type_id;
    }
}

// A row out of its place is counted, parameters and switches each in their own order.
TEST (BlockRegistration, ARowOutOfItsPlaceIsCounted)
{
    const ParamSpec a ("A", "A", "A"), b ("B", "B", "B");
    struct Case
    {
        std::vector<PlacedParamSpec> rows;
        int misplaced;
    };
    // Parameters and switches are numbered separately. Rows (1, a), (0, b) give 2, as neither
    // index matches its position; (0, a), (2, b) give 1, as the second parameter should have index
    // 1. In the last case the switch is the first of its kind, so its index 1 counts although it
    // is the second row.
    const Case cases[] = {
        { { param_at (0, a), switch_at (0, b), param_at (1, a), switch_at (1, b) }, 0 },
        { { param_at (1, a), param_at (0, b) }, 2 },
        { { param_at (0, a), param_at (2, b) }, 1 },
        { { switch_at (0, a), switch_at (0, b) }, 1 },
        { { param_at (0, a), switch_at (1, b) }, 1 },
    };
    for (const auto& c : cases)
    {
        const int before = misplaced_table_rows();
        const auto table = in_enum_order (c.rows);
        EXPECT_EQ (misplaced_table_rows() - before, c.misplaced);
        // A misplaced row is counted but neither dropped nor sorted. The size must hold before
        // table[1] is read.
        ASSERT_EQ (table.size(), c.rows.size());
        EXPECT_EQ (table[1].id, c.rows[1].spec.id);
    }
}

TEST (BlockRegistration, ExpressionStripsRegisterTheirFewParameters)
{
    auto& defs = test_chain_defs();

    for (auto [d, n] : { std::pair { defs.exp1.get(), 1 }, std::pair { defs.exp2.get(), 2 }, std::pair { defs.exp3.get(), 3 } })
    {
        const auto e = "exp" + juce::String (n);
        const auto E = "Exp" + juce::String (n);
        // These ids carry no instance number after the type, unlike fx1_PassThru_1_Mix in the fx1
        // chain.
        EXPECT_EQ (ids_of (*d), list ({ e + "_on", e + "_ModSysCurve_Curve", e + "_ModSysCurve_IsOn", e + "_ModSysAmt_Amt",
                                        e + "_ModSysAmt_IsOn" }));
        // The full name "Exp 1 Amt Amt" has 13 characters and is closed up to "Exp1AmtAmt", while
        // the shorter "Exp 1 Amt On" keeps its blanks.
        EXPECT_EQ (names_of (*d), list ({ "Exp " + juce::String (n) + " on", E + "CrveCurve", E + "CrveOn", E + "AmtAmt",
                                          "Exp " + juce::String (n) + " Amt On" }));
        // There is one category for each block, not for each parameter: five parameters, two
        // entries.
        EXPECT_EQ (d->categories, juce::StringArray ({ "-", "-" }));
    }

    EXPECT_EQ (ids_of (*defs.fx1)[0], "fx1_on");
    EXPECT_EQ (defs.registered.size(), 4u);
    EXPECT_EQ (defs.find ("exp2"), defs.exp2.get());
}

TEST (BlockRegistration, DefinitionsBecomeHostParametersWithTheirDefaults)
{
    // Called for its effect, as the result is dropped: the lookups by id come after it, so this
    // test does not depend on another one having run first.
    test_chain_defs();

    auto on = get_param_def ("exp3_on");
    EXPECT_EQ (on.name, "Exp 3 on");
    EXPECT_EQ (on.short_name, "ON");
    EXPECT_FLOAT_EQ (on.default01, 0.0f);
    EXPECT_FLOAT_EQ (get_param_def ("fx1_on").default01, 0.0f);

    auto block_on = get_param_def ("exp1_ModSysCurve_IsOn");
    // A block's own switch starts on while the chain's switch above starts off, so turning the
    // chain on is enough to hear its blocks.
    EXPECT_FLOAT_EQ (block_on.default01, 1.0f);
    EXPECT_EQ (block_on.owner, "Crve");
    EXPECT_EQ (block_on.group, "MOD");

    auto curve = get_param_def ("exp1_ModSysCurve_Curve");
    EXPECT_FLOAT_EQ (curve.min, -2.0f);
    EXPECT_FLOAT_EQ (curve.max, 2.0f);
    // On the 0..1 scale this is the midpoint, which is 0 on an unskewed range from -2 to 2.
    EXPECT_FLOAT_EQ (curve.default01, 0.5f);
    EXPECT_TRUE (curve.bipolar);
    EXPECT_FALSE (curve.modulatable);

    auto amt = get_param_def ("exp2_ModSysAmt_Amt");
    // Converted back through the range, so the expected default is in the parameter's own units.
    EXPECT_FLOAT_EQ (amt.range.convertFrom0to1 (amt.default01), 1.0f);
    EXPECT_TRUE (amt.modulatable);
    EXPECT_FALSE (amt.bipolar);
}

TEST (BlockRegistration, TwoInstancesShareATableButNotTheirIds)
{
    auto& d = test_chain_def();

    // The chain's switch comes first, then each instance's parameters with its IsOn last. A prefix
    // such as z10_01 goes in front of the chain id, not next to the parameter it belongs to.
    EXPECT_EQ (ids_of (d),
               juce::StringArray ({ "fx1_on", "fx1_PassThru_1_Mix", "z10_01_fx1_PassThru_1_Wet", "fx1_PassThru_1_IsOn",
                                    "fx1_PassThru_2_Mix", "z10_01_fx1_PassThru_2_Wet", "fx1_PassThru_2_IsOn",
                                    "fx1_GainTest_1_Mode", "fx1_GainTest_1_Gain", "fx1_GainTest_1_IsOn", "fx1_GainTest_2_Mode",
                                    "fx1_GainTest_2_Gain", "fx1_GainTest_2_IsOn" }));
    // Entry 2 is the one whose id starts with z10_01: the prefix stays out of the display name.
    EXPECT_EQ (names_of (d)[2], "Fx1Pass1Wet");
    EXPECT_EQ (names_of (d)[0], "Fx 1 on");
    EXPECT_EQ (d.categories, juce::StringArray ({ "UTILS", "UTILS", "UTILS", "UTILS" }));
}

struct IdCase
{
    const char* first;
    const char* chain;
    const char* instance;
    const char* last;
    const char* id;
};
class BlockParamId : public ::testing::TestWithParam<IdCase>
{
};

TEST_P (BlockParamId, JoinsItsParts)
{
    const auto& c = GetParam();
    EXPECT_EQ (make_block_param_id (c.first, c.chain, c.instance, c.last), juce::String (c.id));
}

// An empty first part leaves no leading underscore, but an empty chain and instance keep their
// separators, which gives "__X". An empty last part gives an empty id, whatever the others hold.
INSTANTIATE_TEST_SUITE_P (Ids, BlockParamId,
                          ::testing::Values (IdCase { "", "fx1", "ShimmerFx_1", "Size", "fx1_ShimmerFx_1_Size" },
                                             IdCase { "z10_01", "fx1", "GainBlock_2", "Wet", "z10_01_fx1_GainBlock_2_Wet" },
                                             IdCase { "", "exp2", "ModSysCurve", "Curve", "exp2_ModSysCurve_Curve" },
                                             IdCase { "", "", "", "X", "__X" }, IdCase { "a", "fx1", "B_1", "", "" }));

struct NameCase
{
    const char* chain;
    const char* instance;
    const char* param;
    const char* name;
};
class BlockParamName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (BlockParamName, LosesItsBlanksOnlyPastTwelveCharacters)
{
    const auto& c = GetParam();
    // The third argument is the chain's display name, which opens each parameter name. fromUTF8 is
    // needed because one case holds bytes outside ASCII, which juce::String's plain constructor
    // does not accept.
    BlockChainDef d ("FX1", "x", juce::String::fromUTF8 (c.chain));
    EXPECT_EQ (d.make_param_display_name (juce::String::fromUTF8 (c.instance), juce::String::fromUTF8 (c.param)),
               juce::String::fromUTF8 (c.name));
}

// The limit lies between "Exp 1 Amt On" with 12 characters, which stays, and "Exp 1 Crve On" with
// 13, which is closed up. The last case has 12 characters in 14 bytes, so counting bytes would
// wrongly strip it.
INSTANTIATE_TEST_SUITE_P (Names, BlockParamName,
                          ::testing::Values (NameCase { "Fx 1", "Shimmer 1", "Size", "Fx1Shimmer1Size" },
                                             NameCase { "Fx 1", "Shimmer 1", "On", "Fx1Shimmer1On" },
                                             NameCase { "Exp 1", "Amt", "On", "Exp 1 Amt On" },
                                             NameCase { "Exp 1", "Crve", "On", "Exp1CrveOn" },
                                             NameCase { "Fx 1", "Gain", "\xc3\xa9\xc3\xa9", "Fx 1 Gain \xc3\xa9\xc3\xa9" }));

//==============================================================================
class BlockIdentity : public BlockFixture
{
};

TEST_F (BlockIdentity, ChainInstancesCarryTheirRegistration)
{
    auto& gain2 = block ("GainTest_2");
    EXPECT_EQ (gain2.module_id, "fx1_GainTest_2");
    EXPECT_EQ (gain2.instance, 2);
    EXPECT_EQ (gain2.get_panel_title(), "GAIN 2");
    // The first instance shows no number in its title, though its id ends in _1.
    EXPECT_EQ (block ("GainTest_1").get_panel_title(), "GAIN");
    EXPECT_EQ (gain2.get_strip_title(), "GAIN 2");
    EXPECT_EQ (gain2.num_smoothed, 1);
    EXPECT_EQ (gain2.num_switches, 1);
    EXPECT_EQ (gain2.get_param (0).def.id, "fx1_GainTest_2_Gain");
    EXPECT_EQ (gain2.get_switch_param_id (0), "fx1_GainTest_2_Mode");
    EXPECT_EQ (gain2.get_switch_value (0), 1);
    // With one switch, index 0 is the only valid one; indices on either side give null instead of
    // reading out of range.
    EXPECT_EQ (gain2.get_switch_param (1), nullptr);
    EXPECT_EQ (gain2.get_switch_param (-1), nullptr);
    EXPECT_EQ (gain2.find_param ("fx1_GainTest_2_Gain"), gain2.get_param_shared (0));
    EXPECT_EQ (gain2.on_param->def.id, "fx1_GainTest_2_IsOn");
    // The block exists and is registered but has not been added to the strip, so it has no
    // position.
    EXPECT_EQ (gain2.get_chain_index(), -1);
    EXPECT_EQ (block ("PassThru_1").params[1]->def.id, "z10_01_fx1_PassThru_1_Wet");

    auto& curve = block ("ModSysCurve");
    // The module id ends in _1 although the instance is 0 and the parameter ids have no number.
    // Code that builds parameter ids from module_id would miss them here.
    EXPECT_EQ (curve.module_id, "exp1_ModSysCurve_1");
    EXPECT_EQ (curve.instance, 0);
    EXPECT_EQ (curve.short_name, "Crve");
    EXPECT_EQ (curve.on_param->def.id, "exp1_ModSysCurve_IsOn");
    EXPECT_EQ (curve.get_widget_name(), "ModSysCurveBlock");
    EXPECT_EQ (block ("ModSysAmt").get_widget_name(), "ModSysBlock1");

    EXPECT_EQ (context->live_blocks.size(), 6);
    EXPECT_EQ (context->find_block_strip ("exp1"), exp_strip.get());
}

// A host moves a switch on its normalised scale, where choice k of n sits at k / (n - 1): each
// value gives the block the choice at or below it, as the choice's text names it (0.999 of the
// way to a choice is still the one below), and the choices themselves give themselves.
TEST_F (BlockIdentity, ASwitchGivesTheChoiceAtOrBelowTheHostsValue)
{
    auto& gain = block ("GainTest_1"); // "Mode": "A", "B", "C"
    auto* host = processor.state->getParameter (gain.get_switch_param_id (0));
    ASSERT_NE (host, nullptr);
    const struct
    {
        float steps; // from choice "A", in steps of 1 / 2
        int choice;
    } cases[] { { 0.0f, 0 },   { 0.49f, 0 }, { 0.51f, 0 }, { 0.999f, 0 }, { 1.0f, 1 },
                { 1.001f, 1 }, { 1.49f, 1 }, { 1.51f, 1 }, { 1.999f, 1 }, { 2.0f, 2 } };
    for (const auto& c : cases)
    {
        // 1.51 steps reach the host as 0.755. Rounding to the nearest choice would give 2; the
        // block must give 1.
        host->setValueNotifyingHost (c.steps / 2.0f);
        EXPECT_EQ (gain.get_switch_value (0), c.choice) << c.steps << " steps";
    }
}

TEST_F (BlockIdentity, ABlockWithoutAnOnSwitchIsOnWhileInUse)
{
    BlockTypeEntry::Args args;
    args.instance_id = "Bare";
    args.context = context;
    // Built directly from arguments without parameter definitions, so it gets neither parameters
    // nor an on switch.
    PassBlock bare (args);

    EXPECT_EQ (bare.on_param, nullptr);
    // A missing switch counts as on, which leaves in_use alone to decide is_on().
    EXPECT_TRUE (bare.is_on_param_on());
    EXPECT_FALSE (bare.is_on());
    bare.set_in_use (true);
    EXPECT_TRUE (bare.is_on());
    EXPECT_EQ (bare.params.size(), 0u);
}

TEST (BlockIdentityTree, ReadsBackWithDefaults)
{
    // The tree has a type but no properties, so each field read from it falls back to its default.
    juce::ValueTree bare (ids::BLOCK_VT);
    auto b = BlockBase::from_tree (bare);
    EXPECT_EQ (b.instance_id, "INVALID");
    EXPECT_EQ (b.type_id, "INVALID");
    EXPECT_EQ (b.short_name, "INVALID");

    BlockBase named;
    named.instance_id = "Echo_2";
    named.type_id = "Echo";
    named.name = "Echo";
    named.short_name = "Ec";
    named.instance = 2;
    auto back = BlockBase::from_tree (named.to_tree());
    EXPECT_EQ (back.instance_id, "Echo_2");
    EXPECT_EQ (back.type_id, "Echo");
    EXPECT_EQ (back.short_name, "Ec");
    EXPECT_EQ (back.instance, 2);
    // The title is made from the name and the instance, so this also shows that the name survived
    // the round trip.
    EXPECT_EQ (back.get_strip_title(), "Echo 2");
}

} // namespace
} // namespace tessaron::test
