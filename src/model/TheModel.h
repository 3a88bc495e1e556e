#pragma once

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockContext.h"
#include "blocks/framework/BlockRegistry.h"
#include "blocks/framework/BlockStripState.h"
#include "engine/LastSoundRecorder.h"
#include "engine/midi/MtsEsp.h"
#include "engine/TheOut.h"
#include "engine/TheSynth.h"
#include "engine/seq/Sequencer.h"
#include "engine/midi/NoteTransformer.h"
#include "dsp/core/Buffer.h"
#include "dsp/core/Smoother.h"
#include "engine/wavetable/TessaronWaveTable.h"
#include "modulation/sources/ModSrcUniversal.h"
#include "modulation/path/PathData.h"
#include "modulation/path/PathRecorder.h"
#include "state/TheInstanceVals.h"
#include "state/TheSetup.h"
#include "foundation/threads/BackgroundJob.h"
#include "foundation/files/UsageStats.h"

#include <map>
#include "presets/PresetBrowser.h"
#include "presets/PresetCollection.h"
#include "presets/SampleBrowsers.h"
#include "presets/TagGroups.h"
#include "model/Model.h"
#include "model/SectionHelper.h"
#include "model/InstanceRest.h"
#include "model/SoundSwitch.h"
#include "model/SoundSwitchAudio.h"
#include "model/SourceLink.h"
#include "model/WavetableBuild.h"
#include "model/ThePluginState.h"
#include "state/UixState.h"

#include <atomic>
#include <functional>

namespace tessaron
{

/** The instrument's model: one per plug-in instance, made by the processor. On top of the generic
    model it builds the synth setup, the instrument's own state part, the scale transformer, the
    microtuning client and the engine, loads the start patch, and keeps the engine in step with
    the state. The processor drives it per sub-block of at most 32 samples. */
class TheModel final : public juce::Timer, public Model, public SectionModel, public Receiver
{
public:
    explicit TheModel (ModelHost& host);
    ~TheModel() override;

    //==============================================================================
    // Processor interface.
    void prepare_to_play (double rate) override { prepare (rate, max_block_size); }
    void release_resources() override {}
    void process_block (juce::MidiBuffer& midi, int n) override { process (midi, n); }
    int samples_left_in_cell (int sub_block_size) const noexcept override
    {
        return std::min (sub_block_size, kSubBlockSize - synth->shared.grid_phase);
    }
    /** The whole latency: the filters, the master section and the effect strip, as the state
        has them once its sound stands (the strip's blocks faded to their switches): a host that
        reads it right after a prepare or a state set reads what the sound will have. Any
        thread; the strip's share is the one the message thread last found. */
    int get_latency_samples() override;
    int get_latency_samples_from_message_thread() const;
    void prepare_for_close() override { closing = true; }
    bool use_xml_state_format() override { return false; }
    void set_state_information (const void* data, int size) override;
    juce::NamedValueSet get_named_values (const juce::String& section) override;
    void set_named_values (const juce::String& section, const juce::NamedValueSet& values) override;
    juce::NamedValueSet get_default_named_values (const juce::String& section) override;

    //==============================================================================
    // The section model: sub-presets of the oscillator, filter and sequencer sections read and
    // restore the live state through these (message thread).
    /** The live state tree, first brought up to date with every parameter's present value (the
        parameter state copies values into its tree only on a timer). */
    juce::ValueTree get_state_tree() override;
    ParamRegistry& get_param_registry() override { return *param_registry; }
    juce::NamedValueSet get_section_named_values (const juce::String& section) override { return get_named_values (section); }
    juce::NamedValueSet get_default_section_named_values (const juce::String& section) override
    {
        return get_default_named_values (section);
    }
    void set_section_named_values (const juce::String& section, const juce::NamedValueSet& values) override
    {
        set_named_values (section, values);
    }
    VoskUndoManager& get_undo_manager() override { return *undo_manager; }
    juce::String get_patch_name() override;
    void set_plugin_state (juce::ValueTree new_state, const juce::String& transaction_name) override;
    void emit_before_sound_change() override { _on_before_sound_change.emit(); }
    void emit_sound_changed() override { _on_sound_changed.emit(); }
    bool has_block_strip (const juce::String& strip) override { return find_block_strip (strip) != nullptr; }
    void remove_all_modules (const juce::String& strip) override;

