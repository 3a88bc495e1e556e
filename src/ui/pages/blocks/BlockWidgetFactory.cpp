/*
 * Turns a block's tree into a bound module widget and fills the menu from which modules are added.
 * Building runs in a fixed order: the chain resolves the tree to a block, a layout name is picked,
 * the widget is made, its controls are tied to the block's parameters, and then the widget links
 * them. The menu path reads the same chain, where each instance's in_use mark decides whether it
 * can still be offered. Without a chain there is no widget and the menu is handed back as it came.
 */
#include "ui/pages/blocks/BlockWidgetFactory.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/VoiceBlock.h"
#include "model/TheModel.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/kit/UiKit.h"
#include "ui/pages/blocks/BlockWidget.h"
#include "ui/widgets/ValueSyncers.h"

namespace tessaron
{

BlockWidgetFactory::BlockWidgetFactory (std::shared_ptr<BlockChain> block_chain)
    : chain (std::move (block_chain))
{
}

juce::String BlockWidgetFactory::get_uikit_name (const VoiceBlock& block) const
{
    if (const auto found = layout_overrides.find (block.type_id); found != layout_overrides.end())
        return found->second;

    if (auto own = block.get_widget_name(); own.isNotEmpty())
        return own;

    // A block with three smoothed parameters gets "GenericBlockWidget_3", so a layout of that name
    // has to exist for it.
    return "GenericBlockWidget_" + juce::String (block.num_smoothed);
}

BlockWidget* BlockWidgetFactory::create_widget (PluginUi& editor, const juce::ValueTree& block_tree)
{
    auto block = chain != nullptr ? chain->get_block_for_tree (block_tree) : nullptr;

    if (block == nullptr)
        return nullptr;

    // Orders 0 to 999 can be dragged. Blocks outside that range stay put and get the left or right
    // accent further down.
    const bool can_drag = block->sort_order >= 0 && block->sort_order <= 999;
    // The widget shares ownership of this factory, so the factory must itself be held by a
    // shared_ptr; otherwise shared_from_this throws.
    auto* widget = new BlockWidget (&editor, get_uikit_name (*block), block->get_panel_title(), can_drag, block,
                                    shared_from_this());
    widget->set_tooltip (block->description);

    auto the_model = get_the_model (editor);
    bind_controls (*widget, *block, the_model != nullptr ? &the_model->get_undo_manager() : nullptr);
    // Must follow bind_controls, because linking expects controls that already have their
    // parameters.
    widget->link_controls();

    if (block->sort_order < 0)
        set_string_param_recursive ("block_acc", "block_left_acc", true, widget);
    else if (block->sort_order > 999)
        set_string_param_recursive ("block_acc", "block_right_acc", true, widget);

    return widget;
}

void BlockWidgetFactory::bind_controls (BlockWidget& widget, VoiceBlock& block, juce::UndoManager* undo_manager) const
{
    auto& kit = *widget.kit;

    // A block without an on parameter cannot be switched, so its switch is hidden instead of
    // bound.
    if (block.on_param != nullptr)
    {
        if (auto* on_switch = dynamic_cast<SyncableButton*> (kit.find_component ("is_on")))
            on_switch->sync (block.on_param, undo_manager);
        else
            UiKit::report_failed_lookup ("is_on");
    }
    else if (auto* on_switch = kit.get_component_or_fail ("is_on"))
    {
        on_switch->setVisible (false);
    }

    const auto bind = [&kit, undo_manager] (const juce::String& id, std::shared_ptr<PluginParam> param) {
        if (param == nullptr)
            return;

        // A layout may leave out controls: an id that is not found, or is not syncable, is passed
        // over silently.
        if (auto* syncable = dynamic_cast<Syncable*> (kit.find_component (id)))
            syncable->sync (std::move (param), undo_manager);
    };

    const int specific = block.num_smoothed;
    const int generic = block.num_switches;

    // With 3 specific and 2 generic parameters, p_0 to p_2 take parameters 0 to 2, s_0 and s_1
    // take 3 and 4, and s_2 is hidden by the last loop.
    for (int i = 0; i < specific; ++i)
    {
        bind ("p_" + juce::String (i), block.get_param_shared (i));
        bind ("wet_" + juce::String (i), block.get_param_shared (i));
    }

    for (int j = 0; j < generic; ++j)
        bind ("s_" + juce::String (j), block.get_param_shared (specific + j));

    for (int k = generic; k < specific; ++k)
        if (auto* unused = kit.find_component ("s_" + juce::String (k)))
            unused->setVisible (false);
}

juce::PopupMenu& BlockWidgetFactory::fill_add_module_menu (juce::PopupMenu& menu, AddAction action) const
{
    if (chain == nullptr)
        return menu;

    juce::String current_name, current_category;
    bool added_for_name = false;
    int rows = 0;

    // A kind whose every instance is in use still shows, greyed.
    const auto close_name = [&] {
        if (current_name.isNotEmpty() && ! added_for_name)
            menu.addItem (current_name, false, false, [] {});
    };

    for (size_t i = 0; i < chain->instances.size(); ++i)
    {
        const auto& block = chain->instances[i];

        if (block == nullptr)
            continue;

        // Names are compared with the previous instance only, so instances of one kind must be
        // neighbours in the chain or the kind is listed twice.
        if (block->name != current_name)
        {
            close_name();
            current_name = block->name;
            added_for_name = false;
        }

        const auto category = chain->get_category ((int) i);

        if (category != current_category)
        {
            // A header counts as two rows and an enabled item as one: a header with 11 such items
            // makes 13, so the next category starts a new column, while 10 items make 12 and do
            // not.
            if (rows > rows_per_column)
            {
                menu.addColumnBreak();
                rows = 0;
            }

            if (category.startsWith ("-"))
                menu.addSeparator();
            else
                menu.addSectionHeader (category);

            rows += 2;
            current_category = category;
        }

        if (! added_for_name && ! block->in_use)
        {
            // The item keeps its own copy of the identity and a share of the block, so both are
            // still there when the action runs.
            const BlockBase identity = *block;
            menu.addItem (current_name, [action, identity, block] { action (identity, block); });
            added_for_name = true;
            rows += 1;
        }
    }

    // No later name follows to close the last one, so its greyed row is added here.
    close_name();
    return menu;
}

} // namespace tessaron
