/*
 * Keeps a row of module widgets in step with the children of a strip's state tree. User edits run
 * in a circle: the plus menu, a drag or the REMOVE entry calls the strip state, and its signals
 * come back to the add, remove and move methods, which alter the row. link_state() connects those
 * signals, while sync_widgets() connects the row's own and fills it from the tree. Row positions
 * and tree indices are used as the same number throughout. The preset buttons act on one fixed
 * section.
 */
#include "ui/pages/blocks/BlockStripUix.h"
#include "params/ParamIds.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "blocks/framework/VoiceBlock.h"
#include "model/SectionHelper.h"
#include "model/TheModel.h"
#include "state/StateIds.h"
#include "ui/framework/PluginUi.h"
#include "ui/pages/blocks/BlockWidget.h"
#include "ui/pages/blocks/BlockWidgetFactory.h"
#include "ui/widgets/modulation/BlockStripWidget.h"
#include "ui/widgets/buttons/ChoiceWidget.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/sliders/SliderWidget.h"

namespace tessaron
{

namespace
{
// Strip widgets of the editor and the on switch of the section each belongs to.
const juce::StringArray strip_widget_ids { "fil_strip", "fx1_strip" };
// Paired by index with strip_widget_ids: "fx1_strip" sits at 1 and so does fx1_on. An entry added
// to one list needs its partner at the same place in the other.
const juce::StringArray strip_on_ids { param_ids::fil_on, param_ids::fx1_on };

const juce::String fx_section { "FX1" };
} // namespace

// The members are set up in the order of their declaration: the factory reads strip_state before
// it is moved from, and the widget id, set after the move, has to read the member strip instead.
// With no widget id given, a strip named "fx1" yields "fx1_strip".
BlockStripUix::BlockStripUix (PluginUi& editor_ui, std::shared_ptr<BlockStripState> strip_state, const juce::String& widget_id,
                              UiKit* page_kit)
    : TheUixBase (editor_ui),
      factory (std::make_shared<BlockWidgetFactory> (strip_state != nullptr ? strip_state->chain : nullptr)),
      strip (std::move (strip_state)),
      strip_widget_id (widget_id.isNotEmpty() ? widget_id : (strip != nullptr ? strip->name : juce::String()) + "_strip"),
      kit (page_kit)
{
}

BlockStripUix::~BlockStripUix()
{
    // The connected lambdas use this object's members, so they are cut off before the members are
    // destroyed.
    Receiver::disconnect();
}

UiKit& BlockStripUix::get_kit()
{
    return kit != nullptr ? *kit : UixBase::get_kit();
}

BlockStripWidget* BlockStripUix::get_strip_widget()
{
    return get_typed<BlockStripWidget> (strip_widget_id);
}

//==============================================================================
void BlockStripUix::link_state()
{
    if (strip == nullptr)
        return;

    strip->_on_modules_moved.connect (this, [this] (int from, int to) { move_module_widget (from, to); });
    // The tree that comes with the signal is ignored and the module is read from the strip by
    // index, so the child must already be in place when the signal arrives.
    strip->_on_module_added.connect (this, [this] (juce::ValueTree, int index) { add_module_widget (index); });
    strip->_on_module_removed.connect (this, [this] (juce::ValueTree, int index) { remove_module_widget (index); });
}

void BlockStripUix::link_widgets()
{
    on_mouse_down ("fx1_burger", [this] { show_fx_menu(); });
    on_mouse_down ("fx1_next", [this] { load_next_fx_preset(); });
    on_mouse_down ("fx1_prev", [this] { load_prev_fx_preset(); });
    on_mouse_down ("fx1_random", [this] { load_random_fx_preset(); });
}

void BlockStripUix::sync_widgets()
{
    auto* strip_widget = get_strip_widget();

    if (strip_widget == nullptr || strip == nullptr)
        return;

    strip_widget->get_plus_button()->on_click.connect (this, [this] (bool, juce::MouseEvent) { on_plus_clicked(); });
    strip_widget->_on_item_changed_order.connect (this, [this] (int from, int to) { on_modules_reordered (from, to); });
    strip_widget->_on_item_dragged_out.connect (this, [this] (int index) { on_module_dragged_out (index); });

    // The row is emptied before it is refilled, or the modules it already shows would appear
    // twice.
    strip_widget->clear();

    for (int i = 0; i < strip->tree.getNumChildren(); ++i)
        add_module_widget (i);
}

//==============================================================================
void BlockStripUix::add_module_widget (int index)
{
    auto* strip_widget = get_strip_widget();

    if (strip_widget == nullptr || strip == nullptr || editor == nullptr)
        return;

    auto block_tree = strip->tree.getChild (index);

    if (! block_tree.isValid())
        return;

    std::unique_ptr<BlockWidget> widget (factory->create_widget (*editor, block_tree));

    if (widget == nullptr)
        return;

    set_string_param_recursive ("block_name", strip_widget->block_name_clr, true, widget.get());
    set_string_param_recursive ("block_acc", strip_widget->block_acc_clr, true, widget.get());

    // The page outlives its widgets; a widget's press finds its tree again when the menu acts.
    widget->observer.mouse_down.connect (this, [this, block_tree, w = widget.get()] (const juce::MouseEvent& e) {
        on_module_mouse_down (e, block_tree, w);
    });

    // True means that the row has taken the widget over, and only then is the pointer released; a
    // refused widget is deleted on return.
    if (strip_widget->insert_item (widget.get(), block_tree, index))
        widget.release();
}

void BlockStripUix::remove_module_widget (int index)
{
    if (auto* strip_widget = get_strip_widget())
        strip_widget->remove_item (index);
}

void BlockStripUix::move_module_widget (int from, int to)
{
    if (auto* strip_widget = get_strip_widget())
        strip_widget->move_item (from, to);
}

//==============================================================================
void BlockStripUix::on_plus_clicked()
{
    log ("User clicked plus for module-strip " + (strip != nullptr ? strip->name : juce::String()));
    show_popup_menu (make_add_module_menu(), nullptr, 1);
}

juce::PopupMenu BlockStripUix::make_add_module_menu()
{
    juce::PopupMenu menu;
    // The menu may be answered after this page has gone, so the weak reference is tested before a
    // member is touched.
    juce::WeakReference<Receiver> self (this);

    factory->fill_add_module_menu (menu, [this, self] (BlockBase identity, std::shared_ptr<VoiceBlock> block) {
        if (self.get() != nullptr)
            on_add_module_chosen (identity, std::move (block));
    });

    return menu;
}

void BlockStripUix::on_add_module_chosen (const BlockBase& identity, std::shared_ptr<VoiceBlock> block)
{
    if (strip == nullptr)
        return;

    // The section switch and the new module share one transaction, so one undo takes back both.
    // The block's own hook runs before the end for the same reason: its undoable edits join the
    // step.
    begin_undo_transaction ("Add module");
    switch_strip_on();
    strip->add_module (identity);

    if (block != nullptr)
        block->on_user_added();

    end_undo_transaction();
}

juce::String BlockStripUix::section_on_id() const
{
    // A strip widget that isn't in the list gives an empty id, and switch_strip_on() then leaves
    // the parameters alone.
    const int at = strip_widget_ids.indexOf (strip_widget_id);
    return at >= 0 ? strip_on_ids[at] : juce::String();
}

void BlockStripUix::switch_strip_on()
{
    const auto on_id = section_on_id();

    // Only a switch that is off gets written, so adding a module to a section that is on puts no
    // switch change into the undo step.
    if (on_id.isNotEmpty() && get_param (on_id) != nullptr && is_param_off (on_id))
        set_param_normalized (on_id, 1.0f);
}

void BlockStripUix::on_modules_reordered (int from, int to)
{
    if (strip == nullptr)
        return;

    log ("Change order of modules for " + strip->name + " old_idx=" + juce::String (from) + " new_idx=" + juce::String (to));
    // The edit stands alone and passes true; BlockWidget::exchange_module() passes false, as it
    // opens a transaction of its own.
    strip->swap_modules (from, to, true);
}

void BlockStripUix::on_module_dragged_out (int index)
{
    if (strip == nullptr)
        return;

    log ("Remove module for " + strip->name + " vt_idx=" + juce::String (index));
    // An index outside the tree gives an invalid child, and then nothing is removed.
    auto block_tree = strip->tree.getChild (index);

    if (block_tree.isValid())
        strip->remove_module (block_tree, true);
}

void BlockStripUix::on_module_mouse_down (const juce::MouseEvent& e, const juce::ValueTree& block_tree, BlockWidget* widget)
{
    if (! e.mods.isRightButtonDown() || widget == nullptr)
        return;

    // Dials, choices and the header's own controls answer a right press themselves.
    for (auto* c = e.originalComponent; c != nullptr && c != widget; c = c->getParentComponent())
    {
        if (dynamic_cast<ChoiceWidget*> (c) != nullptr || dynamic_cast<juce::Slider*> (c) != nullptr
            || dynamic_cast<LabeledSlider*> (c) != nullptr)
            return;

        // The ids come from the module's panel code and its preset label, so a right press on
        // "next_preset", for example, doesn't bring up REMOVE as well.
        if (auto* layoutable = as_layoutable (c); layoutable != nullptr && widget->self_handled_ids.contains (layoutable->id))
            return;
    }

    juce::PopupMenu menu;
    juce::WeakReference<Receiver> self (this);
    // The id is copied instead of relying on the tree, because undo or a preset may put another
    // tree in its place while the menu is open.
    const auto instance_id = block_tree.getProperty (ids::BLOCK_IID).toString();

    // The loop inside returns along with the removal, so it doesn't go on iterating over a tree
    // that has just lost a child.
    menu.addItem ("REMOVE", [this, self, instance_id] {
        if (self.get() == nullptr || strip == nullptr)
            return;

        log ("User chose REMOVE for block strip " + strip->name);

        // The module may have gone meanwhile (undo, a preset): then there is nothing to remove.
        for (auto child : strip->tree)
            if (child.getProperty (ids::BLOCK_IID).toString() == instance_id)
                return strip->remove_module (child, true);
    });

    show_popup_menu_at (menu, {}, 1);
}

//==============================================================================
void BlockStripUix::keep_section_switch()
{
    // Each FX menu and preset step calls this first, so that the section's on switch is already
    // named as one to keep when the load begins.
    add_section_keep_ids ({ param_ids::fx1_on });
}

void BlockStripUix::show_fx_menu()
{
    keep_section_switch();
    show_section_menu_keeping (fx_section, get_component ("fx1_burger"), { param_ids::fx1_on });
}

void BlockStripUix::load_next_fx_preset()
{
    keep_section_switch();
    // The callback is empty because the page has nothing to do with the string it receives.
    sections->load_next_sub_preset (fx_section, [] (const juce::String&) {});
}

void BlockStripUix::load_prev_fx_preset()
{
    keep_section_switch();
    sections->load_prev_sub_preset (fx_section, [] (const juce::String&) {});
}

void BlockStripUix::load_random_fx_preset()
{
    keep_section_switch();
    sections->load_random_sub_preset (fx_section, [] (const juce::String&) {});
}

} // namespace tessaron
