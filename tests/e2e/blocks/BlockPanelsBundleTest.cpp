// The panels of DELAY, DUAL DELAY, J-60 CHORUS, ORBIT and OTT in the module row of the bundle's
// editor in a host's window, driven through the X server: each control changes what the host's
// parameters hold, and renders of the bundle hear what DELAY's rate menu, DUAL DELAY's link,
// J-60's mode buttons, ORBIT's ratio menu and OTT's band dials change. The row stands alone in the editor's kit; the modules' own kits are the
// shipped ones. Where a widget lies is read off an editor of the same size built in this process
// from the same layout text and state. Runs as a CTest case on a display of its own
// (e2e.OwnDisplay.BlockPanelsBundle).

#include "e2e/HostEditorWindow.h"
#include "e2e/InstrumentFixture.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "blocks/framework/VoiceBlock.h"
#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "plugin/TheProcessor.h"
#include "support/MessageLoop.h"
#include "ui/framework/kit/UiKit.h"
#include "ui/pages/blocks/BlockWidget.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace tessaron;

namespace
{

juce::String layout_with_the_row_alone()
{
    return test::layout_with_editor_rows ("            fx1_strip H=20\r\n"
                                          "            HL H=1\r\n"
                                          "                Burger=fx1_burger\r\n"
                                          "                PrevBtn=fx1_prev\r\n"
                                          "                NextBtn=fx1_next\r\n"
                                          "                Dice=fx1_random\r\n");
}

BlockWidget* find_module (juce::Component& root, const juce::String& instance_id)
{
    if (auto* widget = dynamic_cast<BlockWidget*> (&root);
        widget != nullptr && widget->block != nullptr && widget->block->instance_id == instance_id)
        return widget;

    for (auto* child : root.getChildren())
        if (auto* found = find_module (*child, instance_id))
            return found;

    return nullptr;
}

/** How a stereo render's side signal (left minus right) moves against its mid signal (left
    plus right), in 10 ms frames over the stretch from `from` to `to` seconds. */
struct SideSweep
{
    double side_to_mid_db = 0.0; // the side's energy against the mid's
    double depth = 0.0;          // the frames' side-to-mid ratio: its deviation over its mean
    double strongest_hz = 0.0;   // the strongest rate in that ratio's movement, 0.6 to 20 Hz
};

SideSweep side_sweep_of (const juce::AudioBuffer<float>& out, double rate, double from, double to)
{
    const int hop = (int) (0.01 * rate);
    std::vector<double> ratio;
    double side = 0.0, mid = 0.0;
    for (int at = (int) (from * rate); at + hop <= (int) (to * rate); at += hop)
    {
        double frame_side = 0.0, frame_mid = 0.0;
        for (int i = at; i < at + hop; ++i)
        {
            const double d = out.getSample (0, i) - out.getSample (1, i), m = out.getSample (0, i) + out.getSample (1, i);
            frame_side += d * d;
            frame_mid += m * m;
        }
        side += frame_side;
        mid += frame_mid;
        ratio.push_back (std::sqrt (frame_side / (frame_mid + 1.0e-30)));
    }

    SideSweep result;
    const int n = (int) ratio.size();
    if (n < 2 || mid <= 0.0)
        return result;
    double mean = 0.0, spread = 0.0;
    for (auto v : ratio)
        mean += v / n;
    for (auto v : ratio)
        spread += (v - mean) * (v - mean) / n;
    result.side_to_mid_db = 10.0 * std::log10 (side / mid + 1.0e-30);
    result.depth = mean > 0.0 ? std::sqrt (spread) / mean : 0.0;

    const double pi = juce::MathConstants<double>::pi;
    double strongest = 0.0;
    for (double hz = 0.6; hz <= 20.0; hz += 0.01)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double v = (0.5 - 0.5 * std::cos (2.0 * pi * i / (n - 1))) * (ratio[(size_t) i] - mean);
            re += v * std::cos (2.0 * pi * hz * i * 0.01);
            im += v * std::sin (2.0 * pi * hz * i * 0.01);
        }
        if (re * re + im * im > strongest)
        {
            strongest = re * re + im * im;
            result.strongest_hz = hz;
        }
    }
    return result;
}

