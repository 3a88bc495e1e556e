// The main pages of the bundle's editor as it ships, in a host's window: a click on each page's
// tab, then a drag up on one of its dials, made through the X server, raises the dial's host
// parameter inside one gesture. Runs as a CTest case on a display of its own
// (e2e.OwnDisplay.ShippedEditor).

#include "e2e/ShippedEditorBundle.h"

#include "ui/pages/blocks/BlockWidget.h"
#include "ui/pages/modulation/ModSrcCfoWidget.h"
#include "ui/pages/sequencer/SequencerWidget.h"
#include "ui/widgets/UserMessageWidget.h"
#include "ui/widgets/sliders/LabeledSlider.h"

using namespace tessaron;

namespace
{

class ShippedEditorMainPages : public test::ShippedEditorBundle
{
protected:
    void prepare() override
    {
        // A DELAY in the effect strip.
        give_sound ([] (TheModel& model) {
            for (const auto& b : model.fx_strip->chain->instances)
                if (b->name == "DELAY" && b->instance == 1)
                    model.fx_strip->add_module (*b);
        });

        // Every section on, the first filter on, the sequencer on its own tempo (its tempo dial shows).
        for (const auto& [id, value] : { std::pair { "seq_on", 1.0f }, std::pair { "fil_on", 1.0f }, std::pair { "fx1_on", 1.0f },
                                         std::pair { "fil_first_fil_on", 1.0f }, std::pair { "seq_sync_bpm", 0.0f } })
        {
            auto* p = plugin->find_parameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (value);
        }
        test::pump_messages (200);
    }
};

TEST_F (ShippedEditorMainPages, ADragUpOnADialOfEachPageRaisesItsParameterInOneGesture)
{
    const auto in_a_module = [] (juce::Component& c) {
        return dynamic_cast<LabeledSlider*> (&c) != nullptr && c.findParentComponentOfClass<BlockWidget>() != nullptr;
    };

    struct Case
    {
        const char* tab;
        std::function<juce::Component*()> dial;
    };
    const std::vector<Case> cases {
        { "seq",
          [&] {
        // The sequencer panel builds a kit of its own.
        auto* panel = dynamic_cast<SequencerWidget*> (
            first_in_map ([] (juce::Component& c) { return dynamic_cast<SequencerWidget*> (&c) != nullptr; }));
        return panel != nullptr ? panel->kit->find_component ("bpm_sld") : nullptr;
         } },
        { "fil", [&] { return in_map ("fil_cutoff_a"); } },
        { "fx1", [&] { return first_in_map (in_a_module); } },
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tab);
        show_tab (c.tab);
        auto* labeled = dynamic_cast<LabeledSlider*> (c.dial());
        ASSERT_NE (labeled, nullptr) << "a dial on the page";
        ASSERT_NE (labeled->param, nullptr);
        keep_screen ("main_pages_bundle_" + juce::String (c.tab));
        expect_drag_raises_in_one_gesture (labeled->param->def.id, area_of (labeled->slider.get()));
    }
}

