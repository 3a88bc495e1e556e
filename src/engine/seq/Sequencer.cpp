/*
 * Supplies the base clock with its settings and shapes the note of each step it fires. The
 * constructor looks up the parameters once and turns the size choices into number tables; after
 * that a missing parameter gives a fixed fallback instead of failing. For every step the base
 * class calls apply_step_modifiers, which runs the note through the lanes, each at its own index
 * derived from the same counter. Those indices are published in atomics, while steps and
 * retriggers reach the message thread through a timer that drains the base class's ring.
 */
#include "engine/seq/Sequencer.h"
#include "params/ParamIds.h"

#include <cmath>

namespace tessaron
{

namespace
{
float plain_value (const std::shared_ptr<PluginParam>& p, float otherwise)
{
    return p != nullptr ? p->value->get_value() : otherwise;
}

float modulated_value (const std::shared_ptr<PluginParam>& p, float otherwise)
{
    return p != nullptr ? p->get_modulated_value() : otherwise;
}

int choice_index (const std::shared_ptr<PluginParam>& p)
{
    return juce::roundToInt (plain_value (p, 0.0f));
}

// Steps count from 0, so step 0 is the parameter whose id ends in 1. Returning a reference avoids
// touching the reference count; the static null pointer gives an out-of-range or negative step
// something lasting to refer to.
const std::shared_ptr<PluginParam>& at (const std::vector<std::shared_ptr<PluginParam>>& list, int step)
{
    static const std::shared_ptr<PluginParam> none;
    return juce::isPositiveAndBelow (step, (int) list.size()) ? list[(size_t) step] : none;
}
} // namespace

Sequencer::Sequencer (std::shared_ptr<Playhead> playhead_, const ParamRegistry& registry)
    : SequencerBase (std::move (playhead_))
{
    ParamLookup get (registry);

    seq_on = get (param_ids::seq_on);
    seq_retrig_mode = get (param_ids::seq_retrig_mode);
    seq_sync_bpm = get (param_ids::seq_sync_bpm);
    seq_bpm = get (param_ids::seq_bpm);
    seq_tuplet_type = get (param_ids::seq_tuplet_type);
    seq_step_dur = get (param_ids::seq_step_dur);
    seq_direction = get (param_ids::seq_direction);
    seq_seq_size_step = get (param_ids::seq_seq_size_step);
    seq_mod_size_transpose = get (param_ids::seq_mod_size_transpose);
    seq_mod_size_duration = get (param_ids::seq_mod_size_duration);
    seq_mod_size_probability = get (param_ids::seq_mod_size_probability);
    seq_mod_size_velocity = get (param_ids::seq_mod_size_velocity);

    for (int n = 1; n <= max_steps; ++n)
    {
        const juce::String number (n);
        seq_trans.push_back (get (("seq_trans" + number).toRawUTF8()));
        seq_dura.push_back (get (("seq_dura" + number).toRawUTF8()));
        seq_prob.push_back (get (("seq_prob" + number).toRawUTF8()));
        seq_velo.push_back (get (("seq_velo" + number).toRawUTF8()));
        // The step switches are named by the main switch's own id followed by 1 to 16.
        seq_step_on.push_back (get ((param_ids::seq_on + number).toRawUTF8()));
    }

    // Must follow the last lookup, or a later miss would go unreported.
    params_found = get.all_found();

    step_count_choice.bind (seq_seq_size_step);
    for (int lane = 0; lane < num_lanes; ++lane)
        lane_size_choices[(size_t) lane].bind (get_lane_size_param (sequencer_lane_names()[lane]));

    // -1 marks a lane that has not played; 0 would read as its first step.
    for (auto& position : lane_positions)
        position = -1;

    // The factories receive this object, so its parameters and lane sizes are set up first.
    make_modifiers();

    // With no message manager no timer runs: reports wait until dispatch_signals is called by
    // other means, and new ones are dropped once the ring is full.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        pump.startTimerHz (signal_pump_hz);
}

Sequencer::~Sequencer()
{
    // Stopped before any member goes, because a tick ends in deliver_retrigger and the signals of
    // this object.
    pump.stopTimer();
}

void Sequencer::make_modifiers()
{
    make_pitch_modifier (num_steps, *this);
    make_duration_modifier (num_steps, *this);
    make_probability_modifier (num_steps, *this);
    make_state_modifier (num_steps, *this);
    make_velocity_modifier (num_steps, *this);
}

int Sequencer::get_retrig_mode()
{
    return choice_index (seq_retrig_mode);
}

bool Sequencer::is_on()
{
    return seq_on != nullptr && seq_on->get_bool();
}

void Sequencer::deliver_retrigger()
{
    retrigger.emit();
}

// Never holds a step back; a step is silenced by a lane that clears note.on.
bool Sequencer::is_step_enabled (int)
{
    return true;
}

int Sequencer::get_transpose (int step)
{
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    return (int) modulated_value (at (seq_trans, step), 0.0f);
}

float Sequencer::get_probability (int step)
{
    return modulated_value (at (seq_prob, step), 1.0f);
}

float Sequencer::get_velocity (int step)
{
    return modulated_value (at (seq_velo, step), 0.75f);
}

float Sequencer::get_duration (int step)
{
    return modulated_value (at (seq_dura, step), 0.5f);
}

bool Sequencer::get_step_on (int step)
{
    const auto& p = at (seq_step_on, step);
    return p == nullptr || p->get_bool();
}

bool Sequencer::is_synced()
{
    return seq_sync_bpm != nullptr && seq_sync_bpm->get_bool();
}

double Sequencer::get_bpm()
{
    return plain_value (seq_bpm, 120.0f);
}

// A base index of 2 with tuplet index 1 gives 0.25 * 1.5 = 0.375 whole notes, which is 36000
// samples at 48 kHz and 120 bpm. An index outside its table counts as 1.0.
double Sequencer::get_step_length()
{
    static constexpr double bases[] = { 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125 };
    static constexpr double tuplets[] = { 1.0, 1.5, 0.6666666666666666 };

    const int base = choice_index (seq_step_dur);
    const int tuplet = choice_index (seq_tuplet_type);

    return (juce::isPositiveAndBelow (base, 6) ? bases[base] : 1.0)
         * (juce::isPositiveAndBelow (tuplet, 3) ? tuplets[tuplet] : 1.0);
}

void Sequencer::SizeChoice::bind (std::shared_ptr<PluginParam> p)
{
    param = std::move (p);
    count = 0;

    if (param == nullptr)
        return;

    // The size choices are the step counts as text, "16" down to "1".
    const auto& texts = param->def.choices;
    count = juce::jmin ((int) numbers.size(), texts.size());
    // Text without a number reads as 0 and is raised to 1, so a bound length is never zero.
    for (int i = 0; i < count; ++i)
        numbers[(size_t) i] = juce::jlimit (1, Sequencer::max_steps, texts[i].getIntValue());
}

int Sequencer::SizeChoice::number (int otherwise) const noexcept
{
    if (param == nullptr || count <= 0)
        return otherwise;

    // The normalised value is an atomic read of the host parameter.
    const float v = param->get_value01();
    // The normalised value spreads evenly over the choices: with 16 of them, 0.2 * 15 = 3 picks
    // the fourth, "13". A value that is not finite picks the first.
    const int index = count > 1 && std::isfinite (v) ? juce::jlimit (0, count - 1, juce::roundToInt (v * (float) (count - 1)))
                                                     : 0;
    return numbers[(size_t) index];
}

int Sequencer::get_step_count() const noexcept
{
    return step_count_choice.number (max_steps);
}

int Sequencer::step_index (int a, int b)
{
    // Guards the remainder and the random draw, neither of which accepts a length of 0.
    if (b <= 0)
        return 0;

    // A clock set before the host's start gives negative counters; they still land in the lane.
    const auto wrap = [] (int x, int m) { return ((x % m) + m) % m; };

    switch (choice_index (seq_direction))
    {
        case 0: return wrap (a, b);
        case 1: return b - wrap (a, b) - 1;
        case 2:
        {
            // Forward then back over twice the length, playing both end steps twice: for b = 4 the
            // indices run 0 1 2 3 3 2 1 0.
            const int r = wrap (a, 2 * b);
            return r < b ? r : 2 * b - r - 1;
        }
        case 3: return random.nextInt (b);
        default: return 0;
    }
}

// Lanes run in the order of their names in the map, not of their numbers. In the random direction
// each lane draws its own index in that order, so a repeatable seeded run depends on it.
void Sequencer::apply_step_modifiers (SeqNote& note, int counter)
{
    for (auto& [name, modifier] : lanes)
        modifier->refresh (*this);

    const int count = get_step_count();

    // Each lane wraps over its own length (from its size parameter, so presets and automation
    // take effect with no editor open), never beyond the step count or its values.
    for (auto& [name, modifier] : lanes)
    {
        const int lane = sequencer_lane_number (name);
        // With 16 steps and a lane size of 5, counter 7 played forwards lands on index 2. A lane
        // without a size parameter is bound only by the step count and its modifier's steps.
        const int length = juce::jmin (count, get_lane_length (lane), modifier->steps);
        const int index = step_index (counter, length);
        modifier->apply (note, index);

        // A modifier whose name has no lane number still shapes the note but publishes no
        // position. Relaxed order is enough, as no other data is read on the strength of this
        // index.
        if (lane >= 0)
            lane_positions[(size_t) lane].store (index, std::memory_order_relaxed);
    }
}

// These numbers must agree with the order of sequencer_lane_names and with get_lane_size_param,
// where 3 has no size.
const std::vector<std::shared_ptr<PluginParam>>* Sequencer::lane_list (int lane) const
{
    switch (lane)
    {
        case 0: return &seq_trans;
        case 1: return &seq_dura;
        case 2: return &seq_prob;
        case 3: return &seq_step_on;
        case 4: return &seq_velo;
        default: return nullptr;
    }
}

const std::vector<std::shared_ptr<PluginParam>>& Sequencer::get_lane_values (const juce::String& lane_name) const
{
    static const std::vector<std::shared_ptr<PluginParam>> none;
    const auto* list = lane_list (sequencer_lane_number (lane_name));
    return list != nullptr ? *list : none;
}

std::shared_ptr<PluginParam> Sequencer::get_lane_size_param (const juce::String& lane_name) const
{
    switch (sequencer_lane_number (lane_name))
    {
        case 0: return seq_mod_size_transpose;
        case 1: return seq_mod_size_duration;
        case 2: return seq_mod_size_probability;
        case 4: return seq_mod_size_velocity;
        default: return nullptr;
    }
}

int Sequencer::get_lane_length (const juce::String& lane_name) const
{
    return get_lane_length (sequencer_lane_number (lane_name));
}

int Sequencer::get_lane_length (int lane) const noexcept
{
    return juce::isPositiveAndBelow (lane, num_lanes) ? lane_size_choices[(size_t) lane].number (max_steps) : max_steps;
}

// A second modifier of the same name replaces the first. The map has no lock, so this must not
// overlap a running apply_step_modifiers.
void Sequencer::register_modifier (std::shared_ptr<StepModifier> modifier)
{
    if (modifier != nullptr)
        lanes[modifier->name] = std::move (modifier);
}

std::shared_ptr<StepModifier> Sequencer::find_modifier (const juce::String& lane_name) const
{
    const auto found = lanes.find (lane_name);
    return found != lanes.end() ? found->second : nullptr;
}

} // namespace tessaron
