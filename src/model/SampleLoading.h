#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tessaron
{

class TheModel;

/** How the oscillator and filter pages load wavetables and resonator samples into the state and
    walk the model's browsers. Message thread. */
namespace SampleLoading
{
/** Loads an audio or image file as the state's wavetable (an image also becomes the watched
        source link). False when the file could not be made into a table; true for a file that is
        neither audio nor image, which loads nothing. */
bool load_wavetable_file (TheModel& model, const juce::File& file);

/** A picked or dropped file: loaded, then its surroundings listed by the wavetable browser. */
bool open_wavetable_file (TheModel& model, const juce::File& file);

/** Loads the wavetable after (or before) the named one in the browser's listing, stepping on
        past files that fail to load; false when none loads. */
bool step_wavetable (TheModel& model, bool forward, const juce::String& name);

/** Trains both resonator channels from an audio file as one undoable step and makes its stem
        the browser's current name; false for a file that is not audio. */
bool load_resonator_file (TheModel& model, const juce::File& file);

/** A picked or dropped file: loaded, then its folder listed by the resonator browser. */
bool open_resonator_file (TheModel& model, const juce::File& file);

/** Loads the resonator after (or before) the browser's current one, stepping on past files
        that fail to load; false when none loads. */
bool step_resonator (TheModel& model, bool forward);

//==============================================================================
// The same loads as the model's background job: the file is read, imported or trained beside
// the message thread, and the result is stored in the state on the message thread. Each
// takes the files to try in order and stops at the first that loads; a file that is neither
// audio nor picture (for a resonator: not audio) ends the walk with nothing changed.
// `on_failure` (file, reason) is called for each file that failed, `on_loaded` for the one
// that loaded, then `on_finished` whatever the outcome; all on the message thread and only
// while the model lives. While another job runs nothing starts: the message line says so and
// the answer is false.

using FailureReport = std::function<void (const juce::File&, const juce::String&)>;
using LoadReport = std::function<void (const juce::File&)>;

bool start_wavetable_load (TheModel& model, const juce::Array<juce::File>& files, FailureReport on_failure, LoadReport on_loaded,
                           std::function<void()> on_finished = nullptr);

bool start_resonator_load (TheModel& model, const juce::Array<juce::File>& files, FailureReport on_failure, LoadReport on_loaded,
                           std::function<void()> on_finished = nullptr);

/** What the message line says when a load is asked for while the named job runs. */
juce::String busy_text (const juce::String& job_name);
} // namespace SampleLoading

} // namespace tessaron
