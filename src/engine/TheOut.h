#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/core/Smoother.h"
#include "dsp/shaping/SwitchableStage.h"
#include "dsp/dynamics/Compressor.h"
#include "dsp/filters/DCBlocker.h"
#include "dsp/dynamics/OTT2.h"
#include "dsp/dynamics/PeakMeter.h"
#include "dsp/dynamics/SnappyLimiter.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tessaron
{

class ParamRegistry;
class PluginParam;

// The master output section: optional -6 dB trim, DC blockers, multiband compressor,
// compressor, master gain into a soft clipper, optional limiter, invalid-sample guard and
// meters. Runs in place on the instrument's stereo sum, one sub-block at a time.
class TheOut
{
public:
    // The section's parameter values; read every block when bound to a registry.
    struct Settings
    {
        float master_gain = 0.0f; // dB
        bool minus_6db = false;
        bool limiter_on = true;
        float out_comp = 0.0f;
        float out_ott = 0.0f;
    };

    // Counters start far past the indicator's window.
    static constexpr std::int64_t counter_start = 100000;
    static constexpr std::int64_t indicator_window = 10000;

    // Without a registry the caller fills `settings`.
    explicit TheOut (ParamRegistry* registry = nullptr);
    TheOut (const TheOut&) = delete;
    TheOut& operator= (const TheOut&) = delete;

    void prepare (double rate);
    /** `grid_phase`: where the call starts in the instance's 32-sample grid cell. The multiband
        amount moves once per cell, at its start, however the host's blocks cut the cells. */
    void process (StereoBuffer& io, int n, int grid_phase = 0) noexcept;
    /** The instance rested through `samples` samples of silence: the indicator counters and the
        ramps move on as that much rendered silence would have moved them. */
    void skip (std::int64_t samples) noexcept;
    void reset() noexcept;

    int get_latency_samples() const noexcept;
    // 2 just after clipping, 1 just after the limiter acted, else 0.
    int get_indicator() const noexcept;

    void read_parameters() noexcept;

    /** Off, every stage takes its whole path on every sample, however quiet or settled: what
        the paths that skip the work a block's levels and settings make moot are held to. */
    void set_shortcuts (bool on) noexcept;

    // Within +-1 unchanged, bending to +-5/3 at +-2; not a number gives 0.
    static float soft_clip (float x) noexcept;

    Settings settings;

    std::shared_ptr<PeakMeter> left_meter = PeakMeter::make (0.03f), right_meter = PeakMeter::make (0.03f);
    std::shared_ptr<SnappyLimiter> limiter;
    std::shared_ptr<Compressor> compressor;
    std::shared_ptr<OTT2> multiband;

    std::atomic<std::int64_t> clip_counter { counter_start };
    std::atomic<std::int64_t> limiter_counter { counter_start };

private:
    struct Params
    {
        std::shared_ptr<PluginParam> master_gain, minus_6db, limiter_on, out_comp, out_ott;
    };

    double sample_rate = -1.0;
    bool shortcuts = true;
    DCBlocker dc_left { 0.9999f }, dc_right { 0.9999f };
    Params params;
    bool bound = false;
    Smoother gain_smoother { 0.02f };
    std::shared_ptr<Gainer> early_trim = std::make_shared<Gainer>(), late_trim = std::make_shared<Gainer>();
    SwitchableStage early_trim_switch, late_trim_switch, limiter_switch;
    Smoother ott_amount { 0.02f };
    // False until the multiband amount has been taken after a prepare or reset.
    bool ott_taken = false;
    // Samples past the current one that the amount's ramp has already stepped over (the rest of
    // the cell, stepped at its start): each sample steps it once.
    int ott_ahead = 0;
};

} // namespace tessaron
