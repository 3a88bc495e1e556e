/*
 * Tests how a SelectionGroup picks one item among its members and how VoskFocusTraverser orders
 * keyboard focus. The selection tests hand made-up mouse presses to the group, which looks upwards
 * from the pressed component for a Selectable, stores it and tells the members whose state
 * changed. CountingSelectable records those calls, and its painted image shows the brackets of the
 * selected layout. The focus tests share FocusTree, a small hierarchy with disabled, hidden and
 * grouped parts, and compare the traverser's answers with a fixed order.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/layout/SelectableLayout.h"
#include "ui/framework/VoskFocusTraverser.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

using test::Box;
using Selection = test::EditorFixture;
using FocusOrder = test::EditorFixture;

// Keeps each notification in order, so a test can see both a missing call and one too many.
struct CountingSelectable : SelectableLayout<V_Layout>
{
    explicit CountingSelectable (PluginUi* editor)
        : SelectableLayout<V_Layout> (editor, {})
    {
    }

    void on_selection_changed (bool now) override
    {
        calls.add (now);
        // Passed on to the base class, so that the layout under test still reacts as it normally
        // would.
        SelectableLayout<V_Layout>::on_selection_changed (now);
    }

    juce::Array<bool> calls;
};

/** A press as the framework reports it to the group: on the pressed (possibly nested) component. */
void press (SelectionGroup& group, juce::Component& on)
{
    const auto now = juce::Time::getCurrentTime();
    // Calls the group's handler directly, without hit testing, so the pressed component needs
    // neither a size nor a window. It is given both as the event's component and as its
    // originator, with one time for the event and the press.
    group.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(),
                       {},
                       {},
                       0.0f,
                       0.0f,
                       0.0f,
                       0.0f,
                       0.0f,
                       &on,
                       &on,
                       now,
                       {},
                       now,
                       1,
                       false });
}

TEST_F (Selection, PressOnANestedLabelSelectsItsLayoutOnce)
{
    auto group = editor->get_selection_group ("slider");
    EXPECT_EQ (group, editor->get_selection_group ("slider")) << "one group per name";

    CountingSelectable a (editor.get()), b (editor.get());
    Box label (editor.get());
    a.add_child (&label, true);
    group->add (&a);
    group->add (&b);

    int changes = 0;
    Receiver r;
    // Counts changes of the group's stored selection, apart from the calls that the members
    // receive.
    group->_the_selected._on_change.connect (&r, [&changes] (Selectable*) { ++changes; });

    press (*group, label);
    EXPECT_EQ (group->get_selected(), &a);
    EXPECT_TRUE (a.selected);
    EXPECT_EQ (a.calls, juce::Array<bool> ({ true }));
    // b was not selected before either, so it hears nothing: only members whose state changes are
    // called.
    EXPECT_TRUE (b.calls.isEmpty());

    press (*group, a);
    EXPECT_EQ (changes, 1) << "pressing the selected item again emits nothing";

    press (*group, b);
    EXPECT_EQ (a.calls, juce::Array<bool> ({ true, false }));
    EXPECT_EQ (b.calls, juce::Array<bool> ({ true }));
    EXPECT_EQ (changes, 2);
}

TEST_F (Selection, PressOnANestedSelectableThatIsNoMemberLeavesNoMemberSelected)
{
    auto group = std::make_shared<SelectionGroup> ("g");
    CountingSelectable member (editor.get()), nested (editor.get());
    member.add_child (&nested, true);
    group->add (&member);

    press (*group, member);
    // The nearest Selectable above the press wins, even one outside the group, so the search stops
    // at nested and does not go on to member.
    press (*group, nested);

    EXPECT_EQ (group->get_selected(), static_cast<Selectable*> (&nested));
    EXPECT_FALSE (member.selected);
    EXPECT_TRUE (nested.calls.isEmpty()) << "not a member: it does not hear the group";
}

