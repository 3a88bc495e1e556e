#pragma once

#include "ui/widgets/TextLabel.h"
#include "ui/framework/SharedTicker.h"

#include <functional>

namespace tessaron
{

/** The editor's tooltip line: the tooltip of the laid-out component under the mouse, in one line
    instead of a pop-up. Shown while the "SHOW_TOOLTIPS" setting is on (default on); texts
    naming TOOLTIPS stay visible when it is off, so the switch's own hint can still be read. */
class ToolTipWidget : public TextLabel, public TickedTimer
{
public:
    /** settings may be null (then tooltips show); it is not owned. */
    ToolTipWidget (PluginUi* editor, juce::PropertySet* settings);
    ~ToolTipWidget() override;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    /** Set by a page that changed a tooltip that may be showing: the next tick rereads it even
        while a mouse button is held. */
    bool reread_requested = false;

    /** What the tick asks of the desktop; tests replace them. */
    std::function<juce::Component*()> component_under_mouse;
    std::function<bool()> is_foreground;
    std::function<bool()> is_mouse_button_down;

private:
    juce::PropertySet* settings = nullptr;
    juce::Component::SafePointer<juce::Component> last_source;
};

} // namespace tessaron
