#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tessaron
{

/** Characters the name field accepts, and its length limit. */
inline constexpr const char* name_alert_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz _0123456789.+-";
// As long as a name a file is given can be: the whole typed name names the file.
inline constexpr int name_alert_max_length = 40;

/** Asks the user for a name: the title, the message and the suggested name; on_name gets the
    cleaned name when the user confirms one that is not empty, later, on the message thread, and
    is not called otherwise. The editor provides it: its alert closes with the editor. */
using NameRequest = std::function<void (const juce::String& title, const juce::String& message, const juce::String& suggested,
                                        std::function<void (const juce::String&)> on_name)>;

} // namespace tessaron
