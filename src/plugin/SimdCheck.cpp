/*
 * Puts the build's vector needs and the CPU's best supported instruction set into text, and
 * answers whether the CPU has SSE.
 */
#include "plugin/SimdCheck.h"

namespace tessaron
{

juce::String plugin_variant_message()
{
    return juce::String ("Plugin variant expects CPU with ") + "SSE" + " using " + "4" + " floats per instruction. ";
}

juce::String cpu_simd_message()
{
    using S = juce::SystemStats;

    // Must stay ordered best first, because the loop stops at the first supported entry: a CPU
    // with AVX and SSE42 but no AVX2 reports AVX.
    const std::pair<bool, const char*> levels[] = {
        { S::hasNeon(), "NEON" },   { S::hasAVX2(), "AVX2" },   { S::hasAVX(), "AVX" },
        { S::hasSSE42(), "SSE42" }, { S::hasSSE41(), "SSE41" }, { S::hasSSSE3(), "SSSE3" },
        { S::hasSSE3(), "SSE3" },   { S::hasSSE2(), "SSE2" },
    };

    juce::String level = "unknown";

    for (const auto& [supported, name] : levels)
    {
        if (supported)
        {
            level = name;
            break;
        }
    }

    return "CPU supports SIMD with " + level + " standard.";
}

bool cpu_supports_plugin_variant()
{
    return juce::SystemStats::hasSSE();
}

} // namespace tessaron
