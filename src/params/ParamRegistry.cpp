/*
 * Keeps an instance's parameters in a map and the modulated ones in a list, both replaced as a
 * whole: a change copies the published object, edits the copy and publishes that, so a reader
 * holding a snapshot sees no change under it. Additions to and removals from the state tree drive
 * the map, while modulation changes drive the list. The audio thread adopts the list and uses
 * sample countdowns to decide when to refresh each parameter's offsets. While a voice start is
 * open, passes for that voice are skipped once one has found the offsets settled.
 */
#include "params/ParamRegistry.h"

#include "foundation/text/NameLookups.h"
#include "params/DynParam.h"
#include "params/HostParameter.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"

#include <algorithm>

namespace tessaron
{

ParamRegistry::ParamRegistry (juce::AudioProcessorValueTreeState& parameter_state, juce::UndoManager* undo_manager_,
                              int num_voices_, std::shared_ptr<IModSys> mod_sys_)
    : TheState::Listener (juce::String()),
      mod_sys (std::move (mod_sys_)),
      undo_manager (undo_manager_),
      num_voices (juce::jmax (0, num_voices_))
{
    if (mod_sys != nullptr)
        mod_sys->param_registry = this;

    // Publishes an empty list at once, because later edits dereference the loaded list to copy it.
    modulated.publish_to_both (std::make_shared<ParamList>());
    // Countdowns at or below zero make the first advance of each voice, and of the global offsets,
    // refresh immediately instead of after a full interval.
    voice_countdowns.assign ((size_t) num_voices, -1);
    global_countdown = 0;

    // One map with every host parameter, published once: the same result as adding them one
    // by one, without a copy per parameter.
    auto map = std::make_shared<KeyMap>();

    for (const auto& def : ParamDefTable::instance().get_all())
    {
        // A definition whose id has no HostFloatParameter in the parameter state is skipped: the
        // cast then gives null and no entry is made.
        if (def.is_host_param)
            if (auto* parameter = dynamic_cast<HostFloatParameter*> (parameter_state.getParameter (def.id)))
                map->emplace (def.id, PluginParam::from_host_param (*parameter, def.decimals, num_voices));

        if (def.group.isNotEmpty())
            groups.addIfNotAlreadyThere (def.group);
    }

    params.publish_to_both (std::move (map));
}

ParamRegistry::~ParamRegistry()
{
    // Clears the back pointer only while it still names this registry, so one that has since been
    // set to another registry is left alone.
    if (mod_sys != nullptr && mod_sys->param_registry == this)
        mod_sys->param_registry = nullptr;

    // Published maps may outlive the parameter state (the release pool drops them later): the
    // host parameters stop listening to it now, while it still exists.
    if (const auto map = params.load())
        for (const auto& [id, param] : *map)
            if (auto* host = dynamic_cast<HostParameter*> (param->value.get()))
                host->detach();
}

//==============================================================================
std::shared_ptr<PluginParam> ParamRegistry::get_param (const juce::String& id) const
{
    name_lookups::note();
    const auto map = params.load();
    const auto found = map->find (id);
    // Returns shared ownership, so the parameter stays alive for the caller even if a later map no
    // longer lists it.
    return found != map->end() ? found->second : nullptr;
}

bool ParamRegistry::has_param (const juce::String& id) const
{
    name_lookups::note();
    const auto map = params.load();
    return map->find (id) != map->end();
}

// Tries the text as an exact registered id first, and only then as a name to resolve within the
// tree.
std::shared_ptr<PluginParam> ParamRegistry::find_param (const juce::ValueTree& tree, const juce::String& id) const
{
    if (auto param = get_param (id))
        return param;

    return get_param_in_tree (tree, id);
}

std::shared_ptr<PluginParam> ParamRegistry::get_param_in_tree (const juce::ValueTree& tree, const juce::String& name) const
{
    const auto object_id = find_param_id_in_tree (tree, name);
    return object_id.isEmpty() ? nullptr : get_param (object_id);
}

template <typename Fn>
void ParamRegistry::for_each_host_param (Fn&& fn) const
{
    // Holding the snapshot keeps the iteration valid even if the callback leads to a new map being
    // published.
    const auto map = params.load();

    for (const auto& [id, param] : *map)
        if (param->def.is_host_param)
            fn (id, *param);
}

juce::StringArray ParamRegistry::get_host_param_ids() const
{
    juce::StringArray result;
    for_each_host_param ([&] (const juce::String& id, PluginParam&) { result.add (id); });
    return result;
}

int ParamRegistry::get_num_host_params() const
{
    int count = 0;
    for_each_host_param ([&] (const juce::String&, PluginParam&) { ++count; });
    return count;
}

juce::StringArray ParamRegistry::get_param_ids_in_group (const juce::String& group) const
{
    juce::StringArray result;
    for_each_host_param ([&] (const juce::String& id, PluginParam& p) {
        if (p.def.group == group)
            result.add (id);
    });
    return result;
}

float ParamRegistry::get_default_value (const juce::String& id) const
{
    const auto param = get_param (id);
    // The stored default is a 0 .. 1 position and is converted to a plain value; an unknown id
    // gives 0.
    return param != nullptr ? param->value->value01_to_plain (param->value->get_default_value01()) : 0.0f;
}

void ParamRegistry::reset_group (const juce::String& group)
{
    for_each_host_param ([&] (const juce::String&, PluginParam& p) {
        if (p.def.group == group)
            p.value->reset_to_default();
    });
}

void ParamRegistry::reset_params_except (const juce::StringArray& ids)
{
    for_each_host_param ([&] (const juce::String& id, PluginParam& p) {
        if (! ids.contains (id))
            p.value->reset_to_default();
    });
}

//==============================================================================
void ParamRegistry::add_modulated_param (const std::shared_ptr<PluginParam>& param)
{
    auto list = std::make_shared<ParamList> (*modulated.load());

    // A null or already listed parameter adds nothing, so a pass does not update the same
    // parameter twice; an equal copy is still published.
    if (param != nullptr && std::find (list->begin(), list->end(), param) == list->end())
        list->push_back (param);

    modulated.store (std::move (list));
}

void ParamRegistry::on_modulation_removed (const std::shared_ptr<PluginParam>& param)
{
    auto list = std::make_shared<ParamList> (*modulated.load());

    if (param != nullptr)
    {
        // Takes the removed source out of the mono sums right away. If other sources remain, the
        // parameter stays listed and the audio passes go on refreshing its voices.
        param->offsets.update_mono_locked();

        if (! param->has_modulation())
        {
            // reset() leaves the old offsets in place until an update, and once off the list the
            // parameter gets no more audio passes. The voices are therefore recomputed here from
            // the empty computer, or they would keep their last modulation.
            param->offsets.reset();

            const int listed = mod_sys != nullptr && mod_sys->voices != nullptr ? mod_sys->voices->size() : 0;

            for (int voice = 0; voice < listed; ++voice)
                param->offsets.update_voice_locked (voice);

            list->erase (std::remove (list->begin(), list->end(), param), list->end());
        }
    }

    modulated.store (std::move (list));
}

//==============================================================================
namespace
{
// Visits a node before its children. A DYN_PARAM node without an object id is passed over, but its
// children are still searched.
template <typename Fn>
void walk_dyn_params (const juce::ValueTree& tree, Fn&& fn)
{
    if (tree.hasType (ids::DYN_PARAM))
        if (const auto object_id = get_object_id (tree); object_id.isNotEmpty())
            fn (tree, object_id);

    for (const auto& child : tree)
        walk_dyn_params (child, fn);
}
} // namespace

void ParamRegistry::add_params_in (const juce::ValueTree& tree)
{
    std::shared_ptr<KeyMap> copy;

    // The map is copied when the first matching node turns up, so a subtree without parameters
    // publishes nothing and one with many publishes once.
    walk_dyn_params (tree, [&] (const juce::ValueTree& node, const juce::String& object_id) {
        if (copy == nullptr)
            copy = std::make_shared<KeyMap> (*params.load());

        // Keeping the existing entry preserves the object that other code may already hold; a
        // second node with the same id in this subtree is ignored too.
        if (copy->find (object_id) == copy->end())
            copy->emplace (object_id, std::make_shared<PluginParam> (node, undo_manager, num_voices));
    });

    if (copy != nullptr)
        params.store (std::move (copy));
}

void ParamRegistry::remove_params_in (const juce::ValueTree& tree)
{
    std::shared_ptr<KeyMap> copy;

    walk_dyn_params (tree, [&] (const juce::ValueTree&, const juce::String& object_id) {
        if (copy == nullptr)
            copy = std::make_shared<KeyMap> (*params.load());

        // Drops only the map's reference; holders of the parameter keep it alive.
        copy->erase (object_id);
    });

    if (copy != nullptr)
        params.store (std::move (copy));
}

void ParamRegistry::on_child_added (juce::ValueTree&, juce::ValueTree& child)
{
    add_params_in (child);
}

void ParamRegistry::on_child_removed (juce::ValueTree&, juce::ValueTree& child, int)
{
    remove_params_in (child);
}

//==============================================================================
void ParamRegistry::advance_global (int samples)
{
    // With 32 left and blocks of 20 samples, the count goes to 12, then to -8, which triggers a
    // refresh and restarts it at 32. One call refreshes at most once, however many samples it
    // covers.
    global_countdown -= samples;

    if (global_countdown <= 0)
        update_global_offsets();
}

void ParamRegistry::update_global_offsets()
{
    modulated.adopt (audio_modulated);

    // The list is null until an adoption has succeeded, so the first passes may have nothing to
    // update.
    if (audio_modulated != nullptr)
        for (const auto& param : *audio_modulated)
            param->offsets.update_mono();

    global_countdown = refresh_interval;
}

void ParamRegistry::advance_voice (int voice, int samples)
{
    if (voice < 0 || voice >= num_voices)
        return;

    auto& countdown = voice_countdowns[(size_t) voice];
    countdown -= samples;

    if (countdown <= 0)
        update_voice_offsets (voice);
}

void ParamRegistry::update_voice_offsets (int voice)
{
    // The test for voice >= 0 matters because starting_voice is -1 when no start is open, and a
    // voice of -1 would otherwise match it. The early return needs no countdown reset: the settled
    // pass has already done it.
    if (voice == starting_voice && voice >= 0)
    {
        // Nothing moved since the last pass found the offsets settled: this one would store
        // the same again.
        if (! start_settled)
            start_settled = update_voice_offsets_settled (voice);
        return;
    }

    modulated.adopt (audio_modulated);

    if (audio_modulated != nullptr)
        for (const auto& param : *audio_modulated)
            param->offsets.update_voice (voice);

    if (voice >= 0 && voice < num_voices)
        voice_countdowns[(size_t) voice] = refresh_interval;
}

// Clears the flag so that a settled answer from an earlier start cannot suppress the first pass of
// this one.
void ParamRegistry::open_voice_start (int voice) noexcept
{
    starting_voice = voice;
    start_settled = false;
}

void ParamRegistry::close_voice_start() noexcept
{
    starting_voice = -1;
    start_settled = false;
}

// Stores the offsets and reports whether repeating the pass could change them. Suppose one offset
// goes from 0.2 to 0.3 and a source reads it during the pass: it may have seen 0.2, so the answer
// is false. If the next pass stores 0.3 again, that offset counts as unchanged and no longer
// prevents a true answer.
bool ParamRegistry::update_voice_offsets_settled (int voice)
{
    // adopt() stands first so that it runs for any voice; an invalid voice or a failed adoption
    // rules out a settled answer, but the pass still goes ahead.
    bool settled = modulated.adopt (audio_modulated) && voice >= 0 && voice < num_voices;

    if (audio_modulated != nullptr)
    {
        // A source reads the offsets the pass stores (its own parameter's, a strip's) either
        // before or after the store: each marked when read, and checked once all are stored.
        for (const auto& param : *audio_modulated)
            param->offsets.forget_read();
        // Taken before any store, because readings of offsets that have held only zero leave no
        // read mark; a change in this count reveals them instead.
        const uint32_t firsts = ModValueOffsets::first_offsets_seen();
        {
            // Limits marking to the stores below. Readings on other threads are marked as well,
            // which can only turn the answer to false and cost another pass.
            const ModValueOffsets::Watch watch;
            // The update stands left of && so that it runs for every parameter; the other way
            // round, the first unsettled one would stop the remaining offsets from being stored.
            for (const auto& param : *audio_modulated)
                settled = param->offsets.update_voice_noting_change (voice) && settled;
        }
        // The count covers all parameters of the process, so a first offset stored elsewhere also
        // makes the answer false.
        settled = settled && ModValueOffsets::first_offsets_seen() == firsts;
        // Only an offset both changed and read counts against settling: an unread change misled no
        // source, and a reading of an unchanged value saw what a repeat would see.
        for (const auto& param : *audio_modulated)
            settled = settled && ! (param->offsets.changed_by_last_update() && param->offsets.was_read());
    }

    if (voice >= 0 && voice < num_voices)
        voice_countdowns[(size_t) voice] = refresh_interval;
    return settled;
}

} // namespace tessaron