    //==============================================================================
    // Audio path (audio thread, except prepare).
    void prepare (double rate, int block_size);
    void process (juce::MidiBuffer& midi, int n);

    /** Any thread: the output fades out, the engine is cleared once silent and the sound comes
        back from silence. */
    void request_engine_reset() noexcept { engine_reset_requested.exchange (true); }

    /** Message thread, around a change of the whole sound: the output fades out and stays silent
        until the change is over. Where an audio thread renders beside the caller, begin waits
        (a few milliseconds) until it is silent, so that nothing of the change is heard. Repeated
        begins before the end count once. */
    void begin_sound_switch();
    void end_sound_switch();

    // Message thread: a keyboard on the interface. A newer request replaces one not yet taken.
    void play_preview_note (int note, int velocity) noexcept;
    void stop_preview_note (int note) noexcept;

    //==============================================================================
    // Patch files (message thread).
    bool load_patch_file (const juce::File& file, const juce::StringArray& skip_list, std::function<void()> on_done);
    /** True when the file was written; a failure is logged and shown on the message line. */
    bool save_patch_file (const juce::File& file);
    void save_user_init_patch();
    void load_init_patch (const juce::StringArray& skip_list);
    static juce::String get_user_preset_subdir (const juce::File& file);

    /** While a load runs, and for the grace time after it: the output is muted and notes are
        dropped. Overlapping loads count, so the last one to end unmutes. */
    bool is_loading() const noexcept { return loading.load() > 0; }

    //==============================================================================
    // Accessors for the pages.
    juce::File get_patch_file() const;
    std::shared_ptr<Sequencer> get_sequencer() const { return sequencer; }
    std::shared_ptr<BlockChain> get_fx_chain() const { return fx_chain; }
    std::shared_ptr<PeakMeter> get_level_meter_left() const { return out->left_meter; }
    std::shared_ptr<PeakMeter> get_level_meter_right() const { return out->right_meter; }
    BlockStripState* find_block_strip (const juce::String& name) const { return block_context->find_block_strip (name); }
    juce::File get_user_patch_save_dir() const;
    std::shared_ptr<TessaronWaveTable> get_wavetable() const;

    //==============================================================================
    // Module presets of the blocks of the live strips (message thread). Each apply or reset is
    // one undoable step; a failure is logged, shown on the message line and changes nothing.
    VoiceBlock* find_live_block (const juce::String& strip_name, const juce::String& instance_id) const;
    bool save_block_preset (const juce::String& strip_name, const juce::String& instance_id, const juce::String& name);
    /** The step is named step_name, or "Load module preset : " and the name when it is empty;
        record_name also records the preset's name for the module in the plug-in state. */
    bool apply_block_preset (const juce::String& strip_name, const juce::String& instance_id, const juce::String& name,
                             bool factory, const juce::String& step_name = {}, bool record_name = true);
    bool reset_block_to_defaults (const juce::String& strip_name, const juce::String& instance_id);

    //==============================================================================
    // Reactions (message thread).
    void on_wave_table_changed();
    void apply_wave_table();
    /** Converts the linked picture again, as the background job; the table lands in the state
        when it is done. Asked while another job runs, it waits for that one to end. */
    void reload_wavetable_from_source_link();

    /** Stores a table's stored form in the state ("Set wave table.") with the engine's table
        already built from it (by a background job): the engine takes that one, and the message
        thread does not build the table a second time. */
    void set_built_wave_table (const juce::var& stored, std::shared_ptr<TessaronWaveTable> built);

