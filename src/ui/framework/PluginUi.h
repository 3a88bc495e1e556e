#pragma once

#include "foundation/app/TheLog.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/LayoutReader.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/framework/layout/SelectionGroup.h"
#include "ui/framework/kit/UiKit.h"
#include "ui/framework/Uix.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tessaron
{

class PluginProcessor;
class DeferredContent;
namespace vosk
{
class LookAndFeel;
}

/** The editor base: the window every laid-out component belongs to. It holds what the layout
    containers and widgets reach through their editor pointer. */
class OGL_Layout;

class PluginUi : public juce::AudioProcessorEditor, public Layoutable, public Logging, public TickedTimer
{
public:
    /** A bare base on any processor: the reader and the kit, nothing shared, no timer, no sizing
        steps of its own. The layout containers and widgets are tried on it. */
    explicit PluginUi (juce::AudioProcessor& processor);

    /** The editor of a plug-in instance: fills the colour registry (from the embedded table, then
        from the colours file when one is given), takes the shared look and feel, counts itself
        as an open editor of the processor and ticks every 50 ms. */
    PluginUi (PluginProcessor& processor, const juce::File& colours_file);
    ~PluginUi() override;

    // ---- what a derived editor fills in ----
    virtual bool handle_key (const juce::KeyPress&) { return false; }
    virtual void rebind() {}

    /** Binds again, sizes, lays out and repaints the whole editor. */
    void rebuild();

    /** Run by the derived editor right after its kit is built: the hooks, then the size. */
    void finish_construction();
    /** The reader's rebuild hooks alone, for a kit built after the editor was sized. */
    void finish_construction_hooks();

    // ---- sizing ----
    void set_plugin_dim();
    void resize_with_factor (float factor);
    void store_ui_dimensions();
    void set_default_ui_scale (float scale);
    void on_resized_store();
    juce::Rectangle<int> get_max_area();
    juce::Rectangle<int> set_resize_limits();

    /** The host's content scale: the factor of the transform it gave the editor (1 without). */
    float content_scale() const;

    /** The host's content scale. Once the editor is placed, a new scale sizes it again from the
        monitor (step III): a height kept from another scale is in other units and may not fit. */
    void setScaleFactor (float new_scale) override;
    /** Sizes the editor again from its monitor once the wrapper has applied a new content scale. */
    void post_sizing_for_scale();

    /** The monitor area the sizing uses; the display of the editor unless a test replaces it. */
    std::function<juce::Rectangle<int>()> monitor_area;

    juce::PropertiesFile* get_settings() const;

    void show_message (const juce::String& text);
    void show_error (const juce::String& text);

    void paint (juce::Graphics& g) override;
    /** Has the picture sent to the window system on the message loop's next turn, once the
        framework has put it into the window. */
    void paintOverChildren (juce::Graphics& g) override;
    /** Lays the editor out for its size. While the corner grip is dragged the layout waits for
        the message loop's next turn, so that the size steps the pointer's moves made meanwhile
        are laid out once, for the newest. */
    void resized() override;
    /** Runs a layout that waits, at once; nothing when none waits. While the grip is held the
        window is painted with it and the size is remembered once the grip is let go. */
    void lay_out_now();
    void parentHierarchyChanged() override;
    bool keyPressed (const juce::KeyPress& key) override { return handle_key (key); }
    std::unique_ptr<juce::ComponentTraverser> createFocusTraverser() override;
    void timerCallback() override;

    PluginProcessor* plugin_processor = nullptr;
    std::unique_ptr<ColourRegistryUpdater> colour_updater;
    vosk::LookAndFeel* look_and_feel = nullptr;
    bool opengl_disabled = false;
    bool closing = false;

    bool size_store_enabled = false;
    int max_scale_multiple = 2;
    int hierarchy_change_count = 0;
    bool no_stored_height = true;
    bool first_sizing = true;
    // A new content scale arrived while a host's wrapper held the editor off the screen.
    bool size_for_scale_when_shown = false;
    bool layout_pending = false;
    // A size the grip set that the settings file is to keep once the grip is let go.
    bool size_store_pending = false;
    bool picture_send_posted = false;
    int stored_height = -1;
    int reference_height = -1;
    int dev_tick_count = 0;

    /** "panel_back_clr" once the colours are read; a bare base paints nothing. */
    NamedColour background;

    /** The group of that name, made on first request. */
    std::shared_ptr<SelectionGroup> get_selection_group (const juce::String& name);

    /** A labelled slider's press and release, with the event as it reached the slider. The
        editor window shows and hides the modulation cables of the slider's parameter here. */
    virtual void on_slider_mouse_down (juce::Component* labeled_slider, const juce::MouseEvent& e)
    {
        juce::ignoreUnused (labeled_slider, e);
    }
    virtual void on_slider_mouse_up (juce::Component* labeled_slider, const juce::MouseEvent& e)
    {
        juce::ignoreUnused (labeled_slider, e);
    }

    /** The labelled slider bound to that parameter, or null; the editor window knows the class. */
    virtual juce::Component* find_param_widget (const juce::String& param_id)
    {
        juce::ignoreUnused (param_id);
        return nullptr;
    }

    /** Makes the slider of the parameter visible (opening the tabs that hide it) and selects it
        in its selection group. Nothing happens when no slider is bound to the parameter. */
    void bring_up (const juce::String& param_id);

    /** True when the component is on screen, else opens the tabs that hide it, innermost first;
        false with an error line when no tab hides it. */
    bool bring_up_component (juce::Component* component);

    /** The development switch: the folder that TESSARON_UI_DEV_DIR names (when it exists), whose
        "Layout.cpp" and "Colours.cpp" replace the embedded texts while the editor is open. Never
        set by the product or its tests' hosts. */
    static juce::File dev_folder();

    /** Development only: reads the layout file again when it changed since the last look. */
    void check_dev_layout();
    juce::File dev_layout_file;
    juce::int64 dev_layout_modified = 0;

    /** True while the high-contrast setting is on. */
    bool high_contrast = false;

    /** True while an accepted file drag is over a drop zone of this editor. */
    bool file_drag_active = false;

    /** Re-announces the colour updater's reloaded signal: every other Layoutable of the editor
        subscribes its on_colours_changed here. */
    Signal<> _on_colours_reloaded { "ColourRegistryUpdater::_on_reloaded" };

    /** Emitted on the message thread after a value of the settings changed: pages that show a
        setting read it again here rather than on every tick. */
    Signal<> _on_settings_changed { "PluginUi::_on_settings_changed" };

    std::map<juce::String, std::shared_ptr<SelectionGroup>> selection_groups;

    /** The OpenGL master layout of that id (the kit's, else among the editor's components), or
        null after the static error "uikit <id> failed". */
    OGL_Layout* get_ogl_layout (const juce::String& component_id);
    /** True while "ogl_master" draws with OpenGL (painted once, supported, on, visible). */
    bool is_opengl_active();

    /** Clears the page set, adds the editor's pages (add_pages), then runs the four set-up phases
        page by page and on_all_built on every page. */
    void build_uix_set();
    virtual void clear_uix_set();

    /** The editor's pages in their fixed order; the default adds none. */
    virtual void add_pages (UixSet&) {}

    /** The 50 ms tick: reaches the pages only once the editor is constructed. */
    void on_ui_timer();

    /** The editor's own work after the pages' ticks. */
    virtual void on_editor_tick() {}

    /** The last step of the editor's constructor: from now on the tick reaches the pages. */
    void set_constructed() { constructed = true; }

    bool constructed = false;
    /** The shared ticker ticks on this window's vertical blanks while it is on the screen. */
    SharedTicker::VBlankDriver vblank_driver { *this };
    std::shared_ptr<UixSet> uix_set = std::make_shared<UixSet>();
    ParamChangePoller param_poller;
    /** The pages a tick reaches, held for the tick (a page's tick may change the set); kept
        between ticks, empty, so a tick takes nothing from the heap. */
    std::vector<std::shared_ptr<Uix>> ticked_pages;
    bool ticking_pages = false;

    /** The parts of this editor built on first show, in the order they were made (see
        DeferredContent). */
    std::vector<DeferredContent*> deferred_contents;
    /** How many DeferredBuildHold live: while any does, nothing is built on show. */
    int deferred_build_holds = 0;

    /** Builds every deferred content that is shown now, unless a hold lives. A tab switch and
        the end of a hold call it. */
    void build_shown_deferred();

    /** Builds the unbuilt deferred contents one by one, in the order they were made, until
        found answers true; false when none was left to build before that. */
    bool build_deferred_until (const std::function<bool()>& found);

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

private:
    /** Hears the settings file's change messages for _on_settings_changed. */
    struct SettingsWatch : juce::ChangeListener
    {
        explicit SettingsWatch (PluginUi& owner_)
            : owner (owner_)
        {
        }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { owner._on_settings_changed.emit(); }
        PluginUi& owner;
    };
    SettingsWatch settings_watch { *this };

    /** Hears the release of the framework's corner resizer, which a new size limit makes anew. */
    struct GripRelease : juce::MouseListener
    {
        explicit GripRelease (PluginUi& owner_)
            : owner (owner_)
        {
        }
        void mouseUp (const juce::MouseEvent&) override { owner.on_grip_released(); }
        PluginUi& owner;
    };
    GripRelease grip_release { *this };

    /** While the grip is held, paints at once what waits to be painted: the parts of the window
        the host uncovers as its own window follows the editor's new size. */
    struct GripPainter : juce::Timer
    {
        explicit GripPainter (PluginUi& owner_)
            : owner (owner_)
        {
        }
        void timerCallback() override;
        PluginUi& owner;
    };
    GripPainter grip_painter { *this };
    juce::Component::SafePointer<juce::Component> grip_heard;
    bool grip_held() const;
    void on_grip_released();
};

} // namespace tessaron
