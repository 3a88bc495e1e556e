#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace tessaron
{

/** One message-thread timer for every widget that polls what it shows (bound sliders and the
    value syncers): each client's tick reads its values and repaints only what changed. A timer
    per widget would cost the framework's timer queue a pass per widget and period, hundreds of
    them in an open editor, with nothing changing. The timer runs only while clients exist.
    Message thread only. */
class SharedTicker : private juce::Timer
{
public:
    static constexpr int period_ms = 33;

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

    /** One tick of every client now, as the timer gives it. */
    void tick_all();

private:
    SharedTicker() = default;
    void timerCallback() override { tick_all(); }

    struct Client
    {
        const void* key = nullptr;
        std::function<void()> tick;
    };

    std::vector<Client> entries;
    int live = 0;
    bool ticking = false;
};

/** A widget's periodic work on the shared ticker in place of a timer of its own, with the
    framework timer's calls. The period is kept on average: each tick of the ticker adds its
    period, and the callback runs (at most once a tick) whenever a whole period has gathered, so
    a 50 ms client runs on two ticks of three and one of 33 ms or less on every tick. Message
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
