#pragma once

#include "support/SilentProcessor.h"

#include "foundation/app/TheLog.h"
#include "support/TempFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tessaron::test
{

/** A logger of the test's own over a fresh file: every line the code under test writes lands
    there while it lives. */
struct LogCapture
{
    TempFolder temp;
    juce::File file = temp / "log.txt";
    std::unique_ptr<TheLog> logger = std::make_unique<TheLog> (file, "Test Host");

    juce::StringArray lines() const
    {
        juce::StringArray result;
        result.addLines (file.loadFileAsString());
        result.removeEmptyStrings();
        return result;
    }

    int count_containing (const juce::String& text) const
    {
        int n = 0;
        for (const auto& line : lines())
            n += line.contains (text) ? 1 : 0;
        return n;
    }

    /** The lines that contain the text, in order. */
    juce::StringArray lines_containing (const juce::String& text) const
    {
        juce::StringArray result;
        for (const auto& line : lines())
            if (line.contains (text))
                result.add (line);
        return result;
    }
};

/** A silent processor that owns a few host parameters, enough for a parameter state. */
using TestProcessor = SilentProcessor;

/** The host parameters of the tests: plain defaults 0.25 ("gain"), 1.1913 (the skewed attack)
    and 0.2 (the sustain). */
inline juce::AudioProcessorValueTreeState::ParameterLayout make_test_layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f));

    juce::NormalisableRange<float> attack (0.0f, 10.0f);
    attack.setSkewForCentre (2.0f);
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "z00_main_adsr_A", 1 }, "Main Adsr Attack",
                                                             attack, attack.convertFrom0to1 (0.4f)));

    juce::NormalisableRange<float> sustain (0.0f, 1.0f);
    sustain.setSkewForCentre (0.2f);
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "z00_main_adsr_S", 1 }, "Main Adsr Sustain",
                                                             sustain, 0.2f));
    return layout;
}

} // namespace tessaron::test
