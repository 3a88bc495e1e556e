#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** The maker's folder name under the system's data folders. */
inline constexpr const char* maker_name = "Quorvale";

/** The product's name: its folder name, the log file's prefix, the settings file's name. */
inline constexpr const char* product_name = "Tessaron";

/** The version text written into the log header. */
inline constexpr const char* product_version_text = "1.01";

/** The product's web page. A build setting (TESSARON_WEB_ADDRESS) so that it can be changed
    without touching code. */
juce::String product_web_address();

} // namespace tessaron
