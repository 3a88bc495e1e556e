#pragma once

#include "foundation/app/TheLog.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/framework/gl/OGLConfigurator.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>

namespace tessaron
{

class OGL_Child;
class PluginUi;

/** Keeps the scale from logical to physical pixels of the window that shows a component: the
    display's scale times the scale a host's content scaling puts on the editor, as the framework
    uses it for the context. Written on the message thread, read on the GL thread. */
class DPIUpdater : public juce::ComponentListener, private TickedTimer
{
public:
    explicit DPIUpdater (juce::Component& watched);
    ~DPIUpdater() override;

    void update();
    float get_scale() const { return scale.load(); }

    std::atomic<float> scale { 1.0f };
    juce::Component* component;

private:
    void timerCallback() override { update(); }
};

/** The master layout of the editor: owns the OpenGL context, attaches it to itself and renders
    its GL children; every child component covers its whole area minus its insets. While OpenGL
    is off, unsupported or not attached it paints its background in software. */
class OGL_Layout : public juce::Component,
                   public Layoutable,
                   public juce::OpenGLRenderer,
                   public juce::DragAndDropContainer,
                   private TickedTimer,
                   public Logging
{
public:
    OGL_Layout (PluginUi* editor, LayoutMargins margins);
    ~OGL_Layout() override;

    /** Switching on before the first frame attaches the context only once a frame has been
        painted in software; afterwards it attaches at once. */
    void set_opengl_enabled (bool enabled);
    bool has_painted() const { return painted_once; }
    bool is_gl_enabled() const { return configurator.is_enabled(); }
    bool is_gl_active() const { return painted_once && is_gl_enabled() && isVisible(); }
    bool has_child (OGL_Child* child) const;
    void register_child (OGL_Child* child);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void childrenChanged() override;

    /** Whether the frames go up through an accepted driver that rasterises on the processor: the
        components are then painted by the software renderer into an image, only where they
        changed, and the context shows that image; the GL children are not drawn (their software
        views stand in). The framework's own OpenGL painting and the children's passes cost many
        times the software drawing there. */
    bool composes_in_software() const { return configurator.is_active() && configurator.draws_on_processor(); }
    /** The frames composed in software so far, and the physical pixels painted for them. */
    int composed_frames() const { return composed_frame_count.load(); }
    juce::int64 composed_pixels() const { return composed_pixel_count.load(); }

    /** While on (the corner grip is held), a covered child's repaint goes on to the framework at
        once and what was held goes now: each step is composed with its layout, not at the next
        composed frame's time. */
    void set_repaints_at_once (bool on);

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    juce::Rectangle<int> content_bounds;
    juce::OpenGLContext context;
    OGLConfigurator configurator { context };
    std::function<void (juce::Graphics&, OGL_Layout&)> background_painter;
    /** Told each new size, with the scale to physical pixels it will be painted at in software,
        before the children are laid out: a background may start making its picture for it. Not
        called where the layout's frames are drawn through OpenGL on a graphics card. */
    std::function<void (OGL_Layout&, float scale)> background_preparer;
    bool painted_once = false;
    /** OpenGL is switched on and waits for the first software frame before it attaches. */
    bool attach_pending = false;
    /** A frame of this layout and its children has been painted. */
    std::atomic<bool> frame_painted { false };
    bool was_foreground = false;
    int32_t timer_period_ms = 100;
    NamedColour background_colour { "panel_back_clr", 0xffff0000u };
    DPIUpdater dpi { *this };

    /** Whether a window of this process is in front (replaceable for tests). */
    std::function<bool()> is_foreground = [] { return juce::Process::isForegroundProcess(); };
    /** Repaints the timer has asked for: one each time the process returns to the front, none
        otherwise (what changes repaints itself). */
    int timer_repaints = 0;

    void timerCallback() override;

private:
    friend class OGL_Child;
    class ComposedChild;
    /** The framework's OpenGL pass of this layout's frame, not the software pass within it. */
    bool in_gl_pass() const;
    void compose_in_software (juce::Graphics& g);
    /** GL thread: the composed image's texture and its frame buffer go. */
    void release_composed_texture();
    void cover_children();
    void uncover_children();
    /** Message thread, for a repaint of a covered child: true when it goes on to the framework
        now; otherwise it is held and given with the others at the next composed frame's time. */
    bool pass_repaint (juce::Component& child, juce::Rectangle<int> area);
    void release_held_repaints();
    void unregister_child (OGL_Child* child);
    void attach_after_first_frame();
    void record_children_geometry();

    // Children may join and leave while the context runs: the list is guarded, and every GL
    // callback holds the guard while it walks the children, so a child that has left (or is
    // being destroyed) is never called again.
    juce::CriticalSection children_lock;
    juce::Array<OGL_Child*> children;
    /** The children whose geometry is being recorded, copied out of the lock; kept between the
        calls so a tick of the layout takes nothing from the heap. Message thread only. */
    juce::Array<OGL_Child*> recorded_children;
    bool recording_geometry = false;

    /** The editor as the software renderer paints it, in physical pixels; kept between frames,
        repainted where the framework's frame is invalid. */
    juce::Image composed;
    bool painting_composed = false;
    /** GL thread: the composed image as a texture in the window's byte order, rows top down,
        attached to a frame buffer of its own; made again when the image is. The frame last put
        up is its top left part. */
    GLuint composed_texture = 0, composed_frame_buffer = 0;
    juce::Rectangle<int> composed_texture_size;
    /** The image's and the texture's size: the frame's, each side taken up to a multiple of the
        room step. */
    juce::Rectangle<int> composed_texture_room;
    static constexpr int composed_room = 128;
    std::atomic<int> composed_frame_count { 0 };
    std::atomic<juce::int64> composed_pixel_count { 0 };

    /** The composed frames' pace: at most 20 a second, where the software drawing follows the
        shared ticker's 30. */
    static constexpr double composed_frame_period_ms = SharedTicker::period_ms;
    double last_composed_repaint_ms = 0.0;
    juce::RectangleList<int> held_repaints;
    bool repaints_at_once = false;
    struct RepaintGate : juce::Timer
    {
        explicit RepaintGate (OGL_Layout& l)
            : layout (l)
        {
        }
        void timerCallback() override { layout.release_held_repaints(); }
        OGL_Layout& layout;
    };
    RepaintGate repaint_gate { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (OGL_Layout)
};

/** The base of components drawn with OpenGL: registers with the nearest OGL_Layout above it and
    receives the renderer's callbacks there. A child whose GL objects live in members of its own
    class calls leave_layout() first in its destructor, so that the GL thread stops calling it
    before those members go. */
class OGL_Child : public juce::Component, public Layoutable, private juce::ComponentListener
{
public:
    explicit OGL_Child (PluginUi* editor);
    ~OGL_Child() override;

    virtual void release_gl() = 0;
    virtual void init_gl (juce::OpenGLContext& context) = 0;
    virtual void render_gl() = 0;
    virtual void on_gl_state_changed() {}

    void parentHierarchyChanged() override;
    /** Fills the viewport members for the area of the component (usually this child). For the
        child itself the GL thread uses the geometry the message thread last recorded, so that it
        reads no component while the message thread moves it. */
    void compute_viewport (juce::Component& area);
    void apply_viewport (juce::Component& area);

    /** Message thread: unregisters from the layout under its lock and, while its context lives,
        releases this child's GL objects on the GL thread. */
    void leave_layout();

    int32_t viewport_x = 0, viewport_y = 0, viewport_w = 0, viewport_h = 0;
    int32_t layout_w = 0, layout_h = 0;
    bool viewport_valid = false;
    OGL_Layout* layout = nullptr;
    DPIUpdater* dpi = nullptr;

    /** Message thread: records this child's area in the layout and the layout's size. */
    void record_geometry();

private:
    friend class OGL_Layout;
    void componentMovedOrResized (juce::Component&, bool, bool) override { record_geometry(); }

    juce::WeakReference<OGL_Layout> layout_ref;
    bool gl_ready = false; // GL thread, under the layout's lock

    juce::SpinLock geometry_lock;
    juce::Rectangle<float> area_in_layout;
    juce::Point<float> layout_size;
    bool geometry_recorded = false;
};

// The editor's side of the master layout.
/** The setting DISABLE_OPEN_GL (default false) of the editor's processor, when that is the
    instrument's frame; false otherwise. */
bool opengl_disabled_in_settings (PluginUi& editor);

/** Whether the user has chosen OpenGL: DISABLE_OPEN_GL written and false. Only that choice uses a
    driver that draws in software; without it such a driver counts as offering no OpenGL. */
bool opengl_chosen_in_settings (PluginUi& editor);
/** The instance number the editor's log lines carry (0 when the processor has none). */
int log_instance_of (PluginUi& editor);
/** The OpenGL master layout of that id among the editor's components, or null after the static
    error "uikit <id> failed". */
OGL_Layout* get_ogl_layout (PluginUi& editor, const juce::String& component_id);
/** True while "ogl_master" draws with OpenGL (painted once, supported, on, visible). */
bool is_opengl_active (PluginUi& editor);

} // namespace tessaron