/** The left channel's levels in dB in third-octave bands from 100 Hz to 12 kHz, from Hann-windowed
    spectra averaged over the stretch from `from` to `to` seconds. */
std::vector<double> third_octave_levels (const juce::AudioBuffer<float>& out, double rate, double from, double to)
{
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<double> power (size / 2, 0.0);
    std::vector<float> frame (2 * size);
    for (int at = (int) (from * rate); at + size <= (int) (to * rate); at += size / 2)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            frame[(size_t) i] = out.getSample (0, at + i)
                              * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));
        fft.performFrequencyOnlyForwardTransform (frame.data());
        for (int k = 0; k < size / 2; ++k)
            power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
    }

    const double third = std::pow (2.0, 1.0 / 3.0);
    std::vector<double> bands;
    for (double low = 100.0; low < 12000.0; low *= third)
    {
        double sum = 1.0e-30;
        for (int k = (int) std::ceil (low * size / rate); k < size / 2 && k * rate / size < low * third; ++k)
            sum += power[(size_t) k];
        bands.push_back (10.0 * std::log10 (sum));
    }
    return bands;
}

/** The root mean square of the two spectra's band differences in dB, over the bands within 60 dB
    of the loudest. */
double spectral_distance (const std::vector<double>& a, const std::vector<double>& b)
{
    const double top = std::max (*std::max_element (a.begin(), a.end()), *std::max_element (b.begin(), b.end()));
    double sum = 0.0;
    int count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::max (a[i], b[i]) > top - 60.0)
        {
            sum += (a[i] - b[i]) * (a[i] - b[i]);
            ++count;
        }
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

class BlockPanelsBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";
        ASSERT_TRUE (dev.folder.getChildFile ("Layout.cpp").replaceWithText (layout_with_the_row_alone()));
        ASSERT_TRUE (test::ask_for_software_drawing (folders.user.folder));

        map_processor = std::make_unique<TheProcessor>();
        test::pump_until ([&] { return ! map_processor->model->is_loading(); }, 20000);
        chunk = state_with ({ "DELAY", "DUAL DELAY", "J-60 CHORUS", "ORBIT", "OTT" });

        plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        plugin->set_chunk (chunk);
        // A host's state load is complete when the call returns; what it posted is delivered.
        test::deliver_posted_messages (400);

        map_processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        test::pump_until ([&] { return ! map_processor->model->is_loading(); }, 20000);
        open_editors();
    }

    void TearDown() override
    {
        close_editors();
        map_processor.reset();
    }

    void open_editors()
    {
        plugin->instance().addListener (&gestures);
        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<test::HostWindow> (*editor);

        map.reset (map_processor->createEditor());
        ASSERT_NE (map, nullptr);
        map->setSize (editor->getWidth(), editor->getHeight());

        // The development switch reads the layout within a second of an editor opening; the
        // shipped layout holds the modules too, on a tab that is not shown.
        ASSERT_TRUE (test::pump_until (
            [&] {
            for (const auto& id : modules)
            {
                auto* m = find_module (*map, id);
                if (m == nullptr || ! test::shown_within (*m, *map))
                    return false;
            }
            return true;
            },
            20000))
            << "waited 20 s for the module row of the in-process editor";
        ASSERT_EQ (map->getBounds(), editor->getBounds());
        test::wait_until_the_screen_shows (input, *map, "the module row");
    }

    void close_editors()
    {
        map.reset();
        window.reset();
        editor.reset();
        if (plugin != nullptr)
            plugin->instance().removeListener (&gestures);
    }

    /** The host's chunk of an instance with these modules (menu names) in the strip, in order. */
    juce::MemoryBlock state_with (const juce::StringArray& names)
    {
        TheProcessor maker;
        auto& model = *maker.model;
        // Over the init patch: the blocks are heard on its plain saw, not on the start patch.
        model.load_init_patch ({});
        test::pump_until ([&] { return ! model.is_loading(); }, 20000);
        for (const auto& name : names)
            for (const auto& block : model.fx_chain->instances)
                if (block->name == name && block->instance == 1)
                {
                    model.fx_strip->add_module (*block);
                    modules.add (block->instance_id);
                }

        juce::MemoryBlock result;
        maker.getStateInformation (result);
        return result;
    }

    BlockWidget* module (const juce::String& instance_id) { return find_module (*map, instance_id); }

    /** The widget's area in the editor, as the shipped module layout places it. */
    juce::Rectangle<int> area_of (const juce::String& instance_id, const juce::String& id)
    {
        auto* widget = module (instance_id);
        EXPECT_NE (widget, nullptr) << instance_id;
        auto* c = widget != nullptr ? widget->kit->find_component (id) : nullptr;
        EXPECT_NE (c, nullptr) << instance_id << " " << id;
        return c != nullptr && test::shown_within (*c, *map) ? map->getLocalArea (c, c->getLocalBounds())
                                                             : juce::Rectangle<int>();
    }

    juce::AudioProcessorParameter& host_param (const juce::String& id)
    {
        auto* p = plugin->find_parameter (id);
        EXPECT_NE (p, nullptr) << id;
        return p != nullptr ? *p : *fallback;
    }

    /** The normalised value of a plain one in the parameter's range. */
    float value01_of (const juce::String& id, float plain)
    {
        auto p = map_processor->model->get_param (id);
        return p != nullptr ? p->def.range.convertTo0to1 (plain) : -1.0f;
    }

    void set_by_host (const juce::String& id, float value01)
    {
        host_param (id).setValueNotifyingHost (value01);
        test::settle_screen (input, 300);
    }

    /** Presses the button on the widget and waits for a menu to show; its box on the screen. */
    test::XInput::Box open_menu (juce::Point<int> at, int button)
    {
        const auto menu = test::open_menu (input, at, button, test::screen_around (*editor), 10000);
        EXPECT_GT (menu.height, 0) << "waited 10 s for a menu";
        test::settle_screen (input, 300);
        return menu;
    }

    void keep_screen (const juce::String& name) { test::keep_screen (input, editor->getWidth(), editor->getHeight(), name); }

    /** The strip on with the module alone sounding (the others switched off by the host). */
    void solo (const juce::String& instance_id)
    {
        set_by_host ("fx1_on", 1.0f);
        for (const auto& id : modules)
            set_by_host ("fx1_" + id + "_IsOn", id == instance_id ? 1.0f : 0.0f);
    }

    /** The level in dB of a note through the strip, held 0.6 s after two seconds of silence,
        over its middle fifth of a second. The render runs past the note's release, which a
        render that ends where the note does never sends: each note ends before the next. */
    double level_of_a_note (int note)
    {
        plugin->render ({}, 2.0, 512);
        const auto out = plugin->render (test::held_note (note, 0.6), 0.7, 512);
        const int from = (int) (0.2 * plugin->sample_rate()), length = (int) (0.2 * plugin->sample_rate());
        return juce::Decibels::gainToDecibels (out.getRMSLevel (0, from, length), -200.0f);
    }

    /** Seconds from a short note to the first sound the bundle gives, after silence long enough
        to empty a five-second line; -1 when nothing sounds within the time. */
    double first_sound_after_a_note (double within)
    {
        plugin->render ({}, 5.5, 512);
        const auto out = plugin->render (test::held_note (57, 0.1), within, 512);
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (std::abs (out.getSample (0, i)) > 1.0e-3f || std::abs (out.getSample (1, i)) > 1.0e-3f)
                return i / plugin->sample_rate();
        return -1.0;
    }

    /** The right channel's echo decay in dB: the peak of its third echo against its first,
        after silence long enough for a line fed back at 0.8 to fall below -38 dB. The right
        line's echoes come every half second (a quarter note at the host's 120 bpm). */
    double right_echo_decay()
    {
        plugin->render ({}, 10.0, 512);
        const auto out = plugin->render (test::held_note (57, 0.1), 2.0, 512);
        const auto peak = [&] (double from) {
            const int at = (int) (from * plugin->sample_rate()), length = (int) (0.4 * plugin->sample_rate());
            return juce::Decibels::gainToDecibels (out.getMagnitude (1, at, length), -200.0f);
        };
        const double first = peak (0.45), third = peak (1.45);
        EXPECT_GT (first, -40.0) << "the right channel's first echo is not there";
        return third - first;
    }

    test::InstrumentFolders folders;
    test::TempFolder dev;
    test::ScopedEnvironment dev_switch { "TESSARON_UI_DEV_DIR", dev.folder.getFullPathName() };
    test::XInput input;
    std::unique_ptr<host::HostedPlugin> plugin;
    test::HostGestures gestures;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<test::HostWindow> window;
    std::unique_ptr<TheProcessor> map_processor;
    std::unique_ptr<juce::AudioProcessorEditor> map;
    juce::MemoryBlock chunk;
    juce::StringArray modules;
    juce::AudioProcessorParameter* fallback = nullptr;
};

} // namespace

