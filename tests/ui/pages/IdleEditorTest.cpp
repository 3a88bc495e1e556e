#include "support/AllocationGuard.h"
#include "support/MessageLoop.h"
#include "ui/RealPointer.h"
#include "ui/XRequests.h"
#include "foundation/text/NameLookups.h"
#include "support/TempFolder.h"
#include "plugin/TheProcessor.h"
#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/pages/blocks/BlockWidget.h"
#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "blocks/framework/VoiceBlock.h"
#include "ui/pages/modulation/ModSrcCfoWidget.h"
#include "ui/pages/modulation/ModSrcRandom2Widget.h"
#include "ui/pages/TheUi.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tessaron
{

namespace
{

using test::pump_messages;

//==============================================================================
struct TickedCounter : TickedTimer
{
    void timerCallback() override
    {
        ++calls;
        if (stop_after > 0 && calls == stop_after)
            stopTimer();
    }

    int calls = 0;
    int stop_after = 0;
};

struct PeriodCase
{
    int interval_ms;
    int ticks;
    int expected_calls;
};

class TickedTimerPeriod : public ::testing::TestWithParam<PeriodCase>
{
};

// Driven by hand: the shared ticker's own timer would only add calls between the checks.
TEST_P (TickedTimerPeriod, KeepsItsRateOnAverageAndNeverRunsTwiceInOneTick)
{
    const auto c = GetParam();
    TickedCounter timer;
    timer.startTimer (c.interval_ms);
    ASSERT_TRUE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), c.interval_ms);

    for (int i = 0; i < c.ticks; ++i)
    {
        const int before = timer.calls;
        SharedTicker::instance().tick_all();
        ASSERT_LE (timer.calls - before, 1) << "tick " << i;
    }
    EXPECT_EQ (timer.calls, c.expected_calls);
}

INSTANTIATE_TEST_SUITE_P (Intervals, TickedTimerPeriod,
                          ::testing::Values (PeriodCase { 20, 90, 90 }, // faster than the ticker: every tick
                                             PeriodCase { 33, 90, 90 }, PeriodCase { 50, 300, 198 }, // 9.9 s of 33 ms ticks
                                             PeriodCase { 100, 300, 99 }, PeriodCase { 1000, 300, 9 }));

TEST (TickedTimer, StopsWhenToldFromItsOwnCallbackAndWhenDestroyed)
{
    auto& ticker = SharedTicker::instance();
    const int clients_before = ticker.clients();

    TickedCounter stopping;
    stopping.stop_after = 2;
    stopping.startTimer (10);
    {
        TickedCounter gone;
        gone.startTimer (10);
        EXPECT_EQ (ticker.clients(), clients_before + 2);
        ticker.tick_all();
    }
    EXPECT_EQ (ticker.clients(), clients_before + 1) << "a destroyed timer leaves the ticker";

    for (int i = 0; i < 5; ++i)
        ticker.tick_all();
    EXPECT_EQ (stopping.calls, 2);
    EXPECT_FALSE (stopping.isTimerRunning());
    EXPECT_EQ (ticker.clients(), clients_before);

    // Started again, it counts its period afresh.
    stopping.stop_after = 0;
    stopping.startTimer (100);
    for (int i = 0; i < 3; ++i)
        ticker.tick_all();
    EXPECT_EQ (stopping.calls, 2) << "99 ms gathered";
    ticker.tick_all();
    EXPECT_EQ (stopping.calls, 3);
}

//==============================================================================
struct BlankCase
{
    double blank_ms;    // the display's refresh period
    int expected_ticks; // over three seconds of blanks
};

class VBlankTicks : public ::testing::TestWithParam<BlankCase>
{
};

// Blanks given by hand, in the past (a tick the timer gave since counts as a period ago).
TEST_P (VBlankTicks, KeepThePeriodAndTheTickedTimersRatesAndLeaveTheTimerOnlyWatching)
{
    const auto c = GetParam();
    auto& ticker = SharedTicker::instance();
    int ticks = 0;
    const int key = 0;
    ticker.add (&key, [&ticks] { ++ticks; });
    TickedCounter tenth;
    tenth.startTimer (100);

    const double start = juce::Time::getMillisecondCounterHiRes() - 10000.0;
    const int blanks = (int) (3000.0 / c.blank_ms);
    for (int i = 0; i < blanks; ++i)
        ticker.on_vblank (start + i * c.blank_ms);

    EXPECT_TRUE (ticker.is_vblank_driven());
    EXPECT_EQ (ticker.timer_period(), SharedTicker::watch_period_ms) << "the ticker's own timer still ticks";
    EXPECT_NEAR (ticks, c.expected_ticks, 1);
    EXPECT_NEAR (tenth.calls, 30, 1) << "a 100 ms timer over three seconds of blanks";

    ticker.remove (&key);
    tenth.stopTimer();
    ticker.drive_from_timer();
    EXPECT_FALSE (ticker.is_vblank_driven());
}

