#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessaron
{

/** Characters the name field accepts, and its length limit. */
inline constexpr const char* name_alert_characters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz _0123456789.+-";
inline constexpr int name_alert_max_length = 36;

/** Asks for a name in a dialog centred on the rectangle (screen coordinates), with "OK" (Return)
    and "CANCEL" (Escape). After OK the name is cleaned (clean_entered_name) and, when something
    is left, handed to on_name; CANCEL calls nothing. Returns at once; the dialog is modal. */
void show_name_alert (const juce::String& title, const juce::String& message, const juce::String& suggested,
                      juce::Rectangle<int> screen_area, std::function<void (const juce::String&)> on_name);

} // namespace tessaron
