#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tessaron
{

class Sequencer;

/** The note one sequencer step builds; the lanes change it before it is sent. */
struct SeqNote
{
    int note = 60;
    float velocity = 1.0f;
    float duration = 1.0f; // in steps
    bool on = true;
};

/** The lane names by lane number: "pitch", "duration", "probability", "state", "velocity". */
const juce::StringArray& sequencer_lane_names();

/** The lane number of a name, -1 for another name. */
int sequencer_lane_number (const juce::String& name);

/** "75 %" for 0.755: the whole percent, cut, not rounded. */
juce::String percent_value_to_text (float value);

/** The note name of a transposition of 0..11 semitones, "C+12" for the octave, the number above
    12, nothing below 0. */
juce::String pitch_value_to_text (float value);

/** One lane of the step sequencer: a value per step, reloaded from the sequencer before every
    step, applied to the note of the step. */
class StepModifier
{
public:
    StepModifier (juce::String lane_name, int num_steps);
    virtual ~StepModifier() = default;

    StepModifier (const StepModifier&) = delete;
    StepModifier& operator= (const StepModifier&) = delete;

    /** Changes the note by the value at index; an index past the values counts as described by
        each lane. */
    virtual void apply (SeqNote& note, int index) = 0;

    /** Reloads the values through the function the sequencer gave; nothing without one. */
    void refresh (Sequencer& sequencer);

    juce::String name;
    int steps;
    std::function<void (Sequencer&)> refresher;
    std::function<juce::String (float)> value_to_text { percent_value_to_text };
};

/** A lane with one value of type T per step. */
template <typename T>
class StepValues : public StepModifier
{
public:
    StepValues (const juce::String& lane_name, int num_steps, T initial)
        : StepModifier (lane_name, num_steps),
          values ((size_t) juce::jmax (0, num_steps), initial)
    {
    }

    /** The value at index, or the given one past the end. */
    T value_or (int index, T otherwise) const noexcept
    {
        return juce::isPositiveAndBelow (index, (int) values.size()) ? values[(size_t) index] : otherwise;
    }

    std::vector<T> values;
};

class PitchModifier final : public StepValues<int>
{
public:
    explicit PitchModifier (int num_steps);
    void apply (SeqNote& note, int index) override;
};

class DurationModifier final : public StepValues<float>
{
public:
    explicit DurationModifier (int num_steps);
    void apply (SeqNote& note, int index) override;
};

class ProbabilityModifier final : public StepValues<float>
{
public:
    /** Draws from the sequencer's generator, which lives as long as the sequencer. */
    ProbabilityModifier (int num_steps, juce::Random& random);
    void apply (SeqNote& note, int index) override;

    juce::Random& random;
};

class StateModifier final : public StepValues<std::uint8_t>
{
public:
    explicit StateModifier (int num_steps);
    void apply (SeqNote& note, int index) override;
};

class VelocityModifier final : public StepValues<float>
{
public:
    explicit VelocityModifier (int num_steps);
    void apply (SeqNote& note, int index) override;
};

// Each makes its lane with every value at its initial value, gives it the function that reloads
// it from the sequencer and registers it there under its name.
std::shared_ptr<PitchModifier> make_pitch_modifier (int num_steps, Sequencer& sequencer);
std::shared_ptr<DurationModifier> make_duration_modifier (int num_steps, Sequencer& sequencer);
std::shared_ptr<ProbabilityModifier> make_probability_modifier (int num_steps, Sequencer& sequencer);
std::shared_ptr<StateModifier> make_state_modifier (int num_steps, Sequencer& sequencer);
std::shared_ptr<VelocityModifier> make_velocity_modifier (int num_steps, Sequencer& sequencer);

} // namespace tessaron