TEST_F (BlockPanelsBundle, EachJ60ModeButtonAndItsNameSetTheModeTheHostHolds)
{
    auto& mode = host_param ("fx1_J60Chorus_1_Mode");

    struct Case
    {
        const char* widget;
        float value01;
    };

    for (const auto c : { Case { "btn_3", 1.0f }, Case { "lab_2", 0.5f }, Case { "btn_2", 0.5f }, Case { "lab_3", 1.0f },
                          Case { "btn_1", 0.0f } })
    {
        SCOPED_TRACE (c.widget);
        // The map's module may still be settling its tabs and visibility right after it opened.
        juce::Rectangle<int> at;
        ASSERT_TRUE (test::pump_until ([&] { return ! (at = area_of ("J60Chorus_1", c.widget)).isEmpty(); }, 5000))
            << "waited 5 s for the in-process editor to show the widget";
        test::click (input, at.getCentre());
        EXPECT_TRUE (test::pump_until ([&] { return std::abs (mode.getValue() - c.value01) < 0.01f; }, 2000))
            << "waited 2 s for the mode; it holds " << mode.getValue();
    }
    keep_screen ("block_panels_j60_mode_1");
}

// The mode buttons are heard as their modes differ. MODE I and MODE II sweep the two lines'
// delays against each other (the right one's triangle inverted): the side signal rises and falls
// twice per cycle of the triangle, 0.513 Hz in MODE I and 0.863 Hz in MODE II. MODE I+II moves
// both lines together over a narrow span: the side stays low and nearly steady.
TEST_F (BlockPanelsBundle, TheJ60ModeButtonsAreHeardAsTheirModesDiffer)
{
    struct Case
    {
        const char* button;
        double triangle_hz; // 0: both lines move together
    };

    solo ("J60Chorus_1");
    // From the default MODE I each press changes the mode.
    for (const auto c : { Case { "btn_3", 0.0 }, Case { "btn_2", 0.863 }, Case { "btn_1", 0.513 } })
    {
        SCOPED_TRACE (c.button);
        juce::Rectangle<int> at;
        ASSERT_TRUE (test::pump_until ([&] { return ! (at = area_of ("J60Chorus_1", c.button)).isEmpty(); }, 5000))
            << "waited 5 s for the in-process editor to show the button";
        test::click (input, at.getCentre());

        plugin->render ({}, 1.0, 512);
        const auto out = plugin->render (test::held_note (57, 6.5), 6.6, 512);
        const auto sweep = side_sweep_of (out, plugin->sample_rate(), 0.5, 6.5);
        std::printf ("[ figures  ] %s: side %.1f dB against the mid, its share moving by %.3f, strongest at %.2f Hz\n", c.button,
                     sweep.side_to_mid_db, sweep.depth, sweep.strongest_hz);
        if (c.triangle_hz > 0.0)
        {
            EXPECT_GT (sweep.side_to_mid_db, -8.0);
            EXPECT_NEAR (sweep.strongest_hz, 2.0 * c.triangle_hz, 0.1) << "the side does not sweep at twice the mode's rate";
        }
        else
        {
            EXPECT_LT (sweep.side_to_mid_db, -12.0) << "the two lines do not move together";
            EXPECT_LT (sweep.depth, 0.2) << "the side sweeps";
        }
    }
}

