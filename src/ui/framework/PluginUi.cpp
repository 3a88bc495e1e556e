#include "ui/framework/PluginUi.h"

#include "plugin/PluginProcessor.h"
#include "ui/framework/layout/DeferredContent.h"
#include "ui/framework/DesktopOpener.h"
#include "ui/framework/EditorSizing.h"
#include "ui/framework/kit/LegibleTypeface.h"
#include "ui/framework/kit/LookAndFeel.h"
#include "ui/framework/kit/Resources.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/framework/VoskFocusTraverser.h"
#include "ui/framework/WindowPaint.h"
#include "ui/framework/gl/OGL_Layout.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessaron
{

namespace
{
juce::String pair (const juce::String& key, const juce::String& value)
{
    return key + "=" + value;
}
juce::String pair (const juce::String& key, int value)
{
    return pair (key, juce::String (value));
}
juce::String pair (const juce::String& key, float value)
{
    return pair (key, juce::String (value));
}
juce::String pair (const juce::String& key, juce::Rectangle<int> value)
{
    return pair (key, value.toString());
}

/** Hides the children of a container while it is laid out, and shows them again after, each
    repainted whole. The framework asks a component whose bounds change while it is shown
    whether its window is minimised, and on X11 the answer is a round trip to the server: one
    per component, about three quarters of a layout of the whole editor. Nothing is hidden
    while a part of them holds the keyboard focus (hiding would take it away) or a modal
    component is open (hiding one's container closes it). */
class HiddenWhileLaidOut
{
public:
    explicit HiddenWhileLaidOut (juce::Component& container)
    {
        if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
            return;

        for (auto* child : container.getChildren())
            if (child->isVisible())
            {
                if (child->hasKeyboardFocus (true))
                    return;
                hidden.add (child);
            }

        for (auto& child : hidden)
            child->setVisible (false);
    }

    ~HiddenWhileLaidOut()
    {
        for (auto& child : hidden)
            if (auto* c = child.getComponent())
                c->setVisible (true);
    }

    HiddenWhileLaidOut (const HiddenWhileLaidOut&) = delete;
    HiddenWhileLaidOut& operator= (const HiddenWhileLaidOut&) = delete;

private:
    juce::Array<juce::Component::SafePointer<juce::Component>> hidden;
};
} // namespace

PluginUi::PluginUi (juce::AudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      Layoutable (this, this, LayoutMargins {})
{
    id = "plugin_ui";
    layout_reader = std::make_unique<LayoutReader> (this);
    kit = std::make_unique<UiKit> ("plugin_ui");
    startTimer (50);
}

namespace
{
/** The embedded interface face as the default sans-serif face of the default look and feel: made
    once per process from the embedded bytes, drawn heavier where it is only a few pixels high. */
void install_embedded_font()
{
    static const juce::Typeface::Ptr face = [] {
        int size = 0;
        const char* data = get_named_resource (UI_FONT_REGULAR, size);
        if (data == nullptr || size <= 0)
            return juce::Typeface::Ptr();
        const auto embedded = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        return embedded != nullptr ? juce::Typeface::Ptr (new vosk::LegibleTypeface (embedded)) : embedded;
    }();

    if (face == nullptr)
        return;

    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    if (look.getTypefaceForFont (juce::Font()) == face)
        return;

    look.setDefaultSansSerifTypeface (face);
    juce::Typeface::clearTypefaceCache();
}

juce::File dev_colours_or (const juce::File& colours_file)
{
    if (colours_file != juce::File())
        return colours_file;

    const auto folder = PluginUi::dev_folder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("Colours.cpp");
}
} // namespace

juce::File PluginUi::dev_folder()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("TESSARON_UI_DEV_DIR", {});
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    const juce::File folder (path);
    return folder.isDirectory() ? folder : juce::File();
}

PluginUi::PluginUi (PluginProcessor& processor, const juce::File& given_colours_file)
    : juce::AudioProcessorEditor (processor),
      Layoutable (this, this, LayoutMargins {}),
      plugin_processor (&processor)
{
    instance = processor.get_instance();
    const auto colours_file = dev_colours_or (given_colours_file);

    colour_updater = std::make_unique<ColourRegistryUpdater> (colours_file);
    ColourRegistry::use_embedded_colours();
    if (colours_file != juce::File())
        ColourRegistry::load_file (colours_file);
    background = NamedColour ("panel_back_clr");

    layout_reader = std::make_unique<LayoutReader> (this);
    kit = std::make_unique<UiKit> ("plugin_ui");

    if (auto* settings = get_settings())
    {
        opengl_disabled = settings->getBoolValue ("DISABLE_OPEN_GL", false);
        settings->addChangeListener (&settings_watch);
    }

    look_and_feel = acquire_shared_look_and_feel();
    ++processor.open_editor_count;

    id = "plugin_ui";
    colour_updater->on_reload = [this] { rebuild(); };
    colour_updater->_on_reloaded.connect (this, [this] { _on_colours_reloaded.emit(); });

    if (look_and_feel != nullptr)
        install_embedded_font();

    if (const auto folder = dev_folder(); folder != juce::File())
    {
        log ("Development reload of the layout and colours from " + folder.getFullPathName());
        dev_layout_file = folder.getChildFile ("Layout.cpp");
        colour_updater->last_modified = colours_file.getLastModificationTime().toMilliseconds();
        colour_updater->startTimer (1000);
    }

    startTimer (50);

    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    setTitle (processor.getName() + " plugin");

    no_stored_height = processor.last_editor_height == -1;
}

PluginUi::~PluginUi()
{
    closing = true;
    if (auto* heard = grip_heard.getComponent())
        heard->removeMouseListener (&grip_release);
    stopTimer();
    DesktopOpener::reap_ended();
    if (auto* settings = get_settings())
        settings->removeChangeListener (&settings_watch);
    juce::PopupMenu::dismissAllActiveMenus();
    uix_set->clear();
    param_poller.watches.clear();
    Receiver::disconnect();

    if (layout_reader != nullptr)
        layout_reader->remove_kit (kit.get());

    if (plugin_processor != nullptr)
        --plugin_processor->open_editor_count;

    if (look_and_feel != nullptr)
    {
        // The components that drew with it go first: none may outlive the look and feel.
        kit.reset();
        release_shared_look_and_feel();
        look_and_feel = nullptr;
    }

    kit.reset();
    selection_groups.clear();
    layout_reader.reset();
    colour_updater.reset();

    // An editor that draws with OpenGL starts the rasteriser's threads on every open, and the
    // allocator keeps what such a thread freed in that thread's pool: without this the process
    // held about 100 MB more after twenty opens and closes (then no more, the pools all made).
    // The threads have ended by now; the free pages go back to the system (message thread;
    // nothing in use moves). Software drawing starts no threads and keeps nothing (0.0 KB an
    // open and close without this): it leaves the process's allocator alone.
#if defined(__GLIBC__)
    if (! opengl_disabled)
        malloc_trim (0);
#endif
}

std::shared_ptr<SelectionGroup> PluginUi::get_selection_group (const juce::String& name)
{
    auto& group = selection_groups[name];

    if (group == nullptr)
        group = std::make_shared<SelectionGroup> (name);

    return group;
}

OGL_Layout* PluginUi::get_ogl_layout (const juce::String& component_id)
{
    return tessaron::get_ogl_layout (*this, component_id);
}

bool PluginUi::is_opengl_active()
{
    return tessaron::is_opengl_active (*this);
}

juce::PropertiesFile* PluginUi::get_settings() const
{
    return plugin_processor != nullptr ? plugin_processor->get_settings() : nullptr;
}

void PluginUi::show_message (const juce::String& text)
{
    log (text);
    if (plugin_processor != nullptr && plugin_processor->user_message != nullptr)
        plugin_processor->user_message->show_message (text);
}

void PluginUi::show_error (const juce::String& text)
{
    log_error (text);
    if (plugin_processor != nullptr && plugin_processor->user_message != nullptr)
        plugin_processor->user_message->show_error (text);
}

void PluginUi::rebuild()
{
    rebind();
    set_plugin_dim();
    resized();
    repaint (0, 0, getWidth(), getHeight());
}

void PluginUi::finish_construction()
{
    finish_construction_hooks();
    set_plugin_dim();
}

void PluginUi::finish_construction_hooks()
{
    if (layout_reader != nullptr)
    {
        layout_reader->built = true;
        layout_reader->on_before_rebuild = [this] { clear_uix_set(); };
        layout_reader->on_after_rebuild = [this] { rebuild(); };
    }
}

void PluginUi::timerCallback()
{
    on_ui_timer();
    // The desktop openers the pages started are collected as they end.
    DesktopOpener::reap_ended();

    // Development only: the layout file is looked at once a second.
    if (dev_layout_file != juce::File() && ++dev_tick_count % 20 == 0)
        check_dev_layout();
}

void PluginUi::check_dev_layout()
{
    if (layout_reader == nullptr || ! dev_layout_file.existsAsFile())
        return;

    const auto modified = dev_layout_file.getLastModificationTime().toMilliseconds();
    if (modified == dev_layout_modified)
        return;

    dev_layout_modified = modified;

    // Capped like any layout text: the reader refuses what passes its limits.
    juce::FileInputStream input (dev_layout_file);
    if (input.openedOk())
        layout_reader->reload (input, dev_layout_file.getFullPathName());
}

void PluginUi::bring_up (const juce::String& param_id)
{
    auto* slider = find_param_widget (param_id);
    if (slider == nullptr)
        return;

    if (! slider->isShowing() && ! bring_up_component (slider))
    {
        log_error ("Cant bring up: " + param_id);
        return;
    }

    auto* selectable = dynamic_cast<Selectable*> (slider);
    if (selectable != nullptr && selectable->_the_selected.get() != selectable)
        selectable->_the_selected.set (selectable);
}

bool PluginUi::bring_up_component (juce::Component* component)
{
    // Each round opens one tab; a tab inside a tab takes a second round.
    for (int round = 0; component != nullptr && round < 64; ++round)
    {
        if (component->isShowing())
            return true;

        auto* child = component;
        TabbedLayout* tabs = nullptr;

        while (child != nullptr && tabs == nullptr)
        {
            juce::Component* next = child->getParentComponent();

            if (next == nullptr)
                if (auto* l = as_layoutable (child); l != nullptr && l->tab_owner != nullptr)
                    next = l->tab_owner->get_component();

            tabs = dynamic_cast<TabbedLayout*> (next);
            if (tabs == nullptr)
                child = next;
        }

        if (tabs == nullptr)
            break;

        tabs->show_tab (child->getName());
        component = tabs;
    }

    log_error ("Cant bring up component");
    return false;
}

std::unique_ptr<juce::ComponentTraverser> PluginUi::createFocusTraverser()
{
    return std::make_unique<VoskFocusTraverser>();
}

void PluginUi::paint (juce::Graphics& g)
{
    if (plugin_processor != nullptr)
        g.fillAll (background.colour());
}

void PluginUi::paintOverChildren (juce::Graphics&)
{
    // The framework's Linux window puts its picture on its frame timer and leaves it in the
    // connection's buffer until the next frame: sent as soon as it is put, it shows a frame sooner.
    if (picture_send_posted)
        return;
    picture_send_posted = true;
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<PluginUi> (this)] {
        if (auto* ui = self.getComponent())
        {
            ui->picture_send_posted = false;
            send_pictures_to_window_system();
        }
    });
}

