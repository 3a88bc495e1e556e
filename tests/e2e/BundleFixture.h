#pragma once

#include "host/HostedPlugin.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

inline juce::File built_bundle()
{
    return juce::File (TESSARON_VST3_BUNDLE);
}

/** Loads the built bundle the way a host does; fails the test when it cannot. */
inline std::unique_ptr<host::HostedPlugin> load_bundle (double rate = 48000.0, int block = 512)
{
    juce::String error;
    auto plugin = host::HostedPlugin::load (built_bundle(), rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

} // namespace tessaron::test
