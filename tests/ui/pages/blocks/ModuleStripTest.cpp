/*
 * Drives the effect strip of an open editor by its menus, drag signals and undo manager, and
 * checks that the state tree, the row of widgets and the undo history agree. The fixture reads
 * both sides: state_order() from the tree and row() from the widgets, and edits are followed by
 * comparing them. Popups are caught by a seam, turned into rows and run as actions. Further tests
 * build module widgets straight from the factory to check layouts and bindings, store and step
 * through presets, and run the displays that follow parameters or sound.
 */
#include "support/MessageLoop.h"
#include <cmath>
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/pages/presets/MenuRows.h"
#include "ui/UiTestSupport.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "blocks/delay/DelayBlocks.h"
#include "blocks/framework/VoiceBlock.h"
#include "model/TheModel.h"
#include "modulation/ModulationRegistry.h"
#include "params/ParamRegistry.h"
#include "plugin/TheProcessor.h"
#include "state/StateIds.h"
#include "state/VoskUndoManager.h"
#include "ui/pages/blocks/BlockStripUix.h"
#include "ui/pages/blocks/BlockWidget.h"
#include "ui/pages/blocks/BlockWidgetFactory.h"
#include "ui/pages/TheUi.h"
#include "ui/framework/layout/LayoutReader.h"
#include "presets/BlockPresets.h"
#include "ui/widgets/modulation/BlockStripWidget.h"
#include "ui/widgets/modulation/CurveMapWidget.h"
#include "ui/widgets/displays/LooperMatrix.h"
#include "ui/widgets/TextLabel.h"
#include "ui/widgets/ValueSyncers.h"

namespace tessaron
{
namespace
{

using test::LogCapture;
using test::MenuRow;
using test::rows_of;
using test::ScopedEnvironment;
using test::TempFolder;

// Builds the list from juce::String values, so that expected orders can mix ids read from blocks
// with literals.
juce::StringArray strings (std::initializer_list<juce::String> list)
{
    juce::StringArray result;
    for (const auto& s : list)
        result.add (s);
    return result;
}

/** The row of exactly that text ("DELAY" is not "DELAY 2"); null when none. */
const MenuRow* row_named (const std::vector<MenuRow>& rows, const juce::String& text)
{
    // The result points into the caller's vector and is valid only while that vector lives
    // unchanged. On a temporary, as in row_named (rows_of (menu), "EQ")->action(), the whole use
    // has to stay within one expression.
    for (const auto& row : rows)
        if (row.text == text)
            return &row;
    return nullptr;
}

/** An instance with its editor open (software drawing), the menus caught instead of shown. */
struct ModuleStrip : ::testing::Test
{
    // The OpenGL setting must be stored before the editor is created. The strip is emptied last,
    // with the editor already open, so each test begins with no modules and a cleared undo
    // history.
    ModuleStrip()
    {
        processor.settings->setValue ("DISABLE_OPEN_GL", true);
        // Keeps the latest menu and counts the calls. The count is what tells a new menu from one
        // left in last_menu by an earlier step.
        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component*, int) {
            last_menu = menu;
            ++menus;
        };
        editor.reset (processor.createEditor());
        model = std::dynamic_pointer_cast<TheModel> (processor.get_model());
        strip = model->fx_strip.get();
        empty_strip();
    }

    ~ModuleStrip() override
    {
        // The editor is destroyed while the processor and model still exist. Both seams are static
        // and may hold lambdas that capture this fixture or a finished test's locals, so they are
        // cleared before another test can call them.
        editor.reset();
        UixBase::menu_display_seam() = nullptr;
        BlockWidget::name_alert_seam() = nullptr;
    }

    TheUi& ui() { return dynamic_cast<TheUi&> (*editor); }

    BlockStripUix& page()
    {
        // Takes the first page of the strip's type and throws when there is none, so callers get a
        // usable reference or a failed test.
        for (auto& p : ui().uix_set->pages)
            if (auto* found = dynamic_cast<BlockStripUix*> (p.get()))
                return *found;
        throw std::runtime_error ("no strip page");
    }

    BlockStripWidget& strip_widget() { return *page().get_strip_widget(); }

    void empty_strip()
    {
        // Removes the first child until none is left, since every removal shifts the indices of
        // the rest. Tests that want to undo a removal pass true as the last argument instead of
        // false.
        while (strip->tree.getNumChildren() > 0)
            strip->remove_module (strip->tree.getChild (0), false);
        // The result is dropped; the call is here for its effect on the state. It comes before the
        // history is cleared, so anything it records is cleared too and cannot turn up as a step
        // in the test.
        model->get_state_tree();
        undo().clearUndoHistory();
    }

    VoskUndoManager& undo() { return model->get_undo_manager(); }

    std::shared_ptr<VoiceBlock> block_named (const juce::String& name, int instance = 1)
    {
        // Instances of a kind share one name and are told apart by a number that starts at 1. Null
        // when the chain has no such block.
        for (const auto& b : strip->chain->instances)
            if (b->name == name && b->instance == instance)
                return b;
        return nullptr;
    }

    juce::ValueTree add (const juce::String& name, int instance = 1)
    {
        // An unknown name adds nothing and returns an invalid tree.
        auto b = block_named (name, instance);
        return b != nullptr ? strip->add_module (*b) : juce::ValueTree();
    }

    /** The instance ids of the modules the row shows, in row order. */
    juce::StringArray row()
    {
        juce::StringArray ids;
        auto& w = strip_widget();

        // Items that are not module widgets are skipped, so the list holds modules only.
        const auto add_from = [&ids] (juce::Component* c) {
            if (auto* module = dynamic_cast<BlockWidget*> (c))
                ids.add (module->block->instance_id);
        };

        // The widget keeps its modules in three containers: fixed left, movable middle and fixed
        // right. Reading them in this order gives the order on screen, which is what state_order()
        // is compared with.
        for (auto& c : w.left.items)
            add_from (c.get());
        for (auto& c : w.middle.items)
            add_from (c.get());
        for (auto& c : w.right.items)
            add_from (c.get());
        return ids;
    }

    juce::StringArray state_order()
    {
        // Reads the ids straight from the tree's children and asks no widget, so it stands as the
        // independent side of the comparison with row().
        juce::StringArray ids;
        for (auto child : strip->tree)
            ids.add (child.getProperty (ids::BLOCK_IID).toString());
        return ids;
    }

    BlockWidget* module_at (int index)
    {
        // Maps a position in the whole row to one of the three containers. With none fixed left,
        // two in the middle and one fixed right, index 2 becomes right.items[0]. The index must be
        // below the number of modules shown.
        auto& w = strip_widget();
        const int l = w.count_left_fixed();
        if (index < l)
            return dynamic_cast<BlockWidget*> (w.left.items[index].get());
        if (index - l < w.middle.items.size())
            return dynamic_cast<BlockWidget*> (w.middle.items[index - l].get());
        return dynamic_cast<BlockWidget*> (w.right.items[index - l - w.middle.items.size()].get());
    }

