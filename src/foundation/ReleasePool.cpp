#include "foundation/ReleasePool.h"

namespace tessaron
{

namespace
{
    // The framework deletes the shared pool under its holder lock, which is not re-entrant: an
    // object released by the dying pool must not reach for the pool again on that thread.
    thread_local bool pool_is_being_deleted = false;

    bool same_object (const std::shared_ptr<void>& a, const std::shared_ptr<void>& b)
    {
        return ! a.owner_before (b) && ! b.owner_before (a);
    }
} // namespace

ReleasePool::ReleasePool()
{
    startTimer (1000);
}

ReleasePool::~ReleasePool()
{
    stopTimer();

    juce::Array<std::shared_ptr<void>> remaining;
    {
        const juce::ScopedLock sl (lock);
        remaining.swapWith (items);
    }

    // Objects still used elsewhere live on; the others die here, on the releasing thread.
    pool_is_being_deleted = true;
    remaining.clear();
    pool_is_being_deleted = false;
}

void ReleasePool::add_void (const std::shared_ptr<void>& object)
{
    // The caller's own reference keeps the object; it dies where the caller drops it.
    if (pool_is_being_deleted)
        return;

    juce::SharedResourcePointer<ReleasePool> pool;
    pool->push (object);
}

void ReleasePool::push (const std::shared_ptr<void>& object)
{
    const juce::ScopedLock sl (lock);

    // Held twice, an object could never look unused to the sweep and would live as long as the
    // pool: keep one reference per object.
    if (object != nullptr)
        for (const auto& item : items)
            if (same_object (item, object))
                return;

    items.add (object);
}

void ReleasePool::timerCallback()
{
    const juce::ScopedLock sl (lock);
    drop_unused();
}

int ReleasePool::drop_unused()
{
    const juce::ScopedLock sl (lock);
    int dropped = 0;

    for (int i = items.size(); --i >= 0;)
    {
        if (! held_only_by_pool (items.getReference (i)))
            continue;

        // Taken out before it dies: its destructor may add to the pool (the lock is re-entrant),
        // and the array must be whole when it does. Such additions land past this index and are
        // looked at in the next sweep.
        auto doomed = std::move (items.getReference (i));
        items.remove (i);
        doomed.reset();
        ++dropped;
    }

    return dropped;
}

} // namespace tessaron
