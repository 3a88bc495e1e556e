#pragma once

#include "foundation/threads/SerialJobs.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/gl/GLShaders.h"
#include "ui/framework/gl/OGL_Layout.h"
#include "ui/framework/gl/QuadRenderer.h"
#include "ui/widgets/displays/ScanLineRenderer.h"
#include "ui/widgets/displays/TableRenderer.h"
#include "ui/widgets/displays/TessaronScanDisplay.h"
#include "ui/widgets/displays/TessaronWaveTableView.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tessaron
{

class PluginParam;
struct ScanVisuData;
class TessaronWaveTable;

/** The large view of the oscillator: the wavetable as a picture (frame position across, phase
    up, the sample as brightness, with blur, contrast and vibe tint) and over it the voices'
    trails as glowing dots. While OpenGL draws the editor it renders both on the GL thread and
    composes them; otherwise it shows the software views it owns (the table view with the scan
    display over it).

    The stacked level pictures are computed off the message thread whenever the table changes and
    swapped in whole under the lock; colours are resolved on the message thread and handed to
    the GL thread as values. */
class TessaronVisualizer : public OGL_Child, private TickedTimer
{
public:
    /** The stacked level pictures of one table: `levels` pictures of level_width x level_height
        RGB pixels (three equal bytes), one below the other, row 0 of each holding phase 1. */
    struct Picture
    {
        std::vector<uint8_t> pixels;
        int32_t level_width = 0;
        int32_t level_height = 0;
        int32_t levels = 0;
    };

    static constexpr int picture_size = 1024;
    static constexpr int scan_target_width = 1080;

    explicit TessaronVisualizer (PluginUi* editor);
    ~TessaronVisualizer() override;

    void set_wavetable (std::shared_ptr<TessaronWaveTable> table);
    void set_source (std::shared_ptr<ScanVisuData> data);
    std::shared_ptr<ScanVisuData> get_source() const { return std::atomic_load (&source); }

    /** The pictures of the table (level by level, rows from phase 1 down), the rows split over a
        few threads; cancelled early when the generation moves on. Any thread. */
    static std::shared_ptr<Picture> build_picture (const TessaronWaveTable& table, int size = picture_size,
                                                   const std::atomic<int>* generation = nullptr, int wanted = 0);

    /** build_picture once per process for each table content: a picture made for a table of the
        same samples (another editor, the same table loaded again) is taken as it is, and one
        being made is waited for. The newest picture is kept while no view holds it, so an
        editor opened again finds it. Any thread but the message thread (it may wait). */
    static std::shared_ptr<const Picture> shared_picture (const TessaronWaveTable& table, int size = picture_size,
                                                          const std::atomic<int>* generation = nullptr, int wanted = 0);

    /** How many pictures this process has built (tests count the work). */
    static int picture_builds() noexcept;
    /** The picture in use, under the lock. */
    std::shared_ptr<const Picture> current_picture() const;
    /** Waits until no picture is being built. */
    bool wait_for_picture (int timeout_ms);

    void resized() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void on_colours_changed() override;
    void on_params_changed() override;
    void on_gl_state_changed() override;

    void release_gl() override;
    void init_gl (juce::OpenGLContext& context) override;
    void render_gl() override;

    /** True while OpenGL draws this visualizer: its master layout draws with OpenGL and a GL
        frame has drawn it since its objects were made. Until then the software views stand in,
        showing the picture that frame will show. */
    bool gl_draws_this() const;

    /** Resolves the dot and tint colours for the GL thread (message thread). */
    void update_gl_values();
    /** The rows per level a texture of the driver's largest size allows. */
    static int rows_per_level_within (int max_texture_size, int levels, int level_height);

    std::shared_ptr<Table> table_renderer;
    std::shared_ptr<TessaronWaveTable> wavetable;
    std::atomic<bool> table_dirty { false };
    std::shared_ptr<ScanLines> scan_lines;
    juce::OpenGLContext* context = nullptr;
    juce::CriticalSection lock;
    std::shared_ptr<QuadRenderer> quad;
    std::shared_ptr<BlendShader> blend_shader;
    NamedColour scan_colour { "scan_clr_1" };
    /** The colour a quiet voice's trail goes over to, as in software. */
    NamedColour silent_colour { "scan_clr_silent" };
    NamedColour tint_colour { "tint_clr_0" };
    juce::StringArray tint_names { "tint_clr_0", "tint_clr_1", "tint_clr_2", "tint_clr_3" };
    float thickness = 12.5f;
    float shape = 0.1f;
    float bloom = 1.0f;
    std::shared_ptr<PluginParam> vibe_amt, vibe_mode, vibe_on, wt_contrast, wt_blur;
    TessaronWaveTableView table_view;
    TessaronScanDisplay scan_display;

    // Handed to the GL thread.
    std::atomic<uint32_t> scan_argb { 0xffffffffu }, silent_argb { 0xffffffffu };
    std::atomic<uint32_t> tint_argb { 0xffffffffu };
    std::atomic<bool> shown { false };
    std::atomic<int> bounds_width { 0 }, bounds_height { 0 };
    std::atomic<int> table_levels { 0 };
    std::atomic<bool> has_wavetable { false };
    /** A table with samples is set: the software view shows its picture, else black. */
    std::atomic<bool> table_to_show { false };
    std::atomic<bool> source_dirty { false };
    /** Set by the GL thread's first frame that draws the visualizer with its objects, cleared
        when they go. */
    std::atomic<bool> gl_drawn { false };
    std::atomic<float> gl_thickness { 12.5f }, gl_shape { 0.1f }, gl_bloom { 1.0f };

    /** The largest texture side to assume; 0 asks the driver (tests plant a small one). */
    int max_texture_size_override = 0;
    /** Called at the end of every GL frame, on the GL thread (tests read the frame back). */
    std::function<void()> after_frame;

    /** GL thread: the textures of the last frame, and how often each kind of failure was
        logged. */
    GLuint last_table_texture = 0, last_scan_texture = 0;
    int table_invalid_logs = 0, trajectory_invalid_logs = 0;
    int uploaded_rows_per_level = 0;

private:
    void timerCallback() override;
    void show_software_views();
    /** GL thread: the frame drew the visualizer; the first such frame sends the software views
        away. */
    void on_gl_frame_drawn();
    void update_shown();

    std::shared_ptr<ScanVisuData> source;
    std::shared_ptr<const Picture> picture;
    std::atomic<int> picture_generation { 0 };
    SerialJobs builder { "table picture" };
    bool table_failed = false, trajectory_failed = false;
};

} // namespace tessaron
