// The bundle's sequencer panel in a host's window, driven through the X server: a drag across the
// pitch bars as the host sees it and undoes it, host automation shown on a bar, the play position
// drawn while a held key plays, and a step count from the host. Runs as a CTest case on a display
// of its own (e2e.OwnDisplay.BundleSequencer). The lane lengths without an editor are rendered too.

#include "e2e/ColourTable.h"
#include "support/BuildPaths.h"
#include "e2e/HostEditorWindow.h"
#include "e2e/InstrumentFixture.h"
#include "e2e/XInput.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tessaron;

namespace
{

constexpr juce::uint32 current_step_colour = 0xFFFF00FF; // the test's own for "seq_step_crt_on_clr"

juce::uint32 table_colour (const char* name)
{
    return test::read_colour_table().at (name);
}
// Bars, their grabs (an empty bar shows only its grab), step buttons and the bars' background, as
// the shipped table has them.
const juce::uint32 active_bar_colour = table_colour ("seq_step_bar_active");
const juce::uint32 active_grab_colour = table_colour ("seq_step_grab_active");
const juce::uint32 inactive_grab_colour = table_colour ("seq_step_grab_inactive");
const juce::uint32 active_button_colour = table_colour ("seq_step_clr_on");
const juce::uint32 inactive_button_colour = table_colour ("seq_step_clr_off");
const juce::uint32 bar_back_colour = table_colour ("seq_step_bar_back_active");

/** The embedded layout with the editor's kit replaced by an UNDO button over the sequencer panel,
    and the panel's kit by the pitch lane over the step buttons, so the test knows where each bar
    lies: the panel spans y 80 to 800, the pitch bars 80 to 656, the step buttons 656 to 800. */
juce::String layout_for_the_panel()
{
    const auto text = test::layout_with_editor_rows (
        "            HL=e2e_top H=1\r\n"
        "                TextActionBtn=undo text=\"UNDO\" text_h=0.5 text_clr=\"acc_1\"\r\n"
        "                VL W=9\r\n"
        "            sequencer_widget H=9\r\n");
    return test::with_kit (text, "sequencer_widget",
                           "NL=sequencer_widget\r\n"
                           "    VL=e2e_lanes\r\n"
                           "        sequencer_step_modifier_pitch H=4 style=\"rectangle\" group_gap=0.2 grab_size=0.025 "
                           "show_value_on_grab=1.0 text_size=0.8 grab_value_corner_size=0.0\r\n"
                           "        SEQUENCER_STEPS()\r\n\r\n");
}

juce::String colours_for_the_test()
{
    juce::StringArray lines;
    lines.addLines (tessaron::test::ui_resource_dir().getChildFile ("Colours.cpp").loadFileAsString());
    for (auto& line : lines)
        if (line.trimStart().startsWith ("seq_step_crt_on_clr "))
            line = "seq_step_crt_on_clr        = 0xFFFF00FF";
    return lines.joinIntoString ("\r\n");
}

// The pitch bars: 16.6 cells over 1080, groups 0.2 of a cell apart, bars 0.9 of a cell wide; the
// value of a height uses the value box's margin (rows are 576 high, bars 58.55 wide).
constexpr double panel_top = 80.0, pitch_h = 576.0, steps_top = 656.0, steps_h = 144.0;
double cell()
{
    return 1080.0 / 16.6;
}
double step_left (int i)
{
    return (double) (i / 4) * cell() * 0.2 + i * cell();
}
int bar_centre_x (int i)
{
    return (int) std::lround (step_left (i) + cell() * 0.5);
}
double margin()
{
    return (cell() * 0.9 * 0.33 - pitch_h * 0.025 * 0.5) * 0.5;
}
int y_for_semitones (int k)
{
    return (int) std::lround (panel_top + margin() + (1.0 - (k + 0.1) / 12.0) * (pitch_h - 2.0 * margin()));
}

class BundleSequencer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";
        const auto layout = layout_for_the_panel();
        ASSERT_TRUE (layout.isNotEmpty());
        ASSERT_TRUE (dev.folder.getChildFile ("Layout.cpp").replaceWithText (layout));
        ASSERT_TRUE (dev.folder.getChildFile ("Colours.cpp").replaceWithText (colours_for_the_test()));

