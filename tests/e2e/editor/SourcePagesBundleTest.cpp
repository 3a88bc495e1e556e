// The page switcher of a universal modulation source in the bundle's editor, in a host's window
// and driven through the X server: the type chosen in the slot's menu and the host's automation
// of the type show their page, a drag on the function curve is one undo step the host state
// holds and UNDO takes back, and a preset load shows the page and the curve it brings.
// Runs as a CTest case on a display of its own (e2e.OwnDisplay.BundleSourcePages).

#include "e2e/HostEditorWindow.h"
#include "e2e/InstrumentFixture.h"

#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

using namespace tessaron;

namespace
{

// Each kind page carries a strip of its own colour at its left edge; the envelope tab of the
// main envelope is filled with a seventh.
constexpr juce::uint32 env_mark = 0xFFFF922A, rnd_mark = 0xFF989FFA, mid_mark = 0xFF59AA68, kbd_mark = 0xFFFFFFFF,
                       fun_mark = 0xFFC80028, main_env_fill = 0xFFD3D3D3;

/** The embedded layout text with the editor's own kit replaced by a top row (next preset, UNDO,
    REDO), the modulation row's twelve slots and the source tab area below them (rows of 1, 2
    and 5 eighths of the height), and a coloured strip at the left of each kind page. */
juce::String layout_with_source_tabs()
{
    auto text = test::shipped_layout();

    for (const auto& [kit, colour] : { std::pair { "adsr_page", "orange" }, std::pair { "mod_src_rnd_page", "lila_soft" },
                                       std::pair { "mod_src_midi_page", "green" }, std::pair { "mod_src_kbd_page", "shade9" },
                                       std::pair { "mod_src_fun_page", "red" } })
    {
        const auto header = "\nNL=" + juce::String (kit) + "\r\n";
        const auto at = text.indexOf (header);
        if (at < 0)
            return {};
        const auto after = at + header.length();
        text = text.substring (0, after) + "    VL W=0.25 frame_type=\"fill\" frame_clr=\"" + colour + "\"\r\n"
             + text.substring (after);
    }

    const auto slot_definitions = test::modulation_slot_definitions (text);
    if (slot_definitions.isEmpty())
        return {};
    return test::with_kit (text, "plugin_ui",
                           slot_definitions
                               + test::editor_kit (
                                   "            HL=top_row H=1\r\n"
                                   "                NextBtn=patch_next\r\n"
                                   "                TextActionBtn=undo text=\"UNDO\"\r\n"
                                   "                TextActionBtn=redo text=\"REDO\"\r\n"
                                   "                SPACER W=5\r\n"
                                   "            HL=mod_slots H=2\r\n"
                                   + test::modulation_slots ("                ")
                                   + "            TL=uni_tabs H=5\r\n"
                                     "                VL=MAIN_ADSR_tab frame_type=\"fill\" frame_clr=\"shade7\"\r\n"));
}

using test::differing;
using test::find_object;

/** The function curve UNI_2 holds in a chunk, as text. */
juce::String fun_curve_of (const juce::MemoryBlock& chunk)
{
    const auto source = find_object (test::tree_of (chunk), "UNI_2");
    return juce::JSON::toString (source.getProperty ("UNI_FUN_CURVE"), true);
}

class BundleSourcePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";
        const auto layout = layout_with_source_tabs();
        ASSERT_TRUE (layout.isNotEmpty());
        ASSERT_TRUE (dev.folder.getChildFile ("Layout.cpp").replaceWithText (layout));
        ASSERT_TRUE (test::ask_for_software_drawing (user.folder));

        make_presets();
        if (HasFatalFailure())
            return;

        plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        type = plugin->find_parameter ("uni2_type");
        ASSERT_NE (type, nullptr);
        automate_type (start_kind);
        test::pump_messages (100);
        open_editor();
    }

    void TearDown() override { close_editor(); }

    /** Preset files the instance finds when it starts; none here. */
    virtual void make_presets() {}

    void open_editor()
    {
        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (editor->getWidth(), 1080);
        ASSERT_EQ (editor->getHeight(), 800);
        window = std::make_unique<test::HostWindow> (*editor);
        // The development layout replaces the shipped one within a second or so: the tab area
        // shows the main envelope's fill, or the page of a source tab the model kept.
        ASSERT_TRUE (test::pump_until ([&] { return shown() != "none"; }, 15500));
        test::settle_screen (input, 300);
    }

    void close_editor()
    {
        window.reset();
        editor.reset();
    }

    juce::uint32 pixel (int x, int y) { return test::pixel (input, x, y); }

    /** What the source tab area shows, by the colour at its left edge. */
    juce::String shown()
    {
        switch (pixel (10, 550))
        {
            case env_mark: return "env_page";
            case rnd_mark: return "rnd_page";
            case mid_mark: return "mid_page";
            case kbd_mark: return "kbd_page";
            case fun_mark: return "fun_page";
            case main_env_fill: return "main envelope";
            default: return "none";
        }
    }

    std::vector<uint32_t> tab_area() { return input.grab (0, 300, 1080, 500); }

    void press (int button, juce::Point<int> at) { test::click (input, at, button); }

    // The slots are 90 px wide from the left, UNI_2's the ninth; their lower third holds the
    // label (from 0.1 to 1.1 of the row's 1.8) and the type choice (from 1.1 to 1.4).
    juce::Point<int> uni2_label() { return { 8 * 90 + 30, 266 }; }
    juce::Point<int> uni2_choice() { return { 8 * 90 + 62, 266 }; }
    juce::Point<int> next_button() { return { 67, 50 }; }
    juce::Point<int> undo_button() { return { 202, 50 }; }
    // The function page: strip 0.25, input 1, curve 2 (under a label of 0.12 of 1.12), smoothing
    // 1, the rest 1, across the width below y 300.
    juce::Point<int> fun_curve_centre() { return { 463, 577 }; }

    /** The host sets the type as its automation does: from a thread of its own. */
    void automate_type (int kind)
    {
        std::thread host ([this, kind] { type->setValue ((float) kind / 5.0f); });
        host.join();
    }

    void show_uni2_tab()
    {
        press (1, uni2_label());
        ASSERT_TRUE (test::pump_until ([&] { return shown() != "main envelope"; }, 3000)) << "the tab came forward";
        test::pump_messages (100);
    }

    void keep (const juce::String& name) { test::keep_screen (input, 1080, 800, name); }

    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::TempFolder shared;
    test::ScopedEnvironment shared_environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
    test::TempFolder downloads;
    test::ScopedEnvironment downloads_environment { "TESSARON_DOWNLOADS_DIR", downloads.folder.getFullPathName() };
    test::TempFolder dev;
    test::ScopedEnvironment dev_switch { "TESSARON_UI_DEV_DIR", dev.folder.getFullPathName() };
    test::XInput input;
    std::unique_ptr<host::HostedPlugin> plugin;
    juce::AudioProcessorParameter* type = nullptr;
    /** UNI_2's kind when the editor opens. */
    int start_kind = 1;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<test::HostWindow> window;
};

TEST_F (BundleSourcePages, MidiChosenInTheSlotsTypeMenuShowsTheMidiPage)
{
    show_uni2_tab();
    ASSERT_EQ (shown(), "env_page");

    // The right button on the type choice opens the list of kinds; MIDI is its fourth of six.
    const auto menu = test::open_menu (input, uni2_choice(), 3, test::screen_around (*editor), 3000);
    ASSERT_GT (menu.height, 0) << "no menu opened";
    test::pump_messages (300);
    keep ("source_pages_type_menu");

    press (1, { menu.x + menu.width / 2, menu.y + menu.height * 7 / 12 });
    EXPECT_TRUE (test::pump_until ([&] { return shown() == "mid_page"; }, 2000)) << shown();
    keep ("source_pages_midi");
    EXPECT_NEAR (type->getValue(), 0.6f, 0.01f) << "the host sees MIDI";
}

TEST_F (BundleSourcePages, HostAutomationOfTheTypeShowsThePage)
{
    show_uni2_tab();
    ASSERT_EQ (shown(), "env_page");

    // The host hands its values on at 60 Hz, then the editor's next tick shows the page. How soon
    // depends on how busy the machine is, so the case waits for the page (and prints the time)
    // rather than asserting a time.
    const auto start = std::chrono::steady_clock::now();
    automate_type (5);
    const bool showing = test::pump_until ([&] { return shown() == "fun_page"; }, 5000);
    const auto took = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    keep ("source_pages_automated_fun");
    ASSERT_TRUE (showing) << "the function page within 5 s of the host's change; shown: " << shown();
    std::cout << "automation to page shown: " << took << " ms" << std::endl;
}

/** UNI_2 of the function kind from the start. */
class BundleSourcePagesFunction : public BundleSourcePages
{
protected:
    BundleSourcePagesFunction() { start_kind = 5; }
};

