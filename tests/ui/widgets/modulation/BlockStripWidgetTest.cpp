/*
 * Drives a BlockStripWidget through direct calls and simulated mouse gestures, over a chain filled
 * with blocks of three sort orders. Each inserted widget comes with a tree naming its block; the
 * strip finds that block in the chain and puts the widget into its left, middle or right part. All
 * calls and signals use strip indices, which count across the three parts from the left, while the
 * tests compare them with the items of the single parts. A drop only sends a signal, so the
 * fixture records signals in vectors and a test itself answers with the matching call.
 */
#include "ui/UiTestSupport.h"
#include "ui/widgets/WidgetMouse.h"
#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "state/LockWithCounter.h"
#include "state/StateIds.h"
#include "state/VoskUndoManager.h"
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "ui/widgets/modulation/BlockStripWidget.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tessaron
{
namespace
{

using test::Box;

/** A block that only has its place in the chain. */
struct PlacedBlock : VoiceBlock
{
    // Only the id and the sort order differ between blocks; mid_1, for example, gets the first
    // argument fx1_mid_1.
    PlacedBlock (const juce::String& instance_id, int sort_order)
        : VoiceBlock ("fx1_" + instance_id, instance_id, "Test", instance_id, instance_id, 1, sort_order, "", -1, "",
                      juce::StringArray(), juce::StringArray(), nullptr)
    {
    }

    ParamSpecList get_param_defs() const override { return {}; }
    ExtraProperties get_extra_properties() const override { return {}; }
};

/** The strip "fx1" of a chain that knows blocks of every placement: "first_N" stay at the start
    (sort order -1), "last_N" at the end (1000), "mid_N" move (500). A module strip of 500 x 80 on
    the desktop shows them. */
struct ModuleStripFixture : test::EditorFixture
{
    // The row exists before the chain is filled, as members are built before this body runs. The
    // chain must know a block before its widget is inserted, or the insertion is refused.
    ModuleStripFixture()
    {
        for (int i = 1; i <= 6; ++i)
        {
            add_block ("first_" + juce::String (i), -1);
            add_block ("mid_" + juce::String (i), 500);
            add_block ("last_" + juce::String (i), 1000);
        }

        row._on_item_changed_order.connect (&listener, [this] (int from, int to) { moves.emplace_back (from, to); });
        row._on_item_dragged_out.connect (&listener, [this] (int i) { drag_outs.push_back (i); });
    }

    void add_block (const juce::String& instance_id, int sort_order)
    {
        chain->add_block_instance (std::make_shared<PlacedBlock> (instance_id, sort_order), "UTILS");
    }

    // The block's instance id is all the strip needs to look up the placement, so the tree carries
    // nothing else.
    static juce::ValueTree module (const juce::String& instance_id)
    {
        juce::ValueTree tree ("MODULE");
        tree.setProperty (ids::BLOCK_IID, instance_id, nullptr);
        return tree;
    }

    /** Inserts a widget for the module at the strip index; the widget, or null when refused. */
    juce::Component* insert (const juce::String& instance_id, int index)
    {
        // A refused widget still belongs to the caller and is deleted here. An accepted one
        // belongs to the row, so tests must not delete the pointer they get back.
        auto* widget = new Box (editor.get());
        widget->setName (instance_id);
        if (! row.insert_item (widget, module (instance_id), index))
        {
            delete widget;
            return nullptr;
        }
        return widget;
    }

    // The order matters: the strip state points to the undo manager, the chain to the strip state,
    // and the row and mouse build on those. Destruction runs the other way, so each user goes
    // before what it uses.
    VoskUndoManager undo { 0, 1000, 10 };
    BlockStripState strip_state { "fx1", std::make_shared<LockWithCounter>(), &undo, nullptr };
    std::shared_ptr<BlockChain> chain = std::make_shared<BlockChain> (&strip_state, nullptr);
    BlockStripWidget row { editor.get(), "Click to add a MODULE for FX.", chain };
    test::WindowMouse mouse { row, { 0, 0, 500, 80 } };
    Receiver listener;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> drag_outs;
};

TEST_F (ModuleStripFixture, TheRowHasFiveEqualSlotsLessOnePerFixedModule)
{
    EXPECT_EQ (row.middle.id, "midfx1");
    EXPECT_EQ (row.left.id, "left  fx1");
    EXPECT_EQ (row.right.id, "right fx1");
    EXPECT_TRUE (row.middle.remove_on_drag_out);
    EXPECT_EQ (row.get_plus_button()->getTooltip(), "Click to add a MODULE for FX.");

    struct Case
    {
        const char* name;
        std::vector<const char*> modules;
        int middle_slots;
    };
    const Case cases[] = {
        { "no fixed modules", { "mid_1", "mid_2" }, 5 },
        { "one left-fixed", { "first_1", "mid_1" }, 4 },
        { "one right-fixed", { "mid_1", "last_1" }, 4 },
        { "two left, one right", { "first_1", "first_2", "mid_1", "last_1" }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        row.clear();

        std::vector<juce::Component*> shown;
        // The position in the list is the strip index. In the last case first_1, first_2, mid_1
        // and last_1 get 0 to 3, and three fixed modules leave 5 - 3 = 2 middle slots.
        for (size_t i = 0; i < c.modules.size(); ++i)
            shown.push_back (insert (c.modules[i], (int) i));

        EXPECT_EQ (row.middle.slots, c.middle_slots);
        EXPECT_EQ (row.kinds.size(), (int) c.modules.size());

        for (auto* widget : shown)
        {
            ASSERT_NE (widget, nullptr);
            EXPECT_NEAR (widget->getWidth(), 100, 1) << widget->getName() << ": every slot has the same width";
        }

        // Fixed modules sit in slots of the row's ends.
        EXPECT_NEAR (shown.front()->getScreenX() - row.getScreenX(), 0, 1);
        if (juce::String (c.modules.back()) == "last_1")
        {
            // The right-fixed module takes the fifth slot, which starts at 4 x 100 px even when
            // slots before it are empty.
            EXPECT_NEAR (shown.back()->getScreenX() - row.getScreenX(), 400, 1);
        }
    }

    row.clear();
    EXPECT_EQ (row.left.margins.W, 0.001f) << "an empty fixed part keeps almost no width";
    EXPECT_LE (row.left.getWidth(), 1);
    EXPECT_EQ (row.middle.slots, 5);
}

TEST_F (ModuleStripFixture, AMoveInTheMiddleIsReportedInStripIndices)
{
    insert ("first_1", 0);
    auto* a = insert ("mid_1", 1);
    auto* b = insert ("mid_2", 2);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    // Mouse positions are relative to the row, so screen centres are converted. Both are taken
    // before the drag starts.
    const auto centre_b = (b->getScreenBounds().getCentre() - row.getScreenPosition()).toFloat();
    const auto centre_a = (a->getScreenBounds().getCentre() - row.getScreenPosition()).toFloat();
    mouse.down (centre_b);
    // A first move of 10 px turns the press into a drag, which is checked before the pointer goes
    // on to the other module.
    mouse.drag (centre_b.translated (-10.0f, 0.0f));
    ASSERT_TRUE (row.middle.dragging);
    mouse.drag (centre_a);
    mouse.up (centre_a);

    // Within the middle part this is a move from 1 to 0; the one left-fixed module shifts both by
    // one.
    EXPECT_EQ (moves, (std::vector<std::pair<int, int>> { { 2, 1 } }));

    // The owner answers with move_item in strip indices.
    row.move_item (2, 1);
    // Had the drop itself reordered the items, move_item would have swapped them back, so this
    // also shows that a drop only reports.
    EXPECT_EQ (row.middle.items[0].get(), b);
    EXPECT_EQ (row.middle.items[1].get(), a);

    // Dropped far outside: a removal of strip index 1 (the middle's first item), later.
    mouse.down (centre_a);
    // After the move, b lies under centre_a, so this press grabs the module now at strip index 1.
    mouse.drag (centre_a.translated (10.0f, 0.0f));
    mouse.drag ({ 900.0f, 40.0f });
    mouse.up ({ 900.0f, 40.0f });
    test::pump_messages (30);
    EXPECT_EQ (drag_outs, std::vector<int> { 1 });
}

TEST_F (ModuleStripFixture, MovesOfFixedModulesAndUnknownTreesChangeNothing)
{
    auto* f = insert ("first_1", 0);
    auto* a = insert ("mid_1", 1);
    auto* b = insert ("mid_2", 2);
    auto* l = insert ("last_1", 3);
    ASSERT_TRUE (f != nullptr && a != nullptr && b != nullptr && l != nullptr);

    // The strip is f, a, b, l at 0 to 3. The pairs move a fixed module, push a middle one into a
    // fixed part, or use an index outside 0 to 3.
    for (auto [from, to] : { std::pair { 0, 1 }, { 1, 0 }, { 3, 2 }, { 2, 3 }, { 1, 4 }, { -1, 2 } })
    {
        SCOPED_TRACE (juce::String (from) + " -> " + juce::String (to));
        row.move_item (from, to);
        EXPECT_EQ (row.middle.items[0].get(), a);
        EXPECT_EQ (row.middle.items[1].get(), b);
        EXPECT_EQ (row.left.items[0].get(), f);
        EXPECT_EQ (row.right.items[0].get(), l);
    }

    const auto kinds = row.kinds;
    EXPECT_EQ (insert ("no_such_block", 1), nullptr);
    EXPECT_EQ (row.kinds, kinds);
    EXPECT_EQ (row.middle.get_item_count(), 2);

    // The right end goes first, so that index 0 still means first_1 afterwards.
    row.remove_item (3);
    EXPECT_EQ (row.right.size(), 0);
    row.remove_item (0);
    EXPECT_EQ (row.left.size(), 0);
    EXPECT_EQ (row.kinds, juce::Array<int> ({ 0, 0 }));
    EXPECT_EQ (row.middle.slots, 5);
}

TEST_F (ModuleStripFixture, AMiddleModuleRefusedByAFullStripIsLoggedAndNotRecorded)
{
    test::LogCapture log;
    // Each middle module is inserted before last_1, which ends at index 4. One fixed module leaves
    // four middle slots, and the loop fills them.
    insert ("last_1", 0);
    for (int i = 1; i <= 4; ++i)
        ASSERT_NE (insert ("mid_" + juce::String (i), i - 1), nullptr);

    EXPECT_FALSE (row.middle.plus_button.isVisible()) << "the page offers no more";
    EXPECT_EQ (insert ("mid_5", 4), nullptr);
    // An entry is 0 for a middle module and 1 for the right-fixed one; the refused module must
    // leave none, or later indices would be off by one.
    EXPECT_EQ (row.kinds, juce::Array<int> ({ 0, 0, 0, 0, 1 }));
    EXPECT_EQ (log.count_containing ("no room for the module 'mid_5'"), 1);

    // Strip indices still match what is shown: index 4 is the right-fixed module.
    row.remove_item (4);
    EXPECT_EQ (row.right.size(), 0);
    EXPECT_EQ (row.middle.get_item_count(), 4);
}

} // namespace
} // namespace tessaron
