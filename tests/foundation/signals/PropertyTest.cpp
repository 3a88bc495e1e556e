/*
 * Checks how values announce their changes: Property to its own subscribers, SharedProperty as one
 * of several handles on a common Property, and ValueTreeSignals for changes in a juce::ValueTree.
 * Most tests connect lambdas through a Receiver, make a change and compare the recorded events, so
 * the order of announcements is checked along with their number. Others destroy a property, a
 * handle or the signals at an awkward moment and check that links and lifetimes end as they
 * should.
 */
#include "foundation/signals/Property.h"
#include "foundation/signals/ValueTreeSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tessaron;

namespace
{

// Stands in as the owner of the test's connections. The handlers capture local variables by
// reference, so the links are cut when this goes out of scope.
struct PropertyListener : Receiver
{
    ~PropertyListener() override { Receiver::disconnect(); }
};

} // namespace

TEST (Property, NewValueAnnouncesChangeThenTriggerAndTheSameValueIsSilent)
{
    auto p = make_property<juce::String> ("tab", "osc");
    PropertyListener r;
    std::vector<juce::String> events;
    p->_on_change.connect (&r, [&] (juce::String v) { events.push_back ("change:" + v); });
    p->_on_change_trigger.connect (&r, [&] { events.push_back ("trigger"); });

    // Equal to the initial value, so neither signal may fire.
    p->set ("osc");
    EXPECT_TRUE (events.empty());

    p->set ("OSC"); // letter case counts
    EXPECT_EQ (events, (std::vector<juce::String> { "change:OSC", "trigger" }));
    EXPECT_EQ (p->value, "OSC");
}

// NaN compares unequal to itself, so a plain comparison sees a change each time. Setting NaN twice
// gives 2 changes, the first 1.0 makes it 3, and the second 1.0 is silent.
TEST (Property, NaNAlwaysCountsAsAChange)
{
    auto p = make_property<float> ("v", std::nanf (""));
    PropertyListener r;
    int changes = 0;
    p->_on_change.connect (&r, [&] (float) { ++changes; });

    p->set (std::nanf (""));
    p->set (std::nanf (""));
    EXPECT_EQ (changes, 2);

    p->set (1.0f);
    p->set (1.0f);
    EXPECT_EQ (changes, 3);
}

TEST (Property, NoTriggerWhenAChangeHandlerDestroysTheProperty)
{
    auto p = make_property<int> ("n", 0);
    // The handler empties p while set() is still running on the object, so the call goes through a
    // plain pointer. After the handler returns, set() must notice that its object is gone and
    // touch no member, the trigger signal included.
    auto* raw = p.get();
    PropertyListener r;
    bool triggered = false;
    p->_on_change.connect (&r, [&] (int) { p.reset(); });
    p->_on_change_trigger.connect (&r, [&] { triggered = true; });

    raw->set (1);
    EXPECT_EQ (p, nullptr);
    EXPECT_FALSE (triggered);
}

TEST (SharedProperty, CopiesShareTheValueAndAnnounceInTheOrderMade)
{
    SharedProperty<juce::String> first ("selection", "");
    SharedProperty<juce::String> second (first);
    PropertyListener r;
    std::vector<juce::String> events;

    first._on_change.connect (&r, [&] (juce::String v) { events.push_back ("first:" + v); });
    second._on_change.connect (&r, [&] (juce::String v) { events.push_back ("second:" + v); });
    first._on_change_trigger.connect (&r, [&] { events.push_back ("first:trigger"); });
    second._on_change_trigger.connect (&r, [&] { events.push_back ("second:trigger"); });

    second.set ("lfo 1");

    EXPECT_EQ (first.property, second.property);
    EXPECT_EQ (first.get(), "lfo 1");
    EXPECT_EQ (second.get(), "lfo 1");
    // The shared property finishes its change signal before it starts the trigger, so both handles
    // pass on the value first. Within each signal the handles come in the order made, even though
    // set() was called on the second one.
    EXPECT_EQ (events, (std::vector<juce::String> { "first:lfo 1", "second:lfo 1", "first:trigger", "second:trigger" }));
}

