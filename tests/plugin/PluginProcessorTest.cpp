#include "plugin/PluginProcessor.h"
#include "params/ParamTables.h"
#include "model/Model.h"
#include "plugin/SimdSelfTest.h"
#include "foundation/text/StringUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tessaron;

namespace
{

/** A model that records what the processor hands it and plays a constant. */
struct RecordingModel final : Model
{
    explicit RecordingModel (PluginProcessor& p)
        : Model (p)
    {
    }

    struct Call
    {
        int n;
        std::vector<int> event_positions;
    };

    void prepare_to_play (double rate) override { prepared_rate = rate; }
    void release_resources() override {}
    int get_latency_samples() override { return latency; }
    void prepare_for_close() override {}

    void process_block (juce::MidiBuffer& midi, int n) override
    {
        section = get_breadcrumb();
        Call call { n, {} };
        for (const auto event : midi)
            call.event_positions.push_back (event.samplePosition);
        calls.push_back (call);

        std::fill_n (output_left.data(), n, level);
        std::fill_n (output_right.data(), n, -level);
        // An event comes out as an impulse its latency later.
        if (impulses)
            for (const auto event : midi)
                pending_impulse = rendered + event.samplePosition + latency;
        if (pending_impulse >= rendered && pending_impulse < rendered + n)
            output_left[(size_t) (pending_impulse - rendered)] = output_right[(size_t) (pending_impulse - rendered)] = 1.0f;
        rendered += n;
    }

    int samples_left_in_cell (int sub_block_size) const noexcept override
    {
        return keeps_grid ? sub_block_size - (int) (rendered % sub_block_size) : sub_block_size;
    }

    std::vector<Call> calls;
    // Whether it keeps a grid of cells, end to end from its first sample, as the instrument does.
    bool keeps_grid = false;
    std::int64_t rendered = 0;
    const char* section = nullptr;
    float level = 0.25f;
    int latency = 0;
    double prepared_rate = 0.0;
    bool impulses = false;
    std::int64_t pending_impulse = -1;
};

struct RecordingProcessor final : PluginProcessor
{
    RecordingProcessor() { model = std::make_shared<RecordingModel> (*this); }
    ~RecordingProcessor() override { model.reset(); }

    juce::AudioProcessorEditor* create_ui() override { return nullptr; }
    std::shared_ptr<Model> get_model() override { return model; }

    std::shared_ptr<RecordingModel> model;
};

juce::MidiBuffer notes_at (std::initializer_list<int> positions)
{
    juce::MidiBuffer midi;
    for (int p : positions)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), p);
    return midi;
}

} // namespace

class PluginProcessorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { define_all_params(); }

    RecordingProcessor processor;
};

// The arithmetic self-check belongs to the process: a host opening several instances runs it once.
TEST_F (PluginProcessorTest, TheSelfCheckRunsOncePerProcessHoweverManyInstances)
{
    {
        RecordingProcessor second;
        RecordingProcessor third;
    }
    run_simd_self_test();
    EXPECT_FALSE (simd_test_failed());
    EXPECT_EQ (simd_checks_performed(), 23);
}

// A crash record names the section that was running: the host block names itself while it runs.
TEST_F (PluginProcessorTest, TheHostBlockNamesItsSectionForTheCrashRecordWhileItRuns)
{
    processor.prepareToPlay (48000.0, 64);
    set_breadcrumb ("before");
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    ASSERT_NE (processor.model->section, nullptr);
    EXPECT_STREQ (processor.model->section, "audio: host block");
    EXPECT_STREQ (get_breadcrumb(), "before") << "the section ends with the block";
    set_breadcrumb ("");
}

TEST_F (PluginProcessorTest, HostBlockIsCutIntoSubBlocksWithTheirOwnEvents)
{
    juce::AudioBuffer<float> buffer (2, 100);
    auto midi = notes_at ({ 0, 31, 32, 70, 99 });

    processor.processBlock (buffer, midi);

    const auto& calls = processor.model->calls;
    ASSERT_EQ (calls.size(), 4u);
    EXPECT_EQ (calls[0].n, 32);
    EXPECT_EQ (calls[1].n, 32);
    EXPECT_EQ (calls[2].n, 32);
    EXPECT_EQ (calls[3].n, 4);
    EXPECT_EQ (calls[0].event_positions, (std::vector<int> { 0, 31 }));
    EXPECT_EQ (calls[1].event_positions, (std::vector<int> { 0 }));
    EXPECT_EQ (calls[2].event_positions, (std::vector<int> { 6 }));
    EXPECT_EQ (calls[3].event_positions, (std::vector<int> { 3 }));
    EXPECT_TRUE (midi.isEmpty());

    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), 0.25f) << i;
        ASSERT_EQ (buffer.getSample (1, i), -0.25f) << i;
    }
}

