#pragma once

#include "dsp/core/BlockLanes.h"
#include "dsp/core/FastMath.h"
#include "dsp/filters/HilbertTransformer.h"
#include "dsp/filters/WarpedHilbert.h"
#include "dsp/core/LastResult.h"
#include "dsp/shaping/Waveshapers.h"
#include "dsp/core/Smoother.h"
#include "engine/osc/ScanBlockPlan.h"
#include "engine/osc/ScanKernel.h"
#include "engine/osc/ScanPath.h"
#include "engine/osc/ScanPhaseKernel.h"
#include "engine/osc/SharedRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <tuple>
#include <type_traits>

namespace tessaron
{

class ParamRegistry;
class PluginParam;
class ScanSettingsShare;

// Turns an oscillator's phase into a path across the wavetable surface: for every sample a
// point (phase coordinate, frame coordinate) in 0..1, moved, bent, rotated, modulated and folded
// by the scan controls. One per oscillator block and voice; audio thread only.
class ScanGenerator
{
public:
    static constexpr int sine_buffer_size = 2000;
    static constexpr int smoother_count = 21;
    static constexpr int max_block = 32;

    // The scan parameters as read for the voice once per block (plain values unless named 01).
    // Without a registry the caller fills them; the defaults leave the scanline at rest.
    struct Settings
    {
        float scan_x = 0.0f, scan_y = 0.0f;
        bool smooth_x = true, wrap_y = false;
        float size = 1.0f, form = 0.0f, circle = 0.0f, angle = 0.0f;
        float fm_amount01 = 0.0f, fm_semi = 0.0f;
        bool fm_stabilize = true;
        float noise_amount = 0.0f, noise_density = 0.5f;
        float square = 0.0f, bio = 0.0f;
        float rose = 2.0f, rose_amount = 0.0f, rose_shape = 10.5f;
        bool rose_stabilize = true, rose_inharmonic = true;
        float rot = 0.0f;
        bool rot_retrig = true;
        float angle_brute = 0.0f; // mono value
        float reduce = 0.0f, reduce01 = 0.0f;
        bool grid = false;
        float sync = 1.0f, pwm = 0.0f;
        bool phi = false, bit8 = false;
        bool path_on = false, path_poly = false;
        int path_mode = 1;
        float path_rate = 0.0f, path_scale = 0.0f;

        // Every field, in the order declared: what two readings are compared by. The bytes
        // between the flags and the floats are padding that no reading writes.
        auto fields() const noexcept
        {
            return std::tie (scan_x, scan_y, smooth_x, wrap_y, size, form, circle, angle, fm_amount01, fm_semi, fm_stabilize,
                             noise_amount, noise_density, square, bio, rose, rose_amount, rose_shape, rose_stabilize,
                             rose_inharmonic, rot, rot_retrig, angle_brute, reduce, reduce01, grid, sync, pwm, phi, bit8, path_on,
                             path_poly, path_mode, path_rate, path_scale);
        }

        /** Whether two readings hold the same values, bit for bit (a float of other bits, -0 or
            another NaN, may aim a smoother elsewhere); the padding is not looked at. */
        static bool same (const Settings& a, const Settings& b) noexcept;
    };

    static_assert (std::is_trivially_copyable_v<Settings>, "settings are copied as a whole between scanlines");

    ScanGenerator (ParamRegistry* registry = nullptr, int voiceIndex = -1, float spreadFactor = 0.0f);

    void prepare (double rate) noexcept;
    void start_note() noexcept;
    /** What a note start leaves running on into the next note (the rotation, and the fm and rose
        phases when the phase is not restarted) starts again from 0, as on a scanline that never
        played: for a voice after a change of the whole sound. */
    void forget_run_on() noexcept { rotation = 0.0f, fm_phase = 0.0f, rose_phase = 0.0f; }
    void set_frequency (double hz) noexcept { frequency = hz; }

    // The synth's path for the current block (one x and one y per sample), or null for none.
    void set_global_path (const float* x, const float* y) noexcept { path.set_global (x, y); }
    // The published path the voice's own reader plays.
    void set_path_slot (PathSlot* slot) noexcept { path.reader.set_source (slot); }

