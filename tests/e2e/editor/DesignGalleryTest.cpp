// The gallery of the bundle's editor: every main tab, every source page, every dialog and every
// module of the effect catalogue in the module row, each brought up by tessaron-render's editor
// mode (--show) and saved at content scales 1 and 2 in software, the main view in OpenGL too,
// into test-artefacts/gallery/. The editor's log must hold no design fault, and each page must
// show the same layout at both scales. Runs as a CTest case on a display of its own
// (e2e.OwnDisplay.DesignGallery); each run of the tool starts its own virtual X server.

#include "e2e/ColourTable.h"
#include "support/BuildPaths.h"
#include "e2e/InstrumentFixture.h"

#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "plugin/TheProcessor.h"
#include "support/DesignLogLines.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace design_gallery_test
{

using namespace tessaron;

namespace
{

/** One picture of the gallery: its file name, the state it is shown on, and what the editor is
    asked to bring up ("main": nothing). */
struct Page
{
    juce::String file, state, show;
};

/** The instrument's own chunk for a gallery state: the fresh instance with the factory start
    patch, then the state's changes. */
using StateMaker = std::function<void (TheModel&)>;

juce::MemoryBlock make_chunk (const StateMaker& change)
{
    TheProcessor maker;
    test::pump_until ([&] { return ! maker.model->is_loading(); }, 20000);
    change (*maker.model);
    test::pump_messages (100);
    juce::MemoryBlock chunk;
    maker.getStateInformation (chunk);
    return chunk;
}

void set_plain (TheModel& model, const juce::String& id, float plain)
{
    if (auto param = model.param_registry->get_param (id))
        param->set_value (plain);
    else
        ADD_FAILURE() << "no parameter " << id;
}

/** The effect catalogue's kinds, one instance each, five to a module row. */
std::vector<juce::StringArray> module_rows()
{
    TheProcessor maker;
    juce::StringArray names;
    for (const auto& block : maker.model->fx_chain->instances)
        if (block != nullptr && block->instance == 1)
            names.addIfNotAlreadyThere (block->name);

    std::vector<juce::StringArray> rows;
    for (int i = 0; i < names.size(); i += 5)
    {
        juce::StringArray row;
        for (int j = i; j < std::min (i + 5, names.size()); ++j)
            row.add (names[j]);
        rows.push_back (row);
    }
    return rows;
}

void add_modules (TheModel& model, const juce::StringArray& names)
{
    for (const auto& name : names)
        for (const auto& block : model.fx_chain->instances)
            if (block != nullptr && block->name == name && block->instance == 1)
                model.fx_strip->add_module (*block);
}

juce::File gallery_folder()
{
    return tessaron::test::test_data_default().getSiblingFile ("test-artefacts").getChildFile ("gallery");
}

struct GalleryRun
{
    int exit_code = -1;
    juce::String output, log;
    double seconds = 0.0;
};

/** How long one run of the tool may take before it counts as hung (stretched in sanitizer builds).
    A run took 7 to 31 s at a load of 13 to 19 on eight cores; the whole gallery is about twenty
    runs, so a bound on each run, which names the run that hung, is what catches a hang, and the
    CTest bound of the group is only a backstop above the sum. */
constexpr int render_bound_seconds = 300 * test::wait_scale;

/** One run of tessaron-render's editor mode over the pages of one state, on a virtual screen of
    its own, in a data folder of its own with the factory set; each picture goes to the gallery as
    <file>@<scale>x.png (or <file>_opengl@<scale>x.png). The runs are independent processes, each
    with its own X server and folders, so several go at once: each spends most of its time in the
    tool's own waits for the editor to draw. */
struct GalleryJob
{
    GalleryJob (const juce::File& state_file, std::vector<Page> shown_pages, float shown_scale, bool with_opengl)
        : pages (std::move (shown_pages)),
          scale (shown_scale),
          opengl (with_opengl)
    {
        const auto shots = folders.user.folder.getChildFile ("shots");
        shots.createDirectory();

        juce::StringArray names;
        for (const auto& page : pages)
            names.add (page.show);

        const auto screen = scale > 1.5f ? juce::String ("3840x2160") : juce::String ("1920x1080");
        // The run's folders are given to it alone (the process's own environment names the last
        // job's while several are made), and it draws in software.
        args = { "env", "LIBGL_ALWAYS_SOFTWARE=1", "TESSARON_USER_DATA_DIR=" + folders.user.folder.getFullPathName(),
                 "TESSARON_SHARED_DATA_DIR=" + folders.factory.shared.folder.getFullPathName() };
        // `timeout` runs the tool and its X server in a process group of their own and ends the
        // whole group when the bound passes, so the pipe closes and the case goes on to say which
        // run hung.
        for (const auto& arg :
             { juce::String ("timeout"), juce::String ("--kill-after=10"), juce::String (render_bound_seconds),
               test::x_server_run().getFullPathName(), "-screen 0 " + screen + "x24",
               tessaron::test::render_tool().getFullPathName(), test::built_bundle().getFullPathName(), juce::String ("--editor"),
               shots.getChildFile ("shot.png").getFullPathName(), juce::String ("--show"), names.joinIntoString (","),
               juce::String ("--editor-seconds"), juce::String (opengl ? "8" : "1.2"), juce::String ("--scale"),
               juce::String (scale), juce::String ("--opengl"), juce::String (opengl ? "on" : "off") })
            args.add (arg);
        if (state_file != juce::File())
            args.addArray (juce::StringArray { "--state", state_file.getFullPathName() });
    }

    /** Runs the tool to its end; on any thread. */
    void execute()
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        juce::ChildProcess process;
        if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return;

        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exit_code = (int) process.getExitCode();
        if (run.exit_code == 124 || run.exit_code == 137)
            run.output = "the run did not end within " + juce::String (render_bound_seconds) + " s and was stopped\n"
                       + run.output;
        run.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    }

    /** The run's log, and its pictures kept in the gallery. */
    void finish()
    {
        run.log = (folders.user / "Quorvale/Tessaron_logfile.txt").loadFileAsString();

        const auto folder = gallery_folder();
        folder.createDirectory();
        const auto shots = folders.user.folder.getChildFile ("shots");
        for (const auto& page : pages)
        {
            const auto shot = shots.getChildFile (pages.size() > 1 ? "shot_" + page.show + ".png" : juce::String ("shot.png"));
            const auto kept = folder.getChildFile (page.file + (opengl ? "_opengl" : "") + "@" + juce::String (scale) + "x.png");
            kept.deleteFile();
            shot.copyFileTo (kept);
        }
    }

    test::InstrumentFolders folders;
    std::vector<Page> pages;
    float scale;
    bool opengl;
    juce::StringArray args;
    GalleryRun run;
};

/** How many runs of the tool go at once. */
constexpr int runs_at_once = 4;

/** Runs every job, `runs_at_once` at a time, those of the most pages (the longest) first; `ended`
    is told of each as it ends, under a lock, so that a case stopped from outside still shows how
    far it came. */
void run_all (std::vector<std::unique_ptr<GalleryJob>>& jobs, const std::function<void (size_t)>& ended)
{
    std::vector<size_t> order (jobs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto length = [&] (size_t i) { return jobs[i]->pages.size() + (jobs[i]->opengl ? 5 : 0); };
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return length (a) > length (b); });

    std::atomic<size_t> next { 0 };
    std::mutex lock;
    std::vector<std::thread> workers;
    for (int w = 0; w < runs_at_once; ++w)
        workers.emplace_back ([&] {
            for (size_t n = next++; n < order.size(); n = next++)
            {
                jobs[order[n]]->execute();
                const std::lock_guard<std::mutex> guard (lock);
                ended (order[n]);
            }
        });
    for (auto& worker : workers)
        worker.join();
    for (auto& job : jobs)
        job->finish();
}