// The sub-blocks end on the model's grid, carried from one host block into the next, so that
// what the model does once per cell falls on the same samples whatever the host's block.
TEST_F (PluginProcessorTest, SubBlocksEndOnTheModelsGridCarriedAcrossHostBlocks)
{
    processor.model->keeps_grid = true;
    juce::AudioBuffer<float> buffer (2, 100);
    juce::MidiBuffer none;
    processor.processBlock (buffer, none);
    processor.model->calls.clear();

    auto midi = notes_at ({ 0, 27, 28, 60, 99 });
    processor.processBlock (buffer, midi);

    const auto& calls = processor.model->calls;
    ASSERT_EQ (calls.size(), 4u);
    EXPECT_EQ (calls[0].n, 28);
    EXPECT_EQ (calls[1].n, 32);
    EXPECT_EQ (calls[2].n, 32);
    EXPECT_EQ (calls[3].n, 8);
    EXPECT_EQ (calls[0].event_positions, (std::vector<int> { 0, 27 }));
    EXPECT_EQ (calls[1].event_positions, (std::vector<int> { 0 }));
    EXPECT_EQ (calls[2].event_positions, (std::vector<int> { 0 }));
    EXPECT_EQ (calls[3].event_positions, (std::vector<int> { 7 }));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.25f) << i;
}

TEST_F (PluginProcessorTest, EmptyBlockCallsNothingButClearsTheMidi)
{
    juce::AudioBuffer<float> buffer (2, 0);
    auto midi = notes_at ({ 0, 5 });

    processor.processBlock (buffer, midi);

    EXPECT_TRUE (processor.model->calls.empty());
    EXPECT_TRUE (midi.isEmpty());

    // The held events open the next block with samples, ahead of that block's own.
    juce::AudioBuffer<float> next (2, 8);
    auto later = notes_at ({ 3 });
    processor.processBlock (next, later);
    ASSERT_FALSE (processor.model->calls.empty());
    EXPECT_EQ (processor.model->calls.front().event_positions, (std::vector<int> { 0, 0, 3 }));
}

struct BypassCase
{
    float value;
    bool silent;
};

class PluginProcessorBypassTest : public PluginProcessorTest, public ::testing::WithParamInterface<BypassCase>
{
};

TEST_P (PluginProcessorBypassTest, BypassSilencesTheOutputWhileTheModelRuns)
{
    processor.bypass->setValueNotifyingHost (GetParam().value);

    // Stale samples from the host must not survive a bypassed block.
    juce::AudioBuffer<float> buffer (2, 40);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.9f, 40);
    juce::MidiBuffer midi;

    processor.processBlock (buffer, midi);

    EXPECT_EQ (processor.model->calls.size(), 2u);
    const float expected = GetParam().silent ? 0.0f : 0.25f;
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ (buffer.getSample (0, i), expected) << i;
}

INSTANTIATE_TEST_SUITE_P (Values, PluginProcessorBypassTest,
                          ::testing::Values (BypassCase { 0.0f, false }, BypassCase { 0.499f, false }, BypassCase { 0.5f, true },
                                             BypassCase { 1.0f, true }));

TEST_F (PluginProcessorTest, OnlyStereoOutputWithoutInputIsAccepted)
{
    using Set = juce::AudioChannelSet;
    auto layout = [] (Set in, Set out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    juce::AudioProcessor::BusesLayout no_input;
    no_input.outputBuses.add (Set::stereo());

    EXPECT_TRUE (processor.checkBusesLayoutSupported (no_input));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::disabled(), Set::mono())));
}

TEST_F (PluginProcessorTest, NoOutputChannelsRenderWithoutTouchingMissingChannels)
{
    juce::AudioBuffer<float> buffer (0, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.model->calls.size(), 2u);
}