    // Fills n (at most max_block) phase and frame coordinates and the sine buffer; returns the level
    // boost in octaves: how much the scanline multiplies the harmonic content.
    // `from`, when given, read its settings for this block at the same moment: another scanline of
    // the voice, whose reading gives the same values, so this one takes them in place of reading.
    float process (float* phaseOut, float* frameOut, int n, const ScanGenerator* from = nullptr) noexcept;
    // process in two steps around the phase recursion, so that a synthesiser can step several
    // scanlines' phases side by side: begin_process reads the settings and aims the smoothers, and
    // says whether the block's phases are stepped alone (true: take_phase_lane() may hand them to
    // step_scan_phases before end_process); end_process fills the block as process does.
    bool begin_process (int n, const ScanGenerator* from = nullptr) noexcept;
    float end_process (float* phaseOut, float* frameOut) noexcept;
    // end_process without its last pass: `c` receives what the block's coordinates are computed
    // from (scan_coordinates (c, phaseOut, frameOut, n) gives what end_process writes; the arrays
    // it points at hold until the next begin_process), for a caller that takes them in a pass of
    // its own.
    float end_process (ScanCoordinates& c) noexcept;
    // end_process in two steps around the analytic pair's recursion, so that a synthesiser can run
    // several scanlines' pairs side by side: shape_block computes the block's points up to the
    // pair's input; take_pair_block then hands the pair's block to the caller, who runs it
    // (PipelinedHilbert::process_blocks) before end_process, which goes on from there.
    void shape_block() noexcept
    {
        switch (plan.kernel)
        {
            case ScanBlockPlan::Kernel::settled_lanes: run_settled_in_lanes(); break;
            case ScanBlockPlan::Kernel::moving_lanes: run_moving_in_lanes(); break;
            case ScanBlockPlan::Kernel::per_sample_settled:
            case ScanBlockPlan::Kernel::per_sample_moving: run_per_sample(); break;
        }
        stage = Stage::shaped;
    }
    // False when the block leaves the pair out (its weight stands at 0 throughout) or runs it warped
    // (at a rate other than 48 kHz, in finish_process): the caller then runs nothing for it.
    bool take_pair_block (PipelinedHilbert::Block& pair) noexcept
    {
        if (warped.get_warp() != 0.0)
            return false;
        if (leave_pair_out())
            return false;
        stage = Stage::pair_taken;
        pair = { &hilbert, shaped.xs, shaped.as, shaped.bs, &pair_bounded, plan.pair_optional };
        return true;
    }
    // At a rate other than 48 kHz, take_pair_block's counterpart for the warped pair: hands the
    // block's network and arrays to the caller, who runs them with other scanlines'
    // (WarpedHilbert::process_blocks) before end_process. False when the block
    // leaves the pair out or runs it pipelined (at 48 kHz).
    bool take_warped_pair (WarpedHilbert::Block& pair) noexcept
    {
        if (warped.get_warp() == 0.0 || leave_pair_out())
            return false;
        stage = Stage::pair_taken;
        pair_bounded = pair_bounded && PipelinedHilbert::within_bound (shaped.xs, block_n);
        pair = { &warped, shaped.xs, shaped.as, shaped.bs };
        return true;
    }
    // The begun block's phase steps, for the caller to step (step_scan_phases) before end_process;
    // end_process then takes their results as they are. Only after begin_process returned true.
    ScanPhaseLane* take_phase_lane() noexcept
    {
        stage = Stage::phases_stepped;
        return &lane;
    }
    // The level boost end_process returned, as it will stand `samples` samples after the finished
    // block, with the block's settings held: the sync's ramp run on.
    float boost_ahead (int samples) noexcept;
    // The begun block's plan: which kernel computes it, and what it may leave out.
    const ScanBlockPlan& block_plan() const noexcept { return plan; }
    // The next process plays at the same moment as the last: it keeps the settings that one read.
    void keep_settings() noexcept { settings_kept = true; }

    void read_parameters() noexcept;
    // The synthesiser's reading of the scan settings its voices share; none: each reads alone.
    void set_share (ScanSettingsShare* s) noexcept { share = s; }

    const float* get_sine() const noexcept { return sine; }
    // Whether process fills the sine buffer; a caller that reads no sine turns it off.
    void set_sine_needed (bool needed) noexcept { sine_needed = needed; }
    double get_phase() const noexcept { return phase; }
    float get_rotation() const noexcept { return rotation; }
    float get_ratio() const noexcept { return ratio; }
    float get_petals() const noexcept { return petals; }

    Settings settings;
    // The recorded path's offsets, one block at a time.
    ScanPath path;

