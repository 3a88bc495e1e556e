/*
 * Tests how OGLConfigurator takes a context into use, turns one away and logs what it did, with
 * the system's driver or with a PlayedDriver whose answers the test sets. Creation runs on the GL
 * thread while a refused context is detached later on the message thread, so the tests wait for
 * the host's created sequence, pump messages, and only then check counters and flags. Some state
 * lasts for the whole process, namely the GPU report and a refused software rasteriser, so those
 * expectations depend on what ran before.
 */
#include "ui/framework/gl/GLHost.h"
#include "ui/framework/gl/GLTestSupport.h"

#include "foundation/files/Settings.h"
#include "support/MessageLoop.h"
#include "ui/framework/gl/GLSelfTest.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

using namespace juce::gl;
using test::GLHost;
using test::GLLogCapture;
using test::PlayedDriver;
using test::pump_messages;
using test::pump_until;

/** Waits until the host's context-created sequence has run `count` times in all. */
bool wait_created (GLHost& host, int count = 1)
{
    // Each poll requests a frame, so that the context's thread has a reason to run. The counter is
    // never reset here: after a second switch-on the caller has to wait for 2, since 1 is already
    // reached.
    return pump_until (
        [&] {
        host.context.triggerRepaint();
        return host.sequences_done.load() >= count;
        },
        10000);
}

// The log capture is a member, so it is in place before SetUp and the test body run and sees every
// line a host writes. A skip in SetUp keeps the body from running at all.
class Configurator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! display_offers_opengl())
            GTEST_SKIP() << "the display offers no OpenGL";
    }

    GLLogCapture log;
};

TEST_F (Configurator, TheSoftwareDriverPassesTheCheckAndTheSelfTestAndLogsTheGpuOncePerProcess)
{
    // Has to be read before the first host exists, since creating its context may write the
    // report. An earlier test in the same process may already have done so, and then no further
    // report is expected below.
    const bool logged_before = OGLConfigurator::gpu_info_logged();

    GLHost host;
    ASSERT_TRUE (wait_created (host));
    pump_messages (100);

    EXPECT_TRUE (host.configurator.supported.load());
    EXPECT_TRUE (host.configurator.is_active());
    EXPECT_FALSE (host.configurator.is_disabled());
    EXPECT_EQ (host.initialised.load(), 1);
    EXPECT_EQ (log.count ("[GL] INITIALIZING OFFSCREEN RENDERER"), 3); // the three self-test targets

    // A second context on the same configurator and one of a second editor: reported once.
    host.enable (false);
    host.enable (true);
    ASSERT_TRUE (wait_created (host, 2));
    GLHost second;
    ASSERT_TRUE (wait_created (second));
    pump_messages (100);

    // Three contexts were created by now, two of them on the first host's configurator and one on
    // the second's. The line is written once per configurator, which gives 2 and not 3.
    EXPECT_EQ (log.count ("[GL] detected supported card and driver:"), 2);
    EXPECT_EQ (log.count ("[GL] OpenGL/GPU: Vendor:  "), logged_before ? 0 : 1);
    EXPECT_EQ (log.count ("[GL] Number of draw buffers: "), logged_before ? 0 : 1);
    EXPECT_TRUE (OGLConfigurator::gpu_info_logged());
    EXPECT_TRUE (second.configurator.is_active());
}