juce::Image gallery_picture (const juce::String& file, int scale)
{
    return juce::ImageFileFormat::loadFrom (gallery_folder().getChildFile (file + "@" + juce::String (scale) + "x.png"));
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** The probe points of the picture at 100 % that lie inside a plain area (all of the 5 x 5 pixels
    around them alike), and how many of them the picture at 200 % shows in another colour at the
    doubled point (within a pixel: one of the 2 x 2 pixels the point covers there must match). Text
    and edges are not probed: their anti-aliasing differs between the scales by design. */
struct LayoutComparison
{
    int probes = 0;
    juce::Array<juce::Point<int>> differing;
};

LayoutComparison compare_layouts (const juce::Image& one, const juce::Image& two, int step)
{
    LayoutComparison result;
    for (int y = 2; y < one.getHeight() - 2; y += step)
        for (int x = 2; x < one.getWidth() - 2; x += step)
        {
            const auto c = one.getPixelAt (x, y);
            bool plain = true;
            for (int dy = -2; dy <= 2 && plain; ++dy)
                for (int dx = -2; dx <= 2 && plain; ++dx)
                    plain = near (one.getPixelAt (x + dx, y + dy), c, 3);
            if (! plain)
                continue;

            ++result.probes;
            bool matched = false;
            for (int dy = 0; dy <= 1 && ! matched; ++dy)
                for (int dx = 0; dx <= 1 && ! matched; ++dx)
                    matched = near (two.getPixelAt (2 * x + dx, 2 * y + dy), c, 10);
            if (! matched)
                result.differing.add ({ x, y });
        }
    return result;
}

/** The differing probes marked in red over the picture at 100 %, for the reader of a failure. */
void keep_differences (const juce::String& file, const juce::Image& one, const LayoutComparison& comparison)
{
    auto marked = one.createCopy();
    juce::Graphics g (marked);
    g.setColour (juce::Colours::red);
    for (auto p : comparison.differing)
        g.fillRect (p.x - 1, p.y - 1, 3, 3);
    auto target = gallery_folder().getChildFile (file + "_layout_differences.png");
    target.deleteFile();
    juce::FileOutputStream out (target);
    juce::PNGImageFormat().writeImageToStream (marked, out);
}

class DesignGallery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("TESSARON_OWN_DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "runs as a CTest case of its own";
    }
};

