/*
 * Runs five nonlinear recursive filters sample by sample. Four share one path: set() clamps the
 * cutoff, caches its tangent and calls the model's compute(), whose factors tick() then combines
 * with the filter's memories at the oversampled rate. The Moog ladder instead works at the rate it
 * is given and takes its pole and resonance from smoothers. The Oberheim and Moog models also have
 * two- and four-channel paths, which copy the memories into vector lanes, run the block and copy
 * them back, so a model's state is stale until that last step. prepare() has to come before
 * processing, because it fixes the rate and applies the stored settings.
 */
#include "engine/filter/FilterModels.h"
#include "engine/filter/MoogKernel.h"
#include "engine/filter/OberheimKernel.h"

#include "dsp/Waveshapers.h"
#include "dsp/SoftClip.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The recursions keep their memories in double, but the curve is evaluated in float; tanh_pair
// rounds at the same point so that the vector lanes follow the scalar path.
double tanh_d (double x) noexcept { return (double) fast_tanh ((float) x); }
} // namespace

//==============================================================================
void OversampledFilterModel::set (float cutoffHz, float r) noexcept
{
    // Both settings are stored before the rate is checked, so a call made ahead of prepare() is
    // not lost: prepare() passes them to set() again once fs is known.
    cutoff = cutoffHz;
    resonance = r;
    if (fs <= 0.0)
        return;

    // The clamp bounds the tangent's argument. A cutoff of 5 Hz is raised to 10, which at fs =
    // 96000 gives w = pi * 10 / 96000, about 0.00033.
    const double fc = std::clamp ((double) cutoffHz, 10.0, upper_cutoff_ratio() * fs);
    // Set every block: the tangent is found again only for a new argument.
    const double w = kPi * fc / fs;
    // An exact comparison is enough, since an unchanged cutoff and rate give the same w bit for
    // bit. A new rate changes w too, so it also refreshes the cached tangent.
    if (! (w == tan_argument))
    {
        tan_argument = w;
        tan_value = std::tan (w);
    }
    // The first argument is the cutoff as requested, not the clamped fc; only the tangent carries
    // the clamp. DiodeFilter::compute fades its resonance by that first argument.
    compute ((double) cutoffHz, tan_value, (double) r);
}

// Silences the signal path only: the model's memories, the DC blocker and the oversampler. The
// factors from the last compute() stay in force.
void OversampledFilterModel::reset() noexcept
{
    clear();
    dc_blocker.reset();
    oversampler.reset();
}

void OversampledFilterModel::prepare (double rate)
{
    // The order matters. The oversampler must know its rate before fs is read from it,
    // on_prepare() needs fs for the smoothers, and set() comes last so that the factors are
    // computed for the new rate.
    oversampler.prepare (rate);
    fs = oversampler.get_oversampled_rate();
    dc_blocker.reset();
    clear();
    on_prepare();
    set (cutoff, resonance);
}

int OversampledFilterModel::get_latency_samples() const noexcept
{
    // The host-side delay has to be a whole number of samples, so a fractional one is rounded to
    // the nearest, halves away from zero: 2.5 becomes 3. Order 0 reports no delay.
    return oversampler.get_order() > 0 ? (int) std::lround (oversampler.get_latency_samples()) : 0;
}

//==============================================================================
void Oberheim1Filter::compute (double, double g, double r) noexcept
{
    // G is the share of its input that one trapezoidal pole passes on at once, and h the share of
    // its memory. With g = 1 both are 0.5.
    const double h = 1.0 / (1.0 + g);
    G = g * h;
    // Each weight is what a stage's memory adds to the last stage's output: h for the stage
    // itself, then one G for each stage after it. With g = 1 they are 0.0625, 0.125, 0.25 and 0.5.
    beta[0] = G * G * G * h;
    beta[1] = G * G * h;
    beta[2] = G * h;
    beta[3] = h;
    m = r;
    // Comes to 4r apart from rounding, so r = 1 gives a loop gain of 4.
    K = ((9.0 * r + 1.0) - 1.0) * 4.0 / 9.0;
    Gamma = G * G * G * G;
    // Solves the loop u = (1 + K) x - K (Gamma u + S) for u, so the feedback needs no sample of
    // delay. With g = 1 and r = 1, Gamma is 0.0625, alpha0 is 0.8, drive_in is 4 and drive_sum is
    // 3.2. The factor 1 + K makes up for the level the feedback takes away at low frequencies.
    alpha0 = 1.0 / (1.0 + K * Gamma);
    drive_in = (1.0 + K) * alpha0;
    drive_sum = K * alpha0;
    keep = 1.0 - G;
}

void Oberheim1Filter::process (float* channel, int n) noexcept
{
    run (*this, channel, n);
}

inline double Oberheim1Filter::tick (double x) noexcept
{
    // S gathers what the four memories will add to the output, each share limited to plus or minus
    // 2. It must be complete before the loop below overwrites z.
    double S = 0.0;
    for (int i = 0; i < 4; ++i)
        S += clamp2 (beta[i] * z[i]);

    // The input's share is ready before the feedback sum: one product and one difference after it.
    const double u = tanh_d (drive_in * x - drive_sum * S);
    // Besides the main feedback, each stage's input gets its own memory's clamped share, scaled by
    // m. That share is read before the stage moves its memory on.
    double in = u + m * clamp2 (beta[0] * z[0]);
    double y = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        // The trapezoidal pole with its memory's share known a sample ahead: one product and one
        // sum behind the stage before; its memory moves on by twice the step, 2y - z.
        y = keep * z[i] + G * in;
        // From z = 0 with G = 0.5 and an input held at 1, y is 0.5 and z becomes 1; the next
        // sample gives y = 1 and z stays at 1.
        z[i] = y + (y - z[i]);
        // Stage i + 1 has not run yet, so its memory is still the previous sample's. The test
        // keeps the index inside z after the last stage.
        if (i < 3)
            in = y + m * clamp2 (beta[i + 1] * z[i + 1]);
    }
    return y;
}

