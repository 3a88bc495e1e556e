#pragma once

#include "foundation/threads/ReleasePool.h"
#include "foundation/signals/Signal.h"
#include "foundation/app/TheLog.h"
#include "foundation/app/Playhead.h"
#include "foundation/app/UserMessage.h"
#include "dsp/filters/Decimator.h"
#include "model/ModelHost.h"
#include "plugin/HostBlockSplitter.h"
#include "state/VoskUndoManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace tessaron
{

class Model;
class PluginProcessor;

/** Makes the editor of an instance. The interface, which lies above this layer, installs it when
    it is linked in; a binary without the interface has no editor. */
using EditorFactory = std::function<juce::AudioProcessorEditor*(PluginProcessor&)>;
EditorFactory& editor_factory();

/** The generic frame every host instance meets: buses, logging identity, settings, undo manager,
    playhead, user message line, bypass, and the loop that hands each host block to the model in
    sub-blocks of at most 32 samples with their MIDI moved to position 0. Below
    `lowest_engine_rate` the model runs at the host's rate times the smallest factor (2, 3, 4, 6,
    8, 12 or 16) that takes it to 44.1 kHz or more, and its output is brought down to the host's rate by a decimator: every position
    and length the model is told is in its own samples, and the host reads the model's latency
    divided by that factor plus the decimator's. It renders nothing itself. */
class PluginProcessor : public juce::AudioProcessor,
                        public ModelHost,
                        public Logging,
                        public Receiver,
                        public juce::Timer,
                        public juce::VST3ClientExtensions,
                        private HostBlockSplitter::Frame
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override { return "Tessaron"; }
    void prepareToPlay (double sample_rate, int max_samples_per_block) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // Bypass is handled inside processBlock through the bypass parameter.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void reset() override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return true; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override { return create_ui(); }
    bool hasEditor() const override { return editor_factory() != nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "USE PRESET CHOOSER IN PLUGIN"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    void timerCallback() override;

    // The host meets the audio interface through the block splitter (HostBlockSplitter.h).
    int32_t queryIAudioProcessor (const Steinberg::TUID iid, void** obj) override
    {
        return block_splitter.answer_query (iid, obj);
    }

    virtual juce::AudioProcessorEditor* create_ui() = 0;
    virtual std::shared_ptr<Model> get_model() = 0;

    static std::shared_ptr<HostBoolParameter> create_bypass_parameter (bool default_value);

    // What the model reads of its frame.
    juce::AudioProcessor& get_audio_processor() override { return *this; }
    VoskUndoManager* get_undo_manager() const override { return undo_manager.get(); }
    int get_instance() const override { return instance; }
    int get_sub_block_size() const override { return sub_block_size; }
    int get_num_voices() const override { return num_voices; }
    int get_open_editor_count() const override { return open_editor_count.load(); }
    std::shared_ptr<Playhead> get_playhead() const override { return playhead; }
    std::shared_ptr<UserMessage> get_user_message() const override { return user_message; }
    juce::PropertiesFile* get_settings() const override { return settings.get(); }
    void set_latency_samples (int samples) override;
    HostBoolParameter* get_bypass() const override { return bypass.get(); }

    /** The lowest rate the model runs at: a host rate below it runs the model at a multiple of
        the host's. From here up the model runs at the host's own rate. */
    static constexpr double lowest_engine_rate = 32000.0;
    /** The rate a multiple reaches at least: the one the sounds are made at (44.1 or 48 kHz). */
    static constexpr double low_rate_engine_rate = 44100.0;
    /** The model's samples per host sample at a host rate: 1 from lowest_engine_rate up, else
        the smallest of 2, 3, 4, 6, 8, 12 and 16 (Decimator::max_factor) that takes it to
        low_rate_engine_rate. */
    static int engine_factor (double host_rate) noexcept;
    /** The latency, in host samples, of a model latency in the model's samples at the rate the
        model stands readied at: the model's divided by the factor, rounded, plus the
        decimator's. Any thread. */
    int host_latency (int model_samples) const noexcept;
    int get_engine_factor() const noexcept { return engine_factor_now.load (std::memory_order_relaxed); }

    void report_latency();
    void report_latency_from_timer();
    /** Before the host activates the instance: readies the model at the rate (unless it stands
        readied at it) and reports its latency there. Called once the model is whole, at the rate
        the framework's client assumes until the host sets one, and again at the rate the host sets
        up: a host may read the latency before it prepares. The host's prepare readies the model
        again at its own rate. */
    void report_latency_before_prepare (double rate);
    static constexpr double rate_before_prepare = 44100.0;
    // The host rate the model was last readied for; 0 before the first time.
    double rate_readied = 0.0;
    /** Tells the host the value each parameter kept where it refused one that was not finite:
        the host's own copy then reads the value the instance plays, not the one it offered.
        Message thread. */
    void announce_refused_values();

    juce::SharedResourcePointer<ReleasePool> release_pool;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::shared_ptr<VoskUndoManager> undo_manager;
    juce::UndoManager* juce_undo_manager = nullptr;
    int last_editor_height = -1;
    int sub_block_size = 32;
    int num_voices = 24;
    std::shared_ptr<Playhead> playhead;
    std::shared_ptr<UserMessage> user_message;
    juce::MidiBuffer chunk_midi;
    // Events of a block without samples, played at the start of the next block.
    juce::MidiBuffer carried_midi;
    std::shared_ptr<HostBoolParameter> bypass;
    std::atomic<int> open_editor_count { 0 };
    std::atomic<int> _latency_samples { 0 };
    int reported_latency = 0;
    bool report_while_processing = false;
    std::atomic<bool> prepared { false };
    // Held while the message thread reports a latency to the host's wrapper, and while the host
    // deactivates the instance: see releaseResources().
    juce::CriticalSection latency_report_lock;
    HostBlockSplitter block_splitter { *this, *this };

private:
    /** Readies the model for the host rate: at that rate times engine_factor, with the decimator
        and the playhead set for the factor. No block runs meanwhile. */
    void ready_model (Model& model, double host_rate);
    /** The host block rendered at a multiple of its rate and brought down into left and right
        (either may be null; while inactive the output is not heard). */
    void process_at_multiple (Model& model, juce::MidiBuffer& midi, float* left, float* right, int num_samples, bool active,
                              int factor) noexcept;
    /** The events of the chunk of n model samples from `start` on (the host block's first or last
        chunk takes those before or after the block) into chunk_midi, the carried ones first. */
    void take_chunk_events (const juce::MidiBuffer& midi, int start, int n, bool first, bool last, int num_samples,
                            int factor) noexcept;
    /** n of the model's samples through the decimator into the host's channels from `at` on;
        returns the host samples written. */
    int bring_down (const float* l, const float* r, int n, float* left, float* right, int at, bool active) noexcept;

    std::atomic<int> engine_factor_now { 1 };
    Decimator decimator;
    // The model's sound rendered ahead, taken in pieces of this many of its samples, and the
    // decimator's output where it is not heard.
    static constexpr int ahead_piece = 256;
    std::array<float, ahead_piece> ahead_left {}, ahead_right {};
    std::array<float, ahead_piece> unheard_left {}, unheard_right {};

    // What the host's setup tells the instance, and the latency it reads.
    void processing_set_up (double sample_rate) override;
    int latency_for_host() override;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginProcessor)
    JUCE_DECLARE_NON_COPYABLE (PluginProcessor)
};

/** Whether the host is one that wants latency changes reported from the audio callback. */
bool host_wants_latency_from_process_block (const juce::PluginHostType& host);

} // namespace tessaron