TEST_F (BlockPanelsBundle, TheDelaysGearShowsItsSettingsAndTheModuleReopensOnThem)
{
    const juce::String sync_id = "fx1_DelayFx_1_Sync";
    ASSERT_GT (host_param (sync_id).getValue(), 0.5f);

    ASSERT_NE (dynamic_cast<juce::Button*> (module ("DelayFx_1")->kit->find_component ("gear")), nullptr);
    test::click (input, area_of ("DelayFx_1", "gear").getCentre());
    // The press may rebuild the map's module: its gear is looked up afresh.
    auto* map_gear = dynamic_cast<juce::Button*> (module ("DelayFx_1")->kit->find_component ("gear"));
    ASSERT_NE (map_gear, nullptr);
    map_gear->triggerClick();
    ASSERT_TRUE (test::pump_until (
        [&] {
        auto* m = module ("DelayFx_1");
        auto* sync = m != nullptr ? m->kit->find_component ("s_1") : nullptr;
        return sync != nullptr && test::shown_within (*sync, *map);
        },
        10000))
        << "waited 10 s for the in-process editor's delay to show its settings";
    test::wait_until_the_screen_shows (input, *map, "the delay's settings");
    keep_screen ("block_panels_delay_settings");

    // SYNC lies on the settings tab alone: a press steps it to OFF.
    const auto sync_at = area_of ("DelayFx_1", "s_1");
    ASSERT_FALSE (sync_at.isEmpty()) << "the settings tab of the in-process editor is not showing";
    test::click (input, sync_at.getCentre());
    EXPECT_TRUE (test::pump_until ([&] { return host_param (sync_id).getValue() < 0.5f; }, 2000))
        << "waited 2 s for SYNC to go off: the settings did not show";

    // The editor closed and opened again shows the settings at once (so does the in-process one,
    // whose gear was clicked as well).
    close_editors();
    open_editors();
    const auto reopened_sync_at = area_of ("DelayFx_1", "s_1");
    ASSERT_FALSE (reopened_sync_at.isEmpty()) << "the reopened in-process editor shows the main controls";
    test::click (input, reopened_sync_at.getCentre());
    EXPECT_TRUE (test::pump_until ([&] { return host_param (sync_id).getValue() > 0.5f; }, 2000))
        << "waited 2 s for SYNC to go on: the reopened module shows its main controls";
    keep_screen ("block_panels_delay_reopened");
}