    // The polynomial cosine of t turns (peak 0.9975).
    static float fast_cos (float t) noexcept
    {
        const float a = std::abs (t);
        const float s = a - floor_fast (a) - 0.5f;
        const float q = s * s;
        return -(((59.87f - 55.9f * q) * q - 19.45375f) * q + 0.9975f);
    }

    // The rotation stepped by rs turns a sample; at speed 0 a started turn completes at one turn
    // per second.
    static void turn (float& rotation, float rs, float inv_rate) noexcept
    {
        rotation += rs;
        if (rs == 0.0f && rotation > 0.0f)
        {
            rotation += inv_rate;
            if (rotation > 1.0f)
                rotation = 0.0f;
        }
        rotation -= floor_fast (rotation);
    }

    // Angle of (a, b) from the a axis towards the b axis, in turns, 0..1.
    static float turn_angle (float a, float b) noexcept
    {
        const float aa = std::abs (a), ab = std::abs (b);
        if (aa == 0.0f && ab == 0.0f)
            return 0.0f;
        const float m = std::min (aa, ab) / std::max (aa, ab);
        const float q = m * m;
        float w = m * (1.0f + q * (-0.32762277f + q * (0.15931422f - 0.046496473f * q))) * 0.15915494f;
        if (ab > aa)
            w = 0.25f - w;
        if (a < 0.0f)
            w = 0.5f - w;
        if (b < 0.0f)
            w = 1.0f - w;
        return w;
    }

    // The nearest n/d with d up to 7; never negative.
    static float nearest_simple_fraction (float v) noexcept;
    // The tables of frequency to factor.
    static float sync_fade (float hz) noexcept;
    static float rose_depth (float hz) noexcept;
    static float fm_depth (float hz) noexcept;
    // Entries of the noise shape, in -0.5..0.5, linearly interpolated over 0..1.
    static float noise_shape (float x) noexcept
    {
        const float p = std::clamp (x, 0.0f, 1.0f) * 99.0f;
        const int i = std::min ((int) p, 98);
        const float t = p - (float) i;
        return noise_shape_values[i] + t * (noise_shape_values[i + 1] - noise_shape_values[i]);
    }

    static const float* const noise_shape_values;

private:
    // The smoothers, one per control, by index.
    enum Control {
        s_x,
        s_y,
        s_size_bend,
        s_size_line,
        s_size,
        s_circle,
        s_angle,
        s_fm_depth,
        s_fm_freq,
        s_noise_amount,
        s_noise_density,
        s_square,
        s_square_norm,
        s_bio,
        s_petals,
        s_rose_amount,
        s_rose_shape,
        s_rot_speed,
        s_crush,
        s_sync,
        s_pwm
    };

    // The system's random source for start phases, rose offsets and the brute angle.
    static SharedRandom system_random;

    struct Params
    {
        std::shared_ptr<PluginParam> scan_x, smooth_x, scan_y, wrap_y, scan_size, scan_form, scan_circle, scan_angle, scan_fm_amt,
            scan_fm_semi, fm_stabilize, noise_amt, noise_frq, scan_square, scan_bio, rose, rose_stabilize, rose_inharmonic,
            rose_amt, rose_sq, rot, rot_retrig, angle_brute, reduce, crush_grid_mode, osc_sync, scan_pwm, osc_phi, bit8_on,
            path_on, path_poly, path_mode, path_rate, path_scale;
    };

