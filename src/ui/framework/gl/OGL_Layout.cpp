#include "ui/framework/gl/OGL_Layout.h"

#include "foundation/files/Settings.h"
#include "model/ModelHost.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/kit/LookAndFeel.h"
#include "ui/framework/kit/UiKit.h"

#include <cmath>

namespace tessaron
{

using namespace juce::gl;

//==============================================================================
DPIUpdater::DPIUpdater (juce::Component& watched)
    : component (&watched)
{
    startTimer (1000);
    update();
}

DPIUpdater::~DPIUpdater()
{
    component->removeComponentListener (this);
    stopTimer();
}

void DPIUpdater::update()
{
    auto* peer = component->getPeer();
    if (peer == nullptr)
        return;

    // What the framework multiplies the context's area by: the display's scale, and the
    // transforms (a host's content scaling) between the peer's component and this one.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (
        component->getTopLevelComponent()->getScreenBounds());
    const auto display_scale = display != nullptr ? display->scale : 1.0;

    const auto unit = peer->getComponent().getLocalArea (component, juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f));
    const auto content_scale = unit.getWidth() / 100.0f;

    if (content_scale > 0.0f)
        scale = (float) (display_scale * content_scale);
}

//==============================================================================
OGL_Layout::OGL_Layout (PluginUi* editor_ui, LayoutMargins placement)
    : Layoutable (editor_ui, this, placement)
{
    Logging::instance = editor_ui != nullptr ? log_instance_of (*editor_ui) : 0;

    background_colour.resolve();
    // The menus of the editor open inside it, drawn with the rest of the window.
    getProperties().set (vosk::LookAndFeel::menu_parent_property, true);
    set_opengl_enabled (editor_ui == nullptr || ! opengl_disabled_in_settings (*editor_ui));
    startTimer (juce::jmax (1, timer_period_ms));
}

OGL_Layout::~OGL_Layout()
{
    stopTimer();
    Receiver::disconnect();

    // The context goes before the children are forgotten: the registered ones release their GL
    // objects in the closing callback.
    if (context.isAttached())
        context.detach();

    {
        const juce::ScopedLock sl (children_lock);
        for (auto* child : children)
        {
            child->layout = nullptr;
            child->dpi = nullptr;
        }
        children.clear();
    }

    background_painter = nullptr;
}

void OGL_Layout::set_opengl_enabled (bool enabled)
{
    // Until the first frame is painted in software the context waits: loading the driver,
    // making the context and painting every component through it take far longer than a
    // software frame, and the window would show nothing meanwhile.
    configurator.allow_software_renderer (editor != nullptr && opengl_chosen_in_settings (*editor));
    attach_pending = enabled && ! frame_painted.load();
    if (! attach_pending)
        configurator.set_enabled (enabled, *this, *this);
    repaint();
}

void OGL_Layout::paintOverChildren (juce::Graphics&)
{
    // Called for every frame, also when opaque children cover this layout and skip its paint.
    // The first frame always comes here on the message thread: no context is attached before it.
    if (! frame_painted.exchange (true) && attach_pending)
        attach_after_first_frame();
}

void OGL_Layout::attach_after_first_frame()
{
    // Posted from the first paint, so it runs once that frame has gone to the window.
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<OGL_Layout> (this)] {
        if (auto* layout = self.getComponent(); layout != nullptr && layout->attach_pending)
        {
            layout->attach_pending = false;
            layout->configurator.set_enabled (true, *layout, *layout);
        }
    });
}

bool OGL_Layout::has_child (OGL_Child* child) const
{
    const juce::ScopedLock sl (children_lock);
    return children.contains (child);
}

void OGL_Layout::register_child (OGL_Child* child)
{
    {
        const juce::ScopedLock sl (children_lock);
        children.add (child);
        child->dpi = &dpi;
        child->layout = this;
        child->layout_ref = this;
    }

    child->record_geometry();
    child->on_gl_state_changed();
}

