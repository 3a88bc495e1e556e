/*
 * Runs the modulation page's source slots: dials, value displays, pause states, labels and the
 * tabs holding the source pages. Widget and parameter ids are put together from a slot prefix, so
 * a source's tree is enough to reach all parts of its slot. link_state() subscribes to the model,
 * sync_widgets() brings the widgets up to date, and later signals call the same helpers for the
 * source concerned. Tab 0 is the main ADSR and tabs 1 to 5 are the universal sources; the chosen
 * tab is stored in the model's UiState. As tabs are made again when the sound changes, their index
 * is saved before and restored after.
 */
#include "ui/pages/modulation/ModSysUix.h"

#include "foundation/text/ArrayHelper.h"
#include "foundation/text/StringUtils.h"
#include "foundation/app/TheLog.h"
#include "model/TheModel.h"
#include "modulation/sources/ModSrcMidi.h"
#include "modulation/ModStripState.h"
#include "modulation/ModulationRegistry.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/pages/modulation/CableViewUix.h"
#include "ui/pages/TheUi.h"
#include "ui/pages/modulation/UniTabContent.h"
#include "ui/widgets/sliders/ATVSlider.h"
#include "ui/widgets/modulation/ModSrcValueWidget.h"
#include "ui/widgets/SimpleListBox.h"
#include "ui/widgets/TextLabel.h"

