#pragma once

#include "ui/framework/layout/Layouts.h"
#include "ui/framework/SharedTicker.h"
#include "ui/widgets/uix/UixBase.h"
#include "ui/pages/modulation/ModSrcPageSupport.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace tessaron
{

class ModSrcRandom2;

/** The controller of the random page: greys the clock or threshold controls by the trigger
    choice, keeps the rate and tempo displays current, offers the rate and tempo menus and
    flashes the LED for every new random value. */
class ModSrcRnd2Uix : public TheUixBase
{
public:
    ModSrcRnd2Uix (PluginUi& editor, UiKit& kit, int source_index, std::shared_ptr<ModSrcRandom2> source);
    ~ModSrcRnd2Uix() override;

    void on_timer() override;
    void link_widgets() override;
    void sync_widgets() override;
    UiKit& get_kit() override { return kit; }

    void update_trigger_mode();
    void update_tempo_display();
    /** Lit while the source drew a value since the last look, greyed otherwise. The counter is
        taken with one atomic exchange, so a value drawn meanwhile is seen at the next look. */
    void update_led();
    void switch_sync_off();
    void show_tempo_menu (const juce::String& anchor_id);
    void show_rate_menu (const juce::String& anchor_id);

    juce::String trigger_id() const { return "rnd" + juce::String (source_index) + "_TRIGGER"; }
    juce::String sync_id() const { return "cfo" + juce::String (source_index) + "_SYNC"; }
    juce::String tempo_id() const { return "cfo" + juce::String (source_index) + "_BPM"; }

    UiKit& kit;
    int source_index;
    RateTempoDisplay rate_tempo;
    /** "led", found when the page links its widgets. */
    juce::Component::SafePointer<juce::Component> led;
    std::shared_ptr<ModSrcRandom2> source;
};

/** The random page of a universal source, in the kit "mod_src_rnd_page"; its controller ticks
    every 50 ms. */
class ModSrcRandom2Widget : public H_Layout, public TickedTimer
{
public:
    ModSrcRandom2Widget (PluginUi& editor, const juce::ValueTree& source_tree, std::shared_ptr<ModSrcRandom2> source);
    ~ModSrcRandom2Widget() override;

    void timerCallback() override;

    std::unique_ptr<UiKit> kit;
    juce::ValueTree tree;
    int source_index = -1;
    std::shared_ptr<ModSrcRandom2> source;
    std::shared_ptr<ModSrcRnd2Uix> page;
};

} // namespace tessaron