TEST (SharedProperty, PropertyLivesAsLongAsItsLastHandle)
{
    // A weak pointer sees whether the property is alive without keeping it alive.
    std::weak_ptr<Property<bool>> watch;
    auto survivor = std::make_unique<SharedProperty<bool>> ("flag", false);
    {
        SharedProperty<bool> copy (*survivor);
        watch = copy.property;
        // The handle that made the property goes first; the copy must keep it alive and working.
        survivor.reset();
        EXPECT_FALSE (watch.expired());

        PropertyListener r;
        bool seen = false;
        copy._on_change.connect (&r, [&] (bool v) { seen = v; });
        copy.set (true);
        EXPECT_TRUE (seen);
    }
    EXPECT_TRUE (watch.expired());
}

TEST (SharedProperty, DestroyedHandleNoLongerListensToTheProperty)
{
    SharedProperty<int> kept ("n", 0);
    auto gone = std::make_unique<SharedProperty<int>> (kept);
    // Each handle holds one subscription on the property. One left behind by a destroyed handle
    // would call into freed memory at the next set().
    EXPECT_EQ (kept.property->_on_change.subscriptions.size(), 2);

    gone.reset();
    EXPECT_EQ (kept.property->_on_change.subscriptions.size(), 1);
    kept.set (5);
    EXPECT_EQ (kept.get(), 5);
}

TEST (SharedProperty, SharingAnotherHandleFollowsItsPropertyAndLeavesTheOldOne)
{
    SharedProperty<int> group ("group", 7);
    SharedProperty<int> member ("member", 0);
    // Keeps the old property alive after member leaves it, so its subscriptions can be checked and
    // a late change sent through it.
    auto old_property = member.property;
    PropertyListener r;
    std::vector<int> seen;
    member._on_change.connect (&r, [&] (int v) { seen.push_back (v); });

    // The handle takes over the value 7 without announcing it: 7 is missing from the values seen
    // at the end.
    member.share (group);
    EXPECT_EQ (member.property, group.property);
    EXPECT_EQ (member.get(), 7);
    EXPECT_TRUE (old_property->_on_change.subscriptions.isEmpty());

    // The 1 goes to a property that member has left, so it is not heard. Sharing the same group
    // again must not subscribe twice, or the 3 would arrive two times.
    old_property->set (1);
    group.set (2);
    member.share (group);
    group.set (3);

    // The handle's own subscribers stay, and hear each change of the shared value once.
    EXPECT_EQ (seen, (std::vector<int> { 2, 3 }));
}

struct LabelCase
{
    const char* name;
    const char* propertyChange;
    const char* propertyTrigger;
    const char* handleChange;
};

class SignalLabels : public ::testing::TestWithParam<LabelCase>
{
};

TEST_P (SignalLabels, FollowTheNameGiven)
{
    const auto c = GetParam();
    auto p = make_property<int> (c.name, 0);
    SharedProperty<int> h (c.name, 0);

    EXPECT_EQ (p->_on_change.debug_name, c.propertyChange);
    EXPECT_EQ (p->_on_change_trigger.debug_name, c.propertyTrigger);
    EXPECT_EQ (h._on_change.debug_name, c.handleChange);
    // Fixed text whatever the name, even an empty one, and therefore not a column of the table.
    EXPECT_EQ (h._on_change_trigger.debug_name, "Property::_on_change_trigger");
    EXPECT_EQ (h.property->_on_change.debug_name, c.propertyChange);
}

// An empty name gives empty labels, not labels with a gap where the name belongs.
INSTANTIATE_TEST_SUITE_P (Names, SignalLabels,
                          ::testing::Values (LabelCase { "", "", "", "" },
                                             LabelCase { "sel", "Property sel: _on_change", "Property sel: _on_change_trigger",
                                                         "SharedProperty sel::_on_change" }));

