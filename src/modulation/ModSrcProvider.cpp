/*
 * Holds the modulation sources and drives them through voice events, sub-blocks and controller
 * changes. A published list is not edited: adding or removing a source publishes a changed copy,
 * which the audio side adopts in audio_sources. follow_strip ties the list to a strip's tree, so
 * that nodes inserted or removed there come and go as sources. Within a sub-block the voice steps
 * rely on process_global having run before them, since it refreshes the pause switches and marks
 * the gathered steppers stale; post_process_global then moves the shared sample counter on.
 */
#include "modulation/ModSrcProvider.h"
#include "params/ParamIds.h"

#include "foundation/app/TheLog.h"
#include "modulation/ISynth.h"
#include "modulation/ModSrcRegistry.h"
#include "modulation/ModStripState.h"
#include "modulation/ModulationRegistry.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"

#include <set>

namespace tessaron
{

ModSrcProvider::ModSrcProvider (std::shared_ptr<IModSys> hub_)
    : hub (std::move (hub_))
{
    if (hub != nullptr)
        hub->mod_src_provider = this;

    // audio_sources dereferences audio_list without a check, so an empty list is in place from the
    // start.
    auto empty = std::make_shared<ModSrcList>();
    list.publish_to_both (empty);
    audio_list = empty;
}

ModSrcProvider::~ModSrcProvider()
{
    // Comes first, so that a strip's signals can no longer call into a provider that is being
    // destroyed.
    Receiver::disconnect();

    // Another provider may have registered itself on the hub since; its pointer is left alone.
    if (hub != nullptr && hub->mod_src_provider == this)
        hub->mod_src_provider = nullptr;
}

void ModSrcProvider::publish (std::shared_ptr<ModSrcList> new_list)
{
    list.store (std::move (new_list));
}

void ModSrcProvider::add_mod_src (std::shared_ptr<IModSrc> source)
{
    // A null source is ignored, which lets follow_strip pass on whatever the registry returned.
    if (source == nullptr)
        return;

    const auto old_list = list.load();
    auto new_list = std::make_shared<ModSrcList> (old_list != nullptr ? *old_list : ModSrcList {});
    // Set before the list is published, so the source has its counter by the time the audio side
    // can reach it.
    source->set_sample_counter (&sample_counter);
    new_list->push_back (std::move (source));
    publish (std::move (new_list));
}

void ModSrcProvider::remove_mod_src (const juce::String& uuid)
{
    const auto old_list = list.load();

    if (old_list == nullptr)
        return;

    const auto it = std::find_if (old_list->begin(), old_list->end(), [&] (const auto& s) { return s->uuid == uuid; });

    if (it == old_list->end())
        return;

    // No modulation may keep targeting a parameter that leaves with the source.
    if (hub != nullptr && hub->modulation_registry != nullptr)
        for (const auto& id : (*it)->get_param_ids())
            hub->modulation_registry->remove_all_modulations_to (id);

    auto new_list = std::make_shared<ModSrcList> (*old_list);
    // The copy has the same order as the old list, so the position found there is valid here.
    new_list->erase (new_list->begin() + (it - old_list->begin()));
    publish (std::move (new_list));
}

std::shared_ptr<IModSrc> ModSrcProvider::get_mod_src (const juce::String& uuid) const
{
    if (const auto current = list.load())
        for (const auto& source : *current)
            if (source->uuid == uuid)
                return source;

    log_static_error ("ModSrcProvider::get_mod_src failed to find mod_src=" + uuid);
    return {};
}

std::shared_ptr<IModSrc> ModSrcProvider::get_mod_src_for_tree (const juce::ValueTree& tree) const
{
    return get_mod_src (get_object_id (tree));
}

// The same search as get_mod_src, but a miss is an ordinary answer and logs no error.
bool ModSrcProvider::has_mod_src (const juce::String& uuid) const
{
    if (const auto current = list.load())
        for (const auto& source : *current)
            if (source->uuid == uuid)
                return true;

    return false;
}

int ModSrcProvider::next_free_index (const juce::String& type_name) const
{
    std::set<int> used;

    if (const auto current = list.load())
        for (const auto& source : *current)
            if (source->get_type_name() == type_name)
                used.insert (source->index);

    // Numbers start at 1 and gaps are filled first: with 1, 2 and 4 in use the result is 3.
    int i = 1;
    while (used.count (i) != 0)
        ++i;
    return i;
}

juce::String ModSrcProvider::pause_param_id (const juce::ValueTree& child, const IModSrc& source)
{
    const auto type = child.getType().toString();

    // This type has one fixed id, whatever the source's index. For the others the index is part of
    // the id: type X with index 2 gives "z11_X_2_pause".
    if (type == ids::MAIN_ADSR.toString())
        return param_ids::z11_MAIN_ADSR_pause;

    return "z11_" + type + "_" + juce::String (source.index) + "_pause";
}

void ModSrcProvider::follow_strip (ModStripState& strip, const ModSrcRegistry& registry, ISynth* synth)
{
    // The connection below keeps a copy of this lambda, which holds the registry by reference and
    // the synth as a plain pointer, so both must outlive the connection.
    const auto create = [&registry, synth] (const juce::ValueTree& child) {
        auto source = registry.create_mod_src (child, synth);

        // The pause switch is followed here, with or without an editor.
        if (source != nullptr && synth != nullptr)
            source->pause_param = synth->get_param (pause_param_id (child, *source));

        return source;
    };

    for (const auto& child : strip.tree)
        add_mod_src (create (child));

    // The insert position is ignored: a new source goes to the end of the list, so list order is
    // the order of adding, not the strip's order.
    strip._on_fx_inserted.connect (this, [this, create] (juce::ValueTree child, int) { add_mod_src (create (child)); });

    strip._on_fx_removed.connect (this, [this] (juce::ValueTree child, int) { remove_mod_src (get_object_id (child)); });
}

const ModSrcList& ModSrcProvider::audio_sources()
{
    // The returned reference holds only until a later call adopts another list.
    list.adopt (audio_list);
    return *audio_list;
}

void ModSrcProvider::start_voice (int v)
{
    // A macro's start sums the voice's offsets; the registry leaves out a sum that would store
    // what the last one stored, when no start in between moved a value.
    auto* registry = hub != nullptr ? hub->param_registry : nullptr;
    // Without a registry there are no offset sums to bracket, so the sources are simply started in
    // list order.
    if (registry == nullptr)
    {
        for_each_source_event ([v] (IModSrc& s) { s.start_voice (v); });
        return;
    }
    registry->open_voice_start (v);
    for_each_source_event ([v, registry] (IModSrc& s) {
        s.start_voice (v);
        // Asked right after each source's start and before the next one's, so a moved value is
        // reported before a later source can sum offsets from it.
        if (registry->start_is_settled() && ! s.start_keeps_values())
            registry->sources_moved();
    });
    registry->close_voice_start();
}
void ModSrcProvider::retrigger_voice (int v)
{
    for_each_source_event ([v] (IModSrc& s) { s.retrigger_voice (v); });
}
void ModSrcProvider::release_voice (int v)
{
    for_each_source_event ([v] (IModSrc& s) { s.release_voice (v); });
}
void ModSrcProvider::kill_voice (int v)
{
    for_each_source_event ([v] (IModSrc& s) { s.kill_voice (v); });
}
void ModSrcProvider::note_pressure_changed (int v)
{
    for_each_source ([v] (IModSrc& s) { s.note_pressure_changed (v); });
}
void ModSrcProvider::note_pitchbend_changed (int v)
{
    for_each_source ([v] (IModSrc& s) { s.note_pitchbend_changed (v); });
}
void ModSrcProvider::note_timbre_changed (int v)
{
    for_each_source ([v] (IModSrc& s) { s.note_timbre_changed (v); });
}
void ModSrcProvider::note_key_state_changed (int v)
{
    for_each_source ([v] (IModSrc& s) { s.note_key_state_changed (v); });
}

// Sorts out which sources have work in the voice steps, so that the idle ones cost nothing per
// voice. The two arrays are independent: a source may be in both, one or neither.
void ModSrcProvider::gather_voice_steppers (const ModSrcList& sources)
{
    auto& g = steppers;
    g.of = &sources;
    g.fresh = true;
    // A source enters each array at most once, so with no more sources than the capacity neither
    // count can pass it. A longer list is not gathered, and the steps walk it whole.
    g.whole = sources.size() > (size_t) VoiceSteppers::capacity;
    g.pre_count = g.post_count = 0;

    if (g.whole)
        return;

    for (const auto& source : sources)
    {
        if (! source->voice_steps_idle())
            g.pre[(size_t) g.pre_count++] = source.get();

        if (! source->post_voice_idle.load (std::memory_order_relaxed))
            g.post[(size_t) g.post_count++] = source.get();
    }
}

const ModSrcProvider::VoiceSteppers& ModSrcProvider::voice_steppers()
{
    const auto& sources = audio_sources();

    // Gathered at the first voice step after process_global and reused for the sub-block's other
    // voices. A newly adopted list also forces a new gathering, because the arrays hold plain
    // pointers into the old one.
    if (! steppers.fresh || steppers.of != &sources)
        gather_voice_steppers (sources);

    return steppers;
}

void ModSrcProvider::process_voice (int v, int n)
{
    const auto& g = voice_steppers();

    if (g.whole)
    {
        // voice_steppers has just adopted the newest list, so audio_list is the one that was found
        // too long.
        for (const auto& source : *audio_list)
            source->process_voice (v, n);
        return;
    }

    for (int i = 0; i < g.pre_count; ++i)
        g.pre[(size_t) i]->process_voice (v, n);
}

void ModSrcProvider::post_process_voice (int v, int n)
{
    const auto& g = voice_steppers();

    if (g.whole)
    {
        // The idle flag is tested here because nothing was gathered for a list this long.
        for (const auto& source : *audio_list)
            if (! source->post_voice_idle.load (std::memory_order_relaxed))
                source->post_process_voice (v, n);
        return;
    }

    for (int i = 0; i < g.post_count; ++i)
        g.post[(size_t) i]->post_process_voice (v, n);
}

void ModSrcProvider::process_global (int n)
{
    for_each_source ([n] (IModSrc& s) {
        // Read before the source's own step, so a switch takes effect in the same sub-block. A
        // source without a pause parameter keeps its paused flag as it is.
        if (s.pause_param != nullptr)
            s.paused.store (s.pause_param->get_value01() > 0.5f, std::memory_order_relaxed);

        s.process_global (n);
    });

    // What the voices' steps do follows the sub-block's readings (a switch, the active part).
    steppers.fresh = false;
}

void ModSrcProvider::post_process_global (int n)
{
    for_each_source ([n] (IModSrc& s) { s.post_process_global (n); });
    // Moved on only after the sources' post steps, so during a sub-block they read the count at
    // its start.
    sample_counter.store (sample_counter.load (std::memory_order_relaxed) + n, std::memory_order_relaxed);

    // The countdown restarts in full, without carrying the overshoot: with a period of 480 and
    // sub-blocks of 64 samples, values are published every 8 sub-blocks, or 512 samples.
    display_countdown -= n;
    if (display_countdown <= 0)
    {
        display_countdown = display_period;
        for_each_source ([] (IModSrc& s) { s.publish_shown_value(); });
    }
}

bool ModSrcProvider::can_skip_global()
{
    // A single source that cannot skip decides for the whole list; an empty list can be skipped.
    for (const auto& source : audio_sources())
        if (! source->can_skip_global())
            return false;
    return true;
}

void ModSrcProvider::skip_global (int n)
{
    // Both global passes still run, so pause switches, the sample counter and the shown values
    // keep up; only the voice steps are left out.
    process_global (n);
    post_process_global (n);
}

void ModSrcProvider::set_sample_rate (double rate)
{
    // About a hundredth of a second in samples, 480 at 48000 Hz, and at least 1 even for a rate of
    // 0 or below.
    display_period = juce::jmax (1, (int) (rate / 100.0));
    for_each_source ([rate] (IModSrc& s) { s.set_sample_rate (rate); });
}

void ModSrcProvider::pitch_wheel_changed (float b)
{
    for_each_source ([b] (IModSrc& s) { s.pitch_wheel_changed (b); });
}

void ModSrcProvider::controller_changed (int channel, int controller, int value)
{
    for_each_source ([=] (IModSrc& s) { s.controller_changed (channel, controller, value); });
}

} // namespace tessaron