TEST_F (Configurator, AnOldOrIncompleteDriverIsDetachedOnTheMessageThreadAndGetsNoFurtherCall)
{
    struct Case
    {
        const char* name;
        int major;
        bool vertex_arrays;
    };

    for (const auto& c : { Case { "version 2.1", 0, true }, Case { "no vertex arrays", 4, false } })
    {
        // The log keeps growing over both cases. Remembering its length lets the checks below look
        // only at what this case wrote, so a line from the first case cannot satisfy or spoil the
        // second.
        const auto before = log.text().length();

        // Declared before the host so that it outlives it: the host is destroyed first at the end
        // of each pass, and its driver is still there while the context is taken down.
        PlayedDriver driver;
        driver.major = c.major;
        driver.vertex_arrays = c.vertex_arrays;

        GLHost host (driver);
        ASSERT_TRUE (wait_created (host)) << c.name;
        // The end of the created sequence is not enough to go on, because the detach follows
        // separately on the message thread. Checking isAttached() before the close was counted
        // would be a race.
        ASSERT_TRUE (pump_until ([&] { return host.closed.load() > 0; })) << c.name;
        pump_messages (100);

        EXPECT_FALSE (host.context.isAttached()) << c.name;
        EXPECT_TRUE (host.closed_on_message_thread.load()) << c.name;
        EXPECT_FALSE (host.configurator.supported.load()) << c.name;
        EXPECT_FALSE (host.configurator.is_active()) << c.name;
        EXPECT_TRUE (host.configurator.driver_rejected()) << c.name;
        EXPECT_EQ (host.initialised.load(), 0) << c.name;
        EXPECT_EQ (host.rendered.load(), 0) << c.name;
        EXPECT_EQ (driver.later_calls.load(), 0) << c.name;

        const auto written = log.text().substring (before);
        EXPECT_TRUE (written.contains ("[GL] forcibly removed context because card/version is not supported:")) << c.name;
        EXPECT_FALSE (written.contains ("[GL] INITIALIZING OFFSCREEN RENDERER")) << c.name;
        EXPECT_FALSE (written.contains ("[GL] context DEBUG?")) << c.name;

        // Switching on again does not try the rejected driver a second time.
        host.enable (true);
        pump_messages (300);
        EXPECT_EQ (host.created.load(), 1) << c.name;
        EXPECT_FALSE (host.context.isAttached()) << c.name;
    }
}

TEST_F (Configurator, DebugOutputNeedsTheWholeExtensionName)
{
    struct Case
    {
        const char* name;
        bool indexed;
        juce::StringArray extensions;
        juce::String extension_list;
        bool enabled;
    };

    // The first two cases list extensions one by one, the others give a single string of words.
    // Both need an exact name: a plain substring search would wrongly accept "GL_KHR_debug_output"
    // and "XGL_KHR_debug".
    const Case cases[] = {
        { "indexed, exact", true, { "GL_ARB_x", "GL_KHR_debug" }, {}, true },
        { "indexed, longer name", true, { "GL_KHR_debug_output" }, {}, false },
        { "string, last word", false, {}, "GL_ARB_x GL_KHR_debug", true },
        { "string, middle word", false, {}, "GL_KHR_debug GL_ARB_x", true },
        { "string, longer name", false, {}, "GL_ARB_x GL_KHR_debug_output", false },
        { "string, name ending in it", false, {}, "GL_ARB_x XGL_KHR_debug", false },
        { "string, absent", false, {}, "GL_ARB_x", false },
    };

    test::GLTestContext gl;
    ASSERT_TRUE (gl.ready());
    PlayedDriver driver;
    OGLConfigurator configurator (gl.context, driver);

    for (const auto& c : cases)
    {
        // One driver serves all the cases, so its counter goes back to zero first; otherwise an
        // earlier match would still show in a case that must not enable anything.
        driver.debug_enabled = 0;
        driver.string_major = c.indexed ? 4 : 2;
        driver.extensions = c.extensions;
        driver.extension_list = c.extension_list;

        // run() waits for the GL thread, so the counter is final when the next line reads it.
        gl.run ([&] { configurator.enable_debug_output(); });
        EXPECT_EQ (driver.debug_enabled.load(), c.enabled ? 1 : 0) << c.name;
    }

    // The line appears once per call whether or not debug output was enabled: seven cases, seven
    // lines.
    EXPECT_EQ (log.count ("[GL] context DEBUG? NO"), (int) std::size (cases));
}

