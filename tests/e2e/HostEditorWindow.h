#pragma once

// What the end-to-end cases that drive the bundle's editor through the X server share: the
// host's frame around the editor, the settings that make it draw in software, layout texts for
// the editor's development switch, the user's clicks and drags, reads of the screen, the
// gestures the host hears and a host that renders in real time.

#include "XInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace tessaron::test
{

/** The host's frame around the editor, at the top left of the screen. */
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::AudioProcessorEditor& e);
    ~HostWindow() override;

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    juce::AudioProcessorEditor& editor;
};

/** Whether the case runs on a display of its own (TESSARON_OWN_DISPLAY set): the cases that move
    the X server's pointer skip themselves otherwise. */
bool on_own_display();

/** Writes the instrument's settings file under the user data folder with "DISABLE_OPEN_GL" on:
    software drawing takes the same input paths, and its frames come sooner. */
bool ask_for_software_drawing (const juce::File& user_data_folder);
/** The same with "DISABLE_OPEN_GL" off, as a user writes it by choosing OpenGL: the editor then
    draws with OpenGL on a software rasteriser too (the suite's displays have no other). */
bool ask_for_opengl_drawing (const juce::File& user_data_folder);

/** The screen's area from the top left, read back from the X server and kept as
    test-artefacts/e2e/NAME.png. */
void keep_screen (XInput& input, int width, int height, const juce::String& name);

//==============================================================================
// Layout texts for the editor's development switch (TESSARON_UI_DEV_DIR): the embedded text with
// kits replaced, so each case knows where its widgets lie. Each gives an empty text when the
// embedded one lacks what it looks for.

/** Pumps the message loop until the screen shows the shipped top row, then writes LAYOUT as the
    development folder's layout text and pumps until it has replaced the row: the row's white
    texts gone or most of the top band redrawn (the switch reads the text about once a second,
    later on a busy machine). The editor's kits are then built on the test's text and a press
    reaches them. Empty when so; otherwise what it waited for when it gave up. The folder must
    exist, without the file, when the editor is made. */
juce::String show_development_layout (XInput& input, int width, const juce::File& dev_folder, const juce::String& layout,
                                      int timeout_ms = 30000);

/** The embedded layout text, as the editor ships it. */
juce::String shipped_layout();

/** The text with the kit NAME's body (from "NL=NAME" up to END, not included) replaced by BODY. */
juce::String with_kit (const juce::String& text, const juce::String& name, const juce::String& body,
                       const juce::String& end = "// ====");

/** The editor's own kit: its master and rows, with ROWS (lines indented by twelve spaces) in them. */
juce::String editor_kit (const juce::String& rows);

/** The embedded layout text with the editor's own kit holding ROWS alone. */
juce::String layout_with_editor_rows (const juce::String& rows);

/** The definitions of the modulation row's slots in the embedded text, for a kit that places the
    slots itself. */
juce::String modulation_slot_definitions (const juce::String& text);

/** The modulation row's twelve slots, one line each with the indent given. */
juce::String modulation_slots (const juce::String& indent);

//==============================================================================
// The user's mouse, through the X server; each step gives the editor time to answer.

/** A press and release of the button at the screen point; then `settle_ms` for what follows. */
void click (XInput& input, juce::Point<int> at, int button = 1, int settle_ms = 400);

/** Waits until the editor has painted what was asked of it: the messages posted so far delivered,
    then the screen's picture unchanged over a few of the editor's repaint ticks; `cap_ms` at most,
    which a page that keeps moving waits whole. */
void settle_screen (XInput& input, int cap_ms);

/** A press of the button at the path's first point, moves through the others, each given
    `step_ms`, and the release at the last. */
void drag_through (XInput& input, const std::vector<juce::Point<int>>& path, int step_ms = 60, int button = 1);

/** A drag from one point to another in `steps` even steps. */
void drag_line (XInput& input, juce::Point<int> from, juce::Point<int> to, int steps, int step_ms = 60);