//==============================================================================
namespace
{

// Turns each signal into a line of text with its arguments, so one list comparison covers which
// signals fired, in what order and with what values.
struct TreeRecorder : Receiver
{
    explicit TreeRecorder (ValueTreeSignals& s)
    {
        s._on_property_changed.connect (this, [this] (juce::ValueTree& t, const juce::Identifier& id) {
            events.add ("any:" + t.getType().toString() + "." + id.toString());
        });
        s._on_type_property_changed.connect (this, [this] (juce::ValueTree& t, const juce::Identifier& id) {
            events.add ("typed:" + t.getType().toString() + "." + id.toString());
        });
        s._on_child_added.connect (this, [this] (juce::ValueTree& p, juce::ValueTree& c) {
            events.add ("added:" + p.getType().toString() + "<" + c.getType().toString());
        });
        s._on_child_removed.connect (this, [this] (juce::ValueTree& p, juce::ValueTree& c, int i) {
            events.add ("removed:" + p.getType().toString() + "<" + c.getType().toString() + "@" + juce::String (i));
        });
        s._on_child_order_changed.connect (this, [this] (juce::ValueTree& p, int from, int to) {
            events.add ("moved:" + p.getType().toString() + ":" + juce::String (from) + ">" + juce::String (to));
        });
        s._on_parent_changed.connect (this, [this] (juce::ValueTree& t) { events.add ("parent:" + t.getType().toString()); });
    }

    ~TreeRecorder() override { Receiver::disconnect(); }

    // Hands over the events and clears them, so each check sees just what happened since the one
    // before.
    juce::StringArray take()
    {
        auto e = events;
        events.clear();
        return e;
    }

    juce::StringArray events;
};

} // namespace

TEST (ValueTreeSignals, TypedSignalFiresOnlyForTreesOfTheWatchedType)
{
    // Nested as A, then B, then another A, to tell a match by type from a match with the watched
    // tree itself.
    juce::ValueTree a ("A"), b ("B"), grandchild ("A");
    a.appendChild (b, nullptr);
    b.appendChild (grandchild, nullptr);

    ValueTreeSignals signals (a);
    TreeRecorder rec (signals);

    b.setProperty ("x", 1, nullptr);
    EXPECT_EQ (rec.take(), juce::StringArray ({ "any:B.x" }));

    a.setProperty ("y", 1, nullptr);
    EXPECT_EQ (rec.take(), juce::StringArray ({ "any:A.y", "typed:A.y" }));

    // Two levels below the watched tree but of the same type, so the typed signal fires as well.
    grandchild.setProperty ("z", 1, nullptr);
    EXPECT_EQ (rec.take(), juce::StringArray ({ "any:A.z", "typed:A.z" }));

    a.setProperty ("y", 1, nullptr); // unchanged value: the framework stays silent
    EXPECT_TRUE (rec.take().isEmpty());
}

TEST (ValueTreeSignals, ChildChangesCarryTheFrameworksArguments)
{
    juce::ValueTree a ("A");
    ValueTreeSignals signals (a);
    TreeRecorder rec (signals);

    juce::ValueTree c1 ("C1"), c2 ("C2");
    a.appendChild (c1, nullptr);
    a.appendChild (c2, nullptr);
    // The order goes from C1, C2 to C2, C1. That is why C1 is then removed at index 1, not 0.
    a.moveChild (0, 1, nullptr);
    a.removeChild (c1, nullptr);

    EXPECT_EQ (rec.take(), juce::StringArray ({ "added:A<C1", "added:A<C2", "moved:A:0>1", "removed:A<C1@1" }));
}

TEST (ValueTreeSignals, ParentChangeOfTheWatchedTree)
{
    juce::ValueTree a ("A"), root ("ROOT");
    ValueTreeSignals signals (a);
    TreeRecorder rec (signals);

    root.appendChild (a, nullptr);
    EXPECT_EQ (rec.take(), juce::StringArray ({ "parent:A" }));
}

TEST (ValueTreeSignals, KeepsTheTreeAliveAndStopsWhenDestroyed)
{
    juce::ValueTree handle;
    juce::StringArray seen;
    PropertyListener r;

    {
        // Built from a temporary, so once this line is done the signals' own handle is what keeps
        // the tree alive.
        ValueTreeSignals signals (juce::ValueTree ("A"));
        handle = signals.tree;
        signals._on_property_changed.connect (&r,
                                              [&] (juce::ValueTree&, const juce::Identifier& id) { seen.add (id.toString()); });
        handle.setProperty ("during", 1, nullptr);
    }

    // The tree lives on through handle, but its listener went with the signals, so neither this
    // change nor the new child is recorded.
    handle.setProperty ("after", 1, nullptr);
    handle.appendChild (juce::ValueTree ("C"), nullptr);
    EXPECT_EQ (seen, juce::StringArray ({ "during" }));
    // The destroyed signal also has to remove its link from the receiver, which outlives it.
    EXPECT_TRUE (r.links.isEmpty());
}
