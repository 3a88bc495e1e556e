#pragma once

#include "foundation/Linkable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tessaron
{

class PluginUi;
class PluginParam;
class UixBase;

/** The value text of a smoothing time in milliseconds: two decimals below 1, one below 10, else
    the nearest whole number (halves up); "ms" follows without a blank. */
juce::String smooth_time_text (float milliseconds);

/** The text of a universal source's index as the "$" of its envelope's parameter ids: two
    digits below 10, the plain number from 10 on. */
juce::String two_digit_index (int index);

/** Runs the handler on the message thread whenever the parameter's value changes, until the
    receiver dies: at once for a change made on the message thread, at the editor's next tick
    for a change made elsewhere. A null parameter connects nothing. */
void watch_param_changes (PluginUi& editor, Receiver& receiver, const std::shared_ptr<PluginParam>& param,
                          std::function<void()> handler);

/** Shows a menu at the target through the editor's menu seam when a test set one, else
    asynchronously with an item height of the editor's height / 30. */
void show_page_menu (PluginUi& editor, const juce::PopupMenu& menu, juce::Component* target);

/** The rate and tempo controls of an LFO-like page: a click on "rate_label" or a right click on
    the "rate" slider shows the rate menu at that widget; a click on "bpm_txt" or "bpm" switches
    sync off where the page's kit has "bpm_detail_tabs" (the tempo has a tab of its own there),
    else shows the tempo menu at that widget. */
void link_rate_and_tempo (UixBase& page, std::function<void (const juce::String& anchor)> show_rate_menu,
                          std::function<void()> switch_sync_off,
                          std::function<void (const juce::String& anchor)> show_tempo_menu);

} // namespace tessaron
