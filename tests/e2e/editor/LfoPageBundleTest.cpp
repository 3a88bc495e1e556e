// The LFO page's curve editor in a host's window, driven through the X server: a click on an
// empty spot adds a point the host state holds and UNDO takes it away again, the play-position
// dot of a held note moves along the curve, and a state from the host redraws curve and grid.
// Runs as a CTest case on a display of its own (e2e.OwnDisplay.LfoPageBundle).

#include "e2e/HostEditorWindow.h"
#include "e2e/InstrumentFixture.h"
#include "e2e/XInput.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

/** The embedded layout with the editor's own kit replaced by a row with the first universal
    source's label (a click selects its tab) and UNDO over the sources' tab area, and the LFO page
    replaced by its curve editor alone, so the test knows where the curve lies: the editor fills
    the tab area, the lower eight ninths of the window, with a margin of 4 % of its height. */
juce::String layout_with_the_curve()
{
    const auto text = test::layout_with_editor_rows (
        "            HL H=1\r\n"
        "                Label=UNI_1_label text=\"LFO\" text_clr=\"mod_src_clr\"\r\n"
        "                TextActionBtn=undo text=\"UNDO\" text_clr=\"acc_1\"\r\n"
        "                SPACER W=4\r\n"
        "            TL=uni_tabs H=8\r\n"
        "                VL=MAIN_ADSR_tab frame_type=\"fill\" frame_clr=\"green\"\r\n");
    return test::with_kit (text, "mod_src_cfo_page",
                           "NL=mod_src_cfo_page\r\n"
                           "    mseg dot_size=0.04 thick=0.01 snap_thick=3 pos_dot_size=0.06 line_clr=\"shade9\" "
                           "area_clr=\"invisible\" dot_clr=\"shade9\" crv_dot_clr=\"shade9\" snap_clr=\"orange\" "
                           "pos_dot_clr=\"red\"",
                           "\r\n\r\n");
}

constexpr juce::uint32 lfo_green = 0xFF59AA68, lfo_orange = 0xFFFF922A;

using test::chunk_of;
using test::find_object;
using test::tree_of;

using test::stored_points;


class LfoPageBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";
        const auto layout = layout_with_the_curve();
        ASSERT_TRUE (layout.isNotEmpty());
        ASSERT_TRUE (dev.folder.getChildFile ("Layout.cpp").replaceWithText (layout));

        ASSERT_TRUE (test::ask_for_software_drawing (folders.user.folder));

        plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);

        // UNI_1 an LFO with a ramp, no grid, per voice, at 120 bpm and rate 1 (a cycle in 2 s).
        auto state = tree_of (plugin->get_chunk());
        auto uni = find_object (state, "UNI_1");
        ASSERT_TRUE (uni.isValid());
        uni.setProperty ("MSEG", stored_points ({ { 0, 0 }, { 1, 1 } }), nullptr);
        uni.setProperty ("SNAP", -1, nullptr);
        uni.setProperty ("VSNAP", -1, nullptr);
        plugin->set_chunk (chunk_of (state));
        for (const auto& [id, value] : { std::pair { "uni1_type", 0.0f }, std::pair { "cfo1_POLY", 1.0f },
                                         std::pair { "cfo1_SYNC", 0.0f }, std::pair { "cfo1_LOOPS", 1.0f } })
        {
            auto* p = plugin->find_parameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValue (value);
        }
        ASSERT_EQ (test::curve_point_count (plugin->get_chunk()), 2);

        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<test::HostWindow> (*editor);
        ASSERT_TRUE (
            test::pump_until ([&] { return pixel (editor->getWidth() / 2, editor->getHeight() / 2) == lfo_green; }, 15500))
            << "the development layout shows the main envelope's tab";
        click (editor->getWidth() / 12, editor->getHeight() / 18);
        ASSERT_TRUE (test::pump_until ([&] { return pixel (editor->getWidth() / 2, editor->getHeight() / 2) != lfo_green; }, 3000))
            << "the click on the label shows UNI_1's tab";
        test::settle_screen (input, 300);
    }

    void TearDown() override
    {
        host.stop();
        window.reset();
        editor.reset();
    }

    juce::uint32 pixel (int x, int y) { return test::pixel (input, x, y); }
    void click (int x, int y) { test::click (input, { x, y }); }

    /** The curve area on the screen: the editor fills the tab area; the margin is its dot size. */
    juce::Rectangle<float> curve_area()
    {
        const float top = (float) editor->getHeight() / 9.0f;
        const float height = (float) editor->getHeight() - top;
        const float m = height * 0.04f;
        return { m / 2.0f, top + m / 2.0f, (float) editor->getWidth() - m, height - m };
    }

    juce::Point<int> screen_of (float x, float y)
    {
        const auto a = curve_area();
        return { juce::roundToInt (a.getX() + x * a.getWidth()), juce::roundToInt (a.getBottom() - y * a.getHeight()) };
    }

    /** The centre of the red pixels (the play-position dots) inside the curve area; (-1, -1)
        when there are none. */
    juce::Point<float> red_centre()
    {
        const auto a = curve_area().toNearestInt();
        const auto pixels = input.grab (a.getX(), a.getY(), a.getWidth(), a.getHeight());
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = pixels[(size_t) (y * a.getWidth() + x)];
                if (((p >> 16) & 0xff) > 180 && ((p >> 8) & 0xff) < 60 && (p & 0xff) < 80)
                {
                    sx += x;
                    sy += y;
                    ++n;
                }
            }
        if (n < 4)
            return { -1.0f, -1.0f };
        return { (float) (sx / n) / (float) a.getWidth(), 1.0f - (float) (sy / n) / (float) a.getHeight() };
    }

    void keep_screen (const juce::String& name) { test::keep_screen (input, editor->getWidth(), editor->getHeight(), name); }

    /** The host renders in real time; the first block starts a held note. */
    void start_rendering (int note)
    {
        plugin->instance().prepareToPlay (48000.0, 512);
        host.start (plugin->instance(), [note] (int block, juce::MidiBuffer& midi) {
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        });
    }

    test::InstrumentFolders folders;
    test::TempFolder dev;
    test::ScopedEnvironment dev_switch { "TESSARON_UI_DEV_DIR", dev.folder.getFullPathName() };
    test::XInput input;
    std::unique_ptr<host::HostedPlugin> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<test::HostWindow> window;
    test::RealTimeHost host;
};

