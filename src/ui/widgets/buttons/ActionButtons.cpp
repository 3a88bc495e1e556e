/*
 * Implements the clickable buttons of the interface: recoloured vector symbols, bitmaps with
 * overlays, texts, and symbols drawn from lines and bars. Each class joins a JUCE button with the
 * layout and parameter-binding bases, and the constructors register addresses of fields under
 * keywords, so a field may change after construction and is read again when images are refreshed
 * or the button is painted. Clicks made by code first emit the observer's press signal and then go
 * to JUCE. Handlers of these signals may delete the button, so a safe pointer is tested before
 * members are touched again.
 */
#include "ui/widgets/buttons/ActionButtons.h"

#include "ui/framework/kit/FramePainter.h"
#include "ui/framework/kit/ResourceImage.h"

#include <cmath>

namespace tessaron
{

// ------------------------------------------------------------------------------------------------

SvgActionButton::SvgActionButton (PluginUi* editor_ui, const void* svg_data, size_t svg_size)
    : SvgActionButton (editor_ui, svg_data != nullptr && svg_size > 0
                                      ? parse_binary_drawable (svg_data, svg_size, "SvgActionButton")
                                      : std::shared_ptr<juce::Drawable>())
{
}

// The symbol may be empty, as it is when the other constructor gets no data; the button then works
// without images.
SvgActionButton::SvgActionButton (PluginUi* editor_ui, std::shared_ptr<juce::Drawable> symbol)
    : juce::DrawableButton (juce::String(), juce::DrawableButton::ImageFitted),
      Layoutable (editor_ui, this, LayoutMargins {}),
      SyncableButton (this, this),
      drawable (std::move (symbol))
{
    init();
}

SvgActionButton::~SvgActionButton()
{
    // Disconnects in the destructor body, while the members still exist; the base destructors run
    // only after those are gone.
    Receiver::disconnect();
}

void SvgActionButton::init()
{
    setEdgeIndent (3);
    add_string_param ("on_clr", &on_clr.name);
    add_string_param ("off_clr", &off_clr.name);
    add_string_param ("disabled_clr", &disabled_clr.name);
    add_string_param ("tooltip_off", &tooltip_off);

    // Emits the current toggle state on any state callback outside hovering, not just when the
    // toggle flips. Receivers must therefore cope with the same value several times in a row.
    onStateChange = [this] {
        if (getState() != juce::Button::buttonOver)
            on_toggle_state_change.emit (getToggleState());
    };

    // Called from the constructor, so this class's version runs even if a subclass overrides it.
    // An override first gets its turn on a later call, such as the one in resized().
    update_images();
}

std::unique_ptr<juce::Drawable> SvgActionButton::recoloured (const juce::Drawable& source, juce::Colour colour)
{
    // Works on a copy because the source must keep its white: once replaced, there would be
    // nothing left to recolour for the next state.
    auto copy = source.createCopy();
    copy->replaceColour (juce::Colours::white, colour);
    return copy;
}

void SvgActionButton::update_images()
{
    if (drawable == nullptr)
        return;

    const auto off = off_clr.colour();
    const auto on = on_clr.colour();
    auto normal = recoloured (*drawable, off);
    auto over = recoloured (*drawable, brighter (off));
    // A press shows the brightened colour of the opposite toggle state, previewing where the click
    // leads; down_on does the same with the off colour.
    auto down = recoloured (*drawable, brighter (on));
    auto disabled = recoloured (*drawable, disabled_clr.colour());
    auto normal_on = recoloured (*drawable, on);
    auto over_on = recoloured (*drawable, brighter (on));
    auto down_on = recoloured (*drawable, brighter (off));

    // JUCE copies the drawables it is given, so the local ones may go at the end of this function.
    // Both toggle states share one disabled image.
    setImages (normal.get(), over.get(), down.get(), disabled.get(), normal_on.get(), over_on.get(), down_on.get(),
               disabled.get());
}

void SvgActionButton::mouseDown (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<SvgActionButton> alive (this);

    // A true result means a receiver has handled the press: JUCE then never sees it and
    // after_click is not emitted. The safe pointer is tested after the emit, since a receiver may
    // have deleted the button.
    if (on_click.emit (getToggleState(), e) || alive == nullptr)
        return;

    juce::DrawableButton::mouseDown (e);

    if (alive != nullptr)
        after_click.emit (getToggleState());
}

void SvgActionButton::resized()
{
    juce::DrawableButton::resized();

    // Installing images may resize the button again: that nested resize only fits the symbol.
    if (updating)
        return;

    // The images are drawables, fitted to any size by the button: they are made again only when
    // a colour they are made in has changed since.
    const std::array<juce::Colour, 3> colours { off_clr.colour(), on_clr.colour(), disabled_clr.colour() };
    // Only colours are compared. Code that replaces the drawable has to call update_images()
    // itself, because a resize will not notice the new symbol.
    if (images_made && colours == images_made_in)
        return;

    // Must be set before the images are installed: images_made is still unset at that point on the
    // first pass, so a nested resize would otherwise start the same work again.
    ScopedFlag scope (updating);
    update_images();
    images_made_in = colours;
    images_made = true;
}

void SvgActionButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Draws the frame alone; the symbol is a child component of the button and paints itself.
    paint_frame (*this, g, *this);
}