TEST_F (BlockPanelsBundle, TheDelaysRateLabelOffersNoteValuesAndItsTempoTheMenuOfTempos)
{
    const juce::String rate_id = "fx1_DelayFx_1_Rate", bpm_id = "fx1_DelayFx_1_Bpm", sync_id = "fx1_DelayFx_1_Sync";
    ASSERT_NEAR (host_param (rate_id).getValue(), value01_of (rate_id, 4.0f), 0.001f);

    // The first note value of the menu, top left, is one bar.
    auto menu = open_menu (area_of ("DelayFx_1", "rate_label").getCentre(), 1);
    keep_screen ("block_panels_delay_rate_menu");
    test::click (input, { menu.x + 20, menu.y + 12 });
    EXPECT_TRUE (
        test::pump_until ([&] { return std::abs (host_param (rate_id).getValue() - value01_of (rate_id, 1.0f)) < 0.001f; }, 2000))
        << "waited 2 s for a rate of one bar; it holds " << host_param (rate_id).getValue();

    // The first tempo of the menu, top left, is 20; choosing it leaves the host's tempo.
    ASSERT_GT (host_param (sync_id).getValue(), 0.5f);
    menu = open_menu (area_of ("DelayFx_1", "bpm_value").getCentre(), 1);
    test::click (input, { menu.x + 12, menu.y + 12 });
    EXPECT_TRUE (
        test::pump_until ([&] { return std::abs (host_param (bpm_id).getValue() - value01_of (bpm_id, 20.0f)) < 0.001f; }, 2000))
        << "waited 2 s for a tempo of 20; it holds " << host_param (bpm_id).getValue();
    EXPECT_LT (host_param (sync_id).getValue(), 0.5f);
    keep_screen ("block_panels_delay_tempo");
}

// What the rate menu sets is heard: fully wet, without feedback, the delay gives nothing but its
// one echo, a quarter note (half a second at the host's 120 bpm) after the note, and one bar (two
// seconds) after it once a bar is chosen.
TEST_F (BlockPanelsBundle, TheRateChosenFromTheDelaysMenuIsWhenItsEchoComesBack)
{
    const juce::String rate_id = "fx1_DelayFx_1_Rate";
    ASSERT_NEAR (host_param (rate_id).getValue(), value01_of (rate_id, 4.0f), 0.001f);
    solo ("DelayFx_1");
    set_by_host ("fx1_DelayFx_1_Wet", 1.0f);
    set_by_host ("fx1_DelayFx_1_Feedback", 0.0f);

    const double quarter = first_sound_after_a_note (3.0);
    EXPECT_NEAR (quarter, 0.5, 0.05) << "the echo of a quarter note";

    const auto menu = open_menu (area_of ("DelayFx_1", "rate_label").getCentre(), 1);
    test::click (input, { menu.x + 20, menu.y + 12 });
    ASSERT_TRUE (
        test::pump_until ([&] { return std::abs (host_param (rate_id).getValue() - value01_of (rate_id, 1.0f)) < 0.001f; }, 2000))
        << "waited 2 s for a rate of one bar; it holds " << host_param (rate_id).getValue();

    const double bar = first_sound_after_a_note (3.0);
    EXPECT_NEAR (bar - quarter, 1.5, 0.05) << "the echo comes " << bar << " s after the note";
}

TEST_F (BlockPanelsBundle, UnlinkingTheDualDelayLeavesTheRightFeedbackAtTheLeftOnesValue)
{
    const juce::String left = "fx1_DualDelayFx_1_Feedback_L", right = "fx1_DualDelayFx_1_Feedback_R",
                       link = "fx1_DualDelayFx_1_Link";
    set_by_host (left, 0.8f);
    set_by_host (right, 0.2f);
    set_by_host (link, 1.0f);

    test::click (input, area_of ("DualDelayFx_1", "s_1").getCentre());
    EXPECT_TRUE (test::pump_until ([&] { return host_param (link).getValue() < 0.5f; }, 2000)) << "waited 2 s for the unlink";
    EXPECT_TRUE (test::pump_until ([&] { return std::abs (host_param (right).getValue() - 0.8f) < 0.001f; }, 2000))
        << "waited 2 s for the right feedback to take the left one's; it holds " << host_param (right).getValue();
    EXPECT_NEAR (host_param (left).getValue(), 0.8f, 0.001f);
    keep_screen ("block_panels_dual_unlinked");
}