TEST_F (LfoPageBundle, AClickOnAnEmptySpotAddsAPointTheHostKeepsAndUndoTakesItAway)
{
    keep_screen ("lfo_page_start");
    const auto before = plugin->get_chunk();

    const auto at = screen_of (0.25f, 0.75f);
    click (at.x, at.y);
    keep_screen ("lfo_page_point_added");

    const auto after = plugin->get_chunk();
    ASSERT_EQ (test::curve_point_count (after), 3);
    const auto added = find_object (tree_of (after), "UNI_1").getProperty ("MSEG")[3];
    EXPECT_NEAR ((double) added[1], 0.25, 0.01);
    EXPECT_NEAR ((double) added[2], 0.75, 0.01);

    // UNDO in the window: one step back to the ramp.
    click (editor->getWidth() * 3 / 12, editor->getHeight() / 18);
    keep_screen ("lfo_page_undone");
    EXPECT_EQ (test::curve_point_count (plugin->get_chunk()), 2);
    EXPECT_TRUE (find_object (tree_of (plugin->get_chunk()), "UNI_1")
                     .getProperty ("MSEG")
                     .equalsWithSameType (find_object (tree_of (before), "UNI_1").getProperty ("MSEG")));
}

TEST_F (LfoPageBundle, WithANoteHeldTheDotMovesAlongTheCurve)
{
    test::pump_messages (300);
    EXPECT_EQ (red_centre().x, -1.0f) << "no note, no dot of a per-voice LFO";

    start_rendering (60);
    ASSERT_TRUE (test::pump_until ([&] { return red_centre().x >= 0.0f; }, 3000)) << "the held note's dot shows";

    // Each next picture is awaited by its event, the dot in another place: a slow build may
    // take longer than the dot's own pace between two frames.
    std::vector<juce::Point<float>> seen { red_centre() };
    for (int shot = 0; shot < 3; ++shot)
    {
        const auto last = seen.back();
        const bool moved = test::pump_until (
            [&] {
            const auto now = red_centre();
            return now.x >= 0.0f && std::abs (now.x - last.x) > 0.02f;
            },
            3000);
        seen.push_back (red_centre());
        keep_screen ("lfo_page_dot_" + juce::String (shot));
        EXPECT_TRUE (moved) << "picture " << shot + 1 << ": the dot stayed at x = " << last.x;
    }
    host.stop();

    for (size_t i = 0; i < seen.size(); ++i)
    {
        ASSERT_GE (seen[i].x, 0.0f) << i;
        // On the ramp the dot's height is its place in the cycle (a dot's size off at most).
        EXPECT_NEAR (seen[i].y, seen[i].x, 0.08f) << i;
    }
}

TEST_F (LfoPageBundle, AStateFromTheHostRedrawsTheCurveAndTheGrid)
{
    const auto grid_column = [&] (float x) {
        const auto a = curve_area();
        const int column = juce::roundToInt (a.getX() + x * a.getWidth());
        int hits = 0;
        for (int y = (int) a.getY() + 4; y < (int) a.getBottom() - 4; y += 3)
            hits += pixel (column, y) == lfo_orange ? 1 : 0;
        return hits;
    };
    const auto curve_at = [&] (float x, float y) {
        const auto p = screen_of (x, y);
        int bright = 0;
        for (auto v : input.grab (p.x - 2, p.y - 2, 5, 5))
            bright += (((v >> 16) & 0xff) + ((v >> 8) & 0xff) + (v & 0xff)) > 400 ? 1 : 0;
        return bright > 0;
    };

    EXPECT_EQ (grid_column (0.5f), 0) << "no grid";
    EXPECT_TRUE (curve_at (0.5f, 0.5f)) << "the ramp";

    auto state = tree_of (plugin->get_chunk());
    auto uni = find_object (state, "UNI_1");
    uni.setProperty ("MSEG", stored_points ({ { 0, 0.8 }, { 1, 0.8 } }), nullptr);
    uni.setProperty ("SNAP", 4, nullptr);
    plugin->set_chunk (chunk_of (state));
    // The tab shown is kept over the load; the click on UNI_1's label shows it in any case.
    click (editor->getWidth() / 12, editor->getHeight() / 18);
    EXPECT_TRUE (test::pump_until ([&] { return grid_column (0.5f) > 20; }, test::load_wait_ms))
        << "UNI_1's tab shows the loaded grid";
    keep_screen ("lfo_page_state_loaded");

    EXPECT_GT (grid_column (0.5f), 20) << "the grid of four cells";
    EXPECT_GT (grid_column (0.25f), 20);
    EXPECT_EQ (grid_column (0.4f), 0);
    EXPECT_TRUE (curve_at (0.6f, 0.8f)) << "the flat curve";
    EXPECT_FALSE (curve_at (0.6f, 0.6f)) << "the ramp is gone";
}

} // namespace
