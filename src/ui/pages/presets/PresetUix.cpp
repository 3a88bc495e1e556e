/*
 * Wires the top row's preset controls to the preset dialog, the model's preset browser and the
 * favourites. Presses on the row's controls set `click_consumed`, which the row's own handler
 * takes back, so the row itself closes an open dialog only for a press outside them. Changes of
 * the patch file name or of the collections arrive through asynchronous signals and refresh the
 * heart, the browser and the dialog's header. A random pick comes from the browser's shown list,
 * and its path goes to the `SaveUix` page for loading.
 */
#include "ui/pages/presets/PresetUix.h"

#include "foundation/app/TheLog.h"
#include "model/TheModel.h"
#include "ui/pages/presets/SaveUix.h"
#include "ui/pages/TheUi.h"
#include "ui/pages/TopRowDialogs.h"

namespace tessaron
{

PresetUix::PresetUix (TheUi& editor_ui, TheModel& model_)
    : TheUixBase (editor_ui, model_),
      ui (editor_ui),
      the_model (model_)
{
}

PresetUix::~PresetUix()
{
    // The connected lambdas hold a plain `this`, so they are cut before the page goes.
    Receiver::disconnect();
}

void PresetUix::link_state()
{
    the_model.state->_on_patch_filename_change.connect_async (this, [this] { update_fav_icon(); });

    if (auto group = the_model.collections)
    {
        group->on_change.connect_async (this, [this] (juce::String) { on_collections_changed(); });
        group->on_change.connect_async (this, [this] (juce::String) { refresh_dialog_header(); });
    }
}

void PresetUix::link_widgets()
{
    on_right_mouse_down ("init", [this] { show_init_menu(); });
    on_mouse_down ("patch_name", [this] { toggle_preset_dialog(); });

    // The press is only marked here; `patch_random`, for one, has its action connected separately
    // below.
    for (auto id : { "patch_prev", "patch_next", "patch_random", "author", "fav_icon", "undo", "redo", "init" })
        on_mouse_down (id, [this] { click_consumed = true; });

    on_mouse_down ("top_row", [this] { on_top_row_mouse_down(); });
    on_mouse_up ("fav_icon", [this] { store_favourite(); });
    on_mouse_down ("patch_random", [this] { load_random_preset(); });
}

void PresetUix::toggle_preset_dialog()
{
    // Marked before either branch, or the row's handler would close the dialog this press has just
    // opened.
    click_consumed = true;

    auto& dialogs = top_row_dialogs();
    if (dialogs.is_preset_dialog_shown (ui))
        return close_preset_dialog();

    dialogs.open_preset_dialog (ui);
}

void PresetUix::close_preset_dialog()
{
    top_row_dialogs().close_preset_dialog (ui);
    ui.preset_dialog.reset();
}

void PresetUix::on_top_row_mouse_down()
{
    if (click_consumed)
    {
        // One mark covers one press: left set, it would swallow the next press on an empty part of
        // the row.
        click_consumed = false;
        return;
    }

    if (top_row_dialogs().is_preset_dialog_shown (ui))
        close_preset_dialog();
}

void PresetUix::load_random_preset()
{
    const auto shown = the_model.preset_browser->get_shown();
    if (shown.isEmpty())
        return log_static_error ("Cant pick random preset - as there is no preset in the selection list!");

    // `nextInt` needs a positive bound, hence the empty check above; with 3 presets it yields 0, 1
    // or 2.
    const auto index = juce::Random::getSystemRandom().nextInt (shown.size());
    const auto& info = shown.getReference (index);

    if (! info.is_valid())
        return log_static_error ("Cant pick random preset - the selected preset_info is invalid");

    const auto& file = info->file;
    if (file == juce::File() || ! file.existsAsFile())
        return log_static_error ("Cant pick random preset - the selected preset file does not exist");

    log ("Load random preset " + file.getFileName());

    for (const auto& page : ui.uix_set->pages)
        if (auto* bar = dynamic_cast<SaveUix*> (page.get()))
            return bar->load_preset_path (file.getFullPathName());

    report_lookup_failure();
}

void PresetUix::update_fav_icon()
{
    auto favourites = the_model.collections != nullptr ? the_model.collections->get_favourites() : nullptr;
    if (favourites == nullptr)
        return;

    set_toggle_state ("fav_icon", favourites->contains (the_model.get_patch_file(), true));
}

void PresetUix::store_favourite()
{
    auto favourites = the_model.collections != nullptr ? the_model.collections->get_favourites() : nullptr;
    auto* icon = get_button ("fav_icon");
    if (favourites == nullptr || icon == nullptr)
        return;

    // The heart's toggle state is the wanted membership: the file is made a member or not to match
    // it, nothing is flipped here.
    favourites->set_member (the_model.get_patch_file(), icon->getToggleState());
}

juce::PopupMenu PresetUix::build_init_menu()
{
    juce::PopupMenu menu;
    // The menu item may be chosen after the page is gone; the weak reference then yields null and
    // nothing is saved.
    juce::WeakReference<Receiver> weak (this);
    menu.addItem ("MAKE CURRENT PATCH THE INIT PRESET", [weak] {
        if (auto* page = dynamic_cast<PresetUix*> (weak.get()))
            page->the_model.save_user_init_patch();
    });
    return menu;
}

void PresetUix::show_init_menu()
{
    show_popup_menu (build_init_menu(), get_component ("init"), 1);
}

void PresetUix::on_collections_changed()
{
    the_model.preset_browser->update_presets();
    update_fav_icon();
}

void PresetUix::refresh_dialog_header()
{
    auto& dialogs = top_row_dialogs();
    if (dialogs.is_preset_dialog_shown (ui))
        dialogs.update_preset_dialog_header (ui);
}

} // namespace tessaron
