/*
 * Keeps a toggle button's caption, colours and signals in step with its toggle state. The
 * constructor binds the layout parameters to the fields; on_params_changed then applies the start
 * state and refreshes the caption. Each juce state change runs buttonStateChanged first and the
 * onStateChange handler after it, so the caption is already current when on_toggle_changed goes
 * out. Painting reads the same fields and the button text, with state_colour choosing the main
 * colour; the rounded variant replaces only the painting.
 */
#include "ui/widgets/buttons/TextToggleButton.h"

#include "ui/framework/kit/FramePainter.h"
#include "ui/widgets/buttons/ActionButtons.h"

#include <cmath>

namespace tessaron
{

juce::Justification text_justification (float h_just, float v_just)
{
    int flags = h_just == -1.0f ? juce::Justification::left
              : h_just == 1.0f  ? juce::Justification::right
                                : juce::Justification::horizontallyCentred;
    flags |= v_just == -1.0f ? juce::Justification::top
           : v_just == 1.0f  ? juce::Justification::bottom
                             : juce::Justification::verticallyCentred;
    return juce::Justification (flags);
}

TextToggleButton::TextToggleButton (PluginUi* editor_ui)
    : juce::ToggleButton(),
      Layoutable (editor_ui, this, LayoutMargins {}),
      SyncableButton (this, this)
{
    add_float_param ("text_h", &text_h);
    add_float_param ("draw_text", &draw_text);
    add_float_param ("draw_border", &draw_border);
    add_float_param ("border_strength", &border_strength);
    add_float_param ("draw_circle", &draw_circle);
    add_float_param ("circle_thick", &circle_thick);
    add_float_param ("circle_diam", &circle_diam);
    add_float_param ("fix_text_clr", &fix_text_clr);
    add_float_param ("underline", &underline);
    add_float_param ("underline_h", &underline_h);
    add_float_param ("group_id", &group_id);
    add_float_param ("h_just", &h_just);
    add_float_param ("v_just", &v_just);
    add_string_param ("text", &text);
    add_string_param ("on_text", &on_text);
    add_string_param ("off_text", &off_text);
    add_string_param ("state", &state);
    add_string_param ("tooltip_off", &tooltip_off);
    add_string_param ("on_clr", &on_clr.name);
    add_string_param ("off_clr", &off_clr.name);
    add_string_param ("disabled_clr", &disabled_clr.name);
    add_string_param ("text_clr", &text_clr.name);

    last_toggle_state = getToggleState();
    on_toggle_changed.emit (last_toggle_state);

    // juce calls this for hover and press changes too. Comparing with last_toggle_state lets only
    // a real flip through to on_toggle_changed.
    onStateChange = [this] {
        if (getToggleState() != last_toggle_state)
        {
            last_toggle_state = getToggleState();
            on_toggle_changed.emit (last_toggle_state);
        }
    };

    update_text();
}

TextToggleButton::~TextToggleButton()
{
    // Done here, while the signals and the other members still exist; they are destroyed after
    // this body.
    Receiver::disconnect();
}

void TextToggleButton::update_text()
{
    // A fixed text wins over the on/off pair, so on_text and off_text count only while text is
    // empty.
    setButtonText (text.isNotEmpty() ? text : getToggleState() ? on_text : off_text);
}

void TextToggleButton::buttonStateChanged()
{
    update_text();

    // on_new_state is the fallback: it goes out only when emitting on_state_changed returned
    // false. Both can follow a mere hover.
    if (! on_state_changed.emit())
        on_new_state.emit (getToggleState());
}

void TextToggleButton::resized()
{
    // The id arrives as a float. The limit keeps the cast inside the range of int, and a
    // non-finite value becomes 0, which juce takes as no group.
    const float id = std::isfinite (group_id) ? juce::jlimit (-2.0e9f, 2.0e9f, group_id) : 0.0f;
    setRadioGroupId ((int) id);
}

void TextToggleButton::on_params_changed()
{
    // A bound button shows its parameter: the layout's start state applies only before binding,
    // so a rebuild never overwrites what the user set.
    if (state == "on" && syncer == nullptr)
        setToggleState (true, juce::sendNotificationSync);

    // Needed even when the toggle state stays as it was, since the caption texts themselves may
    // have changed.
    update_text();
}

juce::String TextToggleButton::get_tooltip()
{
    // tooltip_off applies only while the button is off; without it both states share the tooltip
    // or the generated sentence.
    if (getToggleState() || tooltip_off.isEmpty())
        return tooltip.isNotEmpty() ? tooltip : "Button state is set to: " + getButtonText();

    return tooltip_off;
}

juce::Colour TextToggleButton::state_colour (bool highlighted, bool down)
{
    if (! isEnabled())
        return disabled_clr.colour();

    // A held button takes the brightened colour of the opposite state, while a hovered one
    // brightens its own.
    if (getToggleState())
        return down ? brighter (off_clr.colour()) : highlighted ? brighter (on_clr.colour()) : on_clr.colour();

    return down ? brighter (on_clr.colour()) : highlighted ? brighter (off_clr.colour()) : off_clr.colour();
}

void TextToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto c = state_colour (highlighted, down);
    const float W = (float) getWidth();
    const float H = (float) getHeight();
    g.setColour (c);

