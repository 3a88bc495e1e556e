// The shipped editor as it paints: the pages and marks a user reads off the screen are there in
// the pixels, not only in the widgets' attributes.

#include "ui/DrawnText.h"
#include "ui/pages/EditorPagesFixture.h"

#include "foundation/text/KeyboardLayout.h"
#include "modulation/sources/ModSrcUniKbd.h"
#include "ui/pages/modulation/ModSrcUniKbdWidget.h"
#include "ui/widgets/modulation/LinearCurveWidget.h"

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/pages/modulation/ModSysUix.h"
#include "ui/pages/sequencer/SequencerWidget.h"
#include "ui/framework/Syncable.h"
#include "ui/widgets/displays/TessaronVisualizer.h"
#include "ui/widgets/buttons/TextToggleButton.h"


namespace tessaron
{
namespace
{

using test::EditorPages;

bool pixels_alike (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

struct ShippedEditorPixels : EditorPages
{
    juce::Rectangle<int> area_of (const juce::String& id)
    {
        auto* c = widget (id);
        // The sequencer's steps live in its panel's own kit.
        if (auto* panel = dynamic_cast<SequencerWidget*> (widget ("sequencer_widget")); c == nullptr && panel != nullptr)
            c = panel->kit->find_component (id);
        EXPECT_NE (c, nullptr) << id;
        return c != nullptr ? editor->getLocalArea (c, c->getLocalBounds()) : juce::Rectangle<int>();
    }

    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds()); }

    /** The share of the area's pixels that stand apart from the pixel two to their left: the
        edges that drawn controls make, which a plain or graded background lacks. */
    static double share_of_edges (const juce::Image& image, juce::Rectangle<int> area)
    {
        int edges = 0, total = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX() + 2; x < area.getRight(); ++x, ++total)
                edges += pixels_alike (image.getPixelAt (x, y), image.getPixelAt (x - 2, y), 24) ? 0 : 1;
        return total > 0 ? (double) edges / total : 0.0;
    }

    /** How many pixels of the area differ between the two pictures. */
    static int differing (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += pixels_alike (a.getPixelAt (x, y), b.getPixelAt (x, y), 8) ? 0 : 1;
        return n;
    }

    /** How many pixels of the area show the colour. */
    static int count_near (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += pixels_alike (image.getPixelAt (x, y), colour, 12) ? 1 : 0;
        return n;
    }
};

// The effect tab of the start patch holds an empty strip with its add button; the module row is
// the gallery's.
TEST_F (ShippedEditorPixels, EverySectionTabPageShowsControls)
{
    for (const auto* tab : { "seq", "scan", "fil" })
    {
        const juce::String id (tab);
        click (id + "_btn_click");
        pump_messages (100);
        const auto image = snapshot();
        test::keep_artefact (image, "shipped_tab_" + id);
        EXPECT_GT (share_of_edges (image, area_of (id + "_tab")), 0.02) << id << " page looks empty";
    }
}

TEST_F (ShippedEditorPixels, EachProbabilityPieShowsItsValue)
{
    click ("seq_btn_click");
    pump_messages (100);

    for (const auto* step : { "1", "8", "16" })
    {
        const juce::String id (step);
        set01 ("seq_prob" + id, 0.0f);
        pump_messages (50);
        const auto empty = snapshot();
        set01 ("seq_prob" + id, 0.75f);
        pump_messages (50);
        const auto three_quarters = snapshot();

        const auto area = area_of ("slider_mod_probability_step_" + id);
        ASSERT_GT (area.getWidth() * area.getHeight(), 0) << id;
        const int side = std::min (area.getWidth(), area.getHeight());
        // Three quarters of a disc across most of the smaller side.
        EXPECT_GT (differing (empty, three_quarters, area), side * side / 4) << "step " << id << " in " << area.toString();
    }
}

TEST_F (ShippedEditorPixels, TheModulationTabIndicatorsLightUnderTheirSlots)
{
    auto* mods = page<ModSysUix>();
    ASSERT_NE (mods, nullptr);

    for (int selected : { 0, 3 })
    {
        mods->select_tab (selected);
        pump_messages (100);
        const auto image = snapshot();
        test::keep_artefact (image, "shipped_mod_tab_" + juce::String (selected));

        for (int i = 0; i <= 5; ++i)
        {
            const auto id = "UNI_" + juce::String (i) + "_ind";
            const auto ind = area_of (id);
            const auto slot = area_of (i == 0 ? juce::String ("MAIN_ADSR_lo") : "UNI_" + juce::String (i) + "_lo");
            EXPECT_NEAR (ind.getX(), slot.getX(), 2)
                << id << " at " << ind.toString() << " under the slot at " << slot.toString();
            EXPECT_NEAR (ind.getRight(), slot.getRight(), 2)
                << id << " at " << ind.toString() << " under the slot at " << slot.toString();

            const auto fill = as_layoutable (widget (id))->frame_back_clr.colour();
            EXPECT_GT (count_near (image, ind, fill), ind.getWidth() / 2)
                << id << " shows " << as_layoutable (widget (id))->frame_back_clr.name << (i == selected ? " (selected)" : "");
        }
    }
}

