#pragma once

#include "blocks/framework/BlockBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace tessaron
{

class BlockChain;
class BlockWidget;
class PluginUi;
class VoiceBlock;

/** Makes the module widgets of one strip and the menu of module kinds to add. A module's layout
    is chosen by name; its controls are bound by id: "is_on" to the on switch, "p_" i and "wet_" i
    to specific parameter i, "s_" j to generic parameter j (the parameter after the n specific
    ones), and any "s_" k with k from the generic count up to n - 1 is hidden. */
class BlockWidgetFactory : public std::enable_shared_from_this<BlockWidgetFactory>
{
public:
    using AddAction = std::function<void (BlockBase identity, std::shared_ptr<VoiceBlock> block)>;

    /** Rows a column takes before the next category header opens a new one. */
    static constexpr int rows_per_column = 12;

    explicit BlockWidgetFactory (std::shared_ptr<BlockChain> chain);

    /** The override for the block's type, else the block's own layout, else the generic layout
        for its number of specific parameters. */
    juce::String get_uikit_name (const VoiceBlock& block) const;

    /** Null when the chain knows no block for the tree. */
    BlockWidget* create_widget (PluginUi& editor, const juce::ValueTree& block_tree);

    /** The block kinds of the chain by category; a kind with a free instance adds that one, a
        kind without is listed disabled. */
    juce::PopupMenu& fill_add_module_menu (juce::PopupMenu& menu, AddAction action) const;

    std::shared_ptr<BlockChain> chain;
    std::map<juce::String, juce::String> layout_overrides;

private:
    void bind_controls (BlockWidget& widget, VoiceBlock& block, juce::UndoManager* undo_manager) const;
};

} // namespace tessaron
