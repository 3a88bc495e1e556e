#pragma once

#include <juce_core/juce_core.h>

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
} // namespace SampleLoading

} // namespace tessaron