void OGL_Layout::unregister_child (OGL_Child* child)
{
    const juce::ScopedLock sl (children_lock);
    children.removeAllInstancesOf (child);
}

void OGL_Layout::record_children_geometry()
{
    if (recording_geometry)
        return;

    recording_geometry = true;
    {
        const juce::ScopedLock sl (children_lock);
        recorded_children.clearQuick();
        recorded_children.addArray (children);
    }

    for (auto* child : recorded_children)
        child->record_geometry();

    recorded_children.clearQuick();
    recording_geometry = false;
}

void OGL_Layout::paint (juce::Graphics& g)
{
    // A host's content scale changes no bounds of ours: catch it before the frame it shows in.
    dpi.update();

    // The first pass draws the background too: a window that shows nothing until a later frame
    // shows black (OpenGL) or whatever lay under it.
    painted_once = true;

    // The children's GL drawing shows through what the components paint over it. Elsewhere the
    // frame holds nothing drawn (the framework does not clear it), so the background is painted
    // there in the component layer.
    if (configurator.is_active())
    {
        const juce::ScopedLock sl (children_lock);
        for (auto* child : children)
            if (child->isShowing())
                g.excludeClipRegion (getLocalArea (child, child->getLocalBounds()));

        if (g.isClipEmpty())
            return;
    }

    if (background_painter != nullptr)
        background_painter (g, *this);
    else
        g.fillAll (background_colour.colour());
}

void OGL_Layout::resized()
{
    content_bounds = getLocalBounds();

    const auto all = getChildren();
    for (auto* child : all)
        set_bounds_with_margins (child, content_bounds);

    dpi.update();
    record_children_geometry();
}

void OGL_Layout::timerCallback()
{
    const auto repaint_now = [this] {
        ++timer_repaints;
        repaint();
    };

    if (! was_foreground && is_foreground())
        repaint_now();

    was_foreground = is_foreground();

    // Containers between a child and the layout may have moved without telling the child.
    record_children_geometry();
}

void OGL_Layout::newOpenGLContextCreated()
{
    log ("[GL] created context with supported shader language version: "
         + juce::String (juce::OpenGLShaderProgram::getLanguageVersion()));

    // A rejected driver gets no further call: its debug set-up, self-test and the children's
    // objects would need entry points it may lack.
    if (! configurator.context_created())
        return;

    const juce::ScopedLock sl (children_lock);
    for (auto* child : children)
    {
        child->init_gl (context);
        child->gl_ready = true;
    }
}

void OGL_Layout::renderOpenGL()
{
    if (! configurator.is_enabled())
        return;

    const juce::ScopedLock sl (children_lock);
    for (auto* child : children)
    {
        // A child that joined while the context ran makes its objects first.
        if (! child->gl_ready)
        {
            child->init_gl (context);
            child->gl_ready = true;
        }

        child->render_gl();
    }
}

void OGL_Layout::openGLContextClosing()
{
    configurator.context_closing();

    const juce::ScopedLock sl (children_lock);
    for (auto* child : children)
    {
        if (child->gl_ready)
            child->release_gl();

        child->gl_ready = false;
    }
}

//==============================================================================
OGL_Child::OGL_Child (PluginUi* editor_ui)
    : Layoutable (editor_ui, this, LayoutMargins {})
{
    addComponentListener (this);
}

OGL_Child::~OGL_Child()
{
    removeComponentListener (this);

    if (auto* l = layout_ref.get())
        l->unregister_child (this);
}

void OGL_Child::leave_layout()
{
    auto* l = layout_ref.get();
    if (l == nullptr)
        return;

    bool had_objects = false;
    {
        const juce::ScopedLock sl (l->children_lock);
        l->children.removeAllInstancesOf (this);
        had_objects = gl_ready;
    }

    // The GL thread no longer reaches this child; its objects are released there while the
    // context still runs (after it closed they went with it).
    if (had_objects && l->configurator.alive.load() && l->context.isAttached())
        l->context.executeOnGLThread (
            [this] (juce::OpenGLContext&) {
            release_gl();
            gl_ready = false;
            },
            true);

    layout = nullptr;
    dpi = nullptr;
    layout_ref = nullptr;
}

