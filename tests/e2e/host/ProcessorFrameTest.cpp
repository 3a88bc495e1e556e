#include "e2e/BundleFixture.h"
#include "e2e/InstrumentFixture.h"

#include "blocks/framework/BlockChainDef.h"
#include "params/HostParameterLayout.h"
#include "params/ParamTables.h"
#include "support/MessageLoop.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <atomic>
#include <cmath>
#include <thread>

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

    auto* bypass = params[(int) expected.size()];
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
}

TEST (ProcessorFrame, BypassedInstanceRendersSilence)
{
    for (float value : { 0.0f, 1.0f })
    {
        auto plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        auto* bypass = test::find_by_name (plugin->instance(), "Bypass");
        ASSERT_NE (bypass, nullptr);
        bypass->setValueNotifyingHost (value);

        const auto out = plugin->render (host::built_in_phrase(), 0.5, 256);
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
    params_a[1]->setValueNotifyingHost (0.7f);
    params_a[2]->setValueNotifyingHost (0.1f);
    const auto state = a->get_state();
    ASSERT_GT (state.getSize(), 0u);

    auto b = test::load_bundle();
    ASSERT_NE (b, nullptr);
    b->set_state (state);
    auto params_b = b->instance().getParameters();
    for (int i = 0; i < params_a.size(); ++i)
        EXPECT_NEAR (params_b[i]->getValue(), params_a[i]->getValue(), 1e-4f) << params_a[i]->getName (100).toStdString();
}

// What a host asks the plug-in for its latency: IAudioProcessor::getLatencySamples.
int asked_latency (juce::AudioPluginInstance& instance)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    auto* component = static_cast<Steinberg::Vst::IComponent*> (instance.getPlatformSpecificData());
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    if (component == nullptr)
        return -1;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    if (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor))
            != Steinberg::kResultOk
        || processor == nullptr)
        return -1;
    const int latency = (int) processor->getLatencySamples();
    processor->release();
    return latency;
}

// A host that renders right after it prepared the instance compensates what it reads then: the
// latency must stand from the prepare on, not arrive with a timer a second later. Read as a host
// asks the plug-in, and as the framework's host holds it once the plug-in's restart request has
// come (a short pump with no block in between, shorter than the plug-in's one-second timer).
TEST (ProcessorFrame, TheHostReadsTheLatencyAtPrepareAndAfterALimiterSwitchAsItStandsLater)
{
    struct Case
    {
        double rate;
        int without_limiter, with_limiter; // the multiband's 1 ms, then the limiter's 1 ms more
    };
    // At 8 kHz the engine runs at 48 kHz: its 48 and 96 samples are 8 and 16 of the host's, and
    // the decimator that brings it down by 6 adds its 35.
    for (const auto& c : { Case { 48000.0, 48, 96 }, Case { 96000.0, 96, 192 }, Case { 8000.0, 43, 51 } })
    {
        SCOPED_TRACE (c.rate);
        auto plugin = test::load_bundle (c.rate, 512);
        ASSERT_NE (plugin, nullptr);
        auto& p = plugin->instance();
        auto* limiter = plugin->find_parameter ("limiter_on");
        ASSERT_NE (limiter, nullptr);
        const bool on = limiter->getValue() > 0.5f;
        const int expected = on ? c.with_limiter : c.without_limiter;

        EXPECT_EQ (asked_latency (p), expected) << "asked right after the prepare";
        test::pump_messages (200);
        EXPECT_EQ (p.getLatencySamples(), expected) << "held by the host before its first block";
        plugin->render ({}, 2.0, 512);
        test::pump_messages (1500);
        EXPECT_EQ (asked_latency (p), expected) << "two seconds later";
        EXPECT_EQ (p.getLatencySamples(), expected) << "two seconds later";

        // With the transport stopped the framework's client hands the processor a value the host's
        // controller sets at once; while it plays, the value comes with the next block, as host
        // automation does. Either way the host's thread is not the plug-in's message thread, which
        // finds the change within a few tens of milliseconds (a couple of blocks) and tells the
        // host the whole latency, the same as the blocks find.
        for (const bool playing : { false, true })
        {
            SCOPED_TRACE (playing ? "transport playing" : "transport stopped");
            plugin->set_transport_playing (playing);
            plugin->render ({}, 512.0 / c.rate, 512);

            for (const bool switched : { ! on, on })
            {
                SCOPED_TRACE (switched ? "limiter switched on" : "limiter switched off");
                const int now = switched ? c.with_limiter : c.without_limiter;
                limiter->setValueNotifyingHost (switched ? 1.0f : 0.0f);
                if (playing)
                    plugin->render ({}, 512.0 / c.rate, 512);
                test::pump_messages (80);
                EXPECT_EQ (asked_latency (p), now) << "80 ms later";
                EXPECT_EQ (p.getLatencySamples(), now) << "held by the host 80 ms later";

                plugin->render ({}, 2.0, 512);
                test::pump_messages (1500);
                EXPECT_EQ (asked_latency (p), now) << "two seconds later";
                EXPECT_EQ (p.getLatencySamples(), now) << "two seconds later";
            }
        }
    }
}

