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

} // namespace tessaron
