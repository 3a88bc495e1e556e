/*
 * Holds toggle buttons that differ mainly in how they draw their state: a ringed disc, an image, a
 * recoloured vector icon, a square with a text, and two blinking bars. The disc and the bars bind
 * to a parameter through SyncableButton, while the icon button announces its clicks through a
 * signal. Several colours are resolved late, during painting, because layout parameters may name
 * them after construction. The bars also run a timer, and their click handler has to tell a user's
 * click from a change made by the binding.
 */
#include "ui/widgets/buttons/ToggleButtons.h"

#include "ui/framework/kit/FramePainter.h"

#include <cmath>

namespace tessaron
{

namespace
{
bool is_unset (const NamedColour& c)
{
    // Only the name decides, so a copied colour stops counting as unset as soon as its source has
    // a name.
    return c.name == NamedColour::not_set;
}


/** The nearest integer, ties to even, of a value kept within what a rectangle can hold. */
int nearest (float v)
{
    return (int) std::nearbyint (juce::jlimit (-1.0e7f, 1.0e7f, std::isfinite (v) ? v : 0.0f));
}
} // namespace

// ------------------------------------------------------------------------------------------------

PointToggleButton::PointToggleButton (PluginUi* editor_ui)
    : juce::ToggleButton(),
      Layoutable (editor_ui, this, LayoutMargins {}),
      SyncableButton (this, this)
{
    setButtonText ({});
    add_float_param ("point_size", &point_size);
    add_float_param ("ring_thick", &ring_thick);
    add_string_param ("on_clr", &on_clr.name);
    add_string_param ("off_clr", &off_clr.name);
    add_string_param ("ring_on_clr", &ring_on_clr.name);
    add_string_param ("ring_off_clr", &ring_off_clr.name);
    add_string_param ("point_on_clr", &point_on_clr.name);
    add_string_param ("point_off_clr", &point_off_clr.name);
}

PointToggleButton::~PointToggleButton()
{
    Receiver::disconnect();
}

// The order matters: off_clr is settled first because the ring and point colours copy from it.
// With only on_clr given, all the others end up as on_clr. Filled colours have a name, so later
// calls leave them alone, even if on_clr changes afterwards.
void PointToggleButton::fill_unset_colours()
{
    if (is_unset (off_clr))
        off_clr = on_clr;
    if (is_unset (ring_on_clr))
        ring_on_clr = on_clr;
    if (is_unset (ring_off_clr))
        ring_off_clr = off_clr;
    // Reached with an unset colour only when on_clr and off_clr are both unset; the ring's on
    // colour is then the last resort.
    if (is_unset (ring_off_clr))
        ring_off_clr = ring_on_clr;
    if (is_unset (point_on_clr))
        point_on_clr = on_clr;
    if (is_unset (point_off_clr))
        point_off_clr = off_clr;
    if (is_unset (point_off_clr))
        point_off_clr = point_on_clr;
}

void PointToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    fill_unset_colours();

    const float t = std::isfinite (ring_thick) ? juce::jlimit (-10000.0f, 10000.0f, ring_thick) : 0.0f;
    // The stroke is centred on the ellipse's edge, so taking off one thickness keeps its outer
    // half inside. A 20 x 30 button with t = 2 gets D = 18 at x = 1 and y = 6.
    const float D = juce::jmin ((float) getWidth() - t, (float) getHeight() - t);

    if (D <= 0.0f)
        return;

    const float x = ((float) getWidth() - D) / 2.0f;
    const float y = ((float) getHeight() - D) / 2.0f;
    const bool on = getToggleState();

    g.setColour ((on ? point_on_clr : point_off_clr).colour());
    g.fillEllipse (x, y, D, D);

    if (t > 0.0f)
    {
        g.setColour ((on ? ring_on_clr : ring_off_clr).colour());
        g.drawEllipse (x, y, D, D, t);
    }
}

// ------------------------------------------------------------------------------------------------

ImageToggleButton::ImageToggleButton (PluginUi* editor_ui, juce::Image img, juce::Image on_img, float normal, float over,
                                      float down)
    : ImageActionButton (editor_ui, std::move (img), std::move (on_img), normal, over, down)
{
    setClickingTogglesState (true);
    // The press toggles (and tells the syncer) before the observer's mouse-down handlers run,
    // so they see the new state.
    setTriggeredOnMouseDown (true);
    add_float_param ("border_strength", &border_strength);
}

