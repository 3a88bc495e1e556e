/*
 * Turns envelope levels, scaled by an amount, into modulation values. One source owns a generator
 * per voice; the other drives the envelopes the synthesiser holds for its voices. Both take their
 * settings through EnvelopeParams, which shares one reading among the voices while no parameter
 * may differ between them. process_voice applies the settings and stores the level at the opening
 * of a piece, post_process_voice the level at its close; the opening level is kept apart for other
 * voices' readings in mono play. The sanitizer at the end leaves a valid tree with one main
 * envelope.
 */
#include "modulation/sources/ModSrcADSR.h"

#include "modulation/ISynth.h"
#include "modulation/sources/ModSrcOutput.h"
#include "state/ModSrcParamId.h"
#include "modulation/ModSrcRegistry.h"
#include "modulation/sources/MonoNoteState.h"
#include "params/ModValueOffsets.h"
#include "params/PluginParam.h"
#include "state/StateIds.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace tessaron
{

namespace
{
template <typename T>
bool in_range (const std::vector<T>& v, int i)
{
    return i >= 0 && i < (int) v.size();
}
} // namespace

//==============================================================================
void EnvelopeParams::fetch (ISynth* synth, const juce::String& prefix, const juce::String& amount_suffix)
{
    if (synth == nullptr)
        return;

    attack = synth->get_param (prefix + "A");
    decay = synth->get_param (prefix + "D");
    sustain = synth->get_param (prefix + "S");
    release = synth->get_param (prefix + "R");
    attack_ratio = synth->get_param (prefix + "ratio_a");
    decay_release_ratio = synth->get_param (prefix + "ratio_dr");
    amount = synth->get_param (prefix + amount_suffix);
    slow = synth->get_param (prefix + "slow_adr");
}

bool EnvelopeParams::complete() const
{
    // slow is left out because read takes a missing one as off. The other seven are dereferenced
    // there without a test, so both sources check this result before they call apply.
    return attack != nullptr && decay != nullptr && sustain != nullptr && release != nullptr && attack_ratio != nullptr
        && decay_release_ratio != nullptr && amount != nullptr;
}

EnvelopeParams::Reading EnvelopeParams::read (int voice) const
{
    Reading r;
    r.amount = amount->get_voice_modulated_value (voice);
    // The value is truncated before the comparison: 1.0 and 1.7 read as on, 0.9 as off.
    r.slow = slow != nullptr && (int) slow->get_voice_modulated_value (voice) == 1;
    r.attack = attack->get_voice_modulated_value (voice);
    r.decay = decay->get_voice_modulated_value (voice);
    r.sustain = sustain->get_voice_modulated_value (voice);
    r.release = release->get_voice_modulated_value (voice);
    r.attack_ratio = attack_ratio->get_voice_modulated_value (voice);
    r.decay_release_ratio = decay_release_ratio->get_voice_modulated_value (voice);
    return r;
}

void EnvelopeParams::refresh() const
{
    // Taken before the parameters' flags: an offset that appears after this reading shows in the
    // count at the next apply, which then reads again.
    offsets_seen = ModValueOffsets::first_offsets_seen();
    shared_varying = false;
    // One parameter that may differ between voices is enough for every voice to take a reading of
    // its own in apply.
    for (const auto* p : { &attack, &decay, &sustain, &release, &attack_ratio, &decay_release_ratio, &amount, &slow })
        shared_varying = shared_varying || (*p != nullptr && (*p)->offsets.may_have_voice_offsets());
    // With every voice's offset at zero any voice reads the same values; voice 0 stands for all.
    if (! shared_varying)
    {
        const Reading r = read (0);
        // A refresh that finds the same values keeps the name the envelopes were given, so they
        // are not made to look changed. Names start at 1, which leaves 0 for readings that are not
        // shared.
        if (shared_name == 0 || ! same (r, shared))
        {
            // Names are unique over all parameter sets, so that an envelope can never take one
            // set's name for another's.
            static std::atomic<std::uint64_t> names { 0 };
            shared_name = names.fetch_add (1, std::memory_order_relaxed) + 1;
        }
        shared = r;
    }
    shared_fresh = true;
}

bool EnvelopeParams::same (const Reading& a, const Reading& b) noexcept
{
    // Copied into arrays so that memcmp sees no padding of Reading. The comparison is by bits: 0.0
    // and -0.0 differ, while a NaN with the same bits matches and does not force a new name at
    // each refresh.
    const float x[7] { a.amount, a.attack, a.decay, a.sustain, a.release, a.attack_ratio, a.decay_release_ratio };
    const float y[7] { b.amount, b.attack, b.decay, b.sustain, b.release, b.attack_ratio, b.decay_release_ratio };
    return a.slow == b.slow && std::memcmp (x, y, sizeof x) == 0;
}

void EnvelopeParams::apply (AnalogADSR& env, int voice, int n) const
{
    if (! shared_fresh || offsets_seen != ModValueOffsets::first_offsets_seen())
        refresh();
    Reading own;
    if (shared_varying)
        own = read (voice);
    const Reading& r = shared_varying ? own : shared;
    env.amount = r.amount;
    // Set before either path below, since set_params is not handed this flag.
    env.slow = r.slow;
    // The shared reading the envelope took last time again: only the amount is taken.
    const std::uint64_t name = shared_varying ? 0 : shared_name;
    if (env.reapply (name, r.amount))
        return;
    env.set_params (n, r.attack, r.decay, r.sustain, r.release, r.attack_ratio, r.decay_release_ratio, r.amount, name);
}

juce::StringArray EnvelopeParams::ids() const
{
    juce::StringArray result;

    for (const auto& p : { attack, decay, sustain, release, attack_ratio, decay_release_ratio, amount, slow })
        if (p != nullptr)
            result.add (p->def.id);

    return result;
}

void EnvelopeParams::reset_to_defaults() const
{
    for (const auto& p : { attack, decay, sustain, release, attack_ratio, decay_release_ratio, amount, slow })
    {
        if (p == nullptr)
            continue;

        p->value->begin_gesture();
        p->value->set_value01_now (p->value->get_default_value01());
        p->value->end_gesture();
    }
}

//==============================================================================
ModSrcADSR::ModSrcADSR (juce::ValueTree tree, juce::String uuid_, ISynth* synth_)
    : IModSrc (std::move (uuid_), synth_),
      generators ((size_t) voice_count_of (synth_)),
      values ((size_t) voice_count_of (synth_), 0.0f),
      opened (values)
{
    // Must come first: the parameter ids below are built from the index.
    assign_source_index (*this, tree);

    // An index without a parameter set (only 1 to 5 have one) leaves the source silent.
    params.fetch (synth, "z01_" + make_mod_src_param_id (type_name, index, {}), "adsr_amt");
    // While this is false generator returns null, so the events and process calls do nothing and
    // the levels stay at 0.
    active = params.complete();
    param_ids = params.ids();

    // A rate of -1.0 is taken as not yet known; the generators then wait for set_sample_rate.
    if (synth != nullptr && synth->get_sample_rate() != -1.0)
        set_sample_rate (synth->get_sample_rate());
}

AnalogADSR* ModSrcADSR::generator (int voice)
{
    return active && in_range (generators, voice) ? &generators[(size_t) voice] : nullptr;
}

void ModSrcADSR::start_voice (int voice)
{
    if (auto* g = generator (voice))
    {
        g->start();
        // Both levels are set here, so a reading before the next process_voice sees the new start
        // and not the previous note's level.
        values[(size_t) voice] = opened[(size_t) voice] = g->get_level();
    }
}

void ModSrcADSR::retrigger_voice (int voice)
{
    if (auto* g = generator (voice))
    {
        g->retrigger();
        values[(size_t) voice] = opened[(size_t) voice] = g->get_level();
    }
}

void ModSrcADSR::release_voice (int voice)
{
    if (auto* g = generator (voice))
        g->note_off();
}

void ModSrcADSR::kill_voice (int voice)
{
    if (auto* g = generator (voice))
        g->reset();
}

void ModSrcADSR::process_voice (int voice, int n)
{
    if (auto* g = generator (voice))
    {
        // The settings go in before the level is read, and nothing is advanced yet, so the stored
        // level is the one the piece opens with.
        params.apply (*g, voice, n);
        values[(size_t) voice] = opened[(size_t) voice] = g->get_level();
    }
}

void ModSrcADSR::post_process_voice (int voice, int n)
{
    if (auto* g = generator (voice))
    {
        // opened keeps the level from before this step. The amount is read again after it, so the
        // closing level is scaled by the amount as it stands now.
        g->advance (n);
        g->amount = params.amount->get_voice_modulated_value (voice);
        values[(size_t) voice] = g->get_level();
    }
}

void ModSrcADSR::set_sample_rate (double rate)
{
    for (auto& g : generators)
        g.sample_rate = rate;
}

int ModSrcADSR::reported_voice (int voice)
{
    const int mono = synth != nullptr ? synth->get_mono_voice() : no_voice;
    return mono != no_voice ? mono : voice;
}

float ModSrcADSR::get_voice_value (int voice)
{
    if (! in_range (generators, voice))
        return 0.0f;

    // Another voice's level is read as it stood when that voice opened the cell: the one voice
    // closes the cell (and moves on) before the next voice opens it only when the cell is
    // rendered whole.
    const int i = reported_voice (voice);
    const auto& levels = i == voice ? values : opened;
    // Level of the reported voice, amount of the asking one: with voice 0 as the mono voice and an
    // opening level of 0.5, voice 3 with amount 0.4 gets 0.2.
    return in_range (levels, i) ? generators[(size_t) voice].amount * levels[(size_t) i] : 0.0f;
}

float ModSrcADSR::get_value()
{
    if (synth == nullptr)
        return 0.0f;

    const int mono = synth->get_mono_voice();
    if (mono != no_voice)
        return in_range (values, mono) ? values[(size_t) mono] * generators[(size_t) mono].amount : 0.0f;

    const int active_voices = synth->get_active_voice_count();
    float best = 0.0f;
    int counted = 0;

    // Stops once the active voices are all counted: with voices 0 and 3 sounding, those from 4 on
    // are not looked at.
    for (int v = 0; v < (int) values.size() && counted < active_voices; ++v)
    {
        if (! synth->is_voice_active (v))
            continue;

        best = std::max (best, values[(size_t) v] * generators[(size_t) v].amount);
        ++counted;
    }

    return best;
}

void ModSrcADSR::reset_params_to_default()
{
    params.reset_to_defaults();
}

//==============================================================================
ModSrcMainADSR::ModSrcMainADSR (juce::ValueTree, juce::String uuid_, ISynth* synth_)
    : IModSrc (std::move (uuid_), synth_),
      values ((size_t) voice_count_of (synth_), 0.0f),
      opened (values)
{
    params.fetch (synth, "z00_main_adsr_", "amt");
    complete = params.complete();
}

// An index outside values gives null, so a caller that gets an envelope may index both level
// arrays with the same voice.
AnalogADSR* ModSrcMainADSR::envelope (int voice)
{
    return synth != nullptr && in_range (values, voice) ? synth->get_voice_envelope (voice) : nullptr;
}

void ModSrcMainADSR::start_voice (int voice)
{
    if (auto* env = envelope (voice))
        env->start();
}

void ModSrcMainADSR::release_voice (int voice)
{
    if (auto* env = envelope (voice))
        env->note_off();
}

void ModSrcMainADSR::kill_voice (int voice)
{
    if (auto* env = envelope (voice))
        env->reset();
}

void ModSrcMainADSR::process_voice (int voice, int n)
{
    auto* env = envelope (voice);

    if (env == nullptr)
        return;

    // Without its parameters the envelope keeps the settings it has; starts and releases go on.
    if (complete)
        params.apply (*env, voice, n);

    // Stored with the amount already in it, unlike ModSrcADSR, which scales at reading; the
    // getters here must not multiply again.
    values[(size_t) voice] = opened[(size_t) voice] = env->get_level() * env->amount;
}

void ModSrcMainADSR::post_process_voice (int voice, int)
{
    // This source does not advance the envelope, so the sample count is unused and the level is
    // taken as found. opened is left alone.
    if (auto* env = envelope (voice))
        values[(size_t) voice] = env->get_level() * env->amount;
}

float ModSrcMainADSR::value_at (int i) const
{
    return in_range (values, i) ? values[(size_t) i] : 0.0f;
}

float ModSrcMainADSR::get_voice_value (int voice)
{
    // Pausing silences the readings alone: events and process calls still reach the envelope, so
    // after a pause the reading is the current level, not the one from before it.
    if (paused.load (std::memory_order_relaxed))
        return 0.0f;

    // Another voice's level as it stood when that voice opened the cell (ModSrcADSR).
    const int mono = synth != nullptr ? synth->get_mono_voice() : no_voice;
    if (mono != no_voice && mono != voice)
        return in_range (opened, mono) ? opened[(size_t) mono] : 0.0f;
    return value_at (voice);
}

float ModSrcMainADSR::get_value()
{
    if (paused.load (std::memory_order_relaxed) || synth == nullptr)
        return 0.0f;

    const int mono = synth->get_mono_voice();
    if (mono != no_voice)
        return value_at (mono);

    return max_active_voice_value (*this, values);
}

IModSrc* create_main_adsr_source (juce::ValueTree tree, juce::String uuid, ISynth* synth)
{
    return new ModSrcMainADSR (std::move (tree), std::move (uuid), synth);
}

//==============================================================================
void MainAdsrSanitizer::sanitize (ModStripState& strip)
{
    sanitize_tree (strip, strip.tree);
}

// A ValueTree is a handle to shared data, so changes made through this by-value parameter reach
// the caller's tree.
void MainAdsrSanitizer::sanitize_tree (ModStripState& strip, juce::ValueTree tree)
{
    if (! tree.isValid())
        return;

    juce::Array<juce::ValueTree> found;

    // Collected before any removal, since taking children out during this loop would upset its
    // iteration. Only direct children are looked at.
    for (const auto& child : tree)
        if (child.hasType (ids::MAIN_ADSR))
            found.add (child);

    // Two main envelopes would each start and parameterise every voice's envelope.
    for (int i = 1; i < found.size(); ++i)
        tree.removeChild (found.getReference (i), nullptr);

    // The first one found is kept: of three, those at 1 and 2 are gone by now and no new one is
    // needed.
    if (! found.isEmpty())
        return;

    auto* registry = strip.hub != nullptr ? strip.hub->mod_src_registry : nullptr;
    auto fresh = registry != nullptr ? registry->create_default_tree (ModSrcMainADSR::type_name) : juce::ValueTree();

    if (! fresh.isValid())
        fresh = ModSrcRegistry::make_default_main_adsr_tree();

    // Index 0 puts it before the other children; the null undo manager keeps the insertion out of
    // the undo history.
    tree.addChild (fresh, 0, nullptr);
}

} // namespace tessaron
