#pragma once

#include "engine/osc/TheOsc.h"
#include "foundation/threads/LatestJob.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tessaron
{

/** The wavetable of a sound being switched in, built off the message thread while the sound
    switch holds the output silent, so that a state load holds the message thread no longer than
    the state's own size needs.

    A load that finds an audio thread rendering beside it hands the stored table to `build`: the
    table is built on a thread of its own and handed to the audio side through the slot (a
    pointer the audio thread takes at a sub-block's start; the replaced table is released through
    the release pool, off the audio thread). The load's end asks `close_when_built`: while the
    table is still being built the switch stays held and is released with the table, so the new
    sound fades in whole. A newer table supersedes one still being built, whose result is dropped:
    a second load's (`build`), or one that is ready at once (`publish`). A change that takes over
    the held switch (`hold_for_new_change`) keeps it held until its own end.
    Message thread, or the host's thread a load runs on; never the audio thread. */
class WavetableBuild
{
public:
    struct Hooks
    {
        /** Releases the sound switch; called under the build's lock, on the build's thread or
            by publish. */
        std::function<void()> close_switch;
        /** A built table is in (on the build's thread). */
        std::function<void()> table_built;
    };

    WavetableBuild (WavetableSlot& slot, Hooks hooks);
    /** Stops the build: no thread is left and nothing is handed over after it. */
    ~WavetableBuild();

    /** Builds the table of the stored form off this thread and hands it over once done. */
    void build (const juce::var& stored);
    /** Hands a table over at once, superseding one being built. */
    void publish (std::shared_ptr<TessaronWaveTable> table);

    /** The end of a change: true when a table is still being built, which then releases the
        switch as it is handed over; false when the caller releases it now. */
    bool close_when_built();
    /** A new change holds the switch: a release left to the build is taken back. */
    void hold_for_new_change();

    bool is_building() const;
    /** Waits until the newest table asked for is handed over, at most timeout_ms; true then. */
    bool wait_until_built (int timeout_ms) const;

    WavetableBuild (const WavetableBuild&) = delete;
    WavetableBuild& operator= (const WavetableBuild&) = delete;

private:
    /** Hands the table over when it is the newest asked for; false when it was superseded. */
    bool hand_over (juce::uint64 number, std::shared_ptr<TessaronWaveTable> table);

    WavetableSlot& slot;
    const Hooks hooks;
    mutable std::mutex mutex;
    mutable std::condition_variable handed_over;
    juce::uint64 requested = 0; // the number of the newest table asked for
    bool building = false;      // that table is still being built
    bool close_pending = false; // the switch is released with it
    // Last: stopped before anything its job touches goes.
    LatestJob job { "Tessaron wavetable build" };
};

} // namespace tessaron
