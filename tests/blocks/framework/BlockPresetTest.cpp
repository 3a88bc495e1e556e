/*
 * Checks how a block's settings are captured as a preset, written to a stored array, read back and
 * compared. The fixture cases work on live blocks: values are kept under generic names and turned
 * into strip-specific parameter ids on the way back, while extra properties go through the strip's
 * value tree and so need a block with a strip. The codec cases need no block and feed stored
 * forms, good and faulty, straight to the reader. Refusals show up as log lines, which the tests
 * count alongside the returned results.
 */
#include "blocks/BlockFixture.h"

#include "blocks/framework/BlockPreset.h"
#include "state/NamedValueConversion.h"

#include <gtest/gtest.h>

using namespace tessaron;
using namespace tessaron::test;

namespace
{

/** A block type with one extra property kept in the strip tree ("Gear", default 3). */
struct PropertyBlock final : VoiceBlock
{
    // The module id "fx1_Prop_1" matters most here: the block's properties are stored in the strip
    // tree under that id followed by the property name.
    explicit PropertyBlock (std::shared_ptr<BlockContext> context)
        : VoiceBlock ("fx1_Prop_1", "Prop_1", "Prop", "PROP", "Prop", 1, 0, {}, -1, {}, {}, {}, std::move (context))
    {
    }
    // Disconnects the receiver while the object is still a complete PropertyBlock, before the base
    // class is torn down.
    ~PropertyBlock() override { Receiver::disconnect(); }

    ParamSpecList get_param_defs() const override { return {}; }
    // The 3 is what a reset writes; declaring it here does not create the property in the strip
    // tree.
    ExtraProperties get_extra_properties() const override { return { { "Gear", 3 } }; }
};

struct BlockPresetOps : BlockFixture
{
    // The value in the parameter's own range, not the normalised one; the id must exist, as the
    // result is dereferenced unchecked.
    float plain (const juce::String& id) { return param (id)->value->get_value(); }
};

} // namespace

TEST_F (BlockPresetOps, SpecificIdsFollowTheStripInstanceAndTheTablesExtraText)
{
    struct Case
    {
        const char* instance;
        const char* generic;
        const char* specific;
    };
    // "Wet" has extra text in front of its id, which only the parameter table can supply. The
    // unknown "Nope" still gets an id in the ordinary form, which callers then fail to find.
    for (const auto& c :
         { Case { "GainTest_1", "Gain", "fx1_GainTest_1_Gain" }, Case { "GainTest_2", "Mode", "fx1_GainTest_2_Mode" },
           Case { "PassThru_1", "Wet", "z10_01_fx1_PassThru_1_Wet" }, Case { "PassThru_1", "Nope", "fx1_PassThru_1_Nope" } })
        EXPECT_EQ (block (c.instance).to_specific_id (c.generic), c.specific) << c.instance << " " << c.generic;

    // This block has no strip, so the generic name comes back unchanged and a line is logged.
    PropertyBlock loose (context);
    EXPECT_EQ (loose.to_specific_id ("Gain"), "Gain");
    EXPECT_EQ (log.count_containing ("Cant make specific param id as block is not part of block chain Gain Prop_1"), 1);
}