float PluginUi::content_scale() const
{
    const float scale = getTransform().mat00;
    return scale > 0.0f ? scale : 1.0f;
}

void PluginUi::setScaleFactor (float new_scale)
{
    const float old_scale = content_scale();
    juce::AudioProcessorEditor::setScaleFactor (new_scale);

    if (plugin_processor == nullptr || first_sizing || old_scale == content_scale())
        return;

    log ("set_plugin_dim: content scale " + juce::String (old_scale) + " -> " + juce::String (content_scale()));

    // In a host's wrapper that is not on the screen yet, the message loop may still be the
    // wrapper's own thread while the host reads the editor's size from its thread: the sizing
    // waits until the wrapper is shown, when the host's loop runs it.
    if (getParentComponent() != nullptr && getPeer() == nullptr)
    {
        size_for_scale_when_shown = true;
        return;
    }

    post_sizing_for_scale();
}

void PluginUi::post_sizing_for_scale()
{
    // Posted: a host's wrapper puts back the bounds it had right after setting the scale.
    juce::Component::SafePointer<PluginUi> self (this);
    juce::MessageManager::callAsync ([self] {
        if (auto* ui = self.getComponent(); ui != nullptr && ! ui->closing)
        {
            ui->no_stored_height = true;
            ui->set_plugin_dim();
        }
    });
}