    if (draw_circle > 0.5f)
    {
        // The ring's stroke is centred on its path, so insetting by t keeps it inside the height.
        // With H = 20 and the default factors, t = 1 and D = 18; the disc is 12.6 wide and starts
        // at 1 + 2.7 = 3.7.
        const float t = H * circle_thick;
        const float D = H - 2.0f * t;

        if (draw_text > 0.5f)
        {
            if (fix_text_clr > 0.5f)
                g.setColour (text_clr.colour());

            g.setFont (usable_font_height (H * text_h));
            g.drawFittedText (getButtonText(),
                              juce::Rectangle<int> (layout_int (H + 2.0f), 0, layout_int (juce::jmax (W - H - 2.0f, 0.0f)),
                                                    layout_int (H)),
                              juce::Justification::centredLeft, 10, 0.0f);
        }

        // The caption may have switched the brush to text_clr, so the state colour is set again
        // for the disc.
        g.setColour (c);
        const float d = D * circle_diam;
        g.fillEllipse (t + (D - d) / 2.0f, t + (D - d) / 2.0f, d, d);

        g.setColour (getToggleState() ? off_clr.colour() : c);
        g.drawEllipse (t, t, D, D, t);
    }
    else
    {
        if (draw_border > 0.0f)
        {
            // The strength is a fraction of the shorter side, cut to whole pixels but at least 1:
            // 0.12 of 20 gives 2, and 0.02 of 20 still gives 1.
            const float thickness = std::floor (juce::jlimit (1.0f, 10000.0f, juce::jmin (W, H) * border_strength));
            g.drawRect (getLocalBounds().toFloat(), thickness);
        }

        if (draw_text > 0.5f)
        {
            g.setFont (usable_font_height (H * text_h));
            g.drawFittedText (getButtonText(), juce::Rectangle<int> (0, 0, layout_int (W), layout_int (H)),
                              text_justification (h_just, v_just), 10, 0.0f);
        }

        if (underline > 0.0f && getToggleState())
        {
            // Measured with the font set for the caption above. The bar is a tenth of the width
            // longer than the text and centred; with H = 20 and underline_h = 0.1 it starts at 18
            // and is 2 high.
            const float tw = g.getCurrentFont().getStringWidthFloat (getButtonText());
            const float u = tw + 0.1f * W;
            g.fillRect ((W - u) / 2.0f, (1.0f - underline_h) * H, u, H - (1.0f - underline_h) * H);
        }
    }

    paint_frame (*this, g, *this);
}

void RoundedTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();

    if (getToggleState())
    {
        auto fill = on_clr.colour();
        if (highlighted || down)
            fill = brighter (fill);

        g.setColour (fill);
        // A corner radius of half the height makes the ends semicircles.
        g.fillRoundedRectangle (0.0f, 0.0f, W, H, H / 2.0f);
        g.setColour (text_clr.colour());
    }
    else
    {
        auto colour = off_clr.colour();
        if (highlighted || down)
            colour = brighter (colour);

        // Left set for the caption below, which is all that is drawn while off.
        g.setColour (colour);
    }

    g.setFont (usable_font_height (H * text_h));
    g.drawFittedText (getButtonText(), juce::Rectangle<int> (0, 0, layout_int (W), layout_int (H)),
                      text_justification (h_just, v_just), 10, 0.0f);
}

} // namespace tessaron