TEST_F (BlockPresetOps, AppliedPresetRestoresEveryValueOfTheBlockAndTouchesNoOtherInstance)
{
    auto& gain = block ("GainTest_1");
    auto& pass = block ("PassThru_1");
    // Values away from the defaults, so that a restore cannot be confused with a reset.
    param ("fx1_GainTest_1_Gain")->set_value (1.37f);
    param ("fx1_GainTest_1_Mode")->set_value (2.0f);
    param ("z10_01_fx1_PassThru_1_Wet")->set_value (0.25f);

    const auto saved = gain.make_block_preset ("MINE");
    const auto saved_pass = pass.make_block_preset ("P");
    EXPECT_EQ (saved._preset_name, "MINE");
    EXPECT_EQ (saved._magic_id, 11278379);
    // Just Mode and Gain: the block's on switch is not part of a preset.
    ASSERT_EQ (saved._named_params.size(), 2);
    EXPECT_EQ (saved._named_params.getName (0).toString(), "Mode") << "table order";
    EXPECT_TRUE (saved._named_params["Gain"].isDouble());
    EXPECT_NEAR ((double) saved._named_params["Gain"], 1.37, 1e-6);
    // Stored under the generic "Wet" and not the longer specific id, which is what lets the same
    // preset fit another instance.
    EXPECT_NEAR ((double) saved_pass._named_params["Wet"], 0.25, 1e-6);

    param ("fx1_GainTest_1_Gain")->set_value (0.1f);
    param ("fx1_GainTest_1_Mode")->set_value (0.0f);
    // Changed after the snapshot, so a restore that wrote to the wrong instance would disturb it.
    param ("fx1_GainTest_2_Gain")->set_value (0.7f);
    gain.apply_block_preset (saved);

    EXPECT_NEAR (plain ("fx1_GainTest_1_Gain"), 1.37f, 1e-6f);
    EXPECT_EQ (plain ("fx1_GainTest_1_Mode"), 2.0f);
    EXPECT_NEAR (plain ("fx1_GainTest_2_Gain"), 0.7f, 1e-6f) << "the other instance keeps its value";
    // The names "X" and "MINE" differ, yet the presets are equal: only the contents are compared.
    EXPECT_TRUE (gain.make_block_preset ("X").equals (saved));
}

TEST_F (BlockPresetOps, SetValuesSnapsToTheRangeAndSkipsUnknownIdsWithTheirLine)
{
    auto& gain = block ("GainTest_1");
    param ("fx1_GainTest_1_Mode")->set_value (1.0f);

    juce::NamedValueSet values;
    // The unknown name comes first, so the Gain check below also shows that skipping it does not
    // end the loop.
    values.set ("Nope", 1.0);
    values.set ("Gain", 5.0);
    gain.set_param_values (values);

    EXPECT_EQ (plain ("fx1_GainTest_1_Gain"), 2.0f) << "snapped to the range's end";
    EXPECT_EQ (plain ("fx1_GainTest_1_Mode"), 1.0f);
    EXPECT_EQ (log.count_containing ("ignore non existing param generic_param_id=Nope specific_param_id=fx1_GainTest_1_Nope"), 1);
}

TEST_F (BlockPresetOps, ResetToDefaultsSetsEveryParameterAndTheOnSwitchBack)
{
    auto& gain = block ("GainTest_1");
    param ("fx1_GainTest_1_Gain")->set_value (1.9f);
    param ("fx1_GainTest_1_Mode")->set_value (0.0f);
    gain.on_param->value->set_value01_now (0.0f);

    gain.reset_to_defaults();

    // The default is the middle of the range: normalised 0.5 of a range ending at 2 is a plain
    // gain of 1.
    EXPECT_NEAR (param ("fx1_GainTest_1_Gain")->get_value01(), 0.5f, 1e-6f);
    EXPECT_EQ (plain ("fx1_GainTest_1_Mode"), 1.0f);
    // The on switch is reset as well, although presets leave it out.
    EXPECT_EQ (gain.on_param->get_value01(), 1.0f);
}

