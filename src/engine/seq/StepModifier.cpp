/*
 * Shapes the notes of a step sequencer through five lanes, each holding one value per step. A make
 * function builds a lane, gives it a function that copies values out of the sequencer and
 * registers it there. refresh runs that function and apply reads the copy to change one SeqNote,
 * so refresh has to come first for a step to use current values. Pitch adds, duration and velocity
 * scale, and probability and state can only switch a note off.
 */
#include "engine/seq/StepModifier.h"

#include "engine/seq/Sequencer.h"

#include <cstdio>

namespace tessaron
{

// The order fixes the lane numbers, and each constructor picks its name by position, so moving an
// entry renames lanes.
const juce::StringArray& sequencer_lane_names()
{
    static const juce::StringArray names { "pitch", "duration", "probability", "state", "velocity" };
    return names;
}

int sequencer_lane_number (const juce::String& name)
{
    return sequencer_lane_names().indexOf (name);
}

juce::String percent_value_to_text (float value)
{
    return juce::String ((int) (value * 100.0f)) + " %";
}

juce::String pitch_value_to_text (float value)
{
    // An octave up says so: "C" alone would read as no transposition.
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "C+12" };
    const int i = (int) value;

    // The float is tested as well as the index: -0.5 truncates to 0 and would read as C.
    if (value < 0.0f || i < 0)
        return {};

    // Fractions are cut, so 7.9 gives G and 12.5 still gives C+12.
    if (i <= 12)
        return names[i];

    char text[32];
    std::snprintf (text, sizeof (text), "%g", (double) value);
    return text;
}

StepModifier::StepModifier (juce::String lane_name, int num_steps)
    : name (std::move (lane_name)),
      steps (num_steps)
{
}

void StepModifier::refresh (Sequencer& sequencer)
{
    if (refresher)
        refresher (sequencer);
}

PitchModifier::PitchModifier (int num_steps)
    : StepValues<int> (sequencer_lane_names()[0], num_steps, 0)
{
    value_to_text = pitch_value_to_text;
}

void PitchModifier::apply (SeqNote& note, int index)
{
    note.note += value_or (index, 0);
}

DurationModifier::DurationModifier (int num_steps)
    : StepValues<float> (sequencer_lane_names()[1], num_steps, 0.5f)
{
}

void DurationModifier::apply (SeqNote& note, int index)
{
    // With the default duration of 1 step, a value of 0.5 gives half a step; an index past the
    // values gives 0.
    note.duration *= value_or (index, 0.0f);
}

ProbabilityModifier::ProbabilityModifier (int num_steps, juce::Random& random_)
    : StepValues<float> (sequencer_lane_names()[2], num_steps, 1.0f),
      random (random_)
{
}

void ProbabilityModifier::apply (SeqNote& note, int index)
{
    // Drawn on every step, so that a seeded generator gives the same run whatever the values.
    // A draw of exactly 0 must not let a step of probability 0 through.
    const float r = random.nextFloat();

    // The draw is below 1, so probability 1 always passes; at 0.25 a draw of 0.2 keeps the note
    // and one of 0.25 drops it.
    if (value_or (index, 0.0f) <= r)
        note.on = false;
}

StateModifier::StateModifier (int num_steps)
    : StepValues<std::uint8_t> (sequencer_lane_names()[3], num_steps, 1)
{
}

void StateModifier::apply (SeqNote& note, int index)
{
    // The old state is kept in the test so that a note another lane switched off stays off.
    note.on = note.on && value_or (index, 0) != 0;
}

VelocityModifier::VelocityModifier (int num_steps)
    : StepValues<float> (sequencer_lane_names()[4], num_steps, 0.75f)
{
}

void VelocityModifier::apply (SeqNote& note, int index)
{
    note.velocity *= value_or (index, 0.0f);
}

namespace
{
// The reloading function holds the lane weakly: a lane that is gone is simply skipped.
template <typename Modifier, typename Read>
std::shared_ptr<Modifier> register_lane (std::shared_ptr<Modifier> modifier, Sequencer& sequencer, Read read)
{
    // The lane owns this function, so a shared pointer captured in it would keep the lane alive
    // forever.
    std::weak_ptr<Modifier> weak = modifier;

    modifier->refresher = [weak, read] (Sequencer& s) {
        // steps must not exceed the size of values, since the writes are unchecked.
        if (auto lane = weak.lock())
            for (int i = 0; i < lane->steps; ++i)
                lane->values[(size_t) i] = read (s, i);
    };

    sequencer.register_modifier (modifier);
    return modifier;
}

template <typename Modifier, typename Read>
std::shared_ptr<Modifier> make_lane (int num_steps, Sequencer& sequencer, Read read)
{
    return register_lane (std::make_shared<Modifier> (num_steps), sequencer, read);
}
} // namespace

std::shared_ptr<PitchModifier> make_pitch_modifier (int num_steps, Sequencer& sequencer)
{
    return make_lane<PitchModifier> (num_steps, sequencer, [] (Sequencer& s, int i) { return s.get_transpose (i); });
}

std::shared_ptr<DurationModifier> make_duration_modifier (int num_steps, Sequencer& sequencer)
{
    return make_lane<DurationModifier> (num_steps, sequencer, [] (Sequencer& s, int i) { return s.get_duration (i); });
}

std::shared_ptr<ProbabilityModifier> make_probability_modifier (int num_steps, Sequencer& sequencer)
{
    // Built directly because its constructor also takes the sequencer's generator, which make_lane
    // does not pass.
    return register_lane (std::make_shared<ProbabilityModifier> (num_steps, sequencer.random), sequencer,
                          [] (Sequencer& s, int i) { return s.get_probability (i); });
}

std::shared_ptr<StateModifier> make_state_modifier (int num_steps, Sequencer& sequencer)
{
    return make_lane<StateModifier> (num_steps, sequencer,
                                     [] (Sequencer& s, int i) { return (std::uint8_t) (s.get_step_on (i) ? 1 : 0); });
}

std::shared_ptr<VelocityModifier> make_velocity_modifier (int num_steps, Sequencer& sequencer)
{
    return make_lane<VelocityModifier> (num_steps, sequencer, [] (Sequencer& s, int i) { return s.get_velocity (i); });
}

} // namespace tessaron
