#pragma once

#include <juce_core/juce_core.h>

namespace tessaron::platform
{

/** Where content shared by every user of the machine lives: the system's data folder. Redirected
    by TESSARON_SHARED_DATA_DIR. Falls back to a folder of the user's own when the system folder
    holds no installation and cannot be written. */
juce::File shared_data_root();

/** Where the user's own content lives (XDG_DATA_HOME or ~/.local/share). Redirected by
    TESSARON_USER_DATA_DIR. */
juce::File user_data_root();

/** The user's downloads folder (XDG_DOWNLOAD_DIR or ~/Downloads). Redirected by
    TESSARON_DOWNLOADS_DIR. */
juce::File downloads_folder();

} // namespace tessaron::platform