// A press on GLISS and one on UNDO in the host's window: the message of the undo shows whole at
// the bottom of the window, under the tooltip line and from its left end, read from the screen's
// pixels in the message line's green where the map places the line.
TEST_F (ShippedEditorMainPages, TheMessageOfAnUndoShowsWholeUnderTheTooltipLine)
{
    const juce::String text = "Performed UNDO: Change Param Glissando";
    auto* line = dynamic_cast<UserMessageWidget*> (in_map ("user_message"));
    ASSERT_NE (line, nullptr);
    map_processor->get_user_message()->show_message (text);
    test::pump_messages (100);
    ASSERT_FALSE (line->is_scrolling()) << "the map's line holds the message on one line";
    const auto area = area_of (line);
    const auto tips = area_of ("tooltips");
    ASSERT_GE (area.getY(), tips.getBottom())
        << "the map's line " << area.toString() << " under the tooltips " << tips.toString();
    const float text_width = line->line_font().getStringWidthFloat (text);

    test::click (input, area_of ("porta_mode").getCentre());
    test::click (input, area_of ("undo").getCentre());

    // The green of the message's strokes, on the line and on the rows around it.
    const auto band = area.expanded (0, area.getHeight()).getIntersection (editor->getLocalBounds());
    juce::Rectangle<int> green;
    test::pump_until (
        [&] {
        const auto pixels = input.grab (band.getX(), band.getY(), band.getWidth(), band.getHeight());
        green = {};
        for (int y = 0; y < band.getHeight(); ++y)
            for (int x = 0; x < band.getWidth(); ++x)
            {
                const auto c = juce::Colour (pixels[(size_t) (y * band.getWidth() + x)]);
                if (c.getGreen() > c.getRed() + 60 && c.getGreen() > c.getBlue() + 60)
                    green = green.isEmpty() ? juce::Rectangle<int> (band.getX() + x, band.getY() + y, 1, 1)
                                            : green.getUnion ({ band.getX() + x, band.getY() + y, 1, 1 });
            }
        return green.getWidth() >= text_width * 0.9f;
        },
        5000);
    keep_screen ("message_line_after_undo");

    ASSERT_FALSE (green.isEmpty()) << "no message shows in " << band.toString();
    EXPECT_TRUE (area.contains (green)) << "the message " << green.toString() << " outside the line " << area.toString();
    EXPECT_LE (green.getX() - area.getX(), 3) << "not from the line's left end";
    EXPECT_GE (green.getWidth(), text_width * 0.9f) << "not whole: " << green.getWidth() << " of " << text_width << " px";
    EXPECT_LE (green.getWidth(), text_width + 2.0f);
}

// The LFO page's shape menu, with a long library of curves listed, opened by a click on its burger
// low in the host's window: it opens within the editor (upwards, in columns where it must), so
// its last entries are not left below the window.
TEST_F (ShippedEditorMainPages, TheLfoShapeMenuOpensWithinTheEditor)
{
    test::click (input, area_of ("UNI_1_label").getCentre());
    map_ui().show_named ("UNI_1_tab"); // the map is on no screen: it says nothing shows
    test::pump_messages (300);
    auto* page = dynamic_cast<ModSrcCfoWidget*> (
        first_in_map ([] (juce::Component& c) { return dynamic_cast<ModSrcCfoWidget*> (&c) != nullptr; }));
    ASSERT_NE (page, nullptr) << "the LFO page on show";
    auto* burger = page->kit->find_component ("burger");
    ASSERT_NE (burger, nullptr) << "the LFO page's burger";

    // Twenty-eight curves of the user's: the menu lists each, some 950 px of rows, taller than the
    // editor yet short of the screen, where the framework would split it itself.
    const auto folder = ModSrcCfoUix::user_preset_folder();
    ASSERT_TRUE (folder.createDirectory());
    for (int i = 1; i <= 28; ++i)
        ASSERT_TRUE (folder.getChildFile ("CURVE " + juce::String (i).paddedLeft ('0', 2) + ".lfo").replaceWithText ("<LFO/>"));

    const auto menu = test::open_menu (input, area_of (burger).getCentre(), 1, test::screen_around (*editor));
    ASSERT_GT (menu.height, 0) << "no menu opened";
    keep_screen ("lfo_shape_menu");
    input.key ("Escape");
    test::pump_messages (300);

    // The host's window, and the editor in it, lie at the screen's top left.
    EXPECT_GE (menu.y, 0);
    EXPECT_LE (menu.y + menu.height, editor->getHeight())
        << "the menu at " << menu.x << ", " << menu.y << " is " << menu.width << " x " << menu.height;
    EXPECT_GT (menu.width, menu.height / 4) << "a menu as wide as its entries";
}

} // namespace
