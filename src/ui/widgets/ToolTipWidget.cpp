/*
 * Polls for the component under the mouse and copies its tooltip into the label's text. Each tick
 * takes one branch: no component, or one that is not Layoutable, clears the line, while another
 * window, a background process or a held mouse button leaves it as it is. last_source remembers
 * where the text came from, so it can be reread during a drag.
 */
#include "ui/widgets/ToolTipWidget.h"

namespace tessaron
{

ToolTipWidget::ToolTipWidget (PluginUi* editor_ui, juce::PropertySet* global_settings)
    : TextLabel (editor_ui, ""),
      settings (global_settings)
{
    component_under_mouse = [] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(); };
    is_foreground = [] { return juce::Process::isForegroundProcess(); };
    is_mouse_button_down = [] { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); };
    startTimer (100);
}

ToolTipWidget::~ToolTipWidget()
{
    stopTimer();
}

void ToolTipWidget::timerCallback()
{
    auto* c = component_under_mouse ? component_under_mouse() : nullptr;

    if (c == nullptr)
    {
        last_source = nullptr;
        set_text ("");
    }
    else if (c->getTopLevelComponent() != getTopLevelComponent())
    {
        // the mouse is over another window: the last text stays
    }
    else if (is_foreground && ! is_foreground())
    {
    }
    else if (is_mouse_button_down && is_mouse_button_down())
    {
        // no following the mouse during a drag
        if (reread_requested && last_source != nullptr)
            if (auto* source = dynamic_cast<Layoutable*> (last_source.getComponent()))
                set_text (source->get_tooltip());
    }
    else if (auto* layoutable = dynamic_cast<Layoutable*> (c))
    {
        // A component blocked by a modal one neither replaces nor clears the current text.
        if (! c->isCurrentlyBlockedByAnotherModalComponent())
        {
            set_text (layoutable->get_tooltip());
            // A safe pointer, so it turns null if the component is deleted before a later reread.
            last_source = c;
        }
    }
    else
    {
        last_source = nullptr;
        set_text ("");
    }

    // A request lasts for one tick, whether or not a branch used it.
    reread_requested = false;
}

void ToolTipWidget::paint (juce::Graphics& g)
{
    const bool show = settings == nullptr || settings->getBoolValue ("SHOW_TOOLTIPS", true);

    if (text.isNotEmpty() && show)
        TextLabel::paint (g);
    else if (text.toUpperCase().contains ("TOOLTIPS"))
        TextLabel::paint (g);
}

} // namespace tessaron
