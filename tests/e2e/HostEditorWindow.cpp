#include "HostEditorWindow.h"
#include "ColourTable.h"
#include "support/BuildPaths.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tessaron::test
{

HostWindow::HostWindow (juce::AudioProcessorEditor& e)
    : editor (e)
{
    setOpaque (true);
    addAndMakeVisible (editor);
    setBounds (0, 0, editor.getWidth(), editor.getHeight());
    addToDesktop (0);
    setVisible (true);
}

HostWindow::~HostWindow()
{
    removeChildComponent (&editor);
    removeFromDesktop();
}

bool on_own_display()
{
    return juce::SystemStats::getEnvironmentVariable ("TESSARON_OWN_DISPLAY", {}).isNotEmpty();
}

namespace
{
bool write_opengl_choice (const juce::File& user_data_folder, bool opengl)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tessaron";
    options.filenameSuffix = ".settings";
    options.ignoreCaseOfKeyNames = true;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const auto file = user_data_folder.getChildFile ("Quorvale/Tessaron/Tessaron.settings");
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile settings (file, options);
    settings.setValue ("DISABLE_OPEN_GL", ! opengl);
    return settings.save();
}
} // namespace

bool ask_for_software_drawing (const juce::File& user_data_folder)
{
    return write_opengl_choice (user_data_folder, false);
}

bool ask_for_opengl_drawing (const juce::File& user_data_folder)
{
    return write_opengl_choice (user_data_folder, true);
}

void keep_screen (XInput& input, int width, int height, const juce::String& name)
{
    const auto pixels = input.grab (0, 0, width, height);
    juce::Image image (juce::Image::ARGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * width + x)]));

    auto folder = tessaron::test::test_data_default().getSiblingFile ("test-artefacts").getChildFile ("e2e");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

//==============================================================================
juce::String shipped_layout()
{
    return tessaron::test::ui_resource_dir().getChildFile ("Layout.cpp").loadFileAsString();
}

juce::String with_kit (const juce::String& text, const juce::String& name, const juce::String& body, const juce::String& end)
{
    const auto start = text.indexOf ("NL=" + name);
    const auto stop = start < 0 ? -1 : text.indexOf (start, end);
    if (text.isEmpty() || start < 0 || stop < 0)
        return {};
    return text.substring (0, start) + body + text.substring (stop);
}

juce::String editor_kit (const juce::String& rows)
{
    return "NL=plugin_ui\r\n"
           "ASPECT_RATIO 1.35\r\n"
           "    NL=ogl_master\r\n"
           "        NL=main_rows\r\n"
         + rows + "\r\n";
}

juce::String layout_with_editor_rows (const juce::String& rows)
{
    return with_kit (shipped_layout(), "plugin_ui", editor_kit (rows));
}

juce::String modulation_slot_definitions (const juce::String& text)
{
    const auto start = text.indexOf ("NL=plugin_ui");
    const auto defs_start = start < 0 ? -1 : text.indexOf (start, "// ---- the modulation row");
    const auto defs_end = defs_start < 0 ? -1 : text.indexOf (defs_start, "            HL=mod_row");
    return defs_end < 0 ? juce::String() : text.substring (defs_start, defs_end);
}

juce::String modulation_slots (const juce::String& indent)
{
    juce::String lines;
    for (const auto* slot :
         { "MOD_SLOT( EXP_1, \"X1\", \"setup_clr\" )", "MOD_SLOT( EXP_2, \"X2\", \"setup_clr\" )",
           "MOD_SLOT( EXP_3, \"X3\", \"setup_clr\" )", "MOD_SLOT( MAC_1, \"M1\", \"macro_clr\" )",
           "MOD_SLOT( MAC_2, \"M2\", \"macro_clr\" )", "MOD_SLOT( MAC_3, \"M3\", \"macro_clr\" )",
           "MOD_SLOT( MAIN_ADSR, \"MAIN ENV\", \"main_adsr_clr\" )", "UNI_SLOT( 1, \"LFO\" )", "UNI_SLOT( 2, \"ENV\" )",
           "UNI_SLOT( 3, \"RND\" )", "UNI_SLOT( 4, \"KBD\" )", "UNI_SLOT( 5, \"LFO\" )" })
        lines << indent << slot << "\r\n";
    return lines;
}

