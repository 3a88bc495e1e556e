/*
 * Gives the editors one shared JUCE look and feel that draws popup menus, alert boxes and table
 * headers and picks the cursor of a drag, with named colours taken from ColourRegistry. The first
 * acquire_shared_look_and_feel builds the instance and makes it JUCE's default, and the release
 * that brings the editor count back to zero removes it. Drawing code looks its named colours up at
 * each paint, whereas the constructor and apply_editor_colours copy them once, so the colour table
 * has to be filled before those run. The free functions at the end set state that the drawing
 * methods read later.
 */
#include "ui/framework/kit/LookAndFeel.h"

#include "foundation/app/TheLog.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/kit/Resources.h"

#include <utility>

namespace tessaron
{

namespace
{
juce::Colour named (const char* name)
{
    return ColourRegistry::colour (name);
}

const juce::String& section_sign()
{
    static const juce::String sign = juce::String::charToString (0xa7);
    return sign;
}

// A missing resource gives an invalid image, which getMouseCursorFor tests for before it builds a
// cursor.
juce::Image load_embedded_trash_image()
{
    int size = 0;
    const char* data = get_named_resource ("trash_png", size);

    if (data == nullptr || size <= 0)
        return {};

    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

/** The scale of the display that holds the area, 1 when none does. */
double display_scale_for (juce::Rectangle<int> screen_area)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screen_area);

    // JUCE answers with the nearest display even for an area outside all of them, hence the
    // separate test for an overlap.
    if (display == nullptr || ! display->totalArea.intersects (screen_area))
        return 1.0;

    return display->scale;
}

// Draws a filled disc for a ticked item and a cross for an unticked one, both in a centred square
// 0.4 times as wide as the area. An area 20 pixels wide gives a mark of 8 pixels.
void draw_tick (juce::Graphics& g, juce::Rectangle<int> tick_area, bool ticked, bool enabled)
{
    const float side = 0.4f * (float) tick_area.getWidth();
    const auto square = juce::Rectangle<float> (side, side).withCentre (tick_area.toFloat().getCentre());

    if (ticked)
    {
        g.setColour (named (enabled ? "popup_tick_clr" : "popup_tick_inactive"));
        g.fillEllipse (square);
        return;
    }

    const float thickness = (float) tick_area.getWidth() / 7.0f;
    g.setColour (named (enabled ? "popup_tick_off" : "popup_tick_inactive"));
    g.drawLine (square.getX(), square.getY(), square.getRight(), square.getBottom(), thickness);
    g.drawLine (square.getRight(), square.getY(), square.getX(), square.getBottom(), thickness);
}

// The lock guards the count and the instance together, so that no caller sees one changed without
// the other.
struct SharedLookAndFeel
{
    juce::SpinLock lock;
    int editors = 0;
    std::unique_ptr<vosk::LookAndFeel> instance;
};

SharedLookAndFeel& shared()
{
    static SharedLookAndFeel s;
    return s;
}
} // namespace

PopupItemMarkers read_popup_item_markers (const juce::String& item_text)
{
    PopupItemMarkers markers;
    auto text = item_text;

    // A "%" anywhere switches the tick markers on; without it a section sign or "$" stays in the
    // text as an ordinary character. With it, "%$Mono" gives the text "Mono" with tick_enabled
    // true and tick_box false.
    if (text.containsChar ('%'))
    {
        text = text.removeCharacters ("%");
        markers.tick_box = text.contains (section_sign());
        text = text.removeCharacters (section_sign());
        markers.tick_enabled = text.containsChar ('$');
        text = text.removeCharacters ("$");
    }

    // The underscore is looked for after the tick markers are gone, so "%_Saw" counts as starting
    // with one: it gets full icon opacity and the text "Saw".
    markers.icon_opacity = text.startsWithChar ('_') ? 1.0f : 0.6f;
    markers.text = text.trimCharactersAtStart ("_");
    return markers;
}

