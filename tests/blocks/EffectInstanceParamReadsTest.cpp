// The effect strip's host parameters in the table of readings: the strip's own switch, and every
// parameter and on switch of every block instance (the second instance of a type is the same class
// under other ids), each moved alone, move exactly their own value of what the strip's blocks read:
// the block's value at the place its engine reads that parameter from (the smoothed ones in the
// type's table order, then its switches), or its on switch.

#include "blocks/BlockFixture.h"
#include "blocks/framework/FxCatalogue.h"
#include "support/ParamReadsTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace tessaron::test
{
namespace
{

/** The names of a type's parameters in the order its blocks hold them: the smoothed ones in
    table order, then the switches. */
std::map<std::string, std::vector<std::string>> effect_read_order()
{
    std::map<std::string, std::vector<std::string>> order;
    for (const auto* category : fx_categories)
        for (const auto& entry : fx_catalogue_entries (category))
        {
            auto& names = order[entry.type_id.toStdString()];
            const auto table = entry.param_defs();
            for (bool switches : { false, true })
                for (const auto& t : table)
                    if (entry.switch_list.contains (t.id) == switches)
                        names.push_back (t.id.toStdString());
        }
    return order;
}

} // namespace

class EffectInstanceParamReads : public BlockFixture
{
};

TEST_F (EffectInstanceParamReads, EachStripParameterMovesItsOwnBlocksValue)
{
    const auto& def = *test_chain_defs().fx1;
    const auto order = effect_read_order();

    // Every block instance the strip registers, made by its factory, as the strip holds them.
    std::vector<std::shared_ptr<VoiceBlock>> blocks;
    for (const auto& make : def.factories)
        blocks.push_back (make (-1, context));
    auto strip = std::make_shared<BlockChain> (nullptr, param (def.on_param_id));

    // The rows by the ids hosts and presets know: "fx1_" + instance + "_" + parameter (after the
    // parameter's extra text where it has one), "fx1_" + instance + "_IsOn"; together the strip's
    // every registered parameter.
    std::vector<ReadRow> rows { { def.on_param_id.toStdString(), { "strip" } } };
    for (const auto& b : blocks)
    {
        const auto iid = b->instance_id.toStdString();
        for (const auto& t : b->get_param_defs())
        {
            const auto first = t.extra_text.isNotEmpty() ? t.extra_text.toStdString() + "_" : std::string();
            rows.push_back ({ first + "fx1_" + iid + "_" + t.id.toStdString(), { iid + "/" + t.id.toStdString() } });
        }
        rows.push_back ({ "fx1_" + iid + "_IsOn", { iid + "/IsOn" } });
    }
    std::set<std::string> row_ids, registered;
    for (const auto& row : rows)
        row_ids.insert (row.id);
    for (const auto& spec : def.param_specs)
        registered.insert (spec.id.toStdString());
    EXPECT_EQ (row_ids, registered);
    ASSERT_GT (blocks.size(), 40u) << "the strip's 22 types, most of them twice";

    check_reading_rows (*params, rows, [&] {
        return std::function<ReadValues()> ([&] {
            ReadValues v { { "strip", (float) strip->is_switched_on() } };
            for (const auto& b : blocks)
            {
                const auto iid = b->instance_id.toStdString();
                const auto& names = order.at (b->type_id.toStdString());
                EXPECT_EQ (names.size(), b->params.size()) << iid;
                for (int i = 0; i < (int) b->params.size() && i < (int) names.size(); ++i)
                    v.push_back ({ iid + "/" + names[(size_t) i], i < b->num_smoothed
                                                                      ? b->get_modulated_param (i, -1)
                                                                      : (float) b->get_switch_value (i - b->num_smoothed) });
                v.push_back ({ iid + "/IsOn", (float) b->is_on_param_on() });
            }
            return v;
        });
    });
}

// Every effect type's engine binds its parameters by names its own table holds: made as the strip
// makes them, each block's engine built, no name was missed, in this build type as in any other;
// and a misspelt name is counted (so that the count would tell).
TEST_F (EffectInstanceParamReads, EveryEngineBindsNamesItsTableHolds)
{
    const auto& def = *test_chain_defs().fx1;
    const int before = BlockWithParams::misnamed_lookups();
    std::vector<std::shared_ptr<VoiceBlock>> blocks;
    for (const auto& make : def.factories)
    {
        blocks.push_back (make (-1, context));
        blocks.back()->create_engine();
        EXPECT_EQ (BlockWithParams::misnamed_lookups(), before) << blocks.back()->type_id;
    }
    ASSERT_FALSE (blocks.empty());
    EXPECT_EQ (blocks.front()->param_named ("Wett"), nullptr);
    EXPECT_EQ (BlockWithParams::misnamed_lookups(), before + 1);
}

} // namespace tessaron::test
