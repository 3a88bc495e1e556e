/*
 * Checks the built plug-in from the host's side: the order of its parameters, its bypass, and the
 * passing of its state between instances. Each case loads its own instance through the bundle
 * fixture and reaches parameters by index or by name. The first case builds the expected list in
 * this process from the parameter tables, so it compares the bundle with those tables rather than
 * with a written-out list.
 */
#include "BundleFixture.h"

#include "blocks/BlockChainDef.h"
#include "params/HostParameterLayout.h"
#include "params/ParamTables.h"

#include <cmath>

using namespace tessaron;

namespace
{

float buffer_peak (const juce::AudioBuffer<float>& buffer)
{
    float result = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        result = std::max (result, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    return result;
}

} // namespace

TEST (ProcessorFrame, HostSeesEveryHostParameterInTheFixedOrderAndTheBypass)
{
    // The processor defines the block chains' parameters first, then its own.
    const BlockChainDefs chain_defs;
    define_all_params();
    const auto expected = order_host_params (ParamDefTable::instance().get_all());
    // With an empty list the loop below would compare no names at all.
    ASSERT_FALSE (expected.empty());

    auto plugin = test::load_bundle();
    ASSERT_NE (plugin, nullptr);
    auto& p = plugin->instance();
    const auto params = p.getParameters();

    // The tables' parameters come first, then the bypass; the framework's VST3 client appends
    // its MIDI controller parameters after them.
    ASSERT_GT (params.size(), (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (params[(int) i]->getName (1024), expected[i].name) << "index " << i << " id " << expected[i].id;

    // The size check above makes this index valid: with 200 table parameters they take 0 to 199
    // and the bypass 200.
    auto* bypass = params[(int) expected.size()];
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
}

TEST (ProcessorFrame, BypassedInstanceRendersSilence)
{
    for (float value : { 0.0f, 1.0f })
    {
        // A new instance for each value keeps sound and settings of the previous pass out of this
        // render.
        auto plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        auto* bypass = test::find_by_name (plugin->instance(), "Bypass");
        ASSERT_NE (bypass, nullptr);
        bypass->setValueNotifyingHost (value);

        const auto out = plugin->render (host::built_in_phrase(), 0.5, 256);
        // At 1 the peak must be exactly zero; at 0 it need only be finite, so silence passes there
        // too.
        if (value >= 0.5f)
            EXPECT_EQ (buffer_peak (out), 0.0f);
        else
            EXPECT_TRUE (std::isfinite (buffer_peak (out)));
    }
}

TEST (ProcessorFrame, HostStateTravelsToASecondInstance)
{
    auto a = test::load_bundle();
    ASSERT_NE (a, nullptr);
    auto params_a = a->instance().getParameters();
    ASSERT_GT (params_a.size(), 3);
    // Two unlike values, so a state that swapped the neighbours would miss the tolerance by 0.6.
    params_a[1]->setValueNotifyingHost (0.7f);
    params_a[2]->setValueNotifyingHost (0.1f);
    const auto state = a->get_state();
    ASSERT_GT (state.getSize(), 0u);

    auto b = test::load_bundle();
    ASSERT_NE (b, nullptr);
    b->set_state (state);
    auto params_b = b->instance().getParameters();
    // Compares by index over the whole list; the first instance must stay loaded, since its
    // parameters are read here.
    for (int i = 0; i < params_a.size(); ++i)
        EXPECT_NEAR (params_b[i]->getValue(), params_a[i]->getValue(), 1e-4f) << params_a[i]->getName (100).toStdString();
}