    // The name of the step that undo would take back next.
    juce::String last_step_name() const
    {
        auto* u = const_cast<ModuleStrip*> (this)->model->undo_manager;
        return u->getUndoDescription();
    }

    // The log is the first member, so it exists before the processor starts and outlives it. The
    // folder and the environment variable likewise have to come before the processor.
    LogCapture log;
    TempFolder user;
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::shared_ptr<TheModel> model;
    // Not owned: the model holds the strip, and the shared pointer above keeps the model alive for
    // the length of the test.
    BlockStripState* strip = nullptr;
    juce::PopupMenu last_menu;
    int menus = 0;
};

//==================================================================================================
TEST_F (ModuleStrip, EveryCatalogueModuleBuildsItsKitAndBindsEachOfItsControls)
{
    auto& chain = *strip->chain;
    auto shared = std::make_shared<BlockWidgetFactory> (strip->chain);

    for (const auto& block : chain.instances)
    {
        // A kind can have several instances in the chain; one widget for each kind is checked.
        if (block->instance != 1)
            continue;

        // The widget is built from the block's own description without adding a module to the
        // strip, and the test owns it.
        std::unique_ptr<BlockWidget> widget (shared->create_widget (ui(), block->to_tree()));
        ASSERT_NE (widget, nullptr) << block->name;
        const auto where = block->name + " (" + widget->layout_name + ", " + juce::String (block->num_smoothed) + " + "
                         + juce::String (block->num_switches) + ")";

        // Control ids carry the parameter's position. Smoothed parameters come first as p_0, p_1
        // and so on, and the switches count from zero again as s_0. With 4 smoothed parameters,
        // s_1 has to be bound to parameter 5. The comparison is of pointers, so a control bound to
        // an equal copy would fail.
        for (int i = 0; i < block->num_smoothed; ++i)
        {
            auto* control = dynamic_cast<Syncable*> (widget->kit->find_component ("p_" + juce::String (i)));
            ASSERT_NE (control, nullptr) << where << " p_" << i;
            EXPECT_EQ (control->get_synced_param(), block->get_param_shared (i)) << where << " p_" << i;
        }

        for (int j = 0; j < block->num_switches; ++j)
        {
            auto* control = dynamic_cast<Syncable*> (widget->kit->find_component ("s_" + juce::String (j)));
            ASSERT_NE (control, nullptr) << where << " s_" << j;
            EXPECT_EQ (control->get_synced_param(), block->get_param_shared (block->num_smoothed + j)) << where << " s_" << j;
        }

        auto* on_switch = dynamic_cast<Syncable*> (widget->kit->find_component ("is_on"));
        ASSERT_NE (on_switch, nullptr) << where;
        EXPECT_EQ (on_switch->get_synced_param(), block->on_param) << where;
    }

    // Problems with a layout or a binding reach the log and need not stop the widget from being
    // built, so the log is searched after all the kinds are done.
    EXPECT_EQ (log.count_containing ("Did not found definition"), 0);
    EXPECT_EQ (log.count_containing (" failed"), 0);
    // The button kits' pictures come with the design; any other error counts.
    juce::StringArray errors;
    for (const auto& line : log.lines_containing ("ERROR"))
        if (! line.contains ("Can't access binary image '"))
            errors.add (line);
    EXPECT_EQ (errors.size(), 0) << errors.joinIntoString ("\n");
}

//==================================================================================================
juce::String texts (const std::vector<MenuRow>& rows)
{
    // Writes a menu as one line: "#" marks a header, "(off)" a greyed row, and "|" follows the row
    // that carries the column break. A greyed GAIN becomes "GAIN(off)".
    juce::StringArray out;
    for (const auto& row : rows)
    {
        out.add ((row.header ? "#" : "") + row.text + (row.enabled || row.header ? "" : "(off)"));
        if (row.column_break)
            out.add ("|");
    }
    return out.joinIntoString (",");
}

TEST_F (ModuleStrip, TheAddMenuListsEveryKindByCategoryInTwoColumns)
{
    // The strip is empty here, so every kind is free and no row shows "(off)". Comparing one
    // string pins the categories, the order and the place of the column break together.
    const auto rows = rows_of (page().make_add_module_menu());
    EXPECT_EQ (texts (rows), "#REVERB,SHIMMER,CLOUDS,REVERB,#DELAY,GRAINS,DELAY,DUAL DELAY,LOOPHOLE,"
                             "#MOD FX,J-60 CHORUS,SWEET,PHASER,CHORUS,|,"
                             "#DISTORT,ASYM,SATURATOR,MAL-SYNC,NOISIFY,ORBIT,"
                             "#UTILS,GAIN,EQ,SMART EQ,COMPRESSOR,LIMITER,OTT");
}

/** A kind with two instances in the chain: the menu adds the free one and greys the kind when
    both are in use. */
TEST_F (ModuleStrip, AKindWithAFreeInstanceAddsItAndIsGreyedWhenAllAreInUse)
{
    // Keeps the last second instance found, so the test depends on no particular kind's name.
    std::shared_ptr<VoiceBlock> second;
    for (const auto& b : strip->chain->instances)
        if (b->instance == 2)
            second = b;
    ASSERT_NE (second, nullptr) << "no kind has two instances";
    const auto name = second->name;

    add (name, 1);
    auto rows = rows_of (page().make_add_module_menu());
    // The chain holds two blocks of this name, but the menu must show the kind once.
    int listed = 0;
    for (const auto& row : rows)
        listed += row.text == name ? 1 : 0;
    EXPECT_EQ (listed, 1);
    ASSERT_NE (row_named (rows, name), nullptr);
    ASSERT_TRUE (row_named (rows, name)->enabled);

    // The first instance is in use, so the action has to pick the second one.
    row_named (rows, name)->action();
    EXPECT_EQ (state_order(), strings ({ block_named (name, 1)->instance_id, second->instance_id }));
    EXPECT_EQ (row(), state_order());

    // Rows are a picture of the menu at the time it was made. It has to be built again to show
    // that both instances are now in use.
    rows = rows_of (page().make_add_module_menu());
    ASSERT_NE (row_named (rows, name), nullptr);
    EXPECT_FALSE (row_named (rows, name)->enabled);
    // Another kind still adds.
    row_named (rows, "GAIN")->action();
    EXPECT_EQ (state_order().size(), 3);
}

TEST_F (ModuleStrip, AddingToASwitchedOffSectionSwitchesItOnInTheSameStep)
{
    struct Case
    {
        bool on_before;
    };
    for (auto c : { Case { false }, Case { true } })
    {
        // Each case starts from an empty strip with the switch preset and the history cleared,
        // which leaves the add as the only step to undo.
        empty_strip();
        page().set_param_normalized ("fx1_on", c.on_before ? 1.0f : 0.0f);
        model->get_state_tree();
        undo().clearUndoHistory();

        row_named (rows_of (page().make_add_module_menu()), "EQ")->action();
        EXPECT_TRUE (page().is_param_on ("fx1_on"));
        EXPECT_EQ (state_order().size(), 1);
        EXPECT_EQ (last_step_name(), "Add module");

        model->get_state_tree();
        // One undo has to take back both parts. When the switch was off before, it goes off again
        // with the module; when it was on, it stays on.
        undo().undo();
        EXPECT_EQ (page().is_param_on ("fx1_on"), c.on_before);
        EXPECT_EQ (state_order().size(), 0);
        EXPECT_EQ (row(), state_order());
    }
}

TEST_F (ModuleStrip, ThePlusHidesWhenFiveModulesFillTheRowAndReturnsAfterARemoval)
{
    auto& plus = *strip_widget().get_plus_button();
    // Four modules leave one place, so the plus still shows. The fifth fills the row and hides it,
    // and removing one brings it back.
    for (auto* name : { "REVERB", "DELAY", "CHORUS", "GAIN" })
        add (name);
    EXPECT_TRUE (plus.isVisible());

    add ("EQ");
    EXPECT_EQ (row().size(), 5);
    EXPECT_FALSE (plus.isVisible());

    strip->remove_module (strip->tree.getChild (2), true);
    EXPECT_TRUE (plus.isVisible());
    EXPECT_EQ (row(), state_order());
}

/** After every kind of strip edit, the row shows the state's modules in the state's order. */
TEST_F (ModuleStrip, TheRowFollowsTheStateThroughEveryEdit)
{
    struct Step
    {
        const char* what;
        std::function<void()> run;
    };
    // The steps build on each other, so their order matters. From R, D, C the swap gives D, R, C;
    // undo and redo go back and forth; the swap with place 7 is refused; the removal leaves D, C
    // until it is undone; the exchange puts GAIN in DELAY's place. After each step only the
    // agreement between row and state is checked.
    const std::vector<Step> steps {
        { "add",
          [this] {
        add ("REVERB");
        add ("DELAY");
        add ("CHORUS");
         } },
        { "swap", [this] { strip_widget()._on_item_changed_order.emit (1, 0); } },
        { "undo swap", [this] { undo().undo(); } },
        { "redo swap", [this] { undo().redo(); } },
        { "refused swap", [this] { strip->swap_modules (0, 7, true); } },
        { "remove", [this] { strip->remove_module (strip->tree.getChild (1), true); } },
        { "undo remove", [this] { undo().undo(); } },
        { "exchange", [this] { BlockWidget::exchange_module (*strip, &undo(), state_order()[0], *block_named ("GAIN")); } },
        { "undo exchange", [this] { undo().undo(); } },
        { "remove all",
          [this] {
        // Opens a new step for the removal, so that the undo that follows takes back nothing
        // older.
        undo().beginNewTransaction();
        model->remove_all_modules ("fx1");
         } },
        { "undo remove all", [this] { undo().undo(); } },
        };

    for (const auto& step : steps)
    {
        step.run();
        EXPECT_EQ (row(), state_order()) << step.what;
    }
}

TEST_F (ModuleStrip, ADragOntoTheFirstSwapsInOneNamedStepAndARefusedOneChangesNothing)
{
    add ("REVERB");
    add ("DELAY");
    add ("CHORUS");
    const auto before = state_order();

    // The same signal a drag raises: the item at position 1 moves to position 0.
    strip_widget()._on_item_changed_order.emit (1, 0);
    EXPECT_EQ (state_order(), strings ({ before[1], before[0], before[2] }));
    EXPECT_EQ (row(), state_order());
    EXPECT_EQ (last_step_name(), "Swap Modules 1 and 0 in fx1");

    undo().undo();
    EXPECT_EQ (state_order(), before);
    EXPECT_EQ (row(), before);

    // The undo above has left a step that can be redone, and a new edit would discard it.
    // Comparing the undo name and the redo flag therefore shows whether a refused drag touched the
    // history.
    const auto next_undo = undo().getUndoDescription();
    const bool could_redo = undo().canRedo();
    // Position 9 lies beyond the three modules, so the swap is refused.
    strip_widget()._on_item_changed_order.emit (2, 9);
    EXPECT_EQ (state_order(), before);
    EXPECT_EQ (row(), before);
    EXPECT_EQ (undo().getUndoDescription(), next_undo);
    EXPECT_EQ (undo().canRedo(), could_redo);
}

TEST_F (ModuleStrip, ADragOutTakesTheModuleAndItsModulationsInOneStepThatUndoRestores)
{
    add ("REVERB");
    add ("DELAY");
    add ("CHORUS");
    const auto before = state_order();
    auto delay = block_named ("DELAY");
    const auto target = delay->get_param_shared (0)->def.id;
    // The modulation targets the first parameter of DELAY, the module to be dragged out. The
    // history is then cleared, so the single undo below can take back only the drag.
    model->modulation_registry->add_modulation ("MAC_1", target, 0.5f);
    model->get_state_tree();
    undo().clearUndoHistory();
    ASSERT_TRUE (model->modulation_registry->has_modulation ("MAC_1", target));

    // Position 1 is DELAY. Its modulation must leave with it, and the one undo has to bring back
    // both the module in its place and the modulation.
    strip_widget()._on_item_dragged_out.emit (1);
    EXPECT_EQ (state_order(), strings ({ before[0], before[2] }));
    EXPECT_EQ (row(), state_order());
    EXPECT_FALSE (model->modulation_registry->has_modulation ("MAC_1", target));

    undo().undo();
    EXPECT_EQ (state_order(), before);
    EXPECT_EQ (row(), before);
    EXPECT_TRUE (model->modulation_registry->has_modulation ("MAC_1", target));
}

// Makes a single right press, without dragging, at (2, 2) inside the component. The component is
// given both as the receiver and as the origin, so the handler sees a press made on that control.
juce::MouseEvent right_press_on (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 2.0f, 2.0f },
                             juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             now, { 2.0f, 2.0f }, now, 1, false);
}