void SvgActionButton::triggerClick()
{
    juce::Component::SafePointer<SvgActionButton> alive (this);
    observer._on_mouse_down.emit();

    // JUCE posts this click as a message, so the press handlers above have finished before it
    // arrives.
    if (alive != nullptr)
        juce::DrawableButton::triggerClick();
}

juce::String SvgActionButton::get_tooltip()
{
    // The off text applies only while the button is off and such a text is set; otherwise the
    // general tooltip is used.
    return getToggleState() || tooltip_off.isEmpty() ? tooltip : tooltip_off;
}

// ------------------------------------------------------------------------------------------------

ImageActionButton::ImageActionButton (PluginUi* editor_ui, juce::Image img, float normal, float over, float down)
    : juce::ImageButton (juce::String()),
      Layoutable (editor_ui, this, LayoutMargins {}),
      SyncableButton (this, this),
      image (std::move (img)),
      opacity_normal (normal),
      opacity_over (over),
      opacity_down (down)
{
    register_common();
}

ImageActionButton::ImageActionButton (PluginUi* editor_ui, juce::Image img, juce::Image on_img, float normal, float over,
                                      float down)
    : ImageActionButton (editor_ui, std::move (img), normal, over, down)
{
    // A valid second image also switches on the toggle-dependent choices in current_overlay() and
    // update(); without it the toggle state changes neither picture nor overlay.
    on_image = std::move (on_img);
    add_string_param ("hoover_clr", &hoover_clr.name);
    add_string_param ("hoover_off_clr", &hoover_off_clr.name);
}

ImageActionButton::~ImageActionButton()
{
    Receiver::disconnect();
}

void ImageActionButton::register_common()
{
    add_float_param ("opacity_normal", &opacity_normal);
    add_float_param ("opacity_over", &opacity_over);
    add_float_param ("opacity_down", &opacity_down);
    add_string_param ("on_clr", &on_clr.name);
    add_string_param ("off_clr", &off_clr.name);
    add_string_param ("tooltip_off", &tooltip_off);
}

juce::Colour ImageActionButton::current_overlay()
{
    const bool with_on_image = on_image.isValid();
    auto overlay = (with_on_image && getToggleState() ? on_clr : off_clr).colour();

    // Hovering replaces the toggle colour only if hoover_clr is set. hoover_off_clr is a
    // refinement of it: it is consulted only inside this branch, and only for a button that has a
    // second image and is off.
    if (observer.hovered.get() && hoover_clr.name != "invisible")
    {
        overlay = hoover_clr.colour();

        if (with_on_image && ! getToggleState() && hoover_off_clr.name != "invisible")
            overlay = hoover_off_clr.colour();
    }

    return overlay;
}

void ImageActionButton::update()
{
    const auto chosen = on_image.isValid() && getToggleState() ? on_image : image;
    const auto overlay = current_overlay();

    // This runs on each paint, and setImages asks for a repaint, so without the early return
    // painting would keep requesting itself. The stored opacities start at -1, which no opacity
    // from 0 to 1 matches, so the first call gets through.
    if (chosen == last_image && overlay == last_overlay && last_opacities[0] == opacity_normal
        && last_opacities[1] == opacity_over && last_opacities[2] == opacity_down)
        return;

    // The leading flags keep the button's size and scale the image into it with its proportions.
    // The closing zero threshold lets transparent pixels take clicks too.
    setImages (false, true, true, chosen, opacity_normal, overlay, chosen, opacity_over, overlay, chosen, opacity_down, overlay,
               0.0f);
    last_image = chosen;
    last_overlay = overlay;
    last_opacities[0] = opacity_normal;
    last_opacities[1] = opacity_over;
    last_opacities[2] = opacity_down;
}

void ImageActionButton::paint (juce::Graphics& g)
{
    // Refreshing first lets hover, toggle and colour changes show in this very paint. The frame
    // comes before the button's own painting and so lies beneath the image.
    update();
    paint_frame (*this, g, *this);
    juce::Button::paint (g);
}

