// The main tab row of the bundle's editor in a host's window, clicked through the X server:
// which page shows, how the buttons look, what a reopened editor shows and the grey-out of a
// section that a loaded state switched off; on the editor as it ships, the tabs' switches and the
// tab a reopened editor shows. Runs as a CTest case on a display of its own
// (e2e.OwnDisplay.BundleMainTabs).

#include "e2e/InstrumentFixture.h"
#include "e2e/HostEditorWindow.h"
#include "e2e/ShippedEditorBundle.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <tuple>
#include <vector>

using namespace tessaron;

namespace
{

/** The embedded layout with the editor's own kit replaced by the tab row (a tenth of the height)
    over the tab area, each page filled with a colour of its own, so the test knows where
    everything lies. */
juce::String layout_with_tabs_only()
{
    juce::String rows ("            HL=tab_buttons H=1\r\n");
    for (const auto& [tab, text_of, section] : { std::tuple { "seq", "SEQ", "seq" }, std::tuple { "scan", "SCAN", "" },
                                                 std::tuple { "fil", "FILTER", "fil" }, std::tuple { "fx1", "FX", "fx1" } })
    {
        const juce::String t (tab);
        rows << "                HL=" << t << "_btn_back frame_type=\"fill_with_border\" frame_clr=\"shade0\" frame_thick=1\r\n"
             << "                    VL=" << t << "_btn_indicator frame_type=\"fill\" frame_clr=\"invisible\" W=0.04 V=0.03\r\n";
        if (juce::String (section).isNotEmpty())
            rows << "                    Power=" << section << "_on sync_to=\"" << section << "_on\" on_clr=\"tab_clr\"\r\n";
        else
            rows << "                    VL\r\n";
        rows << "                    HL=" << t << "_btn_click W=3\r\n"
             << "                        Label=" << t << "_btn text=\"" << text_of
             << "\" text_clr=\"tab_clr\" gray_out_clr=\"shade7\"\r\n";
    }
    rows << "            TL=main_tabs H=9\r\n"
            "                VL=seq_tab frame_type=\"fill\" frame_clr=\"green\"\r\n"
            "                VL=scan_tab frame_type=\"fill\" frame_clr=\"orange\"\r\n"
            "                VL=fil_tab frame_type=\"fill\" frame_clr=\"red\"\r\n"
            "                VL=fx1_tab frame_type=\"fill\" frame_clr=\"lila_soft\"\r\n";
    return test::layout_with_editor_rows (rows);
}

constexpr juce::uint32 green = 0xFF59AA68, orange = 0xFFFF922A, red = 0xFFC80028, lila = 0xFF989FFA;
constexpr juce::uint32 tab_back = 0xFF373737, tab_back_non_sel = 0xFF23272B;

class BundleMainTabs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";
        ASSERT_TRUE (dev.folder.getChildFile ("Layout.cpp").replaceWithText (layout()));

        ASSERT_TRUE (test::ask_for_software_drawing (folders.user.folder));

        plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        // Every section on: a greyed page shows its colour washed out.
        for (const auto* id : { "seq_on", "fil_on", "fx1_on" })
            if (auto* p = plugin->find_parameter (id))
                p->setValue (1.0f);
        open();
    }

    void TearDown() override { close(); }

    virtual juce::String layout() { return layout_with_tabs_only(); }
    virtual bool shows_dev_layout()
    {
        const auto p = pixel (540, 400);
        return p == green || p == orange || p == red || p == lila;
    }

    void open()
    {
        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<test::HostWindow> (*editor);
        // The development layout replaces the shipped one within a second: the tab area turns to
        // one of the four page colours.
        ASSERT_TRUE (test::pump_until ([&] { return shows_dev_layout(); }, 15500));
        test::settle_screen (input, 200);
    }

    void close()
    {
        window.reset();
        editor.reset();
    }

    juce::uint32 pixel (int x, int y) { return test::pixel (input, x, y); }

    /** Each button is a quarter of the width in the top tenth; its click area is its right
        three quarters. */
    int back_left (int tab) { return tab * editor->getWidth() / 4; }
    int row_y() { return editor->getHeight() / 20; }

    void click_tab (int tab) { test::click (input, { back_left (tab) + editor->getWidth() / 6, row_y() }); }

    juce::uint32 back_pixel (int tab) { return pixel (back_left (tab) + editor->getWidth() / 4 - 6, row_y()); }
    juce::uint32 page_pixel() { return pixel (540, 400); }

    void keep_screen (const juce::String& name) { test::keep_screen (input, editor->getWidth(), editor->getHeight(), name); }

    test::InstrumentFolders folders;
    test::TempFolder dev;
    test::ScopedEnvironment dev_switch { "TESSARON_UI_DEV_DIR", dev.folder.getFullPathName() };
    test::XInput input;
    std::unique_ptr<host::HostedPlugin> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<test::HostWindow> window;
};

