/*
 * Checks the level meters and the modulation-value displays by setting a reading, painting into an
 * image and probing single pixels. Meter tests store a level and a clip flag straight into a
 * shared PeakMeter; value tests set a TestSource, which has to publish before the widget's poll()
 * can see the value, and a paint then shows what was polled. Counters on the displays tell when a
 * poll asked for a repaint. Further tests run a second thread against the displays, build widgets
 * from layout text, and watch the displays inside a whole editor made by the processor.
 */
#include "ui/framework/kit/KitTestSupport.h"
#include "ui/UiTestSupport.h"
#include "model/TheModel.h"
#include "modulation/ModSrcProvider.h"
#include "plugin/TheProcessor.h"
#include "support/AllocationGuard.h"
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/widgets/sliders/ATVSlider.h"
#include "ui/widgets/displays/LevelDisplay.h"
#include "ui/widgets/displays/LevelStyles.h"
#include "ui/widgets/modulation/ModSrcValueWidget.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace tessaron
{
namespace
{

using test::expect_near;
using test::paint;

// Expected pixel values. Those set in fill_display_colours() must match its text; the diode tests
// also expect hot where the attribute is shade4 and glow where it is acc_2. none is the untouched,
// fully transparent image.
constexpr juce::uint32 active = 0xff00ff00, inactive = 0xff000080, hot = 0xff404040, clip = 0xffc00000, hot_clip = 0xffff6060,
                       frame = 0xffffffff, none = 0x00000000, bar = 0xff00c0c0, glow = 0xffff8000, minus = 0xff0000ff,
                       plus = 0xffffff00;

/** The test colours plus the ones the meters and value displays use by default. */
void fill_display_colours()
{
    test::fill_test_colours();
    const juce::String text ("shade7 = 0xff00ff00\n"
                             "shade3 = 0xff000080\n"
                             "red = 0xffc00000\n"
                             "alarm_red = 0xffff6060\n"
                             "shade0 = 0xffffffff\n"
                             "mod_src_value = 0xff00c0c0\n"
                             "mod_diode_minus = 0xff0000ff\n"
                             "mod_diode_plus = 0xffffff00\n");
    juce::MemoryInputStream in (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
    ColourRegistry::parse_colours (in);
}

/** Writes a string attribute as the layout reader does: the value, then the widget's hook. */
void set_attribute (Layoutable& widget, const juce::String& name, const juce::String& value)
{
    // A failure returns from this helper only, so the calling test goes on. A style can bring its
    // own keys with it, and the tests set style before colours such as center_clr.
    ASSERT_TRUE (widget.string_params.contains (name)) << name;
    widget.set_named_string (name, value);
    widget.on_params_changed();
}

/** A source whose value and bipolar flag the test sets from any thread. */
struct TestSource final : IModSrc
{
    TestSource()
        : IModSrc ("TEST")
    {
    }
    float get_voice_value (int) override { return value.load(); }
    float get_value() override
    {
        note_reading();
        return value.load();
    }
    bool is_bipolar() const override
    {
        note_reading();
        return bipolar.load();
    }
    // Counts readings made on the message thread and ignores those from other threads, so a test
    // can tell a display that reads the source itself from an audio thread that publishes it. It
    // is const because is_bipolar() is, which is why the counter is mutable.
    void note_reading() const
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++message_thread_readings;
    }
    juce::String get_type_name() const override { return "TEST"; }

    std::atomic<float> value { 0.0f };
    std::atomic<bool> bipolar { false };
    mutable std::atomic<int> message_thread_readings { 0 };
};

struct Displays : ::testing::Test
{
    Displays() { fill_display_colours(); }

    // With frame_thick at 0 the outermost pixels belong to the zones or LEDs, so tests can probe
    // close to an edge. The one test that needs frames turns them on.
    std::unique_ptr<LevelDisplay> make_meter (const juce::String& style_name, int w, int h)
    {
        auto display = std::make_unique<LevelDisplay> (editor.get(), meter);
        display->frame_thick = 0.0f;
        set_attribute (*display, "style", style_name);
        display->setSize (w, h);
        return display;
    }

    /** The audio thread publishes the source's value for displays, then the display's timer reads it. */
    void poll (ModSrcValueWidget& widget)
    {
        // Publishing here happens on the test's own thread. The test that counts message-thread
        // readings therefore publishes from a std::thread and does not use this helper.
        source->publish_shown_value();
        widget.poll();
    }

    std::unique_ptr<ModSrcValueWidget> make_value (const juce::String& style_name, int w, int h)
    {
        auto widget = std::make_unique<ModSrcValueWidget> (editor.get(), source);
        set_attribute (*widget, "style", style_name);
        widget->setSize (w, h);
        return widget;
    }

    // Writes the meter's level and clip flag directly and bypasses process(), so a test gets
    // exactly the level it names.
    void show (float level, bool clipped = false)
    {
        meter->level.store (level);
        meter->clipped.store (clipped);
    }

    test::SilentProcessor processor;
    std::unique_ptr<PluginUi> editor = std::make_unique<PluginUi> (processor);
    std::shared_ptr<PeakMeter> meter = PeakMeter::make (0.5f);
    std::shared_ptr<TestSource> source = std::make_shared<TestSource>();
};

// ---- level styles ---------------------------------------------------------------------------------

TEST_F (Displays, TheMeterFractionRunsFromTheFloorToTwelveDecibelsAboveFullScale)
{
    LevelDisplay display (editor.get(), meter);

    // The rows fit a 72 dB span whose top is 12 dB over a level of 0.7071. That level then sits at
    // 60 / 72 = 0.8333. Full scale is 3.01 dB higher, (60 + 3.01) / 72 = 0.8751, and 2.82 is 12.01
    // dB higher, just past the top, so it is held at 1.
    const struct
    {
        float level;
        float fraction;
    } rows[] = {
        { 0.0f, 0.0f },       // silence
        { 0.000001f, 0.0f },  // at the floor
        { 0.7071f, 0.8333f }, // 0 dB on the meter's scale
        { 1.0f, 0.8751f },    // full scale
        { 2.82f, 1.0f },      // +12 dB
        { 100.0f, 1.0f },
    };

    for (const auto& row : rows)
    {
        show (row.level);
        EXPECT_NEAR (display.current_fraction(), row.fraction, 1e-3f) << row.level;
    }

    // NaN and a missing meter both read as 0. NaN equals nothing, not even itself, so the
    // comparison would fail if it reached the result.
    meter->level.store (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (display.current_fraction(), 0.0f);
    EXPECT_EQ (LevelDisplay (editor.get(), nullptr).current_fraction(), 0.0f);
}

TEST_F (Displays, TheDefaultStyleLightsTheLedsBelowNTimesTheFractionAndClipSwitchesTheirColours)
{
    auto display = make_meter ("default", 100, 10);
    // LED i is lit while i < n_leds * fraction. At 0 dB that is 10 * 0.8333 = 8.33, so LEDs 0 to 8
    // are lit and LED 9 is not; at +12 dB it is 10 and LED 9 is lit too.
    display->n_leds = 10.0f;

    struct Row
    {
        const char* name;
        float level;
        bool clipped;
        std::array<juce::uint32, 10> leds;
    };
    // The last LED looks the same lit or unlit and changes only when it is lit and the clip flag
    // is set. The others take the clip colour at 0 dB already, because the flag and not the level
    // picks the colour.
    const Row rows[] = {
        { "silence",
          0.0f,
          false,
          { inactive, inactive, inactive, inactive, inactive, inactive, inactive, inactive, inactive, hot } },
        { "0 dB", 0.7071f, false, { active, active, active, active, active, active, active, active, active, hot } },
        { "0 dB clipped", 0.7071f, true, { clip, clip, clip, clip, clip, clip, clip, clip, clip, hot } },
        { "+12 dB", 2.82f, false, { active, active, active, active, active, active, active, active, active, hot } },
        { "+12 dB clipped", 2.82f, true, { clip, clip, clip, clip, clip, clip, clip, clip, clip, hot_clip } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        show (row.level, row.clipped);
        const auto image = paint (*display);

        // Each LED has 100 / 10 = 10 px, the drawn part first and then the gap, so 2 px in hits
        // the LED and 7 px in hits the gap.
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ (image.getPixelAt (i * 10 + 2, 5).getARGB(), row.leds[(size_t) i]) << "LED " << i;
            EXPECT_EQ (image.getPixelAt (i * 10 + 7, 5).getARGB(), none) << "gap " << i;
        }

        EXPECT_NEAR (display->last_fraction, display->current_fraction(), 0.0f);
    }
}

TEST_F (Displays, TheBlockStyleEndsTheNormalZoneHalfAGapBeforeZeroDecibelsAndDrawsTwoFrames)
{
    auto display = make_meter ("block", 200, 10);
    display->setSize (200, 10);
    ASSERT_EQ (display->level_style->name(), "block");
    // The key is there only while the block style is in use. 0.1 of the 200 px width is a 20 px
    // gap, 10 px to each side of 0.8333 * 200 = 166.7.
    ASSERT_TRUE (display->float_params.contains ("hot_space"));
    *display->float_params["hot_space"] = 0.1f;

    // The 0 dB point is at 166.7; the normal zone ends at 156.7 and the hot zone starts at 176.7.
    show (0.0f);
    auto image = paint (*display);
    EXPECT_EQ (image.getPixelAt (100, 5).getARGB(), inactive);
    EXPECT_EQ (image.getPixelAt (155, 5).getARGB(), inactive);
    EXPECT_EQ (image.getPixelAt (158, 5).getARGB(), none);
    EXPECT_EQ (image.getPixelAt (175, 5).getARGB(), none);
    EXPECT_EQ (image.getPixelAt (178, 5).getARGB(), hot);

    // 0 dB is the end of the normal zone: it is lit right up to the gap, while the hot zone keeps
    // its unlit colour.
    show (0.7071f);
    image = paint (*display);
    EXPECT_EQ (image.getPixelAt (2, 5).getARGB(), active);
    EXPECT_EQ (image.getPixelAt (155, 5).getARGB(), active);
    EXPECT_EQ (image.getPixelAt (190, 5).getARGB(), hot);

    show (2.82f, true);
    image = paint (*display);
    EXPECT_EQ (image.getPixelAt (100, 5).getARGB(), clip);
    EXPECT_EQ (image.getPixelAt (190, 5).getARGB(), hot_clip);
    EXPECT_EQ (image.getPixelAt (166, 5).getARGB(), none);

    // Frames of 2 px (0.01 of the width) around each zone.
    display->frame_thick = 0.01f;
    set_attribute (*display, "frame_clr", "shade0");
    show (0.0f);
    image = paint (*display);
    // The normal zone's frame covers x = 0..2 and about 154.7..156.7; the hot zone's covers about
    // 176.7..178.7 and 198..200. The pixel at 155, fill in the checks above, is therefore frame
    // now.
    EXPECT_EQ (image.getPixelAt (0, 5).getARGB(), frame);
    EXPECT_EQ (image.getPixelAt (100, 0).getARGB(), frame);
    EXPECT_EQ (image.getPixelAt (155, 5).getARGB(), frame);
    EXPECT_EQ (image.getPixelAt (177, 5).getARGB(), frame);
    EXPECT_EQ (image.getPixelAt (199, 5).getARGB(), frame);
    EXPECT_EQ (image.getPixelAt (166, 5).getARGB(), none);
    EXPECT_EQ (image.getPixelAt (100, 5).getARGB(), inactive);
}

TEST_F (Displays, FewerThanOneLedDrawsNothingAndAnUnknownStylePaintsRed)
{
    // The level is high on purpose: 0.5 * 0.8333 = 0.417 is above 0, so by the lighting rule alone
    // LED 0 would light. The empty image comes from the count being under one.
    show (0.7071f);
    auto display = make_meter ("default", 100, 10);
    display->n_leds = 0.5f;
    const auto image = paint (*display);
    for (int x = 0; x < 100; x += 3)
        EXPECT_EQ (image.getPixelAt (x, 5).getARGB(), none) << x;

    set_attribute (*display, "style", "no_such_style");
    EXPECT_EQ (display->level_style, nullptr);
    EXPECT_EQ (paint (*display).getPixelAt (50, 5).getARGB(), 0xffff0000u);

    // Back to a known style; the same name again keeps the style object.
    set_attribute (*display, "style", "block");
    // Kept only to compare addresses; the object is gone after the change to default below.
    auto* block = display->level_style.get();
    set_attribute (*display, "style", "block");
    EXPECT_EQ (display->level_style.get(), block);
    set_attribute (*display, "style", "default");
    EXPECT_FALSE (display->float_params.contains ("hot_space")); // the block style's key went with it
}

TEST_F (Displays, AMeterRepaintsOnlyWhenItsFractionOrClipFlagChanged)
{
    auto display = make_meter ("default", 100, 10);
    show (0.5f);
    // This paint records the fraction it drew, which gives the polls below something to compare
    // with.
    paint (*display);
    const int before = display->timer_repaints;

    display->poll();
    EXPECT_EQ (display->timer_repaints, before);

    show (0.25f);
    display->poll();
    EXPECT_EQ (display->timer_repaints, before + 1);
    // Painted again so that at the next poll only the clip flag differs; the fraction is still
    // that of 0.25.
    paint (*display);

    show (0.25f, true);
    display->poll();
    EXPECT_EQ (display->timer_repaints, before + 2);
}

// ---- value display --------------------------------------------------------------------------------

struct DiodeRow
{
    const char* name;
    float value;
    bool bipolar;
    juce::Colour centre;
};

TEST_F (Displays, TheDiodesCentreFollowsTheValueAndItsColourSpreadsOutward)
{
    auto widget = make_value ("diode", 41, 41);
    set_attribute (*widget, "center_clr", "acc_2");
    set_attribute (*widget, "center_clr_minus", "mod_diode_minus");
    set_attribute (*widget, "center_clr_plus", "mod_diode_plus");
    set_attribute (*widget, "edge_clr", "shade4");

    const juce::Colour edge (hot);
    // The centres fit a blend of twice the absolute value, held at 1, starting from the edge
    // colour: 0.25 gives 0.5 toward the glow, -0.2 gives 0.4 toward the minus colour, and 0.6
    // gives 1.2, which counts as 1. The minus and plus colours appear only for a bipolar source.
    const DiodeRow rows[] = {
        { "unipolar 0.25", 0.25f, false, edge.interpolatedWith (juce::Colour (glow), 0.5f) },
        { "unipolar 1.0", 1.0f, false, juce::Colour (glow) },
        { "bipolar -0.2", -0.2f, true, edge.interpolatedWith (juce::Colour (minus), 0.4f) },
        { "bipolar 0", 0.0f, true, edge },
        { "bipolar 0.6", 0.6f, true, juce::Colour (plus) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        source->value = row.value;
        source->bipolar = row.bipolar;
        poll (*widget);
        const auto image = paint (*widget);
        expect_near (image.getPixelAt (20, 20), row.centre, 6);
    }

    // At value 1 the glow colour reaches 0.8 of the radius, then fades to the rim. The lamp is
    // 39 px wide, centred at 20.5.
    const auto along_radius = [] (int x) { return ((float) x + 0.5f - 20.5f) / 19.5f; };

    source->value = 1.0f;
    source->bipolar = false;
    poll (*widget);
    const auto image = paint (*widget);
    // x = 35 is the outermost of these, at (35.5 - 20.5) / 19.5 = 0.77, still inside 0.8, so no
    // fading is expected yet.
    for (int x : { 25, 30, 35 })
        expect_near (image.getPixelAt (x, 20), juce::Colour (glow), 6);
    // Past 0.8 the blend runs over the remaining 0.2: x = 37 lies at 17 / 19.5 = 0.872, which is
    // 0.36 of the way to the edge colour, and x = 38 at 0.923 is 0.62 of the way.
    for (int x : { 37, 38 })
        expect_near (image.getPixelAt (x, 20), juce::Colour (glow).interpolatedWith (edge, (along_radius (x) - 0.8f) / 0.2f), 8);

    // At 0.25 there is no stop: the centre colour fades linearly to the rim.
    source->value = 0.25f;
    poll (*widget);
    const auto quarter = paint (*widget);
    const auto centre = edge.interpolatedWith (juce::Colour (glow), 0.5f);
    for (int x : { 25, 30, 35 })
        expect_near (quarter.getPixelAt (x, 20), centre.interpolatedWith (edge, along_radius (x)), 8);
}

TEST_F (Displays, AnUnsetCentreColourFallsBackToTheWidgetsColour)
{
    auto widget = make_value ("diode", 41, 41);
    // At 1 the centre has the full colour with nothing of the edge blended in, so it can be
    // compared with the plain colour that mod_src_value names.
    source->value = 1.0f;
    poll (*widget);
    expect_near (paint (*widget).getPixelAt (20, 20), juce::Colour (bar), 4);

    auto* diode = dynamic_cast<DiodeModSrcValueStyle*> (widget->style.get());
    ASSERT_NE (diode, nullptr);
    EXPECT_EQ (diode->center_clr_minus.name, "mod_src_value");
    EXPECT_EQ (diode->center_clr_plus.name, "mod_src_value");
}

TEST_F (Displays, TheDefaultStyleDrawsABarFromTheLeftOrFromTheMiddle)
{
    auto widget = make_value ("default", 100, 10);
    *widget->float_params["bipolar_fact"] = 2.0f;

    // A bipolar bar grows from the middle, x = 50, by value * bipolar_fact * half the width: 0.5 *
    // 2 * 50 = 50 px, to x = 99. A negative value grows to the left, so -0.25 below fills x =
    // 25..49.
    source->value = 0.5f;
    source->bipolar = true;
    poll (*widget);
    auto image = paint (*widget);
    EXPECT_EQ (image.getPixelAt (49, 5).getARGB(), none);
    EXPECT_EQ (image.getPixelAt (50, 5).getARGB(), bar);
    EXPECT_EQ (image.getPixelAt (99, 5).getARGB(), bar);

    source->value = -0.25f;
    poll (*widget);
    image = paint (*widget);
    EXPECT_EQ (image.getPixelAt (24, 5).getARGB(), none);
    EXPECT_EQ (image.getPixelAt (25, 5).getARGB(), bar);
    EXPECT_EQ (image.getPixelAt (49, 5).getARGB(), bar);
    EXPECT_EQ (image.getPixelAt (50, 5).getARGB(), none);

    // A unipolar bar starts at the left edge and covers 0.25 * 100 = 25 px, x = 0..24.
    source->value = 0.25f;
    source->bipolar = false;
    poll (*widget);
    image = paint (*widget);
    EXPECT_EQ (image.getPixelAt (24, 5).getARGB(), bar);
    EXPECT_EQ (image.getPixelAt (25, 5).getARGB(), none);
}

TEST_F (Displays, AValueDisplayWithoutSourceDrawsNothingAndAStillSourceRepaintsOnce)
{
    ModSrcValueWidget empty (editor.get(), nullptr);
    set_attribute (empty, "style", "diode");
    empty.setSize (20, 20);
    poll (empty);
    EXPECT_EQ (empty.timer_repaints, 0);
    EXPECT_EQ (paint (empty).getPixelAt (10, 10).getARGB(), none);

    auto widget = make_value ("nope", 20, 20);
    poll (*widget);
    EXPECT_EQ (paint (*widget).getPixelAt (10, 10).getARGB(), 0xffff0000u);
    set_attribute (*widget, "style", "diode");

    // The new value is polled and painted before the count is taken. The five polls after it
    // publish the same value again, so what counts is a changed value and not the act of
    // publishing.
    source->value = 0.3f;
    poll (*widget);
    paint (*widget);
    const int after_first = widget->timer_repaints;
    for (int i = 0; i < 5; ++i)
        poll (*widget);
    EXPECT_EQ (widget->timer_repaints, after_first);
}

TEST_F (Displays, NumericAttributesAtZeroMinusOneHugeAndNaNDrawWithoutHanging)
{
    show (2.82f, true);
    source->value = 0.7f;
    std::vector<std::unique_ptr<juce::Component>> widgets;
    widgets.push_back (make_meter ("default", 120, 12));
    widgets.push_back (make_meter ("block", 120, 12));
    widgets.push_back (make_value ("default", 120, 12));
    widgets.push_back (make_value ("diode", 30, 30));
    widgets.push_back (std::make_unique<ATVSlider> (editor.get()));
    widgets.back()->setSize (40, 40);

    for (float v : { 0.0f, -1.0f, 1e9f, std::numeric_limits<float>::quiet_NaN() })
    {
        for (auto& w : widgets)
        {
            // The float attributes are overwritten through their pointers, which runs no hook. The
            // value widgets therefore get resized() and a poll by hand below, while the meters and
            // the knob are painted as they are.
            auto* layoutable = as_layoutable (w.get());
            for (juce::HashMap<juce::String, float*>::Iterator it (layoutable->float_params); it.next();)
                *it.getValue() = v;

            if (auto* value_widget = dynamic_cast<ModSrcValueWidget*> (w.get()))
            {
                value_widget->resized();
                poll (*value_widget);
            }

            // The time is checked after the paint returns, so this catches a paint made very slow
            // by a value such as 1e9.
            const auto started = juce::Time::getMillisecondCounterHiRes();
            paint (*w);
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0) << v;
        }
    }
}

TEST_F (Displays, AValueDisplayShowsWhatTheAudioThreadPublishedAndNeverReadsTheSourceItself)
{
    auto widget = make_value ("default", 100, 10);
    source->value = 0.75f;
    source->bipolar = true;
    // poll() is called on the widget itself, as the helper would publish first. Nothing has been
    // published yet, so the widget keeps 0 and unipolar even though the source already holds 0.75
    // and bipolar.
    widget->poll();
    EXPECT_EQ (widget->value, 0.0f);
    EXPECT_FALSE (widget->bipolar);

    std::thread audio ([&] { source->publish_shown_value(); });
    audio.join();
    widget->poll();
    EXPECT_EQ (widget->value, 0.75f);
    EXPECT_TRUE (widget->bipolar);
    EXPECT_EQ (source->message_thread_readings.load(), 0);
}

TEST_F (Displays, AnAudioLoopWritesMeterAndSourceWhileTheDisplaysPollAndPaintWithoutLocksOrAllocation)
{
    auto display = make_meter ("block", 100, 10);
    auto widget = make_value ("diode", 30, 30);
    std::atomic<bool> done { false };
    std::atomic<int> frames { 0 };
    // Starts at 1 so that the check for 0 fails unless the thread has really written its count.
    std::size_t audio_allocations = 1;

    std::thread audio ([&] {
        std::array<float, 32> block {};
        const test::AllocationGuard guard;

        // At least 20000 blocks, and on until the displays have drawn a good number of frames.
        for (int i = 0; i < 20000 || frames.load() < 100; ++i)
        {
            // A sawtooth from 0 to 1.99 over 200 blocks. The samples alternate between plus and
            // minus that amplitude, the source runs from -1 to 0.99, and the bipolar flag flips
            // every 1024 blocks.
            const float amplitude = (float) (i % 200) / 100.0f;
            for (size_t n = 0; n < block.size(); ++n)
                block[n] = amplitude * ((n & 1) != 0 ? 1.0f : -1.0f);
            meter->process (block.data(), (int) block.size());
            source->value.store (amplitude - 1.0f, std::memory_order_relaxed);
            source->bipolar.store ((i & 1024) != 0, std::memory_order_relaxed);
            source->publish_shown_value();
        }

        audio_allocations = guard.allocations();
        // Set last, because the drawing loop runs until then, and it must keep running while the
        // audio loop waits for 100 frames. The allocation count is read only after join(), so it
        // needs no atomic.
        done = true;
    });

    while (! done.load())
    {
        display->poll();
        widget->poll();
        paint (*display);
        paint (*widget);
        ++frames;
    }

    audio.join();
    EXPECT_EQ (audio_allocations, 0u);
    EXPECT_GE (frames.load(), 100);
}

TEST_F (Displays, AMovingSourceRepaintsItsDisplayAtMostOncePerTick)
{
    auto widget = make_value ("diode", 30, 30);
    widget->setOpaque (false);
    juce::Component window;
    window.setSize (60, 60);
    window.addAndMakeVisible (*widget);
    window.addToDesktop (0);
    window.setVisible (true);

    std::atomic<bool> stop { false };
    std::thread mover ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            // The value changes every 200 microseconds or so, far more often than the 33 ms tick,
            // so a repaint for each change would soon exceed the limit checked below.
            source->value.store ((float) (i % 1000) / 1000.0f);
            source->publish_shown_value();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // A second of ticks at least, and on until the ticks have repainted a few times: the shared
    // ticker's timer may run late on a busy machine.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const bool repainted = test::pump_at_least_until (
        1000, [&] { return widget->timer_repaints > 3; }, 10000);
    const double elapsed = juce::Time::getMillisecondCounterHiRes() - started;
    // The thread is stopped and joined before the checks, since a std::thread that is still
    // joinable when destroyed ends the program.
    stop = true;
    mover.join();

    EXPECT_TRUE (repainted) << "waited for more than three ticks' repaints of the moving display; it repainted "
                            << widget->timer_repaints << " times in " << elapsed << " ms";
    // For 1000 ms this allows 30 + 2 = 32 repaints, the two extra leaving room for ticks at either
    // end of the measured time.
    EXPECT_LE (widget->timer_repaints, (int) (elapsed / 33.0) + 2); // one tick is 33 ms
    window.removeChildComponent (widget.get());
}

// ---- the layout keywords ------------------------------------------------------------------------

using DisplayKit = test::KitFixture;

TEST_F (DisplayKit, TheKeywordsMakeTheKnobAndTheValueDisplayWithTheirAttributes)
{
    // NL gives the name that make_kit() is called with, and the name after each keyword is the one
    // find_component() looks up. The last line sets no style, so that widget must end up with the
    // default one.
    use_text ("NL=k\n    HL\n        ATVSlider=knob dot=0.2 symb_clr=\"acc_2\"\n"
              "        ModSrcValue=EXP_1_val style=\"diode\" center_clr=\"acc_2\" proportion_along_gradient=0.5\n"
              "        ModSrcValue=MAC_1_val bipolar_fact=3\n");
    auto kit = make_kit ("k");
    reader().build_kit (*kit);

    auto* knob = dynamic_cast<ATVSlider*> (kit->find_component ("knob"));
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->dot, 0.2f);
    EXPECT_EQ (knob->disabled_clr.name, "acc_2");

    auto* diode = dynamic_cast<ModSrcValueWidget*> (kit->find_component ("EXP_1_val"));
    ASSERT_NE (diode, nullptr);
    EXPECT_EQ (diode->mod_src, nullptr);
    auto* style = dynamic_cast<DiodeModSrcValueStyle*> (diode->style.get());
    ASSERT_NE (style, nullptr);
    EXPECT_EQ (style->center_clr.name, "acc_2");
    EXPECT_EQ (style->proportion_along_gradient, 0.5f);

    auto* bar_widget = dynamic_cast<ModSrcValueWidget*> (kit->find_component ("MAC_1_val"));
    ASSERT_NE (bar_widget, nullptr);
    EXPECT_EQ (bar_widget->bipolar_fact, 3.0f);
    EXPECT_EQ (bar_widget->style->name(), "default");
    for (const auto& line : messages())
        EXPECT_FALSE (line.contains ("unknown named")) << line;
}

// ---- in the editor ------------------------------------------------------------------------------

struct EditorDisplays : ::testing::Test
{
    test::LogCapture log;
    // The order of these members matters: the folder must exist before the environment variable
    // names it, and the variable must be set before the processor is built. Destruction runs the
    // other way, so the processor goes first.
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
};

TEST_F (EditorDisplays, TheOutputMetersFollowTheModelsMetersTheAtvKitIsAKnobAndAStillInstrumentCostsNoRepaint)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* ui = dynamic_cast<PluginUi*> (editor.get());
    ASSERT_NE (ui, nullptr);

    auto* instrument = dynamic_cast<TheModel*> (processor.get_model().get());
    ASSERT_NE (instrument, nullptr);
    auto* left = dynamic_cast<LevelDisplay*> (ui->kit->find_component ("level_meter_L"));
    auto* right = dynamic_cast<LevelDisplay*> (ui->kit->find_component ("level_meter_R"));
    ASSERT_NE (left, nullptr);
    ASSERT_NE (right, nullptr);
    EXPECT_EQ (left->meter, instrument->get_level_meter_left());
    ASSERT_NE (left->level_style, nullptr); // the layout lines applied their attributes
    ASSERT_NE (right->level_style, nullptr);
    EXPECT_EQ (left->level_style->name(), "block");
    EXPECT_EQ (right->level_style->name(), "block");
    EXPECT_EQ (right->meter, instrument->get_level_meter_right());

    // The layout's "Atv" lines are knobs: one in each of the modulation row's twelve slots.
    int knobs = 0;
    for (UiKit::ComponentMap::Iterator it (ui->kit->components); it.next();)
        knobs += dynamic_cast<ATVSlider*> (it.getValue()) != nullptr && it.getKey().endsWith ("_atv") ? 1 : 0;
    EXPECT_EQ (knobs, 12);

    // Twelve value displays on the instance's sources, as the pages will connect them.
    std::vector<std::unique_ptr<ModSrcValueWidget>> values;
    const auto sources = instrument->mod_src_provider->get_sources();
    ASSERT_NE (sources, nullptr);
    for (int i = 0; i < 12; ++i)
    {
        // The index wraps round, so twelve widgets are made even if there are fewer sources; some
        // then share one. The remainder needs at least one source.
        auto widget = std::make_unique<ModSrcValueWidget> (ui, (*sources)[(size_t) i % sources->size()]);
        set_attribute (*widget, "style", "diode");
        widget->setBounds (10 + 22 * i, 10, 20, 20);
        ui->addAndMakeVisible (*widget);
        values.push_back (std::move (widget));
    }

    editor->addToDesktop (0);
    editor->setVisible (true);

    // Idle means each display has painted what its source shows now, and the ticks after that
    // ask for no repaint for 300 ms. A window's first paint can come before the first tick has
    // read a value widget's source; on a busy machine that tick comes late, and its repaint
    // would be counted below.
    const auto shows_its_source = [&] {
        bool shown = left->last_fraction == left->current_fraction() && right->last_fraction == right->current_fraction();
        for (auto& w : values)
            shown = shown && w->painted_value == w->mod_src->get_shown_value()
                 && w->painted_bipolar == w->mod_src->is_shown_bipolar();
        return shown;
    };
    const auto timer_repaints = [&] {
        long long n = left->timer_repaints + right->timer_repaints;
        for (auto& w : values)
            n += w->timer_repaints;
        return n;
    };
    ASSERT_TRUE (test::pump_until_still (timer_repaints, 300, 10000, shows_its_source))
        << "waited for each display to paint its source's reading and then ask for no repaint for 300 ms";

    const int left_before = left->timer_repaints, right_before = right->timer_repaints;
    std::vector<int> before;
    for (auto& w : values)
        before.push_back (w->timer_repaints);

    // About 60 ticks of 33 ms in which nothing changes, so each counter must stay as it was.
    test::pump_messages (2000);

    EXPECT_EQ (left->timer_repaints, left_before);
    EXPECT_EQ (right->timer_repaints, right_before);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (values[i]->timer_repaints, before[i]) << i;

    // Sound on the left meter moves the left display.
    std::array<float, 32> loud;
    // A steady 0.5 lies 3.01 dB under 0.7071, at (60 - 3.01) / 72 = 0.79 of the scale. Asking only
    // for more than 0.5 leaves room for a lower reading.
    loud.fill (0.5f);
    instrument->get_level_meter_left()->process (loud.data(), (int) loud.size());
    EXPECT_TRUE (test::pump_until ([&] { return left->last_fraction > 0.5f; }, 2000));
    EXPECT_EQ (right->timer_repaints, right_before);

    // values owns the widgets and ui only shows them, so they are taken out before values destroys
    // them.
    for (auto& w : values)
        ui->removeChildComponent (w.get());
}

