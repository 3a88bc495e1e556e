/*
 * Draws popup menu items, separators, section headers, table header columns and alert boxes into
 * offscreen images and probes single pixels, which pins placement and colour without a window. The
 * drawing fixture first sets named colours through static registry functions, then builds the
 * vosk::LookAndFeel that takes them. Other tests check values instead of pixels: colour ids, combo
 * popup options, font heights, the shared instance that lives while acquires outnumber releases,
 * and the trash cursor that replaces a component's own cursor during a drag. The high-contrast
 * mode and the desktop scale outlive a single test, so the fixtures put them back in TearDown.
 */
#include "ui/framework/kit/ColourTestSupport.h"

#include "ui/framework/kit/LookAndFeel.h"
#include "ui/framework/kit/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessaron
{
namespace
{

// Colours every drawing case can tell apart.
constexpr uint32_t back = 0xff101010u, highlighted_back = 0xff203040u, tick = 0xff00c000u, tick_inactive = 0xff808000u,
                   tick_off = 0xffc00000u, arrow = 0xff00a0ffu, alert_icon = 0xffa000a0u, canvas_black = 0xff000000u;

// Values that also have a constant above repeat it by hand, so changing one means changing both.
// Every value here is different, and each shade repeats its own digit (shade3 is 0xff333333), so a
// failed colour check shows which name was really used.
const char* const fixture_colours = "popup_back_clr = 0xff101010\n"
                                    "popup_back_highlighted = 0xff203040\n"
                                    "popup_text_normal = 0xffe0e0e0\n"
                                    "popup_text_highlighted = 0xfff0f0a0\n"
                                    "popup_img_sel_frame = 0xff0000c0\n"
                                    "popup_tick_clr = 0xff00c000\n"
                                    "popup_tick_inactive = 0xff808000\n"
                                    "popup_tick_off = 0xffc00000\n"
                                    "popup_header = 0xffd0d0d0\n"
                                    "popup_header_line = 0xff505050\n"
                                    "table_arrow = 0xff00a0ff\n"
                                    "alert_icon_clr = 0xffa000a0\n"
                                    "panel_back_clr = 0xff0a0b0c\n"
                                    "shade1 = 0xff111111\n"
                                    "shade3 = 0xff333333\n"
                                    "shade4 = 0xff444444\n"
                                    "shade5 = 0xff555555\n"
                                    "shade8 = 0xff888888\n"
                                    "shade9 = 0xff999999\n";

// Compares red, green and blue one by one and leaves alpha out. The channels are bytes that widen
// to int before the subtraction, so 0x10 - 0xff gives -239 and std::abs makes it 239 instead of a
// wrapped value. The default tolerance of 8 leaves room for blended edges but stays under the 16
// levels that separate back from canvas_black.
bool near_rgb (juce::Colour a, juce::Colour b, int tolerance = 8)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

::testing::AssertionResult pixel_is (const juce::Image& image, int x, int y, uint32_t argb, int tolerance = 8)
{
    // Outside the image JUCE returns transparent black, and with alpha left out that equals
    // canvas_black. A probe that expects black therefore proves something only when its
    // coordinates lie inside the image.
    const auto found = image.getPixelAt (x, y);

    if (near_rgb (found, juce::Colour (argb), tolerance))
        return ::testing::AssertionSuccess();

    // An AssertionResult carries this text into the EXPECT_TRUE output, so a failure names the
    // position and both colours instead of a bare "false".
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << found.toDisplayString (true) << ", not "
                                         << juce::Colour (argb).toDisplayString (true);
}

// Exact comparison, alpha included, that stops at the first difference. The right and bottom edges
// are exclusive, so text_area covers x from 45 to 599, and an empty area counts as equal.
bool same_pixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// Each test gets a fresh look and feel built from fixture_colours. Tests that draw something other
// than a popup item use look_and_feel directly and make their own image.
struct LookAndFeelDrawing : ::testing::Test
{
    // The mode is shared by the whole process: left on, it would make later tests draw with the
    // hcm_ variants. The named colours are not put back, since each fixture sets them again when
    // it is made.
    void TearDown() override { ColourRegistry::set_high_contrast (false); }

    // Only what the popup cases vary. The defaults describe a plain item, so { "Save" } is
    // unticked, not highlighted and has no icon.
    struct Item
    {
        juce::String text;
        bool ticked = false;
        bool highlighted = false;
        // Borrowed: the drawable must live until paint_item returns.
        const juce::Drawable* icon = nullptr;
    };

    // A 600 x 60 item: its tick area is 39 px wide from x = 6, centred on (25.5, 30).
    juce::Image paint_item (const Item& item, const juce::String& artefact)
    {
        juce::Image image (juce::Image::ARGB, 600, 60, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (canvas_black));
        // The fixed arguments say that the item is no separator, is active, has no submenu and no
        // shortcut text, and brings no text colour of its own.
        look_and_feel.drawPopupMenuItem (g, { 0, 0, 600, 60 }, false, true, item.highlighted, item.ticked, false, item.text, {},
                                         item.icon, nullptr);
        test::keep_case_artefact (image, artefact);
        return image;
    }

    // The look and feel takes colours when it is made: they are in place before it.
    struct FixtureColours
    {
        FixtureColours() { test::set_colours (fixture_colours); }
    } colours;

    // Must stay declared below colours. Members are built in declaration order, so moving it up
    // would construct it before the fixture's colours are set.
    vosk::LookAndFeel look_and_feel;
};

// Probes in the tick square: its centre, a point on a diagonal outside the circle, and a point
// inside the circle away from both diagonals.
constexpr int centre_x = 25, centre_y = 29, diagonal_x = 31, diagonal_y = 36, side_x = 31, side_y = 30;
// Begins where the tick area ends (6 + 39 = 45) and runs to the item's right edge (45 + 555 =
// 600), so a comparison here sees the text and not the tick.
const juce::Rectangle<int> text_area { 45, 0, 555, 60 };

// Shows how the text prefix and the ticked flag combine. A leading "%§" draws a tick box even for
// an unticked item, as a cross; a ticked item gets a circle. After "%§" a "$" selects the active
// colours (tick_off for the cross, tick for the circle), and without it both shapes take
// tick_inactive.
TEST_F (LookAndFeelDrawing, PopupTickMarkersDrawACrossOrACircleAndAreNotShown)
{
    // Built from its code point, 0xa7, so the text does not depend on the encoding of the source.
    const juce::String section = juce::String::charToString (0xa7);

    struct Case
    {
        juce::String text;
        bool ticked;
        bool cross;
        uint32_t colour;
        const char* artefact;
    };

    const Case cases[] = {
        { "%" + section + "$Save", false, true, tick_off, "cross-enabled" },
        { "%" + section + "Save", false, true, tick_inactive, "cross-inactive" },
        { "Save", true, false, tick, "circle" },
        { "%" + section + "$Save", true, false, tick, "circle-marked" },
        { "%" + section + "Save", true, false, tick_inactive, "circle-inactive" },
    };

    // Serves twice: its text area is the reference for what each marked item must show once its
    // prefix is stripped, and its tick area shows that an unmarked, unticked item has no box.
    const auto plain = paint_item ({ "Save" }, "plain");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.artefact);
        const auto image = paint_item ({ c.text, c.ticked }, c.artefact);

        // Both shapes cover the centre, so this probe checks the colour alone and the next two
        // tell the shapes apart. Measured from (25.5, 30), the middle of pixel (31, 36) is about
        // 8.8 px away on a diagonal, where only the cross reaches; that of (31, 30) is about 6 px
        // away to the side, where only the circle does.
        EXPECT_TRUE (pixel_is (image, centre_x, centre_y, c.colour));
        EXPECT_TRUE (pixel_is (image, diagonal_x, diagonal_y, c.cross ? c.colour : canvas_black));
        EXPECT_TRUE (pixel_is (image, side_x, side_y, c.cross ? canvas_black : c.colour));
        EXPECT_TRUE (same_pixels (image, plain, text_area)) << "the markers were drawn";
    }

    // Without markers and unticked there is no tick box.
    EXPECT_TRUE (pixel_is (plain, centre_x, centre_y, canvas_black));
    // A "$" or "§" without "%" is text like any other.
    EXPECT_FALSE (same_pixels (paint_item ({ "$Save" }, "dollar-text"), plain, text_area));
}