TEST_F (BundleMainTabs, AClickOnFilterShowsItsPageLightsItsButtonAndAReopenedEditorShowsIt)
{
    const auto page = [this] { return page_pixel(); };
    const auto back = [this] (int tab) { return [this, tab] { return back_pixel (tab); }; };

    click_tab (2);
    EXPECT_TRUE (test::comes_to_show (page, red, "FILTER's page"));
    for (int tab = 0; tab < 4; ++tab)
        EXPECT_TRUE (
            test::comes_to_show (back (tab), tab == 2 ? tab_back : tab_back_non_sel, "the button of tab " + juce::String (tab)));
    keep_screen ("bundle_main_tabs_filter");
    // The lit indicator at the button's left edge is brighter than the plain background.
    EXPECT_NE (pixel (back_left (2) + 2, row_y()), tab_back);

    click_tab (0);
    EXPECT_TRUE (test::comes_to_show (page, green, "the first tab's page"));
    EXPECT_TRUE (test::comes_to_show (back (0), tab_back, "the lit first button"));
    EXPECT_TRUE (test::comes_to_show (back (2), tab_back_non_sel, "FILTER's unlit button"));

    click_tab (2);
    close();
    open();
    EXPECT_TRUE (test::comes_to_show (page, red, "FILTER's page in the reopened editor"));
    EXPECT_TRUE (test::comes_to_show (back (2), tab_back, "FILTER's lit button in the reopened editor"));
}

TEST_F (BundleMainTabs, AStateWithTheEffectsOffGreysTheirTabWhichStillOpens)
{
    auto* fx_on = plugin->find_parameter ("fx1_on");
    ASSERT_NE (fx_on, nullptr);

    const auto page = [this] { return page_pixel(); };

    click_tab (3);
    ASSERT_TRUE (test::comes_to_show (page, lila, "the effects' page"));

    fx_on->setValue (0.0f);
    test::pump_messages (300);
    const auto state_off = plugin->get_state();
    fx_on->setValue (1.0f);
    ASSERT_TRUE (test::comes_to_show (page, lila, "the effects' page switched on again"));

    click_tab (1);
    plugin->set_state (state_off);
    EXPECT_TRUE (test::pump_until ([&] { return fx_on->getValue() < 0.5f; }))
        << "waited for the host to hear of the loaded state's effects off; the switch is at " << fx_on->getValue();

    // The greyed page: neither its own colour nor the page before it.
    click_tab (3);
    EXPECT_TRUE (test::pump_until ([&] { return page_pixel() != lila && page_pixel() != orange; }))
        << "waited for the greyed effects' page; it shows 0x" << juce::String::toHexString (page_pixel());
    keep_screen ("bundle_main_tabs_fx_off");
    const auto greyed = page_pixel();
    EXPECT_NE (greyed, lila) << "greyed";
    EXPECT_NE (greyed, orange) << "the FX page opened";
    EXPECT_EQ (back_pixel (3), tab_back);
}

/** The keyboard display over the whole editor, played with the mouse while the host renders. */
class BundleMainTabsKeyboard : public BundleMainTabs
{
protected:
    juce::String layout() override
    {
        return test::layout_with_editor_rows ("            mpe_display style=\"classic\" white_key_clr=\"shade7\" "
                                              "black_key_clr=\"shade0\" top_header=0.01 bot_header=0.01\r\n");
    }

    // The keys' light grey fills the lower half once the development layout is read.
    bool shows_dev_layout() override { return pixel (540, 700) == 0xFFD3D3D3u; }

    void start_rendering()
    {
        host.start (plugin->instance(), {}, [this] (const juce::AudioBuffer<float>& block) {
            const std::lock_guard<std::mutex> lock (mutex);
            rendered.insert (rendered.end(), block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
        });
    }

    void TearDown() override
    {
        host.stop();
        BundleMainTabs::TearDown();
    }

    /** The last n samples the host rendered. */
    std::vector<float> last (int n)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if ((int) rendered.size() < n)
            return {};
        return { rendered.end() - n, rendered.end() };
    }

