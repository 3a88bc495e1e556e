#pragma once

#include "foundation/app/TheLog.h"
#include "params/IModSys.h"
#include "modulation/ModSrcProvider.h"
#include "modulation/ModSrcRegistry.h"
#include "modulation/ModStripState.h"
#include "modulation/ModulationRegistry.h"
#include "modulation/ModulationUpdater.h"
#include "params/ParamRegistry.h"
#include "foundation/app/Playhead.h"
#include "params/Value2StringAccessor.h"
#include "state/LockWithCounter.h"
#include "state/TheState.h"
#include "state/VoskUndoManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tessaron
{

class ModelHost;

/** The generic half of an instance's model: the host-parameter state "qx4_Plugin", the parameter
    registry, the state and its lock, the modulation system (source kinds and provider, the
    modulation registry and updater, the modulation strip), and the interface through which the
    processor drives the instrument. */
class Model : public Value2StringAccessor, public Logging
{
public:
    explicit Model (ModelHost& host);
    ~Model() override;

    juce::String value_to_string (const juce::String& id, float value) override;

    virtual void prepare_to_play (double sample_rate) = 0;
    virtual void release_resources() = 0;
    /** Renders n samples (at most max_block_size) into the two output buffers. Audio thread. */
    virtual void process_block (juce::MidiBuffer&, int) {}
    /** Audio thread: how many samples are left, up to the given sub-block size, in the current
        cell of the grid the model renders on (cells of one sub-block, end to end since the
        first sample). A sub-block that ends there keeps the model's once-per-cell work on the
        same samples whatever the host's block. */
    virtual int samples_left_in_cell (int sub_block_size) const noexcept { return sub_block_size; }
    /** Audio thread, before a host block is rendered: sound the model rendered ahead of the
        block's time (a change of state that came on the rendering thread faded the old sound out
        first) fills the start of the block; returns how many samples it filled (left and right
        may be null: the samples are then taken and not heard). */
    virtual int take_rendered_ahead (float* /*left*/, float* /*right*/, int /*n*/) noexcept { return 0; }
    virtual int get_latency_samples() = 0;
    virtual void prepare_for_close() = 0;
    virtual bool use_xml_state_format() { return true; }
    virtual void set_state_information (const void* data, int size);

    /** Writes every host parameter whose value the state tree does not hold yet into the tree,
        through the undo manager, at once. The parameter state does that on a timer of its own, up
        to half a second after the change; an undo in between would find the change in no step
        and take back the one before it. Message thread. */
    void flush_parameter_values();
    virtual juce::NamedValueSet get_named_values (const juce::String&) { return {}; }
    virtual void set_named_values (const juce::String&, const juce::NamedValueSet&) {}
    virtual juce::NamedValueSet get_default_named_values (const juce::String&) { return {}; }

    void get_state_information (juce::MemoryBlock& destination);
    std::shared_ptr<PluginParam> get_param (const juce::String& id) const;
    std::shared_ptr<Playhead> get_playhead() const;
    double get_host_bpm() const;
    juce::PropertiesFile* get_settings() const;
    std::shared_ptr<IModSrc> get_mod_src_for_tree (const juce::ValueTree& tree) const;

    /** Keeps the provider's sources in step with the strip: one source per child, now and after
        every insertion or removal. */
    static void connect_mod_src_provider (ISynth* synth, ModSrcProvider& provider, const ModSrcRegistry& registry,
                                          ModStripState& strip);

    VoskUndoManager* undo_manager;
    ModelHost& host;
    std::vector<float> output_left, output_right;
    int max_block_size;
    int num_voices;
    std::shared_ptr<juce::AudioProcessorValueTreeState> parameter_state;
    std::shared_ptr<IModSys> mod_sys;
    std::shared_ptr<ModSrcRegistry> mod_src_registry;
    std::shared_ptr<ModSrcProvider> mod_src_provider;
    std::shared_ptr<LockWithCounter> state_lock;
    std::shared_ptr<ParamRegistry> param_registry;
    std::shared_ptr<TheState> state;
    std::shared_ptr<ModulationRegistry> modulation_registry;
    std::shared_ptr<ModulationUpdater> modulation_updater;
    std::shared_ptr<ModStripState> mod_strip;
    std::map<juce::String, std::function<juce::String (float)>> value_to_string_functions;

private:
    /** Names a host parameter's change that starts an undo step nothing else named: "Change
        Param " and the parameter's host name, the name its dial's edits take. */
    struct StepNamer : juce::ValueTree::Listener
    {
        explicit StepNamer (Model& m)
            : model (m)
        {
        }
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
        Model& model;
    };
    StepNamer step_namer { *this };

    JUCE_DECLARE_NON_COPYABLE (Model)
};

} // namespace tessaron
