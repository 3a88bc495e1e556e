#include "foundation/threads/LockedSharedPtr.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tessaron::test
{
namespace
{

// Records where it dies, so that a test can tell whether the audio side ever freed it.
struct Published
{
    explicit Published (int v, std::atomic<int>& deaths_, std::atomic<int>& off_message_thread_)
        : value (v),
          twice (2 * v),
          deaths (deaths_),
          off_message_thread (off_message_thread_)
    {
    }

    ~Published()
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++off_message_thread;
        ++deaths;
    }

    const int value;
    const int twice;
    std::atomic<int>& deaths;
    std::atomic<int>& off_message_thread;
};

class HandOver : public ::testing::Test
{
protected:
    std::shared_ptr<Published> make (int v)
    {
        ++births;
        return std::make_shared<Published> (v, deaths, off_message_thread);
    }

    // Runs the pool's sweep until every object made so far has died (or the time is up).
    bool sweep_until_all_dead (int timeout_ms = 5000)
    {
        return pump_until (
            [this] {
            pool->drop_unused();
            return deaths.load() == births.load();
            },
            timeout_ms);
    }

    juce::SharedResourcePointer<ReleasePool> pool; // held as a processor holds it
    std::atomic<int> deaths { 0 }, off_message_thread { 0 };
    std::atomic<int> births { 0 };
};

TEST_F (HandOver, StoringNothingEmptiesPendingAndRegistersNothing)
{
    LockedSharedPtr<Published> slot;
    slot.store (make (1));
    const int held = pool->items.size();

    slot.store (nullptr);

    EXPECT_EQ (slot.load(), nullptr);
    EXPECT_EQ (pool->items.size(), held);
}

TEST_F (HandOver, AFailedTryKeepsThePreviousCopyAndTheNextTakesTheNewest)
{
    LockedSharedPtr<Published> slot;
    slot.publish_to_both (make (1));

    std::shared_ptr<Published> audio;
    ASSERT_TRUE (slot.adopt (audio));
    ASSERT_EQ (audio->value, 1);

    slot.store (make (2));
    slot.store (make (3));

    {
        const juce::SpinLock::ScopedLockType publisher_busy (slot.lock);
        EXPECT_FALSE (slot.adopt (audio));
        EXPECT_EQ (audio->value, 1);
    }

    EXPECT_TRUE (slot.adopt (audio));
    EXPECT_EQ (audio->value, 3);
    EXPECT_EQ (slot.load()->value, 3);
}

// Nothing published since the last adopt: the copy is the newest and no lock is needed (the
// audio side adopts once per voice and sub-block in every chain). A publication, or a copy that
// is not the one handed out, still goes through the lock.
TEST_F (HandOver, AnUnchangedSlotIsAdoptedWithoutTheLockButNotANewOneOrAStrangeCopy)
{
    LockedSharedPtr<Published> slot;
    slot.publish_to_both (make (1));
    std::shared_ptr<Published> audio, stranger;
    ASSERT_TRUE (slot.adopt (audio));

    {
        const juce::SpinLock::ScopedLockType publisher_busy (slot.lock);
        EXPECT_TRUE (slot.adopt (audio));
        EXPECT_EQ (audio->value, 1);
        EXPECT_FALSE (slot.adopt (stranger));
        EXPECT_EQ (stranger, nullptr);
    }

    slot.store (make (2));
    {
        const juce::SpinLock::ScopedLockType publisher_busy (slot.lock);
        EXPECT_FALSE (slot.adopt (audio)) << "a publication is taken over under the lock";
        EXPECT_EQ (audio->value, 1);
    }
    EXPECT_TRUE (slot.adopt (audio));
    EXPECT_EQ (audio->value, 2);

    slot.publish_to_both (make (3));
    EXPECT_TRUE (slot.adopt (audio));
    EXPECT_EQ (audio->value, 3);
    EXPECT_TRUE (slot.adopt (stranger));
    EXPECT_EQ (stranger->value, 3);
}

TEST_F (HandOver, ReplacedObjectsDieOnTheMessageThreadNotWhereTheyWereDropped)
{
    LockedSharedPtr<Published> slot;
    slot.publish_to_both (make (1));

    std::shared_ptr<Published> audio_copy;
    std::thread ([&] { slot.adopt (audio_copy); }).join();
    ASSERT_EQ (audio_copy->value, 1);

    slot.store (make (2));
    slot.store (make (3)); // 2 is replaced before the audio side ever saw it

    // The audio side moves on to 3 and lets go of 1, then lets go of everything.
    std::thread ([&] {
        slot.adopt (audio_copy);
        EXPECT_EQ (audio_copy->value, 3);
        audio_copy.reset();
    }).join();

    slot.publish_to_both (nullptr);
    EXPECT_EQ (deaths.load(), 0) << "nothing may die before the pool's sweep";

    EXPECT_TRUE (sweep_until_all_dead());
    EXPECT_EQ (off_message_thread.load(), 0);
}

// A worker publishes thousands of objects while an audio loop adopts them with single tries.
// The audio side must never see a torn object, never go back to an older one, and never be the
// one that frees an object. Run under ThreadSanitizer (TSAN=1) this also shows the hand-over free
// of data races.
TEST_F (HandOver, WorkerPublishingAgainstAnAudioLoop)
{
    constexpr int publications = 5000;
    LockedSharedPtr<Published> slot;
    slot.publish_to_both (make (0));

    std::atomic<bool> publishing_done { false }, audio_running { false }, audio_done { false };
    std::atomic<int> adopted { 0 }, refused { 0 }, torn { 0 }, went_back { 0 };

    std::thread audio ([&] {
        std::shared_ptr<Published> copy;
        int last = -1;
        audio_running = true;

        while (! publishing_done.load() || last != publications)
        {
            if (slot.adopt (copy))
                ++adopted;
            else
                ++refused;

            if (copy != nullptr)
            {
                if (copy->twice != 2 * copy->value)
                    ++torn;
                if (copy->value < last)
                    ++went_back;
                last = copy->value;
            }
        }

        copy.reset();
        audio_done = true;
    });

    std::thread worker ([&] {
        while (! audio_running.load())
            std::this_thread::yield();

        for (int i = 1; i <= publications; ++i)
        {
            if (i % 7 == 0)
                slot.publish_to_both (make (i));
            else
                slot.store (make (i));

            if (i % 64 == 0)
                std::this_thread::yield();
        }

        publishing_done = true;
    });

    // The message thread sweeps while both run, as the pool's timer would.
    pump_until (
        [&] {
        pool->drop_unused();
        return audio_done.load();
        },
        60000);
    worker.join();
    audio.join();

    slot.publish_to_both (nullptr);
    EXPECT_TRUE (sweep_until_all_dead (10000));

    EXPECT_EQ (births.load(), publications + 1);
    EXPECT_EQ (off_message_thread.load(), 0);
    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (went_back.load(), 0);
    EXPECT_GT (adopted.load(), 1);
    RecordProperty ("refused_tries", refused.load());
}

} // namespace
} // namespace tessaron::test