namespace tessaron
{

namespace
{
const char* const main_adsr = "MAIN_ADSR";

bool is_universal (const juce::String& prefix)
{
    return prefix.startsWith ("UNI");
}
} // namespace

ModSysUix::ModSysUix (TheUi& editor_ui, TheModel& model_ref)
    : TheUixBase (editor_ui, model_ref),
      the_ui (&editor_ui),
      the_model (&model_ref)
{
    // -1 means that no tab is waiting to be restored.
    saved_tab = -1;
    connect_pause_params();
}

ModSysUix::~ModSysUix()
{
    Receiver::disconnect();
    // The dials' handlers hang on receivers of their own, which the call above does not reach, and
    // they capture this controller.
    for (auto& [dial, receiver] : double_click_receivers)
        receiver->disconnect();
}

//==============================================================================
juce::String ModSysUix::slot_prefix (const juce::ValueTree& tree, const juce::String& suffix)
{
    // The main ADSR's widgets are named after its type, other slots after the object id: "_atv"
    // gives "MAIN_ADSR_atv" for the one and "UNI_2_atv" for a source with the id "UNI_2".
    if (tree.hasType (main_adsr))
        return main_adsr + suffix;
    return get_object_id (tree) + suffix;
}

juce::String ModSysUix::slot_prefix_of_source (const std::shared_ptr<IModSrc>& source, const juce::String& suffix)
{
    // Must give the same prefix as slot_prefix() does for the source's tree, which relies on the
    // uuid matching the tree's object id. A null source gives an empty id.
    if (source == nullptr)
        return {};
    if (source->get_type_name() == main_adsr)
        return main_adsr + suffix;
    return source->uuid + suffix;
}

juce::String ModSysUix::pause_param_id (const juce::ValueTree& tree)
{
    // For example "z11_MAIN_ADSR_pause" or "z11_UNI_2_pause".
    return "z11_" + slot_prefix (tree, "_pause");
}

juce::Array<juce::ValueTree> ModSysUix::source_trees() const
{
    // The array is a snapshot of handles to the strip's own nodes: the nodes are shared, but a
    // source inserted later is not in it. Without a strip it is empty.
    juce::Array<juce::ValueTree> trees;
    if (the_model->mod_strip != nullptr)
        for (const auto& child : the_model->mod_strip->get_tree())
            trees.add (child);
    return trees;
}

std::shared_ptr<ModulationRegistry> ModSysUix::registry() const
{
    return the_model->modulation_registry;
}

//==============================================================================
void ModSysUix::link_state()
{
    if (auto strip = the_model->mod_strip)
    {
        // A source inserted later gets the dial, tab and value display that sync_widgets() gives
        // to those already there.
        strip->_on_fx_inserted.connect (this, [this] (juce::ValueTree tree, int) {
            make_atv_syncer (tree);
            add_source_tab (tree);
            connect_value_display (tree);
        });
        strip->_on_fx_removed.connect (this, [this] (juce::ValueTree tree, int) { remove_source_tab (tree); });
    }

    if (auto state = the_model->plugin_state)
        state->_on_macro_names_changed.connect (this, [this] { sync_macro_names(); });
    sync_macro_names();

    if (auto setup = the_model->setup_tree)
        setup->_on_property_changed.connect (this, [this] (juce::String, juce::var) { sync_expression_labels(); });

    for (int n = 1; n <= 5; ++n)
        on_param_change ("uni" + juce::String (n) + "_type", [this] (float) { update_type_labels(); });

    the_model->_on_before_sound_change.connect (this, [this] { saved_tab = current_tab_index(); });
    the_model->_on_sound_changed.connect (this, [this] { restore_saved_tab(); });

    // A state the host restores switches the sound without the model's load signals; the tabs
    // are made again all the same. Within a patch load the tab saved before it is kept.
    if (auto state = the_model->state)
    {
        state->_on_before_set_state.connect (this, [this] {
            if (saved_tab == -1)
                saved_tab = current_tab_index();
        });
        // Whichever end signal comes first restores the tab and clears saved_tab, so a second one
        // finds -1 and does nothing.
        state->_on_set_state_ended.connect (this, [this] { restore_saved_tab(); });
    }
}

void ModSysUix::restore_saved_tab()
{
    if (saved_tab == -1)
        return;

    // A saved index past the last tab is dropped: 5 with only three tabs leaves the current tab
    // showing. It is cleared below in either case, so it cannot leak into a later load.
    if (auto* tabs = dynamic_cast<TabbedLayout*> (get_kit().find_component ("uni_tabs")))
        if (saved_tab < tabs->getNumTabs())
            tabs->getTabbedButtonBar().setCurrentTabIndex (saved_tab);

    saved_tab = -1;
}

void ModSysUix::link_widgets()
{
    for (int n = 1; n <= 3; ++n)
    {
        const auto id = "E" + juce::String (n) + "_src";
        // The label is looked up again at each press instead of being captured as a pointer.
        on_mouse_down (id, [this, n, id] { show_expression_menu (n, get_kit().find_component (id)); });
    }

    for (const auto* suffix : { "_atv_llo", "_atv_rlo", "_label", "_val" })
        on_left_mouse_down (juce::String (main_adsr) + suffix, [this] { select_tab (0); });

    for (int n = 1; n <= 5; ++n)
        for (const auto* suffix : { "_atv_llo", "_atv_rlo", "_label", "_choice", "_val" })
            on_left_mouse_down ("UNI_" + juce::String (n) + suffix, [this, n] { select_tab (n); });

    register_cable_areas();
}

void ModSysUix::sync_widgets()
{
    for (int i = 0; i < 3; ++i)
        link_macro_name (i);

    if (auto reg = registry())
    {
        for (const auto& tree : source_trees())
        {
            make_atv_syncer (tree);
            connect_value_display (tree);

            const auto source_id = get_object_id (tree);
            // The registry reports changes of all sources to every one of these handlers, so each
            // lets through only its own source. The look has to follow because the first
            // modulation added lights a slot and the last one removed dims it.
            const auto on_change = [this, tree, source_id] (juce::String src, juce::String) {
                if (src == source_id)
                {
                    update_slot_look (tree);
                    update_destination_list (tree);
                }
            };
            reg->_on_modulation_added.connect (this, on_change);
            reg->_on_modulation_removed.connect (this, on_change);

            apply_pause (tree);
            update_slot_look (tree);
            update_destination_list (tree);
            add_source_tab (tree);
        }
    }

    sync_expression_labels();
    // Must follow the loop above: a universal tab is selected by its id and has to exist by then.
    // The index comes from the model, so the choice outlives this set of widgets.
    select_tab (the_model->UiState.mod_page.get());
    update_type_labels();
}

//==============================================================================
void ModSysUix::make_atv_syncer (const juce::ValueTree& tree)
{
    // Safe to repeat for the same slot: the dial gets a new syncer and its double-click handler is
    // replaced. Without a matching dial the slot is logged and skipped.
    const auto dial_id = slot_prefix (tree, "_atv");
    auto* dial = dynamic_cast<ATVSlider*> (get_kit().get_component (dial_id));
    if (dial == nullptr)
    {
        log_static_error ("UixSet failed");
        return;
    }

    // The syncer is given the selection of the "slider" group, since the amount on a dial belongs
    // to a pair: this source and one destination.
    auto group = the_ui->get_selection_group ("slider");
    SharedProperty<Selectable*> selection = group->_the_selected;

    auto syncer = std::make_shared<ATVSyncer> (get_object_id (tree), selection, registry(), dial, the_model->undo_manager);
    dial->syncer = syncer;
    syncer->refresh();

    // One handler per dial, bound to its newest syncer.
    auto& receiver = double_click_receivers[dial];
    // The map creates an empty entry for a dial it has not seen. For a known dial the old handler
    // is cut off first, or one double click would run two.
    if (receiver != nullptr)
        receiver->disconnect();
    receiver = std::make_unique<Receiver>();

    // Held weakly so that the handler does not keep a replaced syncer alive; once the syncer is
    // gone, a double click does nothing.
    std::weak_ptr<ATVSyncer> weak_syncer = syncer;
    dial->on_double_click.connect (receiver.get(), [this, weak_syncer] {
        if (auto s = weak_syncer.lock())
            on_atv_double_click (s);
    });
}

void ModSysUix::connect_value_display (const juce::ValueTree& tree)
{
    auto* display = dynamic_cast<ModSrcValueWidget*> (get_kit().get_component (slot_prefix (tree, "_val")));
    if (display == nullptr)
        log_static_error ("UixSet failed");

    // A missing provider is treated like a source that was not found.
    auto source = the_model->mod_src_provider != nullptr ? the_model->mod_src_provider->get_mod_src (get_object_id (tree))
                                                         : nullptr;

    // Both halves are needed. If either is missing, control falls through to clear the display,
    // where there is one, and to log the tree.
    if (display != nullptr && source != nullptr)
    {
        display->mod_src = source;
        return;
    }

    // No stale source stays on show.
    if (display != nullptr)
        display->mod_src = nullptr;

    log_error ("Cant connect ModSrc to ValueDisplay: mod_src_tree=" + debug_string_of_value_tree (tree));
}

void ModSysUix::apply_pause (const juce::ValueTree& tree)
{
    auto param = get_param (pause_param_id (tree));
    // Without the parameter the source's flag is left as it is.
    if (param != nullptr)
        apply_pause (tree, param->get_value01());
}

void ModSysUix::apply_pause (const juce::ValueTree& tree, float value01)
{
    auto source = the_model->mod_src_provider != nullptr ? the_model->mod_src_provider->get_mod_src (get_object_id (tree))
                                                         : nullptr;

    // Values above 0.5 pause, so exactly 0.5 still runs. The flag publishes no other data along
    // with it, so relaxed ordering is enough.
    if (source != nullptr)
        source->paused.store (value01 > 0.5f, std::memory_order_relaxed);
}

void ModSysUix::update_slot_look (const juce::ValueTree& tree)
{
    auto param = get_param (pause_param_id (tree));
    // A slot without a pause parameter is drawn as running.
    update_slot_look (tree, param != nullptr ? param->get_value01() : 0.0f);
}

void ModSysUix::update_slot_look (const juce::ValueTree& tree, float pause_value01)
{
    const auto reg = registry();
    const bool has = reg != nullptr && reg->has_modulations_from (get_object_id (tree));
    const bool paused = pause_value01 > 0.5f;

    auto* frame = dynamic_cast<V_Layout*> (get_kit().find_component (slot_prefix (tree, "_lo")));
    // A slot is dimmed when it is paused or drives nothing. With pause at 0 and one destination it
    // is lit; with pause at 0 and none it is dimmed but keeps the invisible header; with pause at
    // 1 it is dimmed and the header takes the pause colour.
    const bool dimmed = paused || ! has;

    if (frame != nullptr)
    {
        frame->frame_back_clr = NamedColour (paused ? "pause_mod_hdr_back_clr" : "invisible");
        frame->repaint();
    }

    set_widget_greyed_out (slot_prefix (tree, "_atv"), dimmed);
    set_widget_greyed_out (slot_prefix (tree, "_low_lo"), dimmed);
    // The pause control stays lit even in a dimmed slot, so a paused source can still be seen to
    // be switchable.
    set_widget_greyed_out (slot_prefix (tree, "_pause"), false);
}

void ModSysUix::update_destination_list (const juce::ValueTree& tree)
{
    auto* list = dynamic_cast<SimpleListBox*> (get_kit().find_component ("dests"));
    const auto reg = registry();
    // Only the main ADSR has a destination list, so calls for other sources end here.
    if (list == nullptr || reg == nullptr || ! tree.hasType (main_adsr))
        return;

    juce::StringArray names;
    for (const auto& d : reg->get_destinations_of (get_object_id (tree)))
        names.add (d.name.isNotEmpty() ? d.name : d.mod_dest_uuid);
    names.sort (true);
    list->set_items (std::move (names));
}

void ModSysUix::connect_pause_params()
{
    // Called from the constructor, after the model pointer is set, since source_trees() reads it.
    for (const auto& tree : source_trees())
        // The value the editor delivers, not the parameter read again: automation may have
        // moved it since, and the tick delivers that change in turn.
        on_param_change (pause_param_id (tree), [this, tree] (float value01) {
            apply_pause (tree, value01);
            update_slot_look (tree, value01);
        });
}

//==============================================================================
void ModSysUix::show_source_menu (const juce::ValueTree& tree, const juce::String& component_id)
{
    auto reg = registry();
    if (reg == nullptr)
        return;

    // The destinations are read when the menu opens and decide its entries. The removal entry acts
    // on what the registry holds when it is clicked.
    const auto destinations = reg->get_destinations_of (get_object_id (tree));
    juce::PopupMenu menu;

    if (! destinations.empty())
    {
        menu.addItem (destinations.size() == 1 ? "REMOVE" : "REMOVE ALL", [this, tree] { remove_source_modulations (tree); });
        menu.addSeparator();

        for (const auto& d : destinations)
        {
            // Copied out because the list is local and may be gone when the entry is chosen.
            const auto destination_id = d.mod_dest_uuid;
            menu.addItem ("SELECT " + d.name.toUpperCase(), [this, destination_id] { select_destination (destination_id); });
        }
    }
    else
    {
        // A disabled entry, so that the menu still opens and says why there is nothing to choose.
        menu.addItem ("HAS NO DESTINATIONS", false, false, [] {});
    }

    show_popup_menu (menu, component_id.isEmpty() ? nullptr : get_component (component_id), 1);
}

void ModSysUix::remove_source_modulations (const juce::ValueTree& tree)
{
    const auto source_id = get_object_id (tree);
    // The transaction brackets the whole removal, so a single undo brings back all of the source's
    // modulations.
    begin_undo_transaction ("Remove ModSrc " + source_id);
    if (auto reg = registry())
        reg->remove_all_modulations_from (source_id);
    end_undo_transaction();
}

void ModSysUix::select_destination (const juce::String& destination_id)
{
    log ("ModSysUix - user chose SELECT for d._dest_uuid=" + destination_id);
    the_ui->bring_up (destination_id);
}

void ModSysUix::on_atv_double_click (const std::shared_ptr<ATVSyncer>& syncer)
{
    if (syncer == nullptr)
        return;

    log ("ModSysUix - user double clicked atv syncer->_mod_src_uuid=" + syncer->mod_src_uuid
         + " syncer->_crt_slider_uuid=" + syncer->dest_id);

    // The destination is read from the syncer at the time of the click, so only the pair the dial
    // then stands for is removed.
    if (auto reg = registry())
        reg->remove_modulation (syncer->mod_src_uuid, syncer->dest_id);
}

//==============================================================================
void ModSysUix::fill_cable_tab_targets (std::map<juce::String, juce::Component*>& map)
{
    auto& kit = get_kit();
    const auto put = [&] (const juce::String& tab, const juce::String& component_id) {
        // An id the kit does not have is stored as null under its key, so readers of the map must
        // check the pointer and not just the key.
        map[tab] = kit.find_component (component_id);
    };

    put ("seq_tab", "seq_btn_back");
    put ("scan_tab", "scan_btn_back");
    put ("fil_tab", "fil_btn_back");
    put ("fx1_tab", "fx1_btn_back");
    put ("MAIN_ADSR_tab", "MAIN_ADSR_lo");

    for (int n = 1; n <= 5; ++n)
    {
        const auto tab = "UNI_" + juce::String (n) + "_tab";
        const auto slot = "UNI_" + juce::String (n) + "_lo";
        put (tab, slot);
        // A page inside a universal tab leads to the same slot as the tab: "UNI_2_tab" and
        // "cfo_page_on_UNI_2_tab" both map to "UNI_2_lo". That makes seven keys per universal
        // source.
        for (const auto* page : { "cfo_page", "env_page", "rnd_page", "mid_page", "kbd_page", "fun_page" })
            put (juce::String (page) + "_on_" + tab, slot);
    }
}

void ModSysUix::register_cable_areas()
{
    auto* cables = uix_set != nullptr ? uix_set->get_cable_view_uix() : nullptr;
    if (cables == nullptr)
        return;

    fill_cable_tab_targets (cables->tab_targets);
    // Both functions capture nothing and call static members, so the cable view can keep them
    // without depending on this controller's lifetime.
    cables->slot_layout_id = [] (const juce::ValueTree& tree) { return slot_prefix (tree, "_lo"); };
    cables->source_layout_id = [] (const std::shared_ptr<IModSrc>& source) { return slot_prefix_of_source (source, "_lo"); };

    for (const auto& tree : source_trees())
    {
        const auto prefix = slot_prefix (tree, "");
        juce::StringArray areas { prefix + "_atv_llo", prefix + "_atv_rlo" };

        // In a universal slot the lower part is registered piece by piece, in other slots as the
        // one layout "_low_lo".
        if (is_universal (prefix))
            areas.addArray ({ prefix + "_low_llo", prefix + "_val", prefix + "_label", prefix + "_low_rlo" });
        else
            areas.add (prefix + "_low_lo");

        for (const auto& id : areas)
            cables->cable_areas.emplace_back (get_layoutable (id), tree);

        const auto dial_id = prefix + "_atv";
        on_right_mouse_down (dial_id, [this, tree, dial_id] { show_source_menu (tree, dial_id); });
    }
}

//==============================================================================
int ModSysUix::current_tab_index()
{
    auto* tabs = dynamic_cast<TabbedLayout*> (get_kit().find_component ("uni_tabs"));
    // Without the tabs this gives -1, the value saved_tab uses for nothing saved, so a later
    // restore does nothing.
    return tabs != nullptr ? tabs->getCurrentTabIndex() : -1;
}

void ModSysUix::select_tab (int index)
{
    if (index < 0 || index > 5)
        return;

    if (auto* tabs = get_tabbed_layout ("uni_tabs"))
    {
        // Universal tabs are selected by id because removing and adding them can change their
        // positions. The main ADSR is addressed by position and has to stay first.
        if (index != 0)
            tabs->show_tab ("UNI_" + juce::String (index) + "_tab");
        else
            tabs->getTabbedButtonBar().setCurrentTabIndex (0);
    }

    // Stored even when the tabs are not there, so the next sync_widgets() opens the right one.
    the_model->UiState.mod_page.set (index);

    const auto indicator = [] (int i) { return "UNI_" + juce::String (i) + "_ind"; };

    // "UNI_0_ind" is the main ADSR's indicator and has its own colour. Selecting 2 gives
    // "UNI_2_ind" the "mod_tab_ind_on" fill and "shade0" frame, while the other five get the off
    // fill and "mod_back".
    for (int i = 0; i <= 5; ++i)
    {
        const auto on = i == 0 ? "main_adsr_clr" : "mod_tab_ind_on";
        set_widget_param (indicator (i), "frame_back_clr", i == index ? on : "mod_tab_ind_off");
    }
    for (int i = 0; i <= 5; ++i)
        set_widget_param (indicator (i), "frame_clr", i == index ? "shade0" : "mod_back");
}

void ModSysUix::add_source_tab (const juce::ValueTree& tree)
{
    const auto source_id = get_object_id (tree);
    // Only universal sources have tabs made here; the main ADSR and the other sources in the strip
    // are passed over.
    if (! source_id.startsWith ("UNI_"))
        return;

    auto* tabs = get_tabbed_layout ("uni_tabs");
    auto& maker = uni_tab_content_maker();
    // Checked before the old tab is removed, so a missing maker leaves the existing tabs alone.
    if (tabs == nullptr || ! maker)
        return;

    // A page set built again finds the tabs of the sources it had: one tab per source.
    tabs->remove_tab (source_id + "_tab");

    if (auto content = maker (*the_ui, tree, registry()))
        tabs->add_tab (content.release(), source_id + "_tab");
}

void ModSysUix::remove_source_tab (const juce::ValueTree& tree)
{
    const auto source_id = get_object_id (tree);
    if (! source_id.startsWith ("UNI_"))
        return;

    if (auto* tabs = get_tabbed_layout ("uni_tabs"))
        tabs->remove_tab (source_id + "_tab");
}

void ModSysUix::update_type_labels()
{
    // All five labels are written again whichever type changed, so the callers need not say which
    // one it was.
    for (int n = 1; n <= 5; ++n)
        set_label_text ("UNI_" + juce::String (n) + "_label", get_param_choice_text ("uni" + juce::String (n) + "_type"));
}

//==============================================================================
void ModSysUix::sync_macro_names()
{
    const auto names = the_model->plugin_state != nullptr ? the_model->plugin_state->get_macro_names() : juce::StringArray();
    // Macros count from 0 and widget ids from 1: names[0] goes to "MAC_1_name". With fewer than
    // three names the remaining labels are blanked.
    for (int i = 0; i < 3; ++i)
        set_label_text ("MAC_" + juce::String (i + 1) + "_name", i < names.size() ? names[i] : juce::String());
}

void ModSysUix::link_macro_name (int macro)
{
    auto* label = dynamic_cast<TextLabel*> (get_kit().get_component ("MAC_" + juce::String (macro + 1) + "_name"));
    if (label == nullptr)
    {
        log_static_error ("UixSet failed");
        return;
    }

    // Guards against text entry being reported after the label has been deleted.
    juce::Component::SafePointer<TextLabel> safe (label);
    label->_on_new_text_entered.connect (this, [this, macro, safe] (juce::String) {
        if (auto* l = safe.getComponent())
            on_macro_name_entered (macro, *l);
    });
}

void ModSysUix::on_macro_name_entered (int macro, TextLabel& label)
{
    auto text = label.text;
    log ("macro M " + juce::String (macro) + "  - name has been edited to:  " + (text.isEmpty() ? "<empty>" : text));

    if (text.isEmpty())
    {
        // An emptied name falls back to a default: macro 1 becomes "MACRO 2".
        const auto name = "MACRO " + juce::String (macro + 1);
        label.set_text (name);
        log ("macro M " + juce::String (macro) + "  - empty name has been set to:  " + name);
    }

    if (the_model->plugin_state != nullptr)
        the_model->plugin_state->set_macro_name (macro, label.text);
}

void ModSysUix::sync_expression_labels()
{
    if (the_model->setup == nullptr)
        return;

    auto& s = *the_model->setup;
    // Pairs of kind and controller number, read anew on each call because the setup signal that
    // leads here reports changes of any property.
    const std::pair<int, int> kinds[] = { { s.E1Mode.value, s.E1CC.value },
                                          { s.E2Mode.value, s.E2CC.value },
                                          { s.E3Mode.value, s.E3CC.value } };

    for (int n = 1; n <= 3; ++n)
        if (auto* label = dynamic_cast<TextLabel*> (get_kit().find_component ("E" + juce::String (n) + "_src")))
            label->set_text (ModSrcExp::make_kind_names (kinds[n - 1].first, kinds[n - 1].second, true));
}

void ModSysUix::show_expression_menu (int source, juce::Component* label)
{
    auto menu = ModSrcExp::make_kind_menu (
        [this, source] (int kind, int controller) { on_expression_kind_chosen (source, kind, controller); });
    show_popup_menu (menu, label, 1);
}

void ModSysUix::on_expression_kind_chosen (int source, int kind, int controller)
{
    // Sources count from 1, as in the label ids, and index the arrays below as source - 1: source
    // 2 sets E2Mode and E2CC.
    if (the_model->setup == nullptr || source < 1 || source > 3)
        return;

    auto& s = *the_model->setup;
    SetupVal<int>* modes[] = { &s.E1Mode, &s.E2Mode, &s.E3Mode };
    SetupVal<int>* controllers[] = { &s.E1CC, &s.E2CC, &s.E3CC };

    modes[source - 1]->set (kind);
    // -1 stands for a kind without a controller and leaves the stored number unchanged.
    if (controller != -1)
        controllers[source - 1]->set (controller);
}

} // namespace tessaron