void ImageActionButton::resized()
{
    juce::ImageButton::resized();
    update();
}

void ImageActionButton::triggerClick()
{
    juce::Component::SafePointer<ImageActionButton> alive (this);
    observer._on_mouse_down.emit();

    if (alive != nullptr)
        juce::ImageButton::triggerClick();
}

juce::String ImageActionButton::get_tooltip()
{
    return getToggleState() || tooltip_off.isEmpty() ? tooltip : tooltip_off;
}

// ------------------------------------------------------------------------------------------------

TextActionButton::TextActionButton (PluginUi* editor_ui, const juce::String& initial_text)
    : juce::TextButton (initial_text),
      Layoutable (editor_ui, this, LayoutMargins {}),
      SyncableButton (this, this),
      text (initial_text)
{
    add_string_param ("text", &text);
    add_float_param ("text_h", &text_h);
    add_float_param ("draw_border", &draw_border);
    add_float_param ("border_strength", &border_strength);
    add_string_param ("text_clr", &text_clr.name);
    add_string_param ("disabled_clr", &disabled_clr.name);
    add_string_param ("back_clr", &back_clr.name);
}

TextActionButton::~TextActionButton()
{
    Receiver::disconnect();
}

void TextActionButton::set_text (const juce::String& new_text)
{
    text = new_text;
    setButtonText (text);
}

void TextActionButton::resized()
{
    // The registered text field can be written without set_text(), and JUCE draws its own copy.
    // This brings the two together; a direct write shows no earlier than the next resize.
    setButtonText (text);
}

void TextActionButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.fillAll (back_clr.colour());

    juce::Colour colour;
    if (isEnabled())
    {
        colour = text_clr.colour();
        // JUCE reports a pressed button as highlighted too, so a press is brightened twice and
        // stands out from hovering.
        if (highlighted)
            colour = brighter (colour);
        if (down)
            colour = brighter (colour);
    }
    else
    {
        colour = disabled_clr.colour();
    }

    g.setColour (colour);

    // The number acts as a switch: any value above 0 draws the border, and border_strength alone
    // sets its width.
    if (draw_border > 0.0f)
        g.drawRect (getLocalBounds().toFloat(), juce::jlimit (0.0f, 10000.0f, border_strength));

    // The font follows the button's height: 20 pixels with the default text_h of 0.9 ask for 18.
    // The text may wrap to ten lines, and the zero below selects JUCE's default limit for
    // squeezing it.
    g.setFont (usable_font_height ((float) getHeight() * text_h));
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 10, 0.0f);

    paint_frame (*this, g, *this);
}

void TextActionButton::triggerClick()
{
    juce::Component::SafePointer<TextActionButton> alive (this);
    observer._on_mouse_down.emit();

    // Unlike the other buttons here, this one also reports a left press. The pointer is tested
    // again after each signal, as either may delete the button.
    if (alive != nullptr)
        observer._on_left_mouse_down.emit();

    if (alive != nullptr)
        juce::TextButton::triggerClick();
}

// ------------------------------------------------------------------------------------------------

SymbolActionButton::SymbolActionButton (PluginUi* editor_ui)
    : juce::TextButton (juce::String()),
      Layoutable (editor_ui, this, LayoutMargins {}),
      SyncableButton (this, this)
{
}

SymbolActionButton::~SymbolActionButton()
{
    Receiver::disconnect();
}

void SymbolActionButton::triggerClick()
{
    juce::Component::SafePointer<SymbolActionButton> alive (this);
    observer._on_mouse_down.emit();

    if (alive != nullptr)
        juce::TextButton::triggerClick();
}

juce::Colour SymbolActionButton::state_colour (NamedColour& normal, NamedColour& hovered, NamedColour& pressed, bool highlighted,
                                               bool down)
{
    // Pressed has to be tested first: JUCE passes highlighted as true during a press as well, so
    // the hover colour would otherwise win.
    if (down)
        return pressed.colour();
    if (highlighted)
        return hovered.colour();
    return normal.colour();
}

juce::Rectangle<float> symbol_square (const juce::Component& button, float h_just, float v_just)
{
    auto area = button.getLocalBounds();
    return justify_square_in_rect (area, h_just, v_just).toFloat();
}

namespace
{
/** The stroke thickness of a symbol: a percentage of the square's side. */
float symbol_thickness (juce::Rectangle<float> square, float thick)
{
    // A square of side 50 with thick 20 gives a stroke of 10. A non-finite result becomes 0,
    // because jlimit would let a NaN through to the path code.
    const float t = square.getWidth() / 100.0f * thick;
    return std::isfinite (t) ? juce::jlimit (0.0f, 10000.0f, t) : 0.0f;
}
} // namespace