// The leading underscore is a marker like "%§": it selects full opacity and is removed before the
// text is drawn.
TEST_F (LookAndFeelDrawing, AnIconIsOpaqueAfterALeadingUnderscoreOnly)
{
    juce::Image white (juce::Image::ARGB, 40, 40, true);
    white.clear (white.getBounds(), juce::Colours::white);
    juce::DrawableImage icon (white);

    // The 40 px icon sits centred in the item's 58 px square icon area at x = 6.
    const auto full = paint_item ({ "_Load", false, false, &icon }, "icon-full");
    // White drawn over black at an opacity of 0.6 gives 255 * 0.6 = 153 = 0x99, hence the grey
    // expected below. The probe at (35, 30) is the middle of the icon area, since 6 + 58 / 2 = 35.
    const auto dimmed = paint_item ({ "Load", false, false, &icon }, "icon-dimmed");

    EXPECT_TRUE (pixel_is (full, 35, 30, 0xffffffffu, 2));
    EXPECT_TRUE (pixel_is (dimmed, 35, 30, 0xff999999u, 2));
    // The compared area starts at x = 90, well past the icon area's end at 6 + 58 = 64, because
    // the icons themselves differ in brightness.
    EXPECT_TRUE (same_pixels (full, dimmed, { 90, 0, 510, 60 })) << "the underscore was drawn";
}