// Linking makes the right line play the left feedback, heard as the right echoes' decay (a
// feedback of 0.2 loses 28 dB over two repeats, one of 0.8 about 4); unlinking keeps the right
// line at the left feedback by copying it to the right one.
TEST_F (BlockPanelsBundle, TheDualDelaysLinkIsHeardAsTheRightEchoesDecay)
{
    const juce::String left = "fx1_DualDelayFx_1_Feedback_L", right = "fx1_DualDelayFx_1_Feedback_R",
                       link = "fx1_DualDelayFx_1_Link";
    solo ("DualDelayFx_1");
    set_by_host ("fx1_DualDelayFx_1_Wet", 1.0f);
    set_by_host (left, 0.8f);
    set_by_host (right, 0.2f);
    ASSERT_LT (host_param (link).getValue(), 0.5f);

    const double unlinked = right_echo_decay();
    EXPECT_NEAR (unlinked, 20.0 * std::log10 (0.2 * 0.2), 3.0) << "the right feedback of 0.2 before the link";

    test::click (input, area_of ("DualDelayFx_1", "s_1").getCentre());
    ASSERT_TRUE (test::pump_until ([&] { return host_param (link).getValue() > 0.5f; }, 2000)) << "waited 2 s for the link";
    const double linked = right_echo_decay();
    EXPECT_NEAR (linked, 20.0 * std::log10 (0.8 * 0.8), 3.0) << "the right line plays the left feedback while linked";

    test::click (input, area_of ("DualDelayFx_1", "s_1").getCentre());
    ASSERT_TRUE (test::pump_until ([&] { return host_param (link).getValue() < 0.5f; }, 2000)) << "waited 2 s for the unlink";
    const double unlinked_again = right_echo_decay();
    EXPECT_NEAR (unlinked_again, 20.0 * std::log10 (0.8 * 0.8), 3.0) << "the right line keeps the left feedback after the unlink";
    std::printf ("[ figures  ] the right echoes' decay over two repeats: %.1f dB unlinked, %.1f linked, %.1f unlinked again\n",
                 unlinked, linked, unlinked_again);
}

// Each ratio chosen from the menu reaches the host and the sound: at a character of 0.5 the
// modulator's frequency, and so the note's spectrum, follows the ratio.
TEST_F (BlockPanelsBundle, ARatioChosenFromTheOrbitsMenuIsTheRatioTheHostHoldsAndIsHeard)
{
    const juce::String ratio_id = "fx1_OrbMod_1_Ratio";
    struct Case
    {
        int column, row; // the menu's left column: 1/3, 1/2, 2/3, 1, 2, 2.5, 3, 4; the right one the same negated
        float ratio;
    };

    solo ("OrbMod_1");
    set_by_host ("fx1_OrbMod_1_Amt", 0.5f);
    const auto spectrum = [&] {
        plugin->render ({}, 1.0, 512);
        const auto out = plugin->render (test::held_note (57, 1.0), 1.1, 512);
        return third_octave_levels (out, plugin->sample_rate(), 0.2, 1.0);
    };
    auto before = spectrum();
    ASSERT_LT (spectral_distance (spectrum(), before), 0.5)
        << "the same note twice gives two spectra: the check would prove nothing";

    for (const auto c : { Case { 0, 4, 2.0f }, Case { 1, 1, -0.5f } })
    {
        SCOPED_TRACE (c.ratio);
        const auto menu = open_menu (area_of ("OrbMod_1", "p_1").getCentre(), 3);
        if (c.column == 0)
            keep_screen ("block_panels_orbit_menu");
        test::click (input, { menu.x + menu.width * (2 * c.column + 1) / 4, menu.y + menu.height * (2 * c.row + 1) / 16 });
        EXPECT_TRUE (
            test::pump_until ([&] { return std::abs (host_param (ratio_id).getValue() - value01_of (ratio_id, c.ratio)) < 0.001f; },
                              2000))
            << "waited 2 s for the ratio; it holds " << host_param (ratio_id).getValue();

        const auto after = spectrum();
        const double distance = spectral_distance (before, after);
        std::printf ("[ figures  ] ratio %.2f: the spectrum moved by %.2f dB\n", c.ratio, distance);
        EXPECT_GT (distance, 2.0) << "the note's spectrum did not follow the ratio";
        before = after;
    }
}

