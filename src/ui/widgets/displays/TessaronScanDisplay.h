#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/widgets/displays/VisualizerSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tessaron
{

struct ScanVisuData;

/** The voices' scan trails in software, while OpenGL is off: a thread of its own stamps
    pre-rendered soft dots into the back one of two images and hands it over; the message thread
    only paints the front one. A dot has the OpenGL trail's point sprite size, fall-off and glow;
    its colour runs from "scan_clr_silent" for a quiet voice to "scan_clr_center" for a loud one,
    fading towards "scan_clr_outside" (fully transparent) at its rim. Nothing is filled behind
    the dots, so the wavetable picture below shows through. A point (x, y) of 16-bit fractions
    lands centred at x from the left and y from the bottom. */
class TessaronScanDisplay : public juce::Component,
                            public Layoutable,
                            public juce::Thread,
                            public juce::AsyncUpdater,
                            public TickedTimer
{
public:
    /** The colours of a dot: its centre when the voice is loud, its rim, and its centre when the
        voice is quiet. */
    struct DotColours
    {
        juce::Colour centre, outside, silent;
    };

    /** How a point looks: its colours and the OpenGL trail's point sprite and glow, in device
        pixels. */
    struct DotLook
    {
        DotColours colours;
        /** The sprite's diameter. */
        float diameter = 7.5f;
        /** The exponent of the sprite's fall-off, 1 - d^shape from its centre (d = 0) to its rim. */
        float shape = 0.1f;
        /** The weight of the glow added around the sprite. */
        float bloom = 1.0f;
        /** The glow's spread: the standard deviation of its Gaussian. */
        float glow_sigma = 2.7f;
    };

    /** A set of dots drawn beforehand at every eighth-pixel offset (each image one pixel larger
        than its dot), so that a frame places each point by whole pixels and blends its sprite
        straight into the image: a point lands within a sixteenth of a pixel of where it falls. */
    struct PlacedDots
    {
        static constexpr int phases = 8;

        PlacedDots() = default;
        explicit PlacedDots (const juce::Array<juce::Image>& dots);

        /** Dot k at the offset (fx, fy) eighths of a pixel right and down. */
        const juce::Image& at (int k, int fx, int fy) const { return images.getReference ((k * phases + fy) * phases + fx); }

        juce::Array<juce::Image> images;
        /** The dots' side, before the offset's extra pixel. */
        int size = 0;
        int count = 0;
    };

    /** Two images the size of the display in device pixels (its size times the scale it is shown
        at) and the sprite images of one look, one per intensity step from 0 to 1. */
    struct DoubleBuffer
    {
        DoubleBuffer (int width, int height, const DotLook& look, int dot_count, float pixel_scale = 1.0f);

        /** The dot of each intensity step, and the same at every offset: drawn on first use (by
            the drawing thread, the only one that places dots), not with the buffer, which each
            size step of a resize makes afresh, while OpenGL draws without them at all. */
        const juce::Array<juce::Image>& dot_images() const;
        const PlacedDots& placed_dots() const;

        juce::Image images[2];
        /** Device pixels per unit of the display. */
        float pixel_scale = 1.0f;
        DotLook look;
        int dot_count = 1;
        bool blank[2] { true, true };

    private:
        void make_dots() const;

        mutable std::once_flag dots_made;
        mutable juce::Array<juce::Image> dots;
        mutable PlacedDots placed;
    };

    /** The width of the OpenGL trail's render target, in whose pixels the sprite's size and the
        glow's spread are given. */
    static constexpr float gl_target_width = 1080.0f;
    /** The spread of the OpenGL glow in its target's pixels: ten passes of its 9-tap blur, five
        in each direction. */
    static constexpr float gl_glow_sigma = 4.5f;

    /** Adds the glow around the stamped sprites of an image: their colour and coverage blurred by
        the look's Gaussian and weighted by its bloom, added to the sharp sprites, as the OpenGL
        picture composes its sharp and blurred trail over the wavetable. */
    static void add_glow (juce::Image& image, const DotLook& look);

    /** The look of the dots for a display of the given width in device pixels: the OpenGL trail's
        sprite and glow scaled from its render target to the display. */
    static DotLook look_for_width (float device_width, DotColours colours, float thickness, float shape, float bloom);

    explicit TessaronScanDisplay (PluginUi* editor);
    ~TessaronScanDisplay() override;

    void set_source (std::shared_ptr<ScanVisuData> data);
    std::shared_ptr<ScanVisuData> get_source() const { return std::atomic_load (&source); }
    void rebuild_buffer();
    std::shared_ptr<DoubleBuffer> get_buffer() const { return std::atomic_load (&buffer); }

    /** Draws the sounding lines into an ARGB image with the dots given. */
    static void draw_lines (juce::Image& image, const ScanVisuData& data, const PlacedDots& dots);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void on_colours_changed() override;
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void run() override;

    std::atomic<int> shown_index { 0 };
    std::atomic<int> front_index { 0 };
    /** The image a paint is reading right now, -1 between paints: the drawing thread never draws
        into it, even when it stops waiting for a paint that does not come. */
    std::atomic<int> painting_index { -1 };
    std::atomic<bool> running { false };
    /** The drawing thread sleeps with nothing to draw, until the timer sees a voice. */
    std::atomic<bool> sleeping { false };
    int frame_interval_ms = 32;
    NamedColour centre_colour { "scan_clr_center" };
    NamedColour outside_colour { "scan_clr_outside" };
    NamedColour silent_colour { "scan_clr_silent" };
    /** The OpenGL trail's point sprite, which the visualizer hands over (set_look). */
    float thickness = 12.5f;
    float shape = 0.1f;
    float bloom = 1.0f;
    int dot_count = scan_dot_steps;

    /** Takes the OpenGL trail's sprite; the dots are made again when it changed. */
    void set_look (float thickness, float shape, float bloom);

    /** The three colours as they stand now. */
    DotColours dot_colours() { return { centre_colour.colour(), outside_colour.colour(), silent_colour.colour() }; }

    /** Whether OpenGL draws the editor: the master layout above, unless replaced. */
    std::function<bool()> gl_active;

    /** Frames the drawing thread finished, and paints that drew an image. */
    std::atomic<int> frames_drawn { 0 };
    std::atomic<int> images_painted { 0 };
    /** The copy of the front image a paint draws, made and written only by the paint. A renderer
        that caches what it draws (OpenGL's textures) listens to the images it is given, is told
        of every write and of the image's end: the drawing thread's images must never reach it,
        and this one is released with the display, never by the drawing thread's last reference
        to an old buffer. */
    juce::Image shown;

private:
    /** Asks the drawing thread to end and waits for it to finish its frame. */
    void stop_drawing_thread();

    std::shared_ptr<ScanVisuData> source;
    std::shared_ptr<DoubleBuffer> buffer;
};

} // namespace tessaron
