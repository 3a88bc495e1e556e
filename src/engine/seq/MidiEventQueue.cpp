#include "engine/seq/MidiEventQueue.h"

namespace tessaron
{

MidiEventQueue::MidiEventQueue()
{
    // Exactly the reserve, which the list never shrinks below (asking for room gives half as much
    // again, which the first removal would give back).
    events.resize (reserved_events);
    events.minimiseStorageOverheads();
    events.clearQuick();
}

void MidiEventQueue::push (juce::int64 delay, const juce::MidiMessage& message)
{
    events.add ({ now + delay, message });
}

int MidiEventQueue::earliest() const noexcept
{
    int best = -1;

    for (int i = 0; i < events.size(); ++i)
        if (best < 0 || events.getReference (i).time < events.getReference (best).time)
            best = i;

    return best;
}

void MidiEventQueue::flush_due (juce::MidiBuffer& out, int n)
{
    const auto start = now;

    for (int i = earliest(); i >= 0; i = earliest())
    {
        const auto& event = events.getReference (i);

        if (event.time >= start + n)
            break;

        // An event queued for a time already past is sent at the start of the block.
        out.addEvent (event.message, (int) juce::jmax ((juce::int64) 0, event.time - start));
        events.remove (i);
    }

    now = start + n;
}

void MidiEventQueue::flush_all (juce::MidiBuffer& out)
{
    for (const auto& event : events)
        out.addEvent (event.message, 0);

    events.clearQuick();
}

} // namespace tessaron