// ---- artefact -----------------------------------------------------------------------------------

TEST_F (Displays, AScreenshotOfMetersAtFourLevelsAndDiodesAtFiveValues)
{
    juce::Image image (juce::Image::ARGB, 420, 200, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff202020));

    const float levels[] = { 0.0f, 0.1f, 0.7071f, 2.82f };
    int y = 10;

    for (const bool clipped : { false, true })
    {
        for (float level : levels)
        {
            show (level, clipped);
            auto leds = make_meter ("default", 190, 12);
            leds->n_leds = 20.0f;
            auto block = make_meter ("block", 190, 12);
            *block->float_params["hot_space"] = 0.05f;

            // setOrigin() adds to the current origin, so the second call below puts the block
            // meter at x = 10 + 210 = 220. The saved state brings the origin back for the next
            // row.
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (10, y);
            leds->paintEntireComponent (g, false);
            g.setOrigin (210, 0);
            block->paintEntireComponent (g, false);
            y += 18;
        }
    }

    const float values[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
    auto diode = make_value ("diode", 40, 40);
    set_attribute (*diode, "center_clr", "acc_2");
    set_attribute (*diode, "edge_clr", "shade4");
    for (int i = 0; i < 5; ++i)
    {
        source->value = values[i];
        poll (*diode);
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (10 + 50 * i, 150);
        diode->paintEntireComponent (g, false);
    }

    test::keep_artefact (image, "level_meters_and_diodes");

    // Probes: silence shows the LEDs unlit, +12 dB clipped the hot LEDs in the clip colour, and
    // the diodes run from the rim colour to the glow colour.
    EXPECT_EQ (image.getPixelAt (12, 15).getARGB(), inactive);
    // Row r starts at y = 10 + 18 * r. Rows 0 to 3 are unclipped and 4 to 7 clipped, each in the
    // order of levels, so 2 and 6 show 0.7071 while 3 and 7 show 2.82. The last LED is probed at x
    // = 10 + 19 * 9 + 2 = 183.
    EXPECT_EQ (image.getPixelAt (12, 10 + 2 * 18 + 5).getARGB(), active);
    EXPECT_EQ (image.getPixelAt (12, 10 + 6 * 18 + 5).getARGB(), clip);
    EXPECT_EQ (image.getPixelAt (10 + 19 * 9 + 2, 10 + 7 * 18 + 5).getARGB(), hot_clip);
    EXPECT_EQ (image.getPixelAt (10 + 19 * 9 + 2, 10 + 3 * 18 + 5).getARGB(), hot);
    // Centres of the first and last diode: x = 10 + 20 = 30 and 10 + 4 * 50 + 20 = 230, at y = 150
    // + 20 = 170. Values 0 and 1 give the pure edge and glow colours.
    expect_near (image.getPixelAt (30, 170), juce::Colour (hot), 4);
    expect_near (image.getPixelAt (230, 170), juce::Colour (glow), 4);
}

} // namespace
} // namespace tessaron