//==============================================================================
namespace
{
double now_ms()
{
    return juce::Time::getMillisecondCounterHiRes();
}

int left_of (double end_ms)
{
    return juce::jmax (0, (int) ((end_ms - now_ms()) / wait_scale));
}

// The editor has what was just sent, by `end_ms` at the latest: the X server has handled the
// events (each of XInput's calls ends on a round trip), the host's loop has read them off the
// plug-in's connection, and what their handlers posted has been delivered as well (the second
// round: posts made while the first was delivered land behind it).
void deliver_input (double end_ms)
{
    deliver_posted_messages (left_of (end_ms));
    deliver_posted_messages (left_of (end_ms));
}

// How long the screen stays the same before the editor counts as painted: its repaint tick is
// 33 ms and its widgets look at their values every 50 ms, so a change an input made shows within
// two of those or not at all.
constexpr int painted_quiet_ms = 120;

// Then the screen unchanged over the quiet time, by `end_ms` at the latest.
void settle_screen_by (XInput& input, double end_ms)
{
    deliver_input (end_ms);
    auto seen = input.screen_digest();
    auto seen_at = now_ms();
    auto looked_at = seen_at;
    pump_until (
        [&] {
        const auto now = now_ms();
        if (now - looked_at < 10)
            return false;
        looked_at = now;
        if (const auto digest = input.screen_digest(); digest != seen)
        {
            seen = digest;
            seen_at = now;
        }
        return now - seen_at >= painted_quiet_ms;
        },
        left_of (end_ms));
}
} // namespace

void settle_screen (XInput& input, int cap_ms)
{
    settle_screen_by (input, now_ms() + cap_ms);
}

void click (XInput& input, juce::Point<int> at, int button, int settle_ms)
{
    input.move (at.x, at.y);
    deliver_input (now_ms() + 100);
    // Down and up at once, as a hand clicks: the framework counts a button held over 300 ms as a
    // long press (a drag), and a pump between the two takes far longer than its nominal time on a
    // slow, instrumented build, so a field that opens on a click would stay shut.
    input.button (button, true);
    input.button (button, false);
    settle_screen_by (input, now_ms() + settle_ms);
}

void drag_through (XInput& input, const std::vector<juce::Point<int>>& path, int step_ms, int button)
{
    if (path.empty())
        return;
    input.move (path.front().x, path.front().y);
    deliver_input (now_ms() + 100);
    input.button (button, true);
    deliver_input (now_ms() + 100);
    for (size_t i = 1; i < path.size(); ++i)
    {
        input.move (path[i].x, path[i].y);
        pump_messages (step_ms);
    }
    input.button (button, false);
    settle_screen_by (input, now_ms() + 400);
}

void drag_line (XInput& input, juce::Point<int> from, juce::Point<int> to, int steps, int step_ms)
{
    std::vector<juce::Point<int>> path { from };
    for (int k = 1; k <= steps; ++k)
        path.push_back (from + (to - from) * k / steps);
    drag_through (input, path, step_ms);
}

//==============================================================================
juce::uint32 pixel (XInput& input, int x, int y)
{
    return input.grab (x, y, 1, 1)[0] | 0xFF000000u;
}

::testing::AssertionResult comes_to_show (const std::function<juce::uint32()>& read, juce::uint32 colour,
                                          const juce::String& what, int timeout_ms)
{
    if (pump_until ([&] { return read() == colour; }, timeout_ms))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "waited for " << what << " to show 0x" << juce::String::toHexString (colour)
                                         << "; it shows 0x" << juce::String::toHexString (read());
}