TEST_F (LookAndFeelDrawing, AHighlightedItemIsFilledAndTheMenuHasItsBackground)
{
    const auto image = paint_item ({ "Save", false, true }, "highlighted");
    EXPECT_TRUE (pixel_is (image, 590, 5, highlighted_back, 0));
    // The highlight must not reach the item's corner, where the canvas still shows.
    EXPECT_TRUE (pixel_is (image, 0, 0, canvas_black, 0));

    juce::Image menu (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (menu);
        look_and_feel.drawPopupMenuBackground (g, 100, 100);
    }
    EXPECT_TRUE (pixel_is (menu, 50, 50, back, 0));

    // In high-contrast mode the same names give their variants.
    test::set_colours (juce::String (fixture_colours) + "hcm_popup_back_clr = 0xff0000ff\n");
    // The look and feel was made before this switch, so the blue below can appear only if the
    // background colour follows the registry's current mode and is not fixed at construction. The
    // second drawing covers the first in the same image.
    ColourRegistry::set_high_contrast (true);
    {
        juce::Graphics g (menu);
        look_and_feel.drawPopupMenuBackground (g, 100, 100);
    }
    EXPECT_TRUE (pixel_is (menu, 50, 50, 0xff0000ffu, 0));
}

TEST_F (LookAndFeelDrawing, SeparatorsAndSectionHeadersDrawTheirLines)
{
    // Takes the drawing call as a parameter, so the separator and the header start from the same
    // black 200 x 40 canvas.
    const auto paint = [&] (auto draw, const juce::String& artefact) {
        juce::Image image (juce::Image::ARGB, 200, 40, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (canvas_black));
            draw (g);
        }
        test::keep_case_artefact (image, artefact);
        return image;
    };

    // A separator: one row half-way down (rounded up), inset 5 px, in the menu's text colour at alpha 76.
    look_and_feel.setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    const auto separator = paint (
        [&] (juce::Graphics& g) {
        look_and_feel.drawPopupMenuItem (g, { 0, 0, 200, 40 }, true, true, false, false, false, "Save", {}, nullptr, nullptr);
        },
        "separator");

    // White at alpha 76 over black leaves 76, which is 0x4c, in each channel. The probes around it
    // pin the line to row 20 alone and its left end to x = 5.
    EXPECT_TRUE (pixel_is (separator, 100, 20, 0xff4c4c4cu, 1));
    EXPECT_TRUE (pixel_is (separator, 100, 19, canvas_black, 0));
    EXPECT_TRUE (pixel_is (separator, 100, 21, canvas_black, 0));
    EXPECT_TRUE (pixel_is (separator, 4, 20, canvas_black, 0));
    EXPECT_TRUE (pixel_is (separator, 5, 20, 0xff4c4c4cu, 1));

    // A section header: its line a tenth of the way down, across the whole width.
    const auto header = paint (
        [&] (juce::Graphics& g) {
        look_and_feel.drawPopupMenuSectionHeader (g, { 0, 0, 200, 40 }, "SECTION");
        },
        "section-header");

    // The line sits at y = 40 / 10 = 4 in popup_header_line. The first and last columns show that
    // it has no inset, unlike the separator, and the black pixel in row 5 that it is one row
    // thick.
    EXPECT_TRUE (pixel_is (header, 0, 4, 0xff505050u, 0));
    EXPECT_TRUE (pixel_is (header, 199, 4, 0xff505050u, 0));
    EXPECT_TRUE (pixel_is (header, 100, 5, canvas_black, 0));
}