TEST_F (Selection, DestroyingTheSelectedMemberLeavesNoSelection)
{
    auto group = std::make_shared<SelectionGroup> ("g");
    auto doomed = std::make_unique<CountingSelectable> (editor.get());
    CountingSelectable other (editor.get());
    group->add (doomed.get());
    group->add (&other);

    press (*group, *doomed);
    ASSERT_EQ (group->get_selected(), doomed.get());

    // The group has to drop its pointer when the selected member dies, or get_selected would
    // return a dangling one. No other member moves up in its place.
    doomed.reset();
    EXPECT_EQ (group->get_selected(), nullptr);
    EXPECT_TRUE (other.calls.isEmpty());

    // The group goes first next time: the members stay usable.
    group.reset();
    other.repaint();
}

TEST_F (Selection, ComponentThatIsNotSelectableIsIgnored)
{
    auto group = std::make_shared<SelectionGroup> ("g");
    Box plain (editor.get());
    // Adding a component that is not Selectable is allowed; a press on it finds nothing to select.
    group->add (&plain);
    press (*group, plain);
    EXPECT_EQ (group->get_selected(), nullptr);
}

juce::Image paint_layout (CountingSelectable& layout)
{
    // Starts fully transparent and has the layout's size, so a pixel with any alpha was drawn by
    // paint. The size must be set before.
    juce::Image image (juce::Image::ARGB, layout.getWidth(), layout.getHeight(), true);
    juce::Graphics g (image);
    layout.paint (g);
    return image;
}

TEST_F (Selection, SelectedLayoutDrawsCornerBracketsOfItsSize)
{
    auto group = std::make_shared<SelectionGroup> ("g");
    CountingSelectable wide (editor.get()), square (editor.get());
    group->add (&wide);
    group->add (&square);
    wide.setSize (100, 40);
    wide.sel_frame = 1.5f;
    square.setSize (30, 30);
    square.sel_frame = 15.0f;

    // Looks at coverage only; the colour is checked once, further down.
    auto painted = [] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha() > 0; };

    press (*group, square);
    auto image = paint_layout (wide);
    EXPECT_FALSE (painted (image, 1, 1)) << "nothing while another item is selected";

    press (*group, wide);
    image = paint_layout (wide);
    test::keep_artefact (image, "selection_brackets_100x40");

    // Thickness 4 (half of it inside the layout) and arms 8 long.
    EXPECT_TRUE (painted (image, 7, 1));
    // Each bracket lies in the outer two rows or columns and runs 8 pixels from its corner: at the
    // top left columns 0 to 7 are painted and row 2 is free. On the right the arm covers columns
    // 92 to 99, so 91 is free.
    EXPECT_FALSE (painted (image, 9, 1));
    EXPECT_FALSE (painted (image, 7, 2));
    EXPECT_TRUE (painted (image, 1, 7));
    EXPECT_FALSE (painted (image, 2, 7));
    EXPECT_TRUE (painted (image, 92, 1));
    EXPECT_FALSE (painted (image, 91, 1));
    EXPECT_TRUE (painted (image, 98, 38));
    EXPECT_FALSE (painted (image, 50, 20));
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xffffffffu) << "sel_indicator_default";

    // Moves the selection away from wide, since only the selected layout draws brackets.
    press (*group, square);
    image = paint_layout (square);
    test::keep_artefact (image, "selection_brackets_30x30");

    // Thickness 30: the top-left arm reaches 15 rows down.
    EXPECT_TRUE (painted (image, 3, 14));
    // The stroke is thick but its arm is still short: it ends before column 10, so even this
    // extreme setting leaves the middle of the edge free.
    EXPECT_FALSE (painted (image, 10, 14));
}

