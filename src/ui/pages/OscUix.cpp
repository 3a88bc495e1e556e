/*
 * Runs the oscillator page: it loads, steps through, lists and renames wavetables, randomises the
 * scan section while a button is held, and keeps tints and grey-outs in step with the parameters.
 * A drop, a chosen menu item and the step buttons all start the model's background wavetable load,
 * and its callbacks return through weak references because the page may be gone by then. The flag
 * showing_progress ties these loads to the timer, which writes the percentage over the table's
 * name and puts the name back at the end. link_widgets stores the button that the timer greys, and
 * link_state makes each display right once by hand before relying on signals.
 */
#include "ui/pages/OscUix.h"
#include "params/ParamIds.h"

#include "engine/wavetable/WavetableImport.h"
#include "foundation/files/DataFolders.h"
#include "foundation/files/FileHelper.h"
#include "foundation/files/PictureFile.h"
#include "foundation/app/TheLog.h"
#include "model/SampleLoading.h"
#include "model/SectionHelper.h"
#include "model/TheModel.h"
#include "params/PluginParam.h"
#include "ui/framework/layout/FileDropLayout.h"
#include "ui/framework/PluginUi.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/NameAlert.h"
#include "ui/widgets/displays/TessaronVisualizer.h"
#include "ui/widgets/TextLabel.h"

