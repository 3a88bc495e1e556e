#include "GLHost.h"
#include "GLTestSupport.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

// Run by its own CTest case on a virtual X server started without GLX; skipped elsewhere.
TEST (NoGlx, ADisplayWithoutGlxKeepsEverythingInSoftwareWithOneLogLine)
{
    if (juce::SystemStats::getEnvironmentVariable ("TESSARON_EXPECT_NO_GLX", {}) != "1")
        GTEST_SKIP() << "needs an X server without GLX";

    test::LogCapture log;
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

} // namespace
} // namespace tessaron
