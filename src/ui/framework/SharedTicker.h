#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tessaron
{

/** One message-thread timer for every widget that polls what it shows (bound sliders and the
    value syncers): each client's tick reads its values and repaints only what changed. A timer
    per widget would cost the framework's timer queue a pass per widget and period, hundreds of
    them in an open editor, with nothing changing. The timer runs only while clients exist.

    While an editor is on the screen its window's vertical-blank callbacks drive the ticks: the
    window wakes the message thread for them anyway, so the ticker adds no wake of its own. Its
    timer then only watches, once a second, that those callbacks still come, and takes over
    when they stop. Message thread only. */
class SharedTicker : private juce::Timer
{
public:
    static constexpr int period_ms = 33;
    /** How often the timer looks whether the vertical blanks still come while they drive. */
    static constexpr int watch_period_ms = 1000;

    /** Drives the ticker from the vertical blanks of the window a component is shown in, for as
        long as it exists. */
    class VBlankDriver
    {
    public:
        explicit VBlankDriver (juce::Component& shown);

    private:
        juce::VBlankAttachment attachment;
    };

    /** The process's ticker (never destroyed: a widget may leave it as late as process exit). */
    static SharedTicker& instance();

    /** Calls tick every period from the next one on, until remove with the same key. A key added
        again replaces its tick. */
    void add (const void* key, std::function<void()> tick);
    /** Stops a client; one removed during a tick (its own or another's) is not called again. */
    void remove (const void* key);

    bool contains (const void* key) const;
    int clients() const { return live; }
    bool is_running() const { return isTimerRunning(); }
    /** True while vertical blanks give the ticks and the timer only watches them. */
    bool is_vblank_driven() const { return vblank_driven; }
    /** The time the clients' periods gather in this tick: period_ms but in a driven tick. */
    int step_ms() const { return step; }

    /** One tick of every client now, as the timer gives it. */
    void tick_all() { tick_after (period_ms); }

    /** A vertical blank of a window that shows an editor, at the given time (ms): ticks once the
        period is nearer than half the time since the previous blank. */
    void on_vblank (double now_ms);
    /** Gives the ticks back to the timer, as when the blanks stop coming. */
    void drive_from_timer();
    /** The period the timer runs at now (0 when stopped). */
    int timer_period() const { return isTimerRunning() ? getTimerInterval() : 0; }

    /** How long the answer to whether a window is minimised is kept. */
    static constexpr int minimised_look_ms = 1000;

    /** Component::isShowing for a tick: the same answer, but whether the window is minimised,
        which on X11 is a round trip to the server each time it is asked, is asked once a second
        per window at most. */
    static bool is_showing (const juce::Component& component);

private:
    SharedTicker() = default;
    void timerCallback() override;
    void tick_after (int elapsed_ms);

    struct Client
    {
        const void* key = nullptr;
        std::function<void()> tick;
    };

    struct MinimisedLook
    {
        const juce::ComponentPeer* peer = nullptr;
        juce::uint32 at_ms = 0;
        bool minimised = false;
    };

    std::vector<Client> entries;
    /** The windows' last looks; only compared with, never followed (a window may have gone). */
    std::vector<MinimisedLook> minimised_looks;
    int live = 0;
    bool ticking = false;
    bool vblank_driven = false;
    int step = period_ms;
    double last_tick_ms = 0.0;
    double last_vblank_ms = -1.0e9;
};

/** A widget's periodic work on the shared ticker in place of a timer of its own, with the
    framework timer's calls. The period is kept on average: each tick of the ticker adds its
    period, and the callback runs (at most once a tick) whenever a whole period has gathered, so
    a 50 ms client runs on two ticks of three and one of 33 ms or less on every tick (a tick that
    vertical blanks drive adds the time since the one before). Message
    thread only; stops itself when destroyed. */
class TickedTimer
{
public:
    TickedTimer() = default;
    virtual ~TickedTimer() { stopTimer(); }

    void startTimer (int interval_ms);
    void stopTimer();
    bool isTimerRunning() const noexcept { return interval > 0; }
    int getTimerInterval() const noexcept { return interval; }

    virtual void timerCallback() = 0;

    TickedTimer (const TickedTimer&) = delete;
    TickedTimer& operator= (const TickedTimer&) = delete;

private:
    void on_tick();

    int interval = 0;
    int gathered_ms = 0;
};

} // namespace tessaron
