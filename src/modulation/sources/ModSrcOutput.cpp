/*
 * Holds the raw values of a modulation source and shapes them at the moment they are read: first
 * through a curve, then the source's strip, then a rise and fall slew. Each voice has an entry and
 * the last entry is the global one; the same number addresses the slew slot. A read sets the
 * slew's target without moving it, so the source has to advance the slots block by block for the
 * output to follow. Two helpers find the largest value among active voices and give a source its
 * index.
 */
#include "modulation/sources/ModSrcOutput.h"

#include "modulation/sources/IModSrc.h"
#include "modulation/curves/LinearCurve.h"
#include "modulation/ModSrcProvider.h"
#include "params/PluginParam.h"
#include "state/StateIds.h"

#include <cmath>

namespace tessaron
{

//==============================================================================
ModSlewLimiterADRegistry::ModSlewLimiterADRegistry (int slots, std::shared_ptr<PluginParam> rise_,
                                                    std::shared_ptr<PluginParam> fall_)
    : rise (std::move (rise_)),
      fall (std::move (fall_)),
      bank (slots)
{
}

void ModSlewLimiterADRegistry::prepare (double rate)
{
    bank.prepare_all (rate);
}

void ModSlewLimiterADRegistry::set_target (int slot, float value)
{
    if (valid (slot))
        bank.set_input (slot, value);
}

void ModSlewLimiterADRegistry::update_times (int slot)
{
    if (! valid (slot))
        return;

    // A missing parameter means no slew on that side.
    const float rise_ms = rise != nullptr ? rise->get_modulated_value() : 0.0f;
    const float fall_ms = fall != nullptr ? fall->get_modulated_value() : 0.0f;
    bank.set_times (slot, rise_ms, fall_ms);
}

void ModSlewLimiterADRegistry::advance (int slot, int n)
{
    if (valid (slot))
        bank.advance (slot, n);
}

void ModSlewLimiterADRegistry::reset (int slot)
{
    if (valid (slot))
        bank.refill (slot);
}

float ModSlewLimiterADRegistry::get_output (int slot) const
{
    return valid (slot) ? bank.get_output (slot) : 0.0f;
}

//==============================================================================
ModSrcOutput::ModSrcOutput (ISynth* synth_, IModSrc* owner_)
    : values ((size_t) voice_count_of (synth_) + 1, 0.0f),
      synth (synth_),
      owner (owner_)
{
}

// Strip, flag and rate may arrive in any order: a strip set late is given the current flag and,
// once prepare has run, the rate. Null takes the strip away.
void ModSrcOutput::set_strip (std::shared_ptr<IModStrip> s)
{
    strip = std::move (s);

    if (strip == nullptr)
        return;

    strip->set_bipolar (is_bipolar());

    if (sample_rate > 0.0)
        strip->prepare (sample_rate);
}

void ModSrcOutput::set_bipolar (bool b)
{
    bipolar.store (b, std::memory_order_relaxed);

    if (strip != nullptr)
        strip->set_bipolar (b);
}

// Has to run after set_slew, which stores the slew without handing it a rate that is already
// known.
void ModSrcOutput::prepare (double rate)
{
    sample_rate = rate;

    if (strip != nullptr)
        strip->prepare (rate);

    if (slew != nullptr)
        slew->prepare (rate);
}

void ModSrcOutput::reset_strip()
{
    if (strip != nullptr)
        strip->remove_all_modules();
}

// An entry out of range reads as 0 here, while get_raw first turns a voice out of range into the
// global entry.
float ModSrcOutput::get_raw_at (int entry) const
{
    return entry >= 0 && entry < (int) values.size() ? values[(size_t) entry] : 0.0f;
}

void ModSrcOutput::set_raw_at (int entry, float value)
{
    if (entry >= 0 && entry < (int) values.size())
        values[(size_t) entry] = value;
}

// Restarts strip and slew but leaves the raw entry for the source to write.
void ModSrcOutput::start_voice (int voice)
{
    if (strip != nullptr)
        strip->start_voice (voice);

    reset_slew (voice);
}

void ModSrcOutput::release_voice (int voice)
{
    if (strip != nullptr)
        strip->release_voice (voice);
}

void ModSrcOutput::reset_slew (int voice)
{
    if (slew != nullptr)
        slew->reset (entry_of (voice));
}

void ModSrcOutput::process_global (int n)
{
    if (strip != nullptr)
        strip->begin_sub_block();

    advance_slew (no_voice, n);
}

bool ModSrcOutput::is_timeless() const
{
    // The strip's blocks shape each reading on its own (an amount, a curve), and the curve is a
    // function of the value: only a slew that takes time moves with the readings and the samples.
    const int global = global_entry();
    // The times are those the global slot took at its last update_times, which get_value calls, so
    // a changed parameter counts after the next read. Both must be 0: with rise 0 and fall 50 ms a
    // falling value still needs time.
    return slew == nullptr || (slew->rise_ms (global) == 0.0f && slew->fall_ms (global) == 0.0f);
}

void ModSrcOutput::advance_slew (int voice, int n)
{
    if (slew != nullptr)
        slew->advance (entry_of (voice), n);
}

float ModSrcOutput::get_value (int voice)
{
    const int entry = entry_of (voice);
    // With 4 voices, entries 0 to 3 are voices and 4 is global; voice 7 and no_voice both land on
    // 4, and the strip is then told no_voice, not 4.
    const int strip_voice = entry == global_entry() ? no_voice : entry;
    float x = values[(size_t) entry];

    if (! curve_bypass && curve != nullptr)
        x = is_bipolar() ? curve->get_bipolar_value (x) : curve->get_value (x);

    if (strip != nullptr)
        x = strip->modulate (strip_voice, x);

    if (slew == nullptr)
        return x;

    // The slot follows the latest read; it moves only when the source advances it.
    slew->set_target (entry, x);
    slew->update_times (entry);
    return slew->get_output (entry);
}

float ModSrcOutput::get_value_by_index (int entry)
{
    // The entries were sized when the stage was built; one beyond the synthesiser's present voice
    // count falls back to the global value.
    if (entry >= 0 && entry < global_entry())
        return get_value (entry < voice_count_of (synth) ? entry : no_voice);

    return get_value (no_voice);
}

float ModSrcOutput::get_mono_value()
{
    if (synth == nullptr)
        return 0.0f;

    const int active = synth->get_active_voice_count();
    // Voices without an entry of their own are left out, since get_value would return the global
    // entry for them.
    const int voices = std::min (synth->get_voice_count(), global_entry());
    const bool signed_values = is_bipolar();
    float best = 0.0f;
    int counted = 0;

    for (int v = 0; v < voices && counted < active; ++v)
    {
        if (! synth->is_voice_active (v))
            continue;

        const float x = get_value (v);
        if ((signed_values && std::abs (x) > std::abs (best)) || x > best)
            best = x;

        ++counted;
    }

    return best;
}

//==============================================================================
float max_active_voice_value (const IModSrc& source, const std::vector<float>& values)
{
    const auto* synth = source.synth;

    if (synth == nullptr)
        return 0.0f;

    const int active = synth->get_active_voice_count();
    const int voices = synth->get_voice_count();
    float best = 0.0f;
    int counted = 0;

    for (int v = 0; v < voices && counted < active; ++v)
    {
        if (! synth->is_voice_active (v))
            continue;

        // A voice past the end of values counts as 0. With values 0.2 and 0.7 and just voice 0
        // active the result is 0.2.
        const float x = v < (int) values.size() ? values[(size_t) v] : 0.0f;
        best = std::max (best, x);
        ++counted;
    }

    return best;
}

// Call it from the constructor of the class that names the type: get_type_name is virtual, and a
// base constructor would not reach the derived name. The tree is a shared handle, so an index
// written here is in the caller's tree too. An index already there is kept, and with it the
// parameter ids built from it.
void assign_source_index (IModSrc& source, juce::ValueTree tree)
{
    if (! tree.hasProperty (ids::MOD_SRC_INDEX))
    {
        const auto* provider = source.synth != nullptr ? source.synth->get_mod_src_provider() : nullptr;
        // Without a synthesiser or provider the index is 1, with no check for other sources.
        const int index = provider != nullptr ? provider->next_free_index (source.get_type_name()) : 1;
        tree.setProperty (ids::MOD_SRC_INDEX, index, nullptr);
    }

    source.index = (int) tree.getProperty (ids::MOD_SRC_INDEX);
}

} // namespace tessaron
