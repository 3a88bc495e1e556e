#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tessaron
{

/** What the voice grid reads of the synthesiser, on the message thread: the number of voices,
    each voice's published state (0 free, 1 playing, 2 releasing; atomic loads of what the audio
    thread writes) and the polyphony limit. */
struct VoiceActivitySource
{
    std::function<int()> voice_count;
    std::function<int (int)> voice_state;
    std::function<int()> polyphony_limit;
};

/** A grid of dots, one per voice: playing, releasing, free, or beyond the polyphony limit.
    Polls every 100 ms and repaints only when a state changed or `force_refresh` is set. */
class VoiceActivity : public juce::Component, public Layoutable, public TickedTimer
{
public:
    VoiceActivity (PluginUi* editor, VoiceActivitySource source);
    ~VoiceActivity() override;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    NamedColour active_clr { "active_voice_clr" };
    NamedColour inactive_clr { "inactive_voice_clr" };
    NamedColour semiactive_clr { "semiactive_voice_clr" };
    NamedColour disabled_clr { "disabled_voice_clr" };
    float n_rows = 2.0f;
    float n_cols = 12.0f;
    float space = 0.5f;

    /** Set by a page (the polyphony choice changed): the next tick repaints regardless. */
    bool force_refresh = false;

    using Snapshot = std::vector<int>;
    std::shared_ptr<const Snapshot> published() const { return states; }

private:
    /** The voices' states now, into a vector whose room is reused. */
    void read_states (Snapshot& into) const;

    VoiceActivitySource source;
    std::shared_ptr<const Snapshot> states;
    /** The states a tick reads, compared with the published ones before anything is made: a
        tick with nothing changed takes nothing from the heap. */
    Snapshot reading;
};

} // namespace tessaron