TEST_F (BundleSourcePagesFunction, ACurveDragIsOneUndoStepInTheHostStateAndUndoTakesItBack)
{
    show_uni2_tab();
    ASSERT_EQ (shown(), "fun_page");
    const auto plain_curve = fun_curve_of (plugin->get_chunk());
    const auto plain = tab_area();

    const auto from = fun_curve_centre();
    test::drag_line (input, from, from + juce::Point<int> (30, -120), 12, 50);
    keep ("source_pages_curve_dragged");

    const auto dragged_curve = fun_curve_of (plugin->get_chunk());
    ASSERT_NE (dragged_curve, plain_curve) << "the host state holds the dragged curve";
    ASSERT_TRUE (test::pump_until ([&] { return differing (tab_area(), plain) > 100u; }))
        << "waited for the page to draw the dragged curve; " << differing (tab_area(), plain) << " pixels differ";

    press (1, undo_button());
    EXPECT_TRUE (test::pump_until ([&] { return fun_curve_of (plugin->get_chunk()) == plain_curve; }, 2000))
        << "one UNDO restores the curve as it was before the drag: " << fun_curve_of (plugin->get_chunk());
    EXPECT_TRUE (test::pump_until ([&] { return differing (tab_area(), plain) < 50u; }, 5000))
        << "the page draws the curve as it was: " << differing (tab_area(), plain) << " pixels differ";
    EXPECT_EQ (shown(), "fun_page");
}

/** Two user presets: "AAA" with UNI_2 of the function kind and a bent curve, "BBB" with UNI_2
    of the MIDI kind. */
class BundleSourcePagesPresets : public BundleSourcePages
{
protected:
    BundleSourcePagesPresets() { start_kind = 5; }

    void make_presets() override
    {
        auto maker = test::load_bundle();
        ASSERT_NE (maker, nullptr);
        auto* maker_type = maker->find_parameter ("uni2_type");
        ASSERT_NE (maker_type, nullptr);
        const auto presets = user.folder.getChildFile ("Quorvale/Tessaron/USER PRESETS");
        ASSERT_TRUE (presets.createDirectory());

        maker_type->setValueNotifyingHost (1.0f);
        test::pump_messages (100);
        const auto start = maker->get_chunk();
        auto tree = test::tree_of (start);
        auto source = find_object (tree, "UNI_2");
        ASSERT_TRUE (source.isValid());
        source.setProperty ("UNI_FUN_CURVE", juce::Array<juce::var> { "LINEAR_CURVE_ID", 3, 0.0, 0.0, 0.5, 0.9, 1.0, 1.0 },
                            nullptr);
        maker->set_chunk (test::chunk_of (tree));
        ASSERT_TRUE (test::pump_until ([&] { return fun_curve_of (maker->get_chunk()).contains ("0.9"); }, test::load_wait_ms))
            << "the maker took the bent curve: " << fun_curve_of (maker->get_chunk());
        const auto aaa = maker->get_chunk();
        ASSERT_TRUE (presets.getChildFile ("AAA.tessaron").replaceWithData (aaa.getData(), aaa.getSize()));

        maker->find_parameter ("uni2_type")->setValueNotifyingHost (0.6f);
        test::pump_messages (100);
        const auto bbb = maker->get_chunk();
        ASSERT_TRUE (presets.getChildFile ("BBB.tessaron").replaceWithData (bbb.getData(), bbb.getSize()));
    }
};

TEST_F (BundleSourcePagesPresets, APresetLoadDrawsTheCurveItBringsAndShowsThePageItsTypeSelects)
{
    show_uni2_tab();
    ASSERT_EQ (shown(), "fun_page");
    const auto plain = tab_area();

    // Next: the first listed preset, as the sound comes from none of them.
    press (1, next_button());
    EXPECT_TRUE (test::pump_until ([&] { return differing (tab_area(), plain) > 100; }, 10000)) << "the curve is redrawn";
    test::pump_messages (300);
    keep ("source_pages_preset_curve");
    EXPECT_EQ (shown(), "fun_page");
    const auto loaded = tab_area();

    // A new editor draws the state afresh: it shows what the open one showed after the load.
    close_editor();
    open_editor();
    ASSERT_EQ (shown(), "fun_page") << "the source tab is kept";
    EXPECT_LT (differing (tab_area(), loaded), 50u);

    press (1, next_button());
    EXPECT_TRUE (test::pump_until ([&] { return shown() == "mid_page"; }, 10000)) << shown();
    keep ("source_pages_preset_midi");
}

} // namespace