    float fm_amount_to_plain (float v01) const noexcept;
    // Aims the smoothers at the block's settings and pitch; returns the phase-modulation depth.
    float aim_smoothers (float hz) noexcept;
    // Whether the last aim was at exactly these inputs and left every smoother settled.
    bool aims_unchanged (float hz) const noexcept;
    static bool same_bits (float a, float b) noexcept
    {
        uint32_t x, y;
        std::memcpy (&x, &a, sizeof x);
        std::memcpy (&y, &b, sizeof y);
        return x == y;
    }
    // The begun block's plan, from its settings and its smoothers as aimed (the table in
    // ScanBlockPlan.h).
    ScanBlockPlan plan_block() const noexcept;
    // The kernels of the plan (the lanes' in ScanGeneratorLanes.cpp): each fills the shaped
    // block's noisy points (xs, ys) and what the coordinates add to them.
    void run_per_sample() noexcept;
    // The per-sample kernel's steps, in the order each sample takes them (numbered as the
    // geometry's steps; 18 - 22 are finish_process's). `Settled` reads each control as its
    // target, else steps its smoother: every control is read once a sample, whichever branch
    // the sample takes (x only where it is smoothed).
    struct SampleSteps;
    template <bool Settled>
    void run_per_sample_steps() noexcept;
    template <bool Settled>
    float control (int k) noexcept;
    // 1, 2: the cycle's phase stepped (its sine written) and the held x taken at a cycle start;
    // returns the phase.
    float step_cycle (int i) noexcept;
    // 3: the position along the scanline, for pulse width and sync.
    template <bool Settled>
    float scanline_position (float p) noexcept;
    // 4 - 7: the point bent at the crushed position, scaled, in polar form.
    template <bool Settled>
    void bend_point (float c, SampleSteps& t) noexcept;
    // 8, 10: the rotation and the brute angle's countdown stepped.
    template <bool Settled>
    void step_turn() noexcept;
    void step_brute() noexcept;
    // 11: the fm phase stepped, the angle modulated by it.
    template <bool Settled>
    void modulate_angle (SampleSteps& t) noexcept;
    // 12: the rose phase stepped or set from the angle, and the rose's radius.
    template <bool Settled>
    void rose_radius (SampleSteps& t) noexcept;
    // 13 - 15: the direction squared towards the axes, and the point at the blended radius.
    template <bool Settled>
    void place_point (const SampleSteps& t, float& x, float& y) noexcept;
    // 16: the noise.
    template <bool Settled>
    void add_noise (float& x, float& y) noexcept;
    // 17: the path's offsets added, and the sample written into the shaped block.
    template <bool Settled>
    void store_sample (int i, float x, float y, float crush) noexcept;
    // A block whose controls are all settled, its geometry computed in vector lanes.
    void run_settled_in_lanes() noexcept;
    // The settled geometry's controls from the targets `fixed` and the settings.
    void set_up_settled_geometry (const float* fixed) noexcept;
    // A block whose smoothers ramp (the path off): each control stepped over
    // the block, the recursions in scalar passes, the geometry in vector lanes.
    void run_moving_in_lanes() noexcept;
    // Of both lane kernels: the phases the lane stepped (here unless the caller stepped them), the
    // held x taken at each cycle start (horizontals written unless smoothX), and the sines of the
    // block's phases.
    uint32_t take_lane_phases (int n) noexcept;
    void take_held_x (int n, bool smoothX, uint32_t wraps, float* horizontals) noexcept;
    void fill_sines (int n) noexcept;
    void count_down_brute (int n) noexcept;
    // The rotation over a block at a fixed speed (rs turns a sample); true when it holds one value,
    // which is then written into rotations only with fillFixed.
    bool step_rotation (int n, float rs, float* rotations, bool fillFixed = true) noexcept;
    void path_source (int i, float& x, float& y) noexcept;
    float finish_process (ScanCoordinates& c) noexcept;
    // The level boost for a sync factor, with the block's fm ratio and depth.
    float boost_at (float sync) noexcept;
    // The note start's clearing of the state process alone reads.
    void restart() noexcept;
    // Whether the shaped block leaves the analytic pair out: its weight stands at 0 throughout and
    // its outputs are finite, so that nothing reads them. The pair's memory then rests (is not
    // stepped); a block that reads the pair again after a rest starts it from a cleared memory,
    // as built, rather than from what it held when it began to rest: its weight comes back from 0
    // along the smoother's ramp, so the cleared pair joins without a step.
    bool leave_pair_out() noexcept
    {
        if (plan.pair_optional && pair_bounded)
        {
            pair_resting = true;
            return true;
        }
        if (pair_resting)
        {
            hilbert.reset();
            warped.reset();
            pair_resting = false;
            pair_bounded = true;
        }
        return false;
    }

    int voice_index;
    float spread_factor;
    Params params;
    bool bound = false;
    ScanSettingsShare* share = nullptr;
    // The share's reading the settings were last copied from (0: none, or written otherwise
    // since), and whether this block's reading left them as the last block's.
    uint32_t share_seen = 0;
    bool settings_unchanged = false;
    // Counts the blocks whose settings may differ from the block's before; and the scanline this
    // one last took its settings from, at which of its counts (none: read or written otherwise).
    uint32_t settings_version = 0;
    const ScanGenerator* taken_from = nullptr;
    uint32_t taken_version = 0;

