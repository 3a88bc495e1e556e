#pragma once

// The table of readings: a row per sound parameter, the values of a reading it must move when
// moved alone, the setting it needs to act, and where the set alone would not tell it from its
// neighbour, what the moved values must be. Each row gets a reading of its own; its reading must
// differ from the row's before it, so that two parameters read from each other's keys show.

#include "params/ParamRegistry.h"
#include "params/PluginParam.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessaron::test
{

using ReadValues = std::vector<std::pair<std::string, float>>;

struct ReadRow
{
    std::string id;
    std::set<std::string> moves; // the values of the reading that the parameter moves
    ReadValues setting {};       // other parameters (normalised) that the parameter needs to act
    float to01 = -1.0f;          // where it is moved to (normalised); else well away from its default
    ReadValues expect {};        // what some of the moved values must then be, where the set alone
                                 // would not tell the parameter's value from a neighbour's
};

/** A normalised value well away from the parameter's default (its other end for a switch); a
    choice moves to a choice, as the editor sets it. */
inline float moved_away01 (ParamRegistry& registry, const std::string& id)
{
    auto param = registry.get_param (id);
    const float d = param->value->get_default_value01();
    const float m = d < 0.5f ? juce::jmin (1.0f, d + 0.6f) : juce::jmax (0.0f, d - 0.6f);
    return param->get_choice_text().isNotEmpty() ? param->to_value01 (std::round (param->to_real (m))) : m;
}

/** Each row's parameter moved alone in its setting, read by a reading of its own (make gives
    one: a function that reads the next sub-block): the values it changed must be the row's own,
    and its reading must differ from the row's before it. */
template <class Make>
void check_reading_rows (ParamRegistry& registry, const std::vector<ReadRow>& rows, Make make)
{
    std::vector<ReadValues> moved;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto param = registry.get_param (row.id);
        ASSERT_NE (param, nullptr);

        // A reading of its own for each row: a block keeps some values while they do not act.
        auto read = make();

        for (const auto& [id, value01] : row.setting)
            registry.get_param (id)->set_value01 (value01);
        const auto before = read();
        param->set_value01 (row.to01 >= 0.0f ? row.to01 : moved_away01 (registry, row.id));
        const auto after = read();

        param->set_value01 (param->value->get_default_value01());
        for (const auto& [id, value01] : row.setting)
            registry.get_param (id)->set_value01 (registry.get_param (id)->value->get_default_value01());

        std::set<std::string> changed;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i].second != before[i].second)
                changed.insert (after[i].first);
        EXPECT_EQ (changed, row.moves);
        for (const auto& [id, value] : row.expect)
            for (const auto& [name, got] : after)
                if (name == id)
                {
                    EXPECT_NEAR (got, value, 1.0e-5f * std::abs (value)) << id;
                }

        if (! moved.empty())
        {
            EXPECT_NE (after, moved.back()) << "the same reading as the row before";
        }
        moved.push_back (after);
    }
}

/** A choice of `count` moved by a host on its normalised scale (choice k at k / (count - 1))
    to just below, at and just above each choice and to either side of halfway between two:
    the reading's value `name` must be the choice nearest to the host's value, or with `nearest`
    false the choice at or below it. */
template <class Make>
void check_choice_reads (juce::AudioProcessorValueTreeState& state, const std::string& id, const std::string& name, int count,
                         bool nearest, Make make)
{
    SCOPED_TRACE (id);
    auto* host = state.getParameter (id);
    ASSERT_NE (host, nullptr);
    auto read = make();
    for (int k = 0; k < count; ++k)
        for (float d : { -0.49f, -0.001f, 0.0f, 0.001f, 0.49f })
        {
            const float steps = (float) k + d;
            if (steps < 0.0f || steps > (float) (count - 1))
                continue;
            host->setValueNotifyingHost (steps / (float) (count - 1));
            for (const auto& [value_name, value] : read())
                if (value_name == name)
                {
                    EXPECT_EQ (value, (float) (nearest || d >= 0.0f ? k : k - 1)) << steps << " steps";
                }
        }
    host->setValueNotifyingHost (host->getDefaultValue());
}

} // namespace tessaron::test