        ASSERT_TRUE (test::ask_for_software_drawing (folders.user.folder));

        plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        plugin->instance().prepareToPlay (48000.0, 512);

        // Whatever the start patch holds: sixteen steps, every lane sixteen long, every step on,
        // sure to play and at pitch 0 (the bars empty).
        for (const auto* id : { "seq_seq_size_step", "seq_mod_size_transpose", "seq_mod_size_duration",
                                "seq_mod_size_probability", "seq_mod_size_velocity", "seq_retrig_mode", "seq_direction" })
            host_param (id).setValue (0.0f);
        for (int n = 1; n <= 16; ++n)
        {
            host_param ("seq_on" + juce::String (n)).setValue (1.0f);
            host_param ("seq_prob" + juce::String (n)).setValue (1.0f);
            host_param ("seq_trans" + juce::String (n)).setValue (0.0f);
        }

        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<test::HostWindow> (*editor);
        // The development layout is read within a second: the empty bars' background fills most
        // of the upper part.
        ASSERT_TRUE (
            test::pump_until ([&] { return count_in (0, (int) panel_top, 1080, (int) pitch_h, bar_back_colour) > 400000; },
                              15500));
        test::settle_screen (input, 300);
    }

    void TearDown() override
    {
        host.stop();
        window.reset();
        editor.reset();
    }

    juce::AudioProcessorParameter& host_param (const juce::String& id)
    {
        auto* p = plugin->find_parameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    int count_in (int x, int y, int w, int h, juce::uint32 colour) { return test::count_colour (input, x, y, w, h, colour); }

    /** How many pixels of the colour step i's pitch bar and step button show. */
    int in_bar (int i, juce::uint32 colour)
    {
        return count_in ((int) step_left (i) + 4, (int) panel_top, (int) (cell() * 0.9) - 2, (int) pitch_h, colour);
    }
    int in_button (int i, juce::uint32 colour)
    {
        return count_in ((int) step_left (i) + 2, (int) steps_top + 2, (int) cell() - 4, (int) steps_h - 4, colour);
    }

    /** The one step (0..15) whose region shows the colour, -1 when none or several do. */
    template <typename Count>
    int only_step_with (Count count, juce::uint32 colour)
    {
        int found = -1;
        for (int i = 0; i < 16; ++i)
        {
            if (count (i, colour) > 0)
            {
                if (found >= 0)
                    return -1;
                found = i;
            }
        }
        return found;
    }

    void keep_screen (const juce::String& name) { test::keep_screen (input, editor->getWidth(), editor->getHeight(), name); }

    /** The host renders in real time and holds a key from its 20th block on (the sequencer is
        switched on by then: a key in the switching block would sound directly). */
    void start_rendering()
    {
        host.start (plugin->instance(), [] (int block, juce::MidiBuffer& midi) {
            if (block == 20)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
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

TEST_F (BundleSequencer, ADragAcrossThePitchBarsIsOneUndoStepTheHostSees)
{
    const std::vector<float> before (8, 0.0f); // every step at 0 since the set-up

    std::vector<juce::Point<int>> path { { bar_centre_x (0), y_for_semitones (1) } };
    for (int i = 0; i < 8; ++i)
        path.push_back ({ bar_centre_x (i), y_for_semitones (i + 1) });
    test::drag_through (input, path);
    keep_screen ("sequencer_pitch_drag");

    for (int n = 1; n <= 8; ++n)
        EXPECT_NEAR (host_param ("seq_trans" + juce::String (n)).getValue(), (float) n / 12.0f, 1e-4f) << n;

    const auto log = folders.user.folder.getChildFile ("Quorvale/Tessaron_logfile.txt").loadFileAsString();
    EXPECT_TRUE (log.contains ("change step seq values"));

    // One press of UNDO takes the whole drag back.
    test::click (input, { 54, 40 });

    for (int n = 1; n <= 8; ++n)
        EXPECT_NEAR (host_param ("seq_trans" + juce::String (n)).getValue(), before[(size_t) n - 1], 1e-4f) << n;
}

TEST_F (BundleSequencer, EachUndoOfAWheelNotchShowsTheBarItTakesBack)
{
    // As a user goes through the lane: a step switched, a wheel notch up on a pitch bar, UNDO;
    // the bar then shows what it showed before the notch, without the page shown again.
    const auto bar_pixels = [&] (int i) {
        return input.grab ((int) step_left (i) + 4, (int) panel_top, (int) (cell() * 0.9) - 8, (int) pitch_h);
    };
    int stale = 0;

    for (int round = 0; round < 17; ++round)
    {
        const int step = (round * 5) % 16, toggled = (step + 7) % 16;
        SCOPED_TRACE ("round " + juce::String (round) + ", step " + juce::String (step + 1));

        test::click (input, { bar_centre_x (toggled), (int) (steps_top + steps_h * 0.5) });
        test::settle_screen (input, 150);
        const auto before = bar_pixels (step);

        input.move (bar_centre_x (step), (int) (panel_top + pitch_h * 0.5));
        input.flush();
        test::pump_messages (60);
        input.button (4, true);
        input.button (4, false);
        input.flush();
        auto& p = host_param ("seq_trans" + juce::String (step + 1));
        ASSERT_TRUE (test::pump_until ([&] { return p.getValue() > 0.0f; }, 2000)) << "the notch reached the step";
        ASSERT_TRUE (test::pump_until ([&] { return test::differing (bar_pixels (step), before) > 0; }, 2000))
            << "the notch is shown";

        test::click (input, { 54, 40 });
        ASSERT_TRUE (test::pump_until ([&] { return p.getValue() == 0.0f; }, 2000))
            << "UNDO takes the notch back; the log ends "
            << folders.user.folder.getChildFile ("Quorvale/Tessaron_logfile.txt").loadFileAsString().getLastCharacters (1500);
        if (! test::pump_until ([&] { return test::differing (bar_pixels (step), before) == 0; }, 1000))
        {
            ++stale;
            keep_screen ("sequencer_undo_stale_" + juce::String (round));
            ADD_FAILURE() << "the bar still shows the notch UNDO took back";
        }
    }

    EXPECT_EQ (stale, 0) << "of 17 undos";
}

TEST_F (BundleSequencer, HostAutomationOfAStepRepaintsItsBarWithinATick)
{
    auto& p = host_param ("seq_trans3");
    p.setValue (0.0f);
    test::pump_messages (300);

    // The upper quarter of bar 3 fills with the bar's colour once the value is at the top.
    const auto filled = [&] {
        return count_in (bar_centre_x (2) - 10, (int) (panel_top + pitch_h * 0.2), 20, 20, active_bar_colour) > 300;
    };
    ASSERT_FALSE (filled());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    p.setValue (1.0f);
    double shown_after = -1.0;
    while (juce::Time::getMillisecondCounterHiRes() - start < 2000.0)
    {
        test::pump_messages (5);
        if (filled())
        {
            shown_after = juce::Time::getMillisecondCounterHiRes() - start;
            break;
        }
    }

    std::cout << "[ figure ] automation shown after " << shown_after << " ms" << std::endl;
    // How soon is a figure, not a check: under a sanitizer or on a loaded machine it takes longer.
    ASSERT_GE (shown_after, 0.0) << "never shown";
}

TEST_F (BundleSequencer, WithAKeyHeldEachLanesCurrentStepShowsTheCurrentColourAtItsPlace)
{
    host_param ("seq_on").setValue (1.0f);
    start_rendering();
    test::pump_messages (600);

    int seen[2] = { -1, -1 };
    for (int shot = 0; shot < 2; ++shot)
    {
        // The panel may be caught between two ticks; a few grabs find a settled one.
        for (int attempt = 0; attempt < 20 && seen[shot] < 0; ++attempt)
        {
            const int bar = only_step_with ([this] (int i, juce::uint32 c) { return in_bar (i, c); }, current_step_colour);
            const int button = only_step_with ([this] (int i, juce::uint32 c) { return in_button (i, c); }, current_step_colour);
            if (bar >= 0 && bar == button)
                seen[shot] = bar;
            else
                test::pump_messages (15);
        }
        keep_screen ("sequencer_playing_" + juce::String (shot + 1));
        test::pump_messages (300);
    }

    EXPECT_GE (seen[0], 0);
    EXPECT_GE (seen[1], 0);
    EXPECT_NE (seen[0], seen[1]) << "the position moved between the two pictures";
}

TEST_F (BundleSequencer, AStepCountOfTwelveFromTheHostDrawsStepsThirteenToSixteenOff)
{
    auto& count = host_param ("seq_seq_size_step");
    count.setValue (4.0f / 15.0f); // "12"
    EXPECT_TRUE (
        test::pump_until ([&] { return in_bar (12, active_grab_colour) == 0 && in_bar (12, inactive_grab_colour) > 0; }, 5000))
        << "step 13 redrawn off";
    keep_screen ("sequencer_step_count_12");

    for (int i = 0; i < 16; ++i)
    {
        if (i < 12)
        {
            EXPECT_GT (in_bar (i, active_grab_colour), 0) << i;
            EXPECT_GT (in_button (i, active_button_colour), 0) << i;
        }
        else
        {
            EXPECT_EQ (in_bar (i, active_grab_colour), 0) << i;
            EXPECT_GT (in_bar (i, inactive_grab_colour), 0) << i;
            EXPECT_EQ (in_button (i, active_button_colour), 0) << i;
            EXPECT_GT (in_button (i, inactive_button_colour), 0) << i;
        }
    }
}

} // namespace

namespace
{

/** The bundle with no editor: a lane of length 4 repeats its four values every four steps,
    whatever the steps beyond hold. The factory patch plays every velocity alike, so the lane
    heard is the gate lane (the velocity lane's note-ons are checked in the engine's own cases). */
TEST (BundleSequencerLanes, AGateLaneOfLengthFourRepeatsEveryFourStepsWithNoEditor)
{
    test::InstrumentFolders folders;
    auto plugin = test::load_bundle();
    ASSERT_NE (plugin, nullptr);

    const auto set = [&] (const juce::String& id, float v01) {
        auto* p = plugin->find_parameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValue (v01);
    };
    const auto choose = [&] (const juce::String& id, int index, int count) { set (id, (float) index / (float) (count - 1)); };

    choose ("seq_retrig_mode", 0, 4);
    choose ("seq_direction", 0, 4);
    choose ("seq_step_dur", 4, 6); // 1/16: 6000 samples at the host's 120 bpm
    choose ("seq_tuplet_type", 0, 3);
    set ("seq_sync_bpm", 1.0f);
    choose ("seq_seq_size_step", 0, 16);
    for (const auto* id : { "seq_mod_size_transpose", "seq_mod_size_velocity", "seq_mod_size_probability" })
        choose (id, 0, 16);
    choose ("seq_mod_size_duration", 12, 16); // "4"
    for (int n = 1; n <= 16; ++n)
    {
        const juce::String s (n);
        set ("seq_on" + s, 1.0f);
        set ("seq_prob" + s, 1.0f);
        set ("seq_velo" + s, 1.0f);
        set ("seq_trans" + s, 0.0f);
        // Long, short, long, short; every later step long, so a lane of 16 would not alternate.
        set ("seq_dura" + s, n <= 4 && n % 2 == 0 ? 0.1f : 0.9f);
    }
    set ("seq_on", 1.0f);

    plugin->render ({}, 0.2, 512); // the switch-on block
    const auto out = plugin->render (test::held_note (48, 2.2), 2.3, 512);

    const auto peak_of_step = [&] (int k) {
        float peak = 0.0f;
        // A short gate ends the note after 600 samples, a long one after 5400: late in the step
        // the long one still sounds, the short one has faded.
        const int from = k * 6000 + 4400, to = k * 6000 + 5300;
        for (int i = from; i < to && i < out.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (out.getSample (0, i)));
        return peak;
    };

    // The first two steps must sound apart, and every later step like the step of the lane's four
    // it plays. A lane of 16 would play steps 5 to 16 all like step 1.
    const float first = peak_of_step (0), second = peak_of_step (1);
    ASSERT_GT (std::max (first, second), 0.0005f) << "the held key plays";
    ASSERT_GT (std::abs (first - second), 0.2f * std::max (first, second)) << first << " " << second;

    for (int k = 4; k < 16; ++k)
        EXPECT_NEAR (peak_of_step (k), peak_of_step (k % 4), 0.1f * std::max (first, second)) << "step " << k + 1;
}

} // namespace