size_t differing (const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    size_t n = a.size() != b.size() ? std::max (a.size(), b.size()) : 0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

int count_colour (XInput& input, int x, int y, int w, int h, juce::uint32 colour)
{
    int n = 0;
    for (auto p : input.grab (x, y, w, h))
        n += (p | 0xFF000000u) == colour ? 1 : 0;
    return n;
}

juce::String show_development_layout (XInput& input, int width, const juce::File& dev_folder, const juce::String& layout,
                                      int timeout_ms)
{
    // The switch looks at the file about once a second. Written only once the shipped row is on
    // the screen, the file cannot be read before the window's first paint (a slow, instrumented
    // build), so the test's layout is never the first picture and the order below always holds.
    if (! pump_until ([&] { return shows_shipped_top_row (input, width); }, timeout_ms))
        return "the shipped top row never showed";

    const auto shipped_band = input.grab (0, 0, width, 40);
    if (! dev_folder.getChildFile ("Layout.cpp").replaceWithText (layout))
        return "the layout file could not be written";

    // Then the test's layout in its place: the shipped row's white texts gone, or the top band
    // redrawn for the most part (a test's layout may put texts of its own there).
    const auto replaced = [&] {
        if (! shows_shipped_top_row (input, width))
            return true;
        const auto band = input.grab (0, 0, width, 40);
        size_t differing = 0;
        for (size_t i = 0; i < band.size() && i < shipped_band.size(); ++i)
            differing += ((band[i] ^ shipped_band[i]) & 0xFFFFFFu) != 0 ? 1 : 0;
        return differing * 10 >= band.size() * 3;
    };

    // The rebuild is done when its picture is on the screen: the pages are connected before
    // the new kit paints, so a press may follow at once.
    if (! pump_until (replaced, timeout_ms))
        return "the screen kept the shipped top row";
    return {};
}

bool shown_within (juce::Component& c, juce::Component& root)
{
    for (auto* p = &c; p != nullptr && p != &root; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return true;
}

double share_drawn_alike (XInput& input, juce::Component& in_process, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        area = in_process.getLocalBounds();
    const int w = area.getWidth(), h = area.getHeight();
    const auto drawn = in_process.createComponentSnapshot (area, true, 1.0f);
    const auto screen = input.grab (area.getX(), area.getY(), w, h);
    if (drawn.getWidth() != w || drawn.getHeight() != h || screen.size() != (size_t) (w * h))
        return 0.0;

    // Only the pixels the in-process editor draws count: before either has painted, both are black.
    const juce::Image::BitmapData pixels (drawn, juce::Image::BitmapData::readOnly);
    size_t drawn_pixels = 0, alike = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto a = pixels.getPixelColour (x, y).getARGB(), b = screen[(size_t) (y * w + x)];
            if ((a & 0xffffff) == 0)
                continue;
            int distance = 0;
            for (int shift : { 0, 8, 16 })
                distance = std::max (distance, std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)));
            ++drawn_pixels;
            alike += distance <= 8 ? 1 : 0;
        }
    return drawn_pixels < (size_t) (w * h / 4) ? 0.0 : (double) alike / (double) drawn_pixels;
}

bool wait_until_the_screen_shows (XInput& input, juce::Component& in_process, const char* what, juce::Rectangle<int> area,
                                  int timeout_ms)
{
    double share = 0.0;
    const bool shown = pump_until ([&] { return (share = share_drawn_alike (input, in_process, area)) >= 0.97; }, timeout_ms);
    std::printf ("[ figures  ] %s: %.2f %% drawn as in process\n", what, share * 100.0);
    EXPECT_TRUE (shown) << "waited " << timeout_ms / 1000 << " s for the editor to show " << what
                        << " as the in-process editor draws it; " << share * 100.0 << " % of its pixels agree";
    return shown;
}

bool shows_shipped_top_row (XInput& input, int width)
{
    // The shipped top row's white texts (version, TIPS, PANIC) stand in the right half; a test's
    // own layout puts nothing white there.
    int white = 0;
    for (auto p : input.grab (width / 2, 0, width - width / 2, 40))
        white += ((p >> 16) & 0xff) > 180 && ((p >> 8) & 0xff) > 180 && (p & 0xff) > 180 ? 1 : 0;
    return white >= 20;
}

//==============================================================================
void HostGestures::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    const juce::ScopedLock sl (lock);
    list.add ("begin " + juce::String (index));
}

void HostGestures::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    const juce::ScopedLock sl (lock);
    list.add ("end " + juce::String (index));
}

juce::StringArray HostGestures::get()
{
    const juce::ScopedLock sl (lock);
    return list;
}

void HostGestures::clear()
{
    const juce::ScopedLock sl (lock);
    list.clear();
}

