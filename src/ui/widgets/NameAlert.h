#pragma once

#include "model/NameRequest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessaron
{

/** The name an entry of the alert gives: upper case, without square brackets, apostrophes,
    commas, full stops and double quotes, and without any other character the field would not
    accept while typing (the initial name does not pass the field's filter). The pages turn names
    into file names, so a name never holds a path separator, and never a full stop that could make
    it climb out of its folder. */
juce::String clean_alert_name (const juce::String& entered);

/** What an alert's name field accepts while typing (upper-cased), what the confirmed text
    becomes before it is handed on, the field's name and the colour names the alert draws with. */
struct NameAlertRule
{
    const char* characters = name_alert_characters;
    int max_length = name_alert_max_length;
    juce::String (*clean) (const juce::String& entered) = clean_alert_name;
    const char* field = "preset_name";
    const char* field_outline = "acc_2";
    const char* field_text = "preset_name_alert_editor";
    const char* info_text = "preset_name_alert_info";
    const char* frame = "preset_name_alert_frame";
};

/** Asks for a name in an alert centred on the screen area (the editor's screen bounds) and hands
    the name, cleaned by the rule, to on_ok when the user confirms a name that is not empty.

    The alert is shown without a modal loop: this returns at once, and on_ok runs later from the
    alert's callback on the message thread, at most once; it is released when the alert closes.
    CANCEL, Escape, an empty name and closing the alert any other way call nothing. When `owner`
    (the editor) is given and is deleted while the alert is open, the alert closes with it and
    nothing is called. The alert draws with a look and feel of its own in the editor's colours;
    the process-wide default look and feel is left as it is.

    Returns the alert, which belongs to itself and is gone once it has closed. */
juce::AlertWindow* show_name_alert (const juce::String& title, const juce::String& message, const juce::String& initial_name,
                                    juce::Rectangle<int> area, std::function<void (juce::String)> on_ok,
                                    juce::Component* owner = nullptr, NameAlertRule rule = {});

} // namespace tessaron
