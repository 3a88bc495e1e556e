/*
 * Checks how a ParamSpec becomes a ParamDef in the process-wide ParamDefTable: what register_param
 * stores, changes or refuses, and what get_param_def hands back. Specs are put together by chained
 * steps, registered and read back by id, though some tests look at the spec alone. The table
 * outlives each test and keeps the first definition of an id, so growth is measured against a size
 * taken beforehand. The last test registers and reads on several threads at once.
 */
#include "params/ParamDef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tessaron::test
{
namespace
{

// The definition table is process-wide: every id here is unique to its test.

TEST (ParamDef, TheFirstDefinitionOfAnIdStays)
{
    ASSERT_TRUE (register_param (ParamSpec ("pd_first", "FIRST", "First").with_range (0, 10, 0).with_default (0.3f)));

    // The second spec differs in names, range, default, choices and group, so even a partial
    // overwrite would show in one of the checks below.
    EXPECT_FALSE (register_param (
        ParamSpec ("pd_first", "OTHER", "Other").with_range (-5, 5, 1).with_choices ({ "A", "B" }, 1).with_group ("G")));

    const auto def = get_param_def ("pd_first");
    EXPECT_EQ (def.short_name, "FIRST");
    EXPECT_EQ (def.name, "First");
    EXPECT_FLOAT_EQ (def.max, 10.0f);
    EXPECT_FLOAT_EQ (def.default01, 0.3f);
    EXPECT_TRUE (def.choices.isEmpty());
    EXPECT_TRUE (def.group.isEmpty());
}

TEST (ParamDef, AnUnknownIdGivesTheInvalidDefinitionAndAddsNothing)
{
    const int before = ParamDefTable::instance().size();
    // A failed lookup still yields a usable linear range from 0 to 1, and the id is what tells the
    // caller that nothing was found.
    const auto def = get_param_def ("pd_never_registered");

    EXPECT_EQ (def.id, "*** INVALID ***");
    EXPECT_FLOAT_EQ (def.range.start, 0.0f);
    EXPECT_FLOAT_EQ (def.range.end, 1.0f);
    EXPECT_FLOAT_EQ (def.range.skew, 1.0f);
    EXPECT_FLOAT_EQ (def.default01, 0.5f);
    EXPECT_EQ (def.decimals, -1);
    EXPECT_FALSE (def.is_host_param);
    EXPECT_FALSE (def.automatable);
    EXPECT_FALSE (def.modulatable);
    EXPECT_EQ (def.host_index, -666);
    // Looking up must not insert an entry, as indexing a map by a missing key would.
    EXPECT_EQ (ParamDefTable::instance().size(), before);
    EXPECT_FALSE (ParamDefTable::instance().contains ("pd_never_registered"));
}

TEST (ParamDef, AChoiceListSpansItsIndexesLinearly)
{
    // Decimals, unit and the bipolar flag are set on purpose, so that the last checks can show
    // that none of them reaches the definition.
    const auto spec = ParamSpec ("pd_choice", "CH", "Choice")
                          .with_decimals (3)
                          .with_unit ("ms")
                          .make_bipolar()
                          .with_choices ({ "A", "B", "C", "D", "E" }, 2);
    // Index 2 of five choices is 2 / (5 - 1) = 0.5.
    EXPECT_FLOAT_EQ (spec.default01, 0.5f);
    EXPECT_FALSE (spec.automatable);
    EXPECT_FALSE (spec.modulatable);

    ASSERT_TRUE (register_param (spec));
    const auto def = get_param_def ("pd_choice");

    EXPECT_FLOAT_EQ (def.range.start, 0.0f);
    EXPECT_FLOAT_EQ (def.range.end, 4.0f);
    // With an interval of 0 the range itself does not snap to whole indexes. It runs from 0 to 4
    // with its centre at 2, hence the skew of 1.
    EXPECT_FLOAT_EQ (def.range.interval, 0.0f);
    EXPECT_FLOAT_EQ (def.centre, 2.0f);
    EXPECT_FLOAT_EQ (def.range.skew, 1.0f);
    EXPECT_FLOAT_EQ (def.default01, 0.5f);

    // What a choice never takes from its spec.
    EXPECT_EQ (def.decimals, -1);
    EXPECT_TRUE (def.unit.isEmpty());
    EXPECT_FALSE (def.bipolar);
    EXPECT_FALSE (def.modulatable);
}

TEST (ParamDef, AChoiceDefaultIsTheTruncatedIndex)
{
    // 0.8 of five steps is index 4; 0.7 of three steps truncates to index 2.
    ASSERT_TRUE (register_param (
        ParamSpec ("pd_trunc_a", "T", "T").with_choices ({ "1", "2", "3", "4", "5", "6" }, 0).with_default (0.8f)));
    ASSERT_TRUE (
        register_param (ParamSpec ("pd_trunc_b", "T", "T").with_choices ({ "1", "2", "3", "4" }, 0).with_default (0.7f)));

    // 0.8 * 5 gives 4, and 4 / 5 is 0.8 again, so this default comes back unchanged.
    EXPECT_FLOAT_EQ (get_param_def ("pd_trunc_a").default01, 0.8f);
    // 0.7 * 3 = 2.1 is cut to index 2 and stored as 2 / 3, so the definition holds the exact
    // position of a choice and not the 0.7 that was asked for.
    EXPECT_FLOAT_EQ (get_param_def ("pd_trunc_b").default01, 2.0f / 3.0f);
}

TEST (ParamDef, BuilderStepsSetWhatTheyName)
{
    const auto db = ParamSpec ("x", "X", "X").decibels();
    EXPECT_EQ (db.decimals, 1);
    EXPECT_FLOAT_EQ (db.min, -120.0f);
    EXPECT_FLOAT_EQ (db.max, 24.0f);
    // The default is checked by converting it through the range, because the normalised position
    // of 0 dB depends on the range's centre.
    EXPECT_FLOAT_EQ (make_param_range (db.min, db.max, db.interval, db.centre).convertFrom0to1 (db.default01), 0.0f);

    // Normalised 0.5 is the centre by construction, so a default of 0.5 has to come out as 0.2.
    const auto skewed = ParamSpec ("x", "X", "X").with_range (0, 10, 0).with_centre (0.2f).with_default (0.5f);
    EXPECT_NEAR (make_param_range (skewed.min, skewed.max, skewed.interval, skewed.centre).convertFrom0to1 (skewed.default01),
                 0.2f, 1.0e-5);

    const auto bip = ParamSpec ("x", "X", "X").make_bipolar();
    EXPECT_TRUE (bip.bipolar);
    EXPECT_FLOAT_EQ (bip.min, -1.0f);
    EXPECT_FLOAT_EQ (bip.centre, 0.0f);
    EXPECT_FLOAT_EQ (bip.default01, 0.5f);

    // with_range moves the centre to the middle of the new range, (2 + 4) / 2 = 3, and the 0.9
    // given before is lost. A centre of one's own therefore has to be set after the range.
    const auto linear = ParamSpec ("x", "X", "X").with_centre (0.9f).with_range (2, 4, 0.5f);
    EXPECT_FLOAT_EQ (linear.centre, 3.0f);
    EXPECT_FLOAT_EQ (linear.interval, 0.5f);
}

TEST (ParamDef, ExtraTextIsNeverRegistered)
{
    ASSERT_TRUE (register_param (ParamSpec ("pd_extra", "E", "E").with_extra_text ("carried only")));
    const auto def = get_param_def ("pd_extra");
    EXPECT_TRUE (def.description.isEmpty());
    EXPECT_TRUE (def.owner.isEmpty());
}

struct InstanceCase
{
    int count;
    int width;
    std::vector<const char*> ids; // a sample of the ids made
};

void PrintTo (const InstanceCase& c, std::ostream* os)
{
    *os << c.count << " x width " << c.width;
}

class ParamInstances : public ::testing::TestWithParam<InstanceCase>
{
};

TEST_P (ParamInstances, EachInstanceReplacesTheMarker)
{
    // Cases share ids such as "x1", and the table would refuse them the second time. The counter
    // survives from case to case and gives each its own prefix, "pd_inst1_", "pd_inst2_" and so
    // on.
    static int run = 0;
    const auto prefix = "pd_inst" + juce::String (++run) + "_";
    const auto& c = GetParam();
    const int before = ParamDefTable::instance().size();

    register_param_instances (c.count, c.width,
                              ParamSpec (prefix + "x$", "S$", "Name $")
                                  .with_group ("G$")
                                  .with_description ("help $")
                                  .with_unit ("u$"));

    // A count of zero or less must add nothing, so the expected growth for -3 is 0.
    EXPECT_EQ (ParamDefTable::instance().size() - before, std::max (0, c.count));

    for (size_t i = 0; i < c.ids.size(); ++i)
    {
        const auto def = get_param_def (prefix + c.ids[i]);
        // Cuts off the leading "x": "x01" leaves "01", the digits that the names and the group
        // must show with the same padding.
        const auto digits = juce::String (c.ids[i]).substring (1);
        ASSERT_NE (def.id, "*** INVALID ***") << c.ids[i];
        EXPECT_EQ (def.short_name, "S" + digits);
        EXPECT_EQ (def.name, "Name " + digits);
        EXPECT_EQ (def.group, "G" + digits);
        // The marker is replaced in the id, both names and the group, while description and unit
        // keep their "$" as written.
        EXPECT_EQ (def.description, "help $");
        EXPECT_EQ (def.unit, "u$");
    }
}

// The width is a minimum number of digits: 2 makes "x01", 0 makes "x1", and 1 still lets the
// twelfth instance become "x12".
INSTANTIATE_TEST_SUITE_P (Widths, ParamInstances,
                          ::testing::Values (InstanceCase { 5, 2, { "x01", "x02", "x03", "x04", "x05" } },
                                             InstanceCase { 5, 0, { "x1", "x2", "x3", "x4", "x5" } },
                                             InstanceCase { 12, 1, { "x1", "x9", "x10", "x12" } }, InstanceCase { 0, 2, {} },
                                             InstanceCase { -3, 2, {} }));

TEST (ParamDef, ReplaceInstanceMarkerPadsButNeverCuts)
{
    // Each marker in the text is replaced, not just the first.
    EXPECT_EQ (replace_instance_marker ("a$b$", 7, 3), "a007b007");
    EXPECT_EQ (replace_instance_marker ("a$", 1234, 2), "a1234");
    EXPECT_EQ (replace_instance_marker ("no marker", 3, 2), "no marker");
}

TEST (ParamDef, SpecsWithoutARangeAreRefused)
{
    // A single choice would span 0 to 0, which is as empty as 3 to 3. NormalisableRange needs an
    // end above its start, so such specs are turned away before they reach the table.
    EXPECT_FALSE (register_param (ParamSpec ("pd_one_choice", "C", "C").with_choices ({ "ONLY" }, 0)));
    EXPECT_FALSE (register_param (ParamSpec ("pd_empty_range", "E", "E").with_range (3, 3, 0)));
    EXPECT_FALSE (register_param (ParamSpec ("pd_reversed", "R", "R").with_range (3, 1, 0)));
    EXPECT_FALSE (ParamDefTable::instance().contains ("pd_one_choice"));
    EXPECT_FALSE (ParamDefTable::instance().contains ("pd_empty_range"));

    // A centre outside the range has no skew that puts it at the middle: the range is linear.
    ASSERT_TRUE (register_param (ParamSpec ("pd_centre_out", "O", "O").with_range (0, 1, 0).with_centre (2)));
    EXPECT_FLOAT_EQ (get_param_def ("pd_centre_out").range.skew, 1.0f);
}

TEST (ParamDef, StaticDefinitionsExistBeforeAnyProcessor)
{
    // Nothing is registered in this test: the ids listed below must already be in the table when
    // it runs.
    struct Expected
    {
        const char* id;
        const char* name;
        bool automatable;
        // Here centre is the plain value that normalised 0.5 must convert to, which tests the
        // skew; for "A" the middle of 0 to 10 is 0.8.
        float min, max, default01, centre;
    };

    for (const auto& e :
         { Expected { "amt", "Amt", true, 0, 1, 1.0f, 0.5f }, Expected { "A", "Attack", false, 0, 10, 0.15f, 0.8f },
           Expected { "D", "Decay", false, 0.001f, 10, 0.2f, 1.0f }, Expected { "S", "Sustain", false, 0, 1, 0.8f, 0.5f },
           Expected { "R", "Release", false, 0.01f, 20, 0.4f, 1.0f },
           Expected { "ratio_a", "Slope A", false, 0.0001f, 100, 0.0f, 1.0f },
           Expected { "ratio_dr", "Slope DR", false, 0.001f, 100, 1.0f, 1.0f },
           Expected { "adsr_amt", "AMT", false, 0, 1, 1.0f, 0.5f } })
    {
        SCOPED_TRACE (e.id);
        const auto def = get_param_def (e.id);
        EXPECT_EQ (def.name, e.name);
        EXPECT_EQ (def.automatable, e.automatable);
        EXPECT_FALSE (def.is_host_param);
        EXPECT_TRUE (def.modulatable);
        EXPECT_EQ (def.decimals, -1);
        EXPECT_FLOAT_EQ (def.range.start, e.min);
        EXPECT_FLOAT_EQ (def.range.end, e.max);
        EXPECT_FLOAT_EQ (def.default01, e.default01);
        EXPECT_NEAR (def.range.convertFrom0to1 (0.5f), e.centre, 1.0e-4);
    }
}

// Hosts may build instances on several threads at once: registration from many threads keeps
// exactly one definition per id, and readers never see a half-stored table.
TEST (ParamDef, RegistrationFromManyThreadsKeepsOneDefinitionPerId)
{
    // Eight threads try the same 200 ids, 1600 attempts in all, of which exactly 200 may succeed.
    constexpr int threads = 8, ids = 200;
    const int before = ParamDefTable::instance().size();
    std::atomic<int> stored { 0 };
    std::vector<std::thread> workers;

    // t is captured by copy because the loop counts on while the threads run. The other variables
    // are captured by reference and outlive the threads, which are joined below.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            // The lookup in each round steps through the ids by 7 (0, 7, 14, wrapping at 200), so
            // it can meet ids not stored yet as well as finished ones while other threads write.
            for (int i = 0; i < ids; ++i)
            {
                if (register_param (ParamSpec ("pd_mt_" + juce::String (i), "T" + juce::String (t), "N").with_range (0, 1, 0)))
                    ++stored;

                (void) get_param_def ("pd_mt_" + juce::String ((i * 7) % ids));
                (void) ParamDefTable::instance().get_all().size();
            }
        });

    // The counts are final only after every join, and destroying a std::thread that is still
    // joinable would end the program.
    for (auto& w : workers)
        w.join();

    // Counts the calls that returned true. If two threads were both told they had stored the same
    // id, this would exceed 200 even with a table of the right size.
    EXPECT_EQ (stored.load(), ids);
    EXPECT_EQ (ParamDefTable::instance().size() - before, ids);
}

} // namespace
} // namespace tessaron::test