void RealTimeHost::start (juce::AudioProcessor& processor, MidiFor midi_for, Heard heard)
{
    stop();
    running = true;
    thread = std::thread ([this, &processor, midi_for = std::move (midi_for), heard = std::move (heard)] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        for (int block = 0; running; ++block)
        {
            buffer.clear();
            midi.clear();
            if (midi_for)
                midi_for (block, midi);
            processor.processBlock (buffer, midi);
            if (heard)
                heard (buffer);
            next += std::chrono::microseconds (512 * 1000000 / 48000);
            std::this_thread::sleep_until (next);
        }
    });
}

void RealTimeHost::stop()
{
    running = false;
    if (thread.joinable())
        thread.join();
}

XInput::Box opened_menu_box (XInput& input, XInput::Box area, const std::vector<uint32_t>& before)
{
    static const juce::uint32 ground = read_colour_table().at ("popup_back_clr") & 0xffffffu;
    const auto now = input.grab (area.x, area.y, area.width, area.height);
    if (now.size() != before.size() || now.empty())
        return {};

    // Cells of 4 x 4 pixels that hold a pixel newly showing the ground, joined with their eight
    // neighbours: the patch bridges the gaps that text leaves.
    constexpr int cell = 4;
    const int columns = (area.width + cell - 1) / cell, rows = (area.height + cell - 1) / cell;
    std::vector<int> count ((size_t) (columns * rows), 0);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
        {
            const auto i = (size_t) (y * area.width + x);
            if ((now[i] & 0xffffffu) == ground && (before[i] & 0xffffffu) != ground)
                ++count[(size_t) ((y / cell) * columns + x / cell)];
        }

    std::vector<int> patch ((size_t) (columns * rows), -1);
    int best = -1, best_pixels = 0;
    std::vector<int> stack;
    for (int start = 0; start < columns * rows; ++start)
    {
        if (count[(size_t) start] == 0 || patch[(size_t) start] >= 0)
            continue;
        int pixels = 0;
        stack.assign (1, start);
        patch[(size_t) start] = start;
        while (! stack.empty())
        {
            const int c = stack.back();
            stack.pop_back();
            pixels += count[(size_t) c];
            const int cx = c % columns, cy = c / columns;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = cx + dx, ny = cy + dy;
                    if (nx < 0 || ny < 0 || nx >= columns || ny >= rows)
                        continue;
                    const int n = ny * columns + nx;
                    if (count[(size_t) n] > 0 && patch[(size_t) n] < 0)
                    {
                        patch[(size_t) n] = start;
                        stack.push_back (n);
                    }
                }
        }
        if (pixels > best_pixels)
            best = start, best_pixels = pixels;
    }
    if (best < 0)
        return {};

    int left = area.width, top = area.height, right = -1, bottom = -1;
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
        {
            const auto i = (size_t) (y * area.width + x);
            if (patch[(size_t) ((y / cell) * columns + x / cell)] == best && (now[i] & 0xffffffu) == ground
                && (before[i] & 0xffffffu) != ground)
                left = std::min (left, x), right = std::max (right, x), top = std::min (top, y), bottom = std::max (bottom, y);
        }
    return { area.x + left, area.y + top, right - left + 1, bottom - top + 1 };
}

XInput::Box screen_around (const juce::Component& editor)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto screen = display != nullptr ? display->totalArea : juce::Rectangle<int> (1920, 1080);
    return { 0, 0, juce::jmin (screen.getWidth(), editor.getWidth() + 700),
             juce::jmin (screen.getHeight(), editor.getHeight() + 280) };
}

XInput::Box open_menu (XInput& input, juce::Point<int> at, int button, XInput::Box area, int timeout_ms)
{
    const auto before = input.grab (area.x, area.y, area.width, area.height);
    click (input, at, button);
    XInput::Box menu, last;
    int same = 0;
    pump_until (
        [&] {
        menu = opened_menu_box (input, area, before);
        same = menu.width > 8 && menu.height > 8 && menu == last ? same + 1 : 0;
        last = menu;
        return same >= 2;
        },
        timeout_ms);
    return same >= 2 ? menu : XInput::Box {};
}

} // namespace tessaron::test