TEST_F (PluginProcessorTest, EveryProgramIsThePresetChooserHint)
{
    EXPECT_EQ (processor.getNumPrograms(), 1);
    for (int i : { 0, 1, 7, -1 })
        EXPECT_EQ (processor.getProgramName (i), "USE PRESET CHOOSER IN PLUGIN");
}

// The host hears the model's latency when it prepares the instance, before any block; a change a
// block finds later reaches it from the timer (or that block, for the hosts that want it so).
TEST_F (PluginProcessorTest, LatencyReachesTheHostAtPrepareAndLaterChangesFromTheTimer)
{
    processor.model->latency = 17;
    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;

    processor.processBlock (buffer, midi);
    processor.timerCallback();
    EXPECT_EQ (processor.getLatencySamples(), 0) << "reported before the first prepare";

    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 17) << "not reported by prepareToPlay itself";

    processor.model->latency = 40;
    processor.processBlock (buffer, midi);
    if (! processor.report_while_processing)
    {
        EXPECT_EQ (processor.getLatencySamples(), 17);
        processor.timerCallback();
    }
    EXPECT_EQ (processor.getLatencySamples(), 40);
}

struct LowRateCase
{
    double host_rate;
    int factor;
};

class PluginProcessorLowRate : public PluginProcessorTest, public ::testing::WithParamInterface<LowRateCase>
{
};

// Below 32 kHz the model runs at the smallest of 2, 3, 4, 6, 8, 12 and 16 times the host's rate that
// reaches 44.1 kHz (the last of them below 2756 Hz): it is prepared at it,
// renders that many of its samples per host sample in sub-blocks of its own 32, hears each event
// on the first of its host sample's group and the transport's position in its samples, and its
// output comes down to the host's rate at its level.
TEST_P (PluginProcessorLowRate, TheModelRunsAtAMultipleAndHearsEverythingInItsSamples)
{
    const auto c = GetParam();
    struct Transport final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSamples (1000);
            info.setIsPlaying (true);
            return info;
        }
    } transport;
    processor.setPlayHead (&transport);
    processor.model->keeps_grid = true;
    processor.prepareToPlay (c.host_rate, 512);
    EXPECT_DOUBLE_EQ (processor.model->prepared_rate, c.host_rate * c.factor);

    juce::AudioBuffer<float> buffer (2, 100);
    auto midi = notes_at ({ 0, 5, 99 });
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.get_playhead()->time_in_samples, 1000.0 * c.factor);

    std::vector<std::int64_t> events;
    std::int64_t at = 0;
    for (const auto& call : processor.model->calls)
    {
        EXPECT_LE (call.n, 32);
        EXPECT_EQ ((at + call.n) % 32 == 0 || &call == &processor.model->calls.back(), true) << "a sub-block off the grid";
        for (int p : call.event_positions)
            events.push_back (at + p);
        at += call.n;
    }
    EXPECT_EQ (at, 100 * c.factor);
    EXPECT_EQ (events, (std::vector<std::int64_t> { 0, 5 * c.factor, 99 * c.factor }));

    // The constant level, once through the decimator's filling.
    for (int block = 0; block < 3; ++block)
        processor.processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (0, 99), 0.25f, 1.0e-5f);
    EXPECT_NEAR (buffer.getSample (1, 99), -0.25f, 1.0e-5f);
    processor.setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (Rates, PluginProcessorLowRate,
                          ::testing::Values (LowRateCase { 8000.0, 6 }, LowRateCase { 11025.0, 4 }, LowRateCase { 16000.0, 3 },
                                             LowRateCase { 22050.0, 2 }, LowRateCase { 24000.0, 2 }, LowRateCase { 32000.0, 1 },
                                             LowRateCase { 44100.0, 1 }, LowRateCase { 4000.0, 12 }, LowRateCase { 6000.0, 8 },
                                             LowRateCase { 2000.0, 16 }),
                          [] (const auto& info) { return "At" + std::to_string ((int) info.param.host_rate); });

