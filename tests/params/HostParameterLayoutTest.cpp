/*
 * Follows parameter definitions to what a host gets: the order of the parameters, the text for a
 * value, the number read back from a text, and the finished parameter object. Texts are compared
 * with exact strings first, then sent through a round trip whose tolerance depends on the decimals
 * shown. A small accessor plays the model, whose text replaces the formatted number unless it is
 * empty.
 */
#include "params/HostParameterLayout.h"

#include <gtest/gtest.h>

namespace tessaron::test
{
namespace
{

// The default host_index of -666 marks a definition without an index. One such host definition is
// enough to make order_host_params sort by id.
ParamDef host_def (const char* id, int host_index = -666, bool is_host = true)
{
    ParamDef def;
    def.id = id;
    def.is_host_param = is_host;
    def.host_index = host_index;
    return def;
}

juce::StringArray ids_of (const std::vector<ParamDef>& defs)
{
    juce::StringArray ids;
    for (const auto& d : defs)
        ids.add (d.id);
    return ids;
}

TEST (HostParameterLayout, WithoutHostIndexesTheHostSeesCodePointOrder)
{
    // Capitals have lower code points than small letters, so "Z" leads, and "ab" precedes "b"
    // because the first character decides. The definition that is no host parameter drops out.
    const auto ordered = order_host_params ({ host_def ("b"), host_def ("a"), host_def ("Z"), host_def ("z00_x"), host_def ("ab"),
                                              host_def ("hidden", -666, false) });
    EXPECT_EQ (ids_of (ordered), juce::StringArray ({ "Z", "a", "ab", "b", "z00_x" }));
}

TEST (HostParameterLayout, WithEveryHostIndexSetTheIndexDecides)
{
    // The hidden definition has the lowest index and must still be left out, since being a host
    // parameter is tested apart from the index.
    const auto ordered = order_host_params (
        { host_def ("a", 3), host_def ("b", 1), host_def ("c", 2), host_def ("hidden", 0, false) });
    EXPECT_EQ (ids_of (ordered), juce::StringArray ({ "b", "c", "a" }));

    // A single host definition without an index sends everything back to id order.
    const auto mixed = order_host_params ({ host_def ("a", 3), host_def ("b", 1), host_def ("c") });
    EXPECT_EQ (ids_of (mixed), juce::StringArray ({ "a", "b", "c" }));
}

struct TextCase
{
    float value;
    int decimals;
    const char* unit;
    const char* text;
};

void PrintTo (const TextCase& c, std::ostream* os)
{
    *os << c.value << " dec " << c.decimals << " '" << c.unit << "'";
}

class ValueText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (ValueText, PlainValueGivesItsText)
{
    const auto& c = GetParam();
    EXPECT_EQ (param_value_to_text_with_unit ("any", nullptr, c.value, c.decimals, c.unit), juce::String (c.text));
}

// Halves round away from zero, 2.5 to 3 and -2.5 to -3, and -0.4 becomes "0" without a sign. An
// empty unit adds no trailing space. With -1 decimals the number keeps the places it needs, so
// 0.25 stays "0.25".
INSTANTIATE_TEST_SUITE_P (Units, ValueText,
                          ::testing::Values (TextCase { 2.5f, 0, "ms", "3 ms" }, TextCase { -2.5f, 0, "ms", "-3 ms" },
                                             TextCase { 2.5f, 0, "", "3" }, TextCase { -0.4f, 0, "", "0" },
                                             TextCase { 0.5f, 2, "dB", "0.50 dB" }, TextCase { 120.0f, 2, "", "120.00" },
                                             TextCase { -6.27f, 1, "dB", "-6.3 dB" }, TextCase { 0.25f, -1, "", "0.25" }));

struct RoundTripCase
{
    float value;
    int decimals;
    const char* unit;
};

void PrintTo (const RoundTripCase& c, std::ostream* os)
{
    *os << c.value << " dec " << c.decimals << " '" << c.unit << "'";
}

class TextRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

// What a host writes into its automation lane comes back as the value it stood for.
TEST_P (TextRoundTrip, TextReadsBackWithinTheShownPrecision)
{
    const auto& c = GetParam();
    const auto text = param_value_to_text_with_unit ("any", nullptr, c.value, c.decimals, c.unit);
    // A text can be off by half of its last place: 0.5 without decimals, 0.05 with one, 0.005 with
    // two. For -1 a fixed 0.0001 applies. The factor 1.001 below leaves room for float rounding at
    // that edge.
    const float tolerance = c.decimals <= 0 ? (c.decimals == 0 ? 0.5f : 1.0e-4f) : 0.5f * std::pow (10.0f, (float) -c.decimals);
    EXPECT_NEAR (param_text_to_value (text), c.value, tolerance * 1.001f) << text;
}

INSTANTIATE_TEST_SUITE_P (Units, TextRoundTrip,
                          ::testing::Values (RoundTripCase { 12.5f, 2, "ms" }, RoundTripCase { 4999.99f, 2, "ms" },
                                             RoundTripCase { -119.7f, 1, "dB" }, RoundTripCase { 0.0f, 1, "dB" },
                                             RoundTripCase { -24.0f, 0, "" }, RoundTripCase { 7.4f, 0, "st" },
                                             RoundTripCase { 0.015625f, -1, "" }, RoundTripCase { 21999.5f, 2, "Hz" }));

TEST (HostParameterLayout, TextWithAUnitReadsAsItsNumber)
{
    EXPECT_FLOAT_EQ (param_text_to_value ("12.5 ms"), 12.5f);
    EXPECT_FLOAT_EQ (param_text_to_value ("-3 dB"), -3.0f);
    // Text with no number in it reads as 0 and raises no error.
    EXPECT_FLOAT_EQ (param_text_to_value ("LOOP"), 0.0f);
}

struct ChoiceTexts final : Value2StringAccessor
{
    // An empty result says that the model has no text for this id, and the formatted number is
    // used instead.
    juce::String value_to_string (const juce::String& id, float value) override
    {
        if (id == "choice")
            return juce::StringArray { "OFF", "ON" }[(int) value];
        return {};
    }
};

TEST (HostParameterLayout, TheModelsTextWinsAndStillTakesTheUnit)
{
    ChoiceTexts model;
    EXPECT_EQ (param_value_to_text_with_unit ("choice", &model, 1.0f, -1, ""), "ON");
    EXPECT_EQ (param_value_to_text_with_unit ("choice", &model, 0.0f, -1, "x"), "OFF x");
    EXPECT_EQ (param_value_to_text_with_unit ("other", &model, 0.5f, 2, "dB"), "0.50 dB");
}

TEST (HostParameterLayout, AHostParameterCarriesTheDefinition)
{
    ParamDef def;
    def.id = "layout_probe";
    def.name = "Probe";
    def.unit = "ms";
    def.decimals = 1;
    def.automatable = false;
    def.is_host_param = true;
    def.min = 0;
    def.max = 5000;
    // Together with default01 of 0.5 this puts the default at plain 100, which the checks below
    // expect; a linear range would give 2500.
    def.centre = 100;
    def.default01 = 0.5f;
    def.range = make_param_range (def.min, def.max, def.interval, def.centre);

    // Answers only for the id "choice", so the probe's text comes from its decimals and unit.
    ChoiceTexts model;
    const auto parameter = create_host_parameter (def, &model);
    const juce::AudioProcessorParameter& base = *parameter;

    EXPECT_EQ (parameter->getParameterID(), "layout_probe");
    EXPECT_EQ (parameter->getName (100), "Probe");
    EXPECT_FALSE (parameter->isAutomatable());
    EXPECT_NEAR (parameter->get(), 100.0f, 0.01f);
    EXPECT_EQ (base.getCurrentValueAsText(), "100.0 ms");
    // getValueForText returns a normalised value, which has to be converted before it can be
    // compared with 250.
    EXPECT_NEAR (parameter->convertFrom0to1 (base.getValueForText ("250.0 ms")), 250.0f, 0.01f);
}

} // namespace
} // namespace tessaron::test