namespace
{
// fast_tanh on two doubles as the scalar path computes it: rounded to float, the float curve,
// widened back.
inline __m128d tanh_pair (__m128d x) noexcept
{
    // The conversion fills the two low lanes and zeroes the upper two, which go through the curve
    // as 0 / 945 and are dropped at the end.
    const __m128 f = _mm_cvtpd_ps (x);
    const __m128 f2 = _mm_mul_ps (f, f);
    const __m128 numerator = _mm_add_ps (_mm_set1_ps (945.0f), _mm_mul_ps (f2, _mm_add_ps (_mm_set1_ps (105.0f), f2)));
    const __m128 denominator = _mm_add_ps (_mm_set1_ps (945.0f),
                                           _mm_mul_ps (f2, _mm_add_ps (_mm_set1_ps (420.0f), _mm_mul_ps (_mm_set1_ps (15.0f), f2))));
    __m128 y = _mm_div_ps (_mm_mul_ps (f, numerator), denominator);
    // At 3.647 the quotient is already about 1, so holding it there leaves no audible step.
    // Without the hold it would go on growing, roughly as f / 15 for large inputs.
    const __m128 above = _mm_cmpgt_ps (f, _mm_set1_ps (3.647f));
    const __m128 below = _mm_cmplt_ps (f, _mm_set1_ps (-3.647f));
    // Both comparisons are false for NaN, so a NaN keeps the quotient and comes out as NaN.
    y = _mm_or_ps (_mm_and_ps (below, _mm_set1_ps (-1.0f)), _mm_andnot_ps (below, y));
    y = _mm_or_ps (_mm_and_ps (above, _mm_set1_ps (1.0f)), _mm_andnot_ps (above, y));
    return _mm_cvtps_pd (y);
}

// clamp2 on two lanes: max (-2, v) is "v < -2 ? -2 : v", min (2, t) is "t > 2 ? 2 : t".
inline __m128d clamp2_pair (__m128d v) noexcept
{
    // The operand order counts: these instructions return their second operand when either is NaN,
    // so a NaN in v passes through as it does in the two conditional expressions.
    return _mm_min_pd (_mm_set1_pd (2.0), _mm_max_pd (_mm_set1_pd (-2.0), v));
}

// One trapezoidal pole for both channels. y is formed from the old z, then z moves on to 2y - z,
// with the operations grouped as in the scalar loop so that both round alike. The caller passes
// keep = 1 - G.
inline __m128d one_pole_pair (__m128d x, __m128d G, __m128d keep, __m128d& z) noexcept
{
    const __m128d y = _mm_add_pd (_mm_mul_pd (keep, z), _mm_mul_pd (G, x));
    z = _mm_add_pd (y, _mm_sub_pd (y, z));
    return y;
}

// _mm_set_pd takes the high lane first, so the swapped arguments put left in lane 0 and right in
// lane 1.
inline __m128d pair_of (double left, double right) noexcept { return _mm_set_pd (right, left); }
} // namespace

// A pair of models (left, right) in the two lanes of double vectors, each lane the scalar tick.
struct Oberheim1Filter::Lanes
{
    // Only zz changes during a block. The others are a snapshot of the two models' factors, so a
    // set() during the block would not reach them.
    __m128d g, mm, kp, dIn, dSum, b[4], zz[4];

    Lanes (const Oberheim1Filter& l, const Oberheim1Filter& r) noexcept
        : g (pair_of (l.G, r.G)), mm (pair_of (l.m, r.m)), kp (pair_of (l.keep, r.keep)),
          dIn (pair_of (l.drive_in, r.drive_in)), dSum (pair_of (l.drive_sum, r.drive_sum))
    {
        for (int i = 0; i < 4; ++i)
        {
            b[i] = pair_of (l.beta[i], r.beta[i]);
            zz[i] = pair_of (l.z[i], r.z[i]);
        }
    }

    // Only the memories go back, as the factors were never altered. Without this step the next
    // block would resume from the old memories and click.
    void store (Oberheim1Filter& l, Oberheim1Filter& r) const noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            // _mm_store_pd needs a 16-byte aligned address.
            alignas (16) double lanes[2];
            _mm_store_pd (lanes, zz[i]);
            l.z[i] = lanes[0];
            r.z[i] = lanes[1];
        }
    }

    // One oversampled sample of both channels.
    __m128d tick (__m128d x) noexcept
    {
        // Follows the scalar tick step by step: clamped memory shares, solved drive, curve, then
        // four poles. As there, S has to be finished before any zz moves on.
        __m128d S = _mm_setzero_pd();
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            S = _mm_add_pd (S, clamp2_pair (_mm_mul_pd (b[i], zz[i])));

        const __m128d drive = _mm_sub_pd (_mm_mul_pd (dIn, x), _mm_mul_pd (dSum, S));
        const __m128d u = tanh_pair (drive);
        __m128d in = _mm_add_pd (u, _mm_mul_pd (mm, clamp2_pair (_mm_mul_pd (b[0], zz[0]))));
        __m128d y = _mm_setzero_pd();
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
        {
            y = one_pole_pair (in, g, kp, zz[i]);
            if (i < 3)
                in = _mm_add_pd (y, _mm_mul_pd (mm, clamp2_pair (_mm_mul_pd (b[i + 1], zz[i + 1]))));
        }
        return y;
    }
};

