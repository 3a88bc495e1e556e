// tessaron-render: a minimal command-line host. Loads a VST3 bundle as a host does, optionally a
// host state or a preset file, plays a MIDI file or a built-in phrase, and writes a WAV file; or
// opens the bundle's editor in a window of its own and saves a screenshot of it.

#include "host/HostedPlugin.h"
#include "host/SoftwareGlDriver.h"
#include "render/ScreenGrab.h"
#include "render/ThreadTimes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <thread>

// The framework's own single step of the Linux message loop: the shared framework library is
// compiled without modal loops.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

/** Runs the message loop, as a host's run loop does, for the given time: it waits for the next
    event rather than waking every millisecond, which would be counted as the editor's idle load.
    The editor's own timers wake it, so the end is overshot by at most one of their periods. */
void run_message_loop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** A coarse sample of a screen grab: every eighth pixel of every eighth row. */
std::vector<uint32_t> sample_of (const std::vector<uint32_t>& pixels, int width, int height)
{
    std::vector<uint32_t> sample;
    for (int y = 0; y < height; y += 8)
        for (int x = 0; x < width; x += 8)
            sample.push_back (pixels[(size_t) (y * width + x)]);
    return sample;
}

/** The share of a sample's pixels that are black, or that differ from another sample's. */
double black_share (const std::vector<uint32_t>& s)
{
    if (s.empty())
        return 1.0;
    size_t black = 0;
    for (auto p : s)
        black += (p & 0xffffffu) == 0 ? 1 : 0;
    return (double) black / (double) s.size();
}

double differing_share (const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1.0;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto d = [&] (int shift) { return std::abs ((int) ((a[i] >> shift) & 0xff) - (int) ((b[i] >> shift) & 0xff)); };
        differing += (d (16) > 8 || d (8) > 8 || d (0) > 8) ? 1 : 0;
    }
    return (double) differing / (double) a.size();
}

/** Screen samples taken while the editor opens, with their time after it was asked for. */
struct FrameWatch
{
    struct Shot
    {
        double ms;
        std::vector<uint32_t> sample;
    };

    /** Runs the message loop for the given time while a thread of its own grabs the window's
        area every 20 ms (over a connection of its own, so the editor's thread does not wait, and
        through shared memory where the server has it, so the server is not kept busy sending
        whole screens while the editor's own requests wait behind them). A shot's time is taken
        when its grab has returned: the frame it shows was on the screen by then. */
    void run (juce::Component& window, double started, int milliseconds)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return run_message_loop (milliseconds);

        const auto area = peer->getBounds();
        std::atomic<bool> stop { false };
        std::thread grabber ([&] {
            tessaron::render::ScreenGrabber screen (area.getX(), area.getY(), area.getWidth(), area.getHeight());
            shared_memory = screen.uses_shared_memory();
            while (! stop.load())
            {
                const auto pixels = screen.grab();
                const auto at = juce::Time::getMillisecondCounterHiRes() - started;
                if (! pixels.empty())
                    shots.push_back ({ at, sample_of (pixels, area.getWidth(), area.getHeight()) });
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        });
        run_message_loop (milliseconds);
        stop.store (true);
        grabber.join();
    }

    /** The first shot with no more black than the settled frame (and 1 % of the pixels), and
        the first from which on every shot matches the settled frame within 1 % of its pixels;
        -1 when none. */
    void report (const std::vector<uint32_t>& settled) const
    {
        double drawn = -1.0, complete = -1.0;
        const double black_allowed = black_share (settled) + 0.01;
        for (const auto& shot : shots)
            if (drawn < 0.0 && black_share (shot.sample) <= black_allowed)
                drawn = shot.ms;
        for (auto it = shots.rbegin(); it != shots.rend() && differing_share (it->sample, settled) < 0.01; ++it)
            complete = it->ms;
        std::cout << "drawn:   " << juce::String (drawn, 1) << " ms: the first frame without black\n"
                  << "complete: " << juce::String (complete, 1) << " ms: from here every frame is the settled one ("
                  << shots.size() << " grabs, the last at " << juce::String (shots.empty() ? 0.0 : shots.back().ms, 1) << " ms"
                  << (shared_memory ? ", through shared memory" : "") << ")\n";
    }

    std::vector<Shot> shots;
    bool shared_memory = false;
};

