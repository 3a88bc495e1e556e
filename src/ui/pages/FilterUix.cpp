/*
 * Connects the filter page's widgets to the parameters, the section's sub-presets and the modal
 * resonator. link_state() sets up what follows the state, link_widgets() what follows the mouse.
 * Resonators picked from the menu, dropped, or stepped to are loaded by the model's background
 * job, whose callbacks reach the page through a weak reference and skip it once it has gone. A
 * timer polls that job to keep the resonator label current and repeats the randomising while its
 * button is held.
 */
#include "ui/pages/FilterUix.h"
#include "params/ParamIds.h"

#include "engine/filter/ModalBank.h"
#include "foundation/files/DataFolders.h"
#include "foundation/files/FileHelper.h"
#include "foundation/app/TheLog.h"
#include "model/SampleLoading.h"
#include "model/SectionHelper.h"
#include "model/ThePluginState.h"
#include "model/TheModel.h"
#include "presets/SampleBrowsers.h"
#include "ui/framework/layout/FileDropLayout.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/layout/SelectionGroup.h"

namespace tessaron
{

namespace
{
constexpr int timer_period_ms = 50;
// Five ticks of 50 ms: a held button randomises about every 250 ms.
constexpr int randomise_every_ticks = 5;


// Ties a group of widget ids to one switch parameter. The first table below uses it to grey the
// widgets, the second to turn the switch on when one of them is pressed.
struct GreyOut
{
    juce::StringArray widgets;
    const char* param;
};

// A switch may be listed in its own row, as fil_drive_on is, so that it greys by its own value.
const std::vector<GreyOut>& grey_outs()
{
    static const std::vector<GreyOut> table {
        { { param_ids::fil_cutoff_b, param_ids::fil_resonance_b, "parallel_serial", "link", param_ids::fil_second_fil_on },
          param_ids::fil_second_fil_on },
        { { "inharm" }, param_ids::fil_inharm_on },
        { { param_ids::fil_drive, param_ids::fil_drive_type, param_ids::fil_drive_on }, param_ids::fil_drive_on },
        { { "cut_filter" }, param_ids::fil_hpf_on },
        { { "chainsaw_section" }, param_ids::fil_chainsaw_on },
        { { param_ids::fil_cutoff_a, param_ids::fil_resonance_a, param_ids::fil_type_a, param_ids::fil_first_fil_on },
          param_ids::fil_first_fil_on },
        { { "modal_section" }, param_ids::fil_res_on },
        { { "drive_section_two" }, param_ids::fil_drive_on_two },
    };
    return table;
}

// Unlike in grey_outs(), no row lists its own switch: only a press on the controls around it turns
// a section on. "link" is absent too, because on_link_clicked() handles both filters together.
const std::vector<GreyOut>& switch_on_groups()
{
    static const std::vector<GreyOut> table {
        { { param_ids::fil_inharm, param_ids::fil_inharm_fine }, param_ids::fil_inharm_on },
        { { param_ids::fil_drive, param_ids::fil_drive_type }, param_ids::fil_drive_on },
        { { "fil_cut_cutoff", param_ids::fil_hpf_tracking, param_ids::fil_cut_mode }, param_ids::fil_hpf_on },
        { { param_ids::fil_cutoff_a, param_ids::fil_resonance_a, param_ids::fil_type_a }, param_ids::fil_first_fil_on },
        { { param_ids::fil_cutoff_b, param_ids::fil_resonance_b, "parallel_serial" }, param_ids::fil_second_fil_on },
        { { param_ids::fil_res_amount, param_ids::fil_res_gain, param_ids::fil_res_reso, param_ids::fil_res_trans,
            "fil_res_label" },
          param_ids::fil_res_on },
        { { param_ids::fil_chainsaw_mode, param_ids::fil_chainsaw }, param_ids::fil_chainsaw_on },
        { { param_ids::fil_drive_two, param_ids::fil_drive_type_two }, param_ids::fil_drive_on_two },
    };
    return table;
}
} // namespace

FilterUix::FilterUix (PluginUi& e)
    : TheUixBase (e)
{
    link_seen = false;
    filter_random_held = false;
    filter_random_countdown = -1;

    if (model != nullptr)
    {
        // Each handler is also called once directly, so that the dials and grey-outs fit the
        // current values before anything changes.
        on_param_change (param_ids::fil_is_linked, [this] (float) { rebind_cutoff_b(); });
        rebind_cutoff_b();

        on_param_change (param_ids::fil_first_fil_on, [this] (float) { refresh_tracking(); });
        on_param_change (param_ids::fil_second_fil_on, [this] (float) { refresh_tracking(); });
        refresh_tracking();

        on_param_change (param_ids::fil_cut_mode, [this] (float) { rebind_cut_cutoff(); });
        rebind_cut_cutoff();
    }

    startTimer (timer_period_ms);
}

FilterUix::~FilterUix()
{
    // Disconnected first, so that no signal calls into the page while it is being taken down.
    Receiver::disconnect();
    stopTimer();
}

//==============================================================================
void FilterUix::link_state()
{
    if (model == nullptr)
        return;

    for (const auto& row : grey_outs())
        for (const auto& widget : row.widgets)
            link_greyed_out_to_param (row.param, widget);

    // reset_resonator() does not refresh the label itself and relies on this connection for it.
    model->plugin_state->_on_modal_coeffs_left_changed.connect (this, [this] { refresh_resonator_name(); });
    refresh_resonator_name();
}

void FilterUix::link_widgets()
{
    on_mouse_down ("link", [this] { on_link_clicked(); });

    filter_random = find ("fil_random");
    // The transaction stays open from press to release, so the repeated randomising of one hold
    // belongs to one undo step. A countdown of 0 makes the next tick randomise without waiting for
    // the full interval.
    on_mouse_down ("fil_random", [this] {
        begin_undo_transaction ("Randomize filter parameters");
        filter_random_held = true;
        filter_random_countdown = 0;
    });
    on_mouse_up ("fil_random", [this] {
        end_undo_transaction();
        filter_random_held = false;
    });

    on_mouse_down ("fil_burger", [this] { show_filter_menu(); });
    on_mouse_down ("fil_next", [this] {
        if (sections != nullptr)
            sections->load_next_sub_preset ("FIL", [] (const juce::String&) {});
    });
    on_mouse_down ("fil_prev", [this] {
        if (sections != nullptr)
            sections->load_prev_sub_preset ("FIL", [] (const juce::String&) {});
    });
    on_mouse_down ("fil_reset", [this] {
        if (sections != nullptr)
            sections->reset_section ("FIL", [] (const juce::String&) {}, { param_ids::fil_on });
        // The resonator's coefficients are held by the plugin state and not by a parameter, so
        // they need a reset of their own.
        reset_resonator();
    });

    on_mouse_down ("fil_res_label", [this] { show_resonator_menu(); });
    // The step runs as the model's job: MODAL is switched on when it has ended, so that it
    // switches on with the new resonator in place.
    for (const auto& [id, direction] : { std::pair { "reso_prev", Step::previous }, std::pair { "reso_next", Step::next } })
        on_mouse_down (id, [this, direction = direction] {
            // Can capture this directly, because step_resonator() runs it either at once or after
            // its weak reference has found the page still there.
            const auto switch_on = [this] {
                if (is_param_off (param_ids::fil_res_on))
                    switch_param_on (param_ids::fil_res_on);
            };
            if (model != nullptr && model->reso_browser != nullptr)
                step_resonator (direction, model->reso_browser->current_name, switch_on);
            else
                switch_on();
        });

    for (const auto& group : switch_on_groups())
        on_mouse_down_for_all (group.widgets, { group.param });

    // Drops are set up only when the layout made "modal_section" a FileDropLayout; with another
    // type the section works without them.
    if (auto* drop = get_typed<FileDropLayout<V_Layout>> ("modal_section"))
    {
        drop->accept_files = [] (const juce::StringArray& files) { return is_resonator_drop (files); };
        drop->files_text = [] (const juce::StringArray& files) { return resonator_drop_text (files); };
        drop->on_files_dropped = [this] (const juce::StringArray& files) { on_resonator_drop (files); };
    }

    // Last: it runs after on_link_clicked and sees the link the click has just set.
    on_mouse_down ("link", [this] { take_over_cutoff(); });
}

//==============================================================================
void FilterUix::rebind_cutoff_b()
{
    // While linked, B's dial is bound to A's parameter and B's own cutoff keeps its old value.
    // That is why take_over_cutoff() has to copy A's value on unlinking.
    link_syncable (param_ids::fil_cutoff_b,
                   is_param_on (param_ids::fil_is_linked) ? param_ids::fil_cutoff_a : param_ids::fil_cutoff_b);
}

void FilterUix::refresh_tracking()
{
    set_widget_greyed_out (param_ids::fil_tracking,
                           is_param_off (param_ids::fil_first_fil_on) && is_param_off (param_ids::fil_second_fil_on));
}

void FilterUix::rebind_cut_cutoff()
{
    // Mode 0 binds the high-pass cutoff and mode 1 the notch cutoff; for another value the dial
    // keeps the binding it had.
    const auto mode = get_param_int (param_ids::fil_cut_mode);
    if (mode == 0)
        link_syncable ("fil_cut_cutoff", param_ids::fil_hpf_cutoff);
    else if (mode == 1)
        link_syncable ("fil_cut_cutoff", param_ids::fil_notch_cutoff);

    if (auto group = editor->get_selection_group ("slider"); group != nullptr && group->get_selected() != nullptr)
        group->_the_selected.set (nullptr);
}

void FilterUix::on_link_clicked()
{
    log_static ("Link clicked");

    // The press has already changed the link parameter at this point, so only a click that links
    // gets past this test.
    if (! is_param_on (param_ids::fil_is_linked))
        return;
    if (is_param_on (param_ids::fil_second_fil_on) && is_param_on (param_ids::fil_first_fil_on))
        return;

    // Opened only after the early returns, so a click that has nothing to switch on starts no undo
    // step.
    begin_undo_transaction ("Link Filter Two");
    if (is_param_off (param_ids::fil_second_fil_on))
        switch_param_on (param_ids::fil_second_fil_on);
    if (is_param_off (param_ids::fil_first_fil_on))
        switch_param_on (param_ids::fil_first_fil_on);
    end_undo_transaction();
}

void FilterUix::take_over_cutoff()
{
    // Compares the link now with the link after the previous click. With A at 0.8 and B at 0.3,
    // the linking click only sets link_seen; the next click finds the link off and sets B to 0.8.
    const bool linked = is_param_on (param_ids::fil_is_linked);
    if (link_seen && ! linked)
        set_param_value (param_ids::fil_cutoff_b, get_param_value (param_ids::fil_cutoff_a));
    link_seen = linked;
}

//==============================================================================
void FilterUix::refresh_resonator_name()
{
    if (model == nullptr)
        return;

    // The state's left set is what every voice's left bank is built from; the name comes from
    // the same check the voices apply, so data that fails it reads as the default set.
    const auto bank = ModalBank::from_var (model->plugin_state->get_modal_coeffs_left());
    set_label_text ("fil_res_label", bank->get_name().toUpperCase());
}

bool FilterUix::load_resonator_file (const juce::File& file)
{
    if (model == nullptr)
        return false;

    if (! is_audio_file (file))
    {
        log ("Reso Broswer invalid audio: " + file.getFileName());
        return false;
    }

    // Trains on the calling thread and blocks it meanwhile, unlike load_resonator_and_show(),
    // which leaves the work to the job.
    const auto banks = ModalBank::train_from_audio (file);
    if (banks.refusal.isNotEmpty())
    {
        show_error ("Cannot load the resonator " + file.getFileName() + ": " + banks.refusal);
        return false;
    }

    // Reached only when training was not refused, and both channels are handed over in one call,
    // so a failed file never leaves one new and one old channel.
    model->plugin_state->set_modal_coeffs (banks.left->to_var(), banks.right->to_var(), true);
    // The name is kept without its extension, the form in which "reso_prev" and "reso_next" pass
    // it to step_resonator().
    if (model->reso_browser != nullptr)
        model->reso_browser->current_name = file.getFileNameWithoutExtension();
    refresh_resonator_name();
    return true;
}

void FilterUix::load_resonator_and_show (const juce::File& file)
{
    if (model == nullptr)
        return;

    // Training reads and analyses the file: it runs as the model's background job, and the label
    // shows its progress meanwhile.
    juce::WeakReference<Receiver> weak (this);
    // The model is captured apart from the page, so the browser still opens the file's folder when
    // the page has been closed during the load.
    auto* owner = model;
    const auto started = SampleLoading::start_resonator_load (
        *model, { file },
        [weak] (const juce::File& failed, const juce::String& reason) {
        auto* page = dynamic_cast<FilterUix*> (weak.get());
        if (page == nullptr)
            return;
        // The name is put back before the reason is looked at, so an ending with an empty reason
        // restores the label too, without an error line.
        page->refresh_resonator_name();
        if (reason.isNotEmpty())
            page->show_error ("Cannot load the resonator " + failed.getFileName() + ": " + reason);
        },
        [weak, owner] (const juce::File& loaded) {
        if (owner->reso_browser != nullptr)
            owner->reso_browser->open_folder (loaded.getFullPathName());
        if (auto* page = dynamic_cast<FilterUix*> (weak.get()))
            page->refresh_resonator_name();
    });
    // Combined with the old value, so that a start that is refused does not clear the flag of a
    // training still running.
    showing_progress = showing_progress || started;
}

void FilterUix::show_job_progress()
{
    if (model == nullptr)
        return;

    // The same job runner also reads the folder for the resonator menu; showing_progress keeps
    // such work from appearing as training. A progress of 0.426 shows as "TRAINING 43%".
    if (model->jobs.is_running())
    {
        if (showing_progress)
            set_label_text ("fil_res_label",
                            "TRAINING " + juce::String (juce::roundToInt (model->jobs.get_progress() * 100.0)) + "%");
        return;
    }
    // The first tick after the job has ended clears the flag and puts the name back, however the
    // job ended.
    if (showing_progress)
    {
        showing_progress = false;
        refresh_resonator_name();
    }
}

// Collects the files to try here, then gives the whole list to one job, which works through it in
// order. The function then is called at most once: from the job's last callback when the job
// started, or directly at the bottom when it did not.
void FilterUix::step_resonator (Step direction, const juce::String& name, std::function<void()> then)
{
    if (model == nullptr || model->reso_browser == nullptr)
    {
        if (then != nullptr)
            then();
        return;
    }

    auto& browser = *model->reso_browser;
    auto entry = make_reso_entry (name);
    juce::String first_tried;
    juce::Array<juce::File> walk;

    // Each failure steps on; once the walk comes back to the first file it tried (or has tried as
    // many files as the list holds) nothing in the list loads, and the step ends. The files are
    // tried in this order by the model's job.
    for (int tried = 0; tried <= browser.entries.size(); ++tried)
    {
        // With files A, B and C, a start at A and a browser that wraps round, the walk becomes B,
        // C, A. The fourth step meets B again and stops, so the file already named is tried last.
        entry = direction == Step::next ? browser.next (entry) : browser.previous (entry);

        // A missing file or a folder ends the walk, but the files gathered before it are still
        // tried.
        if (! is_existing_file (entry.path) || juce::File (entry.path).isDirectory())
            break;
        if (tried > 0 && entry.path == first_tried)
            break;
        if (tried == 0)
            first_tried = entry.path;

        walk.add (juce::File (entry.path));
        // Rebuilt from the stem so that the next lookup starts from the same kind of entry as the
        // first one did.
        entry = make_reso_entry (entry.stem);
    }

    // An empty walk starts no job and falls through to the direct call of then below.
    juce::WeakReference<Receiver> weak (this);
    const auto started = ! walk.isEmpty()
                      && SampleLoading::start_resonator_load (
                          *model, walk,
                          [weak] (const juce::File& failed, const juce::String& reason) {
        if (auto* page = dynamic_cast<FilterUix*> (weak.get()); page != nullptr && reason.isNotEmpty())
            page->show_error ("Cannot load the resonator " + failed.getFileName() + ": " + reason);
                          },
                          nullptr,
                          [weak, then] {
        // then stays inside this check because it may hold a bare pointer to the page, as the
        // callers in link_widgets() do.
        if (auto* page = dynamic_cast<FilterUix*> (weak.get()))
        {
            page->refresh_resonator_name();
            if (then != nullptr)
                then();
        }
                         });
    showing_progress = showing_progress || started;
    if (! started && then != nullptr)
        then();
}

void FilterUix::reset_resonator()
{
    if (model == nullptr)
        return;

    model->plugin_state->set_modal_coeffs (ThePluginState::make_default_modal_coeffs(),
                                           ThePluginState::make_default_modal_coeffs(), true);
}

//==============================================================================
void FilterUix::show_resonator_menu()
{
    log_static ("Show Reso select menu");

    // Without a model there is no job runner, so the folder is read right here.
    if (model == nullptr)
        return show_popup_menu (build_resonator_menu(), nullptr, 1);

    // A factory folder may hold many files, or lie on a slow disk: it is read as the model's job
    // and the menu shows once the listing is back on the message thread.
    juce::WeakReference<Receiver> weak (this);
    const auto root = get_resonators_dir();
    // Works in two stages. The outer function reads the folder away from the message thread and
    // touches no member of the page; the function it returns runs on the message thread, where the
    // page can be looked up and the menu built. The listing is shared, so copying that function
    // does not copy the file list.
    const bool started = model->jobs.start ("reading the resonator list", [weak, root] (const BackgroundJob::KeepGoing&) {
        auto listed = std::make_shared<const ResonatorListing> (list_resonators (root));
        return std::function<void()> ([weak, listed] {
            if (auto* page = dynamic_cast<FilterUix*> (weak.get()))
                page->show_popup_menu (page->build_resonator_menu (*listed), nullptr, 1);
        });
    });
    // The start is refused while another job runs, and the message names that job.
    if (! started)
        show_error (SampleLoading::busy_text (model->jobs.get_name()));
}

FilterUix::ResonatorListing FilterUix::list_resonators (const juce::File& root)
{
    ResonatorListing listed;
    const auto files = FileHelper::find_files (root, false, true);
    // Counted before the audio filter: a folder holding only a text file still gives a menu with
    // "OVERTONES", while an empty folder gives an empty menu.
    listed.folder_holds_files = ! files.isEmpty();
    for (const auto& file : files)
        if (is_audio_file (file))
            listed.audio.add (file);
    return listed;
}

juce::PopupMenu FilterUix::build_resonator_menu()
{
    return build_resonator_menu (list_resonators (get_resonators_dir()));
}

juce::PopupMenu FilterUix::build_resonator_menu (const ResonatorListing& listed)
{
    juce::PopupMenu menu;
    if (! listed.folder_holds_files)
        return menu;

    // The body the voices play is ticked, by the name its bank took from its file.
    const auto current = model != nullptr
                           ? ModalBank::from_var (model->plugin_state->get_modal_coeffs_left())->get_name().toUpperCase()
                           : juce::String();
    // Menu items are chosen later, when the page may have gone, so each callback looks it up
    // again.
    juce::WeakReference<Receiver> weak (this);
    for (const auto& file : listed.audio)
    {
        // Both names are upper-cased, so the tick does not depend on letter case. Files that
        // differ only in their extension share a name and are ticked together.
        const auto name = file.getFileNameWithoutExtension().toUpperCase();
        menu.addItem (name, true, name == current, [weak, file] {
            if (auto* page = dynamic_cast<FilterUix*> (weak.get()))
                page->load_resonator_and_show (file);
        });
    }

    if (! listed.audio.isEmpty())
        menu.addSeparator();
    menu.addItem ("OVERTONES", true, current == "OVERTONES", [weak] {
        if (auto* page = dynamic_cast<FilterUix*> (weak.get()))
            page->reset_resonator();
    });
    return menu;
}

void FilterUix::show_filter_menu()
{
    if (sections == nullptr)
        return;

    juce::WeakReference<Receiver> weak (this);
    const auto menu = sections->build_section_menu (
        "FIL", "FIL", { param_ids::fil_on }, [] (const juce::String&) {},
        [weak] {
        if (auto* page = dynamic_cast<FilterUix*> (weak.get()))
            page->reset_resonator();
        });
    show_popup_menu (menu, get_component ("fil_burger"), 1);
}

//==============================================================================
bool FilterUix::is_resonator_drop (const juce::StringArray& files)
{
    // Only the first file counts, here and in the text, because on_resonator_drop() loads just
    // that one.
    return is_first_file_audio (files);
}

juce::String FilterUix::resonator_drop_text (const juce::StringArray& files)
{
    return is_first_file_audio (files) ? "DROP TO LOAD RESONATOR" : "INVALID FILE";
}

void FilterUix::on_resonator_drop (const juce::StringArray& files)
{
    // juce::File expects an absolute path, so dropped text that is not one is turned away before a
    // File is made from it.
    if (files.isEmpty() || model == nullptr || ! juce::File::isAbsolutePath (files[0]))
        return;

    load_resonator_and_show (juce::File (files[0]));
}

//==============================================================================
void FilterUix::timerCallback()
{
    // Comes before the early return below, so the label keeps moving when nothing is being
    // randomised.
    show_job_progress();
    // A layout without the button was reported when the page connected it.
    auto* button = as_layoutable (filter_random.getComponent());
    // Cleared on every tick and set again only on a tick that randomises, so a held button blinks:
    // grey for about 50 ms out of every 250.
    if (button != nullptr)
        button->set_greyed_out (false);

    if (! filter_random_held)
        return;

    // A press sets 0, so the first tick reaches -1 and randomises. The countdown then restarts at
    // 5 and reaches 0 on the fifth tick after that.
    if (--filter_random_countdown <= 0)
    {
        if (button != nullptr)
            button->set_greyed_out (true);
        randomize_section ("FIL", { param_ids::fil_on });
        filter_random_countdown = randomise_every_ticks;
    }

    // Ends the repeating once no mouse button is down, even if the widget's own mouse-up has not
    // arrived.
    if (! current_modifiers().isAnyMouseButtonDown())
        filter_random_held = false;
}

} // namespace tessaron