TEST_F (LookAndFeelDrawing, TheTableHeaderSortArrowIsTableArrowAndTheTitleCentresOnItsFlag)
{
    juce::TableHeaderComponent header;
    // White text makes the title bright enough for leftmost_text to find.
    header.setColour (juce::TableHeaderComponent::textColourId, juce::Colours::white);

    const auto paint = [&] (int flags, const juce::String& artefact) {
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (canvas_black));
        look_and_feel.drawTableHeaderColumn (g, header, "Name", 1, 200, 30, false, false, flags);
        test::keep_case_artefact (image, artefact);
        return image;
    };

    // Scans column by column, so the first bright pixel met is the leftmost one. The brightness
    // limit skips faint edges of the glyphs, and stopping at x = 180 keeps the arrow strip at 183
    // out. With no text the result is -1, which fails both the lower bound of 4 and the check
    // against 60.
    const auto leftmost_text = [] (const juce::Image& image) {
        for (int x = 0; x < 180; ++x)
            for (int y = 0; y < 30; ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                    return x;

        return -1;
    };

    constexpr int visible = juce::TableHeaderComponent::visible;

    // The arrow fills the 11 x 26 strip at x = 183, shrunk to its 1 : 0.8 shape.
    for (int sorted : { juce::TableHeaderComponent::sortedForwards, juce::TableHeaderComponent::sortedBackwards })
    {
        // The middle of the strip, about (188, 15), lies inside the arrow whichever way it points,
        // so one probe serves both directions.
        const auto image = paint (visible | sorted,
                                  sorted == juce::TableHeaderComponent::sortedForwards ? "forwards" : "backwards");
        EXPECT_TRUE (pixel_is (image, 188, 15, arrow));
    }

    const auto unsorted = paint (visible, "unsorted");
    EXPECT_TRUE (pixel_is (unsorted, 188, 15, canvas_black, 0));

    const int left = leftmost_text (unsorted);
    // The flag is combined with JUCE's own column flags and reaches the drawing code through the
    // same int.
    const int centred = leftmost_text (paint (visible | vosk::LookAndFeel::centred_title_flag, "centred"));
    EXPECT_GE (left, 4);
    EXPECT_LE (left, 8);
    EXPECT_GT (centred, 60);
}