// Each extra band of OTT takes its note: a low note (55 Hz) below the low split, a high one
// (1,760 Hz, whose partials from the third on lie above the high split) for the high band. The
// dial of a band that is off is turned to full downward compression, which the note does not
// hear until a press on the dial switches the band on; then the dial turned to full upward
// compression moves the note's level again. (Each note is released before the next: notes left
// held sounded on through the upward compression of the band before, under the next band's.)
TEST_F (BlockPanelsBundle, PressingTheDialOfAnOttBandThatIsOffSwitchesItOnLightsTheDialAndIsHeard)
{
    struct Case
    {
        const char* dial;
        const char* band_layout;
        const char* band;
        const char* depth;
        int note;
    };

    solo ("OttBlock_1");
    for (const auto c : { Case { "p_0", "low_lo", "fx1_OttBlock_1_use_low", "fx1_OttBlock_1_band1", 33 },
                          Case { "p_2", "high_lo", "fx1_OttBlock_1_use_high", "fx1_OttBlock_1_band3", 93 } })
    {
        set_by_host (c.depth, 1.0f);
        SCOPED_TRACE (c.band);
        ASSERT_LT (host_param (c.band).getValue(), 0.5f);
        const auto area = area_of ("OttBlock_1", c.band_layout);
        ASSERT_FALSE (area.isEmpty());
        const auto greyed = input.grab (area.getX(), area.getY(), area.getWidth(), area.getHeight());

        level_of_a_note (c.note); // after the switches' fades
        const double off_level = level_of_a_note (c.note);
        ASSERT_NEAR (level_of_a_note (c.note), off_level, 0.1)
            << "the same note twice gives two levels: the check would prove nothing";

        const auto dial = area_of ("OttBlock_1", c.dial).getCentre();
        test::click (input, dial);
        EXPECT_TRUE (test::pump_until ([&] { return host_param (c.band).getValue() > 0.5f; }, 2000))
            << "waited 2 s for the band to switch on";
        const double on_level = level_of_a_note (c.note);
        EXPECT_GT (std::abs (on_level - off_level), 1.0)
            << "the note is at " << on_level << " dB with the band on, " << off_level << " dB with it off";
        test::pump_messages (300);
        EXPECT_NE (input.grab (area.getX(), area.getY(), area.getWidth(), area.getHeight()), greyed)
            << "the dial of the band looks as it did while the band was off";

        // Turned down to full upward compression.
        test::drag_line (input, dial, dial.translated (0, 300), 30, 30);
        EXPECT_TRUE (test::pump_until ([&] { return host_param (c.depth).getValue() < 0.01f; }, 2000))
            << "waited 2 s for the dial to reach its lowest value; it holds " << host_param (c.depth).getValue();
        const double turned_level = level_of_a_note (c.note);
        EXPECT_GT (std::abs (turned_level - on_level), 1.0)
            << "the note is at " << turned_level << " dB with the dial turned down, " << on_level << " dB before";
        std::printf ("[ figures  ] %s: %.2f dB with the band off, %.2f on, %.2f with the dial turned down\n", c.band, off_level,
                     on_level, turned_level);

        // The band off again and neutral, so the next band's note is not heard through it.
        set_by_host (c.band, 0.0f);
        set_by_host (c.depth, 0.5f);
    }
    keep_screen ("block_panels_ott_bands_on");
}
