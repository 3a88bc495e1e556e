#include "ui/framework/gl/GLHost.h"
#include "ui/framework/gl/GLTestSupport.h"

#include "support/MessageLoop.h"
#include "support/TempFolder.h"
#include "plugin/TheProcessor.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/pages/TheUi.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace tessaron
{
namespace
{

using test::prevailing_colour;

// Run by its own CTest case on a virtual X server started without GLX; skipped elsewhere.
TEST (NoGlx, ADisplayWithoutGlxKeepsEverythingInSoftwareWithOneLogLine)
{
    if (juce::SystemStats::getEnvironmentVariable ("TESSARON_EXPECT_NO_GLX", {}) != "1")
        GTEST_SKIP() << "needs an X server without GLX";

    test::GLLogCapture log;
    ASSERT_FALSE (display_offers_opengl());

    test::GLHost first;
    test::GLHost second;
    test::pump_messages (300);

    for (auto* host : { &first, &second })
    {
        EXPECT_FALSE (host->context.isAttached());
        EXPECT_FALSE (host->configurator.is_active());
        EXPECT_FALSE (host->configurator.is_enabled());
        EXPECT_EQ (host->created.load(), 0);
    }

    EXPECT_EQ (log.count ("[GL]"), 1) << log.text();
    EXPECT_EQ (log.count ("[GL] the display offers no OpenGL (GLX) - drawing in software."), 1);
}

// The editor with OpenGL switched on in its settings, on a display without GLX: it opens in
// software, makes no context and paints its background on the screen.
TEST (NoGlx, TheEditorOpensInSoftwareAndPaintsItsBackground)
{
    if (juce::SystemStats::getEnvironmentVariable ("TESSARON_EXPECT_NO_GLX", {}) != "1")
        GTEST_SKIP() << "needs an X server without GLX";

    test::GLLogCapture log;
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
    processor.settings->setValue ("DISABLE_OPEN_GL", false);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* ui = dynamic_cast<TheUi*> (editor.get());
    ASSERT_NE (ui, nullptr);
    ASSERT_NE (ui->master, nullptr);
    EXPECT_FALSE (ui->opengl_disabled);

    juce::Component window;
    window.setOpaque (true);
    window.addAndMakeVisible (*editor);
    window.setBounds (60, 60, editor->getWidth(), editor->getHeight());
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (test::pump_until ([&] { return ui->master->has_painted(); }, 10000));
    test::pump_messages (800);

    EXPECT_FALSE (ui->master->context.isAttached());
    EXPECT_FALSE (ui->master->configurator.is_active());
    EXPECT_FALSE (ui->is_opengl_active());
    EXPECT_EQ (log.count ("[GL] created context"), 0) << log.text();
    EXPECT_EQ (log.count ("[GL] Trying to activate"), 0) << log.text();
    // Logged once per process: here, or by the case before in the same run.
    EXPECT_LE (log.count ("[GL] the display offers no OpenGL (GLX) - drawing in software."), 1);

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto area = peer->getBounds();
    EXPECT_EQ (area.getWidth(), 1080);
    EXPECT_EQ (area.getHeight(), 800);

    // The screen shows the first paint once the server has the picture, later on a busy machine:
    // the probes wait for their colours (up to ten seconds), then judge what the screen shows.
    const auto w = area.getWidth(), h = area.getHeight();
    const std::tuple<const char*, juce::Point<int>, const char*> probes[] = { { "top", { w / 2, 6 }, "gradient_top" },
                                                                              { "bottom", { w / 2, h - 6 }, "panel_back_clr" } };
    std::vector<juce::uint32> pixels;
    const auto close_to = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) <= 10 && std::abs (a.getGreen() - b.getGreen()) <= 10
            && std::abs (a.getBlue() - b.getBlue()) <= 10;
    };
    test::pump_until (
        [&] {
        pixels = test::grab_screen (area);
        if (pixels.size() != (size_t) w * (size_t) h)
            return false;
        for (const auto& [where, point, name] : probes)
            if (! close_to (prevailing_colour (pixels, w, point), NamedColour (name).colour()))
                return false;
        return true;
        },
        10000);
    ASSERT_EQ (pixels.size(), (size_t) area.getWidth() * (size_t) area.getHeight());
    test::save_png_argb ("editor_without_glx", area.getWidth(), area.getHeight(), pixels);

    for (const auto& [where, point, name] : probes)
    {
        const auto seen = prevailing_colour (pixels, w, point);
        const auto wanted = NamedColour (name).colour();
        EXPECT_NEAR (seen.getRed(), wanted.getRed(), 10) << where << " " << seen.toDisplayString (true);
        EXPECT_NEAR (seen.getGreen(), wanted.getGreen(), 10) << where << " " << seen.toDisplayString (true);
        EXPECT_NEAR (seen.getBlue(), wanted.getBlue(), 10) << where << " " << seen.toDisplayString (true);
    }

    window.removeChildComponent (editor.get());
    editor.reset();
}

} // namespace
} // namespace tessaron