void PluginUi::set_plugin_dim()
{
    const float aspect = kit != nullptr ? kit->aspect_ratio : 1.0f;

    if (first_sizing)
    {
        if (no_stored_height)
            log ("set_plugin_dim: step I");
        else
        {
            log ("set_plugin_dim: step II");
            if (plugin_processor != nullptr)
                stored_height = plugin_processor->last_editor_height;
        }

        size_store_enabled = false;
        log ("set_plugin_dim (inital): setSize " + pair ("w", editor_sizing::initial_width) + " "
             + pair ("h", editor_sizing::initial_height));
        setSize (editor_sizing::initial_width, editor_sizing::initial_height);
        return;
    }

    log ("set_plugin_dim:" + pair ("_plugin_ui_h", stored_height));
    setResizable (true, true);
    size_store_enabled = false;

    const auto area = set_resize_limits();
    log ("set_plugin_dim - max_area: " + area.toString());

    reference_height = editor_sizing::reference_height (area.getHeight(), content_scale());
    log ("set_plugin_dim:" + pair ("_plugin_ui_h_unscaled", reference_height));

    auto* settings = get_settings();
    float scale = settings != nullptr ? (float) settings->getDoubleValue ("DEFAULT_UI_SCALE", 1.0) : 1.0f;
    log ("set_plugin_dim:" + pair ("ui_scale_fact", scale) + " (from file)");
    scale = editor_sizing::clamp_scale (scale, max_scale_multiple);
    log ("set_plugin_dim:" + pair ("ui_scale_fact", scale) + " (adjusted)");

    const bool ignore_stored = settings != nullptr && settings->getBoolValue ("IGNORE_STORED_UI_SIZE", false);

    if (ignore_stored || no_stored_height)
    {
        log ("set_plugin_dim: step III");
        // Fitted to the monitor: a stored scale from a larger screen (or a hand-edited one)
        // must not open the window past this one. The area is in the editor's own units.
        const auto units = (area.toFloat() / content_scale()).toNearestInt();
        const auto size = editor_sizing::opening_size (units, reference_height, scale, aspect, max_scale_multiple);
        log ("set_plugin_dim: setSize " + pair ("w", size.x) + " " + pair ("h", size.y));
        setSize (size.x, size.y);
        if (ignore_stored)
            log ("set_plugin_dim: IGNORE_STORED_UI_SIZE is set");
    }
    else
    {
        log ("set_plugin_dim: step IV");
        const auto size = editor_sizing::stored_size (stored_height, aspect);
        log ("set_plugin_dim: setSize " + pair ("w", size.x) + " " + pair ("h", size.y));
        setSize (size.x, size.y);
    }

    size_store_enabled = true;
}

