#include "ui/framework/SharedTicker.h"

#include <algorithm>

namespace tessaron
{

SharedTicker& SharedTicker::instance()
{
    static auto* ticker = new SharedTicker();
    return *ticker;
}

void SharedTicker::add (const void* key, std::function<void()> tick)
{
    if (key == nullptr || tick == nullptr)
        return;

    for (auto& c : entries)
    {
        if (c.key == key)
        {
            c.tick = std::move (tick);
            return;
        }
    }

    entries.push_back ({ key, std::move (tick) });
    ++live;

    if (! isTimerRunning())
        startTimer (period_ms);
}

void SharedTicker::remove (const void* key)
{
    if (key == nullptr)
        return;

    for (auto& c : entries)
    {
        if (c.key != key)
            continue;

        // During a tick the slot stays (the walk goes by index) and is swept afterwards.
        c.key = nullptr;
        c.tick = nullptr;
        --live;
        break;
    }

    if (! ticking)
        entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Client& c) { return c.key == nullptr; }),
                       entries.end());

    if (live == 0)
        stopTimer();
}

bool SharedTicker::contains (const void* key) const
{
    return key != nullptr && std::any_of (entries.begin(), entries.end(), [key] (const Client& c) { return c.key == key; });
}

void SharedTicker::tick_all()
{
    if (ticking)
        return;

    ticking = true;

    // Clients added by a tick wait for the next one.
    const auto count = entries.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        if (entries[i].key == nullptr)
            continue;

        // A copy: the tick may remove its own client, which clears the stored function.
        auto tick = entries[i].tick;
        tick();
    }

    ticking = false;
    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Client& c) { return c.key == nullptr; }),
                   entries.end());
}

//==============================================================================
void TickedTimer::startTimer (int interval_ms)
{
    interval = std::max (1, interval_ms);
    gathered_ms = 0;
    // Keyed on a member, not on this: a widget that is itself a client of the ticker may start
    // at the same address as this base.
    SharedTicker::instance().add (&gathered_ms, [this] { on_tick(); });
}

void TickedTimer::stopTimer()
{
    if (interval == 0)
        return;

    interval = 0;
    SharedTicker::instance().remove (&gathered_ms);
}

void TickedTimer::on_tick()
{
    gathered_ms += SharedTicker::period_ms;
    if (gathered_ms < interval)
        return;

    // A period shorter than the tick does not pile up.
    gathered_ms = std::min (gathered_ms - interval, interval);
    timerCallback();
}

} // namespace tessaron