namespace
{
// Converts only the two low floats, so the zeros in the upper lanes are never used.
inline __m128d widened (const StereoBuffer& up, int s) noexcept { return _mm_cvtps_pd (_mm_setr_ps (up.l[s], up.r[s], 0.0f, 0.0f)); }

inline void narrowed (__m128d y, StereoBuffer& up, int s) noexcept
{
    // Four floats, although two are wanted, because _mm_store_ps writes the whole vector to an
    // aligned address.
    alignas (16) float out[4];
    _mm_store_ps (out, _mm_cvtpd_ps (y));
    up.l[s] = out[0];
    up.r[s] = out[1];
}
} // namespace

void Oberheim1Filter::process_pair (FilterModel& rightModel, float* l, float* r, int n) noexcept
{
    // The cast is unchecked, so the caller must pair this model with another Oberheim1Filter.
    auto& right = static_cast<Oberheim1Filter&> (rightModel);
    DCBlocker::process_pair (dc_blocker, right.dc_blocker, l, r, n);
    // One stereo oversampler, the left model's, carries both channels up and down again; the right
    // model's is not used here. Each channel still has its own DC blocker.
    auto up = oversampler.process_up (l, r, n);
    Lanes lanes (*this, right);
    // up.size() counts oversampled samples, not the n of the host block. Each result overwrites
    // its input in up, which process_down then reads.
    for (int s = 0; s < up.size(); ++s)
        narrowed (lanes.tick (widened (up, s)), up, s);
    lanes.store (*this, right);
    oversampler.process_down (l, r, n);
}

void Oberheim1Filter::process_two (FilterModel& rightModel, FilterModel& otherLeft, FilterModel& otherRight, float* l,
                                   float* r, float* ol, float* orr, int n) noexcept
{
    auto& right = static_cast<Oberheim1Filter&> (rightModel);
    auto& oL = static_cast<Oberheim1Filter&> (otherLeft);
    auto& oR = static_cast<Oberheim1Filter&> (otherRight);
    // The order left, right, other left, other right is also the lane order of the quad below and
    // has to match in every array.
    DCBlocker* const blockers[4] = { &dc_blocker, &right.dc_blocker, &oL.dc_blocker, &oR.dc_blocker };
    float* const channels[4] = { l, r, ol, orr };
    DCBlocker::process_four (blockers, channels, n);
    // Both voices' recursions in the lanes of one loop: the four models side by side.
    Oberheim1Filter* four[4] = { this, &right, &oL, &oR };
    // Arrays are indexed stage first, channel second, so one stage's four channels lie side by
    // side and load as one vector.
    OberheimQuad quad;
    for (int c = 0; c < 4; ++c)
    {
        const auto& f = *four[c];
        quad.g[c] = f.G;
        quad.m[c] = f.m;
        quad.keep[c] = f.keep;
        quad.drive_in[c] = f.drive_in;
        quad.drive_sum[c] = f.drive_sum;
        for (int i = 0; i < 4; ++i)
        {
            quad.beta[i][c] = f.beta[i];
            quad.z[i][c] = f.z[i];
        }
    }
    // Writes the quad's memories back to the four models. It must run before the Lanes further
    // down are built, because their constructor reads z from the models.
    auto keepMemories = [&] {
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 4; ++i)
                four[c]->z[i] = quad.z[i][c];
    };

    // When both voices can be raised together, the kernel runs on interleaved frames and nothing
    // else is needed. A null result falls through to the path with separate buffers.
    if (float* frames = Oversampler::process_up_frames (oversampler, l, r, oL.oversampler, ol, orr, n))
    {
        // Two oversampled frames for each input sample, with n limited to kSubBlockSize: a block
        // of 16 runs 32 frames, provided the limit is not lower.
        oberheim_quad_run_frames (quad, frames, 2 * std::min (n, kSubBlockSize));
        keepMemories();
        Oversampler::process_down_frames (oversampler, l, r, oL.oversampler, ol, orr, n);
        return;
    }

    auto up = oversampler.process_up (l, r, n);
    auto oup = oL.oversampler.process_up (ol, orr, n);
    // The voices may have different oversampled lengths, so only the common part runs four wide.
    // With 64 and 32 samples the quad takes the first 32 and the pair loop below finishes 32 to 63
    // of the longer one.
    const int s = std::min (up.size(), oup.size());
    oberheim_quad_run (quad, up.l, up.r, oup.l, oup.r, s);
    keepMemories();

    // Built from the memories just written back, so each pair carries on where the quad stopped.
    // With equal lengths both loops are empty and the stores return the same values.
    Lanes lanes (*this, right), other (oL, oR);
    for (int k = s; k < up.size(); ++k)
        narrowed (lanes.tick (widened (up, k)), up, k);
    for (int k = s; k < oup.size(); ++k)
        narrowed (other.tick (widened (oup, k)), oup, k);
    lanes.store (*this, right);
    other.store (oL, oR);
    oversampler.process_down (l, r, n);
    oL.oversampler.process_down (ol, orr, n);
}

void Oberheim1Filter::clear() noexcept
{
    std::fill (std::begin (z), std::end (z), 0.0);
}

//==============================================================================
void SteinerParker1Filter::compute (double, double g, double r) noexcept
{
    const double w = g;
    // The 0.99 keeps k below 2 for r up to 1. The denominator below equals 1 + (2 - k) g + g * g,
    // so at r = 1 a damping of 0.02 is left and it stays positive.
    k = 2.0 * 0.99 * r;
    const double f = w + 1.0;
    const double d = 1.0 / (f * f - k * w);
    c1 = k * d;
    c2 = f * d;
    c3 = d * w;
    c4 = d * w * w;
    c5 = f * d * w;
}