    /** A picture converted to a table's stored form (and the engine's table built from it), or
        why it was not; any thread. */
    struct LinkedPicture
    {
        juce::var table;
        std::shared_ptr<TessaronWaveTable> built;
        juce::String reason;
    };
    static LinkedPicture convert_linked_picture (const juce::File& file);
    void apply_mouse_path();
    void connect_path_recorder();
    void apply_modal_coeffs_left();
    void apply_modal_coeffs_right();
    void on_child_added (juce::ValueTree tree);
    void on_child_removed (juce::ValueTree tree);
    void write_header_properties();
    juce::ValueTree upgrade_expression_strips (juce::ValueTree incoming);

    //==============================================================================
    static constexpr float RECORDING_SECONDS = 30.0f;
    static constexpr float loading_ramp_seconds = 0.02f;
    static constexpr int load_grace_ms = 200;
    /** The longest a reader of the table waits for one a load is building (the largest table
        builds in about a second). */
    static constexpr int table_wait_ms = 5000;

    //==============================================================================
    UsageStats usage_stats;
    SourceLink source_link;
    std::atomic<int> loading { 0 };
    /** Written by the host's preparing call, read by the message thread's timer: a plug-in runs its
        own message thread until an editor is attached, beside the host's calls. */
    std::atomic<double> sample_rate { -1.0 };
    std::shared_ptr<Setup> setup_tree, instance_values_tree;
    std::shared_ptr<TheSetup> setup;
    std::shared_ptr<TheInstanceVals> instance_values;
    /** Flags the editor's pages keep for the life of the instance (message thread). */
    std::map<juce::String, bool> ui_instance_flags;
    std::shared_ptr<BlockContext> block_context;
    std::shared_ptr<BlockRegistry> block_registry;
    std::shared_ptr<FxRegistry> fx_registry;
    MtsEsp mts_esp;
    std::shared_ptr<TheSynth> synth;
    std::shared_ptr<Sequencer> sequencer;
    MPScale scale;
    juce::Array<std::shared_ptr<PluginParam>> scale_params;
    std::shared_ptr<BlockStripState> fx_strip;
    std::shared_ptr<BlockChain> fx_chain;
    std::shared_ptr<TheOut> out;
    std::array<std::shared_ptr<BlockStripState>, 3> exp_strips;
    std::array<std::shared_ptr<BlockChain>, 3> exp_chains;
    /** The universal sources' LFO and random parts; until they are given, those parts are still. */
    UniversalPartMakers universal_parts;
    /** The wave-drag recording: the last phrase played, from its first note on. */
    LastSoundRecorder recording { RECORDING_SECONDS };
    std::shared_ptr<ThePluginState> plugin_state;
    std::unique_ptr<juce::PropertiesFile> author_file;
    UixState UiState;
    Signal<juce::File> _on_patch_saved;
    juce::int32 exp_source_count = 0, mac_source_count = 0;
    Signal<> _on_before_sound_change, _on_sound_changed;
    // The output's fade around a load: its first target is taken at once after each prepare.
    Smoother loading_gain { loading_ramp_seconds };
    Signal<> _on_wave_table_applied;
    std::shared_ptr<TagGroups> tag_groups;
    std::shared_ptr<WavetableBrowser> wavetable_browser;
    std::shared_ptr<ResoBrowser> reso_browser;
    std::unique_ptr<juce::PropertiesFile> last_saved_file;
    juce::int64 last_time = 0;
    std::atomic<bool> closing { false };
    /** The user's collections, the favourites among them, watched on disk while the instance lives. */
    std::shared_ptr<PresetCollectionGroup> collections;
    /** Every installed preset, kept current, filtered and sorted for the preset pages. */
    std::shared_ptr<PresetBrowser> preset_browser;
    std::atomic<juce::int16> preview_note_request { -1 };
    std::atomic<juce::int32> preview_note { -1 };
    std::atomic<juce::int32> preview_channel { 1 };
    bool wave_table_locked = false;
    std::atomic<bool> engine_reset_requested { false };
    SoundSwitch sound_switch;
    /** Opens the switch around every state set and waits there for the silence. */
    SoundSwitchGate sound_switch_gate { sound_switch };
    /** The rendering thread's side of the switch: the fade, the held notes, the fade rendered ahead. */
    SoundSwitchAudio sound_switch_audio { sound_switch };
    /** Audio thread: at rest the engine renders nothing (no voice sounds, no tail is above the
        floor, no event came); it owes the clocks of what renders only while awake the samples
        rested through (`Synth::wake_after_rest`, `TheOut::skip`). */
    InstanceRest rest;
    int take_rendered_ahead (float* left, float* right, int n) noexcept override
    {
        return sound_switch_audio.take_rendered_ahead (left, right, n);
    }
    Signal<std::shared_ptr<PathData>> _on_path_data;
    /** The mouse gestures of the wavetable display's overlay: while a recording runs the
        synthesiser's path playback is off; a finished recording becomes the state's path as the
        undoable step "Set Mouse Path". */
    std::shared_ptr<PathRecorder> path_recorder;
    /** The one long job (an import, a training) that may run beside the message thread; last
        member, so that it is stopped before anything its answer could touch goes. */
    BackgroundJob jobs;
    bool source_reload_pending = false;
    /** The table of a state being loaded, built beside the message thread while the sound
        switch holds the output (made with the synthesiser, reset first when the model goes). */
    std::unique_ptr<WavetableBuild> table_build;
    /** Set only while set_built_wave_table stores its table. */
    struct BuiltWaveTable
    {
        juce::var stored;
        std::shared_ptr<TessaronWaveTable> table;
    } built_wave_table;


private:
    void timerCallback() override;

