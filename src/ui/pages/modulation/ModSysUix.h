#pragma once

#include "ui/widgets/uix/UixBase.h"

#include <memory>

namespace tessaron
{

class TheUi;
class TheModel;
class IModSrc;
class ATVSyncer;
class ModulationRegistry;
class TextLabel;

/** The modulation row: one slot per source of the modulation strip (X1..X3, M1..M3, the main
    envelope, five universal sources), each with a pause button, a depth dial on the selected
    slider's parameter, a label and a value display; the tab area "uni_tabs" with the main
    envelope's tab and one tab per universal source; the type labels, macro names and the kinds
    of the expression sources. It registers the source areas for the cable view. */
class ModSysUix : public TheUixBase
{
public:
    ModSysUix (TheUi& editor, TheModel& model);
    ~ModSysUix() override;

    void link_state() override;
    void link_widgets() override;
    void sync_widgets() override;

    /** The slot prefix of a source tree ("MAIN_ADSR" for the main envelope, else its object id)
        followed by the suffix. */
    static juce::String slot_prefix (const juce::ValueTree& tree, const juce::String& suffix);
    /** The same for a live source: empty without one. */
    static juce::String slot_prefix_of_source (const std::shared_ptr<IModSrc>& source, const juce::String& suffix);
    /** "z11_" + prefix + "_pause". */
    static juce::String pause_param_id (const juce::ValueTree& tree);

    // Slots.
    void make_atv_syncer (const juce::ValueTree& tree);
    void connect_value_display (const juce::ValueTree& tree);
    void apply_pause (const juce::ValueTree& tree);
    void update_slot_look (const juce::ValueTree& tree);
    /** The same with the pause parameter's normalised value as delivered to a change handler. */
    void apply_pause (const juce::ValueTree& tree, float pause_value01);
    void update_slot_look (const juce::ValueTree& tree, float pause_value01);
    /** The main envelope's page lists the parameters that envelope modulates ("dests"). */
    void update_destination_list (const juce::ValueTree& tree);
    void connect_pause_params();
    void show_source_menu (const juce::ValueTree& tree, const juce::String& component_id);
    void remove_source_modulations (const juce::ValueTree& tree);
    void select_destination (const juce::String& destination_id);
    void on_atv_double_click (const std::shared_ptr<ATVSyncer>& syncer);
    void register_cable_areas();
    void fill_cable_tab_targets (std::map<juce::String, juce::Component*>& map);

    // Tabs, labels, macro names and expression sources.
    void select_tab (int index);
    void add_source_tab (const juce::ValueTree& tree);
    void remove_source_tab (const juce::ValueTree& tree);
    void update_type_labels();
    void link_macro_name (int macro);
    void on_macro_name_entered (int macro, TextLabel& label);
    void sync_macro_names();
    void sync_expression_labels();
    void show_expression_menu (int source, juce::Component* label);
    void on_expression_kind_chosen (int source, int kind, int controller);

    /** The index of the tab "uni_tabs" shows: 0 the main envelope, n the tab "UNI_n_tab"; -1
        without the tab area. */
    int current_tab_index();
    /** Sets the tab bar back to the tab saved before a switch of the sound, once. */
    void restore_saved_tab();

    TheUi* the_ui = nullptr;
    TheModel* the_model = nullptr;
    int saved_tab = -1;

private:
    juce::Array<juce::ValueTree> source_trees() const;
    std::shared_ptr<ModulationRegistry> registry() const;

    /** One double-click handler per dial, bound to its current syncer. */
    std::map<juce::Component*, std::unique_ptr<Receiver>> double_click_receivers;
};

} // namespace tessaron