void PluginUi::resize_with_factor (float factor)
{
    setResizable (true, true);
    size_store_enabled = false;

    const auto area = get_max_area();
    log ("set_plugin_dim - resize_with_fact: " + pair ("ui_scale_fact", factor) + " " + pair ("max_area", area));

    reference_height = editor_sizing::reference_height (area.getHeight(), content_scale());
    log ("set_plugin_dim - resize_with_fact/height before scaling: " + pair ("_plugin_ui_h_unscaled", reference_height));

    // The area is in the editor's own units, like the reference height.
    const auto units = area.toFloat() / content_scale();
    const auto size = editor_sizing::fitted_size (units.toNearestInt(), reference_height, factor,
                                                  kit != nullptr ? kit->aspect_ratio : 1.0f, max_scale_multiple);
    log ("set_plugin_dim - resize_with_fact/setSize: "
         + pair ("ui_scale_fact", editor_sizing::clamp_scale (factor, max_scale_multiple)) + " " + pair ("target_w", size.x) + " "
         + pair ("target_h", size.y));
    setSize (size.x, size.y);

    size_store_enabled = true;
    on_resized_store();
}

void PluginUi::store_ui_dimensions()
{
    if (reference_height <= 0)
        return;

    const double scale = (double) getHeight() / (double) reference_height;
    log ("store_crt_ui_dimensions " + pair ("ui_scale_fact", juce::String (scale, 10)));
    set_default_ui_scale ((float) scale);
}

void PluginUi::set_default_ui_scale (float scale)
{
    if (auto* settings = get_settings())
    {
        settings->setValue ("DEFAULT_UI_SCALE", (double) scale);
        const juce::ScopedLock lock (settings->getLock());
        if (settings->needsToBeSaved())
            settings->save();
    }
}