TEST_F (Configurator, ARepeatedDriverMessageIsLoggedOnce)
{
    test::GLTestContext gl;
    ASSERT_TRUE (gl.ready());

    // The random stamp makes both texts unique to this run, so the counts below cannot pick up a
    // similar message from elsewhere.
    const auto stamp = juce::String::toHexString (juce::Random().nextInt64());
    const auto warning = "repeated warning " + stamp;
    const auto error = "repeated error " + stamp;

    OGLConfigurator configurator (gl.context);
    gl.run ([&] {
        configurator.enable_debug_output();

        // Six messages go in, three of each text, and one line of each is expected. The length of
        // -1 tells OpenGL that the text ends with a null character.
        for (int frame = 0; frame < 3; ++frame)
        {
            glDebugMessageInsert (GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PERFORMANCE, 1, GL_DEBUG_SEVERITY_LOW, -1,
                                  warning.toRawUTF8());
            glDebugMessageInsert (GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_ERROR, 2, GL_DEBUG_SEVERITY_HIGH, -1,
                                  error.toRawUTF8());
        }
    });

    EXPECT_EQ (log.count ("[GL] DEBUG [PERFORMANCE] " + warning), 1);
    EXPECT_EQ (log.count ("ERROR: [GL] ERROR [ERROR] " + error), 1);
}

TEST_F (Configurator, SwitchingOnWhileRunningDetachesAndAttachesAgain)
{
    GLHost host;
    ASSERT_TRUE (wait_created (host));

    host.enable (true);
    // Checked without pumping any messages first: the old context has to be closed by the time
    // enable() returns.
    EXPECT_EQ (host.closed.load(), 1);
    ASSERT_TRUE (wait_created (host, 2));
    EXPECT_TRUE (host.configurator.is_active());
    EXPECT_EQ (host.initialised.load(), 2);
}

TEST_F (Configurator, SwitchingOffWhenNeverOnOnlyLogs)
{
    // The second argument keeps the host from switching on by itself, so the enable (false) below
    // is the first request the configurator gets.
    GLHost host (GLDriver::system(), false);
    host.enable (false);
    pump_messages (100);

    EXPECT_EQ (host.created.load(), 0);
    EXPECT_TRUE (host.configurator.is_disabled());
    EXPECT_EQ (log.count ("open_gl disabled in plugin settings - not trying to activate opengl."), 1);
    EXPECT_EQ (log.count ("[GL] Trying to activate"), 0);
}

TEST_F (Configurator, AFailedSelfTestSwitchesOpenGLOffWithoutWritingTheSetting)
{
    const auto settings_file = get_settings_file();
    const auto settings_before = settings_file.loadFileAsString();

    // Created switched off, so that the self-test can be replaced before any context exists. A
    // host that starts by itself could already have run the real one.
    GLHost host (GLDriver::system(), false);
    host.configurator.self_test = [] (juce::OpenGLContext&) { return false; };
    host.enable (true);
    ASSERT_TRUE (wait_created (host));
    // The switch-off is posted to the message thread and so may come after the created sequence
    // has ended; hence this second wait.
    ASSERT_TRUE (pump_until ([&] { return host.configurator.is_disabled(); }));
    pump_messages (100);

    EXPECT_FALSE (host.context.isAttached());
    EXPECT_FALSE (host.configurator.is_active());
    EXPECT_EQ (host.initialised.load(), 1); // the driver was fine: its objects were made, then released
    EXPECT_EQ (host.closed.load(), 1);
    EXPECT_EQ (log.count ("open_gl disabled in plugin settings - not trying to activate opengl."), 1);
    // Only this session loses OpenGL. If the failure were stored, the user's own choice would be
    // overwritten, so the file must read the same as before.
    EXPECT_EQ (settings_file.loadFileAsString(), settings_before);
}

TEST_F (Configurator, ThePostedSwitchOffOfAGoneConfiguratorDoesNothing)
{
    // Held by pointer so that it can be destroyed in the middle of the test, before the messages
    // are pumped again.
    auto host = std::make_unique<GLHost> (GLDriver::system(), false);
    host->configurator.self_test = [] (juce::OpenGLContext&) { return false; };
    host->enable (true);
    ASSERT_TRUE (wait_created (*host));

    // The switch-off is queued on the message thread; the editor goes first.
    host.reset();
    pump_messages (200);
    // There is no value to compare. The test is about the queued call being delivered without
    // reaching into the destroyed host, and a mistake there would show as a crash.
    SUCCEED();
}

