/*
 * Runs the panel of one module: it builds the module's own kit from a layout, connects the
 * controls, polls on a timer for clipping and preset changes, and offers the module and preset
 * menus. The constructor fills the kit, and link_controls() then binds what it finds there. Menu
 * actions can run late, so they hold the widget by a safe pointer and find the module again by its
 * instance id. Presets are matched against the block's present settings, which decides the ticked
 * entry, the star after the name and where stepping starts.
 */
#include "ui/pages/blocks/BlockWidget.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "blocks/framework/VoiceBlock.h"
#include "foundation/app/TheLog.h"
#include "model/TheModel.h"
#include "state/StateIds.h"
#include "ui/framework/layout/LayoutReader.h"
#include "ui/framework/PluginUi.h"
#include "ui/pages/blocks/BlockExtraWidgets.h"
#include "ui/pages/blocks/BlockPanelPage.h"
#include "ui/pages/blocks/BlockWidgetFactory.h"
#include "ui/widgets/modulation/BlockStripWidget.h"
#include "ui/widgets/NameAlert.h"
#include "ui/widgets/TextLabel.h"
#include "ui/widgets/ValueSyncers.h"

namespace tessaron
{

//==============================================================================
BlockUix::BlockUix (UiKit& module_kit, PluginUi& editor_ui)
    : TheUixBase (editor_ui),
      kit (module_kit)
{
}

BlockUix::~BlockUix()
{
    // The handlers connected through this page use the module widget that owns it, so they are cut
    // off before the page goes.
    Receiver::disconnect();
}

//==============================================================================
BlockWidget::BlockWidget (PluginUi* editor_ui, const juce::String& layout, const juce::String& title, bool can_drag,
                          std::shared_ptr<VoiceBlock> the_block, std::shared_ptr<BlockWidgetFactory> the_factory)
    : H_Layout (editor_ui, LayoutMargins {}),
      kit (std::make_unique<UiKit> (layout)),
      uix (std::make_unique<BlockUix> (*kit, *editor_ui)),
      panel (std::make_unique<BlockPanelPage> (*uix, *this)),
      layout_name (layout),
      block (std::move (the_block)),
      presets (block != nullptr ? block->type_id : juce::String()),
      factory (std::move (the_factory))
{
    presets.load();
    draggable = can_drag;
    id = layout_name;

    // The widget registers itself under its layout's name, which lets link_controls() grey out the
    // whole module by id. The false leaves ownership outside the kit: the widget owns the kit, not
    // the other way round.
    kit->add_component (layout_name, this, false);

    if (block != nullptr)
    {
        // Both calls must come before build_kit(), or a display that the layout names wouldn't be
        // in the kit yet.
        block->add_extra_widgets (*kit, *this);
        add_block_extra_widgets (block, *kit, *editor_ui);
    }

    if (editor_ui->layout_reader != nullptr)
        editor_ui->layout_reader->build_kit (*kit);

    if (auto* name_label = kit->get_or_fail<TextLabel> ("block_name"))
        name_label->set_text (title);

    startTimer (timer_ms);

    if (auto* found_line = as_layoutable (kit->find_component ("line")))
    {
        line = found_line;
        // The frame's normal colour name is kept here, so that update_clip_indicator() can put it
        // back when the clipping ends.
        line_clr = line->frame_clr.name;
    }

    // Per-voice copies of this module share its unique id; the effect strip's blocks have none.
    if (block != nullptr && block->chain != nullptr)
        for (const auto& other : block->chain->instances)
            if (other != nullptr && other != block && other->module_id == block->module_id && other->voice >= 0)
                voice_instances.push_back (other);

    preset_label = dynamic_cast<TextLabel*> (kit->find_component ("preset_name"));
    if (has_preset_label())
    {
        if (uix->model != nullptr && uix->model->plugin_state != nullptr)
            uix->model->plugin_state->_on_module_preset_name_changed.connect (uix.get(), [this] { update_preset_name(); });

        // The signal reports later changes only, so the first text is set by hand.
        update_preset_name();
        uix->on_mouse_down ("prev_preset", [this] { step_preset (false); });
        uix->on_mouse_down ("next_preset", [this] { step_preset (true); });
        uix->on_mouse_down ("preset_name", [this] { show_burger_menu (true); });
        self_handled_ids.addArray ({ "preset_name", "next_preset", "prev_preset" });
    }
}

BlockWidget::~BlockWidget()
{
    // The order matters. The timer stops first, so that no tick meets a half-destroyed widget. The
    // hook goes next, since its closures may refer to the page; then the page, which holds the kit
    // by reference; then the kit. The panel has just references and doesn't use them on its way
    // out.
    stopTimer();
    Receiver::disconnect();
    periodic_hook = nullptr;
    uix.reset();
    kit.reset();
    panel.reset();
}

//==============================================================================
void BlockWidget::link_controls()
{
    // The switch itself tells which parameter it is synced to, so no parameter id has to be known
    // here. A missing switch is reported; one without a parameter merely leaves the greying and
    // the click on the title unbound.
    auto* on_switch = dynamic_cast<Syncable*> (kit->find_component ("is_on"));
    std::shared_ptr<PluginParam> on_param = on_switch != nullptr ? on_switch->get_synced_param() : nullptr;

    if (on_switch == nullptr)
        UiKit::report_failed_lookup ("is_on");
    else if (on_param != nullptr)
        uix->link_greyed_out_to_param (on_param->def.id, layout_name);

    if (block != nullptr)
        block->build_panel (*panel);

    if (kit->find_component ("block_name") != nullptr)
    {
        uix->on_right_mouse_down ("block_name", [this] { show_burger_menu (false); });

        // The title may also be the place where a drag starts, so the toggle waits for a release
        // without dragging. The lambda's shared pointer keeps the parameter alive as long as the
        // handler exists.
        if (on_param != nullptr)
            uix->on_left_mouse_up_without_dragging ("block_name", [this, on_param] {
                uix->set_param_normalized (on_param->def.id, uix->is_param_on (on_param->def.id) ? 0.0f : 1.0f);
            });
    }

    if (kit->find_component ("burger") != nullptr)
        uix->on_mouse_down ("burger", [this] { show_burger_menu (false); });
    else
        log_static_error ("Found a block widget w/o burger " + (block != nullptr ? block->get_strip_title() : juce::String()));
}

void BlockWidget::set_tooltip (const juce::String& text)
{
    if (auto* name_label = as_layoutable (kit->find_component ("block_name")))
        name_label->set_tooltip (text);

    // The call names the base class because a plain set_tooltip (text) would call this override
    // again without end.
    Layoutable::set_tooltip (text);

    for (auto* child : getChildren())
        set_tooltip_recursive (text, true, child);
}

void BlockWidget::timerCallback()
{
    if (periodic_hook)
        periodic_hook();

    update_clip_indicator();

    // This check builds a preset and loads the lists, which is more work than reading the clip
    // state, so it runs once in preset_name_ticks ticks.
    if (++ticks % preset_name_ticks == 0)
        update_preset_name();
}

//==============================================================================
bool BlockWidget::block_clips() const
{
    if (block == nullptr)
        return false;

    // The audio thread writes the counters; a stale read delays the rule by one tick.
    if (block->voice < 0 && voice_instances.empty())
        return block->clipped_recently();

    // One widget stands for all the per-voice copies, so a single clipping copy is enough to light
    // the frame even when this block itself is quiet.
    for (const auto& other : voice_instances)
        if (other->clipped_recently())
            return true;

    return block->clipped_recently();
}

void BlockWidget::update_clip_indicator()
{
    if (line == nullptr)
        return;

    const bool clips = block_clips();

    // The frame is recoloured and repainted only when the state flips, not at each tick.
    if (clips == clip_shown)
        return;

    clip_shown = clips;
    line->set_named_string ("frame_clr", clips ? clip_clr : line_clr);

    if (auto* c = line->get_component())
        c->repaint();
}

//==============================================================================
BlockStripState* BlockWidget::get_strip_state() const
{
    return block != nullptr ? block->strip : nullptr;
}

juce::ValueTree BlockWidget::find_block_tree() const
{
    auto* strip = get_strip_state();

    if (strip == nullptr || block == nullptr)
        return {};

    // The tree is searched for at each call and not stored, since undo or a preset can replace it.
    // An invalid result means that the module is no longer in the strip.
    for (auto child : strip->tree)
        if (child.getProperty (ids::BLOCK_IID).toString() == block->instance_id)
            return child;

    return {};
}

BlockStripWidget* BlockWidget::find_strip_widget() const
{
    // Null as long as the widget isn't inside a strip's row, so callers have to test it.
    return findParentComponentOfClass<BlockStripWidget>();
}

VoskUndoManager* BlockWidget::get_undo_manager() const
{
    return uix->model != nullptr ? &uix->model->get_undo_manager() : nullptr;
}

void BlockWidget::begin_transaction (const juce::String& name)
{
    // Without a model there is no history: the edits between begin and end still run, but no
    // transaction surrounds them.
    if (auto* undo = get_undo_manager())
        undo->begin_transaction (name);
}

void BlockWidget::end_transaction()
{
    if (auto* undo = get_undo_manager())
        undo->end_transaction();
}

//==============================================================================
void BlockWidget::show_burger_menu (bool presets_only)
{
    uix->show_popup_menu (make_burger_menu (presets_only), nullptr, 1);
}

juce::PopupMenu BlockWidget::make_burger_menu (bool presets_only)
{
    juce::PopupMenu menu;

    if (! presets_only && block != nullptr && block->chain != nullptr)
    {
        // A negative position means that the chain doesn't hold this block; the menu is then left
        // with the preset entries alone.
        const int position = block->chain->find_block_index (block->instance_id);

        if (position >= 0)
            add_module_items (menu, position);
    }

    add_preset_items (menu);
    return menu;
}

void BlockWidget::add_module_items (juce::PopupMenu& menu, int position)
{
    // The entries run when the user picks one, perhaps after this widget was deleted. The pointer
    // is null then and the action does nothing.
    juce::Component::SafePointer<BlockWidget> self (this);
    auto* chain = block->chain;

    // Each action finds the module again: it may have moved or gone while the menu was open.
    const auto swap_with = [self] (int offset) {
        if (self == nullptr || self->block->chain == nullptr)
            return;

        const int now = self->block->chain->find_block_index (self->block->instance_id);

        // A module that has meanwhile moved to index 0 would get -1 as its left neighbour, so the
        // swap is dropped.
        if (now < 0 || now + offset < 0)
            return;

        // This is the signal a drag in the row sends, so both ways end in
        // BlockStripUix::on_modules_reordered(). From index 2, an offset of -1 emits 2 and 1.
        if (auto* strip_widget = self->find_strip_widget())
            strip_widget->_on_item_changed_order.emit (now, now + offset);
    };

    // The chain decides which neighbours may change places. A refused swap stays in the menu,
    // greyed out and with an empty action.
    const bool left = chain->can_swap_blocks (position, position - 1);
    const bool right = chain->can_swap_blocks (position, position + 1);
    menu.addItem (
        "SWAP WITH LEFT MODULE", left, false, left ? std::function<void()> ([swap_with] { swap_with (-1); }) : [] {});
    menu.addItem (
        "SWAP WITH RIGHT MODULE", right, false, right ? std::function<void()> ([swap_with] { swap_with (1); }) : [] {});
    menu.addSeparator();
    menu.addItem ("SAVE MODULE PRESET AS ... ", [self] {
        if (self != nullptr)
            self->save_preset_as();
    });
    menu.addSeparator();
    menu.addItem ("RESET TO DEFAULTS", [self] {
        if (self != nullptr)
            self->reset_module();
    });
    menu.addItem ("REMOVE MODULE", [self] {
        if (self == nullptr)
            return;

        auto* strip = self->get_strip_state();
        auto tree = self->find_block_tree();

        // The strip destroys this widget on the way; nothing of it is touched after the call.
        if (strip != nullptr && tree.isValid())
            strip->remove_module (tree, true);
    });

    // A sort_order of 999 still gets the exchange entry, 1000 doesn't.
    if (block->sort_order < 1000 && factory != nullptr)
    {
        juce::PopupMenu exchange;
        factory->fill_add_module_menu (exchange, [self] (BlockBase identity, std::shared_ptr<VoiceBlock>) {
            if (self == nullptr)
                return;

            // Everything the exchange needs is fetched before it starts, and exchange_module()
            // uses no widget, because removing the old module destroys this one halfway through.
            auto* strip = self->get_strip_state();
            auto* undo = self->get_undo_manager();
            const auto old_id = self->block->instance_id;

            if (strip != nullptr)
                exchange_module (*strip, undo, old_id, identity);
        });
        menu.addSubMenu ("EXCHANGE MODULE", exchange);
    }
}

void BlockWidget::exchange_module (BlockStripState& strip, VoskUndoManager* undo_manager, const juce::String& old_instance_id,
                                   const BlockBase& identity)
{
    juce::ValueTree old_tree;

    for (auto child : strip.tree)
        if (child.getProperty (ids::BLOCK_IID).toString() == old_instance_id)
            old_tree = child;

    if (! old_tree.isValid())
        return;

    // The index has to be read before the removal: afterwards the old tree is no longer a child,
    // and indexOf() would give -1.
    const int old_index = strip.tree.indexOf (old_tree);

    // One transaction spans the removal, the addition and the move, so a single undo brings the
    // old module back to its place.
    if (undo_manager != nullptr)
        undo_manager->begin_transaction ("Exchange module ");

    strip.remove_module (old_tree, false);
    auto new_tree = strip.add_module (identity);

    // The new module is moved from where the strip put it to the old one's index: added at 3 in
    // place of a module from 1, it is swapped from 3 to 1. If nothing was added, the move is
    // skipped and the transaction still gets its end.
    if (new_tree.isValid())
        strip.swap_modules (strip.tree.indexOf (new_tree), old_index, false);

    if (undo_manager != nullptr)
        undo_manager->end_transaction();
}

void BlockWidget::add_preset_items (juce::PopupMenu& menu)
{
    if (block == nullptr)
        return;

    // The lists are loaded again for each menu, so a preset saved in the meantime is offered too.
    presets.load();
    const auto current = block->make_block_preset ("current");

    const auto factory_names = presets.factory_names();
    const auto user_names = presets.user_names();
    const int factory_tick = presets.factory_index_of (current);
    // User presets are searched only if no factory preset matches, so a match in both lists counts
    // as the factory one.
    const int user_tick = factory_tick < 0 ? presets.user_index_of (current) : -1;
    const auto factory_ticked = factory_tick >= 0 ? presets._factory_presets.presets.getName (factory_tick).toString()
                                                  : juce::String();
    const auto user_ticked = user_tick >= 0 ? presets._user_presets.presets.getName (user_tick).toString() : juce::String();

    juce::Component::SafePointer<BlockWidget> self (this);

    if (! factory_names.isEmpty())
    {
        menu.addSectionHeader ("FACTORY PRESETS");

        for (const auto& name : factory_names)
            menu.addItem (name, true, name == factory_ticked, [self, name] {
                if (self != nullptr)
                    self->load_factory_preset (name);
            });
    }

    if (! user_names.isEmpty())
    {
        menu.addSectionHeader ("USER PRESETS");

        for (const auto& name : user_names)
            menu.addItem (name, true, name == user_ticked, [self, name] {
                if (self != nullptr)
                    self->load_user_preset (name);
            });
    }
}

//==============================================================================
void BlockWidget::load_factory_preset (const juce::String& name)
{
    if (block == nullptr)
        return;

    apply_preset (name, true);
}

void BlockWidget::load_user_preset (const juce::String& name)
{
    if (block == nullptr)
        return;

    apply_preset (name, false);
}

bool BlockWidget::apply_preset (const juce::String& name, bool factory)
{
    auto* strip = get_strip_state();

    const auto step = (factory ? "Load factory preset: " : "Load user preset: ") + name;

    // The model reports a failure on the message line and makes the load one undo step.
    if (uix->model != nullptr && strip != nullptr)
        return uix->model->apply_block_preset (strip->name, block->instance_id, name, factory, step, has_preset_label());

    // Reached when the model or the strip is missing: the preset then goes straight to the block.
    // With no model the two transaction calls do nothing.
    begin_transaction (step);
    const bool applied = factory ? presets.apply_factory_preset (*block, name) : presets.apply_user_preset (*block, name);
    end_transaction();
    return applied;
}

void BlockWidget::reset_module()
{
    if (block == nullptr)
        return;

    begin_transaction ("Reset module " + block->module_id + " " + block->instance_id);
    block->reset_to_defaults();

    // The name is reset along with the settings; otherwise the label would go on naming the preset
    // loaded before, with a star.
    if (has_preset_label() && uix->model != nullptr && uix->model->plugin_state != nullptr)
        uix->model->plugin_state->set_module_preset_name (block->module_id, ThePluginState::default_module_preset_name, false);

    end_transaction();
}

BlockWidget::NameAlert& BlockWidget::name_alert_seam()
{
    // One seam serves all module widgets. While it holds a function, save_preset_as() calls that
    // in place of the dialog, with the same title, message, proposed name and callback.
    static NameAlert seam;
    return seam;
}

void BlockWidget::save_preset_as()
{
    if (block == nullptr)
        return;

    presets.load();
    // A module with a preset label proposes the name it shows now; one without gets a unique name
    // made for the block.
    const bool with_label = has_preset_label();
    const auto proposed = with_label && uix->model != nullptr && uix->model->plugin_state != nullptr
                            ? uix->model->plugin_state->get_module_preset_name (block->module_id)
                            : presets.make_unique_name (*block);

    juce::Component::SafePointer<BlockWidget> self (this);
    auto on_ok = [self, with_label] (juce::String name) {
        // The dialog is answered later, and the module may have been removed by then; in that case
        // nothing is saved.
        if (self == nullptr || self->block == nullptr)
            return;

        auto* model = self->uix->model;
        auto* strip = self->get_strip_state();

        // The model reports a failure on the message line.
        const bool saved = model != nullptr && strip != nullptr
                             ? model->save_block_preset (strip->name, self->block->instance_id, name)
                             : self->presets.add_user_preset (self->block->make_block_preset (name));

        // The model is given only names and ids, not this widget's list, so the list is loaded
        // again to pick up the new preset.
        self->presets.load();

        // The label takes the new name only after a successful save; a failure leaves the old one.
        if (saved && with_label && model != nullptr && model->plugin_state != nullptr)
            model->plugin_state->set_module_preset_name (self->block->module_id, name, true);
    };

    const juce::String message ("ENTER THE NAME OF THE PRESET:");

    if (auto& seam = name_alert_seam())
        return seam (block->name, message, proposed, on_ok);

    show_name_alert (block->name, message, proposed, editor != nullptr ? editor->getScreenBounds() : juce::Rectangle<int>(),
                     on_ok, editor);
}

//==============================================================================
bool BlockWidget::has_preset_label()
{
    return preset_label != nullptr;
}

void BlockWidget::update_preset_name()
{
    if (block == nullptr || ! has_preset_label() || uix->model == nullptr || uix->model->plugin_state == nullptr)
        return;

    auto name = uix->model->plugin_state->get_module_preset_name (block->module_id);
    auto current = block->make_block_preset (name);

    presets.load();

    // The star marks settings that match no stored preset: "Pad" is shown as "Pad*" after an edit.
    // It is added to the local text only, so the stored name stays without it.
    if (! presets.contains (current))
        name << "*";

    preset_label->set_text (name);
}

void BlockWidget::step_preset (bool forward)
{
    if (block == nullptr || ! has_preset_label() || uix->model == nullptr || uix->model->plugin_state == nullptr)
        return;

    presets.load();
    const auto name = uix->model->plugin_state->get_module_preset_name (block->module_id);
    const auto current = block->make_block_preset (name);
    const auto factory_names = presets.factory_names();
    const auto user_names = presets.user_names();
    const int total = factory_names.size() + user_names.size();

    // With no presets there is nothing to step to, and the modulo below would divide by zero.
    if (total == 0)
        return;

    // Positions in the list of every factory preset followed by every user preset.
    int position = -1;
    const int factory_equal = presets.factory_index_of (current);
    const int user_equal = presets.user_index_of (current);

    // Equal settings decide the position first, and the label's name comes second, so an edited
    // preset steps on from the one it was loaded from. In the search by name the user list goes
    // before the factory list.
    if (factory_equal >= 0)
        position = factory_names.indexOf (presets._factory_presets.presets.getName (factory_equal).toString());
    else if (user_equal >= 0)
        position = factory_names.size() + user_names.indexOf (presets._user_presets.presets.getName (user_equal).toString());
    else if (user_names.contains (name))
        position = factory_names.size() + user_names.indexOf (name);
    else if (factory_names.contains (name))
        position = factory_names.indexOf (name);

    // Adding total - 1 steps back without a negative operand. With 3 factory and 2 user presets,
    // back from 0 gives (0 + 4) % 5 = 4, the last user preset, and forward from 4 gives 0. An
    // unknown position starts at 0.
    if (position >= 0)
        position = (position + (forward ? 1 : total - 1)) % total;
    else
        position = 0;

    // Positions past the factory names belong to the user list: with 3 factory presets, position 4
    // is user_names[1].
    if (position < factory_names.size())
        load_factory_preset (factory_names[position]);
    else
        load_user_preset (user_names[position - factory_names.size()]);
}

} // namespace tessaron