    double pitch_while_holding (int x, int y)
    {
        input.move (x, y);
        test::pump_messages (80);
        input.button (1, true);
        test::pump_messages (700);
        const auto held = last (8192);
        input.button (1, false);
        test::pump_messages (50);
        return held.empty() ? 0.0 : test::estimate_pitch (held.data(), (int) held.size(), 48000.0);
    }

    float level_of_last (int n)
    {
        float peak = 0.0f;
        for (auto v : last (n))
            peak = std::max (peak, std::abs (v));
        return peak;
    }

    std::mutex mutex;
    std::vector<float> rendered;
    test::RealTimeHost host; // last: its thread ends before what it writes into goes
};

TEST_F (BundleMainTabsKeyboard, AClickedKeySoundsItsNoteWhileTheHostRendersAndTheReleaseEndsIt)
{
    plugin->instance().prepareToPlay (48000.0, 512);
    start_rendering();
    test::pump_messages (300);

    // White keys near the bottom edge: seven white keys are an octave.
    const float key = (float) editor->getWidth() / 71.0f;
    const int y = editor->getHeight() * 9 / 10;
    const int x_low = (int) (key * 30.5f), x_high = (int) (key * 37.5f);

    const double low = pitch_while_holding (x_low, y);
    keep_screen ("bundle_keyboard");
    const auto ended = [&] { return level_of_last (4800) < 0.01f; };
    test::pump_until (ended, 2500);
    EXPECT_LT (level_of_last (4800), 0.01f) << "the release ended the note";

    const double high = pitch_while_holding (x_high, y);
    test::pump_until (ended, 2500);
    EXPECT_LT (level_of_last (4800), 0.01f);

    ASSERT_GT (low, 20.0);
    const double semitones = 12.0 * std::log2 (low / 440.0);
    EXPECT_NEAR (semitones, std::round (semitones), 0.2) << low << " Hz is a note of the scale";
    EXPECT_NEAR (high / low, 2.0, 0.04) << low << " Hz, then " << high << " Hz an octave up";
}

} // namespace

namespace
{

/** The tab row of the editor as it ships, every section on. */
class BundleMainTabsShipped : public test::ShippedEditorBundle
{
protected:
    void prepare() override
    {
        for (const auto* id : { "seq_on", "fil_on", "fx1_on", "fil_first_fil_on" })
        {
            auto* p = plugin->find_parameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (1.0f);
        }
        test::pump_messages (200);
    }
};

TEST_F (BundleMainTabsShipped, AClickOnATabsSwitchTurnsItsSectionOffAndTheNextOnEachInOneGesture)
{
    for (const auto* id : { "seq_on", "fil_on", "fx1_on" })
    {
        SCOPED_TRACE (id);
        auto* param = plugin->find_parameter (id);
        ASSERT_NE (param, nullptr);
        const auto at = area_of (id).getCentre();
        const auto index = juce::String (param->getParameterIndex());
        const juce::StringArray one_gesture { "begin " + index, "end " + index };

        for (const bool on_after : { false, true })
        {
            gestures.clear();
            test::click (input, at);
            EXPECT_EQ (param->getValue() > 0.5f, on_after) << "the switch at " << at.toString();
            EXPECT_EQ (gestures.get(), one_gesture) << gestures.get().joinIntoString (", ");
        }
    }
    keep_screen ("shipped_main_tabs_switched");
}

TEST_F (BundleMainTabsShipped, TheFilterTabStaysShownInAReopenedEditorWhereADragOnItsDialMovesTheCutoff)
{
    show_tab ("fil");
    ASSERT_NO_FATAL_FAILURE (reopen_editor());
    keep_screen ("shipped_main_tabs_reopened");

    // The map still shows FILTER: where its cutoff dial lies the reopened editor must show it too.
    auto* cutoff = plugin->find_parameter ("fil_cutoff_a");
    ASSERT_NE (cutoff, nullptr);
    cutoff->setValueNotifyingHost (0.3f);
    test::pump_messages (200);
    drag_up (dial_area ("fil_cutoff_a"), 60);
    EXPECT_GT (cutoff->getValue(), 0.35f) << "the drag where FILTER's cutoff dial lies";
}

} // namespace
