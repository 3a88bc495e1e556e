/*
 * Shows the setup's values in labels and offers menus whose items write the choice to the setup
 * through set_value. When the setup signals a change, the labels are refreshed and the most recent
 * setup file is saved. The microtuning widgets take another path: on_timer polls the master and
 * redraws them when the snapshot from mts_now differs from the last one shown. Menu items can run
 * after the method that built them has returned, so they hold the setup weakly or check that the
 * page still exists.
 */
#include "ui/pages/TheSetupUix.h"

#include "foundation/files/UserFile.h"
#include "foundation/files/DataFolders.h"
#include "foundation/files/FileHelper.h"
#include "model/TheModel.h"
#include "state/SetupIds.h"
#include "state/TheSetup.h"

#include <cstdio>

namespace tessaron
{

namespace
{
constexpr int mts_refresh_ticks = 10;

// Longest setup name a file is named after, in characters and in UTF-8 bytes: well inside
// every file system's limit with the extension added.
constexpr int max_file_name_chars = 100;
constexpr size_t max_file_name_bytes = 200;

const char* const mts_connected_tip = "MTS-ESP is connected. Click to change the re-tuning mode.";
const char* const mts_missing_tip = "MTS-ESP is not connected.";
} // namespace

//==============================================================================
const juce::Array<int>& TheSetupUix::pb_range_values()
{
    static const juce::Array<int> values { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 18, 24, 36, 48 };
    return values;
}

const juce::Array<int>& TheSetupUix::glide_range_values()
{
    static const juce::Array<int> values { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 18, 24, 36, 48, 60 };
    return values;
}

const juce::Array<int>& TheSetupUix::master_tune_values()
{
    static const juce::Array<int> values { 415, 427, 430, 432, 435, 439, 440, 442, 443, 444, 451, 466 };
    return values;
}

juce::String TheSetupUix::short_number (double value)
{
    // At most six significant digits are kept, so 442.12345 reads 442.123; any such result fits
    // well within the buffer.
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%g", value);
    return buffer;
}

juce::String TheSetupUix::mode_text (int mode)
{
    // These cases match the modes that show_mts_mode_menu offers in its loop, so a new mode has to
    // be added in both places.
    switch (mode)
    {
        case 0: return "OFF";
        case 1: return "NOTE-ON";
        case 2: return "CONTINUAL";
        default: return {};
    }
}

juce::String TheSetupUix::setup_item_text (const juce::File& file)
{
    // Only the last extension goes: a stem such as "Bass.v2" keeps its own dot. A name without a
    // dot comes back whole.
    return file.getFileName().upToLastOccurrenceOf (".", false, false);
}

std::optional<juce::File> TheSetupUix::setup_file_for (const juce::String& setup_name, const juce::File& folder)
{
    // Names come from files and host states as well as from the field: whatever they hold, the
    // file stays a visible, direct child of the folder.
    auto name = juce::File::createLegalFileName (setup_name.removeCharacters ("\r\n\t"));
    name = name.trim();

    // A leading dot would hide the file on Unix-like systems. Dots and spaces are stripped in one
    // loop because removing one can expose the other: ". .Lead" becomes "Lead", and a name of dots
    // alone ends up empty.
    while (name.startsWithChar ('.') || name.startsWithChar (' '))
        name = name.substring (1);

    // Cutting can leave a space at the new end, so the end is trimmed again before the extension
    // is added.
    name = name.substring (0, max_file_name_chars).trimEnd();

    // The character limit alone doesn't bound the bytes: 100 characters of three bytes each make
    // 300, and this loop shortens them to 66 characters, or 198 bytes. Dropping whole characters
    // never splits a UTF-8 sequence.
    while (name.isNotEmpty() && name.getNumBytesAsUTF8() > max_file_name_bytes)
        name = name.dropLastCharacters (1);

    if (name.isEmpty() || folder.getFullPathName().isEmpty())
        return std::nullopt;

    const auto file = child_file_of (folder, name + setup_ids::setup_file_extension);

    if (file == juce::File())
        return std::nullopt;

    return file;
}

//==============================================================================
TheSetupUix::TheSetupUix (PluginUi& e, TheModel& m)
    : TheUixBase (e, m)
{
}

TheSetupUix::~TheSetupUix()
{
    // The handlers connected in link_signals capture this, so they are disconnected while the
    // page's members still exist.
    Receiver::disconnect();
}

TheSetup& TheSetupUix::the_setup()
{
    return *model->setup;
}

bool TheSetupUix::is_mts_connected()
{
    return model->mts_esp.has_master();
}

void TheSetupUix::on_timer()
{
    // The countdown starts at -1, so the first tick looks at once. Reset to 10, it skips ten ticks
    // (9 down to 0) and looks again on the eleventh.
    if (--mts_countdown >= 0)
        return;

    mts_countdown = mts_refresh_ticks;
    if (! mts_shown.has_value() || ! (*mts_shown == mts_now()))
        update_mts_widgets();
}

void TheSetupUix::link_signals()
{
    the_setup()._on_change.connect (this, [this] { update_setup_labels(); });
    the_setup()._on_change.connect (this, [this] { save_most_recent_setup(); });
}

void TheSetupUix::link_widgets()
{
    // Both widgets of a pair open the same menu, which is placed at the same widget whichever was
    // pressed.
    on_mouse_down ("pb_range", [this] { show_pb_range_menu(); });
    on_mouse_down ("pb_label", [this] { show_pb_range_menu(); });
    on_mouse_down ("glide_range", [this] { show_glide_range_menu(); });
    on_mouse_down ("glide_label", [this] { show_glide_range_menu(); });
    on_mouse_down ("master_pitch", [this] { show_master_tune_menu(); });
    on_mouse_down ("master_label", [this] { show_master_tune_menu(); });
    on_mouse_down ("mts_mode", [this] { show_mts_mode_menu(); });
    on_text_entered ("setup_name", [this] (const juce::String& text) { on_setup_name_entered (text); });
    on_mouse_down ("setup_label", [this] { show_setup_menu(); });
    on_mouse_down ("setup_burger", [this] { show_setup_menu(); });
}

void TheSetupUix::sync_widgets()
{
    set_label_allowed_chars ("setup_name", name_characters);
    update_setup_labels();
    update_mts_widgets();
}

//==============================================================================
void TheSetupUix::update_setup_labels()
{
    auto& setup = the_setup();
    // Capitals and the mark exist only in the shown text: a modified setup named "Warm Pad" reads
    // "WARM PAD*".
    set_label_text ("setup_name", (setup.SetupName.value + (setup.is_modified() ? "*" : "")).toUpperCase());
    set_label_text ("master_pitch", short_number (setup.MasterTune.value));
    set_label_text ("glide_range", short_number (setup.GlideRange.value));
    set_label_text ("pb_range", short_number (setup.PBRange.value));
}

void TheSetupUix::save_most_recent_setup()
{
    the_setup().setup->save_to_file (get_most_recent_setup_file(), false);
}

// Filters the text with the same list the field was given in sync_widgets. The asterisk is not in
// that list, so "LEAD*" is stored as "LEAD".
void TheSetupUix::on_setup_name_entered (const juce::String& text)
{
    // The field shows the modified mark after the name; it is never part of the name.
    const auto name = text.retainCharacters (name_characters);
    the_setup().setup->set_value (setup_ids::SetupName, name);
    log ("Changed setup name to " + name);
}

//==============================================================================
void TheSetupUix::show_value_menu (const juce::Array<int>& values, int columns, const juce::String& at_widget,
                                   const juce::String& key, const juce::String& log_text)
{
    juce::PopupMenu menu;
    // The choice goes to the setup that was current when the menu opened. If that one is gone by
    // then, the choice is still logged but changes nothing.
    const std::weak_ptr<Setup> weak_setup = the_setup().setup;

    for (const auto value : values)
        menu.addItem (juce::String (value), [weak_setup, key, log_text, value] {
            log_static (log_text + " " + juce::String (value));
            if (auto setup = weak_setup.lock())
                setup->set_value (key, (double) value);
        });

    show_popup_menu_at (menu, at_widget, columns);
}

void TheSetupUix::show_pb_range_menu()
{
    show_value_menu (pb_range_values(), 3, "pb_range", setup_ids::PBRange, "Change pb range to");
}

void TheSetupUix::show_glide_range_menu()
{
    show_value_menu (glide_range_values(), 3, "glide_range", setup_ids::GlideRange, "Change glide range to");
}

void TheSetupUix::show_master_tune_menu()
{
    show_value_menu (master_tune_values(), 2, "master_pitch", setup_ids::MasterTune, "Change mastertune to");
}

//==============================================================================
void TheSetupUix::add_setup_section (juce::PopupMenu& menu, const juce::String& header, const juce::File& folder,
                                     const juce::File& left_out)
{
    juce::StringArray paths = FileHelper::find_files_matching (folder, { setup_ids::setup_file_extension });

    if (left_out != juce::File())
        paths.removeString (left_out.getFullPathName());

    // Returning before the header is added avoids a heading with no items, also when the left-out
    // file was the only one found.
    if (paths.isEmpty())
        return;

    menu.addSectionHeader (header);
    const std::weak_ptr<Setup> weak_setup = the_setup().setup;

    for (const auto& path : paths)
    {
        const juce::File file (path);
        // The item captures the setup and the file but not the page, so it works without a page
        // check and logs through the static function.
        menu.addItem (setup_item_text (file), [weak_setup, file] {
            if (auto setup = weak_setup.lock())
                log_static (setup->load_from_file (file));
        });
    }
}

void TheSetupUix::show_setup_menu()
{
    const auto user_folder = get_user_setups_dir();
    // The target is fixed when the menu opens, so the item's label and the save refer to the same
    // path even if the name changes meanwhile.
    const auto target = setup_file_for (the_setup().SetupName.value, user_folder);
    const std::weak_ptr<Setup> weak_setup = the_setup().setup;
    const juce::WeakReference<Receiver> page (this);

    juce::PopupMenu menu;
    menu.addItem (target.has_value() && target->existsAsFile() ? "OVERWRITE" : "SAVE", [this, page, weak_setup, target] {
        // The error message needs the page and the save needs the setup, so both must still exist.
        auto setup = weak_setup.lock();
        if (setup == nullptr || page.get() == nullptr)
            return;

        if (! target.has_value())
        {
            show_error ("Cant save the setup: its name makes no file name.");
            return;
        }

        setup->save_to_file (*target, true);
    });

    add_setup_section (menu, "FACTORY", get_factory_setups_dir(), {});
    // The most recent setup file is rewritten on every setup change, so it is kept out of the list
    // of setups the user can pick.
    add_setup_section (menu, "USER", user_folder, get_most_recent_setup_file());

    menu.addSeparator();
    menu.addItem ("REVEAL SETUP DIR", [user_folder] { file_opener() (user_folder); });

    show_popup_menu_at (menu, "setup_burger", 1);
}

//==============================================================================
TheSetupUix::MtsShown TheSetupUix::mts_now()
{
    MtsShown now;
    now.connected = is_mts_connected();
    now.mode = the_setup().Microtuning.value;
    // The scale name stays empty while it isn't displayed, so a new scale in the master causes no
    // redraw when the mode is 0.
    if (now.connected && now.mode != 0)
    {
        const auto& client = model->mts_esp.client;
        now.scale_name = client != nullptr ? client->scale_name() : model->mts_esp.scale_name;
    }
    return now;
}

void TheSetupUix::update_mts_widgets()
{
    const auto now = mts_now();
    // Recording the snapshot here covers calls from sync_widgets and the mode menu too, so the
    // next timer look doesn't redraw the same state.
    mts_shown = now;
    const bool connected = now.connected;
    const int mode = now.mode;
    const bool active = connected && mode != 0;

    set_widget_visible ("scale_name", active);

    if (active)
        set_label_text ("scale_name", now.scale_name);

    set_widget_greyed_out ("mts_label", ! connected);
    set_widget_greyed_out ("mts_mode", ! connected);

    // Without a master the text hides the stored mode but doesn't change it, so the mode's name
    // returns once a master connects.
    if (connected)
    {
        set_label_text ("mts_mode", mode_text (mode));
        set_tooltip ("mts_mode", mts_connected_tip);
    }
    else
    {
        set_label_text ("mts_mode", "NO MASTER");
        set_tooltip ("mts_mode", mts_missing_tip);
    }
}

void TheSetupUix::show_mts_mode_menu()
{
    // Greying the widget out leaves its press handler linked, so the connection is checked here as
    // well.
    if (! is_mts_connected())
        return;

    const juce::WeakReference<Receiver> page (this);
    juce::PopupMenu menu;

    for (int mode = 0; mode < 3; ++mode)
        menu.addItem (mode_text (mode), [this, page, mode] {
            if (page.get() == nullptr)
                return;

            the_setup().setup->set_value (setup_ids::Microtuning, mode);
            // update_setup_labels doesn't cover the mode, so it is redrawn here instead of waiting
            // for the next timer look.
            update_mts_widgets();
        });

    show_popup_menu_at (menu, "mts_mode", 1);
}

} // namespace tessaron