void SteinerParker1Filter::process (float* channel, int n) noexcept
{
    run (*this, channel, n);
}

inline double SteinerParker1Filter::tick (double x) noexcept
{
    // The input is driven four times harder into the curve and the output scaled by a quarter, so
    // quiet signals keep their level and loud ones saturate.
    const double u = tanh_d (4.0 * x);
    // y comes directly from the two old memories and the new input, with the loop already solved
    // in c2, c3 and c4.
    const double y = c2 * s2 + c3 * s1 + c4 * u;
    // Needs the old s2 as well as the old s1, so it has to run before s2 moves on. Both memories
    // advance in the trapezoidal way, twice the new value less the old.
    s1 = 2.0 * (c2 * s1 + c1 * s2 + c5 * u - k * y) - s1;
    s2 = 2.0 * y - s2;
    return 0.25 * y;
}

void SteinerParker1Filter::clear() noexcept
{
    s1 = s2 = 0.0;
}

//==============================================================================
void DiodeFilter::on_prepare() noexcept
{
    // tick() takes one smoother step per oversampled sample, so the smoothers are prepared with fs
    // and not the host rate. prepare() calls set() after this, which supplies their targets.
    for (auto* s : { &alpha0, &output_gain, &k_smoother })
    {
        s->prepare (fs);
        s->set_jump();
    }
}

void DiodeFilter::compute (double fc, double g, double r) noexcept
{
    // The gains are found from the last stage back to the first, since each stage is loaded by the
    // one behind it and needs its gain. With g = 1, G4 is 1/4, G3 is 4/15, G2 is 15/56, G1 is
    // 56/97 and Gamma is 1/97.
    const double h = 1.0 + g;
    G4 = 0.5 * g / h;
    G3 = 0.5 * g / (h - 0.5 * g * G4);
    G2 = 0.5 * g / (h - 0.5 * g * G3);
    const double G1 = g / (h - g * G2);
    const double Gamma = G1 * G2 * G3 * G4;

    const double alpha = g / h;
    for (auto& s : stages)
        s.alpha = alpha;

    // The first stage couples with the full g, the later ones with half of it; the a0 values set
    // in clear() follow the same pattern.
    stages[0].beta = 1.0 / (h - g * G2);
    stages[0].gamma = 1.0 + G1 * G2;
    stages[0].delta = g;
    stages[0].epsilon = G2;

    stages[1].beta = 1.0 / (h - 0.5 * g * G3);
    stages[1].gamma = 1.0 + G2 * G3;
    stages[1].delta = 0.5 * g;
    stages[1].epsilon = G3;

    stages[2].beta = 1.0 / (h - 0.5 * g * G4);
    stages[2].gamma = 1.0 + G3 * G4;
    stages[2].delta = 0.5 * g;
    stages[2].epsilon = G4;

    // The last stage has no stage behind it to load it, so beta is the plain 1 / (1 + g) and no
    // other factor is computed for it here.
    stages[3].beta = 1.0 / h;

    // The resonance fades out between 10 and 20 kHz, where the loop would otherwise scream.
    k_smoother.set_target ((float) (16.0 * r * std::clamp (2.0 - fc / 10000.0, 0.0, 1.0) + 1.0));
    // This call moves the smoother on by one step, so the two targets below follow where k is in
    // its glide, not where it will end. At r = 1 and fc = 15000 that end is 16 * 0.5 + 1 = 9.
    const double k = k_smoother.next();
    // Closes the loop as in the Oberheim model. With Gamma = 1/97 and k = 17 this is 97/114, about
    // 0.85.
    alpha0.set_target ((float) (1.0 / (1.0 + k * Gamma)));
    // Makes up for the level lost as feedback rises: k = 1 gives 2 and k = 17 gives 10.
    output_gain.set_target ((float) ((k + 1.0) * 0.5 + 1.0));
}

void DiodeFilter::process (float* channel, int n) noexcept
{
    run (*this, channel, n);
}

inline double DiodeFilter::tick (double x) noexcept
{
    const double k = k_smoother.next();
    auto& s1 = stages[0];
    auto& s2 = stages[1];
    auto& s3 = stages[2];
    auto& s4 = stages[3];

    // A pass from the last stage to the first, using old memories only. Each stage's phi must be
    // set before its own feedback term is computed. The last stage's phi is never written here and
    // keeps the 0 from clear().
    const double SG4 = (s4.phi * s4.delta + s4.z) * s4.beta;
    s3.phi = SG4;
    const double SG3 = (s3.phi * s3.delta + s3.z) * s3.beta;
    s2.phi = SG3;
    const double SG2 = (s2.phi * s2.delta + s2.z) * s2.beta;
    s1.phi = SG2;
    const double SG1 = clamp2 ((s1.phi * s1.delta + s1.z) * s1.beta);

    // Each term is multiplied by the gains of the stages after it, which gives the memories' total
    // share of the last stage's output.
    const double S = SG1 * G2 * G3 * G4 + SG2 * G3 * G4 + SG3 * G4 + SG4;
    // Scales the curve so that an input of exactly 1 comes out as 1.
    static const double inverseTanh4 = 1.0 / (double) fast_tanh (4.0f);
    const double u = tanh_d (4.0 * x) * inverseTanh4;
    const double a = alpha0.next();

    double in = (u - k * S) * a;
    double y = 0.0;
    for (auto& st : stages)
    {
        // st.z is still the old memory, because each stage updates its own only in the next line.
        // phi brings in the load of the stage behind, found in the backward pass.
        const double stageIn = (clamp2 ((st.phi * st.delta + st.z) * st.beta) * st.epsilon + in * st.gamma + st.phi) * st.a0;
        y = one_pole (stageIn, st.alpha, st.z);
        in = y;
    }
    // Reads the target, not a smoothed value, so this gain changes in a step at each compute().
    return (double) output_gain.get_target() * 0.35 * y;
}