// What the host reads at a low rate is where the sound comes out: a note's impulse, which the
// model sends out its own latency later, reaches the host's output exactly the reported latency
// after the note, whatever block sizes the host uses.
TEST_F (PluginProcessorTest, AtALowRateTheReportedLatencyIsWhereAnImpulseComesOut)
{
    processor.model->latency = 12;
    processor.model->impulses = true;
    processor.model->level = 0.0f;
    processor.model->keeps_grid = true;
    processor.prepareToPlay (8000.0, 512);
    const int reported = processor.getLatencySamples();
    // At 8 kHz the model runs at 48 kHz: its 12 samples are 2 of the host's.
    EXPECT_EQ (reported, 2 + Decimator::latency_for (6));

    for (int block : { 512, 7, 1 })
    {
        std::vector<float> out;
        const int note_at = 10;
        for (int start = 0; start < 200; start += block)
        {
            juce::AudioBuffer<float> buffer (2, block);
            auto midi = start <= note_at && note_at < start + block ? notes_at ({ note_at - start }) : juce::MidiBuffer();
            processor.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        const auto peak = std::max_element (out.begin(), out.end());
        EXPECT_EQ ((int) (peak - out.begin()), note_at + reported) << "block " << block;
        // One engine sample of 1 in six, through the decimator's gain of 1 at DC: 1/6 at the centre.
        EXPECT_NEAR (*peak, 1.0f / 6.0f, 1.0e-4f) << "block " << block;
    }

    // A change the model reports later reaches the host in host samples too.
    processor.set_latency_samples (42);
    EXPECT_EQ (processor.getLatencySamples(), 7 + Decimator::latency_for (6));
}

// The host deactivates before it removes its listener from its own thread; the timer's report
// runs on the wrapper's message thread. A deactivated instance reports nothing, and deactivating
// waits for a report that is under way.
TEST_F (PluginProcessorTest, AHostDeactivatingTheInstanceWaitsForALatencyReportAndStopsTheNext)
{
    if (processor.report_while_processing)
        GTEST_SKIP() << "this host takes the latency from the audio callback";

    struct BlockingListener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
        {
            ++reports;
            if (deactivated == nullptr)
                return;
            // The host's thread is asked to deactivate while the report is still in here.
            deactivating = std::thread ([this] {
                owner->releaseResources();
                *deactivated = true;
            });
            juce::Thread::sleep (200);
            deactivated_during_report = deactivated->load();
        }

        PluginProcessor* owner = nullptr;
        std::atomic<bool>* deactivated = nullptr;
        std::thread deactivating;
        bool deactivated_during_report = false;
        int reports = 0;
    };

    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    std::atomic<bool> deactivated { false };
    BlockingListener listener;
    listener.owner = &processor;
    listener.deactivated = &deactivated;
    processor.addListener (&listener);

    processor.prepareToPlay (48000.0, 512);
    processor.model->latency = 17;
    processor.processBlock (buffer, midi);
    processor.timerCallback();
    ASSERT_TRUE (listener.deactivating.joinable());
    listener.deactivating.join();
    EXPECT_EQ (listener.reports, 1);
    EXPECT_FALSE (listener.deactivated_during_report);
    EXPECT_TRUE (deactivated.load());
    EXPECT_EQ (processor.getLatencySamples(), 17);

    // Deactivated: a new latency waits for the next activation.
    listener.deactivated = nullptr;
    processor.model->latency = 40;
    processor.processBlock (buffer, midi);
    processor.timerCallback();
    EXPECT_EQ (listener.reports, 1);
    EXPECT_EQ (processor.getLatencySamples(), 17);

    processor.prepareToPlay (48000.0, 512);
    processor.timerCallback();
    EXPECT_EQ (listener.reports, 2);
    EXPECT_EQ (processor.getLatencySamples(), 40);
    processor.removeListener (&listener);
}

TEST_F (PluginProcessorTest, ModelBaseStartsSilentWithTheHostParametersAndNoValueTexts)
{
    auto& model = *processor.model;
    EXPECT_EQ (model.max_block_size, 32);
    EXPECT_EQ (model.num_voices, 24);
    ASSERT_EQ (model.output_left.size(), 32u);
    ASSERT_EQ (model.output_right.size(), 32u);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (model.output_left[(size_t) i] + model.output_right[(size_t) i], 0.0f);

    EXPECT_EQ (model.parameter_state->state.getType().toString(), "qx4_Plugin");
    EXPECT_EQ (model.param_registry->get_num_host_params(), (int) model.parameter_state->processor.getParameters().size());
    EXPECT_NE (model.get_param ("fx_wet"), nullptr);
    EXPECT_EQ (model.get_param ("no_such_param"), nullptr);
    EXPECT_TRUE (model.value_to_string ("fx_wet", 0.5f).isEmpty());
}