INSTANTIATE_TEST_SUITE_P (Rates, VBlankTicks,
                          ::testing::Values (BlankCase { 10.0, 100 },          // 100 Hz: every third blank, 30 ms
                                             BlankCase { 1000.0 / 60.0, 90 },  // every second blank
                                             BlankCase { 1000.0 / 144.0, 87 }, // every fifth blank, 34.7 ms
                                             BlankCase { 40.0, 75 }));         // a slow display: every blank

TEST (VBlankDriving, TheTimerTakesOverWhenTheBlanksStop)
{
    auto& ticker = SharedTicker::instance();
    int ticks = 0;
    const int key = 0;
    ticker.add (&key, [&ticks] { ++ticks; });

    ticker.on_vblank (juce::Time::getMillisecondCounterHiRes());
    ASSERT_TRUE (ticker.is_vblank_driven());
    const int before = ticks;

    // The watch looks once a second: within three the timer ticks again by itself.
    const bool resumed = test::pump_until ([&] { return ! ticker.is_vblank_driven() && ticks > before + 3; }, 3000);
    EXPECT_TRUE (resumed) << "no tick of the timer after the blanks stopped (driven: " << ticker.is_vblank_driven()
                          << ", ticks: " << ticks - before << ")";
    EXPECT_EQ (ticker.timer_period(), SharedTicker::period_ms);
    ticker.remove (&key);
}

//==============================================================================
/** Tells of every repaint asked of the window or anything in it: the framework hands a
    component's cached image each repaint of the component or of its children before it goes
    on towards the screen. */
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c)
        : component (c)
    {
    }
    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, true); }
    bool invalidateAll() override
    {
        areas.push_back (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& component;
    std::vector<juce::Rectangle<int>> areas;
};

/** The editor of an instance with its own data folder, drawn in software, in a host's window. */
struct IdleEditor : ::testing::Test
{
    IdleEditor()
    {
        test::park_real_pointer();
        processor.settings->setValue ("DISABLE_OPEN_GL", true);
        test::pump_until ([this] { return ! processor.model->is_loading(); }, test::load_wait_ms);
        editor.reset (processor.createEditor());
        ui = dynamic_cast<TheUi*> (editor.get());
        window.setOpaque (true);
        window.addAndMakeVisible (*editor);
        window.setBounds (30, 30, editor->getWidth(), editor->getHeight());
        window.addToDesktop (0);
        window.setVisible (true);
        pump_messages (300);
        recorder = new RepaintRecorder (window);
        window.setCachedComponentImage (recorder);
    }

    ~IdleEditor() override
    {
        window.setCachedComponentImage (nullptr);
        window.removeChildComponent (editor.get());
        editor.reset();
        window.removeFromDesktop();
    }

    /** Ticks of the shared ticker with the messages they post delivered after each. */
    void tick (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            SharedTicker::instance().tick_all();
            pump_messages (2);
        }
    }

    /** The look-ups by name over 90 ticks after 40 to settle. The ticks alone: the messages
        delivered between them (the model's own timer among them) are not the editor's tick. */
    std::uint64_t lookups_over_idle_ticks()
    {
        const name_lookups::Counting counting;
        tick (40);
        std::uint64_t made = 0;
        for (int i = 0; i < 90; ++i)
        {
            const auto before = name_lookups::count();
            SharedTicker::instance().tick_all();
            made += name_lookups::count() - before;
            pump_messages (2);
        }
        return made;
    }

    juce::Rectangle<int> in_window (juce::Component& c) { return window.getLocalArea (&c, c.getLocalBounds()); }

    /** The id of what the window shows at the middle of the area, for the messages. */
    juce::String shown_at (juce::Rectangle<int> area)
    {
        auto* c = window.getComponentAt (area.getCentre());
        return c == nullptr ? juce::String ("nothing") : "'" + c->getComponentID() + "' " + c->getName();
    }

    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TheUi* ui = nullptr;
    juce::Component window;
    RepaintRecorder* recorder = nullptr;
};

