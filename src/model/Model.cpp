/*
 * Builds the parts of an instance's model, wires them together and takes them down again, and
 * otherwise passes requests on to them or to the host. Construction order matters, since later
 * parts are handed earlier ones; the destructor releases them in exactly the reverse order. A
 * listener on the parameter tree names undo steps, while flush_parameter_values brings that tree
 * up to date with the live parameters. Saving and loading go through the state object.
 */
#include "model/Model.h"

#include "foundation/threads/MessageThreadHold.h"
#include "params/HostParameterLayout.h"
#include "model/ModelHost.h"
#include "state/StateIds.h"

namespace tessaron
{

// Both output buffers hold exactly one sub-block, and max_block_size is that same number, so a
// render call must not ask for more.
Model::Model (ModelHost& host_)
    : undo_manager (host_.get_undo_manager()),
      host (host_),
      output_left ((size_t) host_.get_sub_block_size(), 0.0f),
      output_right ((size_t) host_.get_sub_block_size(), 0.0f),
      max_block_size (host_.get_sub_block_size()),
      num_voices (host_.get_num_voices())
{
    instance = host_.get_instance();

    {
        // The framework's parameter state starts its timer before it adds its parameters: built
        // away from the message thread, that timer would walk them while they are still being
        // added (the instance's own builder usually holds the thread off already).
        const MessageThreadHold hold_message_thread;
        // The layout builder receives this model half built: the registries, the state and the
        // modulation parts are still null at this point.
        parameter_state = std::make_shared<juce::AudioProcessorValueTreeState> (host.get_audio_processor(), undo_manager,
                                                                                "qx4_Plugin", build_parameter_layout (this));
    }
    mod_sys = std::make_shared<IModSys>();
    mod_src_registry = std::make_shared<ModSrcRegistry> (mod_sys);
    mod_src_provider = std::make_shared<ModSrcProvider> (mod_sys);
    state_lock = std::make_shared<LockWithCounter>();
    param_registry = std::make_shared<ParamRegistry> (*parameter_state, undo_manager, num_voices, mod_sys);
    state = std::make_shared<TheState> (instance, state_lock, *parameter_state, undo_manager);
    modulation_registry = std::make_shared<ModulationRegistry> (state_lock, undo_manager, mod_sys);
    modulation_updater = std::make_shared<ModulationUpdater> (mod_sys);
    mod_strip = std::make_shared<ModStripState> (ids::mod_strip.toString(), state_lock, undo_manager, mod_sys);
    // The registry is registered as a plain pointer, so the destructor has to remove it before
    // either object goes.
    state->add_listener (param_registry.get());
    // The weak pointer keeps this callback from prolonging the registry's life. Once the registry
    // is gone, the call does nothing.
    state->reset_params = [registry = std::weak_ptr<ParamRegistry> (param_registry)] (const juce::StringArray& ids) {
        if (auto r = registry.lock())
            r->reset_params_except (ids);
    };
    // The host is captured by reference and must outlive the state that holds this function.
    state->open_editor_count = [&h = host_] { return h.get_open_editor_count(); };
    state->user_message = host_.get_user_message();
    parameter_state->state.addListener (&step_namer);

    log_static ("Plugin has " + juce::String (param_registry->get_num_host_params()) + " host parameters.");
}

// Listeners are detached first, while both ends still exist. Each reset gives up only this model's
// share: a part that someone else still holds lives on.
Model::~Model()
{
    if (parameter_state != nullptr)
        parameter_state->state.removeListener (&step_namer);
    if (state != nullptr && param_registry != nullptr)
        state->remove_listener (param_registry.get());
    // Emptied before the parts go, so that whatever the stored functions captured is released
    // while those parts still stand.
    value_to_string_functions.clear();
    mod_strip.reset();
    modulation_updater.reset();
    modulation_registry.reset();
    state.reset();
    param_registry.reset();
    state_lock.reset();
    mod_src_provider.reset();
    mod_src_registry.reset();
    mod_sys.reset();
    parameter_state.reset();
}

// Called for every property change in the parameter tree, and acts only on "value". The changed
// tree's "id" then leads to the parameter; an id without a parameter names nothing.
void Model::StepNamer::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    static const juce::Identifier value_id ("value"), id_id ("id");
    if (property != value_id || model.undo_manager == nullptr || model.parameter_state == nullptr)
        return;

    // A parameter called Cutoff gives "Change Param Cutoff". 1024 is the longest name asked for,
    // and a step that already has a name keeps it.
    if (auto* parameter = model.parameter_state->getParameter (tree.getProperty (id_id).toString()))
        model.undo_manager->name_step_if_unnamed ("Change Param " + parameter->getName (1024));
}

juce::String Model::value_to_string (const juce::String& id, float value)
{
    // find is used because operator[] would add an empty function for an unknown id, and calling
    // that would throw. An unknown id gives an empty string.
    auto it = value_to_string_functions.find (id);
    return it == value_to_string_functions.end() ? juce::String() : it->second (value);
}

void Model::flush_parameter_values()
{
    if (parameter_state == nullptr)
        return;

    for (auto* p : parameter_state->processor.getParameters())
    {
        // Parameters without a range have no plain value to convert to and are passed over.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        // This value refers to the tree's own property, so setting it below changes the tree and
        // is recorded for undo.
        auto stored = parameter_state->getParameterAsValue (ranged->getParameterID());
        // The tree holds plain values while getValue gives 0 to 1. On a linear range from 0 to 10,
        // 0.25 becomes 2.5; if the tree still holds 2.0, 2.5 is written. Equal values are left
        // alone, so they add nothing to the undo history.
        const float plain = ranged->convertFrom0to1 (ranged->getValue());
        if (! stored.getValue().isVoid() && (float) stored.getValue() != plain)
            stored.setValue (plain);
    }
}

// A negative size is raised to 0 before the cast, as -1 would otherwise turn into an enormous
// size_t.
void Model::set_state_information (const void* data, int size)
{
    // An accepted chunk empties the patch file name as part of the load itself, on the message
    // thread; a refused one leaves the live state exactly as it was.
    state->set_plugin_state_from_memory (data, (size_t) juce::jmax (0, size), use_xml_state_format(), {});
}

void Model::get_state_information (juce::MemoryBlock& destination)
{
    // Saving and loading ask the same virtual function for the format, so a subclass that
    // overrides it changes both together.
    state->get_plugin_state (destination, use_xml_state_format());
}

std::shared_ptr<PluginParam> Model::get_param (const juce::String& id) const
{
    return param_registry->get_param (id);
}

std::shared_ptr<Playhead> Model::get_playhead() const
{
    return host.get_playhead();
}
double Model::get_host_bpm() const
{
    // The local shared pointer keeps the playhead alive while its tempo is read. Without a
    // playhead the tempo is 120.
    const auto playhead = host.get_playhead();
    return playhead != nullptr ? playhead->bpm.load() : 120.0;
}
juce::PropertiesFile* Model::get_settings() const
{
    return host.get_settings();
}

std::shared_ptr<IModSrc> Model::get_mod_src_for_tree (const juce::ValueTree& tree) const
{
    return mod_src_provider->get_mod_src_for_tree (tree);
}

// Static: it works only on the provider, registry and strip it is given and uses none of this
// model's own members.
void Model::connect_mod_src_provider (ISynth* synth, ModSrcProvider& provider, const ModSrcRegistry& registry,
                                      ModStripState& strip)
{
    provider.follow_strip (strip, registry, synth);
}

} // namespace tessaron