    bool restart_pending = false, settings_kept = false;
    double phase = 0.0, frequency = -1.0, sample_rate = -1.0;
    float inv_rate = 0.0f;
    float fm_phase = 0.0f, last_ratio = -1.0f, ratio = -1.0f;
    bool last_fm_stabilize = false;
    float rose_phase = 0.0f, rose_offset = 0.0f, last_petals = -1.0f, petals = -1.0f;
    bool last_rose_stabilize = false, petals_aim_pending = true;
    float rotation = 0.0f;
    float held_x = -1.0f;
    float brute_value = 0.0f;
    int brute_countdown = -1;
    float sine[sine_buffer_size] {};
    bool sine_needed = true;
    PipelinedHilbert hilbert;
    // The pair at a rate other than 48 kHz, its band held in Hz: the network's phase at a note's
    // partials, and with it the shape of the path bio blends in, stays what it is at 48 kHz (the
    // pair in samples turns a bass note's path otherwise at each rate). At 48 kHz it is not run.
    WarpedHilbert warped;
    // Whether the pair has taken only inputs within PipelinedHilbert::input_bound since its memory
    // was cleared (as built, or after a rest), so that its outputs are finite; a NaN or an
    // infinity taken stays in its memory (a pair that holds one never rests).
    bool pair_bounded = true;
    // The pair's memory was left unstepped through a block (leave_pair_out).
    bool pair_resting = false;

    // The begun block (begin_process to end_process): its length, phase increment and phase-
    // modulation depth, its plan, and how far it has gone.
    int block_n = 0;
    double block_increment = 0.0;
    float block_depth = 0.0f;
    ScanBlockPlan plan;
    enum class Stage : uint8_t {
        done, // end_process finished the block (or none began)
        begun,
        phases_stepped, // the caller stepped the lane's phases
        shaped,
        pair_taken // the caller runs the analytic pair's block
    };
    Stage stage = Stage::done;
    ScanPhaseLane lane;
    float stepped_phases[max_block] {}, stepped_fm[max_block] {}, stepped_rose[max_block] {};
    // The shaped block (shape_block to end_process): the noisy points, what the coordinates add to
    // them, bio and crush per sample (written by the per-sample kernels; the lanes read the
    // controls' rows), and the analytic pair of the points' x.
    struct Shaped
    {
        float xs[max_block] {}, ys[max_block] {}, bios[max_block] {}, verticals[max_block] {}, horizontals[max_block] {},
            crushes[max_block] {}, as[max_block] {}, bs[max_block] {};
    };
    Shaped shaped;
    // A lane block's controls, a row per smoother (a moving block's, and a settled block's bio and
    // crush); a row whose smoother held still holds its value in its first `held` entries (0: a
    // ramp's values).
    struct MovingControls
    {
        float rows[smoother_count][max_block] {};
        float value[smoother_count] {};
        int held[smoother_count] {};
    };
    MovingControls moving;
    // Control k's row holding v through n samples: written again only when it holds another value
    // or fewer entries.
    const float* held_row (int k, float v, int n) noexcept
    {
        if (moving.held[k] < n || ! same_bits (moving.value[k], v))
        {
            fill_block (moving.rows[k], n, v);
            moving.value[k] = v;
            moving.held[k] = n;
        }
        return moving.rows[k];
    }

    Smoother sm[smoother_count];
    // The smoothers' targets as the last block took them, and whether none was ramping then;
    // counts the times they were taken (never 0).
    float targets[smoother_count] {};
    bool targets_settled = false;
    uint32_t targets_version = 1;
    // The settled geometry's controls, as set up from the targets at targets_version
    // settled_geometry_version (0: never).
    ScanGeometry settled_geometry;
    uint32_t settled_geometry_version = 0;
    // The inputs of the last aim that changed nothing, and its phase-modulation depth.
    bool aims_current = false;
    Settings aimed_settings;
    float aimed_hz = 0.0f, aimed_brute = 0.0f, aimed_depth = 0.0f;

    // A settled straight line's directions (scan_flat_directions) for the rotation and angle
    // they were worked out for.
    float flat_directions[4] {};
    float flat_rotation = 0.0f, flat_angle = 0.0f;
    bool flat_directions_valid = false;
    // Per-block conversions kept while their inputs hold.
    float pitch_terms_hz = -1.0f, pitch_sync_fade = 1.0f, pitch_rose_depth = 1.0f, pitch_fm_depth = 1.0f, pitch_square = 0.0f;
    LastResult fm_amount_memo, fm_ratio_memo, sync_octaves_memo, fm_amount01_memo, reduce01_memo;
};

} // namespace tessaron