TEST_F (BlockPresetOps, StripPropertiesLiveUnderTheModuleIdAndAreNeverCreated)
{
    PropertyBlock b (context);
    EXPECT_TRUE (b.get_property ("Gear").isVoid());
    EXPECT_EQ (log.count_containing ("bss is not set for block fx1_Prop_1 when reading property Gear"), 1);

    // Set by hand because this block is never inserted into the strip. The fixture keeps ownership
    // of it.
    b.strip = fx_strip.get();
    // The tree does not hold "fx1_Prop_1_Gear" yet, so the write is refused and logged instead of
    // adding the property.
    b.set_property ("Gear", 5);
    EXPECT_FALSE (fx_strip->tree.hasProperty ("fx1_Prop_1_Gear"));
    EXPECT_EQ (log.count_containing ("the value tree for the blockstrip cant set unknown property fx1_Prop_1_Gear"), 1);
    EXPECT_TRUE (b.get_property ("Gear").isVoid());
    EXPECT_EQ (log.count_containing ("the value tree for the blockstrip does not know the property fx1_Prop_1_Gear"), 1);

    // Creates the property directly and without an undo manager, so this step cannot be undone.
    fx_strip->tree.setProperty ("fx1_Prop_1_Gear", 1, nullptr);
    // With the history cleared and a new transaction begun, the undo below takes back only the
    // change from 1 to 7.
    undo.clearUndoHistory();
    undo.begin_transaction ("gear");
    b.set_property ("Gear", 7);
    EXPECT_EQ ((int) b.get_property ("Gear"), 7);
    undo.undo();
    EXPECT_EQ ((int) b.get_property ("Gear"), 1) << "set through the undo manager";

    const auto preset = b.make_block_preset ("P");
    EXPECT_EQ ((int) preset._properties["Gear"], 1);
    juce::NamedValueSet values;
    values.set ("Gear", 9);
    // Not among the block's extra properties; its presence must not keep Gear from being restored.
    values.set ("Other", 4);
    b.restore_properties (values);
    EXPECT_EQ ((int) b.get_property ("Gear"), 9);

    b.reset_to_defaults();
    // Comes from the default in get_extra_properties, not from the 1 first written to the tree.
    EXPECT_EQ ((int) b.get_property ("Gear"), 3);
}

//==============================================================================
TEST (BlockPresetCodec, StoredFormRoundTripsAndKeepsItsMagic)
{
    juce::NamedValueSet params, props;
    params.set ("Mix", 0.5);
    params.set ("Size", 12.0);
    props.set ("Gear", "on");
    const BlockPreset preset ("HALL", params, props);

    const auto stored = preset.to_var();
    // The four elements are the magic number, the name, the parameters and the properties, in that
    // order.
    ASSERT_EQ (stored.size(), 4);
    EXPECT_TRUE (stored[0].isInt());
    EXPECT_EQ ((int) stored[0], 11278379);

    // Through JSON text, as the files carry it.
    const auto back = block_preset_from_var (juce::JSON::parse (juce::JSON::toString (stored)));
    ASSERT_TRUE (back.is_valid());
    EXPECT_EQ (back._preset_name, "HALL");
    EXPECT_TRUE (back.equals (preset));
    // The parameters are stored as a flat list of alternating names and values, so their order
    // survives the JSON text.
    EXPECT_EQ (back._named_params.getName (1).toString(), "Size");
}