TEST_F (LookAndFeelDrawing, RoundAlertIconsAreFilledInAlertIconColour)
{
    for (auto type : { juce::MessageBoxIconType::InfoIcon, juce::MessageBoxIconType::QuestionIcon })
    {
        juce::AlertWindow alert ("Title", "Message", type);
        alert.setSize (400, 200);
        juce::Image image (juce::Image::ARGB, 400, 200, true);
        // Left empty, so no message text is drawn over the icon.
        juce::TextLayout layout;
        {
            juce::Graphics g (image);
            look_and_feel.drawAlertBox (g, alert, { 80, 30, 300, 100 }, layout);
        }
        test::keep_case_artefact (image, type == juce::MessageBoxIconType::InfoIcon ? "info" : "question");

        // Inside the 130 px circle around (52, 52), clear of its glyph.
        EXPECT_TRUE (pixel_is (image, 20, 90, alert_icon, 0));
    }
}

TEST_F (LookAndFeelDrawing, TheSchemeTakesNamedColoursWhileTheColourTableKeepsItsOwn)
{
    using Scheme = juce::LookAndFeel_V4::ColourScheme;
    // An untouched framework look and feel gives the reference values for the colour table, so the
    // test holds no copies of JUCE's defaults.
    const juce::LookAndFeel_V4 framework;

    // Here panel_back_clr and shade5 reach the scheme. JUCE normally fills the colour table from
    // the scheme, so the comparisons after these two show that the table was not rebuilt from it.
    EXPECT_EQ (look_and_feel.getCurrentColourScheme().getUIColour (Scheme::widgetBackground), juce::Colour (0xff0a0b0cu));
    EXPECT_EQ (look_and_feel.getCurrentColourScheme().getUIColour (Scheme::outline), juce::Colour (0xff555555u));
    EXPECT_EQ (look_and_feel.findColour (juce::ComboBox::backgroundColourId),
               framework.findColour (juce::ComboBox::backgroundColourId));
    EXPECT_EQ (look_and_feel.findColour (juce::ComboBox::outlineColourId),
               framework.findColour (juce::ComboBox::outlineColourId));

    // This call, not construction, writes named colours into the table. The combo box outline
    // equalled the framework's a moment ago and is now shade3.
    apply_editor_colours (look_and_feel);
    EXPECT_EQ (look_and_feel.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff0a0b0cu));
    EXPECT_EQ (look_and_feel.findColour (juce::ComboBox::outlineColourId), juce::Colour (0xff333333u));
    EXPECT_EQ (look_and_feel.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xff999999u));
    EXPECT_EQ (look_and_feel.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff111111u));
    EXPECT_EQ (look_and_feel.findColour (juce::TextEditor::textColourId), juce::Colour (0xff888888u));
    EXPECT_EQ (look_and_feel.findColour (juce::TextEditor::highlightColourId), juce::Colour (0xff444444u));
}

// The box is 24 px high and the label 21, the box 150 px wide and the label 100, so the checks
// show which of the two each option was taken from.
TEST_F (LookAndFeelDrawing, ComboPopupsOpenUnderTheBoxWithItsWidthAndItsLabelsHeight)
{
    juce::ComboBox box;
    box.addItemList ({ "one", "two", "three" }, 1);
    box.setSelectedId (3, juce::dontSendNotification);
    box.setBounds (0, 0, 150, 24);
    juce::Label label;
    label.setSize (100, 21);

    const auto options = look_and_feel.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getItemThatMustBeVisible(), 3);
    EXPECT_EQ (options.getMinimumWidth(), 150);
    EXPECT_EQ (options.getStandardItemHeight(), 21);
    // Zero is what PopupMenu::Options starts with, so neither the initially selected item nor a
    // column limit is set. The current choice is only kept visible.
    EXPECT_EQ (options.getInitiallySelectedItemId(), 0);
    EXPECT_EQ (options.getMaximumNumColumns(), 0);
}