TEST_F (ShippedEditorPixels, TheStepCountShowsItsNumberNotABareBox)
{
    click ("seq_btn_click");
    const auto area = area_of ("slider_size_state");
    ASSERT_FALSE (area.isEmpty());

    const auto showing = [this] (float value01) {
        param ("seq_seq_size_step")->value->set_value01_now (value01);
        pump_messages (100);
        return snapshot();
    };
    const auto sixteen = showing (0.0f), nine = showing (7.0f / 15.0f);

    // A slider without a style fills its area with pure red.
    EXPECT_LT (count_near (sixteen, area, juce::Colour (0xffff0000u)), area.getWidth() * area.getHeight() / 10);
    // "16" and "9" are drawn apart.
    EXPECT_GT (differing (sixteen, nine, area), area.getHeight()) << "no number drawn in " << area.toString();
    EXPECT_TRUE (editor->getLocalBounds().contains (area)) << area.toString() << " lies past the window's edge";
}

// Every text switch on the main view, the section pages and the LFO page, painted off and then on in the
// editor: the two pictures differ by more than the brightness of the same strokes, either in
// their shape (a mark that one state draws and the other does not, a pixel or more away from
// every stroke of the other) or in their hue.
TEST_F (ShippedEditorPixels, EveryTextSwitchShowsItsStateByMoreThanBrightness)
{
    struct Look
    {
        std::vector<bool> ink;
        juce::Colour brightest;
    };
    const auto look_of = [&] (TextToggleButton& button, bool on, juce::Rectangle<int> area) {
        button.setToggleState (on, juce::dontSendNotification);
        button.repaint();
        pump_messages (20);
        const auto image = editor->createComponentSnapshot (area);
        // The ground: the colour of the picture's corner, which the switch leaves as it is.
        const auto ground = image.getPixelAt (0, 0);
        Look look { std::vector<bool> ((size_t) (image.getWidth() * image.getHeight())), ground };
        int most = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                const int apart = std::max ({ std::abs (p.getRed() - ground.getRed()),
                                              std::abs (p.getGreen() - ground.getGreen()),
                                              std::abs (p.getBlue() - ground.getBlue()) });
                look.ink[(size_t) (y * image.getWidth() + x)] = apart > 40;
                if (apart > most)
                    most = apart, look.brightest = p;
            }
        return look;
    };
    // Pixels of one look's ink farther than a pixel from every pixel of the other's.
    const auto apart_from = [] (const Look& a, const Look& b, int w, int h) {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                if (! a.ink[(size_t) (y * w + x)])
                    continue;
                bool near = false;
                for (int dy = -1; dy <= 1 && ! near; ++dy)
                    for (int dx = -1; dx <= 1 && ! near; ++dx)
                        near = x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h && b.ink[(size_t) ((y + dy) * w + x + dx)];
                n += near ? 0 : 1;
            }
        return n;
    };
    // The hue of a colour, as its share of each channel.
    const auto hue_apart = [] (juce::Colour a, juce::Colour b) {
        const auto share = [] (juce::Colour c, int i) {
            const float sum = (float) c.getRed() + (float) c.getGreen() + (float) c.getBlue() + 1.0f;
            return (float) (i == 0 ? c.getRed() : i == 1 ? c.getGreen() : c.getBlue()) / sum;
        };
        float most = 0.0f;
        for (int i = 0; i < 3; ++i)
            most = std::max (most, std::abs (share (a, i) - share (b, i)));
        return most;
    };

    int judged = 0;
    juce::StringArray faults;
    for (const juce::String tab : { "seq", "scan", "fil", "fx1", "UNI_1" })
    {
        if (tab.startsWith ("UNI"))
            ui().show_named (tab + "_tab");
        else
            click (tab + "_btn_click");
        pump_messages (100);
        std::vector<TextToggleButton*> switches;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
                if (child->isVisible())
                {
                    if (auto* b = dynamic_cast<TextToggleButton*> (child); b != nullptr && b->draw_circle <= 0.5f
                                                                           && dynamic_cast<RoundedTextButton*> (child) == nullptr
                                                                           && ! child->getBounds().isEmpty())
                        switches.push_back (b);
                    collect (*child);
                }
        };
        collect (*editor);
        for (auto* button : switches)
        {
            const auto area =
                editor->getLocalArea (button, button->getLocalBounds()).expanded (1).getIntersection (editor->getLocalBounds());
            const bool was = button->getToggleState();
            const auto off = look_of (*button, false, area), on = look_of (*button, true, area);
            button->setToggleState (was, juce::dontSendNotification);
            const int shape = apart_from (on, off, area.getWidth(), area.getHeight())
                            + apart_from (off, on, area.getWidth(), area.getHeight());
            const float hue = hue_apart (on.brightest, off.brightest);
            ++judged;
            if (shape < std::max (6, area.getWidth() / 4) && hue < 0.05f)
                faults.add (tab + ": \"" + button->getButtonText() + "\" (" + button->getName() + ") at " + area.toString() + ": "
                            + juce::String (shape) + " px of shape, hue apart by " + juce::String (hue, 3));
        }
    }
    EXPECT_GT (judged, 10) << "switches on the pages";
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