/** A renderer name as the driver reports it, and whether it draws on the processor. */
struct RendererCase
{
    const char* renderer;
    bool software;
};

// Adds the renderer parameter to the Configurator fixture, so these cases share its log capture
// and its skip on displays without OpenGL.
class RendererNames : public Configurator, public ::testing::WithParamInterface<RendererCase>
{
};

// Each case runs in a process of its own: a software rasteriser turned away is remembered for
// the rest of the process.
TEST_P (RendererNames, ASoftwareRasteriserCountsAsNoOpenGLUntilTheUserChoosesIt)
{
    const auto& c = GetParam();
    PlayedDriver driver;
    driver.renderer = c.renderer;

    GLHost host (driver, false);
    // Set before enable(), since the renderer is judged while the context is being created.
    host.configurator.allow_software_renderer (false);
    host.enable (true);
    ASSERT_TRUE (wait_created (host));

    if (! c.software)
    {
        pump_messages (100);
        EXPECT_TRUE (host.configurator.is_active());
        EXPECT_EQ (host.initialised.load(), 1);
        EXPECT_FALSE (host.configurator.software_renderer_rejected());
        EXPECT_EQ (log.count ("software rasteriser"), 0);
        return;
    }

    // Turned away as a driver without OpenGL is: detached on the message thread, nothing made.
    ASSERT_TRUE (pump_until ([&] { return host.closed.load() > 0; }));
    pump_messages (100);
    EXPECT_FALSE (host.context.isAttached());
    EXPECT_FALSE (host.configurator.is_active());
    EXPECT_TRUE (host.configurator.software_renderer_rejected());
    EXPECT_EQ (host.initialised.load(), 0);
    EXPECT_EQ (host.rendered.load(), 0);
    EXPECT_TRUE (log.text().contains (
        juce::String ("software rasteriser - drawing in software (switch USE OPENGL on in the main menu to use it anyway): ")
        + c.renderer))
        << log.text();

    // A later editor of the process makes no context only to turn it away again.
    GLHost later (driver, false);
    later.configurator.allow_software_renderer (false);
    later.enable (true);
    pump_messages (300);
    EXPECT_EQ (later.created.load(), 0);
    EXPECT_FALSE (later.context.isAttached());

    // The user's choice of OpenGL takes the software rasteriser all the same.
    host.configurator.allow_software_renderer (true);
    host.enable (true);
    ASSERT_TRUE (wait_created (host, 2));
    pump_messages (100);
    EXPECT_TRUE (host.configurator.is_active());
    // Still 1 after two contexts, because the first was refused before anything was initialised
    // and only the second got that far.
    EXPECT_EQ (host.initialised.load(), 1);
}

// The Radeon name contains "LLVM" just as the llvmpipe one does, so a check for that word alone
// would turn a graphics card away. The cases are named by index because test names may hold only
// letters, digits and underscores, while these strings contain spaces and brackets.
INSTANTIATE_TEST_SUITE_P (
    Configurator, RendererNames,
    ::testing::Values (RendererCase { "llvmpipe (LLVM 15.0.6, 256 bits)", true }, RendererCase { "softpipe", true },
                       RendererCase { "Google SwiftShader", true }, RendererCase { "Software Rasterizer", true },
                       RendererCase { "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false },
                       RendererCase { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

TEST_F (Configurator, APassingSelfTestLeavesTheDefaultFramebufferBound)
{
    test::GLTestContext gl;
    ASSERT_TRUE (gl.ready());

    bool passed = false;
    // Starts at -1 so that a query that never ran cannot pass for framebuffer 0, the default one.
    GLint bound = -1;
    gl.run ([&] {
        passed = GLSelfTest (gl.context, { 1, 2, 0 }).run();
        glGetIntegerv (GL_FRAMEBUFFER_BINDING, &bound);
    });

    EXPECT_TRUE (passed);
    EXPECT_EQ (bound, 0);
}

} // namespace
} // namespace tessaron