void print_usage()
{
    std::cout << "usage: tessaron-render BUNDLE.vst3 [options]\n"
                 "  --out FILE.wav      where to write (default: tessaron-render.wav)\n"
                 "  --midi FILE.mid     play this MIDI file (default: a built-in phrase)\n"
                 "  --state FILE        host state to load before playing (as a host stores it, or the\n"
                 "                      instrument's own chunk)\n"
                 "  --preset FILE       preset file to load before playing\n"
                 "  --save-state FILE   write the host state, as a host stores it, before playing\n"
                 "  --rate HZ           sample rate (default 48000)\n"
                 "  --block N           host block size (default 512)\n"
                 "  --seconds S         length (default: the phrase plus 1.5 s)\n"
                 "editor mode (needs an X display):\n"
                 "  --editor FILE.png   open the editor as a host does, run the message loop, save a\n"
                 "                      screenshot read back from the X server (no audio is rendered\n"
                 "                      unless --editor-note asks for it)\n"
                 "  --editor-seconds S  how long the message loop runs first (default 1)\n"
                 "  --scale F           the host's content scale (default 1)\n"
                 "  --first-frame       grab the screen every 20 ms over the first half of the run and\n"
                 "                      report when the window first showed no more black than at the\n"
                 "                      end, and when it first showed the settled frame; the times\n"
                 "                      count from the host's hasEditor() call, which comes right\n"
                 "                      before its createEditor()\n"
                 "  --idle-baseline     after the screenshot, closes the editor (its window stays open)\n"
                 "                      and measures the process's idle load again, for the editor's share\n"
                 "  --show NAME[,NAME]  one editor after the other, each bringing up the named tab page\n"
                 "                      (\"fil_tab\", \"UNI_2_tab\", ...) or dialog (\"preset_dialog\",\n"
                 "                      \"save_dialog\", \"file_exists_dialog\", \"name_alert\"; \"main\" shows\n"
                 "                      the editor as it opens); with several names each screenshot is\n"
                 "                      FILE_NAME.png\n"
                 "  --editor-note N     holds MIDI note N (0-127, velocity 100) from when the editor is\n"
                 "                      shown, rendering audio at the pace of the clock on a thread of\n"
                 "                      its own, so the editor shows a sounding voice; a note the instrument drops\n"
                 "                      (it drops notes while it loads a patch) is struck again until it\n"
                 "                      sounds, over the first 20 s at most\n"
                 "  --editor-blocks N   with --editor-note: renders N blocks of 256 samples, then no more\n"
                 "                      audio while the note stays held, so every run shows the same\n"
                 "                      voice; the picture is the window once it stays the same to the\n"
                 "                      pixel over half a second and three of the longest frame times\n"
                 "                      seen while the note played\n"
                 "  --opengl on|off     writes DISABLE_OPEN_GL into the settings of the data folder that\n"
                 "                      TESSARON_USER_DATA_DIR names (required then) before loading\n";
}

/** Writes the OpenGL switch into the instrument's settings file of the redirected data folder:
    never into the user's own. */
bool set_opengl_setting (bool on, juce::String& error)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("TESSARON_USER_DATA_DIR", {});
    if (root.isEmpty() || ! juce::File::isAbsolutePath (root))
    {
        error = "--opengl needs TESSARON_USER_DATA_DIR set to an absolute folder (the tool leaves your own settings alone)";
        return false;
    }

    const auto file = juce::File (root).getChildFile ("Quorvale").getChildFile ("Tessaron").getChildFile ("Tessaron.settings");
    file.getParentDirectory().createDirectory();

    juce::PropertiesFile::Options options;
    options.applicationName = "Tessaron";
    options.filenameSuffix = ".settings";
    options.ignoreCaseOfKeyNames = true;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (file, options);
    settings.setValue ("DISABLE_OPEN_GL", ! on);
    if (! settings.save())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    return true;
}

/** The host's window around the editor: follows the editor's size as a host's frame does. */
struct HostWindow : juce::Component, juce::ComponentListener
{
    explicit HostWindow (juce::AudioProcessorEditor& e)
        : editor (&e)
    {
        setOpaque (true);
        addAndMakeVisible (e);
        e.addComponentListener (this);
        setSize (e.getWidth(), e.getHeight());
    }

    ~HostWindow() override { release_editor(); }