TEST_F (ShippedEditorPixels, TheCornerGripDrawsThinStrokesNotABlock)
{
    const auto image = snapshot();
    const auto area = area_of ("corner_resizer");
    const int side = std::min (area.getWidth(), area.getHeight());
    ASSERT_GT (side, 4) << area.toString();
    const auto grip = juce::Rectangle<int> (area.getRight() - side, area.getBottom() - side, side, side);

    const int light = count_near (image, grip, NamedColour ("resize_grab_light").colour());
    // Four light strokes across the square, each a small part of its side thick.
    EXPECT_GT (light, side);
    EXPECT_LT (light, side * side / 3) << "of " << side * side << " pixels in " << grip.toString();
}

/** The keyboard page on show, or null. */
ModSrcUniKbdWidget* shown_keyboard_page (juce::Component& c)
{
    if (auto* page = dynamic_cast<ModSrcUniKbdWidget*> (&c); page != nullptr && page->isShowing())
        return page;
    for (auto* child : c.getChildren())
        if (auto* found = shown_keyboard_page (*child))
            return found;
    return nullptr;
}

// The keyboard source's page, at the editor's first size and at content scales 1 and 2, read
// from its pixels: the curve is drawn over the keyboard it maps, a line at each C of the
// keyboard's octaves (through the middle of each C key, middle C half-way) and one at the curve's bottom,
// middle and top, every other octave named ("C3" at middle C) beside its line; a new curve
// written to the source, as undo or a preset writes it, shows at once.
TEST_F (ShippedEditorPixels, TheKeyboardPageDrawsItsCurveOverTheKeyboardsOctaves)
{
    param ("uni5_type")->set_value (4.0f);
    pump_messages (100);
    ASSERT_TRUE (ui().show_named ("UNI_5_tab"));
    pump_messages (100);
    auto* page = shown_keyboard_page (*editor);
    ASSERT_NE (page, nullptr);
    auto* curve = page->curve;
    ASSERT_NE (curve, nullptr);
    ASSERT_TRUE (curve->isShowing());
    page->tree.setProperty (ModSrcUniKbd::get_curve_id(), LinearCurveData::make_default().to_var(), nullptr);
    pump_messages (50);

    for (const float scale : { 1.0f, 2.0f })
    {
        const auto where = juce::String (scale) + "x";
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        test::keep_artefact (image, "keyboard_page_" + juce::String (scale, 0));
        const auto area = editor->getLocalArea (curve, curve->getLocalBounds()).toFloat() * scale;
        const float m = curve->dot_diameter() * scale;
        const auto size = curve->drawing_size() * scale;
        const auto x_of = [&] (float f) { return area.getX() + m / 2.0f + size.x * f; };
        const auto y_of = [&] (float v) { return area.getY() + m / 2.0f + size.y * (1.0f - v); };
        // A line is told from the page's graded ground by its pixels standing apart from their
        // neighbours three pixels to either side across it.
        const auto apart = [&] (int x, int y, int dx, int dy) {
            const auto p = image.getPixelAt (x, y);
            return ! pixels_alike (p, image.getPixelAt (x - dx, y - dy), 6)
                && ! pixels_alike (p, image.getPixelAt (x + dx, y + dy), 6);
        };
        // A line down the whole height at each C (through the middle of the key, where the source reads the curve for it), none
        // half-way between two.
        const int top = juce::roundToInt (y_of (0.9f)), bottom = juce::roundToInt (y_of (0.1f));
        const auto column_share = [&] (float x) {
            int best = 0;
            for (int dx = -1; dx <= 1; ++dx)
            {
                int n = 0;
                for (int y = top; y < bottom; ++y)
                    n += apart (juce::roundToInt (x) + dx, y, 3, 0) ? 1 : 0;
                best = std::max (best, n);
            }
            return (double) best / std::max (1, bottom - top);
        };
        for (int note = 12; note <= 108; note += 12)
        {
            const float x = x_of (key_span (note, keyboard_white_key_width, keyboard_black_key_factor).centre());
            EXPECT_GT (column_share (x), 0.7) << where << ": no line at note " << note << ", x " << x;
            const float between = x_of (key_span (note + 6, keyboard_white_key_width, keyboard_black_key_factor).centre());
            EXPECT_LT (column_share (between), 0.3) << where << ": a line half-way past note " << note << ", x " << between;
        }
        // Lines across at the curve's 0, 1/2 and 1, none at 1/4.
        const auto row_share = [&] (float y) {
            int best = 0;
            for (int dy = -1; dy <= 1; ++dy)
            {
                int n = 0;
                for (int x = juce::roundToInt (x_of (0.55f)); x < juce::roundToInt (x_of (0.7f)); ++x)
                    n += apart (x, juce::roundToInt (y) + dy, 0, 3) ? 1 : 0;
                best = std::max (best, n);
            }
            return (double) best / std::max (1, juce::roundToInt (x_of (0.7f)) - juce::roundToInt (x_of (0.55f)));
        };
        for (const float v : { 0.0f, 0.5f, 1.0f })
            EXPECT_GT (row_share (y_of (v)), 0.9) << where << ": no line across at " << v;
        EXPECT_LT (row_share (y_of (0.25f)), 0.3) << where << ": a line across at 1/4";

        // The octaves' names, each beside its line.
        juce::Image canvas (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        test::TextRecordingRenderer renderer (canvas);
        {
            juce::Graphics g (renderer);
            g.addTransform (juce::AffineTransform::scale (scale));
            editor->paintEntireComponent (g, true);
        }
        for (const int note : { 12, 36, 60, 84, 108 })
        {
            const auto name = juce::MidiMessage::getMidiNoteName (note, true, true, 3);
            const float x = x_of (key_span (note, keyboard_white_key_width, keyboard_black_key_factor).centre());
            bool found = false;
            for (const auto& run : renderer.runs())
                found = found
                     || (run.text == name && area.contains (run.ink) && run.ink.getX() > x && run.ink.getX() < x + 6.0f * scale);
            juce::String seen;
            for (const auto& run : renderer.runs())
                if (area.expanded (4.0f).intersects (run.ink))
                    seen << run.describe() << "; ";
            EXPECT_TRUE (found) << where << ": no " << name << " beside x " << x << " among " << seen;
        }
    }

    // A falling curve, written as undo or a preset writes it: the top-left dot shows at once.
    const auto before = editor->createComponentSnapshot (editor->getLocalBounds());
    LinearCurveData falling;
    falling.x = { 0.0f, 1.0f };
    falling.y = { 1.0f, 0.0f };
    page->tree.setProperty (ModSrcUniKbd::get_curve_id(), falling.to_var(), nullptr);
    pump_messages (50);
    const auto after = editor->createComponentSnapshot (editor->getLocalBounds());
    const auto area = editor->getLocalArea (curve, curve->getLocalBounds());
    EXPECT_GT (differing (before, after, area), area.getWidth() / 2) << "the page still shows the rising curve";
    const float m = curve->dot_diameter();
    const auto dot = (area.getPosition().toFloat() + juce::Point<float> (m / 2.0f, m / 2.0f)).roundToInt();
    EXPECT_TRUE (pixels_alike (after.getPixelAt (dot.x, dot.y), curve->dot_clr.colour(), 24))
        << "no dot at the top left, " << dot.toString();
    EXPECT_FALSE (pixels_alike (before.getPixelAt (dot.x, dot.y), curve->dot_clr.colour(), 24)) << "a dot at the top left before";
}

TEST_F (ShippedEditorPixels, TheScanDotsFadeToNothingAtTheirRim)
{
    auto* visualizer = dynamic_cast<TessaronVisualizer*> (widget ("visualizer"));
    ASSERT_NE (visualizer, nullptr);

    // As a large editor shows it: dots of some pixels across.
    visualizer->scan_display.setSize (1600, 1200);
    visualizer->scan_display.rebuild_buffer();
    auto buffer = visualizer->scan_display.get_buffer();
    ASSERT_NE (buffer, nullptr);
    ASSERT_FALSE (buffer->dot_images().isEmpty());

    // The brightest dot: the trail of a loud voice. Its rim lets the background through, so the
    // trail reads as light on the dark page, not as a dark disc.
    const auto& dot = buffer->dot_images().getReference (buffer->dot_images().size() - 1);
    const int s = dot.getWidth();
    ASSERT_GT (s, 8);
    EXPECT_GT (dot.getPixelAt (s / 2, s / 2).getAlpha(), 128);
    EXPECT_LT (dot.getPixelAt (s / 2, 0).getAlpha(), 40) << "rim at the top";
    EXPECT_LT (dot.getPixelAt (0, s / 2).getAlpha(), 40) << "rim at the left";
}

} // namespace
} // namespace tessaron

