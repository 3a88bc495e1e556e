#pragma once

#include "ui/framework/LayoutReader.h"
#include "ui/framework/Layoutable.h"
#include "ui/framework/SelectionGroup.h"
#include "ui/framework/UiKit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

namespace tessaron
{

/** The editor base: the window every laid-out component belongs to. It holds what the layout
    containers and widgets reach through their editor pointer. */
class PluginUi : public juce::AudioProcessorEditor,
                 public Layoutable
{
public:
    explicit PluginUi (juce::AudioProcessor& processor);
    ~PluginUi() override;

    /** The group of that name, made on first request. */
    std::shared_ptr<SelectionGroup> get_selection_group (const juce::String& name);

    /** A labelled slider's press and release, with the event as it reached the slider. The
        editor window shows and hides the modulation cables of the slider's parameter here. */
    virtual void slider_mouse_down (juce::Component* labeled_slider, const juce::MouseEvent& e)
    {
        juce::ignoreUnused (labeled_slider, e);
    }
    virtual void slider_mouse_up (juce::Component* labeled_slider, const juce::MouseEvent& e)
    {
        juce::ignoreUnused (labeled_slider, e);
    }

    /** True while the high-contrast setting is on. */
    bool high_contrast = false;

    /** True while an accepted file drag is over a drop zone of this editor. */
    bool file_drag_active = false;

    /** Re-announces the colour updater's reloaded signal: every other Layoutable of the editor
        subscribes its on_colours_changed here. */
    Signal<> _on_colours_reloaded { "ColourRegistryUpdater::_on_reloaded" };

    std::map<juce::String, std::shared_ptr<SelectionGroup>> selection_groups;

    /** The reader of the embedded layout text, which builds every kit of this editor. */
    std::unique_ptr<LayoutReader> layout_reader;

    /** The editor's own kit, "plugin_ui". */
    std::unique_ptr<UiKit> kit;

    /** The slider of that class bound to the parameter: searched in the editor's own kit, then in
        every living kit its reader built, in build order; null when none. */
    template <typename Slider>
    Slider* find_labeled_slider (const std::shared_ptr<PluginParam>& param) const
    {
        if (kit != nullptr)
            if (auto* found = kit->find_labeled_slider<Slider> (param))
                return found;

        if (layout_reader != nullptr)
            for (auto* built : layout_reader->kits)
                if (auto* found = built->find_labeled_slider<Slider> (param))
                    return found;

        return nullptr;
    }
};

} // namespace tessaron
