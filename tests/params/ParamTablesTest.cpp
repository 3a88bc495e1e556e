/*
 * Checks the defined parameters against separately written rows of expected values, one table per
 * area of the instrument. Each row is compared twice, first with the stored definition and then
 * with the host parameter created from it, including a round trip through its text. Further tests
 * cover the complete set: its order as the host sees it, the place of the numbered "z" ids, and
 * that defining everything again changes nothing. Every suite defines the parameters before its
 * tests run, because all of them read the one shared definition table.
 */
#include "support/SilentProcessor.h"
#include "ParamTableRows.h"

#include "params/HostParameterLayout.h"
#include "params/ParamDef.h"
#include "params/ParamTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace tessaron::test
{
namespace
{

// Holds a pointer to the rows, not a copy, so the tables must live as long as the tests that are
// instantiated with them.
struct TableCase
{
    const char* name;
    const std::vector<ParamRow>* rows;
};

// GoogleTest finds this by argument lookup and prints the table's name in its messages instead of
// the raw bytes of the struct.
void PrintTo (const TableCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParamTable : public ::testing::TestWithParam<TableCase>
{
protected:
    static void SetUpTestSuite() { define_all_params(); }
};

// The plain default through the skewed range, as the host would show it.
float plain_default (const ParamDef& def)
{
    return def.range.convertFrom0to1 (def.default01);
}

TEST_P (ParamTable, EveryRowIsDefinedAsDeclared)
{
    for (const auto& row : *GetParam().rows)
    {
        SCOPED_TRACE (row.id);
        // Stops the test at an id that is not defined, since the comparisons below would mean
        // nothing for it. The trace above puts the id in each failure message.
        ASSERT_TRUE (ParamDefTable::instance().contains (row.id));
        const auto def = get_param_def (row.id);

        EXPECT_EQ (def.name, juce::String (row.name));
        EXPECT_EQ (def.short_name, juce::String (row.short_name));
        EXPECT_EQ (def.description, juce::String (row.description));
        EXPECT_EQ (def.group, juce::String (row.group));
        EXPECT_EQ (def.unit, juce::String (row.unit));
        EXPECT_EQ (def.decimals, row.decimals);
        // The rows have no column for the owner, host flag, host index, version hint or modulation
        // scale; these must be the same for every table parameter.
        EXPECT_TRUE (def.owner.isEmpty());
        EXPECT_TRUE (def.is_host_param);
        EXPECT_EQ (def.host_index, -666);
        EXPECT_EQ (def.version_hint, 1);
        EXPECT_FLOAT_EQ (def.mod_scale, 1.0f);
        EXPECT_EQ (def.automatable, row.automatable);
        EXPECT_EQ (def.modulatable, row.modulatable);
        EXPECT_EQ (def.bipolar, row.bipolar);

        juce::StringArray choices;
        for (auto* c : row.choices)
            choices.add (c);
        EXPECT_EQ (def.choices, choices);

        EXPECT_FLOAT_EQ (def.range.start, row.min);
        EXPECT_FLOAT_EQ (def.range.end, row.max);
        EXPECT_FLOAT_EQ (def.range.interval, row.interval);
        EXPECT_NEAR (def.default01, row.default01, 1.0e-6);

        // The middle of the control's travel is the declared centre.
        EXPECT_NEAR (def.range.convertFrom0to1 (0.5f), row.centre, 1.0e-4 * std::max (1.0f, std::abs (row.centre)));

        // The row states its default both normalised and plain, so this also proves that the range
        // connects the two. The tolerance grows with the value: a default of 2000 may be off by 1,
        // while one of 0.2 may be off by 0.0005.
        const float expected_plain = row.default_plain;
        EXPECT_NEAR (plain_default (def), expected_plain, 5.0e-4 * std::max (1.0f, std::abs (expected_plain)));
    }
}

TEST_P (ParamTable, EveryRowBecomesTheHostParameterItDeclares)
{
    for (const auto& row : *GetParam().rows)
    {
        SCOPED_TRACE (row.id);
        const auto def = get_param_def (row.id);
        const auto parameter = create_host_parameter (def, nullptr);

        EXPECT_EQ (parameter->getParameterID(), juce::String (row.id));
        EXPECT_EQ (parameter->getVersionHint(), 1);
        // The argument is a maximum length, chosen large enough that no name is cut short before
        // it is compared.
        EXPECT_EQ (parameter->getName (1000), juce::String (row.name));
        // The label stays empty because the unit is already part of the value's text, as checked
        // below; a host that shows both would print it twice.
        EXPECT_TRUE (parameter->getLabel().isEmpty());
        EXPECT_EQ (parameter->isAutomatable(), row.automatable);
        EXPECT_FALSE (parameter->isDiscrete());
        EXPECT_FALSE (parameter->isBoolean());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_NEAR (parameter->get(), row.default_plain, 5.0e-4 * std::max (1.0f, std::abs (row.default_plain)));

        // The text of the default reads back as the default, within the shown decimals.
        const juce::AudioProcessorParameter& base = *parameter;
        const auto text = base.getCurrentValueAsText();
        if (juce::String (row.unit).isNotEmpty())
        {
            EXPECT_TRUE (text.endsWith (juce::String (" ") + row.unit)) << text;
        }

        // Half a unit of the last decimal shown is the most that rounding can lose: 0.5 for no
        // decimals, 0.005 for two. Negative decimals have no such step and get a fixed 0.001.
        const float tolerance = row.decimals == 0 ? 0.5f
                              : row.decimals < 0  ? 1.0e-3f
                                                  : 0.5f * std::pow (10.0f, -(float) row.decimals);
        // Reading text gives a normalised value, so it is converted back to plain units before the
        // comparison.
        const float read_back = parameter->convertFrom0to1 (base.getValueForText (text));
        EXPECT_NEAR (read_back, parameter->get(), tolerance * 1.001f + 1.0e-6f) << text;
    }
}

// The last argument turns each table's name into the test's suffix. GoogleTest needs these to be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P (Tables, ParamTable,
                          ::testing::Values (TableCase { "Voice", &voice_rows }, TableCase { "Oscillators", &oscillators_rows },
                                             TableCase { "Scan", &scan_rows }, TableCase { "Filter", &filter_rows },
                                             TableCase { "MainEnvelope", &main_envelope_rows },
                                             TableCase { "Envelopes", &envelopes_rows },
                                             TableCase { "Sequencer", &sequencer_rows }, TableCase { "Output", &output_rows },
                                             TableCase { "Effects", &effects_rows }, TableCase { "Macros", &macros_rows },
                                             TableCase { "ModSources", &mod_sources_rows },
                                             TableCase { "PauseSwitches", &pause_switches_rows }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
class AllParams : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { define_all_params(); }
};

TEST_F (AllParams, TheHostSeesExactlyTheTablesInIdOrder)
{
    // Other tests of this executable register their own definitions, all under "pd_".
    std::vector<ParamDef> instrument;
    // The definition table is shared by the whole executable, so foreign entries are filtered out
    // before ordering; they would otherwise upset both the count and the comparison.
    for (const auto& def : ParamDefTable::instance().get_all())
        if (! def.id.startsWith ("pd_"))
            instrument.push_back (def);

    juce::StringArray seen;
    for (const auto& def : order_host_params (instrument))
        seen.add (def.id);

    juce::StringArray expected;
    for (auto* id : host_order_ids)
        expected.add (id);

    // Checked first and fatal, so a missing or extra parameter is reported as a count before the
    // long lists are compared.
    ASSERT_EQ (seen.size(), 360);
    EXPECT_EQ (seen, expected);

    const auto layout_ids = [&] {
        juce::AudioProcessorValueTreeState::ParameterLayout layout = build_parameter_layout (nullptr);
        juce::StringArray result;
        // The layout is consumed by a parameter state; reading it back needs one.
        test::SilentProcessor holder;
        // Creating the state adds the layout's parameters to the holder, in the order a host would
        // list them. The holder is declared first and so outlives the state that refers to it.
        juce::AudioProcessorValueTreeState state (holder, nullptr, "qx4_Plugin", std::move (layout));
        for (auto* p : holder.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                if (! withId->getParameterID().startsWith ("pd_"))
                    result.add (withId->getParameterID());
        return result;
    }();

    EXPECT_EQ (layout_ids, expected);
}

TEST_F (AllParams, EnvelopeAndPauseIdsComeAfterEveryOtherId)
{
    const auto ordered = order_host_params (ParamDefTable::instance().get_all());
    bool in_z = false;

    for (const auto& def : ordered)
    {
        // The digit tests run in order, so the third character is looked at only when the second
        // is a digit and the id is known to reach that far.
        const bool z = def.id.startsWith ("z") && juce::CharacterFunctions::isDigit (def.id[1])
                    && juce::CharacterFunctions::isDigit (def.id[2]);
        // Once one numbered "z" id has been seen, each later id must be one too; the first
        // ordinary id after that fails.
        EXPECT_FALSE (in_z && ! z) << def.id;
        in_z = in_z || z;
    }

    // Without this the test would pass even if no such id existed.
    EXPECT_TRUE (in_z);
}

TEST_F (AllParams, DefiningAgainChangesNothing)
{
    // Copies the list, so the second round of definitions cannot alter what it is compared with.
    const auto before = ParamDefTable::instance().get_all();
    define_all_params();
    const auto after = ParamDefTable::instance().get_all();

    ASSERT_EQ (before.size(), after.size());

    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ (before[i].id, after[i].id);
        EXPECT_EQ (before[i].name, after[i].name);
        EXPECT_EQ (before[i].default01, after[i].default01);
    }

    // A set keeps one copy of each id, so its size falls below the list's as soon as an id occurs
    // twice.
    std::set<std::string> distinct;
    for (const auto& def : after)
        distinct.insert (def.id.toStdString());
    EXPECT_EQ (distinct.size(), after.size());
}

struct SkewCase
{
    const char* id;
    float skew;
    float tolerance;
};

class SkewedRows : public ::testing::TestWithParam<SkewCase>
{
protected:
    static void SetUpTestSuite() { define_all_params(); }
};

// For a plain skewed range the middle of the travel lies at 0.5^(1/skew) of the span. A skew of
// 3.106 puts the centre at about 80 % of the span, 1386 at about 99.95 %, and 1 exactly halfway.
TEST_P (SkewedRows, SkewPutsTheCentreAtTheMiddle)
{
    EXPECT_NEAR (get_param_def (GetParam().id).range.skew, GetParam().skew, GetParam().tolerance);
}

// The steepest skew gets the widest tolerance, because with a centre so close to the end of the
// range a tiny rounding difference moves the skew noticeably.
INSTANTIATE_TEST_SUITE_P (Rows, SkewedRows,
                          ::testing::Values (SkewCase { "reduce", 1386.0f, 1.0f }, SkewCase { "fil_resonance_a", 3.106f, 0.01f },
                                             SkewCase { "seq_bpm", 1.0f, 1.0e-6f }, SkewCase { "osc_on", 1.0f, 1.0e-6f }));

} // namespace
} // namespace tessaron::test