// The latency a host reads at once is the one the sound settles at: on a fresh instance (its
// start patch) before and right after the prepare, after its first block and after two seconds of blocks
// and message loop; and after a state set of a sound with another latency, read before the next
// block, against the same sound two seconds on. Read as a host asks the plug-in, and as the
// framework's host holds it.
TEST (ProcessorFrame, TheLatencyReadAtOnceIsTheOneTheSoundSettlesAt)
{
    test::InstrumentFolders folders;

    // Made and not yet prepared, the instance holds its start sound's latency at the rate its
    // VST3 client assumes until the host sets one: a host running at that rate reads, before
    // its prepare, the value it reads after it and later.
    int made = -1;
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, test::built_bundle().getFullPathName());
        ASSERT_FALSE (found.isEmpty());
        juce::String error;
        auto fresh = format.createInstanceFromDescription (*found.getFirst(), 44100.0, 512, error);
        ASSERT_NE (fresh, nullptr) << error;
        made = asked_latency (*fresh);
        EXPECT_GT (made, 0) << "the start sound's limiter and multiband, asked before any prepare";
        fresh->prepareToPlay (44100.0, 512);
        EXPECT_EQ (asked_latency (*fresh), made) << "right after the prepare";
        fresh->releaseResources();
    }
    {
        auto plugin = test::load_bundle (44100.0, 512);
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (asked_latency (plugin->instance()), made) << "at 44.1 kHz, after the prepare";
        plugin->render ({}, 512.0 / 44100.0, 512);
        EXPECT_EQ (asked_latency (plugin->instance()), made) << "at 44.1 kHz, after the first block";
        plugin->render ({}, 2.0, 512);
        test::pump_messages (1500);
        EXPECT_EQ (asked_latency (plugin->instance()), made) << "at 44.1 kHz, two seconds later";
        EXPECT_EQ (plugin->instance().getLatencySamples(), made) << "at 44.1 kHz, held two seconds later";
    }

    auto plugin = test::load_bundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    auto& p = plugin->instance();

    const int prepared = asked_latency (p);
    plugin->render ({}, 512.0 / 48000.0, 512);
    EXPECT_EQ (asked_latency (p), prepared) << "after the first block";
    plugin->render ({}, 2.0, 512);
    test::pump_messages (1500);
    EXPECT_EQ (asked_latency (p), prepared) << "two seconds later";
    EXPECT_EQ (p.getLatencySamples(), prepared) << "held by the host two seconds later";

    // Two sounds whose strips differ in latency, each set in turn on the settled other.
    const auto factory = test::factory_set_dir().getChildFile ("FACTORY");
    const juce::File sounds[] = { factory.getChildFile ("Quorvale Sound Design/RANDOM ROLLER.tessaron"),
                                  factory.getChildFile ("INIT.tessaron"),
                                  factory.getChildFile ("Quorvale Sound Design/RANDOM ROLLER.tessaron") };
    std::vector<int> settled;
    for (const auto& file : sounds)
    {
        SCOPED_TRACE (file.getFileName());
        juce::String error;
        ASSERT_TRUE (plugin->load_state_file (file, error)) << error;
        const int at_once = asked_latency (p);
        test::pump_messages (50);
        EXPECT_EQ (p.getLatencySamples(), at_once) << "held by the host before the next block";
        plugin->render ({}, 2.0, 512);
        test::pump_messages (1500);
        EXPECT_EQ (asked_latency (p), at_once) << "two seconds later";
        EXPECT_EQ (p.getLatencySamples(), at_once) << "held by the host two seconds later";
        settled.push_back (asked_latency (p));
    }
    EXPECT_NE (settled[0], settled[1]) << "the two sounds differ in latency";
    // The limiter's 1 ms and the multiband's 1 ms at 48 kHz, and the strip's blocks on top.
    EXPECT_EQ (settled[1], 96);
    EXPECT_EQ (settled[2], settled[0]);

    // The same sounds set from a thread of the host's own (as some hosts do from their audio
    // thread between blocks), the message thread free: read the moment the state set returns,
    // before any block or message, and as the host holds it once the restart request came. (Run
    // as the validator too, whose state sets the instance applies on the calling thread.)
    const juce::File on_thread[] = { sounds[1], sounds[0] };
    const int expected_on_thread[] = { settled[1], settled[0] };
    for (size_t i = 0; i < std::size (on_thread); ++i)
    {
        SCOPED_TRACE ("set on a host thread: " + on_thread[i].getFileName());
        std::atomic<int> at_return { -2 };
        std::atomic<bool> loaded { false }, done { false };
        std::thread host_thread ([&] {
            juce::String error;
            loaded = plugin->load_state_file (on_thread[i], error);
            at_return = asked_latency (p);
            done = true;
        });
        test::pump_until ([&] { return done.load(); }, 20000);
        host_thread.join();
        ASSERT_TRUE (loaded.load());
        EXPECT_EQ (at_return.load(), expected_on_thread[i]) << "asked as the state set returned";
        test::pump_messages (50);
        EXPECT_EQ (p.getLatencySamples(), expected_on_thread[i]) << "held by the host before the next block";
        plugin->render ({}, 2.0, 512);
        test::pump_messages (1500);
        EXPECT_EQ (asked_latency (p), expected_on_thread[i]) << "two seconds later";
    }
}