void PluginUi::on_resized_store()
{
    if (! size_store_enabled)
        return;

    auto* settings = get_settings();
    const bool remember = settings == nullptr || settings->getBoolValue ("REMEMBER_UI_DIMENSIONS", true);
    log ("resized " + pair ("should_store_size", remember ? "true" : "false"));

    if (remember)
        store_ui_dimensions();
}

juce::Rectangle<int> PluginUi::get_max_area()
{
    const float global = juce::Desktop::getInstance().getGlobalScaleFactor();
    log ("set_plugin_dim - ScreenBounds: " + getScreenBounds().toString() + " " + pair ("global_scale_factor", global) + " "
         + pair ("desktop_scale_factor", getDesktopScaleFactor()));

    juce::Rectangle<int> area;

    if (monitor_area)
        area = monitor_area();
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        area = display->userArea;

    log ("set_plugin_dim - ParentMonitorArea: " + area.toString());
    area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));
    log ("set_plugin_dim - max_area:  " + area.toString());
    return area;
}

juce::Rectangle<int> PluginUi::set_resize_limits()
{
    const auto area = get_max_area();
    const auto limit = editor_sizing::max_size (area, max_scale_multiple);
    log ("set_plugin_dim - ui_size_constrainer/setResizeLimits: " + pair ("max_area", area) + " "
         + pair ("resize_limit_w", limit.x) + " " + pair ("resize_limit_h", limit.y));

    setResizeLimits (editor_sizing::min_width, editor_sizing::min_height, std::max (editor_sizing::min_width, limit.x),
                     std::max (editor_sizing::min_height, limit.y));

    if (auto* constrainer = getConstrainer())
    {
        const float aspect = kit != nullptr ? kit->aspect_ratio : 0.0f;
        constrainer->setFixedAspectRatio (aspect > 0.0f ? (double) aspect : 0.0);
        constrainer->setMinimumOnscreenAmounts (0x10000, 16, 0x10000, 16);
    }

    log ("set_plugin_dim - ui_size_constrainer/constrained: " + area.toString());
    return area;
}

void PluginUi::resized()
{
    if (plugin_processor == nullptr)
        return;

    // A drag of the grip moves faster than a layout at a high content scale: each move's layout
    // would queue behind the last, and the window would show old layouts long after the
    // pointer stopped.
    if (grip_held())
    {
        if (grip_heard != resizableCorner.get())
        {
            if (auto* heard = grip_heard.getComponent())
                heard->removeMouseListener (&grip_release);
            resizableCorner->addMouseListener (&grip_release, false);
            grip_heard = resizableCorner.get();
        }
        if (! grip_painter.isTimerRunning())
        {
            grip_painter.startTimer (4);
            // Through OpenGL each step is composed with its layout, not at the composed frames' pace.
            if (auto* master = dynamic_cast<OGL_Layout*> (kit != nullptr ? kit->find_component ("ogl_master") : nullptr))
                master->set_repaints_at_once (true);
        }

        if (! layout_pending)
        {
            layout_pending = true;
            juce::MessageManager::callAsync ([self = juce::Component::SafePointer<PluginUi> (this)] {
                if (auto* ui = self.getComponent(); ui != nullptr && ! ui->closing)
                    ui->lay_out_now();
            });
        }
        return;
    }

    layout_pending = true;
    lay_out_now();
}

void PluginUi::lay_out_now()
{
    if (! layout_pending || plugin_processor == nullptr)
        return;
    layout_pending = false;

    update_popup_font_height (getHeight());
    log ("set_plugin_dim - resized: " + getScreenBounds().toString() + " "
         + pair ("global_scale_factor", juce::Desktop::getInstance().getGlobalScaleFactor()) + " "
         + pair ("desktop_scale_factor", getDesktopScaleFactor()));

    const juce::Rectangle<int> bounds (0, 0, getWidth(), getHeight());
    log ("set_plugin_dim - resized: " + pair ("new_bounds", bounds));

    if (getWidth() > 0 && getHeight() > 0)
    {
        if (auto* master = kit != nullptr ? kit->find_component ("ogl_master") : nullptr)
        {
            const HiddenWhileLaidOut hidden (*master);
            // A new size is laid out by the bounds themselves, each child once; at the size it
            // already has, the layout is run here.
            const bool new_size = master->getWidth() != bounds.getWidth() || master->getHeight() != bounds.getHeight();
            master->setBounds (bounds);
            if (auto* layoutable = as_layoutable (master); layoutable != nullptr && ! new_size)
                layoutable->relayout();
            log ("set_plugin_dim - resized: ogl_master " + pair ("new_bounds", bounds));
        }

        plugin_processor->last_editor_height = getHeight();
    }

    // Painted now, not on the window's next frame, and the size kept once the grip is let go:
    // the settings file is not written at each step.
    if (grip_held())
    {
        paint_window_now (*this);
        size_store_pending = size_store_pending || size_store_enabled;
        return;
    }

    on_resized_store();
}

