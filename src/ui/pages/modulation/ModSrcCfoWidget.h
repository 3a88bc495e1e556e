#pragma once

#include "foundation/signals/ValueTreeSignals.h"
#include "modulation/curves/MSEG.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/framework/SharedTicker.h"
#include "ui/widgets/uix/UixBase.h"
#include "ui/pages/modulation/ModSrcPageSupport.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <optional>

namespace tessaron
{

class ModSrcCFO;
class ModulationRegistry;
class MSEGDisplay;
class VoskUndoManager;

/** The controller of the LFO page: rate and tempo displays with their menus, the grid's
    subdivision menus, the retrigger hint, the shape and preset menu with the LFO preset files,
    and the horizontal and vertical mirrors of the curve. Every change of the curve, the grid or
    the RETRIG and BIPOLAR switches it makes is one named undo step. */
class ModSrcCfoUix : public TheUixBase
{
public:
    /** A preset file larger than this is not read. */
    static constexpr juce::int64 preset_size_cap = 1024 * 1024;

    ModSrcCfoUix (PluginUi& editor, UiKit& kit, int source_index, juce::ValueTree tree, VoskUndoManager* undo);
    ~ModSrcCfoUix() override;

    void on_timer() override;
    void link_state() override;
    void link_widgets() override;
    void sync_widgets() override;
    UiKit& get_kit() override { return kit; }

    void update_tempo_display();
    void update_retrigger_hint (bool forced);
    void update_bipolar();
    void update_snap_display();

    void show_snap_menu();
    void show_vsnap_menu();
    void set_snap (int value);
    void set_vsnap (int value);
    void switch_sync_off();
    void show_tempo_menu (const juce::String& anchor_id);
    void show_rate_menu (const juce::String& anchor_id);

    /** -1 leaves RETRIG or BIPOLAR alone, -2 leaves SNAP or VSNAP alone. */
    void apply_shape (const juce::String& name, const MSEGPoints& points, double retrigger, double bipolar, int snap, int vsnap);
    void show_shape_menu();
    juce::PopupMenu make_shape_menu();
    juce::String propose_preset_name();
    void ask_preset_name();
    /** False when nothing was written; the message line says why when the name was refused. */
    bool save_preset (const juce::String& name);
    /** False when the file was not read; nothing is changed then. */
    bool load_preset (const juce::File& file, const juce::String& name);
    void flip_curve();
    void flop_curve();
    /** Writes pending host-parameter changes into the parameter state, where undo records them. */
    void flush_parameters();

    static juce::File user_preset_folder();
    static juce::File factory_preset_folder();

    juce::String id_of (const char* suffix) const { return "cfo" + juce::String (source_index) + "_" + suffix; }
    MSEGDisplay* display();

    /** Finds what the tick reads for the current source index. */
    void find_tick_targets();

    UiKit& kit;
    int source_index;
    /** The source index the tick's widgets and parameters were found for. */
    std::optional<int> found_index;
    RateTempoDisplay rate_tempo;
    std::shared_ptr<PluginParam> loops;
    bool one_shot = false;
    juce::ValueTree tree;
    ValueTreeSignals tree_signals;
    VoskUndoManager* undo_manager = nullptr;
};

/** The LFO page of a universal source, in the kit "mod_src_cfo_page": the curve editor "mseg",
    the mirror buttons "flip" and "flop", and the controller, which it ticks every 50 ms. */
class ModSrcCfoWidget : public H_Layout, public TickedTimer
{
public:
    ModSrcCfoWidget (PluginUi& editor, const juce::ValueTree& source_tree, VoskUndoManager* undo,
                     std::shared_ptr<ModulationRegistry> registry, std::shared_ptr<ModSrcCFO> source);
    ~ModSrcCfoWidget() override;

    void timerCallback() override;

    std::unique_ptr<UiKit> kit;
    juce::ValueTree tree;
    VoskUndoManager* undo_manager = nullptr;
    std::shared_ptr<ModulationRegistry> registry;
    std::shared_ptr<ModSrcCFO> source;
    int source_index = -1;
    MSEGDisplay* mseg = nullptr;
    std::shared_ptr<ModSrcCfoUix> page;
};

} // namespace tessaron
