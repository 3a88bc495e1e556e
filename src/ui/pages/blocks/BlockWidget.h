#pragma once

#include "blocks/framework/BlockBase.h"
#include "presets/BlockPresets.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/widgets/uix/UixBase.h"
#include "ui/widgets/TextLabel.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace tessaron
{

class BlockChain;
class BlockPanelPage;
class BlockStripState;
class BlockStripWidget;
class BlockWidgetFactory;
class VoiceBlock;
class VoskUndoManager;

/** The page of one module widget: its look-ups resolve in the module's own kit. */
class BlockUix : public TheUixBase
{
public:
    BlockUix (UiKit& kit, PluginUi& editor);
    ~BlockUix() override;

    UiKit& get_kit() override { return kit; }

    UiKit& kit;
};

/** One module of a block strip, built from the block's named layout: a header with the on switch,
    the menu button and the name, a rule under it that turns red while the block clips, and the
    block's controls. Its menu swaps, removes, resets and exchanges the module and handles its
    presets; every change goes to the strip state, which then moves or removes this widget. */
class BlockWidget : public H_Layout, public TickedTimer
{
public:
    static constexpr int timer_ms = 50;
    static constexpr int preset_name_ticks = 17;

    BlockWidget (PluginUi* editor, const juce::String& layout_name, const juce::String& title, bool can_drag,
                 std::shared_ptr<VoiceBlock> block, std::shared_ptr<BlockWidgetFactory> factory);
    ~BlockWidget() override;

    /** After the factory bound the controls: grey-out, the block's panel, the name and burger
        clicks. */
    void link_controls();

    void set_tooltip (const juce::String& text) override;
    bool allows_parent_drag() override { return draggable; }
    void timerCallback() override;

    void show_burger_menu (bool presets_only);
    juce::PopupMenu make_burger_menu (bool presets_only);

    bool has_preset_label();
    void update_preset_name();
    void step_preset (bool forward);
    void load_factory_preset (const juce::String& name);
    void load_user_preset (const juce::String& name);
    /** Applies a module preset through the model, whose message line hears of a failure. */
    bool apply_preset (const juce::String& name, bool factory);
    void reset_module();
    void save_preset_as();
    void update_clip_indicator();

    /** The module's tree in its strip, found by the block's instance id; invalid when the module
        is not in the strip. */
    juce::ValueTree find_block_tree() const;
    BlockStripState* get_strip_state() const;
    BlockStripWidget* find_strip_widget() const;
    VoskUndoManager* get_undo_manager() const;

    /** Replaces the old module by the chosen one at the old one's place, in one undo step. Runs
        without the widget, which the removal destroys. */
    static void exchange_module (BlockStripState& strip, VoskUndoManager* undo_manager, const juce::String& old_instance_id,
                                 const BlockBase& identity);

    /** Asks for a preset name; tests replace it. */
    using NameAlert = std::function<void (const juce::String& title, const juce::String& message, const juce::String& proposed,
                                          std::function<void (juce::String)> on_ok)>;
    static NameAlert& name_alert_seam();

    std::unique_ptr<UiKit> kit;
    std::unique_ptr<BlockUix> uix;
    /** What the block's panel code works through; outlives the kit, whose buttons call it. */
    std::unique_ptr<BlockPanelPage> panel;
    juce::String layout_name;
    std::shared_ptr<VoiceBlock> block;
    BlockPresets presets;
    Layoutable* line = nullptr;
    /** The module preset's name, found when the kit is built: the tick that refreshes it looks
        nothing up by name. */
    juce::Component::SafePointer<TextLabel> preset_label;
    juce::String line_clr { "frame_clr" };
    juce::String clip_clr { "block_clip_clr" };
    std::function<void()> periodic_hook;
    std::vector<std::shared_ptr<VoiceBlock>> voice_instances;
    juce::StringArray self_handled_ids { "block_name", "burger" };
    std::shared_ptr<BlockWidgetFactory> factory;
    bool clip_shown = false;
    int ticks = 0;

private:
    void begin_transaction (const juce::String& name);
    void end_transaction();
    void add_preset_items (juce::PopupMenu& menu);
    void add_module_items (juce::PopupMenu& menu, int position);
    bool block_clips() const;
};

} // namespace tessaron
