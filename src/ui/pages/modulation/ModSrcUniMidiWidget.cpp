/*
 * Lets the user choose which MIDI input drives a universal source. A menu choice is written to the
 * source's tree as one undo step, and the label is refreshed from the tree's change signal rather
 * than by the menu, so an undo or a write from elsewhere updates it too. A small controller,
 * linked once the kit is built, gives the rise and fall sliders their smoothing texts.
 */
#include "ui/pages/modulation/ModSrcUniMidiWidget.h"

#include "engine/midi/MidiUtils.h"
#include "modulation/sources/ModSrcMidi.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"
#include "state/VoskUndoManager.h"
#include "ui/framework/PluginUi.h"
#include "ui/pages/modulation/ModSrcPageSupport.h"
#include "ui/widgets/modulation/LinearCurveWidget.h"
#include "ui/widgets/TextLabel.h"

namespace tessaron
{

namespace
{
constexpr int kind_pressure = 0, kind_velocity = 1, kind_pitchbend = 4, kind_lift = 5, last_kind = 7;
} // namespace

ModSrcUniMidiUix::ModSrcUniMidiUix (PluginUi& editor_ui, UiKit& page_kit, int index)
    : UixBase (editor_ui),
      kit (page_kit),
      source_index (index)
{
}

ModSrcUniMidiUix::~ModSrcUniMidiUix()
{
    Receiver::disconnect();
}

void ModSrcUniMidiUix::link_widgets()
{
    bind_slider_callback ("rise", smooth_time_text);
    bind_slider_callback ("fall", smooth_time_text);
}

//==============================================================================
ModSrcUniMidiWidget::ModSrcUniMidiWidget (PluginUi& editor, const juce::ValueTree& source_tree, VoskUndoManager* undo,
                                          std::shared_ptr<ModulationRegistry> modulations)
    : H_Layout (&editor, LayoutMargins {}),
      ui (editor),
      kit (std::make_unique<UiKit> ("mod_src_midi_page")),
      tree (source_tree),
      tree_signals (source_tree),
      undo_manager (undo),
      source_id (get_object_id (source_tree)),
      source_index ((int) source_tree.getProperty (ids::MOD_SRC_INDEX, -1)),
      modulation_registry (std::move (modulations))
{
    kit->add_component ("mod_src_midi_page", this, false);
    kit->add_component ("curve_edit", new LinearCurveWidget (&editor, tree, ids::UNI_MIDI_CURVE, undo_manager), true);

    if (editor.layout_reader != nullptr)
        editor.layout_reader->build_kit (*kit);

    // The controller comes after the kit is built: it binds "rise" and "fall", which this
    // constructor does not add itself. Signals are linked before the final sync.
    page = std::make_shared<ModSrcUniMidiUix> (editor, *kit, source_index);
    page->link_state();
    page->link_signals();
    page->link_widgets();
    page->sync_widgets();

    for (const auto* id : { "midi_src", "src_burger" })
        if (auto* layoutable = kit->get_layoutable_or_fail (id))
            layoutable->observer._on_mouse_down.connect (this, [this] { show_source_menu(); });

    tree_signals._on_property_changed.connect (this, [this] (juce::ValueTree& changed, const juce::Identifier&) {
        // Only changes on this source's own node count. Going from velocity to CC 7 may relabel
        // twice: the kind is written first and shows the old controller number, then the number
        // follows.
        if (changed == tree)
            update_source_label();
    });

    update_source_label();
}

ModSrcUniMidiWidget::~ModSrcUniMidiWidget()
{
    Receiver::disconnect();
    // The controller holds a reference to the kit, so it is released first.
    page.reset();
    modulation_registry.reset();
    kit.reset();
}

juce::String ModSrcUniMidiWidget::source_text (int kind, int controller)
{
    // Kinds outside 0 to 7, as a damaged tree might hold, give an empty label.
    if (kind < 0 || kind > last_kind)
        return {};

    return ModSrcExp::make_kind_names (kind, controller, false);
}

void ModSrcUniMidiWidget::update_source_label()
{
    const int kind = (int) tree.getProperty (ids::MIDI_SRC, kind_pressure);
    const int controller = (int) tree.getProperty (ids::CC_NUM, -1);

    if (auto* label = kit->get_or_fail<TextLabel> ("midi_src"))
        label->set_text (source_text (kind, controller));
}

juce::PopupMenu ModSrcUniMidiWidget::make_source_menu()
{
    juce::PopupMenu menu;
    const auto item = [this] (juce::PopupMenu& m, const juce::String& text, int kind, int controller) {
        // The entry may be picked after the page is gone; the safe pointer then reads null and the
        // choice is dropped.
        juce::Component::SafePointer<ModSrcUniMidiWidget> self (this);
        m.addItem (text, [self, kind, controller] {
            if (self != nullptr)
                self->set_midi_source (kind, controller);
        });
    };

    item (menu, "VELOCITY", kind_velocity, -1);
    item (menu, "PRESSURE", kind_pressure, -1);
    item (menu, "MODWHEEL", kind_controller, 1);

    menu.addSeparator();
    juce::PopupMenu controllers;
    // The list starts at controller 1, so an entry's number is its index plus one: index 6 selects
    // CC 7.
    const auto names = midi_cc_names();
    for (int i = 0; i < names.size(); ++i)
        item (controllers, names[i].toUpperCase(), kind_controller, i + 1);
    menu.addSubMenu ("CC", controllers);

    menu.addSeparator();
    item (menu, "PITCHBEND", kind_pitchbend, -1);
    item (menu, "LIFT", kind_lift, -1);
    return menu;
}

void ModSrcUniMidiWidget::show_source_menu()
{
    show_page_menu (ui, make_source_menu(), kit->find_component ("midi_src"));
}

void ModSrcUniMidiWidget::set_midi_source (int kind, int controller)
{
    if (undo_manager != nullptr)
        undo_manager->begin_transaction ("Change midi-source for Midi " + juce::String (source_index));

    tree.setProperty (ids::MIDI_SRC, kind, undo_manager);
    // For kinds without a controller the stored number stays as it was: PITCHBEND after CC 7
    // writes kind 4 and leaves 7 in the tree. With a null undo manager both writes still happen,
    // but cannot be undone.
    if (controller != -1)
        tree.setProperty (ids::CC_NUM, controller, undo_manager);

    if (undo_manager != nullptr)
        undo_manager->end_transaction();
}

} // namespace tessaron
