#pragma once

#include "blocks/framework/BlockBase.h"
#include "ui/widgets/uix/UixBase.h"

#include <memory>

namespace tessaron
{

class BlockStripState;
class BlockStripWidget;
class BlockWidget;
class BlockWidgetFactory;
class VoiceBlock;

/** The row of module widgets of one block strip, with its plus button, drag-to-reorder, removal
    and the section's preset buttons. Every user edit goes to the strip state as an undoable edit;
    the row changes only when the state reports the change back, so undo, presets and host state
    reach it the same way. */
class BlockStripUix : public TheUixBase
{
public:
    /** An empty widget id means the strip's name + "_strip"; no kit means the editor's. */
    BlockStripUix (PluginUi& editor, std::shared_ptr<BlockStripState> strip, const juce::String& widget_id, UiKit* kit);
    ~BlockStripUix() override;

    UiKit& get_kit() override;

    void link_state() override;
    void link_widgets() override;
    void sync_widgets() override;

    /** Null with "UixSet failed" when the kit has no strip widget under the id. */
    BlockStripWidget* get_strip_widget();

    void add_module_widget (int index);
    void remove_module_widget (int index);
    void move_module_widget (int from, int to);

    void on_plus_clicked();
    juce::PopupMenu make_add_module_menu();
    void on_add_module_chosen (const BlockBase& identity, std::shared_ptr<VoiceBlock> block);
    void switch_strip_on();
    void on_modules_reordered (int from, int to);
    void on_module_dragged_out (int index);
    void on_module_mouse_down (const juce::MouseEvent& e, const juce::ValueTree& block_tree, BlockWidget* widget);

    void show_fx_menu();
    void load_next_fx_preset();
    void load_prev_fx_preset();
    void load_random_fx_preset();

    std::shared_ptr<BlockWidgetFactory> factory;
    std::shared_ptr<BlockStripState> strip;
    juce::String strip_widget_id;
    UiKit* kit = nullptr;

private:
    /** The on switch of the section the strip widget belongs to, empty when none. */
    juce::String section_on_id() const;
    void keep_section_switch();
};

} // namespace tessaron
