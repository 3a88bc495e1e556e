#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace tessaron::test
{

/** A fresh, empty folder of the test's own under the test-data root, removed afterwards. */
struct TempFolder
{
    TempFolder()
    {
        auto root = juce::SystemStats::getEnvironmentVariable ("TESSARON_TEST_DATA_ROOT", {});
        const auto base = root.isNotEmpty() ? juce::File (root) : juce::File::getSpecialLocation (juce::File::tempDirectory);
        folder = base.getNonexistentChildFile ("t" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {},
                                               false);
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    juce::File operator/ (const juce::String& relative) const { return folder.getChildFile (relative); }

    juce::File folder;
};

/** Points an environment variable elsewhere for the life of the object. */
struct ScopedEnvironment
{
    ScopedEnvironment (const char* variable, const juce::String& value)
        : name (variable)
    {
        if (const char* old = std::getenv (variable))
            previous = old, had_value = true;

        ::setenv (variable, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironment()
    {
        if (had_value)
            ::setenv (name, previous.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    const char* name;
    juce::String previous;
    bool had_value = false;
};

} // namespace tessaron::test
