// A sounding voice's scan trail over the wavetable picture, as the bundle's editor shows it in a
// host's window: tessaron-render holds a note while the editor is open, once drawing in software
// and once with OpenGL, and the two pictures of the wavetable view must agree, in their colour
// too.

#include "e2e/InstrumentFixture.h"

#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "ui/framework/kit/UiKit.h"
#include "ui/pages/TheUi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tessaron;

namespace
{

/** The editor's picture of a held note, from tessaron-render in a data folder of its own with the
    factory set installed (its start patch has a wavetable; the default state's is silent). The
    tool plays a fixed number of blocks of the note and then no more, so both pictures show the
    trail and level that the same audio left behind, whatever the machine's load did to the pace
    of either run; it shoots once the window stays the same. */
juce::Image shoot_with_note (bool opengl, juce::String& output)
{
    test::InstrumentFolders folders;
    test::ScopedEnvironment software_gl { "LIBGL_ALWAYS_SOFTWARE", "1" };
    const auto png = folders.user / "trail.png";

    const juce::StringArray args { test::x_server_run().getFullPathName(),
                                   "-screen 0 1920x1080x24",
                                   tessaron::test::render_tool().getFullPathName(),
                                   test::built_bundle().getFullPathName(),
                                   "--editor",
                                   png.getFullPathName(),
                                   "--editor-seconds",
                                   opengl ? "8" : "3",
                                   "--opengl",
                                   opengl ? "on" : "off",
                                   "--editor-note",
                                   "48",
                                   "--editor-blocks",
                                   "375" };

    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};

    output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (180000))
    {
        output << "\n(gave up waiting for tessaron-render after 180 s)";
        process.kill();
        return {};
    }

    // What the instrument logged of its drawing, for a picture that lacks the trail: when the
    // context was made, its scan lines set up, and the software views left.
    const auto log = folders.user.folder.getChildFile ("Quorvale").getChildFile ("Tessaron_logfile.txt");
    juce::StringArray drawing;
    for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
        for (const char* mark : { "Trying to activate", "created context", "MESHES ADDED", "CPU Table", "in software", "INVALID",
                                  "UNSUCCESSFUL", "ERROR" })
            if (line.contains (mark))
            {
                drawing.add (line);
                break;
            }
    output << "\n(the instrument's log of its drawing)\n" << drawing.joinIntoString ("\n");

    auto folder = tessaron::test::test_data_default().getSiblingFile ("test-artefacts").getChildFile ("e2e");
    folder.createDirectory();
    png.copyFileTo (folder.getChildFile (juce::String ("scan_trail_") + (opengl ? "opengl" : "software") + ".png"));
    return juce::ImageFileFormat::loadFrom (png);
}

/** Where the shipped layout puts the wavetable view in an editor of the bundle's first size. */
juce::Rectangle<int> visualizer_area (int width, int height)
{
    test::InstrumentFolders folders;
    TheProcessor processor;
    test::pump_until ([&] { return ! processor.model->is_loading(); }, 20000);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    if (editor == nullptr)
        return {};
    editor->setSize (width, height);
    test::pump_messages (100);
    auto* c = dynamic_cast<TheUi&> (*editor).kit->find_component ("visualizer");
    return c != nullptr ? editor->getLocalArea (c, c->getLocalBounds()) : juce::Rectangle<int>();
}

/** How coloured a pixel is: its brightest channel less its darkest (the wavetable picture is
    grey, so only the trail is coloured). */
int chroma (juce::Colour c)
{
    return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) - juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
}

/** The trail as it stands out of the grey wavetable picture. The voice's path moves while it
    sounds, so the pictures are compared row by row across the trail, by their medians: how
    vivid its core is and in what hue (a grey below changes a colour's saturation, not its hue),
    how far it spreads to the sides, and where it lies. */
struct Trail
{
    int rows = 0;
    double core = 0.0;
    /** The hue of the core, in degrees. */
    double hue = 0.0;
    double spread = 0.0;
    double centre = 0.0;
    /** How far from the core the picture below is changed (tinted or shaded) by more than a
        little, against the picture 12 pixels to the side. */
    double reach = 0.0;
};

double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

Trail trail_in (const juce::Image& image, juce::Rectangle<int> area)
{
    std::vector<double> cores, hues, spreads, centres, reaches;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        int peak = 0, at = 0;
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (const int tint = chroma (c); tint > peak)
                peak = tint, at = x;
        }
        if (peak < 20)
            continue;

        double sum = 0.0, sx = 0.0, sxx = 0.0;
        for (int x = juce::jmax (area.getX(), at - 12); x <= juce::jmin (area.getRight() - 1, at + 12); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const double tint = juce::jmax (0, chroma (c) - 2);
            sum += tint;
            sx += tint * x;
            sxx += tint * x * x;
        }
        const auto differs = [] (juce::Colour a, juce::Colour b) {
            return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                               std::abs (a.getBlue() - b.getBlue()))
                 > 8;
        };
        double reach = 0.0;
        for (const int side : { -1, 1 })
        {
            const int far = at + side * 12;
            if (far < area.getX() || far >= area.getRight())
                continue;
            int d = 0;
            for (int k = 1; k < 12; ++k)
                if (differs (image.getPixelAt (at + side * k, y), image.getPixelAt (far, y)))
                    d = k;
            reach += d / 2.0;
        }
        reaches.push_back (reach);

        const double mean = sx / sum;
        cores.push_back (peak);
        hues.push_back (image.getPixelAt (at, y).getHue() * 360.0);
        spreads.push_back (std::sqrt (juce::jmax (0.0, sxx / sum - mean * mean)));
        centres.push_back (mean);
    }
    return { (int) cores.size(), median (cores), median (hues), median (spreads), median (centres), median (reaches) };
}

} // namespace

TEST (ScanTrailPicture, ASoundingVoicesTrailLooksTheSameInSoftwareAndWithOpenGL)
{
    juce::String gl_output, software_output;
    const auto gl = shoot_with_note (true, gl_output);
    const auto software = shoot_with_note (false, software_output);
    ASSERT_TRUE (gl.isValid()) << gl_output;
    ASSERT_TRUE (software.isValid()) << software_output;
    ASSERT_EQ (gl.getBounds(), software.getBounds());

    const auto area = visualizer_area (gl.getWidth(), gl.getHeight());
    ASSERT_FALSE (area.isEmpty());

    const auto a = trail_in (gl, area);
    const auto b = trail_in (software, area);
    ASSERT_GT (a.rows, 20) << "OpenGL draws the trail in its colour over the picture; the tool said:\n" << gl_output;
    ASSERT_GT (b.rows, 20) << "software draws it too; the tool said:\n" << software_output;

    EXPECT_NEAR (b.core, a.core, a.core * 0.25) << "as vivid a core";
    EXPECT_NEAR (b.hue, a.hue, 20.0) << "in the same colour";
    EXPECT_NEAR (b.spread, a.spread, juce::jmax (0.75, a.spread * 0.3)) << "as wide";
    EXPECT_NEAR (b.centre, a.centre, 3.0) << "in the same place";
    EXPECT_NEAR (b.reach, a.reach, 1.5) << "its glow reaching as far";
}
