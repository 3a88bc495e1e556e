#pragma once

#include "foundation/app/TheLog.h"
#include "support/TempFolder.h"
#include "ui/framework/kit/ColourRegistry.h"

#include <gtest/gtest.h>

#include <memory>

namespace tessaron::test
{

/** The registry holding exactly the given colours text, in normal mode. */
inline void set_colours (const juce::String& text)
{
    ColourRegistry::clear();
    ColourRegistry::set_high_contrast (false);
    juce::MemoryInputStream input (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    ColourRegistry::parse_colours (input);
}

/** A log of the test's own: the error lines of no instance written while it lives. */
struct CapturedLog
{
    CapturedLog()
        : logger (std::make_unique<TheLog> (folder / "log.txt", "test host"))
    {
    }

    juce::StringArray static_errors() const
    {
        juce::StringArray lines, errors;
        lines.addLines ((folder / "log.txt").loadFileAsString());

        for (const auto& line : lines)
            if (line.contains (" [ STATIC ] (-) ERROR: "))
                errors.add (line.fromFirstOccurrenceOf (" [ STATIC ] (-) ERROR: ", false, false));

        return errors;
    }

    TempFolder folder;
    std::unique_ptr<TheLog> logger;
};

/** Where a test keeps the pictures it paints: under the test-data root, named after the test. */
inline juce::File artefact_file (const juce::String& name)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("TESSARON_TEST_DATA_ROOT", {});
    const auto base = root.isNotEmpty() ? juce::File (root) : juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto folder = base.getChildFile ("artefacts")
                            .getChildFile ("ui")
                            .getChildFile (juce::String (info->test_suite_name()) + "." + info->name());
    folder.createDirectory();
    return folder.getChildFile (name + ".png");
}

inline void keep_case_artefact (const juce::Image& image, const juce::String& name)
{
    const auto file = artefact_file (name);
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace tessaron::test
