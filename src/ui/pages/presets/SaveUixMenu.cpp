/*
 * Builds the presets menu anew whenever it is opened, so folders, ticks and item texts show the
 * state of that moment. Preset folders become submenus whose items import a file and then select
 * it in the preset browser. Clicks run through on_page(), which keeps a late one from reaching a
 * page that is gone. The toggle methods receive the tick as it was drawn, and two of the three
 * settings behind them are stored in the negative, as "disable" flags.
 */
#include "ui/pages/presets/SaveUix.h"

#include "foundation/files/DataFolders.h"
#include "foundation/files/FileHelper.h"
#include "foundation/app/ProductInfo.h"
#include "foundation/files/Settings.h"
#include "foundation/app/TheLog.h"
#include "model/TheModel.h"
#include "presets/PresetInfo.h"
#include "ui/framework/gl/OGL_Layout.h"
#include "ui/pages/TheUi.h"

namespace tessaron
{

namespace
{
/** The menu look's markers: "%" a toggle item, "§" its box also while unticked, "$" the tick
        in the active colours. */
const juce::String toggle_marker ("%");
// The sign lies outside ASCII, so its two UTF-8 bytes go through CharPointer_UTF8; juce::String
// reads a plain char literal as ASCII.
const juce::String box_marker (juce::CharPointer_UTF8 ("\xc2\xa7"));
const juce::String active_marker ("$");

/** The OpenGL item, and the message line once it is chosen, where the renderer is a software
        rasteriser: OpenGL then costs the processor several times the software drawing. */
const juce::String software_rasteriser_item ("USE OPENGL (SOFTWARE RASTERISER: SLOWER)");
const juce::String software_rasteriser_message ("OpenGL is on, but this system draws it with a software rasteriser: it takes "
                                                "more of the processor than drawing in software.");

bool setting_flag (juce::PropertiesFile* settings, const char* key, bool fallback)
{
    // The fallback serves twice: when there is no settings file and when the file lacks the key.
    return settings != nullptr ? settings->getBoolValue (key, fallback) : fallback;
}
} // namespace

juce::String SaveUix::community_address()
{
    return product_web_address() + "community";
}

juce::String SaveUix::website_address()
{
    return product_web_address();
}

void SaveUix::show_presets_menu()
{
    show_popup_menu_at (build_presets_menu(), "patch_burger", 1);
}

juce::PopupMenu SaveUix::build_presets_menu()
{
    auto* settings = ui.get_settings();
    juce::PopupMenu menu;

    menu.addSectionHeader ("PRESETS & PACKS");

    const auto roots = preset_menu_folders();
    for (int i = 0; i < roots.size(); ++i)
    {
        // The user and factory folders come first; the packs follow after a line.
        if (i == 2)
            menu.addSeparator();
        // A root that is no directory still gets its entry: build_folder_menu() returns an empty
        // menu for it, which juce shows as a disabled submenu.
        menu.addSubMenu (roots[i].getFileName().toUpperCase(), build_folder_menu (roots[i]));
    }

    menu.addSeparator();
    menu.addItem ("LOAD PRESET ...", on_page (*this, [] (SaveUix& page) { page.load_preset_dialog ({}); }));
    menu.addItem ("LOAD INIT PRESET", on_page (*this, [] (SaveUix& page) { page.the_model.load_init_patch ({}); }));
    menu.addItem ("MAKE CURRENT PATCH THE INIT PRESET",
                  on_page (*this, [] (SaveUix& page) { page.the_model.save_user_init_patch(); }));
    menu.addSeparator();
    menu.addItem ("SAVE", on_page (*this, [] (SaveUix& page) { page.save_preset(); }));
    menu.addItem ("SAVE PRESET AS ...", on_page (*this, [] (SaveUix& page) { page.export_state(); }));
    menu.addSeparator();
    menu.addItem ("INSTALL PACK ...", on_page (*this, [] (SaveUix& page) { page.choose_and_install_pack(); }));
    menu.addItem ("CREATE PACK ...", on_page (*this, [] (SaveUix& page) { page.create_pack(); }));

    // The setting says "disable" and the item says "autoscan", so the value is turned round: with
    // nothing stored, false becomes a ticked item. The lambda keeps this tick by value, so the
    // toggle works from what the user saw.
    const auto autoscan = ! setting_flag (settings, setting_keys::disable_autoinstall_packs, false);
    menu.addItem ("AUTOSCAN FOR PACKS AT PLUGIN START" + toggle_marker + box_marker + active_marker, true, autoscan,
                  on_page (*this, [autoscan] (SaveUix& page) { page.toggle_autoscan (autoscan); }));
    menu.addSeparator();

    menu.addSectionHeader ("LOCATIONS");
    menu.addItem ("OPEN USER GUIDE", on_page (*this, [] (SaveUix& page) { page.open_user_guide(); }));
    menu.addSeparator();

    juce::PopupMenu reveal_menu;
    // Takes a function instead of a File, so the location is looked up at the click and not while
    // the menu is built. The item's own lambda captures the target alone, not the local
    // reveal_menu.
    auto reveal_item = [this, &reveal_menu] (const juce::String& text, std::function<juce::File()> target) {
        reveal_menu.addItem (text, on_page (*this, [target] (SaveUix& page) { page.reveal (target()); }));
    };
    reveal_item ("LOGFILE", [] { return TheLog::default_log_file(); });
    reveal_menu.addSeparator();
    reveal_item ("USER PRESET DIR", [] { return get_user_presets_dir(); });
    reveal_item ("FACTORY DIR", [] { return get_factory_presets_dir(); });
    reveal_item ("PACKS DIR", [] { return get_packs_dir(); });
    reveal_item ("RENDERS DIR", [] { return get_rendered_wavs_dir(); });
    reveal_menu.addSeparator();
    reveal_menu.addItem ("CHANGELOG", on_page (*this, [] (SaveUix& page) { page.open_document ("_CHANGELOG.txt"); }));
    reveal_menu.addItem ("LICENSE", on_page (*this, [] (SaveUix& page) { page.open_document ("License.txt"); }));
    // Added once it is filled, because addSubMenu() takes the menu by value and items added later
    // would be missing.
    menu.addSubMenu ("REVEAL...", reveal_menu);

    menu.addSectionHeader ("USER INTERFACE");
    menu.addItem ("SCALE UI SMALL", on_page (*this, [] (SaveUix& page) { page.ui.resize_with_factor (0.7f); }));
    menu.addItem ("SCALE UI NORMAL", on_page (*this, [] (SaveUix& page) { page.ui.resize_with_factor (1.0f); }));
    menu.addItem ("SCALE UI BIG", on_page (*this, [] (SaveUix& page) { page.ui.resize_with_factor (1.3f); }));
    menu.addSeparator();

    const auto remember = setting_flag (settings, setting_keys::remember_ui_dimensions, true);
    menu.addItem ("REMEMBER UI DIMENSIONS" + toggle_marker + box_marker + active_marker, true, remember,
                  on_page (*this, [remember] (SaveUix& page) { page.toggle_remember_dimensions (remember); }));

    // On a software rasteriser OpenGL draws on the processor too: the item says why it is off.
    const auto opengl = is_opengl_wanted();
    const juce::String opengl_text = OGLConfigurator::software_renderer_seen() ? software_rasteriser_item : "USE OPENGL";
    // The tick shows what is wanted, the active marker whether the drawing matches it. OpenGL
    // wanted but not running gives a tick without "$"; unwanted and not running gives no tick but
    // still "$".
    menu.addItem (opengl_text + toggle_marker + box_marker + (is_opengl_as_set() ? active_marker : juce::String()), true, opengl,
                  on_page (*this, [opengl] (SaveUix& page) { page.toggle_opengl (opengl); }));

    menu.addSectionHeader ("WWW");
    menu.addItem (juce::String (maker_name).toUpperCase() + " COMMUNITY CHAT",
                  on_page (*this, [] (SaveUix& page) { page.open_web_address (community_address()); }));
    menu.addItem (juce::String (maker_name).toUpperCase() + " WEBSITE",
                  on_page (*this, [] (SaveUix& page) { page.open_web_address (website_address()); }));
    return menu;
}

// Makes one level of submenus, then adds the presets lying directly in the folder. Deeper levels
// are flattened: a preset in folder/A/B appears among the items of submenu A, since
// build_subfolder_menu() gathers recursively.
juce::PopupMenu SaveUix::build_folder_menu (const juce::File& folder)
{
    juce::PopupMenu menu;
    if (! folder.isDirectory())
        return menu;

    for (const auto& sub : FileHelper::list_subfolders_sorted (folder))
        menu.addSubMenu (strip_order_prefix (sub.getFileName().toUpperCase()), build_subfolder_menu (sub));

    add_preset_items (menu, folder, false);
    return menu;
}

juce::PopupMenu SaveUix::build_subfolder_menu (const juce::File& folder)
{
    juce::PopupMenu menu;
    add_preset_items (menu, folder, true);
    return menu;
}

void SaveUix::add_preset_items (juce::PopupMenu& menu, const juce::File& folder, bool recursive)
{
    for (const auto& file : FileHelper::find_files_sorted (folder, recursive))
    {
        // The comparison ignores case, so an extension in capitals passes too.
        if (! preset_file_extensions().contains (file.getFileExtension(), true))
            continue;

        // The file is captured by value because the list it comes from is gone when the item is
        // clicked. The import runs first, then the browser moves to the same file.
        menu.addItem (file.getFileNameWithoutExtension().toUpperCase(), on_page (*this, [file] (SaveUix& page) {
                          page.import_preset (file, {});
                          page.the_model.preset_browser->select_location_of (file, true, true);
                      }));
    }
}

//==============================================================================
void SaveUix::open_document (const juce::String& name)
{
    const auto file = get_factory_data_dir().getChildFile (name);
    if (file.existsAsFile())
        open_file (file, {});
}

void SaveUix::open_user_guide()
{
    open_document (juce::String (product_name) + " Manual.pdf");
}

void SaveUix::reveal (const juce::File& target)
{
    // A file that does not exist still resolves to its parent, so a log not yet written opens its
    // folder as long as that exists. An empty File or a missing folder is only logged.
    const auto folder = target.isDirectory() ? target : target.getParentDirectory();
    if (target == juce::File() || ! folder.isDirectory())
    {
        log ("Nothing to reveal at " + target.getFullPathName());
        return;
    }

    file_opener() (folder);
}

void SaveUix::toggle_autoscan (bool was_ticked)
{
    set_setting (setting_keys::disable_autoinstall_packs, was_ticked);
}

void SaveUix::toggle_remember_dimensions (bool was_ticked)
{
    // Switching off sets the default scale back to 1.0; switching on stores the present dimensions
    // before the setting itself changes.
    if (was_ticked)
        ui.set_default_ui_scale (1.0f);
    else
        ui.store_ui_dimensions();

    set_setting (setting_keys::remember_ui_dimensions, ! was_ticked);
}

void SaveUix::toggle_opengl (bool was_ticked)
{
    // Goes in without inversion: unticking (true) stores disable = true. Writing the key also
    // makes this an explicit choice, which is_opengl_wanted() puts before the driver default.
    set_setting (setting_keys::disable_open_gl, was_ticked);
    ui.opengl_disabled = was_ticked;

    if (auto* master = ui.get_ogl_layout ("ogl_master"))
        master->set_opengl_enabled (! was_ticked);

    if (! was_ticked && OGLConfigurator::software_renderer_seen())
        show_message (software_rasteriser_message);
}

bool SaveUix::is_opengl_wanted()
{
    auto* settings = ui.get_settings();
    // containsKey() tells a stored false from no choice at all. A stored false means OpenGL is
    // wanted even on a software rasteriser, while a missing key leaves the decision to the driver.
    if (settings != nullptr && settings->containsKey (setting_keys::disable_open_gl))
        return ! setting_flag (settings, setting_keys::disable_open_gl, false);

    // Not chosen: OpenGL is used unless the driver turned out to draw in software, and the item
    // is then unticked, so that one choice of it switches OpenGL on all the same.
    return ! OGLConfigurator::software_renderer_seen();
}

bool SaveUix::is_opengl_as_set()
{
    // Off and unwanted counts as set, just as on and wanted does.
    return ui.is_opengl_active() == is_opengl_wanted();
}

} // namespace tessaron
