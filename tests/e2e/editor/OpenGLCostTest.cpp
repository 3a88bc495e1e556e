// What OpenGL drawing costs on a software rasteriser (Mesa's llvmpipe, as on this suite's
// virtual displays) against the software drawing, with a note playing: tessaron-render opens the
// bundle's editor as a host does and reads the process's processor time over the second half of
// its run. The two modes take turns, so a machine that grows busier meanwhile weighs on both.
// Runs as a CTest case with no other test beside it (e2e.OwnDisplay.OpenGLCost).

#include "support/BuildPaths.h"
#include "e2e/InstrumentFixture.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace tessaron;

namespace opengl_cost
{
namespace
{

// OpenGL on a software rasteriser against the software drawing, a note playing.
constexpr double largest_ratio = 3.0;

struct EditorRun
{
    double percent = -1.0;
    juce::String output;
    juce::Image image;
};

/** tessaron-render --editor with note 60 held, on a virtual screen of its own. */
EditorRun run_editor (bool opengl, float scale)
{
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::ScopedEnvironment software_gl { "LIBGL_ALWAYS_SOFTWARE", "1" };
    const auto png = user / "editor.png";

    const juce::StringArray args { test::x_server_run().getFullPathName(),
                                   "-screen 0 3840x2160x24",
                                   test::render_tool().getFullPathName(),
                                   test::built_bundle().getFullPathName(),
                                   "--editor",
                                   png.getFullPathName(),
                                   "--editor-seconds",
                                   "4",
                                   "--scale",
                                   juce::String (scale),
                                   "--opengl",
                                   opengl ? "on" : "off",
                                   "--editor-note",
                                   "60" };

    EditorRun run;
    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.image = juce::ImageFileFormat::loadFrom (png);

    // "idle:    13.64 % of one core over the last 2.00 s"
    const auto line = run.output.fromFirstOccurrenceOf ("idle:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    if (line.contains ("% of one core"))
        run.percent = line.upToFirstOccurrenceOf ("%", false, false).trim().getDoubleValue();
    return run;
}

/** The share of pixels whose colours lie further apart than max_step in any channel. */
double share_apart (const juce::Image& a, const juce::Image& b, int max_step)
{
    if (! a.isValid() || a.getBounds() != b.getBounds())
        return 1.0;

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    long apart = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            apart += std::abs (ca.getRed() - cb.getRed()) > max_step || std::abs (ca.getGreen() - cb.getGreen()) > max_step
                          || std::abs (ca.getBlue() - cb.getBlue()) > max_step
                       ? 1
                       : 0;
        }
    return (double) apart / ((double) a.getWidth() * a.getHeight());
}

} // namespace

TEST (OpenGLCost, WithANotePlayingOpenGLCostsAtMostThreeTimesTheSoftwareDrawingAndShowsTheSame)
{
    if (! test::on_own_display())
        GTEST_SKIP() << "runs with no other test beside it";

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE ("content scale " + juce::String (scale));
        double software = 0.0, opengl = 0.0;
        EditorRun last_software, last_opengl;

        for (int turn = 0; turn < 2; ++turn)
        {
            last_software = run_editor (false, scale);
            last_opengl = run_editor (true, scale);
            ASSERT_GE (last_software.percent, 0.0) << last_software.output;
            ASSERT_GE (last_opengl.percent, 0.0) << last_opengl.output;
            software += last_software.percent;
            opengl += last_opengl.percent;
            std::printf ("[ figure ] scale %.0f: software %.1f %%, OpenGL %.1f %% of a core\n", scale, last_software.percent,
                         last_opengl.percent);
        }

        EXPECT_LE (opengl, largest_ratio * software)
            << "OpenGL " << opengl / 2.0 << " % of a core against software " << software / 2.0 << " %\n"
            << last_opengl.output;

        // The editor as it shows at the end of the runs: the same but for what moves with the note.
        const auto apart = share_apart (last_software.image, last_opengl.image, 24);
        std::printf ("[ figure ] scale %.0f: %.2f %% of the pixels apart\n", scale, 100.0 * apart);
        EXPECT_LT (apart, 0.005) << "of the pixels apart between software and OpenGL";
    }
}

} // namespace opengl_cost