    /** Takes the editor out of the window, which keeps its size, as a host does before it
        deletes the editor. */
    void release_editor()
    {
        if (editor == nullptr)
            return;
        editor->removeComponentListener (this);
        removeChildComponent (editor);
        editor = nullptr;
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void componentMovedOrResized (juce::Component&, bool, bool resized) override
    {
        if (resized && editor != nullptr)
            setSize (editor->getWidth(), editor->getHeight());
    }

    juce::AudioProcessorEditor* editor;
};

/** The process's processor time over a stretch of the message loop, in % of one core, with the
    threads that used it. */
struct IdleLoad
{
    double percent = 0.0;
    double seconds = 0.0;
    std::string threads;
    std::map<int, tessaron::render::ThreadTime> before, after;

    static IdleLoad measure (int milliseconds)
    {
        IdleLoad load;
        load.before = tessaron::render::thread_times();
        const auto cpu_start = tessaron::render::process_cpu_ms();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        run_message_loop (milliseconds);
        const auto wall_ms = juce::Time::getMillisecondCounterHiRes() - start;
        const auto cpu_ms = tessaron::render::process_cpu_ms() - cpu_start;
        load.after = tessaron::render::thread_times();

        load.percent = wall_ms > 0.0 ? 100.0 * cpu_ms / wall_ms : 0.0;
        load.seconds = wall_ms / 1000.0;
        load.threads = tessaron::render::busy_threads (load.before, load.after, wall_ms, 0.05);
        return load;
    }

    /** The share of the threads that do not appear in the other measurement. */
    double percent_of_threads_not_in (const IdleLoad& other) const
    {
        double ms = 0.0;
        for (const auto& [tid, now] : after)
            if (other.after.count (tid) == 0)
                ms += now.cpu_ms - (before.count (tid) != 0 ? before.at (tid).cpu_ms : 0.0);
        return seconds > 0.0 ? ms / (10.0 * seconds) : 0.0;
    }
};

/** Plays one held note through the plug-in at the pace of the clock, as a host's audio thread
    does, for as long as it exists, or for a given number of blocks: the editor then shows a
    sounding voice. After the last block of a fixed number the note stays held but no more audio
    is rendered, so the voice's scan trail and level stay as that block left them. */
class HeldNote
{
public:
    static constexpr int block_size = 256;

    /** blocks: how many blocks to render before stopping; 0 renders until destroyed. */
    HeldNote (tessaron::host::HostedPlugin& plugin, int note, int blocks = 0)
        : hosted (plugin)
    {
        worker = std::thread ([this, note, blocks] {
            const double block_seconds = (double) block_size / hosted.sample_rate();
            juce::MidiMessageSequence on, again;
            on.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
            again.addEvent (juce::MidiMessage::noteOff (1, note), 0.0);
            again.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
            const int retry_after = std::max (1, (int) std::ceil (retry_seconds / block_seconds));
            const int last_retry = (int) std::ceil (retry_window_seconds / block_seconds);

            auto next = std::chrono::steady_clock::now();
            int since_on = 0;
            for (int done = 0; ! stop.load() && (blocks <= 0 || since_on < blocks); ++done)
            {
                // An instrument still loading drops the notes it is sent, and a host cannot tell:
                // while nothing has sounded the note is struck again, and the blocks count from
                // the note-on that sounded, so every run shows the same voice.
                const bool first = done == 0;
                const bool retry = ! first && ! has_sounded.load() && since_on >= retry_after && done < last_retry;
                if (retry)
                {
                    since_on = 0;
                    strikes.store (strikes.load() + 1);
                }

                const auto out = hosted.render (first   ? on
                                                : retry ? again
                                                        : juce::MidiMessageSequence(),
                                                block_seconds, block_size);
                if (! has_sounded.load() && out.getMagnitude (0, out.getNumSamples()) > 0.0f)
                    has_sounded.store (true);

                ++since_on;
                rendered_blocks.store (since_on);
                rendered.store (rendered.load() + block_seconds);
                next += std::chrono::microseconds ((int64_t) (block_seconds * 1.0e6));
                std::this_thread::sleep_until (next);
            }
        });
    }

    /** How long a struck note may stay silent before it is struck again, and for how long from
        the start that is done (a patch that is silent by design is struck no more after it). */
    static constexpr double retry_seconds = 0.1;
    static constexpr double retry_window_seconds = 20.0;