PrevActionButton::PrevActionButton (PluginUi* editor_ui)
    : SymbolActionButton (editor_ui)
{
    add_float_param ("h_just", &h_just);
    add_float_param ("v_just", &v_just);
    add_float_param ("thick", &thick);
    add_string_param ("active_clr", &active_clr.name);
    add_string_param ("hover_clr", &hover_clr.name);
    add_string_param ("clicked_clr", &clicked_clr.name);
}

// Runs from the top right to the centre and back to the bottom right. For a square of 100 at the
// origin and a stroke of 20 the points are (90, 10), (50, 50) and (90, 90); the inset of half a
// stroke keeps the slanted ends inside the square.
juce::Path PrevActionButton::make_arrow_path (juce::Rectangle<float> r, float t)
{
    juce::Path path;
    path.startNewSubPath (r.getX() + r.getWidth() - t / 2.0f, r.getY() + t / 2.0f);
    path.lineTo (r.getCentreX(), r.getCentreY());
    path.lineTo (r.getX() + r.getWidth() - t / 2.0f, r.getY() + r.getHeight() - t / 2.0f);
    return path;
}

// The mirror image, with (10, 10), (50, 50) and (10, 90) for the same square. The inherited
// paintButton() calls this virtual method, so colours, thickness and frame are shared.
juce::Path NextActionButton::make_arrow_path (juce::Rectangle<float> r, float t)
{
    juce::Path path;
    path.startNewSubPath (r.getX() + t / 2.0f, r.getY() + t / 2.0f);
    path.lineTo (r.getCentreX(), r.getCentreY());
    path.lineTo (r.getX() + t / 2.0f, r.getY() + r.getHeight() - t / 2.0f);
    return path;
}

void PrevActionButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Returns before the frame as well, so a disabled button leaves no outline behind.
    if (! isEnabled())
        return;

    g.setColour (state_colour (active_clr, hover_clr, clicked_clr, highlighted, down));
    const auto square = symbol_square (*this, h_just, v_just);
    const float t = symbol_thickness (square, thick);
    // The mitred joint gives the chevron a sharp tip, and butt caps end the stroke at the path's
    // points, which the inset in make_arrow_path() counts on.
    g.strokePath (make_arrow_path (square, t),
                  juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    paint_frame (*this, g, *this);
}

RemoveActionButton::RemoveActionButton (PluginUi* editor_ui)
    : SymbolActionButton (editor_ui)
{
    add_float_param ("h_just", &h_just);
    add_float_param ("v_just", &v_just);
    add_float_param ("thick", &thick);
    add_string_param ("cross_clr", &cross_clr.name);
}

void RemoveActionButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (! isEnabled())
        return;

    g.setColour (state_colour (cross_clr, hoovered_clr, clicked_clr, highlighted, down));
    const auto r = symbol_square (*this, h_just, v_just);
    const float t = symbol_thickness (r, thick);
    // The diagonals run from corner to corner of the square, without the inset that the arrows
    // use.
    g.drawLine (r.getX(), r.getY(), r.getRight(), r.getBottom(), t);
    g.drawLine (r.getRight(), r.getY(), r.getX(), r.getBottom(), t);
    paint_frame (*this, g, *this);
}

BurgerMenuButton::BurgerMenuButton (PluginUi* editor_ui)
    : SymbolActionButton (editor_ui)
{
    add_string_param ("normal_clr", &normal_clr.name);
    add_string_param ("hoovered_clr", &hoovered_clr.name);
    // A second spelling for the same field: both keywords write one name, so the one applied last
    // wins.
    add_string_param ("hoover_clr", &hoovered_clr.name);
    add_string_param ("clicked_clr", &clicked_clr.name);
}

void BurgerMenuButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (! isEnabled())
        return;

    g.setColour (state_colour (normal_clr, hoovered_clr, clicked_clr, highlighted, down));
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float s = juce::jmin (w, h);
    const float x0 = (w - s) / 2.0f;
    const float y0 = (h - s) / 2.0f;

    // Splits the square into five equal bands and fills the first, third and fifth. At 40 by 20, s
    // is 20 and x0 is 10, so bars 4 high start at y 0, 8 and 16, and the last ends exactly at the
    // bottom edge.
    for (int k = 0; k < 3; ++k)
        g.fillRect (x0, y0 + (float) k * 0.4f * s, s, 0.2f * s);
}

} // namespace tessaron