//==============================================================================
struct FocusTree
{
    explicit FocusTree (PluginUi* editor)
        : root (editor, {}),
          a (editor),
          disabled (editor),
          plain (editor, {}),
          c1 (editor),
          c2 (editor),
          hidden_group (editor, {}),
          hidden_member (editor),
          shown_group (editor, {}),
          shown_member (editor),
          invisible_control (editor)
    {
        // The group name takes effect only through update_accessibility, so the two go together
        // for each group in this tree.
        root.focus_group = "root";
        root.update_accessibility();

        // The three containers plain, hidden_group and shown_group are left out: they matter to
        // the traverser for what they contain or for their group.
        for (auto* wants : { &a, &disabled, &c1, &c2, &hidden_member, &shown_member, &invisible_control })
            wants->setWantsKeyboardFocus (true);

        disabled.setEnabled (false);
        hidden_group.focus_group = "hidden";
        hidden_group.update_accessibility();
        shown_group.focus_group = "shown";
        shown_group.update_accessibility();

        root.add_child (&a, true);
        root.add_child (&disabled, true);
        root.add_child (&plain, true);
        plain.add_child (&c1, true);
        plain.add_child (&c2, true);
        root.add_child (&hidden_group, true);
        hidden_group.add_child (&hidden_member, true);
        // Hidden only after add_child, because the first add shows a component. The same goes for
        // invisible_control.
        hidden_group.setVisible (false);
        root.add_child (&shown_group, true);
        shown_group.add_child (&shown_member, true);
        root.add_child (&invisible_control, true);
        invisible_control.setVisible (false);
    }

    // Members are destroyed in reverse order, so with each container declared before its children,
    // the children go first.
    V_Layout root;
    Box a, disabled;
    H_Layout plain;
    Box c1, c2;
    V_Layout hidden_group;
    Box hidden_member;
    V_Layout shown_group;
    Box shown_member;
    Box invisible_control;
};

TEST_F (FocusOrder, WalksChildrenInOrderLookingThroughPlainContainers)
{
    FocusTree t (editor.get());
    VoskFocusTraverser traverser;

    // plain is replaced by its two children, while shown_group is one stop and its member stays
    // out. disabled is skipped, and hidden_group with all it contains. invisible_control is listed
    // although it is not visible itself: hiding leaves out a group here, not a single control.
    const std::vector<juce::Component*> expected { &t.a, &t.c1, &t.c2, &t.shown_group, &t.invisible_control };
    EXPECT_EQ (traverser.getAllComponents (&t.root), expected);
    EXPECT_EQ (traverser.getDefaultComponent (&t.root), &t.a);
    EXPECT_TRUE (traverser.getAllComponents (nullptr).empty());
    // c1 has no children, so there is nothing to begin with.
    EXPECT_EQ (traverser.getDefaultComponent (&t.c1), nullptr);
}

TEST_F (FocusOrder, NeighboursWrapAroundBothWays)
{
    FocusTree t (editor.get());
    VoskFocusTraverser traverser;

    struct Case
    {
        juce::Component* from;
        juce::Component* next;
        juce::Component* previous;
    };

    // The order is a ring: after invisible_control comes a again, and before a comes
    // invisible_control. shown_member is looked up within its own group, where it is the only stop
    // and so its own neighbour both ways. A component outside the order gives null rather than
    // some nearby stop.
    const Case cases[] = {
        { &t.a, &t.c1, &t.invisible_control },
        { &t.c1, &t.c2, &t.a },
        { &t.c2, &t.shown_group, &t.c1 },
        { &t.invisible_control, &t.a, &t.shown_group },
        // Inside a focus group of its own, alone.
        { &t.shown_member, &t.shown_member, &t.shown_member },
        // Not in the order at all.
        { &t.disabled, nullptr, nullptr },
        { nullptr, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        // The name is only for the failure message and needs the check, because the last case
        // starts from null.
        EXPECT_EQ (traverser.getNextComponent (c.from), c.next) << (c.from ? c.from->getName() : "null");
        EXPECT_EQ (traverser.getPreviousComponent (c.from), c.previous);
    }
}

TEST_F (FocusOrder, ContainersAskTheirFocusGroupForTheTraverser)
{
    FocusTree t (editor.get());

    // plain has no focus group of its own, yet it must return the same kind of traverser as root.
    // Otherwise the controls inside it would follow the framework's default order.
    auto from_plain = t.plain.createKeyboardFocusTraverser();
    auto from_root = t.root.createKeyboardFocusTraverser();
    EXPECT_NE (dynamic_cast<VoskFocusTraverser*> (from_plain.get()), nullptr);
    EXPECT_NE (dynamic_cast<VoskFocusTraverser*> (from_root.get()), nullptr);

    // The traverser the focus machinery gets from a control's container walks child order.
    EXPECT_EQ (from_plain->getNextComponent (&t.c2), &t.shown_group);
}

} // namespace
} // namespace tessaron
