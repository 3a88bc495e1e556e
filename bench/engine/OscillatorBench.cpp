// Cost of the wavetable oscillators on 32-sample sub-blocks at 48 kHz.
#include "engine/osc/TheOsc.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

using namespace tessaron;

std::shared_ptr<TessaronWaveTable> make_table()
{
    // 64 frames morphing from sine to saw, as an imported table would.
    juce::Array<float> level0;
    // Frames are appended one after another, 64 x 2048 = 131072 samples in all, and build_levels
    // is told the frame length of 2048.
    for (int f = 0; f < 64; ++f)
        for (int i = 0; i < 2048; ++i)
        {
            const float p = (float) i / 2048.0f;
            // The saw starts at 0 like the sine, climbs towards 1, jumps to -1 at mid-frame and
            // climbs back towards 0: i = 512 gives 0.5, i = 1024 gives -1 and i = 1536 gives -0.5.
            const float saw = p < 0.5f ? 2.0f * p : 2.0f * p - 2.0f;
            // Dividing by 63 rather than 64 makes frame 0 a pure sine and frame 63 a pure saw.
            const float t = (float) f / 63.0f;
            level0.add ((1.0f - t) * std::sin (2.0f * juce::MathConstants<float>::pi * p) + t * saw);
        }
    auto t = std::make_shared<TessaronWaveTable>();
    t->build_levels (level0, 2048, 10);
    return t;
}

// The scan controls at the instrument's default values, so every stage of the scanline runs.
void set_defaults (OscBlock& b)
{
    b.settings.blur = 5.0f;
    b.settings.contrast = 5.5f;
    auto& s = b.get_scan().settings;
    s.circle = 0.5f;
    s.fm_amount01 = 0.1f / 8.0f;
    s.noise_amount = 1.0f;
    s.noise_density = 0.5f;
    s.square = 0.5f;
    s.bio = 0.5f;
    s.rose_amount = 0.5f;
    s.rose_shape = 10.5f;
    s.rot = 0.5f;
    s.angle_brute = 0.2f;
    s.reduce = 0.9995f;
    s.sync = 5.5f;
    s.pwm = 0.3f;
}

// Sets up one oscillator voice and times it. With defaults false the scan settings stay as
// constructed.
void run (benchmark::State& state, int unison, bool withOsc2, bool defaults = true)
{
    // Declared before osc, which is given its address, so the slot is destroyed after it.
    WavetableSlot slot;
    slot.publish_to_both (make_table());
    TheOsc osc (nullptr, 0, &slot);
    if (defaults)
        for (auto* b : { &osc.a, &osc.b, &osc.c })
            set_defaults (*b);
    osc.unison = unison;
    osc.osc2.settings.on = withOsc2;
    osc.osc2.settings.unison = 4;
    osc.prepare (48000.0);
    osc.set_reference (440.0f);
    osc.start_note();
    osc.set_pitch (57.0f);

    StereoBuffer io (kSubBlockSize);
    for (auto _ : state)
    {
        // Cleared on each pass so that no output of the previous iteration is left in io when the
        // oscillators run.
        std::fill (io.l, io.l + kSubBlockSize, 0.0f);
        std::fill (io.r, io.r + kSubBlockSize, 0.0f);
        osc.process (io, kSubBlockSize);
        // The second oscillator has its own call and works on the same buffer, after the main one.
        if (withOsc2)
            osc.process_osc2 (io, kSubBlockSize);
        benchmark::DoNotOptimize (io.l[0]);
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * kSubBlockSize);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * kSubBlockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OscOneBlock (benchmark::State& state)
{
    run (state, 0, false);
}
void BM_OscOneBlockScanAtRest (benchmark::State& state)
{
    // Differs from BM_OscOneBlock only in skipping set_defaults, so the gap between the two is the
    // cost of those scan settings.
    run (state, 0, false, false);
}
void BM_OscVoiceThreeBlocksAndSecondaryUnison5 (benchmark::State& state)
{
    run (state, 2, true);
}

BENCHMARK (BM_OscOneBlock);
BENCHMARK (BM_OscOneBlockScanAtRest);
BENCHMARK (BM_OscVoiceThreeBlocksAndSecondaryUnison5);

} // namespace