namespace tessaron
{

namespace
{
// A minimum and not a limit: shorter texts are padded up to it, longer ones stay whole.
constexpr int item_text_length = 28;
constexpr int blank_thumbnail_width = 512;
constexpr int blank_thumbnail_height = 140;

/** Keeps only the audio files, in the order given. */
juce::Array<juce::File> audio_files_of (const juce::Array<juce::File>& files)
{
    juce::Array<juce::File> audio;
    for (const auto& file : files)
        if (is_audio_file (file))
            audio.add (file);
    return audio;
}

} // namespace

OscUix::OscUix (PluginUi& e)
    : TheUixBase (e)
{
    scan_random_held = false;
    scan_random_countdown = -1;
}

OscUix::~OscUix()
{
    // Cuts the connections while the page is still whole, since the handlers reach its members
    // through this.
    Receiver::disconnect();
}

//==============================================================================
void OscUix::link_state()
{
    // Without a model the whole linking is skipped, the parameter bindings further down included.
    if (model == nullptr)
        return;

    // Once the engine has the table: a load may build it after the state has changed.
    model->_on_wave_table_applied.connect (this, [this] { refresh_visualizer(); });
    // The signal reports later changes, so a table that is already there has to be shown by hand.
    refresh_visualizer();

    // Both signals are needed because the button's look depends on whether a source file is
    // linked, which refresh_auto_reload asks the link afresh.
    model->source_link._on_link_changed.connect (this, [this] { refresh_auto_reload(); });
    model->source_link._on_file_changed.connect (this, [this] { refresh_auto_reload(); });

    // A press while no source file is linked does nothing.
    on_mouse_down ("reload_wt", [this] {
        if (model != nullptr && model->source_link.has_file())
            model->reload_wavetable_from_source_link();
    });

    on_mouse_down ("auto_reload_wt", [this] {
        if (model == nullptr)
            return;
        // The entry announces the new value to whoever follows it.
        model->UiState.auto_reload_wavetable.set (! model->UiState.auto_reload_wavetable.get());
        // This page does not listen to the entry itself, so it has to repaint the button after
        // changing it.
        refresh_auto_reload();
    });

    refresh_auto_reload();

    link_greyed_out_to_param (param_ids::o2_on, "osc2_lo");
    bind_slider_text (param_ids::o2_oct, "OCT", "");
    // The handler ignores the value it is given and reads the parameter again, so the same method
    // also serves the first refresh below.
    on_param_change (param_ids::o2_unison, [this] (float) { refresh_osc2_unison(); });
    refresh_osc2_unison();

    link_greyed_out_to_param (param_ids::vibe_on, "vibe_lo");
    // The tint depends on the switch and on the mode, so a change of either one has to refresh it.
    on_param_change (param_ids::vibe_on, [this] (float) { refresh_vibe_tint(); });
    on_param_change (param_ids::vibe_mode, [this] (float) { refresh_vibe_tint(); });
    refresh_vibe_tint();
}

void OscUix::link_widgets()
{
    // A kit without this widget, or with another type under the id, gets no drop handling, and the
    // rest of the page is still linked.
    if (auto* drop = get_typed<FileDropLayout<H_Layout>> ("wave_drop_lo"))
    {
        drop->accept_files = [] (const juce::StringArray& files) { return is_wavetable_drop (files); };
        drop->files_text = [] (const juce::StringArray& files) { return wavetable_drop_text (files); };
        drop->on_files_dropped = [this] (const juce::StringArray& files) { on_wavetable_drop (files); };
    }

    on_mouse_down ("scale_burger", [this] { show_section_menu ("Scale", get_component ("scale_burger")); });
    on_mouse_down ("scale_label", [this] { show_section_menu ("Scale", get_component ("scale_label")); });
    on_mouse_down ("scan_burger", [this] { show_scan_menu(); });
    on_mouse_down ("scan_next", [this] {
        if (sections != nullptr)
            sections->load_next_sub_preset ("SCAN", [] (const juce::String&) {});
    });
    on_mouse_down ("scan_prev", [this] {
        if (sections != nullptr)
            sections->load_prev_sub_preset ("SCAN", [] (const juce::String&) {});
    });
    // Kept for the timer, which needs the widget on every tick. The SafePointer turns null when
    // the widget is deleted, so a tick after that finds nothing to grey.
    scan_random = find ("scan_random");
    on_mouse_down ("scan_random", [this] {
        // Opened at the press and closed at the release, so that the repeated draws of one hold
        // are grouped for undo.
        begin_undo_transaction ("Randomize scan parameters");
        scan_random_held = true;
        // Zero lets the very next tick randomise, so even a short click that lasts until that tick
        // has an effect.
        scan_random_countdown = 0;
    });
    on_mouse_up ("scan_random", [this] {
        end_undo_transaction();
        scan_random_held = false;
    });
    on_mouse_down ("scan_reset", [this] {
        if (sections != nullptr)
            sections->reset_section ("SCAN", [] (const juce::String&) {}, {});
    });

    if (auto* scan_x = get_labeled_slider (param_ids::scan_x); scan_x != nullptr && scan_x->label != nullptr)
        scan_x->label->observer._on_right_mouse_down.connect_async (this, [this] { show_scan_x_menu(); });

    on_mouse_down ("wt_name", [this] { show_wavetable_menu(); });
    // The step starts from the name of the table now loaded; without a table there is no starting
    // point and the press does nothing.
    on_mouse_down ("wt_prev", [this] {
        if (model != nullptr)
            if (auto table = model->get_wavetable())
                step_wavetable (Step::previous, table->get_name());
    });
    on_mouse_down ("wt_next", [this] {
        if (model != nullptr)
            if (auto table = model->get_wavetable())
                step_wavetable (Step::next, table->get_name());
    });

    on_mouse_down_for_all ({ "vibe_dial", param_ids::vibe_mode }, { param_ids::vibe_on });
}

void OscUix::sync_widgets()
{
    refresh_wavetable_name();
}

// Both calls act on what other methods left behind: showing_progress from a started load, and
// scan_random_held from the button.
void OscUix::on_timer()
{
    show_job_progress();
    tick_scan_randomiser();
}

//==============================================================================
bool OscUix::load_wavetable_file (const juce::File& file)
{
    if (model == nullptr)
        return false;

    // The kind is kept because it decides three things: whether the file is accepted, whether a
    // failure is also logged, and whether the file becomes the table's source.
    const bool image = is_image_file (file);
    if (! image && ! is_audio_file (file))
        return true;

    // The import runs on the calling thread here, unlike a drop, which hands the work to the
    // model's job. Nothing in the model has changed yet, so a refusal can simply return.
    const auto imported = import_wavetable_file (file);
    if (imported.table == nullptr)
    {
        if (image)
            log ("wt browser - invalid image: " + file.getFileName());
        show_error (imported.result.getErrorMessage());
        return false;
    }

    model->set_built_wave_table (imported.table->to_var(), imported.table);

    // Linked after the table is in place, and for pictures alone: reload and automatic reload
    // convert this file again. For an audio file this method does not touch the link.
    if (image)
        model->source_link.set_file (file.getFullPathName());

    return true;
}

// Collects the candidates first and hands them to one job as an ordered list, so that going past a
// file that fails needs no further call from the page.
void OscUix::step_wavetable (Step direction, const juce::String& name)
{
    if (model == nullptr || model->wavetable_browser == nullptr)
        return;

    // The browser is asked for one neighbour at a time, starting from an entry that is made from
    // the name alone.
    auto& browser = *model->wavetable_browser;
    auto entry = make_browser_entry (name);
    juce::String first_tried;
    juce::Array<juce::File> walk;

    // Each failure steps on; once the walk comes back to the first file it tried (or has tried as
    // many files as the list holds) nothing in the list loads, and the step ends. The files are
    // tried in this order by the model's job.
    for (int tried = 0; tried <= browser.entries.size(); ++tried)
    {
        entry = direction == Step::next ? browser.next (entry) : browser.previous (entry);

        // A neighbour without an existing file ends the walk instead of being skipped; the files
        // gathered before it are still tried.
        if (! is_existing_file (entry.path))
            break;
        // Example with a list of A, B and C that wraps round: stepping on from A gathers B, C and
        // A, then meets B again and stops. The current table is therefore the last resort.
        if (tried > 0 && entry.name == first_tried)
            break;
        if (tried == 0)
            first_tried = entry.name;

        walk.add (juce::File (entry.path));
    }

    // No neighbour exists, so no job is started and the label keeps its text.
    if (walk.isEmpty())
        return;

    // The job can end after the editor has closed. The weak reference then gives null, the cast
    // passes the null on, and the callbacks do nothing.
    juce::WeakReference<Receiver> weak (this);
    const auto started = SampleLoading::start_wavetable_load (
        *model, walk,
        [weak] (const juce::File&, const juce::String& reason) {
        if (auto* page = dynamic_cast<OscUix*> (weak.get()))
            page->show_error (reason);
        },
        nullptr,
        [weak] {
        if (auto* page = dynamic_cast<OscUix*> (weak.get()))
            page->refresh_wavetable_name();
    });
    // Joined with the old value, because a refused start must not clear the flag of a load from
    // this page that is still running.
    showing_progress = showing_progress || started;
}

juce::String OscUix::wavetable_display_name (const juce::String& name)
{
    // Without a browser the entry stays empty, which leads to the plain stem of the name below.
    const auto entry = model != nullptr && model->wavetable_browser != nullptr ? model->wavetable_browser->find (name)
                                                                               : WavetableEntry();

    if (! is_existing_file (entry.path))
        return path_stem (name);

    const juce::File file (entry.path);
    // For a file GLASS in the sub-folder PADS the result is "PADS/GLASS"; a file lying in the
    // folder itself gives "GLASS".
    if (file.isAChildOf (get_wavetables_dir()))
        return entry.folder.isNotEmpty() ? entry.folder + "/" + entry.stem : entry.stem;

    return file.getFileName();
}

void OscUix::refresh_wavetable_name()
{
    if (model == nullptr)
        return;

    // Without a table the label keeps its last text. The upper-casing happens here and not in
    // wavetable_display_name, so other callers get the name in its own case.
    if (auto table = model->get_wavetable())
        set_label_text ("wt_name", wavetable_display_name (table->get_name()).toUpperCase());
}

void OscUix::refresh_visualizer()
{
    if (model == nullptr)
        return;

    // The visualizer may be missing from a layout; the name label is refreshed either way.
    if (auto* visualizer = get_typed<TessaronVisualizer> ("visualizer"))
        visualizer->set_wavetable (model->get_wavetable());

    refresh_wavetable_name();
}

void OscUix::refresh_auto_reload()
{
    if (model == nullptr)
        return;

    // The button looks active when both hold. With the setting on but no linked file it stays
    // grey, as there is nothing to reload from.
    const bool active = model->source_link.has_file() && model->UiState.auto_reload_wavetable.get();
    set_widget_greyed_out ("auto_reload_wt", ! active);
}

void OscUix::refresh_osc2_unison()
{
    // At 0 neither spread nor detune is offered; any other value frees both.
    const bool greyed = get_param_int (param_ids::o2_unison) == 0;
    set_widget_greyed_out (param_ids::o2_spread, greyed);
    set_widget_greyed_out (param_ids::o2_detune, greyed);
}

void OscUix::refresh_vibe_tint()
{
    // The off shade goes before the mode, so changing the mode while the switch is off leaves the
    // tint as it is.
    if (is_param_off (param_ids::vibe_on))
        return set_widget_param ("visualizer", "tint_clr", "shade9");

    // The cast drops the decimals so that the number fits the colour's name: a mode value of 2.0
    // gives "tint_clr_2".
    set_widget_param ("visualizer", "tint_clr", "tint_clr_" + juce::String ((int) get_param_value (param_ids::vibe_mode)));
}

//==============================================================================
bool OscUix::is_wavetable_drop (const juce::StringArray& files)
{
    // The first file decides for the whole drop, in line with on_wavetable_drop, which loads
    // files[0] and ignores the rest.
    return is_first_file_audio (files) || is_first_file_image (files);
}

juce::String OscUix::wavetable_drop_text (const juce::StringArray& files)
{
    if (is_first_file_audio (files))
        return "DROP TO LOAD WAVETABLE";
    if (is_first_file_image (files))
        return "DROP TO CONVERT IMAGE TO WAVETABLE";
    // Reached exactly when is_wavetable_drop answers false for the same list, so text and
    // acceptance agree. Keep the two in step when adding a file kind.
    return "INVALID FILE";
}

void OscUix::on_wavetable_drop (const juce::StringArray& files)
{
    // juce::File expects an absolute path and asserts on anything else in debug builds, so the
    // text is tested before a File is made from it.
    if (files.isEmpty() || model == nullptr || ! juce::File::isAbsolutePath (files[0]))
        return;

    const juce::File file (files[0]);
    // Tested again here because the menu items call this method directly, without the drop zone's
    // acceptance test.
    if (! is_audio_file (file) && ! is_image_file (file))
        return;

    // Decoding, resampling and building the levels (or converting a picture) run as the model's
    // background job; the name label shows its progress meanwhile.
    juce::WeakReference<Receiver> weak (this);
    // The success callback updates the browser even when the page has gone, so it holds the model
    // by plain pointer. This requires the model to outlive the job.
    auto* owner = model;
    const auto started = SampleLoading::start_wavetable_load (
        *model, { file },
        [weak] (const juce::File&, const juce::String& reason) {
        if (auto* page = dynamic_cast<OscUix*> (weak.get()))
        {
            // Puts the table's name back over any progress text before the reason is shown.
            page->refresh_wavetable_name();
            page->show_error (reason);
        }
        },
        [weak, owner] (const juce::File& loaded) {
        // Moves the browser to where the loaded file lies, so that the display name and later
        // steps start from there.
        if (owner->wavetable_browser != nullptr)
            owner->wavetable_browser->open_folder (loaded.getFullPathName());
        if (auto* page = dynamic_cast<OscUix*> (weak.get()))
            page->refresh_wavetable_name();
    });
    showing_progress = showing_progress || started;
}

void OscUix::show_job_progress()
{
    if (model == nullptr)
        return;

    // The job runner also does other work, such as reading the menu's list. The flag keeps the
    // progress of such jobs off the name label.
    if (model->jobs.is_running())
    {
        // Progress counts from 0 to 1, so 0.37 reads "LOADING 37%".
        if (showing_progress)
            set_label_text ("wt_name", "LOADING " + juce::String (juce::roundToInt (model->jobs.get_progress() * 100.0)) + "%");
        return;
    }
    if (showing_progress)
    {
        // Cleared first, so the name is restored once at the end of the load and not on every
        // later tick.
        showing_progress = false;
        refresh_wavetable_name();
    }
}

//==============================================================================
void OscUix::show_wavetable_menu()
{
    log_static ("Show WT select menu");

    const auto show = [this] (const juce::PopupMenu& menu) {
        // The division is done in whole numbers before the factor: a height of 700 gives 23, then
        // 27.6, cut to 27.
        const int item_height = (int) ((float) (editor->getHeight() / 30) * 1.2f);
        show_menu_at (menu, get_kit().find_component ("wt_name"), item_height, {});
    };

    // No model means no job runner, so the folders are read right here and the menu appears after
    // that.
    if (model == nullptr)
        return show (build_wavetable_menu());

    juce::WeakReference<Receiver> weak (this);
    const auto root = get_wavetables_dir();
    // The job's body reads files and leaves the page alone. Building and showing the menu needs
    // the page, so that part is returned as a function and checks the weak reference first.
    const bool started = model->jobs.start ("reading the wavetable list",
                                            [weak, root, show] (const BackgroundJob::KeepGoing& keep_going) {
        // Held by a shared pointer because a std::function must be copyable; a copy then shares
        // the listing instead of duplicating its vectors.
        auto listing = std::make_shared<WavetableListing> (list_wavetables (root, keep_going));
        return std::function<void()> ([weak, listing, show] {
            if (auto* page = dynamic_cast<OscUix*> (weak.get()))
                show (page->build_wavetable_menu (*listing));
        });
    });
    // A start is refused while another job runs, and the message names that job.
    if (! started)
        show_error (SampleLoading::busy_text (model->jobs.get_name()));
}

// Uses no member of a page, which is what lets the background job call it.
OscUix::WavetableListing OscUix::list_wavetables (const juce::File& root, const std::function<bool (double)>& keep_going)
{
    WavetableListing listing;
    const auto folders = FileHelper::list_subfolders_sorted (root);
    // One extra share stands for the files in the root, so progress stays below 1 until they are
    // read: four folders report 0, 0.2, 0.4, 0.6 and 0.8.
    const auto count = (double) folders.size() + 1.0;

    for (int i = 0; i < folders.size(); ++i)
    {
        // A stop request returns what has been gathered so far, so a caller may get a partial
        // listing.
        if (keep_going != nullptr && ! keep_going (i / count))
            return listing;

        const auto& folder = folders.getReference (i);
        WavetableListing::Folder listed { folder.getFileNameWithoutExtension().toUpperCase(), {} };
        for (const auto& file : audio_files_of (FileHelper::find_files (folder, true, true)))
            listed.items.push_back ({ file, read_thumbnail (file) });
        // A folder without audio files is left out, so the menu has no empty sub-menus.
        if (! listed.items.empty())
            listing.folders.push_back (std::move (listed));
    }

    // The second argument is false here, unlike above: files inside sub-folders are already listed
    // under their folder and would otherwise appear twice.
    for (const auto& file : audio_files_of (FileHelper::find_files (root, false, true)))
        listing.files.push_back ({ file, read_thumbnail (file) });
    return listing;
}

juce::PopupMenu OscUix::build_wavetable_menu()
{
    return build_wavetable_menu (list_wavetables (get_wavetables_dir()));
}

juce::PopupMenu OscUix::build_wavetable_menu (const WavetableListing& listing)
{
    juce::PopupMenu menu;
    menu.addItem ("RENAME ...", [this] { ask_wavetable_name(); });
    menu.addSeparator();

    for (const auto& folder : listing.folders)
    {
        juce::PopupMenu sub_menu;
        for (const auto& item : folder.items)
            sub_menu.addItem (make_wavetable_item (item.file, item.thumbnail));
        menu.addSubMenu (folder.name, sub_menu, true);
    }

    // The separator belongs to this group and is left out with it.
    if (! listing.files.empty())
    {
        menu.addSeparator();
        for (const auto& item : listing.files)
            menu.addItem (make_wavetable_item (item.file, item.thumbnail));
    }

    return menu;
}

juce::PopupMenu::Item OscUix::make_wavetable_item (const juce::File& file, const juce::Image& thumbnail)
{
    juce::PopupMenu::Item item (wavetable_item_text (file));

    if (thumbnail.isValid())
    {
        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage (thumbnail);
        item.setImage (std::move (drawable));
    }

    juce::WeakReference<Receiver> weak (this);
    const auto path = file.getFullPathName();
    // Choosing an item takes the same way as a drop, with its file checks, background job and
    // progress text. The weak reference covers a menu that outlives the page.
    item.setAction ([weak, path] {
        if (auto* page = dynamic_cast<OscUix*> (weak.get()))
            page->on_wavetable_drop (juce::StringArray (path));
    });

    return item;
}

juce::String OscUix::wavetable_item_text (const juce::File& file)
{
    const auto text = file.getFileNameWithoutExtension().toUpperCase();
    if (text.length() >= item_text_length)
        return text;
    // Example: "GLASS" has 5 characters and gets 23 underscores in front.
    return juce::String::repeatedString ("_", item_text_length - text.length()) + text;
}

juce::Image OscUix::read_thumbnail (const juce::File& wavetable_file)
{
    // The thumbnail lies beside the table under the same stem: PAD.wav looks for PAD.thumb.
    const auto thumb = wavetable_file.getSiblingFile (wavetable_file.getFileNameWithoutExtension() + ".thumb");

    {
        // Some platforms let a directory be opened like a file, hence the second test. The inner
        // block closes the stream before the picture is read.
        juce::FileInputStream probe (thumb);
        if (! probe.openedOk() || thumb.isDirectory())
        {
            // One blank picture serves every missing thumbnail of a menu.
            static const juce::Image blank (juce::Image::ARGB, blank_thumbnail_width, blank_thumbnail_height, true);
            // A juce::Image shares its pixels when copied, so this return costs no new picture.
            // Nobody may draw into it, as that would change every blank thumbnail.
            return blank;
        }
    }

    // Checked before any decoding; a file of exactly 2,097,152 bytes is still read.
    if (thumb.getSize() > max_thumbnail_bytes)
        return {};

    // The reason is dropped on purpose: a bad thumbnail costs the item its picture and raises no
    // message.
    juce::String reason;
    return read_picture_file (thumb, reason);
}

//==============================================================================
void OscUix::ask_wavetable_name()
{
    if (model == nullptr)
        return report_assert_failure (__FILE__, __LINE__, "no model");

    auto table = model->get_wavetable();
    if (table == nullptr)
        return report_assert_failure (__FILE__, __LINE__, "no wavetable to rename");

    const auto display = wavetable_display_name (table->get_name());
    // The name can be entered after the page has closed, so the answer looks the page up again.
    juce::WeakReference<Receiver> weak (this);

    show_name_alert (
        "WAVETABLE", "ENTER THE NEW NAME:", display.toUpperCase(), editor->getScreenBounds(),
        [weak, display] (juce::String text) {
        auto* page = dynamic_cast<OscUix*> (weak.get());
        if (page == nullptr || text.isEmpty() || text == display)
            return;
        page->rename_wavetable (text);
        },
        editor);
}

void OscUix::rename_wavetable (const juce::String& text)
{
    if (model == nullptr)
        return report_assert_failure (__FILE__, __LINE__, "no model");

    // Trimmed before the tests, so a name of blanks counts as empty and " Pad " becomes "Pad".
    const auto name = text.trim();
    if (name.isEmpty())
        return;

    auto table = model->get_wavetable();
    if (table == nullptr)
        return report_assert_failure (__FILE__, __LINE__, "no wavetable to rename");

    if (name == table->get_name())
        return;

    // Writes the present table back to the state under the new name. No file on disk is renamed
    // here.
    model->plugin_state->set_wave_table (table->to_var (name));
}

//==============================================================================
const juce::StringArray& OscUix::scan_position_ids()
{
    static const juce::StringArray ids { param_ids::scan_x, param_ids::scan_y, param_ids::scan_size, param_ids::smooth_x,
                                         param_ids::wrap_y };
    return ids;
}

void OscUix::show_scan_menu()
{
    if (sections == nullptr)
        return;

    const auto menu = sections->build_section_menu (
        "SCAN", "SCANLINE", {}, [] (const juce::String&) {}, [] {});
    show_popup_menu (menu, get_component ("scan_burger"), 1);
}

juce::PopupMenu OscUix::build_scan_x_menu()
{
    juce::PopupMenu menu;
    auto param = get_param (param_ids::scan_x);
    if (param == nullptr)
        return menu;

    static const std::pair<const char*, float> positions[] = { { "LEFT", -0.5f }, { "CENTER", 0.0f }, { "RIGHT", 0.5f } };
    // The action captures the parameter and not the page. The value is captured by an initialiser
    // because C++17 does not let a lambda capture a structured binding directly.
    for (const auto& [text, value] : positions)
        menu.addItem (text, [param, value = value] { param->set_value (value); });

    return menu;
}

void OscUix::show_scan_x_menu()
{
    log_static ("Show ScanX menu");

    const auto menu = build_scan_x_menu();
    // The menu is empty when the parameter does not exist, and then nothing is shown.
    if (menu.getNumItems() == 0)
        return;

    show_menu_at (menu, nullptr, editor->getHeight() / 30, { 5, 5 });
}

void OscUix::tick_scan_randomiser()
{
    // A layout without the button was reported when the page connected it.
    auto* button = as_layoutable (scan_random.getComponent());
    // Cleared on every tick and set again on a tick that randomises, so the button blinks while
    // held and is never left grey after the release.
    if (button != nullptr)
        button->set_greyed_out (false);

    if (! scan_random_held)
        return;

    // The press sets 0, so the first tick randomises at once. The counter then restarts at 5 and
    // the next draw comes five ticks later.
    if (--scan_random_countdown <= 0)
    {
        if (button != nullptr)
            button->set_greyed_out (true);
        randomize_section ("SCAN", scan_position_ids());
        scan_random_countdown = 5;
    }

    // Ends the hold even when the mouse-up does not reach the button.
    if (! current_modifiers().isAnyMouseButtonDown())
        scan_random_held = false;
}

//==============================================================================
void OscUix::show_menu_at (const juce::PopupMenu& menu, juce::Component* target, int item_height, juce::Point<int> mouse_offset)
{
    juce::PopupMenu::dismissAllActiveMenus();

    // A set seam takes the menu instead of the screen. It needs a component, so the editor stands
    // in when there is no target.
    if (auto& seam = menu_display_seam())
        return seam (menu, target != nullptr ? target : editor, 1);

    // The deletion check ties the open menu to the editor, which may close while the menu is up.
    auto options = juce::PopupMenu::Options().withStandardItemHeight (item_height).withDeletionCheck (*editor);

    if (target != nullptr)
        options = options.withTargetComponent (target).withTargetScreenArea (target->getScreenBounds());
    else
    {
        // Without a target the menu opens at a one-pixel area beside the mouse pointer.
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() + mouse_offset;
        options = options.withTargetComponent (editor).withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 });
    }

    // showMenuAsync is not const, so a copy of the given menu is shown.
    juce::PopupMenu (menu).showMenuAsync (fit_menu_in (options, menu, *editor));
}

} // namespace tessaron
