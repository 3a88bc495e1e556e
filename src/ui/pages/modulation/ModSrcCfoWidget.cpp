/*
 * Runs the LFO page: a page object ties the widgets to the source's value tree and its parameters,
 * and a widget builds the components, hands them to that page and ticks it. Menu choices, shapes
 * and presets are written into the tree as named undo steps, and the grid labels and curve editor
 * pick the result up from the property change, not from the code that wrote it. Parameter state
 * without a change callback here is polled by the tick. The page looks widgets up by id in the
 * kit, so the kit must be filled before the page is linked and must outlive it.
 */
#include "ui/pages/modulation/ModSrcCfoWidget.h"

#include "foundation/files/UserFile.h"
#include "foundation/files/DataFolders.h"
#include "foundation/files/FileHelper.h"
#include "foundation/app/TheLog.h"
#include "model/TheModel.h"
#include "modulation/curves/MSEGEdit.h"
#include "modulation/sources/ModSrcCFO.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "state/StateFile.h"
#include "state/StateIds.h"
#include "state/VoskUndoManager.h"
#include "ui/framework/layout/LayoutReader.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/kit/Resources.h"
#include "ui/pages/modulation/MSEGDisplay.h"
#include "ui/pages/modulation/ModSrcPageSupport.h"
#include "ui/widgets/buttons/ActionButtons.h"
#include "ui/widgets/NameAlert.h"
#include "ui/widgets/TextLabel.h"

