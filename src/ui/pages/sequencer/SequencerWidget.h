#pragma once

#include "ui/framework/layout/DeferredContent.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/kit/UiKit.h"

#include <juce_events/juce_events.h>

#include <array>
#include <memory>

namespace tessaron
{

class Sequencer;
class SequencerUix;

/** The step-sequencer panel of the sequencer tab: builds its own kit "sequencer_widget" from the
    layout text around its five pre-registered widgets (the pitch lane's step modifier and the
    four lane step sizes), binds it, owns its page and every 50 ms recolours the per-step widgets
    of the lanes whose play position moved.

    The editor's panel is built when its tab is first shown (see DeferredContent). Its page is
    made at once all the same: the page's links to the model (the running step counter of the
    HOLD mode) work whether the panel is shown or not; its widgets join once they exist. */
class SequencerWidget : public H_Layout, public DeferredContent, private TickedTimer
{
public:
    static constexpr int num_lanes = 5;

    enum class Build { at_once, on_first_show };

    SequencerWidget (PluginUi& editor, std::shared_ptr<Sequencer> sequencer, Build build = Build::at_once);
    ~SequencerWidget() override;

    /** Colours every lane whose play position moved since its last pass, or every lane when
        forced. */
    void update_step_colours (bool force);

    /** The per-step widget ids of a lane's step n (1..16) that the colouring pass writes. */
    static juce::String step_widget_id (const juce::String& lane, int n);

    std::unique_ptr<UiKit> kit;
    std::shared_ptr<Sequencer> sequencer;
    std::shared_ptr<SequencerUix> page;
    std::array<int, num_lanes> last_positions;
    /** How many lanes the colouring passes recoloured so far (an idle lane costs none). */
    int lanes_coloured = 0;

private:
    void build_content() override;
    void timerCallback() override { update_step_colours (false); }
    void create_page();
    void on_kit_built();
    void on_kit_built_widgets();
    void colour_lane (int lane, int position);

    PluginUi& ui;
};

} // namespace tessaron