void ImageToggleButton::paint (juce::Graphics& g)
{
    // The image goes first, so the border lies on top of it.
    ImageActionButton::paint (g);

    if (border_strength > 0.0f)
    {
        const float side = (float) juce::jmin (getWidth(), getHeight());
        // Cut to whole pixels but at least 1: a side of 40 with strength 0.06 gives 2.4, so 2.
        const int thickness = (int) juce::jlimit (1.0f, 10000.0f, side * border_strength);
        g.setColour (last_overlay);
        g.drawRect (getLocalBounds(), thickness);
    }
}

// ------------------------------------------------------------------------------------------------

std::shared_ptr<juce::Drawable> make_power_icon()
{
    // The even-odd rule turns the two circles of the path into a ring: radius 46.5 with a hole of
    // radius 40. The separate disc of radius 30 shares their centre and leaves a gap of 10.
    static const char* svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\" width=\"100\" height=\"100\">"
                             "<path fill=\"#FFFFFF\" fill-rule=\"evenodd\" d=\""
                             "M 2.91 50 A 46.5 46.5 0 1 0 95.91 50 A 46.5 46.5 0 1 0 2.91 50 Z "
                             "M 9.41 50 A 40 40 0 1 0 89.41 50 A 40 40 0 1 0 9.41 50 Z\"/>"
                             "<circle cx=\"49.41\" cy=\"50\" r=\"30\" fill=\"#FFFFFF\"/>"
                             "</svg>";

    auto xml = juce::XmlDocument::parse (svg);
    // Parsing gives null for malformed text, so the result is tested before it is dereferenced.
    return xml != nullptr ? std::shared_ptr<juce::Drawable> (juce::Drawable::createFromSVG (*xml)) : nullptr;
}

SvgToggleButton::SvgToggleButton (PluginUi* editor_ui, std::shared_ptr<juce::Drawable> on_icon,
                                  std::shared_ptr<juce::Drawable> off)
    : SvgActionButton (editor_ui, std::move (on_icon)),
      off_icon (std::move (off))
{
    setClickingTogglesState (true);
    // A virtual call from the base constructor can't reach this override, and off_icon is filled
    // only after that constructor ends, so the images are built here.
    update_images();
}

SvgToggleButton::SvgToggleButton (PluginUi* editor_ui)
    : SvgActionButton (editor_ui, make_power_icon())
{
    setClickingTogglesState (true);
}

void SvgToggleButton::clicked()
{
    SvgActionButton::clicked();
    // juce flips the toggle state before it calls clicked, so this sends the new state.
    on_toggle_changed.emit (getToggleState());
}

void SvgToggleButton::update_images()
{
    // The two-icon set needs both drawables; with either one missing the base class builds the
    // images from its own.
    if (off_icon == nullptr || drawable == nullptr)
        return SvgActionButton::update_images();

    const auto off = off_clr.colour();
    const auto on = on_clr.colour();
    const auto disabled = disabled_clr.colour();

    auto normal = recoloured (*off_icon, off);
    auto over = recoloured (*off_icon, brighter (off));
    auto down = recoloured (*off_icon, brighter (off));
    auto disabled_off = recoloured (*off_icon, disabled);
    auto normal_on = recoloured (*drawable, on);
    auto over_on = recoloured (*drawable, brighter (on));
    auto down_on = recoloured (*drawable, brighter (on));
    auto disabled_on = recoloured (*drawable, disabled);

    // The first four images serve the off state and the last four the on state, each in the order
    // normal, over, down, disabled.
    setImages (normal.get(), over.get(), down.get(), disabled_off.get(), normal_on.get(), over_on.get(), down_on.get(),
               disabled_on.get());
}

// ------------------------------------------------------------------------------------------------

SquarePowerButton::SquarePowerButton (PluginUi* editor_ui)
    : TextToggleButton (editor_ui)
{
    // Replaces the named default of the base class, so that paintButton can tell whether the
    // layout gave a text colour.
    text_clr = NamedColour (NamedColour::not_set);
    add_float_param ("text_y_offset", &text_y_offset);
}