namespace tessaron
{

namespace
{
const char* const one_shot_tooltip =
    "The LFO is in ONE_SHOT mode and hence re-triggers on note on when it had reached end before.";
const char* const retrigger_tooltip = "When active the LFO starts again with every note on. Click to toggle.";
const char* const read_failed = "Cant read LFO as reading value tree failed.";

/** The grid counts a stored SNAP or VSNAP may hold: off (-1) or up to the finest grid. */
bool is_grid_count (int count)
{
    // The upper limit equals MSEGDisplay::max_grid_count, so the two must change together. 0 and 1
    // pass as well; the editor draws no grid for counts below 2.
    return count >= -1 && count <= 64;
}

/** Subdivision menu entries after "OFF"; 0 stands for a separator. */
const std::vector<int> horizontal_counts { 4, 8, 16, 32, 0, 3, 6, 9, 12, 0, 5, 10, 15, 20, 30, 0, 7, 14, 11, 13, 19 };
const std::vector<int> vertical_counts { 4, 8, 16, 32, 0, 3, 6, 9, 12, 24, 0, 5, 10, 15, 20, 30, 0, 7, 14, 11, 13, 19 };

// The menu calls back after this function has returned, so each entry holds its own copy of
// choose. OFF hands over -1, the value stored for no grid.
juce::PopupMenu make_count_menu (const std::vector<int>& counts, std::function<void (int)> choose)
{
    juce::PopupMenu menu;
    menu.addItem ("OFF", [choose] { choose (-1); });
    menu.addSeparator();

    for (const int count : counts)
    {
        if (count == 0)
            menu.addSeparator();
        else
            menu.addItem (juce::String (count), [choose, count] { choose (count); });
    }

    return menu;
}

// The size is held at 0 or more before the cast, because a negative int would turn into a huge
// size_t. The new button is returned as a raw pointer that the caller must hand on, here to the
// kit.
SvgActionButton* make_svg_button (PluginUi& editor, const char* resource)
{
    int size = 0;
    const char* data = get_named_resource (resource, size);
    return new SvgActionButton (&editor, data, (size_t) juce::jmax (0, size));
}

/** The file name a typed preset name gives: the characters a file name may not hold (path
        separators among them) removed, blanks at the ends trimmed. */
juce::String preset_file_name (const juce::String& name)
{
    // The second trim is needed because removing characters can expose new blanks: "/ LEAD" has
    // none at its ends, becomes " LEAD" without the slash and ends as "LEAD". A name made only of
    // forbidden characters comes out empty, which callers must handle.
    return juce::File::createLegalFileName (name.trim()).trim();
}
} // namespace

ModSrcCfoUix::ModSrcCfoUix (PluginUi& editor_ui, UiKit& page_kit, int index, juce::ValueTree source_tree, VoskUndoManager* undo)
    : TheUixBase (editor_ui),
      kit (page_kit),
      source_index (index),
      tree (source_tree),
      tree_signals (source_tree),
      undo_manager (undo)
{
}

ModSrcCfoUix::~ModSrcCfoUix()
{
    // The connected callbacks capture this, so they are cut off here, before the members they use
    // are destroyed.
    Receiver::disconnect();
}

// Null when the kit holds no "mseg" component or one of another type; callers test the result each
// time.
MSEGDisplay* ModSrcCfoUix::display()
{
    return dynamic_cast<MSEGDisplay*> (kit.find_component ("mseg"));
}

juce::File ModSrcCfoUix::user_preset_folder()
{
    return get_user_section_presets_dir().getChildFile ("LFO");
}

juce::File ModSrcCfoUix::factory_preset_folder()
{
    return get_factory_section_presets_dir().getChildFile ("LFO");
}

//==============================================================================
void ModSrcCfoUix::link_state()
{
    // This connection alone brings SNAP and VSNAP changes to the labels and the editor, so an undo
    // refreshes them just like a menu choice. Comparing with tree filters out changes reported for
    // other trees that use the same property names.
    tree_signals._on_property_changed.connect (this, [this] (juce::ValueTree& changed, const juce::Identifier& id) {
        if (changed == tree && (id == ids::SNAP || id == ids::VSNAP))
            update_snap_display();
    });

    source_index = (int) tree.getProperty (ids::MOD_SRC_INDEX, source_index);
    on_param_change (id_of ("BIPOLAR"), [this] (float) { update_bipolar(); });
    update_bipolar();
}

// Looks up what the tick reads and remembers the index it was done for, so that on_timer repeats
// the search only after source_index has changed. A missing LOOPS parameter is reported and leaves
// loops null, which update_retrigger_hint accepts.
void ModSrcCfoUix::find_tick_targets()
{
    found_index = source_index;
    rate_tempo.find (*this, id_of ("SYNC"), id_of ("BPM"));
    loops = get_param (id_of ("LOOPS"));
    if (loops == nullptr)
        report_miss (267, id_of ("LOOPS"));
}

void ModSrcCfoUix::link_widgets()
{
    find_tick_targets();
    link_rate_and_tempo (
        *this, [this] (const juce::String& anchor) { show_rate_menu (anchor); }, [this] { switch_sync_off(); },
        [this] (const juce::String& anchor) { show_tempo_menu (anchor); });

    on_mouse_down ("hsnap", [this] { show_snap_menu(); });
    on_mouse_down ("hsnap_val", [this] { show_snap_menu(); });
    on_mouse_down ("vsnap", [this] { show_vsnap_menu(); });
    on_mouse_down ("vsnap_val", [this] { show_vsnap_menu(); });

    on_mouse_down ("flip", [this] { flip_curve(); });
    // The text buttons are optional in a layout; they are wired only when the kit has them and do
    // the same as the icon buttons.
    if (dynamic_cast<TextActionButton*> (kit.find_component ("flip_txtactbtn")) != nullptr)
        on_mouse_down ("flip_txtactbtn", [this] { flip_curve(); });
    on_mouse_down ("flop", [this] { flop_curve(); });
    if (dynamic_cast<TextActionButton*> (kit.find_component ("flop_txtactbtn")) != nullptr)
        on_mouse_down ("flop_txtactbtn", [this] { flop_curve(); });

    on_mouse_down ("burger", [this] { show_shape_menu(); });
}

// Gives the widgets their first state. It must follow link_widgets, which finds the parameters
// read here. The hint is forced because one_shot may already equal the current mode, and the
// tooltip and colour would then not be set.
void ModSrcCfoUix::sync_widgets()
{
    update_retrigger_hint (true);
    update_snap_display();
    on_timer();
}

void ModSrcCfoUix::on_timer()
{
    // The source's index follows its tree: its parameters are found again when it moved.
    if (found_index != source_index)
        find_tick_targets();

    rate_tempo.update (*this);
    update_retrigger_hint (false);
}

void ModSrcCfoUix::update_tempo_display()
{
    rate_tempo.update_tempo (*this);
}

void ModSrcCfoUix::update_retrigger_hint (bool forced)
{
    // LOOPS must be above 0.5 to count as looping; exactly 0.5, or no parameter at all, means one
    // shot.
    const bool now_one_shot = ! (loops != nullptr && loops->get_value01() > 0.5f);
    // The tick comes here every 50 ms, so the widget is touched only when the mode changes.
    if (! forced && now_one_shot == one_shot)
        return;

    one_shot = now_one_shot;
    set_tooltip ("retrig", one_shot ? one_shot_tooltip : retrigger_tooltip);
    set_toggle_off_colour ("retrig", one_shot ? "mseg_retrig_forced_on" : "text_off");
}

void ModSrcCfoUix::update_bipolar()
{
    // The index is read from the tree again first, so that the parameter looked up next belongs to
    // the source's present place.
    source_index = (int) tree.getProperty (ids::MOD_SRC_INDEX, source_index);
    if (auto* mseg = display())
        mseg->set_bipolar (is_param_on (id_of ("BIPOLAR")));
}

void ModSrcCfoUix::update_snap_display()
{
    // These fallbacks replace the editor's own starting grid of 8 by 12: a tree without the
    // properties shows 8 columns and no vertical snapping.
    const int s = tree.hasProperty (ids::SNAP) ? (int) tree[ids::SNAP] : 8;
    const int v = tree.hasProperty (ids::VSNAP) ? (int) tree[ids::VSNAP] : -1;

    // Only -1 reads OFF, while the colour already turns to the off colour at 0 and below; a stored
    // 0 therefore shows as a dimmed "0".
    const auto show = [this] (int count, const char* label_id, const char* value_id) {
        const auto colour = count > 0 ? "lfo_snap_clr" : "text_off";
        set_label_text_colour (label_id, colour);
        set_label_text_colour (value_id, colour);
        set_label_text (value_id, count == -1 ? juce::String ("OFF") : juce::String (count));
    };

    if (auto* mseg = display())
        mseg->set_hsnap (s);
    show (s, "hsnap", "hsnap_val");

    if (auto* mseg = display())
        mseg->set_vsnap (v);
    show (v, "vsnap", "vsnap_val");
}

//==============================================================================
void ModSrcCfoUix::show_snap_menu()
{
    show_popup_menu (make_count_menu (horizontal_counts, [this] (int count) { set_snap (count); }),
                     kit.find_component ("hsnap_val"), 1);
}

void ModSrcCfoUix::show_vsnap_menu()
{
    show_popup_menu (make_count_menu (vertical_counts, [this] (int count) { set_vsnap (count); }),
                     kit.find_component ("vsnap_val"), 1);
}

// Writes the tree only. Choosing 16 stores SNAP = 16, the property signal runs
// update_snap_display, and that sets the editor's grid and the label. Without an undo manager the
// value is still stored, but not as an undo step.
void ModSrcCfoUix::set_snap (int value)
{
    if (undo_manager != nullptr)
        undo_manager->begin_transaction ("Change SNAP for MSEG");
    tree.setProperty (ids::SNAP, value, undo_manager);
    if (undo_manager != nullptr)
        undo_manager->end_transaction();
}

void ModSrcCfoUix::set_vsnap (int value)
{
    if (undo_manager != nullptr)
        undo_manager->begin_transaction ("Change VSNAP for MSEG");
    tree.setProperty (ids::VSNAP, value, undo_manager);
    if (undo_manager != nullptr)
        undo_manager->end_transaction();
}

void ModSrcCfoUix::switch_sync_off()
{
    if (is_param_on (id_of ("SYNC")))
        set_param_normalized (id_of ("SYNC"), 0.0f);

    // Refreshes the tempo text at once instead of leaving it to the next tick.
    update_tempo_display();
}

void ModSrcCfoUix::show_tempo_menu (const juce::String& anchor_id)
{
    show_bpm_menu (anchor_id, id_of ("SYNC"), id_of ("BPM"), "change LFO bpm", [] (int bpm) { return (float) bpm; });
}

void ModSrcCfoUix::show_rate_menu (const juce::String& anchor_id)
{
    show_sync_rate_menu (anchor_id, "rate", "set lfo rate", false);
}

//==============================================================================
void ModSrcCfoUix::flush_parameters()
{
    // Called for its side effect of writing pending parameter values into the state's tree; the
    // copy it returns is dropped.
    if (model != nullptr && model->parameter_state != nullptr)
        model->parameter_state->copyState();
}

// Negative retrigger or bipolar values leave that switch alone. The grid counts use -2 for this,
// because -1 is a real value there and means OFF. RAMP, for example, passes -1, 0, -2, -2: RETRIG
// and both grids stay as they are and BIPOLAR goes off.
void ModSrcCfoUix::apply_shape (const juce::String& name, const MSEGPoints& points, double retrigger, double bipolar, int snap,
                                int vsnap)
{
    // Host parameters reach the undo history when the parameter state writes them into its tree:
    // earlier changes go to the steps they belong to, this shape's switches into its own step.
    flush_parameters();
    if (undo_manager != nullptr)
        undo_manager->begin_transaction ("Change MSEG curve to " + name);

    if (retrigger >= 0.0)
        set_param_normalized (id_of ("RETRIG"), (float) retrigger);
    if (bipolar >= 0.0)
        set_param_normalized (id_of ("BIPOLAR"), (float) bipolar);
    flush_parameters();

    // Written inside the same transaction as the switches, so one undo takes back the curve, its
    // switches and its grid together.
    tree.setProperty (ids::MSEG, to_var (points), undo_manager);

    if (snap != -2)
        tree.setProperty (ids::SNAP, snap, undo_manager);
    if (vsnap != -2)
        tree.setProperty (ids::VSNAP, vsnap, undo_manager);

    if (undo_manager != nullptr)
        undo_manager->end_transaction();
}

// Built anew each time it is opened, so presets saved meanwhile appear. Both folders are created
// first, which gives the search and REVEAL DIR a folder to work on even before the first preset.
juce::PopupMenu ModSrcCfoUix::make_shape_menu()
{
    const auto user = user_preset_folder(), factory = factory_preset_folder();
    user.createDirectory();
    factory.createDirectory();

    juce::PopupMenu menu;
    menu.addItem ("SAVE AS PRESET ... ", [this] { ask_preset_name(); });
    menu.addSeparator();

    struct Shape
    {
        const char* name;
        MSEGPoints (*make)();
        double retrigger, bipolar;
    };
    // The two numbers are RETRIG and BIPOLAR as apply_shape takes them, with -1 for unchanged.
    // ADSR and FLAT are the entries that switch RETRIG on.
    static const Shape shapes[] = {
        { "SINE", make_sine_shape, -1.0, 1.0 },     { "RAMP", make_default_shape, -1.0, 0.0 },
        { "SQUARE", make_square_shape, -1.0, 1.0 }, { "TRI", make_triangle_shape, -1.0, 1.0 },
        { "ADSR", make_adsr_shape, 1.0, 0.0 },      { "FLAT", make_flat_shape, 1.0, 1.0 },
    };
    for (const auto& shape : shapes)
        menu.addItem (shape.name,
                      [this, shape] { apply_shape (shape.name, shape.make(), shape.retrigger, shape.bipolar, -2, -2); });

    // Factory presets come before the user's. A folder without files is skipped before its
    // separator is added, so no empty section appears.
    for (const auto& folder : { factory, user })
    {
        const auto files = FileHelper::find_files (folder, false, true);
        if (files.isEmpty())
            continue;

        menu.addSeparator();
        for (const auto& file : files)
        {
            // The upper-case name serves as menu text and in the undo step's title; loading uses
            // the file itself, whose name keeps its case.
            const auto name = file.getFileNameWithoutExtension().toUpperCase();
            menu.addItem (name, [this, file, name] { load_preset (file, name); });
        }
    }

    menu.addSeparator();
    menu.addItem ("REVEAL DIR", [] { UixBase::file_opener() (user_preset_folder()); });
    return menu;
}

void ModSrcCfoUix::show_shape_menu()
{
    show_popup_menu (make_shape_menu(), kit.find_component ("burger"), 1);
}

juce::String ModSrcCfoUix::propose_preset_name()
{
    const auto folder = user_preset_folder();
    auto base = preset_file_name (get_patch_name().toUpperCase());
    if (base.isEmpty())
        base = "PRESET";

    // A taken name gets a number in brackets: with BASS present, BASS(2) is proposed. The suffix
    // is empty because save_preset adds no extension either.
    return folder.getNonexistentChildFile (base, "", true).getFileName().toUpperCase();
}

void ModSrcCfoUix::ask_preset_name()
{
    // The name arrives after this method has returned. The SafePointer becomes null when the
    // editor is deleted, and the answer is then ignored.
    juce::Component::SafePointer<juce::Component> alive (editor);
    const auto area = editor != nullptr ? editor->getScreenBounds() : juce::Rectangle<int>();
    show_name_alert (
        "LFO", "ENTER THE NAME OF THE PRESET:", propose_preset_name(), area,
        [this, alive] (juce::String name) {
        if (alive != nullptr)
            save_preset (name);
        },
        editor);
}

bool ModSrcCfoUix::save_preset (const juce::String& name)
{
    const auto folder = user_preset_folder();
    const auto file_name = preset_file_name (name);
    const auto file = child_file_of (folder, file_name);

    // An empty File means the cleaned name gave no usable child of the folder. The user is told,
    // with the name as typed, and nothing is written.
    if (file == juce::File())
    {
        show_error ("The LFO preset was not saved: '" + name + "' is no name for a file in " + folder.getFullPathName());
        return false;
    }

    folder.createDirectory();

    // The tree type must stay LFO, since load_preset asks for that type. The tree is a temporary
    // one, so its properties are set without an undo manager.
    juce::ValueTree preset (ids::LFO);
    preset.setProperty (ids::MSEG, tree[ids::MSEG], nullptr);

    // Gives the parameter's plain value; a parameter that is not found is saved as 0.
    const auto plain = [this] (const char* suffix) {
        auto p = get_param (id_of (suffix));
        return p != nullptr ? (double) p->value->get_value() : 0.0;
    };
    preset.setProperty ("RETRIG", plain ("RETRIG"), nullptr);
    preset.setProperty ("BIPOLAR", plain ("BIPOLAR"), nullptr);
    preset.setProperty (ids::SNAP, tree.hasProperty (ids::SNAP) ? (int) tree[ids::SNAP] : -1, nullptr);
    preset.setProperty (ids::VSNAP, tree.hasProperty (ids::VSNAP) ? (int) tree[ids::VSNAP] : -1, nullptr);

    if (! write_tree_to_file (preset, file))
    {
        log_static_error ("Could not save the current state");
        return false;
    }

    return true;
}

// Checks size, then tree type, then curve before anything is applied, so a file that fails to read
// leaves the LFO unchanged. True means that a curve was set, which may be the default one.
bool ModSrcCfoUix::load_preset (const juce::File& file, const juce::String& name)
{
    // Tested before reading, so an oversized file is never parsed; a file of exactly the cap still
    // loads.
    if (file.getSize() > preset_size_cap)
    {
        log_static_error (juce::String (read_failed) + " File too large: " + file.getFullPathName());
        return false;
    }

    bool ok = false;
    juce::String error;
    const auto preset = read_typed_tree_file (file, ids::LFO, ok, error);

    if (! ok || ! preset.isValid())
    {
        log_static_error (juce::String (read_failed) + " " + error);
        return false;
    }

    const auto stored = preset[ids::MSEG];
    // A file with no MSEG property at all does not take the branch below: its switches and grid
    // counts are still applied along with these points.
    const auto points = checked_from_var (stored);

    // Points the editor cannot use give the default curve and nothing else of the file.
    if (preset.hasProperty (ids::MSEG) && ! is_usable_shape (stored))
    {
        log_static_error ("LFO preset " + file.getFullPathName() + " holds no usable curve: the default curve is set");
        apply_shape (name, points, -1.0, -1.0, -2, -2);
        return true;
    }

    // Text and other non-numeric values count as absent. The callers' fallback of -1 then makes
    // apply_shape leave the switch as it is.
    const auto number_or = [&preset] (const char* key, double fallback) {
        const auto v = preset.getProperty (key);
        return preset.hasProperty (key) && (v.isDouble() || v.isInt() || v.isInt64() || v.isBool()) ? (double) v : fallback;
    };
    // Yields -2, "keep the present grid", for a missing, non-numeric or out-of-range count.
    // Fractions are cut off: 8.7 loads as 8, while 100 is refused and the present count stays.
    const auto grid_or = [&preset] (const juce::Identifier& key) {
        const auto v = preset.getProperty (key);
        if (! preset.hasProperty (key) || ! (v.isDouble() || v.isInt() || v.isInt64()))
            return -2;
        const double d = v;
        return std::isfinite (d) && is_grid_count ((int) d) ? (int) d : -2;
    };

    apply_shape (name, points, number_or ("RETRIG", -1.0), number_or ("BIPOLAR", -1.0), grid_or (ids::SNAP),
                 grid_or (ids::VSNAP));
    return true;
}

// Reads the stored points, transforms them and writes them back as one undo step. The editor is
// not called, as it redraws on the property change. flop_curve takes the same path.
void ModSrcCfoUix::flip_curve()
{
    if (undo_manager != nullptr)
        undo_manager->begin_transaction ("Flip MSEG curve");
    tree.setProperty (ids::MSEG, to_var (flip (checked_from_var (tree[ids::MSEG]))), undo_manager);
    if (undo_manager != nullptr)
        undo_manager->end_transaction();
}

void ModSrcCfoUix::flop_curve()
{
    if (undo_manager != nullptr)
        undo_manager->begin_transaction ("Flop MSEG curve");
    tree.setProperty (ids::MSEG, to_var (flop (checked_from_var (tree[ids::MSEG]))), undo_manager);
    if (undo_manager != nullptr)
        undo_manager->end_transaction();
}

//==============================================================================
ModSrcCfoWidget::ModSrcCfoWidget (PluginUi& editor, const juce::ValueTree& source_tree, VoskUndoManager* undo,
                                  std::shared_ptr<ModulationRegistry> modulation_registry, std::shared_ptr<ModSrcCFO> lfo)
    : H_Layout (&editor, LayoutMargins {}),
      kit (std::make_unique<UiKit> ("mod_src_cfo_page")),
      tree (source_tree),
      undo_manager (undo),
      registry (std::move (modulation_registry)),
      source (std::move (lfo)),
      source_index ((int) source_tree.getProperty (ids::MOD_SRC_INDEX, -1))
{
    // The widget itself, the editor and the two icon buttons enter the kit before the layout is
    // read, so that build_kit finds them under their ids.
    kit->add_component ("mod_src_cfo_page", this, false);

    mseg = new MSEGDisplay (editor, tree, undo_manager, source);
    kit->add_component ("mseg", mseg, true);
    kit->add_component ("flip", make_svg_button (editor, "flip_svg"), true);
    kit->add_component ("flop", make_svg_button (editor, "flop_svg"), true);

    if (editor.layout_reader != nullptr)
        editor.layout_reader->build_kit (*kit);

    // Must come after build_kit, because "src" is not among the components added above. A tree
    // without an index would show "LFO -1".
    if (auto* label = dynamic_cast<TextLabel*> (kit->find_component ("src")))
        label->set_text ("LFO " + juce::String (source_index));

    // The order matters: link_widgets finds the parameters that sync_widgets reads, so syncing
    // comes last.
    page = std::make_shared<ModSrcCfoUix> (editor, *kit, source_index, tree, undo_manager);
    page->link_state();
    page->link_signals();
    page->link_widgets();
    page->sync_widgets();

    // Started once the page is complete; from here on the page is ticked 20 times a second.
    startTimer (50);
}

// Ticks and signals stop first, so nothing calls into a half-destroyed page. The page goes before
// the kit because it works on a reference to it.
ModSrcCfoWidget::~ModSrcCfoWidget()
{
    stopTimer();
    Receiver::disconnect();
    page.reset();
    kit.reset();
    source.reset();
    registry.reset();
    tree = {};
}

void ModSrcCfoWidget::timerCallback()
{
    if (page != nullptr)
        page->on_timer();
}

} // namespace tessaron
