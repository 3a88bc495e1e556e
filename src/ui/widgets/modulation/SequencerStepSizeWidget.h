#pragma once

#include "params/PluginParam.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessaron
{

class VoskUndoManager;

/** Shows one sequencer parameter as a number (or its choice text) and changes it by a vertical
    drag (dragging down raises it) or the mouse wheel. A drag is one undo step "change seq size
    values" and one host gesture from press to release; each wheel step is a host gesture of its
    own. Without a parameter it draws nothing and ignores the mouse. */
class SequencerStepSizeWidget : public juce::Component, public Layoutable
{
public:
    static constexpr const char* undo_name = "change seq size values";

    SequencerStepSizeWidget (PluginUi* editor, std::shared_ptr<PluginParam> param);
    ~SequencerStepSizeWidget() override;

    /** Limits the shown number to n from now on; repaints when n is new. */
    void set_max_value (int n);

    /** The text paint draws: the choice text or the rounded value, limited to max_value. */
    juce::String shown_text() const;
    /** The leading integer of the choice text at the current index; 0 without one. */
    int shown_number() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    NamedColour selected_clr { "shade6" };
    NamedColour value_clr { "shade4" };
    NamedColour border_clr { "shade0" };
    float mouse_wheel_factor = 0.2f;
    float mouse_drag_factor = 20.0f;
    float text_h_just = 1.0f;
    float text_v_just = 0.0f;
    float text_height = 1.0f;
    float border_thick = 0.0f;
    juce::String border_style { "none" };

    std::shared_ptr<PluginParam> param;
    juce::NormalisableRange<float> range;
    juce::Rectangle<float> area;
    int max_value = 16;
    bool clamp_to_max = false;
    bool dragging = false;
    float drag_start_y = -1.0f;
    float drag_start_value = -1.0f;

    /** Where the drag's undo step goes: the editor's instance's undo manager (none on a bare
        editor). */
    VoskUndoManager* undo_manager = nullptr;

private:
    bool in_area (juce::Point<float> p) const;
    /** When the shown number passes max_value, sets the choice 16 - max_value (within the
        choices); answers whether it did. The caller holds the gesture. */
    bool apply_limit();
    bool limit_needed() const;
    void write (float value01);
};

} // namespace tessaron