TEST (LookAndFeelFonts, ButtonAndPopupFontsFollowTheirHeights)
{
    vosk::LookAndFeel look_and_feel;
    juce::TextButton button;

    // The values fit 0.6 of the button height with a floor of 15: 20 gives 12 and is raised to 15,
    // 25 gives exactly 15, 40 gives 24. The first pair fixes the list's element type; the bare
    // braces after it could not be deduced alone.
    for (const auto& [height, font] : { std::pair { 10, 15.0f }, { 20, 15.0f }, { 25, 15.0f }, { 40, 24.0f } })
        EXPECT_FLOAT_EQ (look_and_feel.getTextButtonFont (button, height).getHeight(), font) << height;

    EXPECT_FLOAT_EQ (look_and_feel.getPopupMenuFont().getHeight(), 20.0f);

    // These fit a fortieth of the editor size held between 14 and 40: 400 gives 10 and is raised
    // to 14, 1010 gives 25.25, 2000 gives 50 and is cut to 40.
    for (const auto& [editor, font] : { std::pair { 400, 14.0f }, { 1000, 25.0f }, { 1010, 25.25f }, { 2000, 40.0f } })
        EXPECT_FLOAT_EQ (popup_font_height_for_editor (editor), font) << editor;
}

// Follows the count through 1, 2, 1, 0, a surplus release, and 1 again. Each acquire needs its own
// release, or the instance stays the default for the tests that follow.
TEST (SharedLookAndFeel, LivesFromTheFirstEditorToTheLastAsTheDefault)
{
    auto* first = acquire_shared_look_and_feel();
    auto* second = acquire_shared_look_and_feel();
    // Turns null when the object is deleted, so the test can ask whether it still exists without
    // touching a dangling pointer.
    juce::WeakReference<juce::LookAndFeel> watch (first);

    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first);

    update_popup_font_height (1000);
    EXPECT_FLOAT_EQ (first->popup_font_height, 25.0f);

    release_shared_look_and_feel();
    EXPECT_EQ (watch.get(), first);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first);

    release_shared_look_and_feel();
    EXPECT_EQ (watch.get(), nullptr);
    // After the last release the default must be a look and feel of another type, not the deleted
    // one.
    EXPECT_EQ (dynamic_cast<vosk::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    // A release too many neither goes below zero nor keeps the next editor from its own.
    release_shared_look_and_feel();
    // Compared with the current default and not with first, because a new object may get the
    // address of the deleted one.
    auto* next = acquire_shared_look_and_feel();
    ASSERT_NE (next, nullptr);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), next);
    release_shared_look_and_feel();
}

TEST (SharedLookAndFeel, TheDragStateReachesTheLookAndFeelAComponentDrawsWith)
{
    // Declared before the components, so that both look and feels outlive everything that points
    // to them.
    vosk::LookAndFeel ours;
    juce::LookAndFeel_V4 other;
    juce::Component parent, child, stranger;
    parent.setLookAndFeel (&ours);
    parent.addAndMakeVisible (child);
    stranger.setLookAndFeel (&other);

    // The child has no look and feel of its own and finds ours through its parent. The stranger
    // resolves to a plain LookAndFeel_V4, so the call for it must leave our flag alone.
    set_look_and_feel_drag_state (child, true);
    EXPECT_TRUE (ours.drag_active);
    set_look_and_feel_drag_state (stranger, false);
    EXPECT_TRUE (ours.drag_active);
    set_look_and_feel_drag_state (parent, false);
    EXPECT_FALSE (ours.drag_active);

    parent.setLookAndFeel (nullptr);
    stranger.setLookAndFeel (nullptr);
}