TEST_F (ModuleStrip, ARightPressOnTheFrameOffersRemoveAndOnADialOrChoiceNothing)
{
    add ("REVERB");
    add ("DELAY");
    auto* module = module_at (1);
    ASSERT_NE (module, nullptr);

    struct Case
    {
        const char* id;
        bool offers_remove;
    };
    for (auto c : { Case { "p_0", false }, Case { "s_0", false }, Case { "block_name", false }, Case { "frame", true } })
    {
        auto* target = module->kit->find_component (c.id);
        ASSERT_NE (target, nullptr) << c.id;
        // Reset for each case, because last_menu keeps the previous menu when a press opens none.
        menus = 0;
        module->observer.mouse_down.emit (right_press_on (*target));
        const auto rows = rows_of (last_menu);
        // The count is tested first: with no new menu the rows may be old ones. rows[0] is read
        // only once the size is known to be 1.
        EXPECT_EQ (menus == 1 && rows.size() == 1 && rows[0].text == "REMOVE", c.offers_remove) << c.id;
    }

    // REMOVE finds the module again when it runs.
    module->observer.mouse_down.emit (right_press_on (*module->kit->find_component ("frame")));
    // The action is copied out of the temporary list, so it can run after that list is gone.
    auto remove = rows_of (last_menu)[0].action;
    remove();
    EXPECT_EQ (state_order().size(), 1);
    EXPECT_EQ (row(), state_order());
    EXPECT_EQ (last_step_name(), "Remove Module " + block_named ("DELAY")->instance_id + " from fx1");
    undo().undo();
    EXPECT_EQ (row(), state_order());
}

