/*
 * Shows one entry out of a list and lets a press change it, with the drawing and the press
 * handling left to an exchangeable style. The list and index come from a parameter while a syncer
 * exists, and from the widget's own fields otherwise; the getters hide that difference from the
 * styles. A press goes from the observer to the style, which steps or opens a menu, and both end
 * in set_index, which stores, repaints and emits. Layout keys write straight into members of the
 * widget and of its style, so on_params_changed must remove a style's keys before that style is
 * released.
 */
#include "ui/widgets/buttons/ChoiceWidget.h"

#include "ui/framework/kit/FramePainter.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/kit/ResourceImage.h"
#include "ui/widgets/uix/UixBase.h"

#include <cmath>

namespace tessaron
{

// The keys are bound to the addresses of members. For colours only the name is bound, and the
// colour itself is looked up when painting. An initial style lasts through on_params_changed only
// if style_name is empty or equals its name().
ChoiceWidget::ChoiceWidget (PluginUi* editor_ui, std::shared_ptr<IChoiceStyle> initial_style)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      Syncable (static_cast<Layoutable&> (*this)),
      style (std::move (initial_style))
{
    add_string_param ("style", &style_name);
    add_string_param ("dot_on_clr", &dot_on_clr.name);
    add_string_param ("dot_off_clr", &dot_off_clr.name);
    add_string_param ("text_clr", &text_clr.name);
    add_string_param ("text_off_clr", &text_off_clr.name);
    add_string_param ("label_grayout_clr", &grayout_clr.name);
    add_float_param ("text_h", &text_h);
    add_float_param ("text_w", &text_w);
    add_float_param ("dot_area_h", &dot_area_h);
    add_float_param ("dot_size", &dot_size);
    add_float_param ("as_switch", &as_switch);

    setWantsKeyboardFocus (true);
    observer._on_mouse_down.connect (this, [this] { on_mouse_press(); });
}

ChoiceWidget::~ChoiceWidget()
{
    // The connected slots capture this, so they are cut before the members they use are torn down.
    Receiver::disconnect();
    syncer.reset();
}

void ChoiceWidget::sync (std::shared_ptr<PluginParam> p, juce::UndoManager* undo_manager)
{
    // A null parameter changes nothing: an earlier binding or own list stays in place.
    if (p == nullptr)
        return;

    own_choices.clear();
    own_index = 0;
    param = p;
    synced_param = p;
    sync_id = p->def.id;

    // A non-null syncer is what makes is_bound() true, so from here on the list and index are read
    // from the parameter. The slot ignores the value it is given because painting reads it again.
    syncer = std::make_shared<FloatValueSyncer> (p->value, undo_manager);
    syncer->_on_float_value_changed.connect_async (this, [this] (float) { repaint(); });

    if (p->def.description.isNotEmpty())
        set_tooltip (p->def.description);

    repaint();
}

const juce::StringArray& ChoiceWidget::active_list() const
{
    // Returns a reference into the parameter or into own_choices, so it must not be held across a
    // sync or set_choices; show_choice_menu takes a copy for that reason.
    return is_bound() && param != nullptr ? param->def.choices : own_choices;
}

int ChoiceWidget::get_index() const
{
    if (! is_bound() || param == nullptr)
        return own_index;

    // The clamp comes before the cast because converting a float outside the range of int is
    // undefined. A value of 2.7 gives 2, 1e9 gives 1000000, and a NaN or infinity gives 0. The
    // result may still lie outside the list, which get_choice_text handles.
    const float plain = param->value->get_value();
    // A choice's plain value is its index; a value between two entries belongs to the lower.
    return std::isfinite (plain) ? (int) juce::jlimit (-1.0e6f, 1.0e6f, plain) : 0;
}

void ChoiceWidget::set_index (int i)
{
    // The index is not checked against the list here; callers wrap it or take it from a menu
    // entry.
    if (is_bound())
        syncer->set_value_with_gesture ((float) i);
    else
        own_index = i;

    // The syncer keeps its own writes from coming back as a change: the new entry is drawn here.
    repaint();
    // Sent last, after the store, and also when the index equals the old one.
    _on_choice_changed.emit();
}

juce::String ChoiceWidget::get_choice_text (int i) const
{
    const auto& list = active_list();
    // An index below zero or past the end gives an empty string instead of reading outside the
    // list.
    return juce::isPositiveAndBelow (i, list.size()) ? list[i] : juce::String();
}

int ChoiceWidget::get_num_choices() const
{
    return active_list().size();
}

bool ChoiceWidget::has_choices() const
{
    // A bound widget counts as having choices even if its parameter lists none, so code that
    // divides by the number of entries has to test that number itself.
    return is_bound() || ! own_choices.isEmpty();
}

void ChoiceWidget::set_choices (const juce::StringArray& list)
{
    // Dropping the syncer is what unbinds the widget; param is kept, and the switch mode tests
    // still look at it.
    syncer.reset();
    own_choices = list;
    own_index = 0;
}

juce::String ChoiceWidget::get_current_text() const
{
    // The placeholder is for an unbound, empty widget only. A bound one whose index is out of
    // range shows empty text.
    if (! is_bound() && own_choices.isEmpty())
        return "???";

    return get_choice_text (get_index());
}

bool ChoiceWidget::in_switch_mode() const
{
    // Layout numbers are floats, so anything above 0.5 counts as on.
    return as_switch > 0.5f && param != nullptr && param->def.choices.size() == 2;
}

bool ChoiceWidget::switch_is_on() const
{
    return param != nullptr && param->value->get_value01() > 0.5f;
}

NamedColour& ChoiceWidget::text_colour()
{
    if (in_switch_mode() && ! switch_is_on())
        return text_off_clr;

    return text_clr;
}

void ChoiceWidget::paint (juce::Graphics& g)
{
    paint_frame (*this, g, *this);

    // The style is null until on_params_changed makes one, or when style_name is unknown; the red
    // fill makes that visible.
    if (style != nullptr)
        style->paint (g, *this);
    else
        g.fillAll (juce::Colour (NamedColour::missing_red));

    paint_frame (*this, g, *this);
}

void ChoiceWidget::resized()
{
    if (style != nullptr)
        style->set_bounds (*this, getLocalBounds().toFloat());
}

std::unique_ptr<juce::AccessibilityHandler> ChoiceWidget::createAccessibilityHandler()
{
    return std::make_unique<ChoiceAccessibilityHandler> (*this);
}

void ChoiceWidget::on_params_changed()
{
    // Rebuilds only when the name differs, so other layout changes keep the style object and its
    // settings. With an unknown name the style stays null and creation is tried again on the next
    // call.
    if (style_name.isNotEmpty() && (style == nullptr || style->name() != style_name))
    {
        // The keys of the old style point into it: they go with it.
        for (const auto& key : style_param_names)
        {
            // The list does not record which map a key came from, so both are tried; removing a
            // key that is absent does nothing.
            float_params.remove (key);
            string_params.remove (key);
        }
        style_param_names.clear();

        style = make_choice_style (style_name);

        if (style != nullptr)
        {
            style->prepare (*this);

            // The keys present before registration are noted so that only the new ones are
            // recorded as the style's. A key the widget already owned, such as "text_h", is thus
            // never removed with a style.
            juce::StringArray before;
            for (juce::HashMap<juce::String, float*>::Iterator it (float_params); it.next();)
                before.add (it.getKey());
            for (juce::HashMap<juce::String, juce::String*>::Iterator it (string_params); it.next();)
                before.add (it.getKey());

            style->register_params (*this);

            for (juce::HashMap<juce::String, float*>::Iterator it (float_params); it.next();)
                if (! before.contains (it.getKey()))
                    style_param_names.add (it.getKey());
            for (juce::HashMap<juce::String, juce::String*>::Iterator it (string_params); it.next();)
                if (! before.contains (it.getKey()))
                    style_param_names.add (it.getKey());

            // The new style has missed earlier resized() calls, so it is given the current bounds
            // now.
            style->set_bounds (*this, getLocalBounds().toFloat());
        }
    }

    if (style != nullptr)
        style->load_resources();
}

void ChoiceWidget::on_mouse_press()
{
    if (has_choices() && style != nullptr)
        style->mouse_down (editor, *this);
}

// ------------------------------------------------------------------------------------------------

ChoiceAccessibilityHandler::ChoiceAccessibilityHandler (ChoiceWidget& widget)
    : juce::AccessibilityHandler (widget, juce::AccessibilityRole::toggleButton,
                                  juce::AccessibilityActions().addAction (
                                      juce::AccessibilityActionType::press,
                                      [this] {
    // Runs on a press, after construction, when choice is already set. The test for an empty list
    // also prevents a modulo by zero below.
    const int n = choice.get_num_choices();
    if (n <= 0)
        return;
    // Wraps at the end: with three entries, index 2 gives (2 + 1) % 3 = 0.
    choice.set_index ((choice.get_index() + 1) % n);
    ++value_changes_posted;
    notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
                                      })),
choice (widget)
{
}

juce::String ChoiceAccessibilityHandler::getTitle() const
{
    return choice.getTitle();
}

juce::String ChoiceAccessibilityHandler::getDescription() const
{
    return choice.get_choice_text (choice.get_index());
}

// ------------------------------------------------------------------------------------------------

std::shared_ptr<IChoiceStyle> make_choice_style (const juce::String& name)
{
    // Each name here must equal the name() of the style it makes; otherwise on_params_changed
    // would see a mismatch and rebuild the style on every call.
    if (name == "default")
        return std::make_shared<DefaultChoiceStyle>();
    if (name == "arrow")
        return std::make_shared<ArrowChoiceStyle>();
    if (name == "qx4")
        return std::make_shared<Qx4ChoiceStyle>();
    return {};
}

void show_choice_menu (juce::Component* root, ChoiceWidget& widget)
{
    juce::PopupMenu menu;
    // The menu is shown asynchronously and the widget may be deleted before an entry is picked;
    // the weak pointer then turns the pick into a no-op.
    juce::Component::SafePointer<ChoiceWidget> weak (&widget);
    const auto entries = widget.active_list();

    for (int i = 0; i < entries.size(); ++i)
        menu.addItem (entries[i], [weak, i] {
            if (auto* alive = weak.getComponent())
                alive->set_index (i);
        });

    // When the seam is set it receives the filled menu and the native pop-up below is not opened.
    if (auto& seam = UixBase::menu_display_seam())
        return seam (menu, &widget, 1);

    // Item height follows the root, for example 20 pixels for a root 600 high; without a root the
    // 0 leaves the height to the menu's default.
    const int item_height = root != nullptr ? root->getHeight() / 30 : 0;
    const auto options =
        juce::PopupMenu::Options().withTargetComponent (&widget).withDeletionCheck (widget).withStandardItemHeight (item_height);
    menu.showMenuAsync (root != nullptr ? UixBase::fit_menu_in (options, menu, *root) : options);
}

namespace
{
void step_or_menu (juce::Component* root, ChoiceWidget& widget)
{
    if (juce::ModifierKeys::currentModifiers.isRightButtonDown())
        return show_choice_menu (root, widget);

    // The count can be zero for a bound parameter without entries, so it is tested before the
    // modulo.
    const int n = widget.get_num_choices();
    if (n > 0)
        widget.set_index ((widget.get_index() + 1) % n);
}

/** A font height in pixels that the framework can lay out: at least 2, never past what any
        screen shows. */


bool drawable_value (float v)
{
    // The limit of 1e7 is far below the largest int, about 2.1e9, which leaves room for rounding
    // and added sizes.
    return std::isfinite (v) && std::abs (v) <= 1.0e7f;
}

void paint_dots (juce::Graphics& g, ChoiceWidget& widget, float row_left_for_width, float top, float cell, float width,
                 bool greyed)
{
    // Each entry gets a square cell, and the row of cells is centred in the width. With width 100,
    // cell 10, three entries and dot_size 0.5, d is 5 and m is 2.5; the row starts at 35, so the
    // dots sit at x 37.5, 47.5 and 57.5.
    const int n = widget.get_num_choices();
    const int k = widget.get_index();
    const float d = cell * widget.dot_size;
    const float m = (cell - d) / 2.0f;

    for (int i = 0; i < n; ++i)
    {
        // If the index matches no entry, every dot has the off colour; greying out overrides both
        // colours.
        auto colour = (i == k ? widget.dot_on_clr : widget.dot_off_clr).colour();
        if (greyed)
            colour = widget.grayout_clr.colour();

        // The renderer rounds a shape's bounds to integer pixels; geometry past any screen
        // (a layout number of 1e12) would overflow them, so such a dot is not drawn.
        const float x = (float) i * cell + row_left_for_width + (width - (float) n * cell) / 2.0f + m;
        const float y = top + m;
        if (! drawable_value (x) || ! drawable_value (y) || ! drawable_value (x + d) || ! drawable_value (y + d))
            continue;

        g.setColour (colour);
        g.fillEllipse (x, y, d, d);
    }
}
} // namespace

void DefaultChoiceStyle::paint (juce::Graphics& g, ChoiceWidget& widget)
{
    const float W = (float) widget.getWidth();
    const float H = (float) widget.getHeight();
    const bool as_switch = widget.in_switch_mode();
    // Switch mode has no dot row, so the text takes the full height. Otherwise, with H 50 and
    // dot_area_h 0.2, the text gets the upper 40 pixels and the dots start at y 40 in cells of 10.
    // The jmax calls keep heights from going negative for fractions outside 0 to 1.
    const float h = as_switch ? 0.0f : widget.dot_area_h;
    const float t = juce::jmax (H - H * h, 0.0f);
    const float y0 = (1.0f - h) * H;
    const float u = juce::jmax (H - y0, 0.0f);
    const bool greyed = widget.find_greyed_out_ancestor();

    g.setColour (greyed ? widget.grayout_clr.colour() : widget.text_colour().colour());
    g.setFont (usable_font_height (t * widget.text_h));
    g.drawFittedText (widget.get_current_text(), juce::Rectangle<int> (0, 0, (int) W, layout_int (t)),
                      juce::Justification::centred, 10, 0.0f);

    if (! as_switch && widget.has_choices())
        paint_dots (g, widget, 0.0f, y0, u, W, greyed);
}

void DefaultChoiceStyle::mouse_down (juce::Component* root, ChoiceWidget& widget)
{
    step_or_menu (root, widget);
}

void ArrowChoiceStyle::register_params (Layoutable& target)
{
    target.add_float_param ("border_thick", &border_thick);
    target.add_string_param ("border_clr", &border_clr.name);
    target.add_float_param ("arrow_w", &arrow_w);
    target.add_float_param ("arrow_h", &arrow_h);
    target.add_float_param ("arrow_thick", &arrow_thick);
    target.add_string_param ("arrow_clr", &arrow_clr.name);
    target.add_float_param ("text_y_offset", &text_y_offset);
}

void ArrowChoiceStyle::paint (juce::Graphics& g, ChoiceWidget& widget)
{
    const float W = (float) widget.getWidth();
    const float H = (float) widget.getHeight();

    // The fallback is text_clr itself and not text_colour(), so the frame does not change with the
    // switch state. The chevron in turn falls back to the frame's colour.
    const auto frame = border_clr.name == NamedColour::not_set ? widget.text_clr.colour() : border_clr.colour();
    g.setColour (frame);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, W, H), H * border_thick);

    // The chevron lies in a square of side S at the left. With S 24 and both factors 1, its points
    // are (6, 8), (12, 16) and (18, 8). An arrow_w of 0.9 gives a = 1.2 and draws the ends in to x
    // 7.2 and 16.8.
    const float S = juce::jmin (W, H);
    const float a = (1.0f - arrow_w) * S / 2.0f;
    const float b = (1.0f - arrow_h) * S / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (S / 4.0f + a, S / 3.0f + b);
    chevron.lineTo (S / 2.0f, 2.0f * S / 3.0f - b);
    chevron.lineTo (3.0f * S / 4.0f - a, S / 3.0f + b);
    g.setColour (arrow_clr.name == NamedColour::not_set ? frame : arrow_clr.colour());
    // As with the dots: a stroke or a chevron past any screen would overflow the renderer's
    // integer bounds, so it is not drawn.
    const auto reach = chevron.getBounds().expanded (std::abs (H * arrow_thick));
    if (drawable_value (H * arrow_thick) && drawable_value (reach.getX()) && drawable_value (reach.getY())
        && drawable_value (reach.getRight()) && drawable_value (reach.getBottom()))
        g.strokePath (chevron, juce::PathStrokeType (H * arrow_thick, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (widget.text_colour().colour());
    g.setFont (usable_font_height (H * widget.text_h));
    // The text starts right of the chevron's square. A positive text_y_offset moves it up: 0.02
    // with H 50 gives a top of -1.
    g.drawFittedText (widget.get_current_text(),
                      juce::Rectangle<int> (layout_int (S), layout_int (-H * text_y_offset),
                                            layout_int (juce::jmax ((W - S) * widget.text_w, 0.0f)), layout_int (H)),
                      juce::Justification::left, 10);
}

void ArrowChoiceStyle::mouse_down (juce::Component* root, ChoiceWidget& widget)
{
    show_choice_menu (root, widget);
}

void Qx4ChoiceStyle::register_params (Layoutable& target)
{
    target.add_string_param ("img_clr", &img_clr.name);
    target.add_float_param ("img_size", &img_size);
    // Only the names are bound here; the pictures are loaded by refresh_images at the next paint.
    for (int i = 0; i < num_images; ++i)
        target.add_string_param ("image" + juce::String (i), &image_names[(size_t) i]);
}

void Qx4ChoiceStyle::set_bounds (ChoiceWidget& widget, juce::Rectangle<float> area)
{
    // Only the size of the area is used, and both rows are laid out from the origin. With H 50 and
    // c 0.2 the text area is 40 high and the dot area runs from y 40 to 50.
    const float W = area.getWidth();
    const float H = area.getHeight();
    const float c = widget.in_switch_mode() ? 0.0f : widget.dot_area_h;
    text_area = { 0.0f, 0.0f, W, juce::jmax (H - H * c, 0.0f) };
    dot_area = { 0.0f, (1.0f - c) * H, W, juce::jmax (H - (1.0f - c) * H, 0.0f) };
}

void Qx4ChoiceStyle::refresh_images()
{
    wanted_names = image_names;
    // This runs on every paint, so unchanged names must end it before any loading or scaling.
    if (wanted_names == loaded_names)
        return;

    for (size_t i = 0; i < (size_t) num_images; ++i)
    {
        if (wanted_names[i] == loaded_names[i])
            continue;

        loaded_names[i] = wanted_names[i];
        // The slot is emptied first, so a cleared name leaves no old picture behind and the entry
        // shows its text again.
        images[i] = ResizableImage();

        if (wanted_names[i].isNotEmpty())
        {
            images[i].source = load_binary_image (wanted_names[i]);
            images[i].scaled = images[i].source;
            images[i].high_quality = true;
        }
    }

    for (auto& slot : images)
    {
        if (! slot.source.isValid())
            continue;

        // The placement keeps the proportions: a 200 by 100 picture in a text area of 100 by 40 is
        // scaled by 0.4 to 80 by 40.
        const auto fitted = placement.appliedTo (slot.source.getBounds().toFloat(), text_area);
        slot.get_scaled (layout_int (fitted.getWidth()), layout_int (fitted.getHeight()));
    }
}

void Qx4ChoiceStyle::paint (juce::Graphics& g, ChoiceWidget& widget)
{
    g.setColour (widget.text_colour().colour());
    refresh_images();

    const int k = widget.get_index();
    // Needs the refresh above to have run. An index beyond the seven slots, or a slot without a
    // valid picture, falls back to the text.
    const bool has_image = juce::isPositiveAndBelow (k, num_images) && images[(size_t) k].scaled.isValid();

    if (! has_image)
    {
        g.setFont (usable_font_height (text_area.getHeight() * widget.text_h));
        g.drawFittedText (widget.get_current_text(), text_area.toNearestInt(), juce::Justification::centred, 10);
    }
    else
    {
        auto area = text_area;
        // Zero and negative sizes are ignored, so the picture keeps the full text area; 0.5 would
        // shrink 100 by 40 to 50 by 20 around the same centre.
        if (img_size > 0.0f && img_size != 1.0f)
            area = area.withSizeKeepingCentre (area.getWidth() * img_size, area.getHeight() * img_size);

        // Images are drawn with the opacity of the current fill, so any transparency in the text
        // colour set above must be undone first.
        g.setOpacity (1.0f);
        const bool tint = img_clr.name != NamedColour::not_set;
        if (tint)
            g.setColour (img_clr.colour());

        // Keeps the int casts below within range. Unlike the dots, an oversized picture is clamped
        // and not skipped.
        const auto target = juce::Rectangle<float> (juce::jlimit (-1.0e7f, 1.0e7f, area.getX()),
                                                    juce::jlimit (-1.0e7f, 1.0e7f, area.getY()),
                                                    juce::jlimit (0.0f, 1.0e7f, area.getWidth()),
                                                    juce::jlimit (0.0f, 1.0e7f, area.getHeight()));
        g.drawImageWithin (images[(size_t) k].scaled, (int) target.getX(), (int) target.getY(), (int) target.getWidth(),
                           (int) target.getHeight(), placement, tint);
    }

    if (! widget.in_switch_mode() && widget.has_choices())
    {
        const float u = dot_area.getHeight();
        // Passing false means the dots of this style keep their on and off colours under a
        // greyed-out ancestor.
        paint_dots (g, widget, dot_area.getX(), dot_area.getY(), u, dot_area.getWidth(), false);
    }
}

void Qx4ChoiceStyle::mouse_down (juce::Component* root, ChoiceWidget& widget)
{
    step_or_menu (root, widget);
}

} // namespace tessaron