TEST (BlockPresetCodec, EachFaultyFormIsRefusedWithItsLine)
{
    LogCapture log;
    struct Case
    {
        const char* json;
        const char* line;
    };
    // Each entry breaks one thing in an otherwise acceptable form, so the logged line shows which
    // check refused it.
    const Case cases[] = {
        { "{\"a\":1}", "cant create BlockPreset from var - var is not an array block_preset=" },
        { "[11278379,\"A\",[]]", "cant create BlockPreset from var - size is not correct arr->size()=3" },
        { "[11278370,\"A\",[],[]]", "cant create BlockPreset from var - wrong magic_id mid=11278370" },
        { "[11278379,5,[],[]]", "cant create BlockPreset from var - expected name preset_name_var=" },
        { "[11278379,\"A\",[\"Mix\"],[]]", "cant create BlockPreset from var - not a NamedValeuSet named_params=" },
        { "[11278379,\"A\",[],{}]", "cant create BlockPreset from var - not a NamedValeuSet properties=" },
        { "[11278379,\"A\",[\"Mix\",\"loud\"],[]]", "cant create BlockPreset from var - value is not a number Mix=" },
        { "[11278379,\"A\",[\"Mix\",[1,2]],[]]", "cant create BlockPreset from var - value is not a number Mix=" },
        { "[11278379,\"A\",[\"Mix\",true],[]]", "cant create BlockPreset from var - value is not a number Mix=" },
    };

    for (const auto& c : cases)
    {
        // Several cases expect the same line, so the count is compared with the one before the
        // call instead of with 1.
        const auto before = log.count_containing (c.line);
        EXPECT_FALSE (block_preset_from_var (juce::JSON::parse (c.json)).is_valid()) << c.json;
        EXPECT_EQ (log.count_containing (c.line), before + 1) << c.json;
    }

    // A list longer than any block's: refused, not walked.
    juce::Array<juce::var> huge;
    // Each pass adds a name and a value, so the list is one pair over the limit. The 8194 in the
    // log is its element count, 4097 pairs, for a limit of 4096.
    for (int i = 0; i < 2 * (BlockPreset::max_values + 1); i += 2)
    {
        huge.add ("p" + juce::String (i));
        huge.add (1.0);
    }
    EXPECT_FALSE (block_preset_from_var (juce::Array<juce::var> { 11278379, "A", huge, juce::Array<juce::var>() }).is_valid());
    EXPECT_EQ (log.count_containing ("cant create BlockPreset from var - too many values named_params=8194"), 1);

    EXPECT_TRUE (block_preset_from_var (juce::JSON::parse ("[11278379.0,\"A\",[\"Mix\",1],[]]")).is_valid())
        << "a magic written as a float, and an integer value, are accepted";
}

TEST (BlockPresetCodec, ValuesWithinTheToleranceCompareEqualAndOthersDoNot)
{
    struct Case
    {
        double a, b;
        bool equal;
    };
    // The tolerance grows with the size of the numbers: a difference of 0.002 passes at 1000,
    // while 0.00001 is already too much next to 0. NaN does not equal even itself.
    for (const auto& c :
         { Case { 1.0, 1.0 + 2e-6, true }, Case { 0.0, 1e-5, false }, Case { 0.0, 2.9e-6, true }, Case { 1000.0, 1000.002, true },
           Case { 1000.0, 1000.01, false }, Case { std::nan (""), std::nan (""), false } })
        EXPECT_EQ (approximately_equal (c.a, c.b), c.equal) << c.a << " " << c.b;

    // A void gear leaves the property out altogether, which makes a preset with no Gear and not
    // one with an empty value.
    const auto preset = [] (juce::var mix, juce::var gear) {
        juce::NamedValueSet params, props;
        params.set ("Mix", mix);
        if (! gear.isVoid())
            props.set ("Gear", gear);
        return BlockPreset ("N", params, props);
    };

    EXPECT_TRUE (preset (1.0, {}).equals (preset (1.0 + 2e-6, {})));
    EXPECT_FALSE (preset (1, {}).equals (preset (1.0 + 2e-6, {}))) << "an integer gets no tolerance";
    // An integer and a double still compare equal when their values match exactly.
    EXPECT_TRUE (preset (1, {}).equals (preset (1.0, {})));
    EXPECT_FALSE (preset (1.0, 2).equals (preset (1.0, 3)));
    // A property missing on one side makes the presets differ, and the next line shows the same
    // for a parameter.
    EXPECT_FALSE (preset (1.0, 2).equals (preset (1.0, {})));
    EXPECT_FALSE (BlockPreset ("N", {}, {}).equals (preset (1.0, {})));

    // The same pairs are added in opposite orders, so a comparison by position would find them
    // different.
    juce::NamedValueSet ab, ba;
    ab.set ("a", 1);
    ab.set ("b", 2);
    ba.set ("b", 2);
    ba.set ("a", 1);
    EXPECT_TRUE (BlockPreset ("N", ab, ab).equals (BlockPreset ("M", ba, ba))) << "order and name are free";
}