//==================================================================================================
TEST_F (ModuleStrip, TheModuleMenuOffersTheSwapsTheChainAllows)
{
    add ("REVERB");
    add ("DELAY");
    add ("CHORUS");

    struct Case
    {
        int index;
        bool left;
        bool right;
    };
    for (auto c : { Case { 0, false, true }, Case { 1, true, true }, Case { 2, true, false } })
    {
        // Passing false asks for the module's full menu; with true the menu holds the presets
        // only.
        const auto rows = rows_of (module_at (c.index)->make_burger_menu (false));
        // With three movable modules, the first has no left neighbour and the last no right one.
        // The swap rows are greyed there rather than left out.
        EXPECT_EQ (row_named (rows, "SWAP WITH LEFT MODULE")->enabled, c.left) << c.index;
        EXPECT_EQ (row_named (rows, "SWAP WITH RIGHT MODULE")->enabled, c.right) << c.index;
        EXPECT_NE (row_named (rows, "EXCHANGE MODULE"), nullptr);
        EXPECT_NE (row_named (rows, "SAVE MODULE PRESET AS ... "), nullptr);
    }

    const auto before = state_order();
    row_named (rows_of (module_at (1)->make_burger_menu (false)), "SWAP WITH LEFT MODULE")->action();
    EXPECT_EQ (state_order(), strings ({ before[1], before[0], before[2] }));
    EXPECT_EQ (row(), state_order());
    EXPECT_EQ (last_step_name(), "Swap Modules 1 and 0 in fx1");
}

TEST_F (ModuleStrip, AnExchangeKeepsThePlaceInOneStepAndLeavesTheSectionSwitchAlone)
{
    add ("REVERB");
    add ("DELAY");
    add ("CHORUS");
    // Adding a module switches the section on, as another test shows. An exchange must not, so the
    // switch is off beforehand and has to stay off.
    page().set_param_normalized ("fx1_on", 0.0f);
    model->get_state_tree();
    undo().clearUndoHistory();
    const auto before = state_order();

    // The menu and its rows are kept in named variables, because exchange points into rows and its
    // submenu is read from there.
    const auto menu = module_at (1)->make_burger_menu (false);
    const auto rows = rows_of (menu);
    const auto* exchange = row_named (rows, "EXCHANGE MODULE");
    ASSERT_NE (exchange, nullptr);
    ASSERT_NE (exchange->sub, nullptr);
    row_named (rows_of (*exchange->sub), "PHASER")->action();

    // The new module takes the middle place and its neighbours stay where they were.
    EXPECT_EQ (state_order(), strings ({ before[0], block_named ("PHASER")->instance_id, before[2] }));
    EXPECT_EQ (row(), state_order());
    EXPECT_FALSE (page().is_param_on ("fx1_on"));
    model->get_state_tree();
    EXPECT_EQ (last_step_name(), "Exchange module ");

    undo().undo();
    EXPECT_EQ (state_order(), before);
    EXPECT_EQ (row(), before);
}

TEST_F (ModuleStrip, AMenuActionOfARemovedModuleDoesNothing)
{
    add ("REVERB");
    add ("DELAY");
    // The menu is made while the module exists and its actions run after the module has gone. Each
    // action therefore has to cope with a missing module, and may not fall on the one that
    // remains.
    const auto menu = module_at (1)->make_burger_menu (false);
    const auto rows = rows_of (menu);
    undo().beginNewTransaction();
    strip->remove_module (strip->tree.getChild (1), true);
    const auto after = state_order();

    for (auto* item : { "SWAP WITH LEFT MODULE", "REMOVE MODULE", "RESET TO DEFAULTS", "SAVE MODULE PRESET AS ... " })
        row_named (rows, item)->action();
    row_named (rows_of (*row_named (rows, "EXCHANGE MODULE")->sub), "GAIN")->action();

    EXPECT_EQ (state_order(), after);
    EXPECT_EQ (row(), after);
}

TEST_F (ModuleStrip, ResetIsOneStepAndSaveProposesAFreeNameAndWritesTheUserFile)
{
    add ("DELAY");
    auto* module = module_at (0);
    auto delay = block_named ("DELAY");
    auto param = delay->get_param_shared (0);
    const float default01 = param->def.default01;
    // Picks a value at least 0.4 away from the default on either side, so a reset that does
    // nothing cannot pass.
    const float changed = default01 < 0.5f ? 0.9f : 0.1f;
    param->set_value01 (changed);
    model->get_state_tree();
    undo().clearUndoHistory();

    row_named (rows_of (module->make_burger_menu (false)), "RESET TO DEFAULTS")->action();
    EXPECT_NEAR (param->get_value01(), default01, 1e-6);
    model->get_state_tree();
    EXPECT_EQ (last_step_name(), "Reset module " + delay->module_id + " " + delay->instance_id);
    undo().undo();
    EXPECT_NEAR (param->get_value01(), changed, 1e-6);
    // The history was cleared before the reset. If one undo empties it, the reset was a single
    // step.
    EXPECT_FALSE (undo().canUndo());
    undo().redo();
    EXPECT_NEAR (param->get_value01(), default01, 1e-6);

    // Ticks: nothing unless a preset equals the present values.
    for (const auto& row : rows_of (module->make_burger_menu (false)))
        EXPECT_FALSE (row.ticked) << row.text;

    juce::StringArray proposals;
    // Stands in for the name dialog: it records the proposed name and accepts it at once. It
    // captures a local by reference; the fixture's destructor clears it.
    BlockWidget::name_alert_seam() = [&proposals] (auto, auto, const juce::String& proposed, auto on_ok) {
        proposals.add (proposed);
        on_ok (proposed);
    };

    // Saves twice on purpose. The first save takes the name DELAY, so the second has to propose
    // DELAY 2.
    row_named (rows_of (module->make_burger_menu (false)), "SAVE MODULE PRESET AS ... ")->action();
    row_named (rows_of (module->make_burger_menu (false)), "SAVE MODULE PRESET AS ... ")->action();
    EXPECT_EQ (proposals, strings ({ "DELAY", "DELAY 2" }));
    EXPECT_TRUE (module->presets.get_user_file().existsAsFile());

    // Both user presets equal the present values: the first one is ticked, once.
    const auto rows = rows_of (module->make_burger_menu (false));
    ASSERT_NE (row_named (rows, "USER PRESETS"), nullptr);
    EXPECT_TRUE (row_named (rows, "DELAY")->ticked);
    EXPECT_FALSE (row_named (rows, "DELAY 2")->ticked);

    // Moves the parameter away from the saved value. Both presets were stored after the redo, so
    // loading DELAY 2 has to bring the default back.
    param->set_value01 (changed);
    model->get_state_tree();
    row_named (rows_of (module->make_burger_menu (false)), "DELAY 2")->action();
    model->get_state_tree();
    EXPECT_NEAR (param->get_value01(), default01, 1e-6);
    EXPECT_EQ (last_step_name(), "Load user preset: DELAY 2");
}