TEST_F (IdleEditor, RepaintsNothingOverManyTicksOnAnyMainTab)
{
    ASSERT_NE (ui, nullptr);
    auto* tabs = dynamic_cast<TabbedLayout*> (ui->kit->find_component ("main_tabs"));
    ASSERT_NE (tabs, nullptr);
    ASSERT_GT (tabs->getNumTabs(), 1);

    for (int index = 0; index < tabs->getNumTabs(); ++index)
    {
        SCOPED_TRACE (tabs->getTabNames()[index]);
        tabs->setCurrentTabIndex (index);
        // The new page's first look at its values and its first paint, and a second for the
        // widgets that look once a second; then on until the window has been asked for no
        // repaint for 300 ms, for what the page's own timers bring after it is shown (late on a
        // busy machine). A widget that repaints on every tick never gets there.
        tick (40);
        ASSERT_TRUE (test::pump_until_still (
            [this] {
            SharedTicker::instance().tick_all();
            return (long long) recorder->areas.size();
            },
            300))
            << "waited for the shown page to ask for no repaint over 300 ms of ticks; the last ask "
            << (recorder->areas.empty() ? juce::String ("none")
                                        : recorder->areas.back().toString() + " at " + shown_at (recorder->areas.back()));
        recorder->areas.clear();

        tick (90);
        EXPECT_TRUE (recorder->areas.empty())
            << recorder->areas.size() << " repaints over 90 ticks, the first "
            << (recorder->areas.empty() ? juce::String()
                                        : recorder->areas.front().toString() + " at " + shown_at (recorder->areas.front()));
    }
}

template <typename T>
int count_of (juce::Component& root)
{
    int found = dynamic_cast<T*> (&root) != nullptr ? 1 : 0;
    for (auto* child : root.getChildren())
        found += count_of<T> (*child);
    return found;
}

// The pages find their widgets and parameters when they link them; a tick only reads values.
TEST_F (IdleEditor, LooksNothingUpByNameOverManyTicksOnAnyMainTab)
{
    ASSERT_NE (ui, nullptr);
    auto* tabs = dynamic_cast<TabbedLayout*> (ui->kit->find_component ("main_tabs"));
    ASSERT_NE (tabs, nullptr);

    const auto idle_lookups = [this] { return lookups_over_idle_ticks(); };

    for (int index = 0; index < tabs->getNumTabs(); ++index)
    {
        SCOPED_TRACE (tabs->getTabNames()[index]);
        tabs->setCurrentTabIndex (index);
        EXPECT_EQ (idle_lookups(), 0u) << "look-ups by name over 90 idle ticks";
    }

    // A universal source's pages: its LFO and random pages tick whether shown or not.
    ASSERT_TRUE (ui->show_named ("UNI_1_tab"));
    EXPECT_GT (count_of<ModSrcCfoWidget> (*ui), 0) << "no LFO page in the editor";
    EXPECT_GT (count_of<ModSrcRandom2Widget> (*ui), 0) << "no random page in the editor";
    EXPECT_EQ (idle_lookups(), 0u) << "look-ups by name over 90 idle ticks with a source's pages";
}

// The delay modules' panels show a tempo and rates that follow their parameters on every tick
// of the module widget: placed and on screen, they find what they show when they are built.
TEST_F (IdleEditor, PlacedDelayPanelsLookNothingUpByNameOverManyTicks)
{
    ASSERT_NE (ui, nullptr);
    auto& model = *processor.model;
    model.fx_strip->remove_all_modules();
    std::vector<juce::String> placed;
    for (const auto* name : { "DELAY", "DUAL DELAY" })
        for (const auto& b : model.fx_strip->chain->instances)
            if (b != nullptr && b->name == name && b->instance == 1)
            {
                model.fx_strip->add_module (*b);
                placed.push_back (b->instance_id);
            }
    ASSERT_EQ (placed.size(), 2u);
    ASSERT_TRUE (ui->show_named ("fx1_tab"));
    pump_messages (200);

    std::function<BlockWidget*(juce::Component&, const juce::String&)> module_of =
        [&] (juce::Component& c, const juce::String& id) {
        if (auto* w = dynamic_cast<BlockWidget*> (&c); w != nullptr && w->block != nullptr && w->block->instance_id == id)
            return w;
        for (auto* child : c.getChildren())
            if (auto* found = module_of (*child, id))
                return found;
        return static_cast<BlockWidget*> (nullptr);
    };
    for (const auto& id : placed)
    {
        auto* module = module_of (*ui, id);
        ASSERT_NE (module, nullptr) << id << " has no module widget";
        EXPECT_TRUE (module->isShowing()) << id << " is not on screen";
    }
    EXPECT_EQ (lookups_over_idle_ticks(), 0u) << "look-ups by name over 90 idle ticks with DELAY and DUAL DELAY placed";
}

