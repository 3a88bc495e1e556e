#include "foundation/threads/ReleasePool.h"

#include <mutex>

namespace tessaron
{

namespace
{
// The framework deletes the shared pool under its holder lock, which is not re-entrant: an
// object released by the dying pool must not reach for the pool again on that thread.
thread_local bool pool_is_being_deleted = false;

// The pool a sweep on this thread is running for. Objects released by the sweep that add to
// the pool go straight to it: reaching for the shared pool would take the framework's holder
// lock, which a thread deleting the pool holds while it waits for this sweep to end.
thread_local ReleasePool* sweeping_pool = nullptr;

bool same_object (const std::shared_ptr<void>& a, const std::shared_ptr<void>& b)
{
    return ! a.owner_before (b) && ! b.owner_before (a);
}
} // namespace

/** Calls the pool's sweep on the message thread until the pool lets go of it. A sweep holds the
    sweeper's lock throughout, so letting go waits for a running sweep; a tick that comes after it
    finds no pool. */
class ReleasePool::Sweeper : public juce::Timer
{
public:
    explicit Sweeper (ReleasePool& p)
        : pool (&p)
    {
    }
    ~Sweeper() override { stopTimer(); }

    void timerCallback() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (pool == nullptr)
            return;

        sweeping_pool = pool;
        pool->timerCallback();
        sweeping_pool = nullptr;
    }

    void detach()
    {
        const std::lock_guard<std::mutex> guard (lock);
        pool = nullptr;
    }

private:
    std::mutex lock;
    ReleasePool* pool;
};

ReleasePool::ReleasePool (int sweep_interval_ms)
    : sweeper (new Sweeper (*this))
{
    sweeper->startTimer (sweep_interval_ms);
}

void ReleasePool::stop_sweeps()
{
    if (sweeper == nullptr)
        return;

    sweeper->detach();

    // A timer must stop and die on the message thread: off it, the (now idle) sweeper is handed
    // there; without a message loop no tick can come any more, and it dies here.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && ! mm->isThisTheMessageThread())
    {
        auto* idle = sweeper;
        if (! juce::MessageManager::callAsync ([idle] { delete idle; }))
            delete idle;
    }
    else
    {
        delete sweeper;
    }
    sweeper = nullptr;
}

ReleasePool::~ReleasePool()
{
    stop_sweeps();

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

    if (sweeping_pool != nullptr)
    {
        sweeping_pool->push (object);
        return;
    }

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