void DiodeFilter::clear() noexcept
{
    // These input scales are set nowhere else here, so clear() has to run before the first tick();
    // prepare() sees to that.
    const double a0[4] = { 1.0, 0.5, 0.5, 0.5 };
    for (int i = 0; i < 4; ++i)
    {
        stages[i].z = 0.0;
        stages[i].phi = 0.0;
        stages[i].a0 = a0[i];
    }
    alpha0.set_jump();
    output_gain.set_jump();
    k_smoother.set_jump();
}

//==============================================================================
void Korg1Filter::compute (double, double g, double r) noexcept
{
    // Rounded to float and widened again, so the poles in tick() use a G of float precision, while
    // the 1 + g divisions below stay in double.
    G = (double) (float) (g / (1.0 + g));
    // Runs from 0.1 at r = 0 to 0.8 at r = 1. As G (1 - G) is at most 0.25, the denominator of
    // alpha0 is then at least 0.8 and alpha0 at most 1.25.
    K = 0.7 * r * r + 0.1;
    beta2 = K * (1.0 - G) / (1.0 + g);
    beta3 = -1.0 / (1.0 + g);
    alpha0 = 1.0 / (1.0 - K * G + K * G * G);
}

void Korg1Filter::process (float* channel, int n) noexcept
{
    run (*this, channel, n);
}

inline double Korg1Filter::tick (double x) noexcept
{
    const double y1 = one_pole (x, G, z[0]);
    // Must sit between the first pole and the other two, because it needs z[1] and z[2] as the
    // last sample left them.
    const double S = clamp2 (beta3 * z[2]) + clamp2 (beta2 * z[1]);
    const double u = tanh_d ((y1 + S) * alpha0 * 3.2);
    const double y2 = one_pole (u, G, z[1]);
    const double w = K * y2;
    // The result is dropped on purpose: this pole runs to move z[2] on, which feeds S in the next
    // sample.
    one_pole (w, G, z[2]);
    // Evens out the level over the resonance range: the gain from y2 is 0.4 / 1.3, about 0.31, at
    // K = 0.1 and 3.2 / 6.9, about 0.46, at K = 0.8.
    return 4.0 * w / (8.0 * K + 0.5);
}

void Korg1Filter::clear() noexcept
{
    std::fill (std::begin (z), std::end (z), 0.0);
}

//==============================================================================
MoogFilter::MoogFilter()
    : T_A (std::pow (D, -1.2221125f)),
      F (0.04f * D + 0.96f),
      T_B (std::pow (D, -0.8f)),
      F_c (std::pow (0.04f * D + 0.96f, -1.2221125f))
{
}

void MoogFilter::set_cutoff (float cutoffHz) noexcept
{
    cutoff = cutoffHz;
    // The pole is exp (-2 pi f / rate): 1000 Hz at 48000 gives about 0.877. A cutoff of 0 or below
    // is stored but leaves the old target, and so does a call before prepare(), which applies the
    // cutoff later.
    if (cutoffHz > 0.0f && sample_rate > 0.0)
        pole.set_target (std::exp (minus_two_pi_over_rate * cutoffHz));
}

void MoogFilter::set_resonance (float r) noexcept
{
    resonance = r;
    // Maps r from 0..1 to 0.1..1, so the smoothed resonance never reaches zero in that range.
    res.set_target (0.9f * r + 0.1f);
}

void MoogFilter::reset_to (float cutoffHz, float r) noexcept
{
    // The jumps are requested before the new targets are given; keep that order.
    pole.set_jump();
    res.set_jump();
    set_cutoff (cutoffHz);
    set_resonance (r);
    reset();
}

void MoogFilter::reset() noexcept
{
    // Clears signal memory only. The smoothers and their targets are left alone.
    t = 0.0f;
    std::fill (std::begin (s), std::end (s), 0.0f);
    std::fill (std::begin (previous_in), std::end (previous_in), 0.0f);
}

void MoogFilter::prepare (double rate)
{
    // Returning early on an unchanged rate leaves the smoothers undisturbed. The ladder's memories
    // are not cleared here even for a new rate; that is left to reset().
    if (rate == sample_rate || rate <= 0.0)
        return;

    sample_rate = rate;
    pole.prepare (rate);
    res.prepare (rate);
    minus_two_pi_over_rate = (float) (-2.0 * kPi / rate);
    // The pole depends on the rate, so the stored cutoff is converted again. The resonance target
    // does not and needs no such call.
    set_cutoff (cutoff);
}