// A host reads the latency before it activates the instance too: right after it set up
// processing at its rate (the framework's own hosting reads it there), and after a state set
// made before any prepare. Each such read is the figure the sound settles at once prepared at
// that rate, and the activation keeps it.
TEST (ProcessorFrame, TheLatencyReadBeforeTheActivationIsTheSetUpRatesAndTheNewStatesOwn)
{
    test::InstrumentFolders folders;
    const auto roller = test::factory_set_dir().getChildFile ("FACTORY/Quorvale Sound Design/RANDOM ROLLER.tessaron");
    juce::MemoryBlock roller_chunk;
    ASSERT_TRUE (roller.loadFileAsData (roller_chunk));

    // The figure a prepared instance settles at, with its start sound or with RANDOM ROLLER.
    const auto settled = [&] (double rate, bool with_roller) {
        auto plugin = test::load_bundle (rate, 512);
        if (plugin == nullptr)
            return -1;
        juce::String error;
        if (with_roller && ! plugin->load_state_file (roller, error))
            return -2;
        plugin->render ({}, 1.0, 512);
        test::pump_messages (300);
        return asked_latency (plugin->instance());
    };
    const int start_44 = settled (44100.0, false), start_48 = settled (48000.0, false);
    const int roller_44 = settled (44100.0, true), roller_48 = settled (48000.0, true);
    // The start sound's limiter and multiband, 1 ms each; RANDOM ROLLER's strip adds its own.
    EXPECT_EQ (start_44, 88);
    EXPECT_EQ (start_48, 96);
    EXPECT_GT (roller_44, start_44);
    EXPECT_GT (roller_48, roller_44);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, test::built_bundle().getFullPathName());
    ASSERT_FALSE (found.isEmpty());

    // The host's own setup, as a host makes it before setActive.
    const auto set_up = [] (juce::AudioPluginInstance& instance, double rate) {
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        auto* component = static_cast<Steinberg::Vst::IComponent*> (instance.getPlatformSpecificData());
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        if (component == nullptr
            || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor))
                   != Steinberg::kResultOk
            || processor == nullptr)
            return false;
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512, rate };
        const bool ok = processor->setupProcessing (setup) == Steinberg::kResultTrue;
        processor->release();
        return ok;
    };
    const auto set_roller = [&] (juce::AudioPluginInstance& instance) {
        juce::MemoryBlock host_form;
        instance.getStateInformation (host_form);
        const auto state = test::as_host_state (host_form, roller_chunk);
        if (state.isEmpty())
            return false;
        instance.setStateInformation (state.getData(), (int) state.getSize());
        return true;
    };

    {
        SCOPED_TRACE ("set up at 48 kHz, then RANDOM ROLLER set, then activated");
        juce::String error;
        auto fresh = format.createInstanceFromDescription (*found.getFirst(), 48000.0, 512, error);
        ASSERT_NE (fresh, nullptr) << error;
        EXPECT_EQ (asked_latency (*fresh), start_44) << "made: the rate its client assumes";
        ASSERT_TRUE (set_up (*fresh, 48000.0));
        EXPECT_EQ (asked_latency (*fresh), start_48) << "after the setup at 48 kHz, before the activation";
        ASSERT_TRUE (set_roller (*fresh));
        EXPECT_EQ (asked_latency (*fresh), roller_48) << "after a state set before the activation";
        fresh->prepareToPlay (48000.0, 512);
        EXPECT_EQ (asked_latency (*fresh), roller_48) << "after the activation";
        EXPECT_EQ (fresh->getLatencySamples(), roller_48) << "held by the host after the activation";
        fresh->releaseResources();
    }
    {
        SCOPED_TRACE ("RANDOM ROLLER set on the instance as made, then prepared at 44.1 kHz");
        juce::String error;
        auto fresh = format.createInstanceFromDescription (*found.getFirst(), 44100.0, 512, error);
        ASSERT_NE (fresh, nullptr) << error;
        ASSERT_TRUE (set_roller (*fresh));
        EXPECT_EQ (asked_latency (*fresh), roller_44) << "after a state set before any prepare";
        fresh->prepareToPlay (44100.0, 512);
        EXPECT_EQ (asked_latency (*fresh), roller_44) << "after the activation";
        EXPECT_EQ (fresh->getLatencySamples(), roller_44) << "held by the host after the activation";
        fresh->releaseResources();
    }
}