TEST (DesignGalleryTools, TheLayoutComparisonFindsAMovedBoxAndPassesADoubledPicture)
{
    // A picture at 100 % and the same scene drawn at 200 %, then once more with a box moved by
    // four pixels of the 100 % picture.
    const auto draw = [] (int scale, int box_x) {
        juce::Image image (juce::Image::RGB, 200 * scale, 100 * scale, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        g.fillAll (juce::Colour (0xff202428));
        g.setColour (juce::Colour (0xff40c0d0));
        g.fillRect (box_x, 20, 40, 30);
        g.setColour (juce::Colours::white);
        g.drawText ("TEXT", 100, 60, 60, 20, juce::Justification::centred);
        return image;
    };

    const auto same = compare_layouts (draw (1, 20), draw (2, 20), 2);
    EXPECT_GT (same.probes, 2000);
    EXPECT_EQ (same.differing.size(), 0);

    const auto moved = compare_layouts (draw (1, 20), draw (2, 24), 2);
    // Two strips of 4 x 30 px, probed every 2 px; a probe within 2 px of an edge of the picture at
    // 100 % is not in a plain area: about one column of 13 probes in each strip.
    EXPECT_GE (moved.differing.size(), 2 * 12);
}

TEST (DesignGalleryTools, TheFaultLinesAreFoundInALogAndItsOwnLinesPass)
{
    struct Case
    {
        const char* line;
        bool fault;
    };
    for (const auto& c :
         { Case { "12 Dec 2026 1:00:00.000 [ STATIC ] (-) ERROR: while parsing dynamic layout <line 12>:", true },
           Case { "[ STATIC ] (-) Did not found definition of uikit with ID='mod_item'", true },
           Case { "[ STATIC ] (-) ERROR: unknown named (float-)parameter: 'knob_size'", true },
           Case { "[ STATIC ] (-) uikit fx1_burger failed", true }, Case { "[ STATIC ] (-) UixSet failed", true },
           Case { "[ STATIC ] (-) NamedColour: 'tab_clr' not defined in the colours file' ", true },
           Case { "[ STATIC ] (-) Can't access binary image 'phi_png'", true },
           Case { "[ STATIC ] (-) Can't access binary svg 'lock_svg'", true },
           Case { "[ STATIC ] (-) Cant show: UNI_9_tab", true }, Case { "[host] (1) Shows on request: fil_tab", false },
           Case { "[host] (1) Can't save current state - failed to open /x", false }, Case { "[host] (1) TheUi ctor", false } })
        EXPECT_EQ (test::design_fault_lines (c.line).size(), c.fault ? 1 : 0) << c.line;

    EXPECT_EQ (test::design_fault_lines ("1:00:00.000 [A1] (1) UixSet failed\n1:00:01.000 [ STATIC ] (-) UixSet failed\n"),
               juce::StringArray { "UixSet failed" })
        << "each message once, without time and tag";
}

TEST_F (DesignGallery, EveryPageAtScalesOneAndTwoWithoutDesignFaultsAndWithTheSameLayout)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    test::InstalledFactorySet factory;
    test::TempFolder states;

    std::map<juce::String, StateMaker> makers;
    std::vector<Page> pages {
        { "main", "", "main" },
        { "tab_sequencer", "", "seq_tab" },
        { "tab_scan", "", "scan_tab" },
        { "tab_filter", "", "fil_tab" },
        { "tab_fx", "", "fx1_tab" },
        { "source_main_envelope", "", "MAIN_ADSR_tab" },
        { "dialog_preset", "", "preset_dialog" },
        { "dialog_save", "", "save_dialog" },
        { "dialog_file_exists", "", "file_exists_dialog" },
        { "dialog_name_alert", "", "name_alert" },
    };

    // The five universal sources as LFO, envelope, random, MIDI and keyboard; the function page on
    // the first source of the first module row's state.
    makers["sources"] = [] (TheModel& m) {
        for (int n = 1; n <= 5; ++n)
            set_plain (m, "uni" + juce::String (n) + "_type", (float) (n - 1));
    };
    for (const auto& [file, n] :
         { std::pair { "source_lfo", 1 }, std::pair { "source_envelope", 2 }, std::pair { "source_random", 3 },
           std::pair { "source_midi", 4 }, std::pair { "source_keyboard", 5 } })
        pages.push_back ({ file, "sources", "UNI_" + juce::String (n) + "_tab" });

    const auto rows = module_rows();
    ASSERT_FALSE (rows.empty());
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto state = "modules_" + juce::String ((int) r + 1);
        const auto row = rows[r];
        makers[state] = [row, first = r == 0] (TheModel& m) {
            add_modules (m, row);
            if (first)
                set_plain (m, "uni1_type", 5.0f);
        };
        pages.push_back (
            { "modules_" + juce::String ((int) r + 1) + "_" + row.joinIntoString ("_").replaceCharacters (" -/", "___"), state,
              "fx1_tab" });
    }
    pages.push_back ({ "source_function", "modules_1", "UNI_1_tab" });

    std::map<juce::String, juce::File> state_files;
    for (const auto& [state, change] : makers)
    {
        const auto chunk = make_chunk (change);
        state_files[state] = states / (state + ".state");
        ASSERT_TRUE (state_files[state].replaceWithData (chunk.getData(), chunk.getSize()));
    }

    std::map<juce::String, std::vector<Page>> by_state;
    for (const auto& page : pages)
        by_state[page.state].push_back (page);

    juce::StringArray faults;
    juce::String timings;
    const auto check_run = [&] (const GalleryRun& run, const std::vector<Page>& shown, const juce::String& what) {
        timings << what << " " << juce::String (run.seconds, 1) << " s; ";
        EXPECT_EQ (run.exit_code, 0) << what << "\n" << run.output;
        for (const auto& line : test::design_fault_lines (run.log))
            faults.addIfNotAlreadyThere (line);
        for (const auto& page : shown)
        {
            if (page.show != "main")
            {
                EXPECT_TRUE (run.log.contains ("Shows on request: " + page.show)) << what << ": " << page.show;
            }
        }
    };

    std::vector<std::unique_ptr<GalleryJob>> jobs;
    juce::StringArray names;
    for (const int scale : { 1, 2 })
        for (const auto& [state, shown] : by_state)
        {
            jobs.push_back (
                std::make_unique<GalleryJob> (state.isEmpty() ? juce::File() : state_files[state], shown, (float) scale, false));
            names.add ((state.isEmpty() ? juce::String ("default") : state) + " @" + juce::String (scale) + "x");
        }
    for (const int scale : { 1, 2 })
    {
        jobs.push_back (
            std::make_unique<GalleryJob> (juce::File(), std::vector<Page> { { "main", "", "main" } }, (float) scale, true));
        names.add ("OpenGL @" + juce::String (scale) + "x");
    }
    run_all (jobs, [&] (size_t i) {
        std::cout << "gallery run " << names[(int) i] << ": exit " << jobs[i]->run.exit_code << " after "
                  << juce::String (jobs[i]->run.seconds, 1) << " s" << std::endl;
    });

    for (size_t i = 0; i < jobs.size(); ++i)
    {
        const auto& job = *jobs[i];
        if (! job.opengl)
        {
            check_run (job.run, job.pages, names[(int) i]);
            continue;
        }
        check_run (job.run, {}, names[(int) i]);
        EXPECT_TRUE (job.run.log.contains ("[GL] created context")) << job.run.log;
        const auto picture = gallery_picture ("main_opengl", (int) job.scale);
        EXPECT_EQ (picture.getWidth(), 1080 * (int) job.scale);
    }
    // The folders go in the reverse of their making, which leaves the environment as it was.
    while (! jobs.empty())
        jobs.pop_back();

    EXPECT_TRUE (faults.isEmpty()) << "the editor's log holds design faults:\n" << faults.joinIntoString ("\n");

    for (const auto& page : pages)
    {
        SCOPED_TRACE (page.file.toStdString());
        const auto one = gallery_picture (page.file, 1);
        const auto two = gallery_picture (page.file, 2);
        ASSERT_TRUE (one.isValid() && two.isValid());
        EXPECT_EQ (one.getWidth(), 1080);
        EXPECT_EQ (one.getHeight(), 800);
        ASSERT_EQ (two.getWidth(), 2 * one.getWidth());
        ASSERT_EQ (two.getHeight(), 2 * one.getHeight());

        const auto comparison = compare_layouts (one, two, 4);
        EXPECT_GT (comparison.probes, 5000);
        // A blinking or moving part may differ between the two runs; a layout that differs shows
        // as a whole area of probes.
        EXPECT_LE (comparison.differing.size(), comparison.probes / 200)
            << comparison.differing.size() << " of " << comparison.probes << " probes differ";
        if (comparison.differing.size() > comparison.probes / 200)
            keep_differences (page.file, one, comparison);
    }

    std::cout << "gallery: " << pages.size() << " pages at two scales and the main view in OpenGL in "
              << juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1) << " s (" << timings << ")\n";
}

} // namespace

} // namespace design_gallery_test