// Replaces the image loader with one that counts its calls and can be told to fail, so these tests
// do not depend on an embedded picture.
struct TrashCursor : ::testing::Test
{
    // Displays of scale 1.5, so that a scale of 1 stands out.
    void SetUp() override { juce::Desktop::getInstance().setGlobalScaleFactor (1.5f); }
    // The factor applies to the whole desktop and would otherwise change the scale seen by later
    // tests.
    void TearDown() override { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); }

    TrashCursor()
    {
        component.setBounds (10, 10, 50, 50);
        component.setMouseCursor (juce::MouseCursor::CrosshairCursor);
        // Counts failed attempts as well. A missing picture is reported as a null juce::Image.
        look_and_feel.load_trash_image = [this] {
            ++loads;
            return image_available ? juce::Image (juce::Image::ARGB, 32, 32, true) : juce::Image();
        };
    }

    vosk::LookAndFeel look_and_feel;
    juce::Component component;
    int loads = 0;
    bool image_available = true;
};

TEST_F (TrashCursor, IsMadeOnceAtTheDisplayScaleTimesTwentyWhileDragging)
{
    EXPECT_EQ (look_and_feel.getMouseCursorFor (component), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
    // Without a drag the component keeps its own cursor and the picture is not even loaded.
    EXPECT_EQ (loads, 0);

    look_and_feel.drag_active = true;
    const auto cursor = look_and_feel.getMouseCursorFor (component);
    // The second request must reuse the stored cursor, which is why the load count stays at 1.
    look_and_feel.getMouseCursorFor (component);

    EXPECT_EQ (loads, 1);
    ASSERT_NE (look_and_feel.trash_cursor, nullptr);
    EXPECT_EQ (cursor, *look_and_feel.trash_cursor);
    EXPECT_NE (cursor, juce::MouseCursor (juce::MouseCursor::CrosshairCursor));

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (component.getScreenBounds());
    ASSERT_NE (display, nullptr);
    EXPECT_FLOAT_EQ (look_and_feel.trash_cursor_scale, (float) display->scale * 20.0f);
    // 1.5 * 20 = 30. The literal fails if the global scale set in SetUp did not reach the display,
    // which the line above would not notice.
    EXPECT_FLOAT_EQ (look_and_feel.trash_cursor_scale, 30.0f);

    look_and_feel.drag_active = false;
    EXPECT_EQ (look_and_feel.getMouseCursorFor (component), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
}

TEST_F (TrashCursor, AMissingImageLeavesItUnmadeAndIsTriedAgain)
{
    look_and_feel.drag_active = true;
    image_available = false;

    EXPECT_EQ (look_and_feel.getMouseCursorFor (component), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
    EXPECT_EQ (look_and_feel.trash_cursor, nullptr);

    image_available = true;
    look_and_feel.getMouseCursorFor (component);
    // The failed attempt was the first load and this one the second: a failure is not remembered,
    // so a picture that turns up later is still used.
    EXPECT_EQ (loads, 2);
    EXPECT_NE (look_and_feel.trash_cursor, nullptr);
}

TEST_F (TrashCursor, OffEveryDisplayTheScaleIsOne)
{
    // Makes sure the outcomes differ: a fallback to the primary display would give 30, while a
    // scale of 1 gives 20.
    ASSERT_FLOAT_EQ ((float) juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale, 1.5f);
    component.setBounds (-100000, -100000, 10, 10);
    look_and_feel.drag_active = true;
    look_and_feel.getMouseCursorFor (component);
    EXPECT_FLOAT_EQ (look_and_feel.trash_cursor_scale, 20.0f);
}

TEST (TrashCursorImage, TheEmbeddedImageIsUsedWhenThereIsOne)
{
    vosk::LookAndFeel look_and_feel;
    juce::Component component;
    component.setBounds (0, 0, 10, 10);
    look_and_feel.drag_active = true;
    look_and_feel.getMouseCursorFor (component);

    int size = 0;
    // Compares two yes-or-no answers, so the test holds whether or not the build carries the
    // picture: a cursor exists exactly when the resource does.
    EXPECT_EQ (look_and_feel.trash_cursor != nullptr, get_named_resource ("trash_png", size) != nullptr);
}

} // namespace
} // namespace tessaron