namespace vosk
{

LookAndFeel::LookAndFeel()
    : load_trash_image (load_embedded_trash_image)
{
    // Only the scheme: the colour table the base built from it keeps its values.
    auto& scheme = getCurrentColourScheme();
    // The colour is resolved here once and later changes of the table do not reach the scheme.
    // With an empty table the look-up returns 0, which is fully transparent.
    scheme.setUIColour (ColourScheme::widgetBackground, NamedColour ("panel_back_clr").colour());
    scheme.setUIColour (ColourScheme::outline, NamedColour ("shade5").colour());
}

LookAndFeel::~LookAndFeel()
{
    trash_cursor.reset();
}

// Builds the trash cursor at the first request during a drag and keeps it for later drags, so the
// image is decoded and scaled once. When no valid image comes back nothing is stored: the base
// class picks the cursor and the next request tries to load again.
juce::MouseCursor LookAndFeel::getMouseCursorFor (juce::Component& component)
{
    if (drag_active && trash_cursor == nullptr)
    {
        const auto scale = (float) display_scale_for (component.getScreenBounds()) * trash_cursor_image_scale;
        const auto image = load_trash_image != nullptr ? load_trash_image() : juce::Image();

        if (image.isValid())
        {
            trash_cursor = std::make_shared<juce::MouseCursor> (image, 0, 0, scale);
            trash_cursor_scale = scale;
        }
    }

    if (drag_active && trash_cursor != nullptr)
        return *trash_cursor;

    return juce::LookAndFeel_V4::getMouseCursorFor (component);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int button_height)
{
    // The text takes 60% of the button's height but at least 15 pixels: a 40 pixel button gets 24,
    // a 20 pixel one gets 15.
    return juce::Font (juce::jmax (0.6f * (float) button_height, 15.0f));
}

void LookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& text_area,
                                juce::TextLayout& text_layout)
{
    // The framework's alert box, with the round icons in a colour of ours.
    constexpr float corner = 4.0f;

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), corner, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    // The icon starts above and to the left of the box, so the clip cuts off what would otherwise
    // run over the outline.
    g.reduceClipRegion (bounds);

    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), corner);

    constexpr int icon_width = 80;
    int icon_space = 0;
    int icon_size = juce::jmin (icon_width + 50, bounds.getHeight() + 20);

    // Extra components or a third button need room below the text, so the icon is then also
    // limited by the height of the text.
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        icon_size = juce::jmin (icon_size, text_area.getHeight() + 50);

    // The offset is a tenth of the size: an icon of 130 pixels starts at -13, -13.
    const juce::Rectangle<int> icon_rect (icon_size / -10, icon_size / -10, icon_size, icon_size);
    const auto type = alert.getAlertType();

    if (type != juce::MessageBoxIconType::NoIcon)
    {
        juce::Path icon;
        char character = '!';
        juce::Colour colour;

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            const auto r = icon_rect.toFloat();
            icon.addTriangle (r.getCentreX(), r.getY(), r.getRight(), r.getBottom(), r.getX(), r.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = juce::Colour (0x66ff2a00);
        }
        else
        {
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (icon_rect.toFloat());
            colour = named ("alert_icon_clr");
        }

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText ({ (float) icon_rect.getHeight() * 0.9f, juce::Font::bold },
                              juce::String::charToString ((juce::juce_wchar) (juce::uint8) character), (float) icon_rect.getX(),
                              (float) icon_rect.getY(), (float) icon_rect.getWidth(), (float) icon_rect.getHeight(),
                              juce::Justification::centred, false);
        // Adds the letter's outline to the same path as the shape, which is what lets the fill
        // rule below cut it out.
        glyphs.createPath (icon);

        // The glyph cuts a hole into the shape.
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);

        icon_space = icon_width;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));

    // The text starts to the right of the space kept for an icon, and its height leaves out the
    // row of buttons.
    const juce::Rectangle<int> text_bounds (bounds.getX() + icon_space, 30, bounds.getWidth(),
                                            bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    text_layout.draw (g, text_bounds.toFloat());
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (named ("popup_back_clr"));
}