// A widget that looks on each tick whether it is on the screen must not ask the X server every
// time (whether the window is minimised is a round trip there): the ticks of an idle editor send
// the server at most one request a second, on any main tab.
TEST_F (IdleEditor, ItsTicksSendTheXServerNoRequestOfTheirOwn)
{
    ASSERT_NE (ui, nullptr);
    ASSERT_GT (test::x_requests_so_far(), 0u) << "no connection to an X server";
    auto* tabs = dynamic_cast<TabbedLayout*> (ui->kit->find_component ("main_tabs"));
    ASSERT_NE (tabs, nullptr);

    for (int index = 0; index < tabs->getNumTabs(); ++index)
    {
        SCOPED_TRACE (tabs->getTabNames()[index]);
        tabs->setCurrentTabIndex (index);
        tick (20);

        // The ticks alone: the messages between them (the framework's own paints) are not theirs.
        unsigned long sent = 0;
        const auto started = juce::Time::getMillisecondCounter();
        for (int i = 0; i < 60; ++i)
        {
            const auto before = test::x_requests_so_far();
            SharedTicker::instance().tick_all();
            sent += test::x_requests_so_far() - before;
            pump_messages (2);
        }
        const auto seconds = (juce::Time::getMillisecondCounter() - started) / 1000u;
        EXPECT_LE (sent, seconds + 1u) << "requests to the X server over 60 idle ticks in about " << seconds << " s";
    }
}

// Nothing changes, so a tick of an idle editor only reads and compares: it takes nothing from
// the heap, on any main tab (an allocation there is a lock in the allocator and a cache miss,
// thirty times a second, for as long as the editor is open).
TEST_F (IdleEditor, ItsTicksTakeNothingFromTheHeap)
{
    ASSERT_NE (ui, nullptr);
    auto* tabs = dynamic_cast<TabbedLayout*> (ui->kit->find_component ("main_tabs"));
    ASSERT_NE (tabs, nullptr);

    for (int index = 0; index < tabs->getNumTabs(); ++index)
    {
        SCOPED_TRACE (tabs->getTabNames()[index]);
        tabs->setCurrentTabIndex (index);
        // The page's first looks, and its once-a-second ones, before the count.
        tick (40);

        std::size_t taken = 0;
        int counted = 0;
        for (int i = 0; i < 60; ++i)
        {
            const auto requests = test::x_requests_so_far();
            std::size_t made = 0;
            {
                const test::AllocationGuard guard;
                SharedTicker::instance().tick_all();
                made = guard.allocations();
            }
            // Once a second a tick asks the X server whether the window is minimised, and Xlib
            // takes the answer's memory from the heap: such a tick is not counted.
            if (test::x_requests_so_far() == requests)
            {
                taken += made;
                ++counted;
            }
            pump_messages (2);
        }
        ASSERT_GT (counted, 30) << "most of the ticks asked the X server something";
        EXPECT_EQ (taken, 0u) << "allocations over " << counted << " idle ticks that asked the X server nothing";
    }
}

TEST_F (IdleEditor, TheWindowsBlanksDriveTheTickerUntilTheWindowGoes)
{
    ASSERT_NE (ui, nullptr);
    auto& ticker = SharedTicker::instance();
    const bool driven = test::pump_until ([&] { return ticker.is_vblank_driven(); }, 3000);
    ASSERT_TRUE (driven) << "the editor's window gave no vertical blank to the ticker in 3 s";
    EXPECT_EQ (ticker.timer_period(), SharedTicker::watch_period_ms);

    window.removeFromDesktop();
    const bool resumed = test::pump_until ([&] { return ! ticker.is_vblank_driven(); }, 3000);
    EXPECT_TRUE (resumed) << "the ticker still waited for blanks 3 s after the window went";
    EXPECT_EQ (ticker.timer_period(), SharedTicker::period_ms);
}

TEST_F (IdleEditor, AChangedValueRepaintsOnlyTheWidgetThatShowsIt)
{
    ASSERT_NE (ui, nullptr);
    tick (20);

    // Values the host changes, of sliders on the shown page: the next ticks repaint the slider
    // and nothing beyond it.
    int checked = 0;
    for (const auto& id : processor.model->param_registry->get_host_param_ids())
    {
        auto param = processor.model->param_registry->get_param (id);
        auto* widget = ui->find_param_widget (id);
        if (param == nullptr || widget == nullptr || ! widget->isShowing() || checked == 4)
            continue;

        SCOPED_TRACE (id);
        ++checked;
        // The first change also marks the patch as changed, which the top row shows; each change
        // is an undo step, which the top row's undo may show as well.
        param->value->set_value01 (param->value->get_value01() > 0.5f ? 0.2f : 0.8f);
        tick (6);
        recorder->areas.clear();
        param->value->set_value01 (param->value->get_value01() > 0.5f ? 0.3f : 0.7f);
        tick (6);
        ASSERT_FALSE (recorder->areas.empty()) << "the slider shows the new value";
        const auto own = in_window (*widget);
        auto* undo = ui->kit->find_component ("undo");
        const auto undo_area = undo != nullptr ? in_window (*undo) : juce::Rectangle<int>();
        for (const auto& area : recorder->areas)
            EXPECT_TRUE (own.contains (area) || undo_area.contains (area))
                << area.toString() << " lies outside " << own.toString() << ": " << shown_at (area);
    }
    EXPECT_GT (checked, 0) << "no slider of a host parameter shows on the first page";
}

} // namespace
} // namespace tessaron