bool PluginUi::grip_held() const
{
    return resizableCorner != nullptr && resizableCorner->isMouseButtonDown();
}

void PluginUi::GripPainter::timerCallback()
{
    // Let go where the release was not heard (a new size limit made the resizer anew mid-drag).
    if (! owner.grip_held())
    {
        owner.on_grip_released();
        return;
    }
    // A size whose layout waits is painted with its layout, not before it.
    if (! owner.layout_pending)
        paint_window_now (owner);
}

void PluginUi::on_grip_released()
{
    grip_painter.stopTimer();
    if (closing)
        return;
    // At rest the composed frames keep their pace.
    if (auto* master = dynamic_cast<OGL_Layout*> (kit != nullptr ? kit->find_component ("ogl_master") : nullptr))
        master->set_repaints_at_once (false);
    if (! size_store_pending)
        return;
    size_store_pending = false;
    on_resized_store();
}

void PluginUi::parentHierarchyChanged()
{
    if (plugin_processor == nullptr)
        return;

    ++hierarchy_change_count;

    juce::Rectangle<int> user_area;
    if (monitor_area)
        user_area = monitor_area();
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        user_area = display->userArea;

    log ("ParentMonitorArea: n=" + juce::String (hierarchy_change_count) + "  " + pair ("user_area", user_area));

    if (hierarchy_change_count == 1)
    {
        first_sizing = false;
        set_plugin_dim();
    }
    else if (size_for_scale_when_shown && getPeer() != nullptr)
    {
        // On the screen for the first time since the scale came, and not inside the wrapper's
        // own scale change (which puts its bounds back afterwards): sized now, so its first frame
        // is painted at the size and scale it keeps.
        size_for_scale_when_shown = false;
        no_stored_height = true;
        set_plugin_dim();
    }
}

void PluginUi::clear_uix_set()
{
    uix_set->clear();
}

void PluginUi::build_shown_deferred()
{
    if (deferred_build_holds > 0 || closing)
        return;

    // A build may make or end other deferred contents: each is looked for again before its turn.
    const auto contents = deferred_contents;
    for (auto* content : contents)
        if (std::find (deferred_contents.begin(), deferred_contents.end(), content) != deferred_contents.end()
            && ! content->is_built() && content->is_shown())
            content->build_now();
}

bool PluginUi::build_deferred_until (const std::function<bool()>& found)
{
    while (! found())
    {
        auto next = std::find_if (deferred_contents.begin(), deferred_contents.end(),
                                  [] (DeferredContent* c) { return ! c->is_built(); });
        if (next == deferred_contents.end())
            return false;
        (*next)->build_now();
    }

    return true;
}

void PluginUi::build_uix_set()
{
    // The pages bring their tabs forward as they sync: only the tabs in front at the end are built.
    DeferredBuildHold hold (*this);

    uix_set->clear();
    add_pages (*uix_set);

    // Copy: a phase may not change the set, but the pages must outlive the walk.
    const auto pages = uix_set->pages;
    for (auto& page : pages)
    {
        page->link_state();
        page->link_signals();
        page->link_widgets();
        page->sync_widgets();
    }

    for (auto& page : pages)
        page->on_all_built();
}

void PluginUi::on_ui_timer()
{
    if (! constructed)
        return;

    param_poller.poll();

    if (! ticking_pages)
    {
        ticking_pages = true;
        ticked_pages.assign (uix_set->pages.begin(), uix_set->pages.end());
        for (auto& page : ticked_pages)
            page->on_timer();
        ticked_pages.clear();
        ticking_pages = false;
    }

    on_editor_tick();
}

} // namespace tessaron