// Draws one menu row by cutting pieces off the rectangle r: the icon or tick column from the left,
// the submenu arrow from the right, and the label in what remains. A new element must therefore
// take its space from r before the label is drawn. The shortcut text and the item's own text
// colour are ignored.
void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool is_separator, bool is_active,
                                     bool is_highlighted, bool is_ticked, bool has_sub_menu, const juce::String& text,
                                     const juce::String&, const juce::Drawable* icon, const juce::Colour*)
{
    if (is_separator)
    {
        auto r = area.reduced (5, 0);
        // Leaves a line one pixel high near the middle: of a row 9 pixels high, 4 are removed and
        // the fifth is filled.
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 76));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto current = named ("popup_text_normal").withMultipliedAlpha (is_active ? 1.0f : 0.5f);
    auto r = area.reduced (1);

    // An inactive row keeps its faded text and gets no highlight behind it, even under the mouse.
    if (is_highlighted && is_active)
    {
        g.setColour (named ("popup_back_highlighted"));
        g.fillRect (r);
        current = named ("popup_text_highlighted");
    }

    g.setColour (current);
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // The row's height sets the size of the label, in place of the popup font height: 30 pixels
    // give a font of 20.
    font.setHeight ((float) r.getHeight() / 1.5f);
    g.setFont (font);

    const auto markers = read_popup_item_markers (text);

    if (icon != nullptr)
    {
        const auto icon_bounds = icon->getDrawableBounds();
        const int natural_width = juce::roundToInt (icon_bounds.getWidth());
        const int natural_height = juce::roundToInt (icon_bounds.getHeight());
        // The icon may take 40% of the row's width, then shrinks to its own proportions: in a row
        // 200 wide and 20 high the limit is 80, and a drawing of 100 by 50 ends up 40 wide.
        int icon_width = juce::jmin (r.getWidth(), juce::roundToInt (0.4f * (float) r.getWidth()));

        // An icon without height keeps the width the item allows.
        if (natural_height > 0)
            icon_width = juce::jmin (icon_width, r.getHeight() * natural_width / natural_height);

        const juce::Rectangle<int> icon_area (r.getX(), r.getY(), icon_width, r.getHeight());
        icon->drawWithin (g, icon_area.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          markers.icon_opacity);

        r.removeFromLeft (icon_width);
        r.removeFromLeft (juce::jmin (r.getWidth(), juce::roundToInt (font.getHeight() * 0.5f)));

        if (is_highlighted)
        {
            // This colour stays set on the graphics context, so the submenu arrow and the label of
            // a highlighted row with an icon are drawn in it too.
            current = named ("popup_img_sel_frame");
            g.setColour (current);
            g.drawRect (icon_area.toFloat(), (float) r.getHeight() * 0.08f);
        }
    }
    else
    {
        // The column is taken off whether or not a mark is drawn, so ticked and unticked labels
        // start at the same place.
        const auto tick_area = r.removeFromLeft (juce::jmin (r.getWidth(), juce::roundToInt (font.getHeight())));

        // The marker in the text makes an unticked item show its cross; without it only a ticked
        // item gets a mark.
        if (markers.tick_box || is_ticked)
        {
            draw_tick (g, tick_area, is_ticked, markers.tick_enabled);
            // draw_tick leaves its own colour set, which the arrow and the label would otherwise
            // take over.
            g.setColour (current);
        }
    }

    if (has_sub_menu)
    {
        // The arrow is sized by the menu's general font, not by the row's: an ascent of 20 gives
        // an arrow 12 pixels high.
        const float arrow = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrow).getX();
        const auto y = (float) r.getCentreY();

        juce::Path path;
        path.startNewSubPath (x, y - arrow * 0.5f);
        path.lineTo (x + arrow * 0.6f, y);
        path.lineTo (x, y + arrow * 0.5f);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (markers.text, r, juce::Justification::centredLeft, 1);
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& section_name)
{
    g.setColour (named ("popup_header_line"));
    g.fillRect (juce::Rectangle<float> ((float) area.getX(), (float) area.getY() + 0.1f * (float) area.getHeight(),
                                        (float) area.getWidth(), 1.0f));

    g.setFont (getPopupMenuFont());
    g.setColour (named ("popup_header"));
    // The text box covers the upper 80% of the area, which lifts the title above the middle of the
    // row.
    g.drawFittedText (section_name, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::centredLeft, 1);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return juce::Font (popup_font_height);
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withStandardItemHeight (label.getHeight());
}

// Chooses the component a menu opens inside: a parent given in the options comes first, then a
// marked ancestor of the target, then a marked direct child. With a null result JUCE opens the
// menu in a desktop window of its own.
juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* given = options.getParentComponent())
        return given;

    auto* target = options.getTargetComponent();
    juce::Component* parent = nullptr;
    // The walk starts at the target itself and does not stop at a match, so the outermost marked
    // component wins.
    for (auto* c = target; c != nullptr; c = c->getParentComponent())
        if (c->getProperties().contains (menu_parent_property))
            parent = c;

    // A menu aimed at the editor itself opens in the layout that fills it.
    if (parent == nullptr && target != nullptr)
        for (auto* child : target->getChildren())
            if (child->getProperties().contains (menu_parent_property))
                return child;
    return parent;
}

// The empty body replaces the base class's grip lines, so a resizable corner shows nothing.
void LookAndFeel::drawCornerResizer (juce::Graphics&, int, int, bool, bool) {}

void LookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& column_name,
                                         int, int width, int height, bool is_mouse_over, bool is_mouse_down, int column_flags)
{
    const auto highlight = header.findColour (juce::TableHeaderComponent::highlightColourId);

    // A pressed column is also under the mouse, so the press is tested first to get the stronger
    // highlight.
    if (is_mouse_down)
        g.fillAll (highlight);
    else if (is_mouse_over)
        g.fillAll (highlight.withMultipliedAlpha (0.625f));

    juce::Rectangle<int> area (width, height);
    area.reduce (4, 0);

    constexpr int sorted = juce::TableHeaderComponent::sortedForwards | juce::TableHeaderComponent::sortedBackwards;

    if ((column_flags & sorted) != 0)
    {
        const bool forwards = (column_flags & juce::TableHeaderComponent::sortedForwards) != 0;
        juce::Path arrow;
        // Only the proportions matter, as the triangle is scaled to fit below. Since y grows
        // downwards, the negative tip points up for a forward sort.
        arrow.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);

        g.setColour (named ("table_arrow"));
        // Cutting the arrow's box off the area also keeps the title clear of it; a header 24
        // pixels high gives up 12 pixels.
        g.fillPath (arrow, arrow.getTransformToScaleToFit (area.removeFromRight (height / 2).reduced (2).toFloat(), true));
    }

    g.setColour (header.findColour (juce::TableHeaderComponent::textColourId));
    g.setFont (juce::Font ((float) height * 0.5f, juce::Font::bold));
    g.drawFittedText (column_name, area,
                      (column_flags & centred_title_flag) != 0 ? juce::Justification::centred : juce::Justification::centredLeft,
                      1);
}

} // namespace vosk

// Each call must be matched by one release_shared_look_and_feel. The shared state keeps ownership:
// callers must not delete the pointer, nor use it after the last release.
vosk::LookAndFeel* acquire_shared_look_and_feel()
{
    auto& s = shared();
    // A JUCE SpinLock is not re-entrant, so nothing that runs while it is held may call acquire or
    // release again.
    const juce::SpinLock::ScopedLockType lock (s.lock);

    if (s.editors++ == 0)
    {
        if (s.instance != nullptr)
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            s.instance.reset();
        }

        s.instance = std::make_unique<vosk::LookAndFeel>();
        // Components without a look and feel of their own, or one from a parent, draw with this
        // instance from here on.
        juce::LookAndFeel::setDefaultLookAndFeel (s.instance.get());
    }

    return s.instance.get();
}

void release_shared_look_and_feel()
{
    auto& s = shared();
    const juce::SpinLock::ScopedLockType lock (s.lock);

    // A release without its acquire would take the look and feel from an editor still open.
    if (s.editors <= 0)
    {
        report_assert_failure (__FILE__, __LINE__, "look and feel released more often than acquired");
        return;
    }

    if (--s.editors == 0)
    {
        auto gone = std::move (s.instance);
        // The default is cleared while the object still exists, so JUCE never holds a pointer to a
        // deleted look and feel.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        gone.reset();
    }
}

// Does nothing when the component uses another look and feel. The flag belongs to the instance and
// not to the component, so it changes the cursor for everything that shares that instance; a drag
// must switch it off when it ends.
void set_look_and_feel_drag_state (juce::Component& component, bool active)
{
    if (auto* ours = dynamic_cast<vosk::LookAndFeel*> (&component.getLookAndFeel()))
        ours->drag_active = active;
}

float popup_font_height_for_editor (int editor_height)
{
    // One fortieth of the editor's height, so 800 pixels give 20; the limits take over below 560
    // and above 1600 pixels.
    return juce::jlimit (14.0f, 40.0f, (float) editor_height / 40.0f);
}

void update_popup_font_height (int editor_height)
{
    if (auto* ours = dynamic_cast<vosk::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        ours->popup_font_height = popup_font_height_for_editor (editor_height);
}

// Copies the colours as they are now, with high contrast applied when that mode is on. After a
// reload of the table or a change of the mode it has to be called again for the new values to
// show.
void apply_editor_colours (juce::LookAndFeel& look_and_feel)
{
    look_and_feel.setColour (juce::TextButton::buttonColourId, NamedColour ("panel_back_clr").colour());
    look_and_feel.setColour (juce::ComboBox::outlineColourId, NamedColour ("shade3").colour());
    look_and_feel.setColour (juce::TextEditor::outlineColourId, NamedColour ("shade9").colour());
    look_and_feel.setColour (juce::TextEditor::backgroundColourId, NamedColour ("shade1").colour());
    look_and_feel.setColour (juce::TextEditor::textColourId, NamedColour ("shade8").colour());
    look_and_feel.setColour (juce::TextEditor::highlightColourId, NamedColour ("shade4").colour());
}

} // namespace tessaron