//==============================================================================
// The screen as the X server has it.

/** The opaque colour of one pixel. */
juce::uint32 pixel (XInput& input, int x, int y);

/** Whether what `read` takes from the screen comes to be the colour (opaque, 0xAARRGGBB): the
    message loop runs until it does, or the time runs out (the screen follows the editor's next
    paint, which a busy machine may delay). A failure says what was waited for and what showed. */
::testing::AssertionResult comes_to_show (const std::function<juce::uint32()>& read, juce::uint32 colour,
                                          const juce::String& what, int timeout_ms = 5000);

/** Pixels that differ between two grabs of the same area. */
size_t differing (const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

/** How many pixels of the area show the colour (opaque, 0xAARRGGBB). */
int count_colour (XInput& input, int x, int y, int w, int h, juce::uint32 colour);

/** Whether the band at the top of the screen shows the shipped layout's top row: the
    development layout has not been read yet. */
bool shows_shipped_top_row (XInput& input, int width);

/** Whether the component and every parent up to `root` are visible (a tab not shown is not): an
    editor built in this process is on no screen, so `isShowing` cannot tell. */
bool shown_within (juce::Component& c, juce::Component& root);

/** The box on the screen of the menu that opened within `area` since `before` (a grab of the
    same area): the largest patch of pixels that came to show the menus' ground colour of the
    shipped colour table (its items' text and a lit row leave gaps of a few pixels, which the patch
    spans); an empty box when none did. The editor's menus open inside it, so the screen is where
    a case finds them. */
XInput::Box opened_menu_box (XInput& input, XInput::Box area, const std::vector<uint32_t>& before);

/** The part of the screen around the host's window at its top left where a menu of its editor
    could show: the window and some hundreds of pixels right of it and below it. */
XInput::Box screen_around (const juce::Component& editor);

/** A press and release of the button at the screen point, then up to the time for a menu to
    show within `area` of the screen; the menu's box (empty when none showed) once it has stayed
    the same for a moment. */
XInput::Box open_menu (XInput& input, juce::Point<int> at, int button, XInput::Box area, int timeout_ms = 5000);

/** The share of `area` (in `in_process`'s coordinates; empty for the whole) on the screen, whose
    top left holds the bundle's editor, that shows what the editor built in this process (on no
    screen) draws there: pixels it leaves black do not count, and under a quarter of the area
    drawn gives 0. A press lands where the in-process editor places a widget only once the
    bundle's editor on the screen agrees with it. */
double share_drawn_alike (XInput& input, juce::Component& in_process, juce::Rectangle<int> area = {});

/** Pumps until at least 97 % of what `in_process` draws in `area` (empty for the whole) shows on
    the screen (meters and lights that move may differ), printing the share reached; false, with
    a failure naming `what`, when the time ran out first. */
bool wait_until_the_screen_shows (XInput& input, juce::Component& in_process, const char* what, juce::Rectangle<int> area = {},
                                  int timeout_ms = 20000);

//==============================================================================
// The host's side.

/** The parameter gestures the host hears: "begin N" and "end N", N the parameter's index. */
struct HostGestures : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    juce::StringArray get();
    void clear();

    juce::CriticalSection lock;
    juce::StringArray list;
};

/** The host rendering in real time on a thread of its own: 512-sample blocks of two channels as
    at 48 kHz. Before each block `midi_for` may add the block's events; after it `heard` gets the
    output. The processor must be prepared; stop() (or the destructor) joins the thread. */
class RealTimeHost
{
public:
    using MidiFor = std::function<void (int block, juce::MidiBuffer& midi)>;
    using Heard = std::function<void (const juce::AudioBuffer<float>& block)>;

    ~RealTimeHost() { stop(); }

    void start (juce::AudioProcessor& processor, MidiFor midi_for, Heard heard = {});
    void stop();

private:
    std::atomic<bool> running { false };
    std::thread thread;
};

} // namespace tessaron::test