/** A block kind without a table of its own: its parameters are lent by the test. */
struct TestBlock : VoiceBlock
{
    using VoiceBlock::VoiceBlock;
    // Both tables are empty, so the block relies on the parameter ids handed to its constructor.
    ParamSpecList get_param_defs() const override { return {}; }
    ExtraProperties get_extra_properties() const override { return {}; }
};

/** A block of the test's own making in the live chain, on parameters of a catalogue block. */
std::shared_ptr<VoiceBlock> make_test_block (BlockChain& chain, const VoiceBlock& donor, int specific, int generic,
                                             int sort_order, bool with_on_switch)
{
    // Borrows the donor's parameters in order: the first ones become smoothed controls and the
    // next ones switches. With 3 and 1, p_0 to p_2 are the donor's parameters 0 to 2 and s_0 is
    // its parameter 3. The donor must have at least that many.
    juce::StringArray smoothed, switches;
    for (int i = 0; i < specific; ++i)
        smoothed.add (donor.get_param_shared (i)->def.id);
    for (int j = 0; j < generic; ++j)
        switches.add (donor.get_param_shared (specific + j)->def.id);

    auto block = std::make_shared<TestBlock> ("fx1_TestBlock_1", "TestBlock", "TestBlock", "TEST", "TEST", 1, sort_order,
                                              "A test block.", -1, with_on_switch ? donor.on_param->def.id : juce::String(),
                                              smoothed, switches, donor.context);
    // The block joins the live chain and stays there, so a test that makes several with this same
    // id has to take each out again.
    chain.add_block_instance (block, "UTILS");
    return block;
}

TEST_F (ModuleStrip, AModuleFixedToTheRightEndIsNotExchangedAndNotSwappedPast)
{
    add ("REVERB");
    add ("DELAY");
    // A sort order of 1000 places the block among those fixed to the right end; an order of 10
    // would leave it in the middle.
    auto fixed = make_test_block (*strip->chain, *block_named ("REVERB"), 1, 1, 1000, true);
    strip->add_module (*fixed);
    ASSERT_EQ (state_order(), strings ({ block_named ("REVERB")->instance_id, block_named ("DELAY")->instance_id, "TestBlock" }));
    EXPECT_EQ (row(), state_order());
    EXPECT_EQ (strip_widget().count_right_fixed(), 1);

    // DELAY is movable, yet its right neighbour is fixed, so only that swap is greyed and an
    // exchange is still offered.
    const auto middle = rows_of (module_at (1)->make_burger_menu (false));
    EXPECT_FALSE (row_named (middle, "SWAP WITH RIGHT MODULE")->enabled);
    EXPECT_NE (row_named (middle, "EXCHANGE MODULE"), nullptr);

    const auto right = rows_of (module_at (2)->make_burger_menu (false));
    EXPECT_FALSE (row_named (right, "SWAP WITH LEFT MODULE")->enabled);
    // Absent rather than greyed: a fixed module's menu has no exchange row at all.
    EXPECT_EQ (row_named (right, "EXCHANGE MODULE"), nullptr);
}

//==================================================================================================
TEST_F (ModuleStrip, AClickOnTheNameTogglesTheModuleAndGreysIt)
{
    add ("REVERB");
    auto* module = module_at (0);
    auto reverb = block_named ("REVERB");
    auto* name = as_layoutable (module->kit->find_component ("block_name"));
    ASSERT_NE (name, nullptr);
    ASSERT_TRUE (reverb->is_on_param_on());
    EXPECT_FALSE (module->greyed_out);

    // Emits the name's click signal directly. The greying is checked with no message pumping in
    // between, so it has to follow the parameter at once.
    name->observer._on_left_mouse_up_without_dragging.emit();
    EXPECT_FALSE (reverb->is_on_param_on());
    EXPECT_TRUE (module->greyed_out);

    name->observer._on_left_mouse_up_without_dragging.emit();
    EXPECT_TRUE (reverb->is_on_param_on());
    EXPECT_FALSE (module->greyed_out);
}

TEST_F (ModuleStrip, TheLineTurnsTheClipColourWhileTheBlockClipsRecently)
{
    add ("GAIN");
    auto* module = module_at (0);
    auto gain = block_named ("GAIN");
    ASSERT_NE (module->line, nullptr);
    // Copies the text, so it still holds the ordinary colour after the tick has changed the
    // parameter.
    const auto normal = *module->line->string_params["frame_clr"];

    struct Case
    {
        std::int64_t samples_since_clip;
        bool red;
    };
    // The limit is 10000 samples since the last clip: 9999 still shows the clip colour and 10000
    // does not. The jump back to 5 checks that the line can turn again after it has recovered.
    for (auto c : { Case { 0, true }, Case { 9999, true }, Case { 10000, false }, Case { 5, true }, Case { 100000, false } })
    {
        gain->clip_counter.store (c.samples_since_clip);
        // Called directly because the line takes its colour on the module's tick.
        module->timerCallback();
        EXPECT_EQ (*module->line->string_params["frame_clr"], c.red ? juce::String ("block_clip_clr") : normal)
            << c.samples_since_clip;
    }
}

//==================================================================================================
TEST_F (ModuleStrip, TheLayoutIsTheOverrideElseTheBlocksOwnElseTheGenericOne)
{
    BlockWidgetFactory factory (strip->chain);
    auto delay = block_named ("DELAY");
    auto donor = block_named ("REVERB");
    // Two smoothed parameters and no layout of its own: the generic layout is chosen by that
    // count, giving GenericBlockWidget_2.
    auto plain = make_test_block (*strip->chain, *donor, 2, 1, 10, true);

    EXPECT_EQ (factory.get_uikit_name (*delay), delay->get_widget_name());
    EXPECT_EQ (factory.get_uikit_name (*plain), "GenericBlockWidget_2");

    // Overrides are keyed by type id and win in both cases, over DELAY's own layout and over the
    // generic choice.
    factory.layout_overrides[delay->type_id] = "GenericBlockWidget_4";
    factory.layout_overrides[plain->type_id] = "GainBlock";
    EXPECT_EQ (factory.get_uikit_name (*delay), "GenericBlockWidget_4");
    EXPECT_EQ (factory.get_uikit_name (*plain), "GainBlock");
}

