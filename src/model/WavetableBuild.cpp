#include "model/WavetableBuild.h"

namespace tessaron
{

WavetableBuild::WavetableBuild (WavetableSlot& s, Hooks h)
    : slot (s),
      hooks (std::move (h))
{
}

WavetableBuild::~WavetableBuild()
{
    job.stop();
}

void WavetableBuild::build (const juce::var& stored)
{
    juce::uint64 number = 0;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        number = ++requested;
        building = true;
    }

    // The stored form is never changed once in the state (a change stores a new one), so the
    // build's thread may read it beside the message thread.
    const bool started = job.run ([this, number, stored] (const LatestJob::KeepGoing& keep_going) {
        if (! keep_going())
            return;
        auto table = TessaronWaveTable::make_shared_from_var (stored);
        if (keep_going() && hand_over (number, std::move (table)) && hooks.table_built)
            hooks.table_built();
    });

    if (! started)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        if (number == requested)
            building = false;
    }
}

void WavetableBuild::publish (std::shared_ptr<TessaronWaveTable> table)
{
    juce::uint64 number = 0;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        number = ++requested;
    }
    hand_over (number, std::move (table));
}

bool WavetableBuild::hand_over (juce::uint64 number, std::shared_ptr<TessaronWaveTable> table)
{
    const std::lock_guard<std::mutex> guard (mutex);
    if (number != requested)
        return false;

    slot.store (std::move (table));
    building = false;
    // Under the lock: a new change that takes the switch over either comes first (and keeps it)
    // or after the release (and raises its own hold).
    if (close_pending)
    {
        close_pending = false;
        if (hooks.close_switch)
            hooks.close_switch();
    }
    handed_over.notify_all();
    return true;
}

bool WavetableBuild::close_when_built()
{
    const std::lock_guard<std::mutex> guard (mutex);
    if (! building)
        return false;
    close_pending = true;
    return true;
}

void WavetableBuild::hold_for_new_change()
{
    const std::lock_guard<std::mutex> guard (mutex);
    close_pending = false;
}

bool WavetableBuild::is_building() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return building;
}

bool WavetableBuild::wait_until_built (int timeout_ms) const
{
    std::unique_lock<std::mutex> guard (mutex);
    return handed_over.wait_for (guard, std::chrono::milliseconds (timeout_ms), [this] { return ! building; });
}

} // namespace tessaron
