#pragma once

#include "ui/framework/layout/Layouts.h"
#include "ui/framework/kit/UiKit.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <memory>

namespace tessaron
{

class AnalogADSRWidget2;
class ModulationRegistry;
class ParamRegistry;
class PluginParam;
class SubPresetSaveMenu;

/** The envelope page of a universal source: the envelope display, the time, level and shape
    dials, the amount dial, the SLOW switch and the "ADSR" sub-preset menu. It builds its own kit
    "adsr_page"; binding the kit's widgets is its owner's job. The time dials read in the units
    the envelope runs at: ten times longer while SLOW is on. */
class ModSrcMainAdsrWidget : public H_Layout
{
public:
    ModSrcMainAdsrWidget (PluginUi& editor, const juce::ValueTree& source_tree,
                          std::shared_ptr<ModulationRegistry> modulation_registry, std::shared_ptr<ParamRegistry> param_registry);
    ~ModSrcMainAdsrWidget() override;

    /** Gives the attack, decay and release dials the time text for the present SLOW factor,
        replacing the text they had from here. */
    void update_time_texts();

    /** 10 while the slow parameter exists and is on, else 1. */
    float time_factor() const;

    /** The sub-preset menu at the widget. */
    void show_sub_preset_menu (juce::Component* target);

    static const juce::StringArray& time_slider_ids();
    static const juce::StringArray& sub_preset_control_ids();

    PluginUi& ui;
    std::unique_ptr<UiKit> kit;
    juce::String source_id;
    juce::String prefix;
    std::shared_ptr<ModulationRegistry> modulation_registry;
    std::shared_ptr<ParamRegistry> param_registry;
    std::shared_ptr<PluginParam> slow_param;
    std::unique_ptr<SubPresetSaveMenu> sub_presets;
    AnalogADSRWidget2* display = nullptr;

private:
    /** One receiver per time dial: a refresh cuts the dial's earlier text connections first. */
    std::array<std::unique_ptr<Receiver>, 3> text_receivers;
};

} // namespace tessaron