void OGL_Child::parentHierarchyChanged()
{
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        if (auto* master = dynamic_cast<OGL_Layout*> (p))
        {
            if (! master->has_child (this))
                master->register_child (this);

            return;
        }
    }
}

void OGL_Child::record_geometry()
{
    auto* l = layout_ref.get();
    if (l == nullptr)
        return;

    const auto area = l->getLocalArea (this, getLocalBounds().toFloat());
    const juce::SpinLock::ScopedLockType sl (geometry_lock);
    area_in_layout = area;
    layout_size = { (float) l->getWidth(), (float) l->getHeight() };
    geometry_recorded = true;
}

void OGL_Child::compute_viewport (juce::Component& area)
{
    auto* l = layout;
    if (l == nullptr)
        return;

    const auto s = dpi != nullptr ? dpi->get_scale() : 1.0f;

    juce::Rectangle<float> r;
    juce::Point<float> size;
    bool recorded = false;

    if (&area == this)
    {
        const juce::SpinLock::ScopedLockType sl (geometry_lock);
        recorded = geometry_recorded;
        r = area_in_layout;
        size = layout_size;
    }

    if (! recorded)
    {
        r = l->getLocalArea (&area, area.getLocalBounds().toFloat());
        size = { (float) l->getWidth(), (float) l->getHeight() };
    }

    viewport_x = (int32_t) (r.getX() * s);
    viewport_y = (int32_t) ((size.y - r.getY() - r.getHeight()) * s);
    viewport_w = (int32_t) (r.getWidth() * s);
    viewport_h = (int32_t) (r.getHeight() * s);
    layout_w = (int32_t) std::nearbyint (size.x * s);
    layout_h = (int32_t) std::nearbyint (size.y * s);
    viewport_valid = true;
}

void OGL_Child::apply_viewport (juce::Component& area)
{
    compute_viewport (area);
    glViewport (viewport_x, viewport_y, viewport_w, viewport_h);
}

//==============================================================================
bool opengl_disabled_in_settings (PluginUi& editor)
{
    if (auto* host = dynamic_cast<ModelHost*> (&editor.processor))
        if (auto* settings = host->get_settings())
            return settings->getBoolValue (setting_keys::disable_open_gl, false);

    return false;
}

bool opengl_chosen_in_settings (PluginUi& editor)
{
    if (auto* host = dynamic_cast<ModelHost*> (&editor.processor))
        if (auto* settings = host->get_settings())
            return settings->containsKey (setting_keys::disable_open_gl)
                && ! settings->getBoolValue (setting_keys::disable_open_gl, false);

    return false;
}

int log_instance_of (PluginUi& editor)
{
    auto* host = dynamic_cast<ModelHost*> (&editor.processor);
    return host != nullptr ? host->get_instance() : 0;
}

namespace
{
// Depth first, each component before its children.
juce::Component* find_by_id (juce::Component& root, const juce::String& component_id)
{
    for (auto* child : root.getChildren())
    {
        if (auto* l = as_layoutable (child); l != nullptr && l->id == component_id)
            return child;

        if (auto* found = find_by_id (*child, component_id))
            return found;
    }

    return nullptr;
}
} // namespace

OGL_Layout* get_ogl_layout (PluginUi& editor, const juce::String& component_id)
{
    auto* component = editor.kit != nullptr ? editor.kit->get_component (component_id) : nullptr;
    if (component == nullptr)
        component = find_by_id (editor, component_id);

    if (auto* layout = dynamic_cast<OGL_Layout*> (component))
        return layout;

    log_static_error ("uikit " + component_id + " failed");
    return nullptr;
}

bool is_opengl_active (PluginUi& editor)
{
    auto* layout = get_ogl_layout (editor, "ogl_master");
    return layout != nullptr && layout->is_gl_active();
}

} // namespace tessaron