// One sample of the ladder in either form. The forms differ in the constant given to step_of and
// in the curves; the drive and the four poles are common. Each call moves both smoothers, so it
// must run exactly once per sample.
template <bool FormB>
float MoogFilter::tick (float x) noexcept
{
    const float p = pole.next();
    const float e = res.next();
    const Step k = step_of (p, e, FormB ? T_B : T_A);

    // s[3] still holds the fourth pole's output from the previous sample, so the feedback arrives
    // one sample late and needs no solving, unlike in the oversampled models.
    float a, h;
    if constexpr (FormB)
    {
        // The second form blends the tanh curve with a straight line in the ratio 1 - q to q, then
        // soft-clips the sum, because the straight part alone has no limit.
        constexpr float q = (21.0f - D) * 0.05f;
        a = soft_clip_cubic (fast_tanh (D * x) * (1.0f - q) + q * x);
        h = soft_clip_cubic (fast_tanh (F * s[3]) * (1.0f - q) + q * s[3]);
    }
    else
    {
        a = fast_tanh (D * x);
        h = fast_tanh (F * s[3]);
    }
    // The input's share is ready before the feedback's curve: one product and one difference
    // after it.
    t = a * k.drive - k.feedback * h;

    float in = t;
    for (int i = 0; i < 4; ++i)
    {
        // The pole's own memory and the last input are known a sample ahead; only the new
        // input's product waits for the stage before.
        s[i] = (p * s[i] + k.last * previous_in[i]) + k.next * in;
        // Stored only after s[i] has used the older value, and before in is replaced by this
        // stage's output.
        previous_in[i] = in;
        in = s[i];
    }
    // The output is taken after the second pole, although all four run and the fourth supplies the
    // feedback.
    return 1.2f * s[1];
}

void MoogFilter::process_a (const float* source, float* destination, int n) noexcept
{
    // Each sample is read before its result is written, so source and destination may be the same
    // buffer.
    for (int i = 0; i < n; ++i)
        destination[i] = tick<false> (source[i]);
}

void MoogFilter::process_pair (FilterModel& rightModel, float* left, float* rightChannel, int n) noexcept
{
    // Runs the first form on both channels; the second form has its own pair method,
    // process_b_pair. The cast is unchecked, so rightModel must be a MoogFilter.
    auto& right = static_cast<MoogFilter&> (rightModel);
    for (int i = 0; i < n; ++i)
    {
        left[i] = tick<false> (left[i]);
        rightChannel[i] = right.tick<false> (rightChannel[i]);
    }
}

void MoogFilter::process_two (FilterModel& rightModel, FilterModel& otherLeft, FilterModel& otherRight, float* left,
                              float* rightChannel, float* otherL, float* otherR, int n) noexcept
{
    auto& right = static_cast<MoogFilter&> (rightModel);
    auto& oL = static_cast<MoogFilter&> (otherLeft);
    auto& oR = static_cast<MoogFilter&> (otherRight);
    // The four models share no state, so taking them in turn within one loop gives the same output
    // as four separate loops.
    for (int i = 0; i < n; ++i)
    {
        left[i] = tick<false> (left[i]);
        rightChannel[i] = right.tick<false> (rightChannel[i]);
        otherL[i] = oL.tick<false> (otherL[i]);
        otherR[i] = oR.tick<false> (otherR[i]);
    }
}

void MoogFilter::process_b (const float* source, float* destination, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        destination[i] = tick<true> (source[i]);
}

namespace
{
// fast_tanh and soft_clip_cubic lane by lane: the same operations in the same order, the
// branches taken as masks (NaN takes the branches it takes in the scalar forms).
inline __m128 select (__m128 mask, __m128 yes, __m128 no) noexcept
{
    // Each mask lane is all ones or all zeros, as the comparisons deliver it, so every lane takes
    // one side whole.
    return _mm_or_ps (_mm_and_ps (mask, yes), _mm_andnot_ps (mask, no));
}

inline __m128 soft_clip_cubic_lanes (__m128 x) noexcept
{
    // Only the sign bit is set, so the XORs below flip the sign; the curve is worked out on the
    // magnitude and the sign put back at the end.
    const __m128 sign = _mm_set1_ps (-0.0f);
    const __m128 negative = _mm_cmplt_ps (x, _mm_setzero_ps());
    const __m128 a = select (negative, _mm_xor_ps (x, sign), x);
    const __m128 curve = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (_mm_sub_ps (_mm_set1_ps (1.0f), _mm_div_ps (a, _mm_set1_ps (3.0f))), a), a),
                                     _mm_set1_ps (1.0f / 3.0f));
    // Up to 1 the input passes unchanged, from 1 to 2 it follows the cubic, and beyond that it is
    // held at 5/3. The pieces meet: the cubic gives 2/3 + 1/3 = 1 at a = 1 and 4/3 + 1/3 = 5/3 at
    // a = 2. A NaN fails every comparison and comes out as 5/3.
    __m128 y = select (_mm_cmplt_ps (a, _mm_set1_ps (2.0f)), curve, _mm_set1_ps (5.0f / 3.0f));
    y = select (_mm_cmple_ps (a, _mm_set1_ps (1.0f)), a, y);
    return select (negative, _mm_xor_ps (y, sign), y);
}

// The second-form ladder's step after its curves, lane by lane: from the curved input a and the
// curved feedback h with the step's factors k (p, the two drives, the poles' two shares), the
// drive t and the four poles move on; gives the output.
[[gnu::always_inline]] inline __m128 ladder_steps (const __m128* k, __m128 a, __m128 h, __m128& t, __m128 (&st)[4],
                                                   __m128 (&prev)[4]) noexcept
{
    // h comes from the old st[3], so the caller has to compute it before this call moves the
    // poles.
    t = _mm_sub_ps (_mm_mul_ps (a, k[1]), _mm_mul_ps (k[2], h));
    __m128 in = t;
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j)
    {
        st[j] = _mm_add_ps (_mm_add_ps (_mm_mul_ps (k[0], st[j]), _mm_mul_ps (k[3], prev[j])), _mm_mul_ps (k[4], in));
        // Saved after its old value has been used above, as this stage's previous input for the
        // next sample.
        prev[j] = in;
        in = st[j];
    }
    return _mm_mul_ps (_mm_set1_ps (1.2f), st[1]);
}
} // namespace

