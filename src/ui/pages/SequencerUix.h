#pragma once

#include "ui/framework/Uix.h"

#include <juce_events/juce_events.h>

namespace tessaron
{

/** The sequencer page. It belongs to the sequencer widget, which builds a kit of its own
    ("sequencer_widget") and hands it in: every id the page looks up resolves in that kit, never
    in the editor's main kit. */
class SequencerUix : public TheUixBase,
                     public juce::Timer
{
public:
    SequencerUix (PluginUi& editor, UiKit* kit);
    ~SequencerUix() override;

    UiKit& get_kit() override;

    void timerCallback() override {}

    UiKit* kit = nullptr;
};

} // namespace tessaron