TEST_F (ModuleStrip, AGenericLayoutBindsTheSpecificAndGenericParametersAndHidesTheRest)
{
    auto factory = std::make_shared<BlockWidgetFactory> (strip->chain);
    auto donor = block_named ("REVERB");
    ASSERT_GE (donor->params.size(), 4u);
    // Three smoothed parameters and one switch take the donor's first four, which is why at least
    // four are required above.
    auto block = make_test_block (*strip->chain, *donor, 3, 1, 10, true);

    std::unique_ptr<BlockWidget> widget (factory->create_widget (ui(), block->to_tree()));
    ASSERT_NE (widget, nullptr);
    EXPECT_EQ (widget->layout_name, "GenericBlockWidget_3");

    // A kit that lost one of these ids fails here by name, not by a null dereference.
    auto synced = [&] (const juce::String& id) -> std::shared_ptr<PluginParam> {
        auto* syncable = dynamic_cast<Syncable*> (widget->kit->find_component (id));
        EXPECT_NE (syncable, nullptr) << id << " is missing or binds nothing";
        return syncable != nullptr ? syncable->get_synced_param() : nullptr;
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (synced ("p_" + juce::String (i)), block->get_param_shared (i)) << i;

    EXPECT_EQ (synced ("s_0"), block->get_param_shared (3));

    struct Case
    {
        const char* id;
        bool visible;
    };
    // The generic layout has more switches than this block needs. s_1 and s_2 exist in the kit but
    // have no parameter, so they must be hidden and not left as dead controls.
    for (auto c : { Case { "s_0", true }, Case { "s_1", false }, Case { "s_2", false }, Case { "p_2", true } })
    {
        auto* component = widget->kit->find_component (c.id);
        ASSERT_NE (component, nullptr) << c.id;
        EXPECT_EQ (component->isVisible(), c.visible) << c.id;
    }
}

TEST_F (ModuleStrip, AMissingOnSwitchIsLoggedAndLinksNoGreyOut)
{
    auto factory = std::make_shared<BlockWidgetFactory> (strip->chain);
    auto block = block_named ("REVERB");
    // This layout has no is_on control, so the binding of the on switch has to fail in a way the
    // log shows.
    factory->layout_overrides[block->type_id] = "DryWetBlock";
    // The log has been running since the fixture was built, so only an increase from this count
    // belongs to the widget below.
    const int before = log.count_containing ("uikit is_on failed");

    std::unique_ptr<BlockWidget> widget (factory->create_widget (ui(), block->to_tree()));
    ASSERT_NE (widget, nullptr);
    EXPECT_GT (log.count_containing ("uikit is_on failed"), before);

    // Without an on switch in the kit nothing links the block's on parameter to the greying, so
    // switching it off leaves the widget as it was.
    page().set_param_normalized (block->on_param->def.id, 0.0f);
    EXPECT_FALSE (widget->greyed_out);
}

TEST_F (ModuleStrip, FixedModulesGetTheirAccentAndTheRightFixedOneCannotBeDragged)
{
    auto factory = std::make_shared<BlockWidgetFactory> (strip->chain);
    auto donor = block_named ("REVERB");

    struct Case
    {
        int sort_order;
        const char* accent;
        bool draggable;
    };
    // The sort order decides the group: -5 is fixed left, 10 is movable and 1000 is fixed right.
    // Each group has its own accent colour, and only the movable one can be dragged.
    for (auto c :
         { Case { -5, "block_left_acc", false }, Case { 10, "block_acc", true }, Case { 1000, "block_right_acc", false } })
    {
        auto block = make_test_block (*strip->chain, *donor, 1, 1, c.sort_order, true);
        std::unique_ptr<BlockWidget> widget (factory->create_widget (ui(), block->to_tree()));
        ASSERT_NE (widget, nullptr);
        EXPECT_EQ (*widget->line->string_params["frame_clr"], c.accent) << c.sort_order;
        EXPECT_EQ (widget->draggable, c.draggable) << c.sort_order;
        EXPECT_EQ (widget->allows_parent_drag(), c.draggable) << c.sort_order;

        // Takes back what make_test_block() added to the chain, the block and its category entry.
        // The next pass adds a block with the same id and needs the chain as it was.
        strip->chain->instances.pop_back();
        strip->chain->categories.remove (strip->chain->categories.size() - 1);
    }
}

//==================================================================================================
/** A module layout with the optional preset controls in its header, added to the editor's
    layout text for the test. */
void add_preset_control_layout (PluginUi& editor)
{
    // The ids after the equals signs are those the module looks up: prev_preset, preset_name and
    // next_preset are the optional ones. Indentation gives the nesting.
    const juce::String text ("NL=PresetBlockTest\r\n"
                             "    VL=frame\r\n"
                             "        HL H=1\r\n"
                             "            Power=is_on\r\n"
                             "            Label=block_name\r\n"
                             "            Burger=burger\r\n"
                             "            PrevBtn=prev_preset\r\n"
                             "            Label=preset_name W=3\r\n"
                             "            NextBtn=next_preset\r\n"
                             "        HL=line frame_type=\"fill\" frame_clr=\"block_acc\"\r\n"
                             "        HL H=4\r\n"
                             "            Slider=p_0\r\n"
                             "            Slider=p_1\r\n"
                             "            Slider=p_2\r\n"
                             "            Slider=p_3\r\n");
    // The stream reads the text without copying it, so the string has to outlive the stream.
    juce::MemoryInputStream input (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    bool clean = false;
    // The lines join those the editor's reader already holds, so this has to run before a widget
    // asks for the layout by name.
    editor.layout_reader->lines.addArray (LayoutReader::read_description (input, clean));
    // An assertion in a helper ends only the helper; the calling test goes on, marked as failed.
    ASSERT_TRUE (clean);
}

TEST_F (ModuleStrip, PresetControlsMarkChangedValuesAndStepAroundFactoryThenUserPresets)
{
    add_preset_control_layout (ui());
    auto gain = block_named ("GAIN");
    auto level = gain->get_param_shared (0);
    const auto at = [&] (float v) { level->set_value01 (v); };

    // The factory list is written as a user list first, then moved to the factory's place.
    {
        // Saves F1 at 0.2 and F2 at 0.4 as user presets, then moves the file into the factory's
        // place. That leaves no user file, so the next block starts a new list with U1 at 0.6 and
        // U2 at 0.8.
        BlockPresets maker (gain->type_id);
        at (0.2f);
        maker.add_user_preset (gain->make_block_preset ("F1"));
        at (0.4f);
        maker.add_user_preset (gain->make_block_preset ("F2"));
        maker.get_factory_file().getParentDirectory().createDirectory();
        ASSERT_TRUE (maker.get_user_file().moveFileTo (maker.get_factory_file()));
    }
    {
        BlockPresets maker (gain->type_id);
        at (0.6f);
        maker.add_user_preset (gain->make_block_preset ("U1"));
        at (0.8f);
        maker.add_user_preset (gain->make_block_preset ("U2"));
    }

    // Set on the page's own factory, and before the module is added, because the layout is chosen
    // when the widget is made.
    page().factory->layout_overrides[gain->type_id] = "PresetBlockTest";
    add ("GAIN");
    auto* module = module_at (0);
    ASSERT_NE (module, nullptr);
    ASSERT_TRUE (module->has_preset_label());
    auto* label = dynamic_cast<TextLabel*> (module->kit->find_component ("preset_name"));

    // Values of no stored preset: the name with a star.
    at (0.33f);
    module->update_preset_name();
    EXPECT_EQ (label->text, "DEFAULT*");

    struct Step
    {
        bool forward;
        const char* name;
        float value;
    };
    // Starts on the last preset, so the first step forward has to wrap round.
    model->plugin_state->set_module_preset_name (gain->module_id, "U2", false);
    at (0.8f);
    // The ring is F1, F2, U1, U2. From U2, forward goes to F1 and then F2; backward goes to F1,
    // wraps to U2 and ends on U1. Each step must change both the label and the level.
    for (auto step : { Step { true, "F1", 0.2f }, Step { true, "F2", 0.4f }, Step { false, "F1", 0.2f },
                       Step { false, "U2", 0.8f }, Step { false, "U1", 0.6f } })
    {
        module->step_preset (step.forward);
        EXPECT_EQ (label->text, step.name);
        EXPECT_NEAR (level->get_value01(), step.value, 1e-3) << step.name;
    }

    // Equal values in a factory and a user preset: only the factory item is ticked.
    {
        BlockPresets maker (gain->type_id);
        // U3 is stored with the same level as F1, 0.2, so both match the present values and only
        // one tick may show.
        at (0.2f);
        maker.load();
        maker.add_user_preset (gain->make_block_preset ("U3"));
    }
    const auto rows = rows_of (module->make_burger_menu (true));
    EXPECT_TRUE (row_named (rows, "F1")->ticked);
    EXPECT_FALSE (row_named (rows, "U3")->ticked);
    EXPECT_EQ (row_named (rows, "SWAP WITH LEFT MODULE"), nullptr) << "the name's menu holds the presets only";
}

//==================================================================================================
/** The FX section's sub-presets bring their modules but never the section's on switch: by the
    next, previous and random buttons and by the section menu. */
TEST_F (ModuleStrip, FxSubPresetsBringTheirModulesButNeverTheSectionSwitch)
{
    add ("REVERB");
    add ("DELAY");
    // The sub-preset is saved with the section on. The cases below load it with the section off,
    // so a load that brought the switch along would turn it on and fail.
    page().set_param_normalized ("fx1_on", 1.0f);
    ASSERT_TRUE (page().sections->save_sub_preset ("FX1", "TWO", [] (const juce::String&) {}));
    const auto saved = state_order();

    struct Case
    {
        const char* how;
        std::function<void()> load;
    };
    const std::vector<Case> cases {
        { "next", [this] { page().load_next_fx_preset(); } },
        { "previous", [this] { page().load_prev_fx_preset(); } },
        { "random", [this] { page().load_random_fx_preset(); } },
        { "menu",
          [this] {
        menus = 0;
        page().show_fx_menu();
        ASSERT_EQ (menus, 1);
        const auto rows = rows_of (last_menu);
        ASSERT_NE (row_named (rows, "TWO"), nullptr);
        row_named (rows, "TWO")->action();
         } },
        };

    for (const auto& c : cases)
    {
        // Starts each case from another module with the switch off, so neither the right modules
        // nor the right switch can be left over from the case before.
        empty_strip();
        add ("GAIN");
        page().set_param_normalized ("fx1_on", 0.0f);

        c.load();
        EXPECT_EQ (state_order(), saved) << c.how;
        EXPECT_EQ (row(), state_order()) << c.how;
        EXPECT_FALSE (page().is_param_on ("fx1_on")) << c.how;
    }

    EXPECT_EQ (page().section_keep_ids, strings ({ "fx1_on" }));

    // The menu's REMOVE ALL MODULES empties the row with the state.
    page().show_fx_menu();
    // The menu is caught again for this action; the rows used by the menu case belonged to an
    // earlier popup.
    row_named (rows_of (last_menu), "REMOVE ALL MODULES")->action();
    EXPECT_EQ (state_order().size(), 0);
    EXPECT_EQ (row(), state_order());
    EXPECT_FALSE (page().is_param_on ("fx1_on"));
}

//==================================================================================================
/** A module preset the editor cannot save or load reaches the user's message line. */
TEST_F (ModuleStrip, AFailedModulePresetSaveOrLoadIsShownOnTheMessageLine)
{
    add ("DELAY");
    auto* module = module_at (0);
    ASSERT_NE (module, nullptr);
    auto& messages = *model->state->user_message;

    // Accepts each save under the fixed name KEEP, whatever name is proposed.
    BlockWidget::name_alert_seam() = [] (auto, auto, auto, auto on_ok) { on_ok ("KEEP"); };
    row_named (rows_of (module->make_burger_menu (false)), "SAVE MODULE PRESET AS ... ")->action();
    // The first save has to succeed, because it makes the file that the cases below damage and
    // then delete.
    ASSERT_TRUE (messages.error.isEmpty()) << messages.error;
    const auto user_file = module->presets.get_user_file();

    struct Case
    {
        const char* what;
        std::function<void()> run;
        const char* shown;
    };

    const Case cases[] = {
        { "save over a damaged file",
          [&] {
              // An extra comma after the first bracket breaks the file's syntax and leaves the
              // rest in place, so the save meets a file that exists but cannot be read.
              user_file.replaceWithText (user_file.loadFileAsString().replaceFirstOccurrenceOf ("[", "[,"));
              row_named (rows_of (module->make_burger_menu (false)), "SAVE MODULE PRESET AS ... ")->action();
          },
          "could not be read" },
        { "load of a preset gone from the file",
          [&] {
              // Loads by name after the file is gone, as when a menu still lists a preset that no
              // longer exists.
              user_file.deleteFile();
              module->load_user_preset ("KEEP");
          },
          "Can't load the module preset KEEP" },
    };

    for (const auto& c : cases)
    {
        // Cleared for each case, so the message found afterwards was put there by that case.
        messages.error.clear();
        c.run();
        EXPECT_TRUE (messages.error.contains (c.shown)) << c.what << ": " << messages.error;
    }
}

} // namespace
} // namespace tessaron