    void create_setups();
    void connect_state_parts();
    void create_synth_and_voices();
    void create_block_chains();
    void fill_live_expression_strips();
    /** Finds the strip's settled latency again and tells the frame the whole latency (at once
        when this runs on the message thread). */
    void report_limiter_latency();
    // Reports the latency when the limiter switch or the strip's settled latency differs from
    // the one last reported for.
    void follow_limiter();
    // The limiter switch as the latency was last reported for (host automation changes it on
    // the audio thread, where nothing is told: the watch compares).
    float limiter_reported01 = -1.0f;
    // Looks at the limiter switch and the strip's blocks every 20 ms on the message thread, so
    // that a host hears of a latency that automation changed within a block or two, not a
    // second later.
    struct LatencyWatch final : juce::Timer
    {
        explicit LatencyWatch (TheModel& m)
            : model (m)
        {
        }
        void timerCallback() override { model.follow_limiter(); }
        TheModel& model;
    };
    LatencyWatch latency_watch { *this };
    static constexpr int latency_watch_ms = 20;
    // The effect strip's settled latency (its newest sequence, each block by its switch), as the
    // message thread or the preparing thread last found it.
    std::atomic<int> strip_latency { 0 };
    // The limiter switch itself, found once: the latency watch reads it every 20 ms.
    std::shared_ptr<PluginParam> limiter_on;
    void give_main_envelope_its_lasting_id();
    void apply_microtuning_mode();
    void count_added_mod_src (const juce::ValueTree& tree, const juce::String& word, juce::int32& counter);
    void store_last_tutorial (const juce::File& file);
    void end_load();
    /** Ends a load once the deadline (in the millisecond counter's time) has passed. */
    void end_load_at (double deadline_ms);
    bool load_patch_file (const juce::File& file, const juce::StringArray& skip_list, std::function<void()> on_done,
                          int grace_ms);

    void reset_engine (juce::MidiBuffer& midi, int n);
    /** After a rendered sub-block: counts the quiet and lets the instance rest once long enough. */
    void follow_quiet (int n, bool had_events);
    bool may_rest_now (const juce::MidiBuffer& midi) const noexcept;
    /** Moves the clocks of what renders only while awake on by samples rested through. */
    void catch_up_clocks (juce::int64 samples) noexcept;
    void insert_preview_note_events (juce::MidiBuffer& midi);
    void update_scale();
    void apply_loading_gain (int n);


    JUCE_DECLARE_NON_COPYABLE (TheModel)
};

} // namespace tessaron
