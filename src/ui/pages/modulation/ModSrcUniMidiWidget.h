#pragma once

#include "foundation/signals/ValueTreeSignals.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/widgets/uix/UixBase.h"

#include <memory>

namespace tessaron
{

class ModulationRegistry;
class VoskUndoManager;

/** The controller of the MIDI page: the smoothing texts of "rise" and "fall". */
class ModSrcUniMidiUix : public UixBase
{
public:
    ModSrcUniMidiUix (PluginUi& editor, UiKit& kit, int source_index);
    ~ModSrcUniMidiUix() override;

    void link_widgets() override;
    UiKit& get_kit() override { return kit; }

    UiKit& kit;
    int source_index;
};

/** The MIDI page of a universal source: which MIDI input drives it ("MIDI_SRC", with "CC_NUM"
    for a controller), its remapping curve ("UNI_MIDI_CURVE"), smoothing, BIPOL and amount, in the
    kit "mod_src_midi_page". */
class ModSrcUniMidiWidget : public H_Layout
{
public:
    static constexpr int kind_controller = 6;

    ModSrcUniMidiWidget (PluginUi& editor, const juce::ValueTree& source_tree, VoskUndoManager* undo_manager,
                         std::shared_ptr<ModulationRegistry> modulation_registry);
    ~ModSrcUniMidiWidget() override;

    /** The name of the tree's kind (its controller's for a controller kind) in "midi_src". */
    void update_source_label();
    /** The text the label shows for a kind and controller number. */
    static juce::String source_text (int kind, int controller);

    juce::PopupMenu make_source_menu();
    void show_source_menu();

    /** One undo step "Change midi-source for Midi <index>": the kind, and the controller when one
        is given (not -1). */
    void set_midi_source (int kind, int controller);

    PluginUi& ui;
    std::unique_ptr<UiKit> kit;
    juce::ValueTree tree;
    ValueTreeSignals tree_signals;
    VoskUndoManager* undo_manager = nullptr;
    juce::String source_id;
    int source_index = -1;
    std::shared_ptr<ModulationRegistry> modulation_registry;
    std::shared_ptr<ModSrcUniMidiUix> page;
};

} // namespace tessaron
