#pragma once

#include "ui/framework/LayoutReader.h"
#include "ui/framework/Layoutable.h"
#include "ui/framework/SelectionGroup.h"
#include "ui/framework/UiKit.h"
#include "ui/framework/Uix.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

namespace tessaron
{

/** The editor base: the window every laid-out component belongs to. It holds what the layout
    containers and widgets reach through their editor pointer. */
class PluginUi : public juce::AudioProcessorEditor,
                 public Layoutable,
                 private juce::Timer
{
public:
    explicit PluginUi (juce::AudioProcessor& processor);
    ~PluginUi() override;

    /** The group of that name, made on first request. */
    std::shared_ptr<SelectionGroup> get_selection_group (const juce::String& name);

    /** True while the high-contrast setting is on. */
    bool high_contrast = false;

    /** True while an accepted file drag is over a drop zone of this editor. */
    bool file_drag_active = false;

    /** Re-announces the colour updater's reloaded signal: every other Layoutable of the editor
        subscribes its on_colours_changed here. */
    Signal<> _on_colours_reloaded { "ColourRegistryUpdater::_on_reloaded" };

    std::map<juce::String, std::shared_ptr<SelectionGroup>> selection_groups;

    /** Clears the page set, adds the editor's pages (add_pages), then runs the four set-up phases
        page by page and on_all_built on every page. */
    void build_uix_set();
    void clear_uix_set();

    /** The editor's pages in their fixed order; the default adds none. */
    virtual void add_pages (UixSet&) {}

    /** The 50 ms tick: reaches the pages only once the editor is constructed. */
    void on_ui_timer();

    /** The editor's own work after the pages' ticks. */
    virtual void on_editor_tick() {}

    /** The last step of the editor's constructor: from now on the tick reaches the pages. */
    void set_constructed() { constructed = true; }

    bool constructed = false;
    std::shared_ptr<UixSet> uix_set = std::make_shared<UixSet>();
    ParamChangePoller param_poller;

    /** The reader of the embedded layout text, which builds every kit of this editor. */
    std::unique_ptr<LayoutReader> layout_reader;

    /** The editor's own kit, "plugin_ui". */
    std::unique_ptr<UiKit> kit;

private:
    void timerCallback() override { on_ui_timer(); }

public:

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
