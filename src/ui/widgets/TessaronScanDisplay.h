#pragma once

#include "ui/framework/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tessaron
{

struct ScanVisuData;

/** The voices' scan trails in software, while OpenGL is off: a thread of its own stamps
    pre-rendered soft dots into the back one of two images and hands it over; the message thread
    only paints the front one. Nothing is filled behind the dots, so the wavetable picture below
    shows through. A point (x, y) of 16-bit fractions lands centred at x from the left and y from
    the bottom. */
class TessaronScanDisplay : public juce::Component,
                            public Layoutable,
                            public juce::Thread,
                            public juce::AsyncUpdater,
                            public TickedTimer
{
public:
    /** Two images the size of the display in device pixels (its size times the scale it is shown
        at) and the dot images of one size and colour set. */
    struct DoubleBuffer
    {
        DoubleBuffer (int width, int height, float dot_scale, int dot_count, juce::Colour centre, juce::Colour outside,
                      juce::Colour silent, float pixel_scale = 1.0f);

        juce::Image images[2];
        /** Device pixels per unit of the display. */
        float pixel_scale = 1.0f;
        juce::Array<juce::Image> dots;
        bool blank[2] { true, true };
    };

    explicit TessaronScanDisplay (PluginUi* editor);
    ~TessaronScanDisplay() override;

    void set_source (std::shared_ptr<ScanVisuData> data);
    std::shared_ptr<ScanVisuData> get_source() const { return std::atomic_load (&source); }
    void rebuild_buffer();
    std::shared_ptr<DoubleBuffer> get_buffer() const { return std::atomic_load (&buffer); }

    /** Draws the sounding lines into an image of w x h with the dots given. */
    static void draw_lines (juce::Graphics& g, const ScanVisuData& data, int w, int h, const juce::Array<juce::Image>& dots,
                            int dot_count);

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
    int frame_interval_ms = 32;
    NamedColour centre_colour { "scan_clr_center" };
    NamedColour outside_colour { "scan_clr_outside" };
    NamedColour silent_colour { "scan_clr_silent" };
    float dot_scale = 0.02f;
    int dot_count = 32;

    /** Whether OpenGL draws the editor: the master layout above, unless replaced. */
    std::function<bool()> gl_active;

    /** Frames the drawing thread finished, and paints that drew an image. */
    std::atomic<int> frames_drawn { 0 };
    std::atomic<int> images_painted { 0 };

private:
    /** Asks the drawing thread to end and waits for it to finish its frame. */
    void stop_drawing_thread();

    std::shared_ptr<ScanVisuData> source;
    std::shared_ptr<DoubleBuffer> buffer;
};

} // namespace tessaron
