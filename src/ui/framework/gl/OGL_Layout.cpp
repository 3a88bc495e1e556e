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
//==============================================================================
/** Stands in for a direct child's painting while its layout composes in software: in the
    framework's OpenGL pass the child paints nothing (the layout's software pass paints it into
    the composed image), anywhere else it paints as it would without this. Its repaints go on to
    the layout as ever. */
class OGL_Layout::ComposedChild : public juce::CachedComponentImage
{
public:
    ComposedChild (juce::Component& c, OGL_Layout& l)
        : owner (c),
          layout (&l)
    {
    }

    void paint (juce::Graphics& g) override
    {
        if (auto* l = layout.get(); l != nullptr && l->in_gl_pass() && l->composes_in_software())
            return;

        owner.paintEntireComponent (g, false);
    }

    bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        auto* l = layout.get();
        return l == nullptr || l->pass_repaint (owner, area);
    }
    void releaseResources() override {}

private:
    juce::Component& owner;
    juce::WeakReference<OGL_Layout> layout;
};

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

    uncover_children();
    repaint_gate.stopTimer();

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
    background_preparer = nullptr;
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

void OGL_Layout::paintOverChildren (juce::Graphics& g)
{
    // Called for every frame, also when opaque children cover this layout and skip its paint.
    // The first frame always comes here on the message thread: no context is attached before it.
    if (! frame_painted.exchange (true) && attach_pending)
        attach_after_first_frame();

    if (composes_in_software() && in_gl_pass())
        compose_in_software (g);
}

bool OGL_Layout::in_gl_pass() const
{
    return ! painting_composed && juce::OpenGLContext::getCurrentContext() == &context;
}

void OGL_Layout::compose_in_software (juce::Graphics& g)
{
    // The framework's own drawing this frame is discarded (see renderOpenGL): what this pass puts
    // up is all the window gets, and its buffer keeps what was put up before.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! (scale > 0.0f))
        return;

    // The framework's frame buffer is bound, its viewport its size; it is invalid (and cleared)
    // within g's clip.
    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    GLint frame_buffer = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &frame_buffer);

    const juce::Rectangle<int> frame (viewport[2], viewport[3]);
    if (frame.isEmpty())
        return;

    // The image and its texture are kept while the frame fits them, with room for the steps of a
    // growing window (the corner grip): a step paints and uploads without making 4-14 MB anew.
    const bool new_size = composed_texture_size != frame;
    if (composed.getWidth() < frame.getWidth() || composed.getHeight() < frame.getHeight())
    {
        const auto room = [] (int n) { return (n + composed_room - 1) / composed_room * composed_room; };
        composed = juce::Image (juce::Image::ARGB, room (frame.getWidth()), room (frame.getHeight()), true,
                                juce::SoftwareImageType());
    }

    // The tiles of the frame that g's clip (the framework's invalid region) touches. Under a
    // scaling transform the renderer answers an intersection from the clip's bounds alone, so
    // there each tile is asked by clipping to it: its area in logical pixels, taken outwards.
    juce::RectangleList<int> dirty;
    {
        constexpr int tile = 32;
        const auto bounds = (g.getClipBounds().toFloat() * scale).getSmallestIntegerContainer().getIntersection (frame);
        const auto area = juce::Rectangle<int>::leftTopRightBottom (bounds.getX() / tile * tile, bounds.getY() / tile * tile,
                                                                    bounds.getRight(), bounds.getBottom());
        if (area.isEmpty())
            return;

        for (int y = area.getY(); y < area.getBottom(); y += tile)
            for (int x = area.getX(); x < area.getRight(); x += tile)
            {
                const auto cell = juce::Rectangle<int> (x, y, tile, tile).getIntersection (area);
                bool touched = false;
                if (scale == 1.0f)
                {
                    touched = g.clipRegionIntersects (cell);
                }
                else
                {
                    const auto logical = (cell.toFloat() / scale).getSmallestIntegerContainer();
                    g.saveState();
                    touched = g.reduceClipRegion (logical);
                    g.restoreState();
                }
                if (touched)
                    dirty.addWithoutMerging (cell);
            }
    }

    // At a new size the whole frame is put up anew.
    if (new_size)
        dirty = juce::RectangleList<int> (frame);

    dirty.consolidate();
    if (dirty.isEmpty())
        return;

    juce::int64 pixels = 0;
    for (const auto& r : dirty)
    {
        composed.clear (r);
        pixels += (juce::int64) r.getWidth() * r.getHeight();
    }

    {
        juce::Graphics software (composed);
        software.reduceClipRegion (dirty);
        software.addTransform (juce::AffineTransform::scale (scale));
        const juce::ScopedValueSetter<bool> composing (painting_composed, true);
        paintEntireComponent (software, false);
    }

    // The pieces go into a texture of our own in the window's byte order, rows top down as the
    // image holds them, and from there to the window's buffer with a blit that turns the rows
    // (the window's rows run the other way): a rasteriser on the processor copies that as
    // memory, the framework's own frame is not touched and no thread of the rasteriser wakes.
    if (composed_texture == 0 || composed_texture_room != composed.getBounds())
    {
        release_composed_texture();
        glGenTextures (1, &composed_texture);
        glBindTexture (GL_TEXTURE_2D, composed_texture);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, composed.getWidth(), composed.getHeight(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                      nullptr);
        glGenFramebuffers (1, &composed_frame_buffer);
        glBindFramebuffer (GL_FRAMEBUFFER, composed_frame_buffer);
        glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, composed_texture, 0);
        glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) frame_buffer);
        composed_texture_room = composed.getBounds();
        dirty = juce::RectangleList<int> (frame);
    }
    composed_texture_size = frame;

    glBindTexture (GL_TEXTURE_2D, composed_texture);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei (GL_UNPACK_ROW_LENGTH, composed.getWidth());
    {
        const juce::Image::BitmapData all (composed, juce::Image::BitmapData::readOnly);
        for (const auto& r : dirty)
            glTexSubImage2D (GL_TEXTURE_2D, 0, r.getX(), r.getY(), r.getWidth(), r.getHeight(), GL_BGRA, GL_UNSIGNED_BYTE,
                             all.getPixelPointer (r.getX(), r.getY()));
    }
    glPixelStorei (GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture (GL_TEXTURE_2D, 0);

    glDisable (GL_SCISSOR_TEST);
    glBindFramebuffer (GL_READ_FRAMEBUFFER, composed_frame_buffer);
    glBindFramebuffer (GL_DRAW_FRAMEBUFFER, 0);
    for (const auto& r : dirty)
        glBlitFramebuffer (r.getX(), r.getY(), r.getRight(), r.getBottom(), r.getX(), frame.getHeight() - r.getY(), r.getRight(),
                           frame.getHeight() - r.getBottom(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) frame_buffer);

    composed_pixel_count += pixels;
    ++composed_frame_count;

    // Children added since (menus) are covered from the next frame on.
    cover_children();
}

