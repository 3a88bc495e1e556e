/*
 * Times two parsers of a serialised ValueTree, the project's BoundedTreeReader and JUCE's own
 * readFromData, on streams of the same make-up. Each benchmark builds its stream once before the
 * timed loop and reports bytes per second, so the two figures can be compared directly. The object
 * ids are random, but their text has a fixed length, so the stream's size does not change between
 * runs.
 */
#include "state/BoundedTreeReader.h"

#include <benchmark/benchmark.h>

namespace
{

// About the size of a preset: a few hundred parameters, a strip of sources, a wavetable blob.
juce::MemoryBlock preset_sized_stream()
{
    juce::ValueTree root ("qx4_Plugin");

    for (int i = 0; i < 400; ++i)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", "param_" + juce::String (i), nullptr);
        param.setProperty ("value", i * 0.01, nullptr);
        root.appendChild (param, nullptr);
    }

    juce::ValueTree parts ("PARTS");
    juce::ValueTree strip ("mod_strip");

    for (int s = 0; s < 20; ++s)
    {
        juce::ValueTree source ("LFO");
        source.setProperty ("object_id", juce::Uuid().toString(), nullptr);

        // 20 sources with 8 children each give 180 nodes. With the 400 parameters, the root,
        // PARTS, the strip and the blob's node, the reader meets 584.
        for (int d = 0; d < 8; ++d)
        {
            juce::ValueTree dyn ("DYN_PARAM");
            dyn.setProperty ("object_id", juce::Uuid().toString(), nullptr);
            dyn.setProperty ("value", d * 0.1, nullptr);
            source.appendChild (dyn, nullptr);
        }

        strip.appendChild (source, nullptr);
    }

    juce::ValueTree specific ("QX4_SPECIFIC_STATE");
    // One zeroed mebibyte, far larger than everything else in the stream, so the bytes-per-second
    // figure leans heavily on how fast a reader handles this single property.
    specific.setProperty ("QX4_WAVE_TABLE", juce::MemoryBlock (1 << 20, true), nullptr);
    parts.appendChild (strip, nullptr);
    parts.appendChild (specific, nullptr);
    root.appendChild (parts, nullptr);

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

void BM_BoundedTreeReader (benchmark::State& state)
{
    const auto data = preset_sized_stream();
    juce::String reason;

    for (auto _ : state)
        benchmark::DoNotOptimize (tessaron::BoundedTreeReader::read (data.getData(), data.getSize(), reason));

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) data.getSize());
}

void BM_FrameworkTreeReader (benchmark::State& state)
{
    const auto data = preset_sized_stream();

    // The returned tree is a temporary, so each pass also pays for freeing the nodes it has just
    // built.
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::ValueTree::readFromData (data.getData(), data.getSize()));

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) data.getSize());
}

} // namespace

BENCHMARK (BM_BoundedTreeReader)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FrameworkTreeReader)->Unit (benchmark::kMicrosecond);