    ~HeldNote()
    {
        stop.store (true);
        worker.join();
    }

    /** How much of the note has been played: on a busy machine the thread falls behind the clock. */
    double rendered_seconds() const { return rendered.load(); }
    /** The blocks rendered since the note-on that is held. */
    int blocks_rendered() const { return rendered_blocks.load(); }
    bool sounded() const { return has_sounded.load(); }
    /** How many times the note was struck (more than once when the instrument dropped it). */
    int struck() const { return strikes.load(); }

private:
    tessaron::host::HostedPlugin& hosted;
    std::atomic<bool> stop { false }, has_sounded { false };
    std::atomic<int> strikes { 1 };
    std::atomic<double> rendered { 0.0 };
    std::atomic<int> rendered_blocks { 0 };
    std::thread worker;
};

/** The screenshot of one name: FILE itself for a single name, else FILE's name with "_NAME"
    before its extension. */
juce::File shot_file (const juce::File& png, const juce::String& name, bool several)
{
    if (! several)
        return png;
    return png.getSiblingFile (png.getFileNameWithoutExtension() + "_" + name + png.getFileExtension());
}

/** A page or dialog name: letters, digits and underscores only (it becomes part of a file name). */
bool is_page_name (const juce::String& name)
{
    return name.isNotEmpty() && name.length() <= 64
        && name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

/** How each editor is opened, shown and measured. */
struct EditorRun
{
    double seconds = 1.0;
    float scale = 1.0f;
    bool watch_first_frame = false;
    int held_note = -1;
    /** With held_note: renders this many blocks of the note, then no more (0: for as long as the
        editor is open). */
    int held_blocks = 0;
    /** Measures the idle load again with the editor closed and the host's window still open. */
    bool baseline = false;
};

int shoot_editor (tessaron::host::HostedPlugin& plugin, const juce::File& png, const juce::String& name, const EditorRun& run)
{
    const double seconds = run.seconds;
    const float scale = run.scale;
    const bool watch_first_frame = run.watch_first_frame;
    const int held_note = run.held_note;

    auto& instance = plugin.instance();

    // The editor reads the development switch once it is on the screen; "main" asks for nothing.
    if (name.isEmpty() || name == "main")
        unsetenv ("TESSARON_UI_DEV_SHOW");
    else
        setenv ("TESSARON_UI_DEV_SHOW", name.toRawUTF8(), 1);

    // A host has its desktop (and its windows) before it asks for an editor: making it here
    // keeps its cost (on Linux, a child process asked about the dark mode) out of the figures.
    juce::Desktop::getInstance();

    // A host asks whether there is an editor right before it asks for one, as JUCE's plug-in
    // windows do: with VST3 that builds an editor of its own, which is part of the wait.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    if (! instance.hasEditor())
    {
        std::cerr << "tessaron-render: the plug-in has no editor\n";
        return 1;
    }
    const auto asked_ms = juce::Time::getMillisecondCounterHiRes() - started;
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditor());
    if (editor == nullptr)
    {
        std::cerr << "tessaron-render: the plug-in made no editor\n";
        return 1;
    }

    editor->setScaleFactor (scale);
    const auto first_size = editor->getBounds();

    {
        HostWindow window (*editor);
        window.setTopLeftPosition (0, 0);
        window.addToDesktop (0);
        window.setVisible (true);
        const auto shown_ms = juce::Time::getMillisecondCounterHiRes() - started;

        // The note is played once the editor is on the screen, as a user plays what an open
        // editor shows: the instrument's voices write their scan trails only while a display
        // shows them, and an editor made by a host builds its displays when it is first shown
        // (on a loaded machine that can take longer than the note's blocks).
        std::unique_ptr<HeldNote> sounding;
        if (held_note >= 0)
            sounding = std::make_unique<HeldNote> (plugin, held_note, run.held_blocks);

        // The first half settles; the process's processor time over the second half is the idle load.
        const int wait_ms = (int) (seconds * 1000.0);
        FrameWatch frames;
        if (watch_first_frame)
            frames.run (window, started, wait_ms / 2);
        else
            run_message_loop (wait_ms / 2);
        const auto idle = IdleLoad::measure (wait_ms - wait_ms / 2);

        // The picture shows the note as it sounds after the seconds asked for, however far the
        // machine let the playing thread fall behind the clock (bounded: a minute more at most).
        // With a fixed number of blocks the picture shows the note as their last one left it.
        const bool fixed_blocks = sounding != nullptr && run.held_blocks > 0;
        auto* peer = window.getPeer();
        const auto area = peer != nullptr ? peer->getBounds() : juce::Rectangle<int>();
        const auto grab = [&] {
            return tessaron::render::grab_screen (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        };
        const auto sample = [&] (const std::vector<uint32_t>& p) { return sample_of (p, area.getWidth(), area.getHeight()); };

        // While the note plays, the longest time between two changes of the window is how long
        // this machine takes to show a new frame (far longer in an instrumented build, or under
        // load, than on a quiet one): the settled picture below waits out several of them.
        double longest_frame_ms = 0.0;
        if (fixed_blocks)
        {
            auto shown = grab();
            auto changed_at = juce::Time::getMillisecondCounterHiRes();
            for (int waited = 0; sounding->blocks_rendered() < run.held_blocks && waited < 60000; waited += 50)
            {
                run_message_loop (50);
                auto next = grab();
                if (next != shown)
                {
                    const auto now = juce::Time::getMillisecondCounterHiRes();
                    longest_frame_ms = std::max (longest_frame_ms, now - changed_at);
                    changed_at = now;
                    shown = std::move (next);
                }
            }
            if (sounding->blocks_rendered() < run.held_blocks)
            {
                std::cerr << "tessaron-render: gave up after 60 s waiting for the held note's " << run.held_blocks << " blocks ("
                          << sounding->blocks_rendered() << " rendered)\n";
                return 1;
            }
            std::cout << "note:    " << run.held_blocks << " blocks of " << HeldNote::block_size
                      << " samples played, then no more audio (" << (sounding->sounded() ? "it sounded" : "it never sounded")
                      << ", struck " << sounding->struck() << (sounding->struck() == 1 ? " time)\n" : " times)\n");
        }
        for (int waited = 0; ! fixed_blocks && sounding != nullptr && sounding->rendered_seconds() < seconds && waited < 60000;
             waited += 50)
            run_message_loop (50);
        if (sounding != nullptr && ! fixed_blocks)
            std::cout << "note:    " << juce::String (sounding->rendered_seconds(), 2) << " s played before the picture\n";

        // The picture is the settled window: two grabs a quarter of a second apart that differ in
        // under 1 % of their sample. A busy machine draws a page late; a part that never stops
        // moving ends the wait after fifteen seconds, and the picture is then the last grab.
        auto pixels = grab();
        bool settled = false;
        if (fixed_blocks)
        {
            // No audio runs any more, so every frame the editor draws from now on shows the same
            // trail: the picture is the window once it stayed the same to the pixel over half a
            // second of grabs and over three of the longest frame times seen while the note played,
            // in which its frames are redrawn several times over.
            const int needed = std::max (5, (int) std::ceil (3.0 * longest_frame_ms / 100.0));
            const int attempts = std::max (150, 3 * needed);
            int same = 0;
            for (int attempt = 0; attempt < attempts && ! pixels.empty() && same < needed; ++attempt)
            {
                run_message_loop (100);
                auto next = grab();
                same = next == pixels ? same + 1 : 0;
                pixels = std::move (next);
            }
            if (! pixels.empty() && same < needed)
            {
                std::cerr << "tessaron-render: gave up after " << attempts / 10
                          << " s waiting for the window to stay the same over " << needed * 100
                          << " ms after the note's last block\n";
                return 1;
            }
            std::cout << "settled: the same over " << needed * 100
                      << " ms (the longest frame while playing: " << juce::roundToInt (longest_frame_ms) << " ms)\n";
            settled = true;
        }
        for (int attempt = 0; attempt < 60 && ! pixels.empty() && ! settled; ++attempt)
        {
            run_message_loop (250);
            auto next = grab();
            settled = differing_share (sample (next), sample (pixels)) < 0.01;
            pixels = std::move (next);
        }
        if (! pixels.empty() && ! settled)
            std::cout << "settled: no - the window still changed after fifteen seconds\n";

        if (pixels.empty())
        {
            std::cerr << "tessaron-render: no screenshot (no X display?)\n";
            return 1;
        }

        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * area.getWidth() + x)]));

        png.deleteFile();
        juce::FileOutputStream out (png);
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        {
            std::cerr << "tessaron-render: cannot write " << png.getFullPathName() << "\n";
            return 1;
        }

        if (watch_first_frame)
            frames.report (sample_of (pixels, area.getWidth(), area.getHeight()));
        if (name.isNotEmpty())
            std::cout << "show:    " << name << "\n";
        std::cout << "editor:  first " << first_size.getWidth() << " x " << first_size.getHeight() << ", window "
                  << area.getWidth() << " x " << area.getHeight() << " at content scale " << scale << "\n"
                  << "asked:   " << juce::String (asked_ms, 1) << " ms in the host's hasEditor() before createEditor()\n"
                  << "shown:   " << juce::String (shown_ms, 1) << " ms after the editor was asked for\n"
                  << "idle:    " << juce::String (idle.percent, 2) << " % of one core over the last "
                  << juce::String (idle.seconds, 2) << " s\n"
                  << "threads: " << idle.threads << "\n"
                  << "png:     " << png.getFullPathName() << "\n";

        if (run.baseline)
        {
            // The same process, host window and plug-in with the editor closed as a host closes
            // it: what is left is the host's own load, and the difference the editor's.
            window.release_editor();
            editor.reset();
            run_message_loop (wait_ms / 2);
            const auto without = IdleLoad::measure (wait_ms - wait_ms / 2);
            // With no editor attached to the host's run loop the plug-in's framework runs a
            // message loop of its own on a thread of its own, which polls; it is no part of the
            // host's load, nor of the open editor's, so it is left out of the difference.
            const auto own_loop = without.percent_of_threads_not_in (idle);
            const auto host = without.percent - own_loop;
            std::cout << "closed:  " << juce::String (without.percent, 2) << " % of one core over "
                      << juce::String (without.seconds, 2) << " s with the editor closed, its window open; "
                      << juce::String (own_loop, 2) << " % of it in threads that ran only then\n"
                      << "threads: " << without.threads << "\n"
                      << "editor:  " << juce::String (idle.percent - host, 2) << " % of one core idle (open less closed,\n"
                      << "         less the threads that ran only while closed)\n";
        }
    }

    editor.reset();
    return 0;
}