void OGL_Layout::release_composed_texture()
{
    if (composed_frame_buffer != 0)
        glDeleteFramebuffers (1, &composed_frame_buffer);
    if (composed_texture != 0)
        glDeleteTextures (1, &composed_texture);
    composed_frame_buffer = 0;
    composed_texture = 0;
    composed_texture_size = {};
    composed_texture_room = {};
}

bool OGL_Layout::pass_repaint (juce::Component& child, juce::Rectangle<int> area)
{
    if (! composes_in_software() || repaints_at_once)
        return true;

    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (held_repaints.isEmpty() && now - last_composed_repaint_ms >= composed_frame_period_ms)
    {
        last_composed_repaint_ms = now;
        return true;
    }

    held_repaints.add (getLocalArea (&child, area));
    if (! repaint_gate.isTimerRunning())
        repaint_gate.startTimer (juce::jmax (1, (int) std::ceil (last_composed_repaint_ms + composed_frame_period_ms - now)));
    return false;
}

void OGL_Layout::set_repaints_at_once (bool on)
{
    repaints_at_once = on;
    if (on && ! held_repaints.isEmpty())
        release_held_repaints();
}

void OGL_Layout::release_held_repaints()
{
    repaint_gate.stopTimer();
    last_composed_repaint_ms = juce::Time::getMillisecondCounterHiRes();
    const auto held = std::move (held_repaints);
    held_repaints.clear();
    for (const auto& r : held)
        repaint (r);
}

void OGL_Layout::cover_children()
{
    for (auto* child : getChildren())
        if (child->getCachedComponentImage() == nullptr)
            child->setCachedComponentImage (new ComposedChild (*child, *this));
}

void OGL_Layout::uncover_children()
{
    for (auto* child : getChildren())
        if (dynamic_cast<ComposedChild*> (child->getCachedComponentImage()) != nullptr)
            child->setCachedComponentImage (nullptr);
}

void OGL_Layout::childrenChanged()
{
    if (composes_in_software())
        cover_children();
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

    // Composed in software: the framework's OpenGL pass paints nothing of its own (the image is
    // put up over its frame once the children are done).
    if (composes_in_software() && in_gl_pass())
    {
        cover_children();
        return;
    }

    // The children's GL drawing shows through what the components paint over it. Elsewhere the
    // frame holds nothing drawn (the framework does not clear it), so the background is painted
    // there in the component layer.
    if (configurator.is_active() && ! configurator.draws_on_processor())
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
    dpi.update();
    if (background_preparer != nullptr && ! (configurator.is_active() && ! configurator.draws_on_processor()))
        background_preparer (*this, dpi.get_scale());

    const auto all = getChildren();
    for (auto* child : all)
        set_bounds_with_margins (child, content_bounds);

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

    // On a software rasteriser the GL children's software views stand in for them.
    if (configurator.draws_on_processor())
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
    // Composed in software, the framework's work of the frame (clearing its frame where it is
    // invalid, and drawing that frame over the window's) is discarded before the rasteriser sees
    // it: the composed pass puts the window's pixels up itself, as memory copies, and with
    // nothing drawn the rasteriser's threads are not woken for the frame.
    if (configurator.is_enabled() && configurator.draws_on_processor())
    {
        glEnable (GL_RASTERIZER_DISCARD);
        return;
    }
    glDisable (GL_RASTERIZER_DISCARD);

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
    release_composed_texture();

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
