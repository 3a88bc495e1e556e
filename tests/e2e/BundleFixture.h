#pragma once

#include "host/HostedPlugin.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessaron::test
{

/** Loads the built bundle the way a host does; fails the test when it cannot. */
inline std::unique_ptr<host::HostedPlugin> load_bundle (double rate = 48000.0, int block = 512)
{
    juce::String error;
    auto plugin = host::HostedPlugin::load (built_bundle(), rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

/** The instance's parameter whose name is the given one; nullptr when none is. */
inline juce::AudioProcessorParameter* find_by_name (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;
    return nullptr;
}

/** Whether every sample of every channel is a finite number. */
inline bool all_finite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

} // namespace tessaron::test