namespace tessaron
{
namespace
{

//==================================================================================================
// The displays a module's layout names beside its controls, made for the block by the interface.

/** Where a line drawn from left to right crosses the middle of the width. */
float height_at_middle (const juce::Path& line, float width)
{
    // Splits the path into straight pieces and interpolates on the first one that spans the
    // middle. At width 240, a piece from (100, 50) to (140, 30) gives 50 - 20 x 0.5 = 40 at x =
    // 120. Vertical pieces are passed over, as they would divide by zero. When no piece spans the
    // middle the result is -1.
    const float x = width * 0.5f;
    for (juce::PathFlatteningIterator it (line); it.next();)
        if (it.x1 <= x && x <= it.x2 && it.x2 > it.x1)
            return it.y1 + (it.y2 - it.y1) * (x - it.x1) / (it.x2 - it.x1);
    return -1.0f;
}

TEST_F (ModuleStrip, EveryShapingStripsCurveModuleDrawsItsOwnCurveAndTheAmountModuleBuildsCleanly)
{
    for (size_t s = 0; s < model->exp_chains.size(); ++s)
    {
        auto chain = model->exp_chains[s];
        auto factory = std::make_shared<BlockWidgetFactory> (chain);
        ASSERT_EQ (chain->instances.size(), 2u);
        auto curve_block = chain->instances[0];
        const auto where = curve_block->module_id;

        std::unique_ptr<BlockWidget> curve_module (factory->create_widget (ui(), curve_block->to_tree()));
        std::unique_ptr<BlockWidget> amount_module (factory->create_widget (ui(), chain->instances[1]->to_tree()));
        ASSERT_NE (curve_module, nullptr) << where;
        ASSERT_NE (amount_module, nullptr) << where;
        // The widget is not inside the editor, so it gets a size here; the layout needs one to
        // place the display.
        curve_module->setBounds (0, 0, 240, 360);

        auto* display = dynamic_cast<CurveMapWidget*> (curve_module->kit->find_component ("curve_display"));
        ASSERT_NE (display, nullptr) << where;
        EXPECT_EQ (display->getParentComponent() != nullptr && display->getWidth() > 20, true)
            << where << ": placed by the layout";
        EXPECT_EQ (display->param.get(), curve_block->get_param_shared (0).get()) << where;

        // Curve +0.5 (normalised 0.625): the line bulges towards the top left, its middle above the centre.
        curve_block->get_param (0).value->set_value01_now (0.625f);
        // The display follows the parameter through the message loop, so the test waits for the
        // value before it measures the line.
        ASSERT_TRUE (test::pump_until ([&] { return display->shown_value == 0.5f; }, 3000))
            << where << ": waited for the display to show the curve at +0.5, it shows " << display->shown_value;
        // The exponent is 2^-0.5 = 0.707, and 0.5^0.707 is about 0.613. The line should therefore
        // cross the middle at about 0.387 of the height from the top, where a straight one would
        // be at 0.5. Two pixels are allowed.
        EXPECT_NEAR (height_at_middle (display->make_line(), (float) display->getWidth()),
                     (float) display->getHeight() * (1.0f - std::pow (0.5f, std::pow (2.0f, -0.5f))), 2.0f)
            << where << ": y = t^0.707 at the middle";

        // Another strip's curve moves: this display stays.
        auto other = model->exp_chains[(s + 1) % model->exp_chains.size()]->instances[0];
        other->get_param (0).value->set_value01_now (0.25f);
        // Nothing is expected to change, so there is no condition to wait for. The pause gives a
        // display linked to the wrong strip time to show it.
        test::pump_messages (200);
        EXPECT_EQ (display->shown_value, 0.5f) << where;
        // Puts both curves back to the middle, so that the next pass starts from a value other
        // than the one it waits for.
        other->get_param (0).value->set_value01_now (0.5f);
        curve_block->get_param (0).value->set_value01_now (0.5f);
    }

    EXPECT_EQ (log.count_containing (" failed"), 0);
}

TEST_F (ModuleStrip, LoopholesGridLightsTheRowsWhoseWindowsPlayAndGoesDarkAfterAClear)
{
    add ("LOOPHOLE");
    auto* module = module_at (0);
    ASSERT_NE (module, nullptr);
    auto* grid = dynamic_cast<LooperMatrix*> (module->kit->find_component ("matrix"));
    ASSERT_NE (grid, nullptr);
    EXPECT_TRUE (grid->getParentComponent() != nullptr && grid->getWidth() > 0 && grid->getHeight() > 0)
        << "placed by the layout";
    EXPECT_EQ (log.count_containing (" failed"), 0);

    auto block = block_named ("LOOPHOLE");
    block->get_param (0).value->set_value01_now (1.0f); // dense: windows open often
    block->get_param (1).value->set_value01_now (1.0f); // loops keep circulating
    // The section's switch is turned on as well as the module's controls being set, since the
    // sound goes through the whole strip.
    model->param_registry->get_param ("fx1_on")->value->set_value01_now (1.0f);
    strip->chain->prepare (48000.0);

    // A cell of zero or more counts as a lit dot and a negative one as dark.
    const auto lit_rows = [grid] {
        int lit = 0;
        for (int cell : *grid->cells)
            lit += cell >= 0 ? 1 : 0;
        return lit;
    };
    EXPECT_EQ (lit_rows(), 0);

    // Two seconds of a steady tone through the strip: some line pairs open their windows.
    std::vector<float> l (32), r (32);
    // At 48 kHz, 3000 blocks of 32 samples are 96000 samples, or two seconds. The loop stops as
    // soon as a row lights.
    for (int k = 0; k < 3000 && lit_rows() == 0; ++k)
    {
        // Filled again for every block, so the input stays the same whatever the strip has written
        // into the buffers.
        std::fill (l.begin(), l.end(), 0.5f);
        std::fill (r.begin(), r.end(), 0.5f);
        auto io = StereoBuffer::view (l.data(), r.data(), 32);
        strip->chain->process (io, 32, 1.0f);
        // The message loop runs for 60 ms after every 100 blocks, so that work due on the message
        // thread gets its turn while the sound goes on.
        if (k % 100 == 99)
            test::pump_messages (60);
    }
    ASSERT_GT (lit_rows(), 0) << "waited two seconds of sound for a lit row";
    EXPECT_EQ (grid->cells->size(), grid->rows);

    // A block is processed after the request, so the strip has a chance to act on it before the
    // test waits for the grid to go dark.
    block->request_clear();
    auto io = StereoBuffer::view (l.data(), r.data(), 32);
    strip->chain->process (io, 32, 1.0f);
    ASSERT_TRUE (test::pump_until ([&] { return lit_rows() == 0; }, 3000)) << "waited for the cleared loops to show no dot";
}

} // namespace
} // namespace tessaron
