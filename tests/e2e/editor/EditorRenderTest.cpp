// The editor as a host shows it: tessaron-render's editor mode opens the bundle's editor in a
// window on a virtual X server of its own, runs the message loop, and saves what the X server
// shows. Software and OpenGL drawing, at host content scales 1 and 2.

#include "e2e/ColourTable.h"
#include "support/BuildPaths.h"
#include "e2e/InstrumentFixture.h"

#include <gtest/gtest.h>

#include <vector>

#include <map>

using namespace tessaron;

namespace
{

/** The colours of the embedded colour table by name, aliases followed. */
using test::read_colour_table;

struct EditorShot
{
    int exit_code = -1;
    juce::String output;
    juce::Image image;
    juce::String log;
};

/** tessaron-render --editor on a virtual screen of the given size, in a data folder of its own.
    On a quiet machine one second shows the editor in either mode; with many suites running at
    once software drawing is given two, and Mesa's software OpenGL, which makes its context and
    runs the self-test before the first GL frame, four. */
EditorShot shoot (bool opengl, float scale, const juce::String& screen)
{
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::ScopedEnvironment software_gl { "LIBGL_ALWAYS_SOFTWARE", "1" };
    const auto png = user / "editor.png";

    juce::StringArray args { test::x_server_run().getFullPathName(),
                             "-screen 0 " + screen + "x24",
                             tessaron::test::render_tool().getFullPathName(),
                             test::built_bundle().getFullPathName(),
                             "--editor",
                             png.getFullPathName(),
                             "--editor-seconds",
                             opengl ? "8" : "2",
                             "--scale",
                             juce::String (scale),
                             "--opengl",
                             opengl ? "on" : "off" };

    EditorShot shot;
    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return shot;

    shot.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    shot.exit_code = (int) process.getExitCode();
    shot.image = juce::ImageFileFormat::loadFrom (png);
    shot.log = (user / "Quorvale/Tessaron_logfile.txt").loadFileAsString();

    if (shot.image.isValid())
    {
        auto folder = tessaron::test::test_data_default().getSiblingFile ("test-artefacts").getChildFile ("e2e");
        folder.createDirectory();
        png.copyFileTo (folder.getChildFile (juce::String ("editor_") + (opengl ? "opengl" : "software") + "_scale_"
                                             + juce::String (scale) + "_" + screen + ".png"));
    }
    return shot;
}

juce::Colour prevailing_colour (const juce::Image& image, juce::Point<int> centre)
{
    std::map<juce::uint32, int> counts;
    for (int y = centre.y - 4; y <= centre.y + 4; ++y)
        for (int x = centre.x - 4; x <= centre.x + 4; ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second)
            best = it;

    return juce::Colour (best->first);
}

void expect_near (juce::Colour seen, juce::Colour wanted, const char* where)
{
    EXPECT_NEAR (seen.getRed(), wanted.getRed(), 12) << where << " " << seen.toDisplayString (true);
    EXPECT_NEAR (seen.getGreen(), wanted.getGreen(), 12) << where << " " << seen.toDisplayString (true);
    EXPECT_NEAR (seen.getBlue(), wanted.getBlue(), 12) << where << " " << seen.toDisplayString (true);
}

/** The points that do not lie on the one circle outline their bounds hold (all of them when
    they span no square). */
int count_off_one_ring (const std::vector<juce::Point<int>>& points)
{
    if (points.empty())
        return 0;
    juce::Rectangle<int> box (points.front(), points.front());
    for (auto p : points)
        box = box.getUnion ({ p.x, p.y, 1, 1 });
    if (std::abs (box.getWidth() - box.getHeight()) > 4)
        return (int) points.size();
    const auto centre = box.toFloat().getCentre();
    const auto radius = (float) box.getWidth() / 2.0f;
    int off = 0;
    for (auto p : points)
        off += std::abs (p.toFloat().getDistanceFrom (centre) - radius) > 3.0f + radius * 0.06f ? 1 : 0;
    return off;
}

void expect_the_editor (const EditorShot& shot, bool opengl, int width, int height)
{
    ASSERT_EQ (shot.exit_code, 0) << shot.output;
    ASSERT_TRUE (shot.image.isValid()) << shot.output;
    EXPECT_EQ (shot.image.getWidth(), width) << shot.output;
    EXPECT_EQ (shot.image.getHeight(), height) << shot.output;

    // The probes lie at the same places of the editor whatever size it was given.
    const auto colours = read_colour_table();
    const auto k = (float) shot.image.getWidth() / 1080.0f;
    const auto probe = [&] (int x, int y) {
        return prevailing_colour (shot.image, (juce::Point<float> ((float) x, (float) y) * k).roundToInt());
    };
    expect_near (probe (540, 6), juce::Colour (colours.at ("gradient_top")), "near the top middle");
    // Beside the placeholders' frames and texts of the bottom row.
    expect_near (probe (420, 794), juce::Colour (colours.at ("panel_back_clr")), "near the bottom");

    // Pure red is the colour of a name missing from the table, and also the record button's own
    // colour: red counts unless it lies on that one ring.
    std::vector<juce::Point<int>> red;
    for (int y = 0; y < shot.image.getHeight(); y += 2)
        for (int x = 0; x < shot.image.getWidth(); x += 2)
            if (shot.image.getPixelAt (x, y).getARGB() == 0xffff0000u)
                red.emplace_back (x, y);
    EXPECT_EQ (count_off_one_ring (red), 0);

    EXPECT_TRUE (shot.log.contains ("TheUi ctor"));
    for (const char* bad : { "UixSet failed", "uikit", "Cant parse", "not defined in the colours file" })
        EXPECT_FALSE (shot.log.contains (bad)) << bad;

    EXPECT_EQ (shot.log.contains ("[GL] created context"), opengl) << shot.log;
}

TEST (EditorRender, TheEditorShowsTheTablesBackgroundInSoftwareAndOpenGL)
{
    for (const bool opengl : { false, true })
    {
        SCOPED_TRACE (opengl ? "OpenGL" : "software");
        const auto shot = shoot (opengl, 1.0f, "1920x1080");
        expect_the_editor (shot, opengl, 1080, 800);
        EXPECT_TRUE (shot.output.contains ("first 1080 x 800")) << shot.output;
    }
}

TEST (EditorRender, AtContentScaleTwoTheWindowDoubles)
{
    for (const bool opengl : { false, true })
    {
        SCOPED_TRACE (opengl ? "OpenGL" : "software");
        expect_the_editor (shoot (opengl, 2.0f, "3840x2160"), opengl, 2160, 1600);
    }
}

// The host sets the scale after the editor's first sizing: the editor sizes itself again from
// the monitor in its own units as it goes on the screen, before its first frame, so the window
// opens at 80 % of the screen's height at the kit's ratio.
TEST (EditorRender, AtContentScaleTwoOnA1440HighScreenTheWindowKeepsToTheScreen)
{
    for (const bool opengl : { false, true })
    {
        SCOPED_TRACE (opengl ? "OpenGL" : "software");
        const auto shot = shoot (opengl, 2.0f, "2560x1440");
        expect_the_editor (shot, opengl, 1554, 1152);
        EXPECT_LE (shot.image.getHeight(), 1440 * 8 / 10);
    }
}

TEST (EditorRender, OpenGLIsSetOnlyInARedirectedDataFolder)
{
    test::ScopedEnvironment no_folder { "TESSARON_USER_DATA_DIR", "relative/folder" };
    juce::ChildProcess process;
    ASSERT_TRUE (
        process.start (juce::StringArray { tessaron::test::render_tool().getFullPathName(),
                                           test::built_bundle().getFullPathName(), "--editor", "x.png", "--opengl", "on" },
                       juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    EXPECT_EQ (process.getExitCode(), 1u);
    EXPECT_TRUE (output.contains ("TESSARON_USER_DATA_DIR")) << output;
}

} // namespace
