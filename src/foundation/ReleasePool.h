#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace tessaron
{

/** Keeps objects published to the audio thread alive, and releases each on the message thread
    once nobody else holds it, so that no destructor ever runs on the audio thread.

    One pool per process, held through juce::SharedResourcePointer<ReleasePool> by every
    processor. */
struct ReleasePool : juce::Timer
{
    ReleasePool();
    ~ReleasePool() override;

    /** Registers an object from any thread. An object registered twice is held once. */
    template <typename T>
    static void add (const std::shared_ptr<T>& object)
    {
        add_void (std::static_pointer_cast<void> (object));
    }

    /** Holds a copy of the reference; nothing happens when the object is held already. */
    void push (const std::shared_ptr<void>& object);

    void timerCallback() override;

    /** Releases every object that only the pool still holds; returns how many. */
    int drop_unused();

    static bool held_only_by_pool (const std::shared_ptr<void>& entry) { return entry.use_count() < 2; }

    juce::Array<std::shared_ptr<void>> items;
    juce::CriticalSection lock;

private:
    static void add_void (const std::shared_ptr<void>& object);

    JUCE_DECLARE_NON_COPYABLE (ReleasePool)
};

} // namespace tessaron
