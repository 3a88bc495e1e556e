#include "engine/osc/ScanGenerator.h"
#include "params/ParamIds.h"

#include "engine/osc/ScanKernel.h"
#include "engine/osc/ScanPhaseKernel.h"
#include "engine/osc/ScanSettingsShare.h"
#include "params/ParamRegistry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The scanline's general path: its settings, the smoothers' aim, the block's plan and the
// per-sample kernel. The lane kernels are set up in ScanGeneratorLanes.cpp; the voices' shared
// reading of the settings is ScanSettingsShare.cpp.

namespace tessaron
{
namespace
{
struct NoiseShape
{
    std::array<float, 100> v;
    NoiseShape()
    {
        juce::Random r (3226748726379LL);
        for (auto& x : v)
            x = r.nextFloat() - 0.5f;
    }
};

// Built when the library loads, never on the audio thread.
const NoiseShape noise_shape_table;

float interpolate (const float* hz, const float* factor, int points, float f) noexcept
{
    if (! (f > hz[0]))
        return factor[0];
    for (int i = 1; i < points; ++i)
        if (f < hz[i])
            return factor[i - 1] + (factor[i] - factor[i - 1]) * (f - hz[i - 1]) / (hz[i] - hz[i - 1]);
    return factor[points - 1];
}
} // namespace

// The system's random source for start phases, rose offsets and the brute angle.
SharedRandom ScanGenerator::system_random { (uint64_t) juce::Random::getSystemRandom().nextInt64() };

const float* const ScanGenerator::noise_shape_values = noise_shape_table.v.data();

//==============================================================================
float ScanGenerator::nearest_simple_fraction (float v) noexcept
{
    const float a = std::abs (v);
    float best = 0.0f, bestError = -1.0f;
    for (int d = 1; d <= 7; ++d)
    {
        const float n = std::round ((float) d * a);
        const float error = std::abs (a - n / (float) d);
        if (bestError < 0.0f || error < bestError)
        {
            bestError = error;
            best = n / (float) d;
        }
    }
    return best;
}

float ScanGenerator::sync_fade (float hz) noexcept
{
    static const float f[] { 150, 300, 600, 1200, 2400 }, v[] { 1.0f, 0.8f, 0.5f, 0.2f, 0.0f };
    return interpolate (f, v, 5, hz);
}

float ScanGenerator::rose_depth (float hz) noexcept
{
    static const float f[] { 150, 300, 600, 1200, 2400, 4800 }, v[] { 1.0f, 0.95f, 0.9f, 0.7f, 0.6f, 0.5f };
    return interpolate (f, v, 6, hz);
}

float ScanGenerator::fm_depth (float hz) noexcept
{
    static const float f[] { 150, 300, 600, 1200, 2400, 4800 }, v[] { 1.0f, 0.95f, 0.9f, 0.8f, 0.4f, 0.0f };
    return interpolate (f, v, 6, hz);
}

//==============================================================================
ScanGenerator::ScanGenerator (ParamRegistry* registry, int voiceIndex, float spreadFactor)
    : voice_index (voiceIndex),
      spread_factor (spreadFactor)
{
    for (auto& s : sm)
        s.set_ramp_seconds (0.02f);

    if (registry != nullptr)
    {
        ParamLookup get (*registry);
        params = { get (param_ids::scan_x),
                   get (param_ids::smooth_x),
                   get (param_ids::scan_y),
                   get (param_ids::wrap_y),
                   get (param_ids::scan_size),
                   get (param_ids::scan_form),
                   get (param_ids::scan_circle),
                   get (param_ids::scan_angle),
                   get (param_ids::scan_fm_amt),
                   get (param_ids::scan_fm_semi),
                   get (param_ids::fm_stabilize),
                   get (param_ids::noise_amt),
                   get (param_ids::noise_frq),
                   get (param_ids::scan_square),
                   get (param_ids::scan_bio),
                   get (param_ids::rose),
                   get (param_ids::rose_stabilize),
                   get (param_ids::rose_inharmonic),
                   get (param_ids::rose_amt),
                   get (param_ids::rose_sq),
                   get (param_ids::rot),
                   get (param_ids::rot_retrig),
                   get (param_ids::angle_brute),
                   get (param_ids::reduce),
                   get (param_ids::crush_grid_mode),
                   get (param_ids::osc_sync),
                   get (param_ids::scan_pwm),
                   get (param_ids::osc_phi),
                   get (param_ids::bit8_on),
                   get (param_ids::path_on),
                   get (param_ids::path_poly),
                   get (param_ids::path_mode),
                   get (param_ids::path_rate),
                   get (param_ids::path_scale) };
        bound = get.all_found();
        jassert (bound);
        read_parameters();
    }
}

void ScanGenerator::read_parameters() noexcept
{
    if (! bound)
        return;
    bool unchanged = false;
    if (share != nullptr && share->read (voice_index, settings, share_seen, unchanged))
    {
        const float brute = params.angle_brute->get_modulated_value();
        settings_unchanged = unchanged && same_bits (brute, settings.angle_brute);
        settings.angle_brute = brute;
        return;
    }
    share_seen = 0;
    settings_unchanged = false;

    const int v = voice_index;
    const auto& p = params;
    auto& s = settings;
    auto voice = [v] (const std::shared_ptr<PluginParam>& x) { return x->get_voice_modulated_value (v); };
    // The conversions to 0..1 run only when their plain values change.
    auto to01 = [] (const std::shared_ptr<PluginParam>& x) {
        return [&x] (float plain) { return std::clamp (x->to_value01 (plain), 0.0f, 1.0f); };
    };

    s.scan_x = voice (p.scan_x);
    s.scan_y = voice (p.scan_y);
    s.smooth_x = p.smooth_x->get_bool();
    s.wrap_y = p.wrap_y->get_bool();
    s.size = voice (p.scan_size);
    s.form = voice (p.scan_form);
    s.circle = voice (p.scan_circle);
    s.angle = voice (p.scan_angle);
    s.fm_amount01 = fm_amount01_memo.get (voice (p.scan_fm_amt), to01 (p.scan_fm_amt));
    s.fm_semi = voice (p.scan_fm_semi);
    s.fm_stabilize = p.fm_stabilize->get_bool();
    s.noise_amount = voice (p.noise_amt);
    s.noise_density = voice (p.noise_frq);
    s.square = voice (p.scan_square);
    s.bio = voice (p.scan_bio);
    s.rose = voice (p.rose);
    s.rose_stabilize = p.rose_stabilize->get_bool();
    s.rose_inharmonic = p.rose_inharmonic->get_bool();
    s.rose_amount = voice (p.rose_amt);
    s.rose_shape = voice (p.rose_sq);
    s.rot = voice (p.rot);
    s.rot_retrig = p.rot_retrig->get_bool();
    s.angle_brute = p.angle_brute->get_modulated_value();
    s.reduce = voice (p.reduce);
    s.reduce01 = reduce01_memo.get (s.reduce, to01 (p.reduce));
    s.grid = p.crush_grid_mode->get_bool();
    s.sync = voice (p.osc_sync);
    s.pwm = voice (p.scan_pwm);
    s.phi = p.osc_phi->get_bool();
    s.bit8 = p.bit8_on->get_bool();
    s.path_on = p.path_on->get_bool();
    s.path_poly = p.path_poly->get_bool();
    s.path_mode = (int) voice (p.path_mode);
    s.path_rate = voice (p.path_rate);
    s.path_scale = voice (p.path_scale);
}

float ScanGenerator::fm_amount_to_plain (float v01) const noexcept
{
    const float x = std::clamp (v01, 0.0f, 1.0f);
    return bound ? params.scan_fm_amt->to_real (x) : 8.0f * x;
}

void ScanGenerator::prepare (double rate) noexcept
{
    sample_rate = rate;
    inv_rate = (float) (1.0 / rate);
    warped.prepare (rate, true);
    warped.reset();
    for (auto& s : sm)
        s.prepare (rate);
    targets_settled = false;
    aims_current = false;
    path.prepare (rate);
}

void ScanGenerator::start_note() noexcept
{
    // The start reads only what it uses here; process reads every setting with each block.
    auto& s = settings;
    taken_from = nullptr;
    settings_version = settings_version + 1;
    if (bound)
    {
        s.phi = params.osc_phi->get_bool();
        s.rot = params.rot->get_voice_modulated_value (voice_index);
        s.rot_retrig = params.rot_retrig->get_bool();
    }
    if (s.phi)
        phase = 0.0, fm_phase = 0.0f, rose_phase = 0.0f;
    else
        phase = system_random.next_float();
    rose_offset = system_random.next_float();
    if (s.rot_retrig || s.rot == 0.0f)
        rotation = 0.0f;
    // What only process reads is cleared as it first runs: a scanline its block does not play
    // yet leaves its smoothers and path untouched until it does.
    restart_pending = true;
}

void ScanGenerator::restart() noexcept
{
    restart_pending = false;
    aims_current = false;
    // The petals and the fm ratio found for the last settings still hold (they follow from
    // those alone); the petals' smoother, which jumps now, is aimed again all the same.
    petals_aim_pending = true;
    for (int i = 0; i < s_pwm; ++i)
        sm[i].set_jump();
    targets_settled = false;
    path.start_note();
    held_x = -1.0f;
}

void ScanGenerator::path_source (int i, float& x, float& y) noexcept
{
    x = path.x[i];
    y = path.y[i];
}

bool ScanGenerator::aims_unchanged (float hz) const noexcept
{
    // Settings read as the last block's were: the last aim left them as aimed_settings whenever
    // aims_current holds.
    return aims_current && same_bits (hz, aimed_hz) && same_bits (brute_value, aimed_brute)
        && (settings_unchanged || Settings::same (settings, aimed_settings));
}

namespace
{
template <typename T>
bool same_setting_value (const T& a, const T& b) noexcept
{
    if constexpr (std::is_floating_point_v<T>)
        return std::memcmp (&a, &b, sizeof (T)) == 0;
    else
        return a == b;
}

// The size a struct of these members, in this order, has: the padding the compiler adds
// between them and at the end included.
template <typename... T>
constexpr size_t settings_laid_out_size() noexcept
{
    size_t size = 0, align = 1;
    ((size = (size + alignof (T) - 1) / alignof (T) * alignof (T) + sizeof (T), align = std::max (align, alignof (T))), ...);
    return (size + align - 1) / align * align;
}

template <typename Tuple>
struct TiedSettingsSize;
template <typename... T>
struct TiedSettingsSize<std::tuple<const T&...>>
{
    static constexpr size_t value = settings_laid_out_size<T...>();
};
} // namespace

bool ScanGenerator::Settings::same (const Settings& a, const Settings& b) noexcept
{
    using Tied = decltype (std::declval<const Settings&>().fields());
    static_assert (TiedSettingsSize<Tied>::value == sizeof (Settings),
                   "fields() names every member of Settings, in the order declared");
    return std::apply (
        [&b] (const auto&... x) noexcept {
        return std::apply ([&x...] (const auto&... y) noexcept { return (same_setting_value (x, y) && ...); }, b.fields());
        },
        a.fields());
}

float ScanGenerator::aim_smoothers (float hz) noexcept
{
    const auto& s = settings;
    const bool bit8 = s.bit8, grid = s.grid, inharmonic = s.rose_inharmonic;

    // A smoother already holding exactly the value keeps it (set_target would leave it as it is):
    // a block whose targets all stay, after a settled one, is settled with the same values.
    bool retargeted = false;
    auto aim = [this, &retargeted] (int k, float x) noexcept {
        Smoother& m = sm[k];
        if (m.jump || ! (x == m.target))
        {
            m.set_target (x);
            retargeted = true;
        }
    };
    aim (s_crush, grid ? std::pow (s.reduce01, 4.0f) : s.reduce);
    aim (s_x, s.scan_x);
    aim (s_y, s.scan_y);
    aim (s_circle, s.circle);
    aim (s_angle, s.angle + brute_value);
    aim (s_noise_amount, s.noise_amount);
    aim (s_noise_density, s.noise_density);
    aim (s_bio, s.bio);
    aim (s_rot_speed, s.rot);
    aim (s_pwm, s.pwm);
    aim (s_rose_shape, s.rose_shape);

    // What depends on the pitch alone, worked out again only when it changes.
    if (! (pitch_terms_hz == hz))
    {
        pitch_terms_hz = hz;
        pitch_sync_fade = sync_fade (hz);
        pitch_rose_depth = rose_depth (hz);
        pitch_fm_depth = fm_depth (hz);
        pitch_square = 1.0f - 0.9f * std::exp (-std::exp (-0.002f * (hz - 800.0f)));
    }

    float sync = s.sync;
    if (! bit8)
        sync = (sync - 1.0f) * pitch_sync_fade + 1.0f;
    aim (s_sync, sync);

    aim (s_rose_amount, s.rose_amount * (bit8 ? 1.0f : pitch_rose_depth));

    float v = s.rose;
    if (! inharmonic)
        v = (v - 0.0625f) / 15.9375f * 16.0f;
    if (v != last_petals || s.rose_stabilize != last_rose_stabilize)
    {
        last_petals = v;
        last_rose_stabilize = s.rose_stabilize;
        petals = s.rose_stabilize ? nearest_simple_fraction (v) : v;
        petals_aim_pending = true;
    }
    if (petals_aim_pending)
    {
        petals_aim_pending = false;
        aim (s_petals, petals);
    }

    const float size = std::abs (s.size - 1.0f) <= 0.001f ? 1.0f : s.size;
    aim (s_size_bend, std::min (1.0f + s.form, 1.0f) * size);
    aim (s_size_line, std::min (1.0f - s.form, 1.0f) * size);
    aim (s_size, size);

    const float q = pitch_square * s.square;
    aim (s_square, q);
    aim (s_square_norm, q + 1.0f != 0.0f ? q / (q + 1.0f) : 0.0f);

    const float depth = fm_amount_memo.get (std::clamp (s.fm_amount01 * (bit8 ? 1.0f : pitch_fm_depth), 0.0f, 1.0f),
                                            [this] (float x) { return fm_amount_to_plain (x); });
    aim (s_fm_depth, depth);

    const float r = fm_ratio_memo.get (s.fm_semi, [] (float semi) { return std::exp2 (semi / 12.0f); });
    if (r != last_ratio || s.fm_stabilize != last_fm_stabilize)
    {
        last_ratio = r;
        last_fm_stabilize = s.fm_stabilize;
        ratio = s.fm_stabilize ? nearest_simple_fraction (r) : r;
    }
    aim (s_fm_freq, hz * ratio);

    // With every smoother settled (the usual case) each value is the same for the whole block:
    // the loop reads it as a constant rather than stepping 21 smoothers per sample.
    bool comparable = true;
    if (retargeted || ! targets_settled)
    {
        bool smoothing = false;
        for (int k = 0; k < smoother_count; ++k)
        {
            smoothing |= sm[k].is_smoothing();
            targets[k] = sm[k].get_target();
            comparable &= targets[k] == targets[k];
        }
        targets_version = targets_version + 1 == 0 ? 1 : targets_version + 1;
        targets_settled = ! smoothing;
    }

    // Only a block that leaves every smoother settled may be taken again. One that moved targets
    // without starting a ramp (a note's first block, whose smoothers jump) leaves what the same
    // aim again would leave: each smoother holds the value it would be aimed at, which it keeps
    // (but for a value not equal to itself, which the next aim would start a ramp to).
    aims_current = targets_settled && comparable;
    if (aims_current)
    {
        aimed_settings = settings;
        aimed_hz = hz;
        aimed_brute = brute_value;
        aimed_depth = depth;
    }
    return depth;
}

inline ScanBlockPlan ScanGenerator::plan_block() const noexcept
{
    // The table in ScanBlockPlan.h, row by row.
    using Kernel = ScanBlockPlan::Kernel;
    const auto& s = settings;
    ScanBlockPlan p;
    const bool bioAtZero = ! sm[s_bio].is_smoothing() && sm[s_bio].get_target() == 0.0f;
    if (s.path_on)
    {
        p.kernel = targets_settled ? Kernel::per_sample_settled : Kernel::per_sample_moving;
        p.pair_optional = bioAtZero;
        return p;
    }
    if (targets_settled)
    {
        p.kernel = Kernel::settled_lanes;
        p.phases_in_lane = true;
        // The geometry reads the fm and rose phases only where their depths are not 0.
        p.fm_and_rose_rows = targets[s_fm_depth] != 0.0f || targets[s_rose_amount] != 0.0f;
        p.pair_optional = targets[s_bio] == 0.0f;
        p.fixed_vertical = path.is_cleared();
        p.fixed_horizontal = p.fixed_vertical && s.smooth_x;
        return p;
    }
    // Moving: the phases step together by fixed increments while the frequency and the petals
    // hold still through the block (a smoother not ramping gives its target throughout); moving
    // depths may leave 0 within the block, so the lane writes every row.
    p.kernel = Kernel::moving_lanes;
    p.phases_in_lane = ! sm[s_fm_freq].is_smoothing() && (! s.rose_inharmonic || ! sm[s_petals].is_smoothing());
    p.fm_and_rose_rows = true;
    p.pair_optional = bioAtZero;
    return p;
}

bool ScanGenerator::begin_process (int n, const ScanGenerator* from) noexcept
{
    if (restart_pending)
        restart();
    const bool kept = settings_kept;
    if (kept)
    {
        // Nothing wrote the settings since the last block read them.
        settings_kept = false;
        settings_unchanged = true;
    }
    else if (from != nullptr && bound && from->bound)
    {
        // Settings taken from the same reading of the same scanline as the last block's are
        // still what this one holds: nothing else wrote them since.
        if (taken_from == from && taken_version == from->settings_version)
            settings_unchanged = true;
        else
        {
            settings = from->settings;
            settings_unchanged = false;
        }
        taken_from = from;
        taken_version = from->settings_version;
        share_seen = 0;
    }
    else
        read_parameters();
    if (kept || from == nullptr || ! (bound && from->bound))
        taken_from = nullptr;
    if (! settings_unchanged)
        settings_version = settings_version + 1;
    const auto& s = settings;
    const float hz = (float) frequency;

    double increment = sample_rate > 0.0 ? frequency / sample_rate : 0.0;
    if (increment > 1.0)
        increment -= std::floor (increment);
    if (! (increment > 0.0))
        increment = 0.0; // unset or negative frequencies hold the phase

    path.fill ({ s.path_on, s.path_poly, s.path_mode, s.path_rate, s.path_scale }, n);

    // The smoothers' targets follow from the settings, the pitch and the brute angle alone: after
    // a block that left every target where it was and every smoother settled, the same inputs
    // (bit for bit) aim them at the same values again, and the block takes the last aim as it is.
    block_depth = aims_unchanged (hz) ? aimed_depth : aim_smoothers (hz);
    block_n = std::min (n, max_block);
    block_increment = increment;
    plan = plan_block();
    stage = Stage::begun;
    if (plan.phases_in_lane)
    {
        const bool settledLanes = plan.kernel == ScanBlockPlan::Kernel::settled_lanes;
        const float f = settledLanes ? targets[s_fm_freq] : sm[s_fm_freq].get_target();
        const float np = settledLanes ? targets[s_petals] : sm[s_petals].get_target();
        // The locked rose's phase follows from each point's angle, not from steps (its row is
        // written all the same, unread, so that the phase-modulation phases are kept with it).
        lane.phase = phase, lane.increment = increment;
        lane.fm = fm_phase, lane.fm_step = f * inv_rate;
        lane.rose = rose_phase, lane.rose_step = s.rose_inharmonic ? f * inv_rate * np : 0.0f;
        lane.phases = stepped_phases;
        lane.fm_phases = plan.fm_and_rose_rows ? stepped_fm : nullptr;
        lane.rose_phases = plan.fm_and_rose_rows ? stepped_rose : nullptr;
    }
    return plan.phases_in_lane;
}

float ScanGenerator::process (float* phaseOut, float* frameOut, int n, const ScanGenerator* from) noexcept
{
    begin_process (n, from);
    return end_process (phaseOut, frameOut);
}

float ScanGenerator::end_process (float* phaseOut, float* frameOut) noexcept
{
    ScanCoordinates c;
    const float boost = end_process (c);
    scan_coordinates (c, phaseOut, frameOut, block_n);
    return boost;
}

float ScanGenerator::end_process (ScanCoordinates& c) noexcept
{
    if (stage < Stage::shaped)
        shape_block();
    return finish_process (c);
}

// What one sample of the per-sample kernel hands from step to step: the crush it read, its
// unrotated point's angle and radius, its turned angle, the fm frequency, and the rose's radius
// and weight.
struct ScanGenerator::SampleSteps
{
    float crush = 0.0f;
    float angle0 = 0.0f, radius = 0.0f;
    float theta = 0.0f;
    float fm_freq = 0.0f;
    float rose = 0.0f, rose_amount = 0.0f;
};

template <bool Settled>
inline float ScanGenerator::control (int k) noexcept
{
    if constexpr (Settled)
        return targets[k];
    else
        return sm[k].next();
}

inline float ScanGenerator::step_cycle (int i) noexcept
{
    // 1. phase
    double pd = phase + block_increment;
    bool wrapped = false;
    if (pd > 1.0)
    {
        pd -= 1.0;
        wrapped = true;
    }
    phase = pd;
    const float p = (float) pd;
    if (sine_needed)
        sine[i] = sine_of_turns (p);

    // 2. held x, taken at each cycle start
    if (held_x == -1.0f || wrapped)
    {
        float px, py;
        path_source (i, px, py);
        held_x = settings.scan_x + px;
    }
    return p;
}

template <bool Settled>
inline float ScanGenerator::scanline_position (float p) noexcept
{
    // 3. pulse width and sync
    const float w = control<Settled> (s_pwm), sy = control<Settled> (s_sync);
    float c = sy * std::min (p / (1.0f - w), 1.0f);
    c -= floor_fast (c);
    return c;
}

template <bool Settled>
inline void ScanGenerator::bend_point (float c, SampleSteps& t) noexcept
{
    // 4. bend with crushed position
    const float b = control<Settled> (s_circle), k = control<Settled> (s_crush);
    const float Q = settings.grid ? 1.00008f * 32768.0f : (1.00008f - k) * 32768.0f;
    const float u = round_fast (Q * (b + 1.0f) * c * 0.5f) / Q;

    // 5, 6. unrotated, scaled point
    float across = -b * fast_cos (u);
    float along = b * (1.0f - fast_cos (u - 0.25f)) + 2.0f * (1.0f - b) * c - 1.0f;
    across *= control<Settled> (s_size_bend);
    along *= control<Settled> (s_size_line) * 1.0019f;

    // 7. polar form
    t.crush = k;
    t.angle0 = turn_angle (along, across);
    t.radius = std::sqrt (along * along + across * across);
}

template <bool Settled>
inline void ScanGenerator::step_turn() noexcept
{
    // 8. rotation
    turn (rotation, control<Settled> (s_rot_speed) * inv_rate, inv_rate);
}

inline void ScanGenerator::step_brute() noexcept
{
    // 10. brute
    if (--brute_countdown < 0)
    {
        brute_countdown = (int) std::floor (sample_rate / 41.36526870727539);
        brute_value = settings.angle_brute * system_random.next_float();
    }
}

template <bool Settled>
inline void ScanGenerator::modulate_angle (SampleSteps& t) noexcept
{
    // 11. phase modulation
    const float m = control<Settled> (s_fm_depth), f = control<Settled> (s_fm_freq);
    fm_phase += f * inv_rate;
    fm_phase -= floor_fast (fm_phase);
    if (m != 0.0f)
        t.theta += m * fast_cos (fm_phase);
    t.fm_freq = f;
}

template <bool Settled>
inline void ScanGenerator::rose_radius (SampleSteps& t) noexcept
{
    // 12. rose
    const float z = settings.phi ? 0.0f : rose_offset;
    const float np = control<Settled> (s_petals);
    if (settings.rose_inharmonic)
    {
        rose_phase = rose_phase + t.fm_freq * inv_rate * np;
        rose_phase -= floor_fast (rose_phase);
    }
    else
        rose_phase = (z + t.angle0) * np;
    const float amount = control<Settled> (s_rose_amount), sq = control<Settled> (s_rose_shape);
    float rose = 0.0f; // without rose amount the shape does not enter the radius
    if (amount != 0.0f)
    {
        const float e = fast_cos (rose_phase);
        const float tsq = fast_tanh (sq);
        rose = tsq != 0.0f ? fast_tanh (e * sq) / tsq : e;
    }
    t.rose = rose;
    t.rose_amount = amount;
}

template <bool Settled>
inline void ScanGenerator::place_point (const SampleSteps& t, float& x, float& y) noexcept
{
    // 13, 14. direction, squared towards the axes
    float cx = fast_cos (t.theta), cy = fast_cos (t.theta - 0.25f);
    const float g = control<Settled> (s_square), h = control<Settled> (s_square_norm);
    if (g != 0.0f)
    {
        cx = (1.0f - g) * cx + fast_tanh (50.0f * g * cx) * h;
        cy = (1.0f - g) * cy + fast_tanh (50.0f * g * cy) * h;
    }

    // 15. radius
    const float R = (t.rose * t.rose_amount + (1.0f - t.rose_amount) * t.radius) * control<Settled> (s_size) * 0.5f;
    x = cx * R, y = cy * R;
}

template <bool Settled>
inline void ScanGenerator::add_noise (float& x, float& y) noexcept
{
    // 16. noise
    const float na = control<Settled> (s_noise_amount), nd = control<Settled> (s_noise_density);
    if (na != 0.0f)
    {
        const float xn = (noise_shape (std::clamp (x * nd, 0.0f, 1.0f)) * na + x) / (na + 1.0f);
        const float yn = (noise_shape (std::clamp (y * nd, 0.0f, 1.0f)) * na + y) / (na + 1.0f);
        x = xn, y = yn;
    }
}

template <bool Settled>
inline void ScanGenerator::store_sample (int i, float x, float y, float crush) noexcept
{
    // 17. path; what steps 18 - 22 need, for the second pass
    float pathX, pathY;
    path_source (i, pathX, pathY);
    auto& p = shaped;
    p.xs[i] = x;
    p.ys[i] = y;
    p.bios[i] = control<Settled> (s_bio);
    p.verticals[i] = control<Settled> (s_y) + pathY;
    p.horizontals[i] = settings.smooth_x ? control<Settled> (s_x) + pathX : held_x;
    p.crushes[i] = crush;
}

template <bool Settled>
void ScanGenerator::run_per_sample_steps() noexcept
{
    for (int i = 0; i < block_n; ++i)
    {
        SampleSteps t;
        const float p = step_cycle (i);
        bend_point<Settled> (scanline_position<Settled> (p), t);
        step_turn<Settled>();
        // 9. angle
        t.theta = t.angle0 + rotation + control<Settled> (s_angle);
        step_brute();
        modulate_angle<Settled> (t);
        rose_radius<Settled> (t);
        float x, y;
        place_point<Settled> (t, x, y);
        add_noise<Settled> (x, y);
        store_sample<Settled> (i, x, y, t.crush);
    }
}

void ScanGenerator::run_per_sample() noexcept
{
    if (plan.kernel == ScanBlockPlan::Kernel::per_sample_settled)
        run_per_sample_steps<true>();
    else
        run_per_sample_steps<false>();
}

float ScanGenerator::finish_process (ScanCoordinates& c) noexcept
{
    const auto& s = settings;
    const int n = block_n;
    const float* const fixed = targets;
    const bool settledLanes = plan.kernel == ScanBlockPlan::Kernel::settled_lanes;
    const bool movingLanes = plan.kernel == ScanBlockPlan::Kernel::moving_lanes;
    const bool pairTaken = stage == Stage::pair_taken;
    stage = Stage::done;

    // 18 - 22: the analytic pair of x blended in by bio, then the scan coordinates: the pair's
    // recursion (here or beside other scanlines' pairs); the rest, in vector lanes, is the
    // caller's pass over `c`.
    auto& p = shaped;
    if (! pairTaken && ! leave_pair_out())
    {
        if (warped.get_warp() != 0.0)
        {
            pair_bounded = pair_bounded && PipelinedHilbert::within_bound (p.xs, n);
            warped.process_block (p.xs, p.as, p.bs, n);
        }
        else
            hilbert.process_block (p.xs, p.as, p.bs, n, &pair_bounded, plan.pair_optional);
    }
    c = ScanCoordinates {};
    c.x = p.xs, c.y = p.ys, c.a = p.as, c.b = p.bs;
    // A pair weighted by 0 and not written: (1 - 0) x + 0 a is x but for the sign of a zero while
    // a is finite, and what the coordinates add next (0.5 and more) leaves no zero's sign. They
    // take the points alone (a and b pointed at them all the same).
    if (plan.pair_optional && pair_bounded)
    {
        c.a = p.xs, c.b = p.ys;
        c.without_pair = true;
    }
    // A settled block's bio and crush, where they are read, as rows that hold their targets
    // (written again only when a target changes).
    if (settledLanes)
    {
        if (! c.without_pair)
            held_row (s_bio, fixed[s_bio], n);
        if (s.grid)
            held_row (s_crush, fixed[s_crush], n);
    }
    c.bio = settledLanes || movingLanes ? moving.rows[s_bio] : p.bios;
    c.crush = settledLanes || movingLanes ? moving.rows[s_crush] : p.crushes;
    c.vertical = p.verticals, c.horizontal = p.horizontals;
    c.wrap_y = s.wrap_y, c.grid = s.grid;
    c.fixed_vertical = plan.fixed_vertical, c.fixed_horizontal = plan.fixed_horizontal;

    // The phases and the rotation carried on are wrapped as they step, sample by sample: a wrap
    // here, where the block happens to end, would round the sums after it otherwise than a block
    // ending elsewhere. The rose phase of the harmonic figure is set from the angle, not summed.
    if (! settings.rose_inharmonic)
        rose_phase -= std::floor (rose_phase);

    return boost_at (sm[s_sync].get_current());
}

float ScanGenerator::boost_at (float sync) noexcept
{
    const float octaves = sync_octaves_memo.get (std::max (sync, 1.0e-6f), [] (float x) { return std::log2 (x); });
    const float boost = octaves + std::max (settings.fm_semi / 12.0f, 0.0f) + 0.5f * block_depth;
    return std::isfinite (boost) ? boost : 0.0f;
}

float ScanGenerator::boost_ahead (int samples) noexcept
{
    // The sync's smoother stepped on as the next blocks will step it, sample by sample.
    Smoother sync = sm[s_sync];
    for (int i = 0; i < samples && sync.is_smoothing(); ++i)
        sync.next();
    return boost_at (sync.get_current());
}

} // namespace tessaron
