#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/Syncable.h"
#include "ui/widgets/sliders/SliderStyle.h"
#include "ui/widgets/ValueSyncers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessaron
{

/** The one slider of the editor: a framework slider drawn entirely by its style, placed by the
    layout, bound to a parameter through a SliderSyncer and repainted by the shared ticker's
    33 ms tick whenever the value or its modulation moved. */
class SliderWidget : public juce::Slider, public Layoutable, public Syncable
{
public:
    static constexpr int refresh_period_ms = SharedTicker::period_ms;

    /** With a prototype style the widget keeps a clone of it and prepares that. */
    SliderWidget (PluginUi* editor, std::shared_ptr<ISliderStyle> prototype);
    ~SliderWidget() override;

    /** Takes ownership of the style and destroys the previous one; the caller prepares it. */
    void set_style (ISliderStyle* new_style);

    void sync (std::shared_ptr<PluginParam> param, juce::UndoManager* undo_manager) override;

    /** Keeps the syncer when it is already bound to this value object. */
    void bind_value (std::shared_ptr<FloatValue> value, juce::UndoManager* undo_manager);

    /** Drawn from the centre: the parameter's bipolar flag, or pan_like without a parameter. */
    bool is_bipolar() const;

    bool allows_parent_drag() override { return false; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void valueChanged() override;
    juce::String getTextFromValue (double value) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Sets the value as a user edit: one gesture and one undo step when bound. */
    void set_value_as_gesture (double plain);

    /** How often the timer asked for a repaint. */
    int timer_repaints = 0;

    std::shared_ptr<ISliderStyle> style;
    bool selected = false;
    std::shared_ptr<SliderSyncer> syncer;
    std::shared_ptr<PluginParam> param;
    float last_value01 = -1.0f;
    float last_modulated01 = -1.0f;
    float grab_size = 0.02f;
    float with_frame = 0.0f;
    float pan_like = 0.0f;
    NamedColour grab_clr { "bar_slider_grab" };
    NamedColour slider_back_clr { "bar_slider_back" };
    NamedColour bar_clr { "bar_slider_val" };
    NamedColour selected_clr { "slider_selected" };
    NamedColour selected_txt_clr { "slider_selected_text" };
    Signal<> _on_value_changed { "" };
    float reverse_x = -1.0f;
    float reverse_y = -1.0f;
    /** Above 0.5: a left click that does not drag sets the value where it lands along the
        style's bar (left to right, or bottom to top when upright), as one user edit. A drag
        moves the value by its distance as before. */
    float click_to_value = 0.0f;

    /** The shared ticker's call while bound: repaints when the value or its modulation moved. */
    void refresh_tick();

private:
    float modulated01() const;

    // What the last tick that read the value saw: the value's store count and the mono
    // modulation offset. While both hold, the value and its modulation have not moved.
    uint32_t tick_count = 0;
    float tick_offset = 0.0f;
    bool tick_counted = false;
};

} // namespace tessaron
