#pragma once

#include "foundation/signals/Signal.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/widgets/ValueSyncers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

/** The on/off switch with a text ("ON"/"OFF", or a fixed caption), drawn as text with an optional
    border and underline, or as a radio circle before the text. Buttons of one parent with the
    same non-zero `group_id` switch each other off. */
class TextToggleButton : public juce::ToggleButton, public Layoutable, public SyncableButton
{
public:
    explicit TextToggleButton (PluginUi* editor);
    ~TextToggleButton() override;

    void update_text();
    /** The state colour for the flags juce paints with. */
    juce::Colour state_colour (bool highlighted, bool down);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void buttonStateChanged() override;
    void resized() override;
    void on_params_changed() override;
    juce::String get_tooltip() override;

    float text_h = 0.9f;
    float draw_text = 1.0f;
    float draw_border = 0.0f;
    float border_strength = 3.0f;
    float draw_circle = 0.0f;
    float circle_thick = 0.05f;
    float circle_diam = 0.7f;
    float fix_text_clr = 0.0f;
    float underline = 0.0f;
    float underline_h = 0.1f;
    float group_id = 0.0f;
    float h_just = 0.0f;
    float v_just = 0.0f;
    juce::String text;
    juce::String on_text { "ON" };
    juce::String off_text { "OFF" };
    juce::String state;
    juce::String tooltip_off;
    NamedColour on_clr { "text_on" };
    NamedColour off_clr { "text_off" };
    NamedColour disabled_clr { "text_disabled" };
    NamedColour text_clr { "text_normal" };

    bool last_toggle_state = false;
    Signal<> on_state_changed { "TextToggleButton::on_state_changed" };
    Signal<bool> on_new_state { "TextToggleButton::on_new_state" };
    Signal<bool> on_toggle_changed;
};

/** The same switch drawn as a pill that is filled while on. */
class RoundedTextButton : public TextToggleButton
{
public:
    explicit RoundedTextButton (PluginUi* editor)
        : TextToggleButton (editor)
    {
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

/** The justification of a text for -1, 0 and 1 per axis (other values centre). */
juce::Justification text_justification (float h_just, float v_just);

} // namespace tessaron
