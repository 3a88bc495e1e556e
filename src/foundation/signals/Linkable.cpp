/*
 * Keeps paired linkables listed in each other and tells both ends when a pair is made or cut.
 * unlink_all empties its own list before any callback runs, so a nested call from a callback finds
 * nothing left to cut. Receiver builds its disconnected flag on top of that.
 */
#include "foundation/signals/Linkable.h"

namespace tessaron
{

Linkable::~Linkable()
{
    unlink_all();
}

void Linkable::link (Linkable* receiver, Linkable* signal)
{
    jassert (receiver != nullptr && signal != nullptr);

    signal->links.add (receiver);
    receiver->links.add (signal);

    if (signal->on_link)
        signal->on_link (receiver);

    if (receiver->on_link)
        receiver->on_link (signal);
}

void Linkable::unlink_all()
{
    // Partners may cut further links from their callbacks, so walk a copy; a partner that has
    // already dropped us is skipped by the membership check.
    const auto partners = links;
    links.clearQuick();

    for (auto* partner : partners)
    {
        const bool stillLinked = partner->links.contains (this);
        // Takes out duplicates too: after linking twice the partner comes up twice in the walk,
        // but the second visit finds no entry, so both callbacks run once.
        partner->links.removeAllInstancesOf (this);

        if (! stillLinked)
            continue;

        if (partner->on_unlink)
            partner->on_unlink (this);

        if (on_unlink)
            on_unlink (partner);
    }

    links.clear();
}

void Linkable::disconnect()
{
    unlink_all();
}

Receiver::~Receiver()
{
    unlink_all();
    disconnected = true;
    // Turns weak references null, which handlers made by connect_async test before they run.
    masterReference.clear();
}

void Receiver::disconnect()
{
    unlink_all();
    disconnected = true;
}

//==============================================================================
namespace
{
struct LinkableTest final : juce::UnitTest
{
    LinkableTest()
        : juce::UnitTest ("LinkableTest", "")
    {
    }

    void runTest() override { beginTest ("ctor"); }
};

LinkableTest linkableTest;
} // namespace

} // namespace tessaron
