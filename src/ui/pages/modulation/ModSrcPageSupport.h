#pragma once

#include "foundation/signals/Linkable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tessaron
{

class PluginUi;
class PluginParam;
class UixBase;
class LabeledSlider;
class TextLabel;
class TabbedLayout;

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

/** A rate shown as the nearest tempo division: the labelled slider and its label, found once.
    An update reads the slider's value and writes the label only where the value changed since
    the cache; nothing is looked up by name. */
struct RateDisplay
{
    void find (UixBase& page, const juce::String& slider_id, const juce::String& label_id);
    void update (float& cached);

    juce::Component::SafePointer<LabeledSlider> rate;
    juce::Component::SafePointer<TextLabel> label;
};

/** A tempo display, found once: the label, the tabbed layout whose tab 1 shows while synced
    (where the kit has one), and the sync and tempo parameters. An update shows the host's tempo
    while synced, else the tempo parameter's, rounded, where it changed since the cache, and
    selects the tab of the sync mode; nothing is looked up by name. */
struct TempoDisplay
{
    /** A missing parameter is reported here once; an empty tabs id finds no tabs. */
    void find (UixBase& page, const juce::String& sync_id, const juce::String& tempo_id, const juce::String& label_id,
               const juce::String& tabs_id);
    void update (UixBase& page, float& cached);

    bool is_synced() const;

    juce::Component::SafePointer<TextLabel> label;
    juce::Component::SafePointer<TabbedLayout> tabs;
    std::shared_ptr<PluginParam> sync, tempo;
};

/** The rate and tempo displays of an LFO-like page, found once when the page links its widgets:
    the labelled "rate" slider with its "rate_label", the "bpm" label, the "bpm_detail_tabs" where
    the kit has them, and the sync and tempo parameters. */
struct RateTempoDisplay
{
    void find (UixBase& page, const juce::String& sync_id, const juce::String& tempo_id);

    /** Shows the rate's division and the tempo where they changed, and the tab of the sync mode. */
    void update (UixBase& page);
    void update_tempo (UixBase& page);

    bool is_synced() const { return tempo_display.is_synced(); }

    RateDisplay rate_display;
    TempoDisplay tempo_display;
    float cached_rate = -1.0f;
    float cached_tempo = -1.0f;
};

} // namespace tessaron