/** One editor after the other, one for each name (a single one without names), each shown for
    the given time and saved. */
int run_editor (tessaron::host::HostedPlugin& plugin, const juce::File& png, const juce::StringArray& names, const EditorRun& run)
{
    if (! plugin.instance().hasEditor())
    {
        std::cerr << "tessaron-render: the plug-in has no editor\n";
        return 1;
    }

    if (names.isEmpty())
        return shoot_editor (plugin, png, {}, run);

    for (const auto& name : names)
        if (const int result = shoot_editor (plugin, shot_file (png, name, names.size() > 1), name, run); result != 0)
            return result;

    return 0;
}

int run (const juce::StringArray& args)
{
    if (args.isEmpty() || args.contains ("--help"))
    {
        print_usage();
        return args.isEmpty() ? 2 : 0;
    }

    auto option = [&] (const char* name, const juce::String& fallback) {
        const int i = args.indexOf (name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File bundle = cwd.getChildFile (args[0]);
    const juce::File out = cwd.getChildFile (option ("--out", "tessaron-render.wav"));
    const double rate = option ("--rate", "48000").getDoubleValue();
    const int block = option ("--block", "512").getIntValue();

    if (rate < 8000.0 || rate > 768000.0 || block < 1 || block > 65536)
    {
        std::cerr << "tessaron-render: sample rate or block size out of range\n";
        return 2;
    }

    juce::String error;
    const auto opengl = option ("--opengl", {});
    if (opengl.isNotEmpty())
    {
        if (opengl != "on" && opengl != "off")
        {
            std::cerr << "tessaron-render: --opengl takes on or off\n";
            return 2;
        }

        if (! set_opengl_setting (opengl == "on", error))
        {
            std::cerr << "tessaron-render: " << error << "\n";
            return 1;
        }
    }

    auto plugin = tessaron::host::HostedPlugin::load (bundle, rate, block, error);

    if (plugin == nullptr)
    {
        std::cerr << "tessaron-render: " << error << "\n";
        return 1;
    }

    for (const char* kind : { "--state", "--preset" })
    {
        const auto path = option (kind, {});
        if (path.isEmpty())
            continue;

        if (! plugin->load_state_file (cwd.getChildFile (path), error))
        {
            std::cerr << "tessaron-render: " << kind << ": " << error << "\n";
            return 1;
        }
    }

    if (const auto path = option ("--editor", {}); path.isNotEmpty())
    {
        const double seconds = option ("--editor-seconds", "1").getDoubleValue();
        const float scale = option ("--scale", "1").getFloatValue();
        if (seconds < 0.0 || seconds > 3600.0 || scale < 0.25f || scale > 8.0f)
        {
            std::cerr << "tessaron-render: --editor-seconds or --scale out of range\n";
            return 2;
        }

        juce::StringArray names;
        if (const auto list = option ("--show", {}); list.isNotEmpty())
        {
            names.addTokens (list, ",", {});
            for (const auto& name : names)
                if (! is_page_name (name))
                {
                    std::cerr << "tessaron-render: --show takes names of letters, digits and underscores\n";
                    return 2;
                }
        }

        const auto note_text = option ("--editor-note", "-1");
        const int held_note = note_text.getIntValue();
        if (held_note < -1 || held_note > 127 || ! note_text.trimStart().containsOnly ("-0123456789"))
        {
            std::cerr << "tessaron-render: --editor-note takes a MIDI note from 0 to 127\n";
            return 2;
        }

        EditorRun editor_run;
        editor_run.seconds = seconds;
        editor_run.scale = scale;
        editor_run.watch_first_frame = args.contains ("--first-frame");
        editor_run.held_note = held_note;

        const auto blocks_text = option ("--editor-blocks", "0");
        editor_run.held_blocks = blocks_text.getIntValue();
        if (! blocks_text.containsOnly ("0123456789") || editor_run.held_blocks < 0 || editor_run.held_blocks > 1000000
            || (editor_run.held_blocks > 0 && held_note < 0))
        {
            std::cerr << "tessaron-render: --editor-blocks takes a count of blocks from 0 to 1000000, with --editor-note\n";
            return 2;
        }
        editor_run.baseline = args.contains ("--idle-baseline");
        return run_editor (*plugin, cwd.getChildFile (path), names, editor_run);
    }

    if (const auto path = option ("--save-state", {}); path.isNotEmpty())
    {
        const auto state = plugin->get_state();
        if (! cwd.getChildFile (path).replaceWithData (state.getData(), state.getSize()))
        {
            std::cerr << "tessaron-render: cannot write " << path << "\n";
            return 1;
        }
    }

    juce::MidiMessageSequence sequence;
    const auto midi_path = option ("--midi", {});

    if (midi_path.isNotEmpty())
    {
        sequence = tessaron::host::read_midi_file (cwd.getChildFile (midi_path), error);
        if (error.isNotEmpty())
        {
            std::cerr << "tessaron-render: " << error << "\n";
            return 1;
        }
    }
    else
    {
        sequence = tessaron::host::built_in_phrase();
    }

    const double phrase_end = sequence.getNumEvents() > 0 ? sequence.getEndTime() : 0.0;
    const double seconds = option ("--seconds", juce::String (phrase_end + 1.5)).getDoubleValue();

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto audio = plugin->render (sequence, seconds, block);
    const auto elapsed_ms = juce::Time::getMillisecondCounterHiRes() - started;

    if (! tessaron::host::write_wav (out, audio, rate, error))
    {
        std::cerr << "tessaron-render: " << error << "\n";
        return 1;
    }

    const double ms_per_second = seconds > 0.0 ? elapsed_ms / seconds : 0.0;
    std::cout << "bundle:  " << bundle.getFullPathName() << "\n"
              << "wav:     " << out.getFullPathName() << "\n"
              << "audio:   " << seconds << " s at " << rate << " Hz, host block " << block << "\n"
              << "peak:    " << audio.getMagnitude (0, audio.getNumSamples()) << "\n"
              << "time:    " << juce::String (ms_per_second, 2) << " ms per second of audio"
              << " (real-time factor " << juce::String (ms_per_second > 0.0 ? 1000.0 / ms_per_second : 0.0, 1) << ")\n";
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    tessaron::host::keep_software_gl_driver_loaded_for_leak_checks();

    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]) == "--editor")
            tessaron::render::prepare_display();

    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    return run (args);
}
