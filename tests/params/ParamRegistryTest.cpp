/*
 * Exercises the parameter registry and the parameters it hands out, from lookup, grouping and
 * resets to run-time parameters in a value tree, modulation offsets and readings after release.
 * Registry tests run against a real host parameter state with 24 voice slots and a shared hub,
 * while ModulatedReading tests build single parameters over a bare tree node. Modulation is driven
 * by hand: a computer built from sources and depths is published to a parameter, the parameter is
 * added to the registry's modulated list, and the advance calls then refresh the stored offsets
 * that readings use. Several tests compare float bits rather than values, because the quick
 * readings must equal the plain calculation exactly.
 */
#include "support/ParamTestProcessor.h"

#include "modulation/sources/IModSrc.h"
#include "params/DynParam.h"
#include "params/HostParameter.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"
#include "params/ValueTreeParameter.h"
#include "state/StateIds.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tessaron::test
{
namespace param_registry_test
{
namespace
{

// A source with fixed values that counts how often the sums read it.
struct FixedSource final : IModSrc
{
    FixedSource (float voice_, float mono_)
        : voice_value (voice_),
          mono_value (mono_)
    {
    }
    // Ignores the voice number, so a difference between two voices' offsets can only come from
    // which voice was advanced.
    float get_voice_value (int) override
    {
        ++voice_reads;
        return voice_value;
    }
    float get_value() override
    {
        ++mono_reads;
        return mono_value;
    }
    float get_display_value() override { return mono_value; }
    juce::String get_type_name() const override { return "FIXED"; }
    float voice_value, mono_value;
    int voice_reads = 0, mono_reads = 0;
};

juce::ValueTree dyn_param (const juce::String& type_id, const juce::String& object_id)
{
    juce::ValueTree node (ids::DYN_PARAM);
    // An empty object id leaves the property out altogether rather than storing an empty string,
    // which gives the tests a node that must not become a parameter.
    if (object_id.isNotEmpty())
        node.setProperty (ids::object_id, object_id, nullptr);
    node.setProperty (ids::type_id, type_id, nullptr);
    return node;
}

// Copies the float's bytes into an integer so that 0.0f and -0.0f count as different, which an
// ordinary float comparison would treat as equal.
uint32_t bits_of (float x)
{
    uint32_t b = 0;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// The depth reaches the parameter through the node's value property, so the property has to be set
// before the parameter is built over the node.
std::shared_ptr<ModulationDepthParam> depth_of (float depth)
{
    juce::ValueTree node (ids::MOD);
    node.setProperty (ids::value, depth, nullptr);
    return std::make_shared<ModulationDepthParam> (node, nullptr, "d");
}

// Splits the pairs into two parallel lists in which entry i of the depths belongs to entry i of
// the sources. Both are filled in the same loop pass, so they keep equal length and order. An
// empty list gives a computer without sources, which the tests publish to stand for the last
// modulation being removed.
std::shared_ptr<ModValueOffsetComputer> computer_of (std::vector<std::pair<std::shared_ptr<IModSrc>, float>> entries)
{
    std::vector<std::shared_ptr<ModValueSource>> sources;
    std::vector<std::shared_ptr<ModulationDepthParam>> depths;
    for (auto& [source, depth] : entries)
    {
        sources.push_back (source);
        depths.push_back (depth_of (depth));
    }
    return std::make_shared<ModValueOffsetComputer> (std::move (sources), std::move (depths));
}

class Registry : public ::testing::Test
{
protected:
    // Definitions must exist before the fixture's constructor runs, since that constructor builds
    // the host layout from them.
    static void SetUpTestSuite() { define_all_params(); }

    // Members are initialised in declaration order, so the processor and the hub are ready when
    // the body creates the registry. The registry is declared last and so destroyed first, while
    // the state, undo manager and hub it was given are still alive.
    Registry()
        : processor (build_parameter_layout (nullptr)),
          hub (std::make_shared<IModSys>())
    {
        // The slots hold null because no test here plays a voice; only their number matters, and
        // it equals the 24 passed to the registry.
        for (int i = 0; i < 24; ++i)
            voices.add (nullptr);
        // The hub gets a plain pointer to the fixture's array, set before the registry is created
        // with that hub.
        hub->voices = &voices;
        registry = std::make_unique<ParamRegistry> (*processor.state, &undo, 24, hub);
    }

    // Keeps the shared pool alive for the whole test. Being declared first, it is let go after the
    // other members of the fixture.
    juce::SharedResourcePointer<ReleasePool> pool;
    juce::UndoManager undo;
    ParamTestProcessor processor;
    juce::Array<Voice*> voices;
    std::shared_ptr<IModSys> hub;
    std::unique_ptr<ParamRegistry> registry;
};

TEST_F (Registry, HoldsEveryHostParameterAndEntersTheHub)
{
    EXPECT_EQ (hub->param_registry, registry.get());
    EXPECT_EQ (registry->get_num_host_params(), processor.getParameters().size());
    EXPECT_TRUE (registry->has_param ("fil_cutoff_a"));

    // Asking for an unknown id must not add an entry as a side effect, so the count is taken
    // before the failed lookups and compared after them.
    const int before = registry->get_num_host_params();
    EXPECT_EQ (registry->get_param ("no_such_param"), nullptr);
    EXPECT_FALSE (registry->has_param ("no_such_param"));
    EXPECT_EQ (registry->get_num_host_params(), before);
    EXPECT_EQ (registry->get_host_param_ids().size(), before);

    // Destroying the registry has to clear the hub's pointer to it, or the hub, which lives on,
    // would keep a dangling one.
    registry.reset();
    EXPECT_EQ (hub->param_registry, nullptr);
}

TEST_F (Registry, GroupsAndDefaultsComeFromTheDefinitions)
{
    const auto groups = registry->get_groups();
    for (auto* g : { "PRESET", "OSC", "Scale", "PATH", "FIL", "SCAN", "FX", "MOD", "SEQ" })
        EXPECT_TRUE (groups.contains (g)) << g;
    EXPECT_FALSE (groups.contains (""));

    EXPECT_EQ (registry->get_param_ids_in_group ("PATH"),
               juce::StringArray ({ "path_mode", "path_poly", "path_rate", "path_scale" }));
    // Group names are matched with their case: "PATH" has members and "path" has none.
    EXPECT_TRUE (registry->get_param_ids_in_group ("path").isEmpty());
    EXPECT_NEAR (registry->get_default_value ("legato_time"), 0.2f, 1.0e-4);
    // Defaults come back in plain units, not normalised, as a value of 4 shows. An unknown id
    // answers 0 instead of failing.
    EXPECT_FLOAT_EQ (registry->get_default_value ("seq_step_dur"), 4.0f);
    EXPECT_FLOAT_EQ (registry->get_default_value ("no_such_param"), 0.0f);
}

TEST_F (Registry, ResetsTouchOnlyWhatTheyName)
{
    // 0.9 differs from the default of each of the three, so a reset is visible as a change and a
    // skipped parameter as an unchanged 0.9.
    for (auto* id : { "master_gain", "rose", "fil_drive" })
        registry->get_param (id)->set_value01 (0.9f);

    registry->reset_params_except ({ "rose" });
    EXPECT_NEAR (registry->get_param ("master_gain")->get_value01(), 0.5f, 1.0e-5);
    EXPECT_NEAR (registry->get_param ("fil_drive")->get_value01(), 0.3f, 1.0e-5);
    EXPECT_NEAR (registry->get_param ("rose")->get_value01(), 0.9f, 1.0e-5);

    registry->get_param ("fil_drive")->set_value01 (0.9f);
    // "rose" belongs to SCAN and "fil_drive" does not, so the first must return to 0.5 while the
    // second keeps the 0.9 it was just given.
    registry->reset_group ("SCAN");
    EXPECT_NEAR (registry->get_param ("rose")->get_value01(), 0.5f, 1.0e-5);
    EXPECT_NEAR (registry->get_param ("fil_drive")->get_value01(), 0.9f, 1.0e-5);

    // An empty list of exceptions spares nothing, so "fil_drive" goes back to its default as well.
    registry->reset_params_except ({});
    EXPECT_NEAR (registry->get_param ("fil_drive")->get_value01(), 0.3f, 1.0e-5);
    // Each gesture opened by the sets and resets above must also have been closed; a host could
    // otherwise regard a parameter as still being held.
    EXPECT_EQ (processor.gestures_begun.load(), processor.gestures_ended.load());
}

TEST_F (Registry, TreeParametersFollowTheirNodes)
{
    juce::ValueTree source (ids::ADSR);
    auto attack = dyn_param ("A", "attack-1");
    source.appendChild (attack, nullptr);
    source.appendChild (dyn_param ("S", ""), nullptr); // no object id: not a parameter
    // Puts one parameter a level deeper, to show that registration walks the whole subtree while
    // the lookup by type further down does not.
    juce::ValueTree nested ("GROUP");
    nested.appendChild (dyn_param ("R", "release-1"), nullptr);
    source.appendChild (nested, nullptr);

    juce::ValueTree root (ids::PARTS);
    root.appendChild (source, nullptr);
    registry->on_child_added (root, source);
    const auto first = registry->get_param ("attack-1");
    registry->on_child_added (root, source); // the same subtree again

    ASSERT_NE (first, nullptr);
    // Reporting a subtree twice must keep the existing object, because holders of the first
    // pointer would otherwise be left with a parameter the registry no longer knows.
    EXPECT_EQ (registry->get_param ("attack-1"), first);
    EXPECT_NE (registry->get_param ("release-1"), nullptr);
    EXPECT_EQ (first->def.name, "Attack");
    EXPECT_FALSE (first->def.is_host_param);
    // The node was created without a value, so registering it must have written one: the default
    // converted to plain units.
    EXPECT_NEAR ((double) attack[ids::value], first->def.range.convertFrom0to1 (first->def.default01), 1.0e-5);
    EXPECT_EQ (registry->find_param (source, "A"), first);
    EXPECT_EQ (registry->get_param_in_tree (source, "R"), nullptr) << "only direct children are searched";
    EXPECT_EQ (find_param_id_in_tree (source, "A"), "attack-1");

    const int host_params = registry->get_num_host_params();
    // Removal is reported for the top node only, yet the nested "release-1" must go too. The host
    // parameter count stays the same, since tree parameters are not part of it.
    registry->on_child_removed (root, source, 0);
    EXPECT_FALSE (registry->has_param ("attack-1"));
    EXPECT_FALSE (registry->has_param ("release-1"));
    EXPECT_EQ (registry->get_num_host_params(), host_params);
}

TEST_F (Registry, OffsetsAreRefreshedEvery32SamplesPerVoiceAndGlobally)
{
    auto param = registry->get_param ("fil_cutoff_a");
    auto source = std::make_shared<FixedSource> (0.8f, 0.2f);
    // With a depth of 0.5 the expected offsets are 0.5 * 0.2 = 0.1 for mono and 0.5 * 0.8 = 0.4
    // for a voice.
    param->offsets.publish (computer_of ({ { source, 0.5f } }));
    registry->add_modulated_param (param);
    // Adding the same parameter again must not list it twice, or its sources would be read twice
    // at each refresh.
    registry->add_modulated_param (param);
    EXPECT_EQ (registry->modulated.load()->size(), 1u);
    EXPECT_TRUE (param->has_modulation());

    registry->advance_global (16); // the countdown starts at 0: refresh at once
    EXPECT_FLOAT_EQ (param->offsets.mono.load(), 0.1f);
    EXPECT_EQ (source->mono_reads, 1);
    // Blocks of 16 start at samples 0, 16 and 32. The one at 0 refreshes, the one at 16 is still
    // within the 32 covered by it, and the one at 32 refreshes again, giving read counts of 1, 1
    // and 2.
    registry->advance_global (16);
    EXPECT_EQ (source->mono_reads, 1);
    registry->advance_global (16);
    EXPECT_EQ (source->mono_reads, 2);

    registry->advance_voice (3, 16); // voices start at -1: refresh at once
    EXPECT_FLOAT_EQ (param->offsets.get_voice_offset (3), 0.4f);
    // Only voice 3 was advanced, so voice 4 still has a zero offset: each voice runs its own
    // countdown.
    EXPECT_FLOAT_EQ (param->offsets.get_voice_offset (4), 0.0f);
    registry->advance_voice (3, 16);
    EXPECT_EQ (source->voice_reads, 1);
    registry->advance_voice (3, 32);
    EXPECT_EQ (source->voice_reads, 2);
    // Voices are numbered 0 to 23, so 24 lies just past the end and must answer 0 rather than read
    // beyond the list.
    EXPECT_FLOAT_EQ (param->offsets.get_voice_offset (24), 0.0f);
}

// A voice's reading answers the plain form, offset times scale plus the normalised value,
// clamped and converted, bit for bit: for every host parameter, at host values on and between
// its steps, with the voice offset zero (of either sign) or not, and at once after the host
// value moves.
TEST_F (Registry, VoiceReadingsMatchThePlainFormBitForBit)
{
    // A fixed seed makes the random host values the same on each run, so a mismatch in the bits
    // can be reproduced.
    juce::Random random (20261214);
    const float offsets[] = { 0.0f, -0.0f, 0.25f, -0.4f };
    for (const auto& id : registry->get_host_param_ids())
    {
        auto param = registry->get_param (id);
        auto* host = dynamic_cast<HostFloatParameter*> (processor.state->getParameter (id));
        ASSERT_TRUE (param != nullptr && host != nullptr) << id;
        for (int round = 0; round < 6; ++round)
        {
            host->setValueNotifyingHost (round == 0 ? 0.0f : round == 1 ? 1.0f : random.nextFloat());
            for (int i = 0; i < 4; ++i)
            {
                // Shifting the voice by the round gives a voice different offsets in turn. Voice
                // 3, for example, gets -0.4 in round 0, 0.25 in round 1 and -0.0 in round 2, so a
                // reading kept from an earlier offset would show up.
                const int voice = (round + i) % 24;
                param->offsets.set_voice_offset (voice, offsets[i]);
                // The order of operations matters here: scaling, adding, clamping and converting
                // in another order could round differently and break the comparison of bits.
                const float expected = param->to_real (
                    juce::jlimit (0.0f, 1.0f, offsets[i] * param->def.mod_scale + param->get_value01()));
                const float read = param->get_voice_modulated_value (voice);
                EXPECT_EQ (bits_of (read), bits_of (expected))
                    << id << " at " << host->get() << ", offset " << offsets[i] << ": " << read << " for " << expected;
            }
        }
        for (int v = 0; v < 24; ++v)
            param->offsets.set_voice_offset (v, 0.0f);
    }
}

// The audio thread's normalised reading (answered from the memo of the host's raw value)
// is the value's own normalised reading bit for bit: for every host parameter, at host values
// on and between its steps, at a value met again after others, and right after each move.
TEST_F (Registry, NormalisedReadingsMatchTheValuesOwnBitForBit)
{
    juce::Random random (20261215);
    for (const auto& id : registry->get_host_param_ids())
    {
        auto param = registry->get_param (id);
        auto* host = dynamic_cast<HostFloatParameter*> (processor.state->getParameter (id));
        ASSERT_TRUE (param != nullptr && host != nullptr) << id;
        const float first = random.nextFloat();
        const float settings[] = { 0.0f, 1.0f, first, random.nextFloat(), first, 0.5f, random.nextFloat(), 0.0f };
        for (const float normalised : settings)
        {
            host->setValueNotifyingHost (normalised);
            // The quick reading is taken first, directly after the host moved, so the value's own
            // reading cannot have refreshed anything for it.
            const float fast = param->get_value01();
            const float own = param->value->get_value01();
            EXPECT_EQ (bits_of (fast), bits_of (own)) << id << " at " << host->get() << ": " << fast << " for " << own;
            // The switch point is strict: a normalised reading of exactly 0.5 counts as off.
            EXPECT_EQ (param->get_bool(), own > 0.5f) << id;
        }
    }
}

// A new parameter's first readings are the value's own bit for bit, whatever the host value
// it starts at: for every host parameter at the ends and the middle of its range (where a
// symmetric range holds a raw 0).
TEST_F (Registry, FirstReadingsOfANewParameterMatchTheValuesOwn)
{
    for (const auto& id : registry->get_host_param_ids())
    {
        const auto param = registry->get_param (id);
        auto* host = dynamic_cast<HostFloatParameter*> (processor.state->getParameter (id));
        ASSERT_TRUE (param != nullptr && host != nullptr) << id;
        for (const float normalised : { 0.0f, 0.5f, 1.0f })
        {
            host->setValueNotifyingHost (normalised);
            // Value and parameter are built anew for each setting, after the host has moved, so no
            // earlier reading exists that could hide a wrong starting state.
            const auto value = std::make_shared<HostParameter> (*host, param->def.decimals, param->def.automatable,
                                                                param->def.range);
            const PluginParam fresh (param->def, value, 24);
            EXPECT_EQ (bits_of (fresh.get_value01()), bits_of (value->get_value01())) << id << " at " << host->get();
            // A new parameter has no voice offset yet, so the modulated reading must be just the
            // converted host value.
            EXPECT_EQ (bits_of (fresh.get_voice_modulated_value (0)), bits_of (fresh.to_real (value->get_value01())))
                << id << " at " << host->get();
        }
    }
}

// Readings after the host parameters were let go (the registry gone, a published copy of a
// parameter still held) answer the value last read and no longer follow the parameter. Further
// run-time parameters over the same host value, made before or after the first reader goes,
// read as it does and are let go with it.
TEST_F (Registry, ReadingsOutliveTheRegistryAndShareTheirHostValue)
{
    auto* host = dynamic_cast<HostFloatParameter*> (processor.state->getParameter ("scan_x"));
    ASSERT_NE (host, nullptr);
    auto kept = registry->get_param ("scan_x");

    // A second value object over the same host parameter as the registry's own. The parameters
    // made from it share it, while "kept" goes on using the registry's.
    auto shared = std::make_shared<HostParameter> (*host, kept->def.decimals, kept->def.automatable, kept->def.range);
    auto first = std::make_shared<PluginParam> (kept->def, shared, 24);
    auto second = std::make_shared<PluginParam> (kept->def, shared, 24);
    // Drops the first reader while the second still uses the shared value, then adds a third.
    // Neither step may disturb the readers that remain.
    first.reset();
    auto third = std::make_shared<PluginParam> (kept->def, shared, 24);

    for (const float normalised : { 0.75f, 0.5f, 0.0f, 1.0f, 0.3f })
    {
        host->setValueNotifyingHost (normalised);
        const float own = kept->value->get_value01();
        for (const auto& p : { kept, second, third })
        {
            EXPECT_EQ (bits_of (p->get_value01()), bits_of (own)) << normalised;
            EXPECT_EQ (bits_of (p->get_voice_modulated_value (3)), bits_of (kept->to_real (own))) << normalised;
        }
    }

    // Taken while the host still stands at 0.3, the last setting of the loop. These are the
    // readings that must survive the release.
    const float held01 = kept->get_value01(), held_plain = kept->get_voice_modulated_value (3);
    registry.reset();
    // Resetting the registry lets go of the value behind "kept" only; the separately made shared
    // value has to be detached on its own. The host then moves to 0.6, which none of the three may
    // follow.
    shared->detach();
    host->setValueNotifyingHost (0.6f);
    for (const auto& p : { kept, second, third })
    {
        EXPECT_EQ (p->get_value01(), held01) << "detached: the last value read, not the parameter's";
        EXPECT_EQ (p->get_voice_modulated_value (3), held_plain);
    }
}

TEST_F (Registry, AfterTheLastModulationGoesTheOffsetsAreZeroAndStay)
{
    auto param = registry->get_param ("scan_x");
    auto source = std::make_shared<FixedSource> (1.0f, 1.0f);
    param->offsets.publish (computer_of ({ { source, 0.5f } }));
    registry->add_modulated_param (param);
    registry->advance_global (32);
    // Each voice has to be advanced once, since a voice's offset is filled only by its own
    // refresh. The result is 0.5 * 1.0 = 0.5.
    for (int v = 0; v < 24; ++v)
        registry->advance_voice (v, 32);
    ASSERT_FLOAT_EQ (param->offsets.get_voice_offset (7), 0.5f);

    // The empty computer is published before the registry is told, so that the parameter already
    // reports no modulation when the registry handles the removal.
    param->offsets.publish (computer_of ({}));
    registry->on_modulation_removed (param);

    EXPECT_FALSE (param->has_modulation());
    EXPECT_TRUE (registry->modulated.load()->empty());
    // The offsets must be zero without another advance call. Once off the modulated list the
    // parameter is no longer refreshed, so a leftover 0.5 would stay for good.
    EXPECT_FLOAT_EQ (param->offsets.mono.load(), 0.0f);
    for (int v = 0; v < 24; ++v)
        EXPECT_FLOAT_EQ (param->offsets.get_voice_offset (v), 0.0f) << v;

    const int reads = source->voice_reads + source->mono_reads;
    // 64 samples are twice the refresh interval, so a source that was still connected would
    // certainly be read here.
    registry->advance_global (64);
    registry->advance_voice (7, 64);
    EXPECT_EQ (source->voice_reads + source->mono_reads, reads);
}

TEST (ModValueOffsetComputer, SumsDepthTimesSourceInOrder)
{
    const auto c = computer_of (
        { { std::make_shared<FixedSource> (0.8f, 0.1f), 0.5f }, { std::make_shared<FixedSource> (-1.0f, 1.0f), -0.25f } });
    // The voice sum is 0.5 * 0.8 + (-0.25) * (-1.0) = 0.65 and the mono sum is 0.5 * 0.1 + (-0.25)
    // * 1.0 = -0.2, so the sign of both source and depth counts.
    EXPECT_FLOAT_EQ (c->compute_voice_offset (0), 0.4f + 0.25f);
    EXPECT_FLOAT_EQ (c->compute_mono_offsets().first, 0.05f - 0.25f);
    EXPECT_EQ (c->get_num_sources(), 2);
    EXPECT_FALSE (computer_of ({})->has_sources());
}

//==============================================================================
class ModulatedReading : public ::testing::Test
{
protected:
    // Builds a parameter with four voices and no registry or host. The range has to be derived
    // from the definition's limits first, because both the value and the parameter work with it.
    // The starting value is normalised, not plain.
    std::shared_ptr<PluginParam> make (ParamDef def, float value01)
    {
        def.range = make_param_range (def.min, def.max, def.interval, def.centre);
        juce::ValueTree node (ids::DYN_PARAM);
        auto value = std::make_shared<ValueTreeParameter> (node, def.range, value01, nullptr, "x");
        return std::make_shared<PluginParam> (def, value, 4);
    }

    // The centre of 210 lies halfway between 20 and 400, so only the modulation scale differs
    // between the parameters built from this.
    static ParamDef continuous (float mod_scale)
    {
        ParamDef def;
        def.min = 20;
        def.max = 400;
        def.centre = 210;
        def.mod_scale = mod_scale;
        return def;
    }

    // Choices are numbered from 0, so four texts give a range of 0 to 3 with its centre at 1.5. A
    // single text gives a maximum of 0 and therefore an empty span.
    static ParamDef choice (juce::StringArray texts)
    {
        ParamDef def;
        def.choices = texts;
        def.max = (float) (texts.size() - 1);
        def.centre = def.max * 0.5f;
        return def;
    }

    juce::SharedResourcePointer<ReleasePool> pool;
};

TEST_F (ModulatedReading, OffsetsAreScaledAndClamped)
{
    auto p = make (continuous (1.0f), 0.7f);
    // 0.7 + 0.5 = 1.2 is clamped to 1, which is 400 in plain units; below, 0.7 - 0.9 = -0.2 is
    // clamped to 0, which is 20.
    p->offsets.mono = 0.5f;
    EXPECT_FLOAT_EQ (p->get_modulated_value01(), 1.0f);
    EXPECT_FLOAT_EQ (p->get_modulated_value(), 400.0f);
    p->offsets.mono = -0.9f;
    EXPECT_FLOAT_EQ (p->get_modulated_value01(), 0.0f);
    EXPECT_FLOAT_EQ (p->get_modulated_value(), 20.0f);

    auto half = make (continuous (0.5f), 0.25f);
    // The offset is scaled before it is added: 0.25 + 0.5 * 0.5 = 0.5.
    half->offsets.mono = 0.5f;
    EXPECT_FLOAT_EQ (half->get_modulated_value01(), 0.5f);

    half->offsets.set_voice_offset (2, 0.5f);
    EXPECT_FLOAT_EQ (half->get_voice_modulated_value (2), half->to_real (0.5f));
    // The extra argument joins the stored voice offset before scaling: 0.25 + (0.5 + 0.5) * 0.5 =
    // 0.75.
    EXPECT_FLOAT_EQ (half->get_voice_modulated_value (2, 0.5f), half->to_real (0.75f));
    EXPECT_FLOAT_EQ (half->get_voice_modulated_value (9), half->to_real (0.25f)) << "a voice beyond the list is unmodulated";
    // Voice -1 means no particular voice and uses the mono offset, unlike a voice number that is
    // too high, which gets no offset at all.
    EXPECT_FLOAT_EQ (half->get_voice_modulated_value (-1), half->get_modulated_value());
}

TEST_F (ModulatedReading, ChoicesStepAndWrap)
{
    auto p = make (choice ({ "A", "B", "C", "D" }), 1.0f);
    EXPECT_EQ (p->get_choice_text(), "D");
    // Stepping on from the last choice wraps round to the first instead of stopping at the end.
    p->select_next_choice();
    EXPECT_FLOAT_EQ (p->get_value01(), 0.0f);
    p->set_choice_index (2);
    EXPECT_NEAR (p->get_value01(), 2.0f / 3.0f, 1.0e-6);

    // The fraction is dropped, not rounded: 2.9 still belongs to index 2, "C", and not to "D".
    p->set_value (2.9f);
    EXPECT_EQ (p->get_choice_text(), "C");
}

TEST_F (ModulatedReading, RandomizeStaysWhereItShould)
{
    auto stepped = make (continuous (1.0f), 0.5f);
    auto choices = make (choice ({ "1", "2", "3", "4", "5" }), 0.0f);

    for (int i = 0; i < 200; ++i)
    {
        // Starts each round from 0.5 again. Without this the value would wander from round to
        // round and could leave the band of 0.5 plus or minus 0.2.
        stepped->set_value01 (0.5f);
        stepped->randomize (0.2f);
        EXPECT_GE (stepped->get_value01(), 0.3f - 1.0e-5f);
        EXPECT_LE (stepped->get_value01(), 0.7f + 1.0e-5f);

        // Five choices lie 0.25 apart, so an amount of 0.1 is less than one step. The result must
        // still sit exactly on a choice, which makes four times the value a whole number.
        choices->randomize (0.1f);
        const float v = choices->get_value01() * 4.0f;
        EXPECT_NEAR (v, std::round (v), 1.0e-4);
    }
}

TEST_F (ModulatedReading, SingleChoiceIsLeftAloneBySteppingAndRandomising)
{
    // A span of its own: this case is about the choice count, not about an empty range.
    auto def = choice ({ "ONLY" });
    def.max = 1.0f;
    auto p = make (def, 0.5f);
    // Read back from the parameter instead of assumed, because the comparison at the end is exact.
    const float before = p->get_value01();
    p->select_next_choice();
    p->set_choice_index (0);
    p->randomize (0.1f);
    p->randomize (0.9f);
    EXPECT_EQ (p->get_value01(), before);
    // With one choice the number of steps between choices is 0, and a division by it would show up
    // here as a value that is not finite.
    EXPECT_TRUE (std::isfinite (p->get_value01()));
    EXPECT_EQ (p->get_choice_text(), "ONLY");
}

} // namespace
} // namespace param_registry_test
} // namespace tessaron::test