// A pair of second-form ladders (left, right) in lanes 0 and 1, each lane the scalar tick.
struct MoogFilter::Lanes
{
    static constexpr float q = (21.0f - D) * 0.05f;
    // References, because the smoothers are advanced on the models themselves; only the signal
    // memories are copied into lanes.
    MoogFilter& l;
    MoogFilter& r;
    __m128 st[4], prev[4], tv;
    // p, the two drives and the poles' two shares; settled smoothers give their targets all
    // block long, and the step's factors with them.
    __m128 settled[5];
    // Decided once at construction and kept for the block, even if the smoothers settle halfway
    // through.
    bool gliding;

    // The upper lanes are zero, so the factors built with this also hold the poles' unused lanes
    // at zero for finite signals.
    static __m128 pair (float a, float b) noexcept { return _mm_setr_ps (a, b, 0.0f, 0.0f); }

    void factors (float pl, float el, float pr, float er, __m128 (&out)[5]) const noexcept
    {
        // The factors are computed per channel in scalar code, then regrouped so that each vector
        // holds one factor for both channels.
        const Step a = l.step_of (pl, el, T_B_of (l)), b = r.step_of (pr, er, T_B_of (r));
        out[0] = pair (pl, pr);
        out[1] = pair (a.drive, b.drive);
        out[2] = pair (a.feedback, b.feedback);
        out[3] = pair (a.last, b.last);
        out[4] = pair (a.next, b.next);
    }
    static float T_B_of (const MoogFilter& f) noexcept { return f.T_B; }

    Lanes (MoogFilter& left, MoogFilter& right) noexcept : l (left), r (right)
    {
        for (int k = 0; k < 4; ++k)
        {
            st[k] = pair (l.s[k], r.s[k]);
            prev[k] = pair (l.previous_in[k], r.previous_in[k]);
        }
        tv = pair (l.t, r.t);
        gliding = l.pole.is_smoothing() || l.res.is_smoothing() || r.pole.is_smoothing() || r.res.is_smoothing();
        factors (l.pole.get_target(), l.res.get_target(), r.pole.get_target(), r.res.get_target(), settled);
    }

    // One sample of both channels, in place.
    void tick (float& left, float& right) noexcept
    {
        const __m128 oneMinusQ = _mm_set1_ps (1.0f - q), qv = _mm_set1_ps (q);
        // The input's curve and the feedback's curve share the lanes of one vector: the input's
        // in lanes 0 and 1, the feedback's in 2 and 3.
        const __m128 gains = _mm_movelh_ps (_mm_set1_ps (D), _mm_set1_ps (l.F));
        __m128 gliding_step[5];
        const __m128* k = settled;
        if (gliding)
        {
            // Each smoother moves exactly once per sample, as in the scalar tick.
            const float pl = l.pole.next(), el = l.res.next();
            const float pr = r.pole.next(), er = r.res.next();
            factors (pl, el, pr, er, gliding_step);
            k = gliding_step;
        }
        const __m128 x = pair (left, right);

        // Only the low half of st[3] is taken, so the two feedback values land in lanes 2 and 3,
        // where gains holds F.
        const __m128 both = _mm_movelh_ps (x, st[3]);
        const __m128 curved = soft_clip_cubic_lanes (
            _mm_add_ps (_mm_mul_ps (fast_tanh_lanes (_mm_mul_ps (gains, both)), oneMinusQ), _mm_mul_ps (qv, both)));
        alignas (16) float out[4];
        // movehl brings the curved feedback down to lanes 0 and 1, in line with the input's. The
        // poles' unused upper lanes are simply ignored when out is read.
        _mm_store_ps (out, ladder_steps (k, curved, _mm_movehl_ps (curved, curved), tv, st, prev));
        left = out[0];
        right = out[1];
    }

    void store() noexcept
    {
        alignas (16) float lanes[4];
        auto unpack = [&lanes] (__m128 v, float& a, float& b) {
            _mm_store_ps (lanes, v);
            a = lanes[0];
            b = lanes[1];
        };
        // The smoothers need no copying back, since they were advanced in the models. The signal
        // memories do, or the next block would start from old values.
        unpack (tv, l.t, r.t);
        for (int k = 0; k < 4; ++k)
        {
            unpack (st[k], l.s[k], r.s[k]);
            unpack (prev[k], l.previous_in[k], r.previous_in[k]);
        }
    }
};

void MoogFilter::process_b_pair (MoogFilter& right, float* left, float* rightChannel, int n) noexcept
{
    Lanes lanes (*this, right);
    for (int i = 0; i < n; ++i)
        lanes.tick (left[i], rightChannel[i]);
    lanes.store();
}

// Two voices' pairs of second-form ladders, the four models in the four lanes (first voice left
// and right, second voice left and right), each lane the scalar tick. The inputs' curves take one
// vector and the feedbacks' another.
struct MoogFilter::Quad
{
    static constexpr float q = (21.0f - D) * 0.05f;
    MoogFilter* f[4];
    __m128 st[4], prev[4], tv, feedback_gains;
    __m128 settled[5];
    bool gliding = false;

    template <typename Get>
    static __m128 lanes (Get&& get) noexcept
    {
        return _mm_setr_ps (get (0), get (1), get (2), get (3));
    }

    // The step's factors of the four lanes from each one's pole and resonance.
    void factors (const float (&p)[4], const float (&e)[4], __m128 (&out)[5]) const noexcept
    {
        // Each model supplies its own step, then the four results are turned from one struct per
        // model into one vector per factor.
        Step k[4];
        for (int c = 0; c < 4; ++c)
            k[c] = f[c]->step_of (p[c], e[c], f[c]->T_B);
        out[0] = lanes ([&] (int c) { return p[c]; });
        out[1] = lanes ([&] (int c) { return k[c].drive; });
        out[2] = lanes ([&] (int c) { return k[c].feedback; });
        out[3] = lanes ([&] (int c) { return k[c].last; });
        out[4] = lanes ([&] (int c) { return k[c].next; });
    }