namespace tessaron
{
namespace
{

/** The controls of the oscillator row and the SCAN tab, pressed in the shipped editor. */
struct ShippedOscControls : test::EditorPages
{
    /** The widget of the SCAN tab bound to the parameter, or null. */
    juce::Component* bound_on_scan_tab (const juce::String& id)
    {
        std::function<juce::Component*(juce::Component&)> find = [&] (juce::Component& c) -> juce::Component* {
            if (auto* bound = dynamic_cast<Syncable*> (&c); bound != nullptr && bound->sync_id == id)
                return &c;
            for (auto* child : c.getChildren())
                if (auto* found = find (*child))
                    return found;
            return nullptr;
        };
        auto* tab = widget ("scan_tab");
        return tab != nullptr ? find (*tab) : nullptr;
    }
};

// The on/off parameters of the SCAN tab are switches: a press turns each on or off, and the
// switch looks different on and off.
TEST_F (ShippedOscControls, EachOnOffParameterOfTheScanTabIsASwitch)
{
    click ("scan_btn_click");
    pump_messages (100);

    for (const auto* name :
         { "wrap_y", "sync_sine", "rot_retrig", "fm_stabilize", "rose_stabilize", "rose_inharmonic", "crush_grid_mode" })
    {
        const juce::String id (name);
        SCOPED_TRACE (id);
        auto* control = bound_on_scan_tab (id);
        ASSERT_NE (control, nullptr) << "nothing on the SCAN tab is bound to " << id;
        EXPECT_NE (dynamic_cast<TextToggleButton*> (control), nullptr) << id << " is drawn as a " << typeid (*control).name();
        ASSERT_TRUE (control->isShowing());
        const auto area = editor->getLocalArea (control, control->getLocalBounds());
        const auto centre = area.getCentre().toFloat();

        set01 (id, 0.0f);
        const auto off = editor->createComponentSnapshot (area);
        mouse->click (centre);
        pump_messages (50);
        EXPECT_EQ (value01 (id), 1.0f) << "a press turns " << id << " on";
        const auto on = editor->createComponentSnapshot (area);
        mouse->click (centre);
        pump_messages (50);
        EXPECT_EQ (value01 (id), 0.0f) << "a second press turns " << id << " off";

        int changed = 0;
        for (int y = 0; y < off.getHeight(); ++y)
            for (int x = 0; x < off.getWidth(); ++x)
                changed += pixels_alike (off.getPixelAt (x, y), on.getPixelAt (x, y), 24) ? 0 : 1;
        // The switch's name and frame take another colour.
        EXPECT_GT (changed, area.getHeight()) << id << " looks the same on and off";
    }
}

TEST_F (ShippedOscControls, APressOnAScaleNoteSwitchTogglesThatNoteOnly)
{
    for (int note : { 0, 4, 11 })
    {
        SCOPED_TRACE (note);
        const auto id = "scale_" + juce::String (note);
        set01 (id, 1.0f);
        click (id);
        EXPECT_LT (value01 (id), 0.5f);
        for (int other = 0; other < 12; ++other)
            if (other != note)
            {
                EXPECT_GT (value01 ("scale_" + juce::String (other)), 0.5f) << other;
            }
        click (id);
        EXPECT_GT (value01 (id), 0.5f);
    }
}

} // namespace
} // namespace tessaron
