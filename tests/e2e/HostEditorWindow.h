#pragma once

// What the end-to-end cases that drive the bundle's editor through the X server share: the
// host's frame around the editor, the settings that make it draw in software, and the screen
// kept as an artefact.

#include "XInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessaron::test
{

/** The host's frame around the editor, at the top left of the screen. */
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::AudioProcessorEditor& e);
    ~HostWindow() override;

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    juce::AudioProcessorEditor& editor;
};

/** Writes the instrument's settings file under the user data folder with "DISABLE_OPEN_GL" on:
    software drawing takes the same input paths, and its frames come sooner. */
bool ask_for_software_drawing (const juce::File& user_data_folder);

/** The screen's area from the top left, read back from the X server and kept as
    test-artefacts/e2e/NAME.png. */
void keep_screen (XInput& input, int width, int height, const juce::String& name);

} // namespace tessaron::test
