#include "ui/framework/SharedTicker.h"

#include <algorithm>
#include <cmath>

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
        startTimer (vblank_driven ? watch_period_ms : period_ms);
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
    {
        stopTimer();
        vblank_driven = false;
    }
}

bool SharedTicker::contains (const void* key) const
{
    return key != nullptr && std::any_of (entries.begin(), entries.end(), [key] (const Client& c) { return c.key == key; });
}

void SharedTicker::on_vblank (double now_ms)
{
    const double since_blank = now_ms - last_vblank_ms;
    last_vblank_ms = now_ms;
    if (live == 0)
        return;

    if (! vblank_driven)
    {
        vblank_driven = true;
        startTimer (watch_period_ms);
    }

    // Several windows may drive at once: the ticks keep their period whichever blank comes.
    // A tick given by the timer after this blank's time counts as a whole period ago.
    const double since_tick = now_ms >= last_tick_ms ? now_ms - last_tick_ms : (double) period_ms;
    if (since_tick + 0.5 * juce::jlimit (0.0, (double) period_ms, since_blank) < period_ms)
        return;

    last_tick_ms = now_ms;
    tick_after ((int) std::lround (juce::jmin (since_tick, 4.0 * period_ms)));
}

void SharedTicker::drive_from_timer()
{
    vblank_driven = false;
    if (live > 0)
        startTimer (period_ms);
}

void SharedTicker::timerCallback()
{
    if (! vblank_driven)
    {
        last_tick_ms = juce::Time::getMillisecondCounterHiRes();
        tick_all();
        return;
    }

    // The window that drove went (or stopped drawing): the timer ticks again from now on.
    if (juce::Time::getMillisecondCounterHiRes() - last_vblank_ms > 2.0 * period_ms)
    {
        drive_from_timer();
        tick_all();
    }
}

void SharedTicker::tick_after (int elapsed_ms)
{
    if (ticking)
        return;

    ticking = true;
    step = juce::jmax (1, elapsed_ms);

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
    step = period_ms;
    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Client& c) { return c.key == nullptr; }),
                   entries.end());
}

bool SharedTicker::is_showing (const juce::Component& component)
{
    const juce::Component* top = &component;
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;
        top = c;
    }

    auto* peer = top->getPeer();
    if (peer == nullptr)
        return false;

    auto& looks = instance().minimised_looks;
    const auto now = juce::Time::getMillisecondCounter();
    for (const auto& look : looks)
        if (look.peer == peer && now - look.at_ms < (juce::uint32) minimised_look_ms)
            return ! look.minimised;

    looks.erase (std::remove_if (
                     looks.begin(), looks.end(),
                     [&] (const MinimisedLook& look) {
        return look.peer == peer || now - look.at_ms >= (juce::uint32) minimised_look_ms;
                     }),
                 looks.end());
    const bool minimised = peer->isMinimised();
    looks.push_back ({ peer, now, minimised });
    return ! minimised;
}

SharedTicker::VBlankDriver::VBlankDriver (juce::Component& shown)
    : attachment (&shown, [] { SharedTicker::instance().on_vblank (juce::Time::getMillisecondCounterHiRes()); })
{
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
    gathered_ms += SharedTicker::instance().step_ms();
    if (gathered_ms < interval)
        return;

    // A period shorter than the tick does not pile up.
    gathered_ms = std::min (gathered_ms - interval, interval);
    timerCallback();
}

} // namespace tessaron
