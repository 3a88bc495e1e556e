#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tessaron
{

/** Keys of the global settings file. Matched without regard to case. */
namespace setting_keys
{
inline constexpr const char* disable_open_gl = "DISABLE_OPEN_GL";
inline constexpr const char* default_ui_scale = "DEFAULT_UI_SCALE";
inline constexpr const char* ignore_stored_ui_size = "IGNORE_STORED_UI_SIZE";
inline constexpr const char* remember_ui_dimensions = "REMEMBER_UI_DIMENSIONS";
inline constexpr const char* show_tooltips = "SHOW_TOOLTIPS";
inline constexpr const char* disable_autoinstall_packs = "DISABLE_AUTOINSTALL_PACKS";
inline constexpr const char* init_patch = "INIT_PATCH";
inline constexpr const char* user_patch_save_dir = "USER_PATCH_SAVE_DIR";
inline constexpr const char* last_user_preset_subdir = "LAST_USER_PRESET_SUBDIR";
inline constexpr const char* last_tutorial = "LAST_TUTORIAL";
inline constexpr const char* last_set_cap_value = "LAST_SET_CAP_VALUE";
inline constexpr const char* name = "NAME";
} // namespace setting_keys

/** The options of the global settings file: XML, written at once on every change, keys matched
    without regard to case. */
juce::PropertiesFile::Options make_settings_options();

/** The user's settings file: the user data folder / "Tessaron.settings". */
juce::File get_settings_file();

/** Opens the user's settings file. Every processor holds its own and reloads it once a second, so
    a change made in one instance reaches the others. A missing file reads as empty. */
std::unique_ptr<juce::PropertiesFile> open_settings();

} // namespace tessaron