    Quad (MoogFilter& a, MoogFilter& b, MoogFilter& c, MoogFilter& d) noexcept : f { &a, &b, &c, &d }
    {
        for (int k = 0; k < 4; ++k)
        {
            st[k] = lanes ([&] (int c) { return f[c]->s[k]; });
            prev[k] = lanes ([&] (int c) { return f[c]->previous_in[k]; });
        }
        tv = lanes ([&] (int c) { return f[c]->t; });
        // Each voice's feedback curve takes its left model's gain, as a pair's does.
        feedback_gains = _mm_setr_ps (a.F, a.F, c.F, c.F);
        float p[4], e[4];
        for (int c = 0; c < 4; ++c)
        {
            // One gliding smoother among the eight is enough to send all four models through the
            // per-sample path.
            gliding = gliding || f[c]->pole.is_smoothing() || f[c]->res.is_smoothing();
            p[c] = f[c]->pole.get_target();
            e[c] = f[c]->res.get_target();
        }
        factors (p, e, settled);
    }

    void tick (float* const (&io)[4], int i) noexcept
    {
        const __m128 oneMinusQ = _mm_set1_ps (1.0f - q), qv = _mm_set1_ps (q);
        __m128 gliding_step[5];
        const __m128* k = settled;
        if (gliding)
        {
            // A voice whose smoothers have settled gives its targets, as its pair's settled factors.
            float p[4], e[4];
            for (int c = 0; c < 4; ++c)
            {
                p[c] = f[c]->pole.next();
                e[c] = f[c]->res.next();
            }
            factors (p, e, gliding_step);
            k = gliding_step;
        }
        const __m128 x = _mm_setr_ps (io[0][i], io[1][i], io[2][i], io[3][i]);
        auto curve = [&] (__m128 gains, __m128 v) {
            return soft_clip_cubic_lanes (_mm_add_ps (_mm_mul_ps (fast_tanh_lanes (_mm_mul_ps (gains, v)), oneMinusQ), _mm_mul_ps (qv, v)));
        };
        alignas (16) float out[4];
        _mm_store_ps (out, ladder_steps (k, curve (_mm_set1_ps (D), x), curve (feedback_gains, st[3]), tv, st, prev));
        for (int c = 0; c < 4; ++c)
            io[c][i] = out[c];
    }

    void store() noexcept
    {
        alignas (16) float v[4];
        // The second argument picks the member to fill, as a reference, so one routine serves t, s
        // and previous_in.
        auto unpack = [&] (__m128 x, auto&& to) {
            _mm_store_ps (v, x);
            for (int c = 0; c < 4; ++c)
                to (*f[c]) = v[c];
        };
        unpack (tv, [] (MoogFilter& m) -> float& { return m.t; });
        for (int k = 0; k < 4; ++k)
        {
            unpack (st[k], [k] (MoogFilter& m) -> float& { return m.s[k]; });
            unpack (prev[k], [k] (MoogFilter& m) -> float& { return m.previous_in[k]; });
        }
    }
};

void MoogFilter::process_b_two (MoogFilter& right, MoogFilter& otherLeft, MoogFilter& otherRight, float* left,
                                float* rightChannel, float* otherL, float* otherR, int n) noexcept
{
    Quad quad (*this, right, otherLeft, otherRight);
    float* const io[4] = { left, rightChannel, otherL, otherR };
    // While gliding, the factors differ from sample to sample, so each sample needs its own set;
    // the kernel in the other branch takes a single set for the whole block.
    if (quad.gliding)
    {
        for (int i = 0; i < n; ++i)
            quad.tick (io, i);
    }
    else
    {
        // Settled factors all block long: the vector kernel, its input curves over the block first.
        MoogQuadLanes lanes;
        // The five rows keep the order of factors(): pole, drive, feedback, last, next. The
        // aligned store needs rows on 16-byte boundaries.
        for (int j = 0; j < 5; ++j)
            _mm_store_ps (lanes.k[j], quad.settled[j]);
        _mm_store_ps (lanes.feedback_gain, quad.feedback_gains);
        for (int j = 0; j < 4; ++j)
        {
            _mm_store_ps (lanes.st[j], quad.st[j]);
            _mm_store_ps (lanes.prev[j], quad.prev[j]);
        }
        _mm_store_ps (lanes.t, quad.tv);
        lanes.input_gain = D;
        lanes.mix = Quad::q;
        lanes.rest = 1.0f - Quad::q;
        // Cuts the block into pieces of at most kSubBlockSize, the last one taking the remainder.
        // The memories stay in lanes between calls, so the cuts do not interrupt the recursion.
        for (int done = 0; done < n; done += kSubBlockSize)
        {
            float* const part[4] = { left + done, rightChannel + done, otherL + done, otherR + done };
            moog_quad_run (lanes, part, std::min (kSubBlockSize, n - done));
        }
        // The kernel's final memories return to the quad, because store() copies from there into
        // the models.
        for (int j = 0; j < 4; ++j)
        {
            quad.st[j] = _mm_load_ps (lanes.st[j]);
            quad.prev[j] = _mm_load_ps (lanes.prev[j]);
        }
        quad.tv = _mm_load_ps (lanes.t);
    }
    // Both branches end here; until this runs, the four models still hold the memories from the
    // block's start.
    quad.store();
}

} // namespace tessaron