void SquarePowerButton::paintButton (juce::Graphics& g, bool, bool)
{
    // The caption is text alone: this replaces any on_text or off_text that update_text put in.
    // juce repaints only if the string differs, so setting it while painting starts no endless
    // repaint.
    setButtonText (text);

    const float W = (float) getWidth();
    const float H = (float) getHeight();
    const float S = juce::jmin (W, H);
    // Without a text the square's cell is centred; with one it sits at the top left and the text
    // starts at its right edge. For 100 x 20, S = 20 and q = 14, so the square starts at 3 and the
    // text gets x = 20 and a width of 80.
    const juce::Point<float> cell = text.isEmpty() ? juce::Point<float> ((W - S) / 2.0f, (H - S) / 2.0f) : juce::Point<float>();
    const float q = S * square_size;
    const juce::Rectangle<float> square (cell.x + (S - q) / 2.0f, cell.y + (S - q) / 2.0f, q, q);

    const bool on = getToggleState();
    NamedColour& used = on ? on_clr : off_clr;
    g.setColour (used.colour());

    if (on)
        g.fillRect (square);
    else
        g.drawRect (square, juce::jlimit (0.0f, 10000.0f, border_strength));

    // An unset text colour takes the colour of the state at the first paint. It then has a name,
    // so later toggles leave it as it is.
    if (text_clr.name == NamedColour::not_set)
        text_clr = used;

    g.setColour (text_clr.colour());
    g.setFont (usable_font_height (S * text_h));
    g.drawFittedText (text,
                      juce::Rectangle<int> (nearest (S), nearest (cell.y - S * text_y_offset / 10.0f),
                                            nearest (juce::jmax (W - S, 0.0f)), nearest (S)),
                      juce::Justification::centredLeft, 10, 0.0f);
}

// ------------------------------------------------------------------------------------------------

PauseToggleButton::PauseToggleButton (PluginUi* editor_ui)
    : juce::ToggleButton(),
      Layoutable (editor_ui, this, LayoutMargins {}),
      SyncableButton (this, this)
{
    setButtonText ({});
    add_float_param ("block_w", &block_w);
    add_string_param ("on_clr", &on_clr.name);
    add_string_param ("blink_on_clr", &blink_on_clr.name);
    add_string_param ("blink_off_clr", &blink_off_clr.name);
    start_blinking();
}

PauseToggleButton::~PauseToggleButton()
{
    stopTimer();
    Receiver::disconnect();
}

void PauseToggleButton::start_blinking()
{
    // A rate below 1 stops the timer, which keeps zero out of the division; 16 gives a tick every
    // 62 ms.
    if (timer_rate < 1)
        stopTimer();
    else
        startTimer (1000 / timer_rate);
}

void PauseToggleButton::clicked()
{
    // The framework also calls this when the binding sets the state: only a user's click
    // restarts the blinking.
    if (binding || (syncer != nullptr && syncer->writing))
        return;

    const bool on = getToggleState();
    // Resetting both makes each start of the blinking look alike: it begins with blink_off_clr and
    // a full period.
    tick_counter = 0;
    blink_phase = ! on;

    if (on)
    {
        start_blinking();
    }
    else
    {
        stopTimer();
        repaint();
    }

    _on_state_changed.emit (on);
}

void PauseToggleButton::sync (std::shared_ptr<PluginParam> p, juce::UndoManager* undo_manager)
{
    // The flag is up while the base class binds, so a clicked() caused by taking over the
    // parameter's value returns at once.
    ScopedFlag scope (binding);
    SyncableButton::sync (std::move (p), undo_manager);
}

void PauseToggleButton::timerCallback()
{
    if (! getToggleState())
        return;

    ++tick_counter;

    // Only a change of phase changes the picture.
    if (tick_counter > blink_period)
    {
        // With a period of 8 the first flip comes on tick 9 and leaves 1 in the counter; the next
        // ones follow every 8 ticks, about half a second at 62 ms.
        blink_phase = ! blink_phase;
        tick_counter -= blink_period;
        repaint();
    }
}

juce::Colour PauseToggleButton::current_colour (bool highlighted)
{
    auto colour = ! getToggleState() ? on_clr.colour() : blink_phase ? blink_on_clr.colour() : blink_off_clr.colour();
    return highlighted ? brighter (colour) : colour;
}

void PauseToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();
    // Each bar's width is a fraction of the whole: at W = 50 and 0.4 the bars are 20 wide with a
    // gap of 10 between them.
    const float d = std::isfinite (block_w) ? juce::jlimit (-1.0e7f, 1.0e7f, W * block_w) : 0.0f;

    g.setColour (current_colour (highlighted));
    g.fillRect (0.0f, 0.0f, d, H);
    g.fillRect (W - d, 0.0f, d, H);
}

} // namespace tessaron
