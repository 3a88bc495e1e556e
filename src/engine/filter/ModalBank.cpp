/*
 * Turns one channel, or two or eight at once, into the ringing of a bank of tuned band-pass modes,
 * whose outputs are summed in mode order, scaled, high-passed and soft clipped. Banks are built
 * from arrays, from saved data or from the spectrum of an audio file, with a default bank standing
 * in when that fails. The coefficients depend on both the rate and the pitch, so prepare has to
 * supply a positive rate before recompute can derive them. At ordinary rates the single, paired
 * and eightfold routes work on the same per-bank memories, so a bank may change route from block
 * to block. Above a set rate, process_fine takes over with its own double precision memories.
 */
#include "engine/filter/ModalBank.h"
#include "engine/filter/ModalKernel.h"

#include "dsp/core/Buffer.h"
#include "dsp/shaping/Waveshapers.h"
#include "engine/wavetable/LoadedAudio.h"
#include "engine/wavetable/WavetableImport.h"
#include "foundation/text/Numbers.h"
#include "foundation/app/TheLog.h"

#include <juce_dsp/juce_dsp.h>

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>

namespace tessaron
{

namespace
{
constexpr const char* kDefaultName = "OVERTONES";
constexpr int kTrainingFftOrder = 17;
constexpr int kTrainingModes = 32;

// Shared by all banks, so two banks do not draw the same number. That lets modal_sums_pair
// recognise a bank and its present coefficients by one comparison.
std::atomic<std::uint64_t> next_stamp { 1 };

// The refusals in from_var end here, so its caller gets a working bank and a reason in the log
// rather than a null pointer.
std::shared_ptr<ModalBank> fall_back (const juce::String& reason)
{
    log_static_once ("Modal bank - " + reason + ", using the default bank \"" + kDefaultName + "\"");
    return ModalBank::make_default();
}
} // namespace

//==============================================================================
std::shared_ptr<ModalBank> ModalBank::make_default()
{
    // Sixteen harmonics with ratios 1 to 16 and gains falling by 3 percent a mode: 1, 0.97, 0.941
    // and so on down to about 0.633. Sixteen modes also fit the narrow four-vector run in
    // modal_sums.
    std::vector<float> ratios, gains;
    float g = 1.0f;
    for (int i = 0; i < 16; ++i)
    {
        ratios.push_back ((float) (i + 1));
        gains.push_back (g);
        g *= 0.97f;
    }
    return from_arrays (ratios, gains, kDefaultName);
}

// The shorter array sets the number of modes: five ratios with three gains make three modes, and
// an empty array gives the default bank. The new bank has gains but no filter coefficients yet;
// those come from recompute once a rate is known.
std::shared_ptr<ModalBank> ModalBank::from_arrays (const std::vector<float>& r, const std::vector<float>& g,
                                                   const juce::String& bankName)
{
    const size_t n = std::min (r.size(), g.size());
    if (n == 0)
        return make_default();

    auto bank = std::make_shared<ModalBank>();
    bank->ratios.assign (r.begin(), r.begin() + (std::ptrdiff_t) n);
    bank->gains.assign (g.begin(), g.begin() + (std::ptrdiff_t) n);
    bank->name = bankName;
    bank->modes.resize (n);
    bank->highpass.cutoff = 10.0f;
    // Summed over all the gains, including those past max_modes, because recompute sets it against
    // the full number of modes when it works out the output gain.
    bank->gain_sum = 0.0f;
    for (float x : bank->gains)
        bank->gain_sum += x;
    for (size_t i = 0; i < std::min (n, (size_t) max_modes); ++i)
        bank->gs.v[i] = bank->gains[i];
    bank->take_stamp();
    return bank;
}

// One flat array: the magic number, the mode count, the name, then ratio and gain in turn, 2n + 3
// entries in all. Two modes make seven entries. from_var reads ratio k at 3 + 2k and gain k at 4 +
// 2k, so the two methods must change together.
juce::var ModalBank::to_var() const
{
    juce::Array<juce::var> a;
    a.add (magic);
    a.add ((int) ratios.size());
    a.add (name);
    for (size_t k = 0; k < ratios.size(); ++k)
    {
        a.add ((double) ratios[k]);
        a.add ((double) gains[k]);
    }
    return a;
}

std::shared_ptr<ModalBank> ModalBank::from_var (const juce::var& value)
{
    const auto* a = value.getArray();
    // The tests run left to right, so the size is known to be at least three before the first
    // entries are read.
    if (a == nullptr || a->size() < 3 || ! is_number ((*a)[0]) || (int) (*a)[0] != magic || ! is_number ((*a)[1]))
        return fall_back ("no resonator data");

    const auto n64 = (juce::int64) (*a)[1];
    // The count is held against the array's real size in 64 bits before it is narrowed to int, so
    // a count of 2^32 + 5 cannot pass for 5. Five modes need exactly 13 entries.
    if (n64 < 0 || (juce::int64) a->size() != 2 * n64 + 3 || ! (*a)[2].isString())
        return fall_back ("malformed resonator data");

    const int n = (int) n64;
    if (n < min_modes || n > max_modes)
        return fall_back ("resonator with " + juce::String (n) + " modes");

    std::vector<float> r ((size_t) n), g ((size_t) n);
    for (int k = 0; k < n; ++k)
    {
        const auto& rv = (*a)[3 + 2 * k];
        const auto& gv = (*a)[4 + 2 * k];
        // An entry that is not a number becomes NaN, so the finiteness test below refuses it along
        // with real NaNs and infinities.
        const double rd = is_number (rv) ? (double) rv : std::nan ("");
        const double gd = is_number (gv) ? (double) gv : std::nan ("");
        if (! std::isfinite (rd) || ! std::isfinite (gd) || std::abs (rd) > max_form_value || std::abs (gd) > max_form_value)
            return fall_back ("resonator mode " + juce::String (k) + " out of range");
        r[(size_t) k] = (float) rd;
        g[(size_t) k] = (float) gd;
    }
    return from_arrays (r, g, (*a)[2].toString());
}

//==============================================================================
void ModalBank::prepare (double rate) noexcept
{
    // Preparing again at the same rate changes nothing, so the modes ring on and the smoothers
    // keep their state. A rate of zero or less is ignored.
    if (rate == sample_rate || rate <= 0.0)
        return;

    sample_rate = rate;
    is_fine = rate > fine_above_rate;
    // Just under half the rate, 23952 Hz at 48 kHz. The tangent in recompute grows without bound
    // as a mode nears half the rate and turns negative beyond it, so modes above this limit get no
    // filter.
    max_frequency = (float) (0.499 * rate);
    highpass.cutoff = 10.0f;
    highpass.make_butterworth_highpass (rate);
    if (is_fine)
    {
        // Biquad::make_butterworth_highpass's section, its coefficients kept in double.
        const double k = std::tan (juce::MathConstants<double>::pi * (double) highpass.cutoff / rate);
        const double c = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * k + k * k);
        // At 192 kHz k is about 0.00016, and 1 + ha1 + ha2 comes to 4k²c, about 1e-7. That is less
        // than one step of a float just above 1, so the section's behaviour near zero hertz would
        // be lost in rounding if these were floats.
        fine.hb0 = fine.hb2 = c;
        fine.hb1 = -2.0 * c;
        fine.ha1 = 2.0 * c * (k * k - 1.0);
        fine.ha2 = c * (1.0 - juce::MathConstants<double>::sqrt2 * k + k * k);
        fine.h1 = fine.h2 = 0.0;
    }
    recompute();

    for (auto* s : { &gain_smoother, &active_modes })
    {
        s->prepare (rate);
        s->set_jump();
    }
}

// Clears the memories of both precisions, whichever is in use, and leaves coefficients and targets
// alone. No new stamp is needed, since modal_sums_pair copies the memories afresh at each call and
// keeps only coefficients and gains by stamp.
void ModalBank::reset() noexcept
{
    highpass.reset();
    std::fill (std::begin (s1s.v), std::end (s1s.v), 0.0f);
    std::fill (std::begin (s2s.v), std::end (s2s.v), 0.0f);
    std::fill (std::begin (fine.s1), std::end (fine.s1), 0.0);
    std::fill (std::begin (fine.s2), std::end (fine.s2), 0.0);
    fine.h1 = fine.h2 = 0.0;
    gain_smoother.set_jump();
    active_modes.set_jump();
}

void ModalBank::set (float frequency, float reso, float off, float fraction) noexcept
{
    active_fraction = fraction;
    // The comparison adds the same 0.1 that was added when the value was stored, so an unchanged
    // reso compares equal exactly. has_set makes the first call recompute whatever the fields held
    // before.
    const bool same = has_set && frequency == base_frequency && reso + 0.1f == resonance && off == offset;
    if (! same)
    {
        has_set = true;
        base_frequency = frequency;
        resonance = reso + 0.1f;
        offset = off;
        recompute();
    }
    // Outside the test above, because fraction may change alone and touches no coefficient. With
    // 32 modes a fraction of 0 gives 2, 0.5 gives 17 and 1 gives 32.
    active_modes.set_target ((float) (get_num_modes() - 2) * fraction + 2.0f);
}

void ModalBank::recompute() noexcept
{
    // set may come before prepare: it then merely stores the pitch, resonance and offset, and
    // prepare's own call finishes the work.
    if (sample_rate <= 0.0)
        return;

    const float rho = resonance;
    // A resonance of 0.6 gives a Q of 1201, and the 1 keeps Q above zero when rho is 0.
    const float Q = rho * 2000.0f + 1.0f;
    const int n = get_num_modes();

    for (int i = 0; i < n; ++i)
    {
        // The offset fades in over the first ten modes: none for mode 0, half for mode 5, all of
        // it from mode 10 on. It moves a mode by s * (ratio - 1), so a mode of ratio 1 stays on
        // the base frequency. With a base of 100, an offset of 50 and ratio 5 at index 4, s is 20
        // and the mode lands at 120 * 5 - 20 = 580 instead of 500.
        const float s = std::min (0.1f * (float) i, 1.0f) * offset;
        const float wanted = (s + base_frequency) * ratios[(size_t) i] - s;
        // A mode above the band is left out: held at the band's edge it would ring there, a line
        // at the top of the spectrum that no note asked for. Its coefficients are zero, so it
        // takes no input and its memories empty within two samples.
        if (wanted > max_frequency)
        {
            modes[(size_t) i].frequency = 0.0f;
            if (i < max_modes)
            {
                b0s.v[i] = nb0s.v[i] = a1s.v[i] = a2s.v[i] = 0.0f;
                fine.b0[i] = fine.a1[i] = fine.a2[i] = 0.0;
            }
            continue;
        }
        // Ratios may be small or negative, and a frequency at or below zero would give no stable
        // resonance, so low modes are held at 20 Hz.
        const float f = std::max (wanted, 20.0f);
        const float K = std::tan (3.1415927f * f / (float) sample_rate);
        const float KQ = K / Q;
        // A band-pass whose gain at its centre is 1 whatever the Q. At a quarter of the rate K is
        // 1: with Q = 201, KQ is 0.004975 and D 2.004975, so b0 is about 0.00248, a1 is 0 and a2
        // about 0.995.
        const float D = KQ + 1.0f + K * K;
        modes[(size_t) i].frequency = f;
        if (i < max_modes)
        {
            b0s.v[i] = KQ / D;
            // Kept beside b0 so that the vector update can form -b0 * x - a2 * y with one multiply
            // and one subtract, rounding as the scalar step does.
            nb0s.v[i] = -b0s.v[i];
            a1s.v[i] = 2.0f * (K * K - 1.0f) / D;
            a2s.v[i] = (1.0f - KQ + K * K) / D;
        }
        if (is_fine && i < max_modes)
        {
            // Worked out anew from the float f and Q rather than widened from the float
            // coefficients, which would carry their rounding along. The tuning is the same as in
            // single precision.
            const double Kd = std::tan (juce::MathConstants<double>::pi * (double) f / sample_rate);
            const double KQd = Kd / (double) Q;
            const double Dd = KQd + 1.0 + Kd * Kd;
            fine.b0[i] = KQd / Dd;
            fine.a1[i] = 2.0 * (Kd * Kd - 1.0) / Dd;
            fine.a2[i] = (1.0 - KQd + Kd * Kd) / Dd;
        }
    }

    take_stamp();

    const float G = 17.0f * rho - 6.0f;
    // The level in decibels rises with the resonance, and the factor before it makes up for banks
    // whose gains add to less than their mode count, without going below 1. For the default bank n
    // is 16 and gain_sum about 12.86, giving 3.14. At a resonance of 0.6, G is 4.2 dB or 1.62, so
    // the target is about 5.1.
    gain_smoother.set_target (G <= -100.0f ? 0.0f : std::max ((float) n - gain_sum, 1.0f) * std::pow (10.0f, G / 20.0f));
}

// Called wherever the gains or coefficients of a bank change, so a layout holding the old ones no
// longer matches. Code that writes them anywhere else must call this too. Relaxed order is enough
// because the number has only to be unique; no other data is handed over through it.
void ModalBank::take_stamp() noexcept
{
    stamp = next_stamp.fetch_add (1, std::memory_order_relaxed);
}

// Reads the smoother without stepping it. The count and weight describe the target, so while
// gliding is set they do not hold for the coming samples and next_sounding has to be asked for
// each one.
ModalBank::Sounding ModalBank::sounding() const noexcept
{
    Sounding c;
    c.gliding = active_modes.is_smoothing();
    active (active_modes.get_target(), c.j, c.weight);
    return c;
}

void ModalBank::next_sounding (const Sounding& settled, int& j, float& lastWeight) noexcept
{
    j = settled.j;
    lastWeight = settled.weight;
    // The choice is made once for the block: a glide that ends inside it goes on being stepped and
    // gives its target. A settled smoother is not stepped, so whole groups of samples can be
    // summed without calling this.
    if (settled.gliding)
        active (active_modes.next(), j, lastWeight);
}

void ModalBank::active (float d, int& j, float& lastWeight) const noexcept
{
    // Modes below j - 1 sound in full, mode j - 1 with the squared fraction.
    d = std::clamp (d, 2.0f, (float) std::max (get_num_modes(), 2));
    // For d = 17.5, j is 17 and the weight 0.25: modes 0 to 15 sound in full and mode 16 at a
    // quarter. As d nears 18 the weight nears 1, and at 18 mode 16 is whole while mode 17 starts
    // from 0, so the sum does not jump when j steps.
    j = (int) d;
    lastWeight = (d - (float) j) * (d - (float) j);
}

namespace
{
// The gain, the high-pass and the clipper of one sample of the modes' sum.
[[gnu::always_inline]] inline float finish_sample (Biquad& hp, float sum, float gain) noexcept
{
    sum *= gain;
    float B = hp.b0 * sum + hp.s1;
    // Cutting off tiny outputs lets the memories empty. With silent input and B at zero, s1 takes
    // s2 and s2 becomes zero, so both are gone after two samples instead of lingering as ever
    // smaller numbers.
    if (std::abs (B) <= 1.0e-8f)
        B = 0.0f;
    hp.s1 = hp.b1 * sum - hp.a1 * B + hp.s2;
    hp.s2 = hp.b2 * sum - hp.a2 * B;
    return soft_clip_parabolic (B);
}

// The sounding modes' weighted outputs summed in order: the first j - 1 whole, the j-th at its
// fading weight (every mode where there are fewer than two).
[[gnu::always_inline]] inline float sounding_sum (const float* gains, const float* y, int m, int j, float lastWeight) noexcept
{
    float sum = 0.0f;
    if (m < 2)
    {
        for (int i = 0; i < m; ++i)
            sum += gains[i] * y[i];
        return sum;
    }
    const int full = std::min (j - 1, m);
    for (int i = 0; i < full; ++i)
        sum += gains[i] * y[i];
    // j counts all the modes of the bank, while m stops at max_modes, so j - 1 may lie past the
    // last lane. Then there is no fading mode to add.
    if (j - 1 >= 0 && j - 1 < m)
        sum += gains[j - 1] * y[j - 1] * lastWeight;
    return sum;
}
} // namespace

// Rates above fine_above_rate come here from all the routes. The memories are those in fine,
// separate from s1s and s2s, and the output is still float because the sum and the clipper take
// floats.
void ModalBank::process_fine (float* channel, int n) noexcept
{
    // process_per_sample's steps, the modes' in double precision.
    const int m = std::min (get_num_modes(), (int) max_modes);
    for (int s = 0; s < n; ++s)
    {
        int j;
        float lastWeight;
        active (active_modes.next(), j, lastWeight);

        const double x = channel[s];
        float y[max_modes];
        for (int i = 0; i < m; ++i)
        {
            // The clamped value is what feeds back into the memories, so a mode driven hard at a
            // high Q saturates at 1 instead of building up.
            const double v = std::clamp (fine.b0[i] * x + fine.s1[i], -1.0, 1.0);
            y[i] = (float) v;
            // s1 needs the s2 of the previous sample, so it is written before s2 is replaced.
            fine.s1[i] = fine.s2[i] - fine.a1[i] * v;
            fine.s2[i] = -fine.b0[i] * x - fine.a2[i] * v;
        }
        const float sum = sounding_sum (gs.v, y, m, j, lastWeight);
        // finish_sample's steps, the high-pass in double precision.
        const double g = (double) (sum * gain_smoother.next());
        double B = fine.hb0 * g + fine.h1;
        if (std::abs (B) <= 1.0e-8)
            B = 0.0;
        fine.h1 = fine.hb1 * g - fine.ha1 * B + fine.h2;
        fine.h2 = fine.hb2 * g - fine.ha2 * B;
        channel[s] = soft_clip_parabolic ((float) B);
    }
}

void ModalBank::process_per_sample (float* channel, int n) noexcept
{
    if (is_fine)
        return process_fine (channel, n);

    const int m = std::min (get_num_modes(), (int) max_modes);
    for (int s = 0; s < n; ++s)
    {
        int j;
        float lastWeight;
        active (active_modes.next(), j, lastWeight);

        // Each mode a band-pass step with its output clamped to [-1, 1].
        const float x = channel[s];
        float y[max_modes];
        for (int i = 0; i < m; ++i)
        {
            const float v = b0s.v[i] * x + s1s.v[i];
            // Both comparisons are false for NaN, which therefore passes through, just as it does
            // in the vector update with its operand order. Swapping operands here would make the
            // routes differ.
            const float t = -1.0f > v ? -1.0f : v;
            y[i] = 1.0f < t ? 1.0f : t;
            s1s.v[i] = s2s.v[i] - a1s.v[i] * y[i];
            s2s.v[i] = -b0s.v[i] * x - a2s.v[i] * y[i];
        }

        const float sum = sounding_sum (gs.v, y, m, j, lastWeight);
        channel[s] = finish_sample (highpass, sum, gain_smoother.next());
    }
}

void ModalBank::modal_sums (const float* channel, float* sums, int n) noexcept
{
    if (get_num_modes() <= 16)
        run<4> (channel, sums, n);
    else
        run<max_modes / 4> (channel, sums, n);
}

// Steps the gain smoother by n samples, so it must run exactly once for each stretch of output. A
// second call for the same samples would carry a glide ahead of the modes.
void ModalBank::gains_for (float* gains, int n) noexcept
{
    if (gain_smoother.is_smoothing())
        for (int i = 0; i < n; ++i)
            gains[i] = gain_smoother.next();
    else
        std::fill (gains, gains + n, gain_smoother.get_target()); // a settled smoother gives its target
}

void ModalBank::process (float* channel, int n) noexcept
{
    if (is_fine)
        return process_fine (channel, n);

    for (int done = 0; done < n; done += kSubBlockSize)
    {
        const int len = std::min (kSubBlockSize, n - done);
        float* x = channel + done;
        float sums[kSubBlockSize], gains[kSubBlockSize];
        modal_sums (x, sums, len);
        gains_for (gains, len);
        Biquad hp = highpass; // a local copy, which the output cannot alias
        for (int s = 0; s < len; ++s)
            x[s] = finish_sample (hp, sums[s], gains[s]);
        highpass = hp;
    }
}

void ModalBank::process_pair (ModalBank& left, ModalBank& right, float* l, float* r, int n) noexcept
{
    // One object on both sides has one set of memories, which side by side lanes would load twice
    // and store over each other. It is run over l and then r instead. Fine banks go alone because
    // the lanes hold floats.
    if (&left == &right || left.is_fine || right.is_fine)
    {
        left.process (l, n);
        right.process (r, n);
        return;
    }

    for (int done = 0; done < n; done += kSubBlockSize)
    {
        const int len = std::min (kSubBlockSize, n - done);
        float* xl = l + done;
        float* xr = r + done;
        float gl[kSubBlockSize], gr[kSubBlockSize];
        // The sums replace the input in xl and xr, where finish_pair picks them up, so the input
        // is gone after this call.
        modal_sums_pair (left, right, xl, xr, len);
        left.gains_for (gl, len);
        right.gains_for (gr, len);
        finish_pair (left, right, xl, xr, gl, gr, len);
    }
}

namespace
{
// The channels' high-passes, coefficients and memories, into a finishing kernel's lanes, one lane
// a channel, and their memories back from them.
template <typename Lanes, size_t N>
void load_highpasses (Lanes& finish, Biquad* const (&highpasses)[N]) noexcept
{
    for (size_t c = 0; c < N; ++c)
    {
        const auto& h = *highpasses[c];
        finish.b0[c] = h.b0;
        finish.b1[c] = h.b1;
        finish.b2[c] = h.b2;
        finish.a1[c] = h.a1;
        finish.a2[c] = h.a2;
        finish.s1[c] = h.s1;
        finish.s2[c] = h.s2;
    }
}

template <typename Lanes, size_t N>
void store_highpasses (const Lanes& finish, Biquad* const (&highpasses)[N]) noexcept
{
    for (size_t c = 0; c < N; ++c)
    {
        highpasses[c]->s1 = finish.s1[c];
        highpasses[c]->s2 = finish.s2[c];
    }
}
} // namespace

void ModalBank::finish_pair (ModalBank& left, ModalBank& right, float* l, float* r, const float* gl, const float* gr,
                             int n) noexcept
{
    // The gains, the two high-passes and clippers side by side: each channel finish_sample's
    // operations on its sum.
    Biquad* const both[2] = { &left.highpass, &right.highpass };
    ModalFinishLanes finish;
    load_highpasses (finish, both);
    modal_finish_pair (finish, l, r, gl, gr, n);
    store_highpasses (finish, both);
}

// Tries the widest route first: all eight banks in one kernel, then modes in pairs with one finish
// for eight, then pairs throughout. A call covers at most kSubBlockSize samples, the length of the
// gain rows. The banks should be eight distinct objects, since their high-pass memories are loaded
// and written back lane by lane.
void ModalBank::process_four_pairs (ModalBank* const (&banks)[8], float* const (&io)[8], int n) noexcept
{
    jassert (n <= kSubBlockSize);
    n = std::min (n, (int) kSubBlockSize);
    if (std::any_of (std::begin (banks), std::end (banks), [] (const ModalBank* b) { return b->is_fine; }))
    {
        for (int c = 0; c < 8; ++c)
            banks[c]->process (io[c], n);
        return;
    }
    // Settled gains are their targets all block long: held in the lanes, filled in only for the
    // pairs' path.
    float gains[8][kSubBlockSize], held[8];
    bool holding = true;
    for (int c = 0; c < 8; ++c)
    {
        // One gliding bank is enough to end the holding, and then all eight gains are written out
        // per sample.
        holding = holding && ! banks[c]->gain_smoother.is_smoothing();
        held[c] = banks[c]->gain_smoother.get_target();
    }
    if (! holding)
        for (int c = 0; c < 8; ++c)
            banks[c]->gains_for (gains[c], n);

    Biquad* highpasses[8];
    for (int c = 0; c < 8; ++c)
        highpasses[c] = &banks[c]->highpass;
    ModalFinishEight finish;
    // Copies only: the banks' own high-passes stay as they were until store_highpasses, which is
    // what lets the last route below start again from them.
    load_highpasses (finish, highpasses);
    const float* const g[8] = { gains[0], gains[1], gains[2], gains[3], gains[4], gains[5], gains[6], gains[7] };
    if (eight_banks (banks, finish, g, holding ? held : nullptr, io, n))
    {
        store_highpasses (finish, highpasses);
        return;
    }
    // The rows were left unfilled while holding, and the pairs' path needs them. Without holding
    // they were filled above, and a second filling would step the smoothers twice.
    if (holding)
        for (int c = 0; c < 8; ++c)
            banks[c]->gains_for (gains[c], n);

    for (int c = 0; c < 8; c += 2)
        modal_sums_pair (*banks[c], *banks[c + 1], io[c], io[c + 1], n);
    // A false return is taken to mean that io still holds the sums and nothing was finished, so
    // finish_pair does the work from the banks' own memories.
    if (! modal_finish_eight (finish, io, g, n))
    {
        for (int c = 0; c < 8; c += 2)
            finish_pair (*banks[c], *banks[c + 1], io[c], io[c + 1], gains[c], gains[c + 1], n);
        return;
    }
    store_highpasses (finish, highpasses);
}

namespace
{
// The modes a settled count of sounding modes j sums, of m: those below `full` in full, `last`
// weighted (where has_last), so the first `rows` modes of the transposed products.
struct SumShape
{
    // With j = 17 and m = 32, last and full are both 16, has_last is true and rows is 17. With j =
    // 40 and m = 32, full is 32, has_last false and rows 32. The members are initialised in the
    // order they are declared, and rows reads the other three, so it must stay last.
    int last, full;
    bool has_last;
    int rows;

    SumShape (int j, int m) noexcept
        : last (j - 1),
          full (std::min (j - 1, m)),
          has_last (j - 1 >= 0 && j - 1 < m),
          rows (has_last ? last + 1 : full)
    {
    }
};

// Four samples' ordered sums side by side in the lanes of one vector, lane t the scalar sum of
// sample t term by term in the same order. rows (k, r) loads the four samples' products of modes
// 4k..4k+3 into r. Filled: every one of Bound vectors' modes in the sum, the last one weighted (a
// bank that fills its vectors, all of it sounding), so the sum needs no test per mode.
template <int Bound, bool Filled, typename Rows>
[[gnu::always_inline]] inline __m128 four_ordered_sums (Rows&& rows, const SumShape& shape, __m128 weight) noexcept
{
    // Float addition depends on its order, so the modes are added one by one down the lanes.
    // Adding across a vector would group them differently and round unlike ordered_sum, which
    // finishes the odd samples of the same block.
    __m128 acc = _mm_setzero_ps();
#pragma GCC unroll 8
    for (int k = 0; k < Bound; ++k)
    {
        if (! Filled && 4 * k >= shape.rows)
            break;
        __m128 r[4];
        rows (k, r);
        // The rows of the transposed products are the modes in order, lanes the samples.
        _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]);
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q)
        {
            const int i = 4 * k + q;
            if (Filled ? i < 4 * Bound - 1 : i < shape.full)
                acc = _mm_add_ps (acc, r[q]);
            else if (Filled || (i == shape.last && shape.has_last))
                acc = _mm_add_ps (acc, _mm_mul_ps (r[q], weight));
        }
    }
    return acc;
}

// One sample's ordered sum of its m modes' products (at (i) gives mode i's), j modes sounding
// with the last one weighted; a single mode sounds alone.
template <typename At>
[[gnu::always_inline]] inline float ordered_sum (At&& at, int m, int j, float lastWeight) noexcept
{
    // Differs from sounding_sum in that the products already carry the gains. The weight is still
    // multiplied in last, so both round alike.
    float sum = 0.0f;
    if (m < 2)
    {
        for (int i = 0; i < m; ++i)
            sum += at (i);
        return sum;
    }
    const int full = std::min (j - 1, m);
    for (int i = 0; i < full; ++i)
        sum += at (i);
    if (j - 1 >= 0 && j - 1 < m)
        sum += at (j - 1) * lastWeight;
    return sum;
}
} // namespace

// False means no bank has been stepped by this method's own tests, and the caller goes on to the
// pairs. The kernel may also decline.
bool ModalBank::eight_banks (ModalBank* const (&banks)[8], ModalFinishEight& finish, const float* const (&gains)[8],
                             const float* held, float* const (&io)[8], int n) noexcept
{
    // Eight banks of one size, all settled on one count of sounding modes.
    const int m = banks[0]->get_num_modes();
    const Sounding first = banks[0]->sounding();
    if (m < 2 || m > max_modes || first.gliding)
        return false;
    ModalEightBanks lanes;
    lanes.modes = m;
    for (int c = 0; c < 8; ++c)
    {
        auto& b = *banks[c];
        const Sounding own = b.sounding();
        // One shape and one weight serve all eight lanes, so the weights have to be exactly equal;
        // nearly equal ones would change the sound of some bank.
        if (b.get_num_modes() != m || own.gliding || own.j != first.j || own.weight != first.weight)
            return false;
        // These are pointers into the banks, so the mode memories are updated where they lie and
        // need no copying back, unlike in modal_sums_pair.
        lanes.b0[c] = b.b0s.v;
        lanes.a1[c] = b.a1s.v;
        lanes.a2[c] = b.a2s.v;
        lanes.g[c] = b.gs.v;
        lanes.s1[c] = b.s1s.v;
        lanes.s2[c] = b.s2s.v;
    }
    const SumShape shape (first.j, m);
    return modal_eight_sums (lanes, { shape.full, shape.last, shape.has_last, shape.rows, first.weight }, finish, gains, held, io,
                             n);
}

void ModalBank::modal_sums_pair (ModalBank& left, ModalBank& right, float* l, float* r, int n) noexcept
{
    jassert (n <= kSubBlockSize);
    // Each bank's lanes in chunks of four, the left bank's chunk first; a bank narrower than the
    // pair fills its other lanes with zeros, whose products no sum reads.
    const int lanes = 2 * std::max (left.update_lanes(), right.update_lanes());
    auto& layout = left.pair_layout;
    ModalPairLanes& pair = layout.pair; // every lane the updates run is filled below
    // The layout is kept in the left bank and remembers one partner. Equal stamps on both sides
    // mean the coefficients and gains copied last time still hold; a recompute or another partner
    // forces a new copy.
    const bool laid_out = layout.own == left.stamp && layout.partner == right.stamp;
    const ModalBank* banks[2] = { &left, &right };
    for (int c = 0; c < 2; ++c)
    {
        const auto& b = *banks[c];
        const int own = b.update_lanes();
        for (int k = 0; 8 * k < lanes; ++k)
        {
            // The right bank's mode 6 has k = 1 and c = 1, so its chunk starts at lane 12 and the
            // mode itself sits in lane 14.
            const int at = 8 * k + 4 * c, from = 4 * k;
            auto copy = [&] (float* to, const Lanes& source) {
                _mm_store_ps (to + at, from < own ? _mm_load_ps (source.v + from) : _mm_setzero_ps());
            };
            if (! laid_out)
            {
                copy (pair.b0, b.b0s);
                copy (pair.a1, b.a1s);
                copy (pair.a2, b.a2s);
                copy (pair.g, b.gs);
            }
            // Copied at each call, unlike the coefficients, because reset and the other routes
            // change the banks' memories without taking a stamp.
            copy (pair.s1, b.s1s);
            copy (pair.s2, b.s2s);
        }
    }
    layout.own = left.stamp;
    layout.partner = right.stamp;

    alignas (64) float products[kSubBlockSize * ModalPairLanes::max_lanes];
    // The products of sample s start at s * lanes. l and r are read here as input and overwritten
    // with the sums further down, so this has to be finished first.
    modal_pair_updates (pair, l, r, products, std::min (n, (int) kSubBlockSize), lanes);

    for (int c = 0; c < 2; ++c)
    {
        auto& b = c == 0 ? left : right;
        for (int k = 0; 4 * k < b.update_lanes(); ++k)
        {
            _mm_store_ps (b.s1s.v + 4 * k, _mm_load_ps (pair.s1 + 8 * k + 4 * c));
            _mm_store_ps (b.s2s.v + 4 * k, _mm_load_ps (pair.s2 + 8 * k + 4 * c));
        }
    }
    // Two settled banks that sum the same modes the same way: their sums side by side, where the
    // machine's vectors hold both.
    int done = 0;
    const int m = std::min (left.get_num_modes(), (int) max_modes);
    const Sounding a = left.sounding(), b = right.sounding();
    if (! a.gliding && ! b.gliding && m >= 2 && m == std::min (right.get_num_modes(), (int) max_modes) && a.j == b.j
        && a.weight == b.weight)
    {
        const SumShape shape (a.j, m);
        done = modal_pair_sums (products, lanes, { shape.full, shape.last, shape.has_last, shape.rows, a.weight }, l, r, n);
    }
    // The kernel may cover all, part or none of the samples. In a glide done stays 0, so
    // ordered_sums sees every sample and steps the smoothers the right number of times; settled
    // banks have nothing to step for the part already done.
    if (done == n)
        return;
    left.ordered_sums (products + done * lanes, lanes, l + done, n - done);
    right.ordered_sums (products + done * lanes + 4, lanes, r + done, n - done);
}

void ModalBank::ordered_sums (const float* products, int stride, float* sums, int n) noexcept
{
    const int m = std::min (get_num_modes(), (int) max_modes);
    // The place of a mode within its own bank's chunks: mode 5 is in lane 9 and mode 6 in lane 10.
    // The right bank's caller adds 4 to the pointer, so the same formula serves both sides.
    const auto lane = [] (int i) { return 8 * (i >> 2) + (i & 3); };

    const Sounding settled = sounding();

    int s = 0;
    if (! settled.gliding && m >= 2)
    {
        const SumShape shape (settled.j, m);
        const __m128 weight = _mm_set1_ps (settled.weight);
        auto groups = [&](auto bound, auto filled) __attribute__ ((always_inline))
        {
            for (; s + 4 <= n; s += 4)
            {
                const float* p = products + s * stride;
                auto rows = [p, stride](int k, __m128 (&r)[4]) __attribute__ ((always_inline))
                {
                    for (int t = 0; t < 4; ++t)
                        r[t] = _mm_load_ps (p + t * stride + 8 * k);
                };
                _mm_storeu_ps (sums + s,
                               four_ordered_sums<decltype (bound)::value, decltype (filled)::value> (rows, shape, weight));
            }
        };
        // True when the fading mode is the very last lane and all before it are whole, as with 16
        // modes and j = 16, where full and last are both 15. The sum can then run without a test
        // per mode.
        const bool whole_vectors = shape.has_last && shape.last == shape.full && shape.full == update_lanes() - 1;
        if (whole_vectors && update_lanes() == 16)
            groups (std::integral_constant<int, 4> {}, std::true_type {});
        else if (whole_vectors)
            groups (std::integral_constant<int, max_modes / 4> {}, std::true_type {});
        else
            groups (std::integral_constant<int, max_modes / 4> {}, std::false_type {});
    }

    // Takes the up to three samples left over from the groups of four, or the whole block when the
    // count glides or there are fewer than two modes.
    for (; s < n; ++s)
    {
        int j;
        float lastWeight;
        next_sounding (settled, j, lastWeight);
        const float* p = products + s * stride;
        sums[s] = ordered_sum ([p, &lane] (int i) { return p[lane (i)]; }, m, j, lastWeight);
    }
}

template <int Vectors>
void ModalBank::run (const float* channel, float* sums, int n) noexcept
{
    const int m = std::min (get_num_modes(), 4 * Vectors);

    // The memories in registers for the block, four modes to a vector, each lane the arithmetic
    // of one mode alone; the coefficients are read where they lie. The update's output is the
    // clamped band-pass times the mode's gain (the product the ordered sum adds).
    __m128 S1[Vectors], S2[Vectors];
    for (int k = 0; k < Vectors; ++k)
    {
        S1[k] = _mm_load_ps (s1s.v + 4 * k);
        S2[k] = _mm_load_ps (s2s.v + 4 * k);
    }
    const __m128 one = _mm_set1_ps (1.0f), minusOne = _mm_set1_ps (-1.0f);
    auto update = [&](float x, float* products) __attribute__ ((always_inline))
    {
        const __m128 xv = _mm_set1_ps (x);
#pragma GCC unroll 8
        for (int k = 0; k < Vectors; ++k)
        {
            const __m128 v = _mm_add_ps (_mm_mul_ps (_mm_load_ps (b0s.v + 4 * k), xv), S1[k]);
            // max (-1, v) is "-1 > v ? -1 : v", min (1, t) is "1 < t ? 1 : t", NaN included.
            const __m128 y = _mm_min_ps (one, _mm_max_ps (minusOne, v));
            // S2 still holds the previous sample's value here, so the two lines cannot change
            // places.
            S1[k] = _mm_sub_ps (S2[k], _mm_mul_ps (_mm_load_ps (a1s.v + 4 * k), y));
            S2[k] = _mm_sub_ps (_mm_mul_ps (_mm_load_ps (nb0s.v + 4 * k), xv), _mm_mul_ps (_mm_load_ps (a2s.v + 4 * k), y));
            _mm_store_ps (products + 4 * k, _mm_mul_ps (_mm_load_ps (gs.v + 4 * k), y));
        }
    };

    const Sounding settled = sounding();

    int s = 0;
    if (! settled.gliding && m >= 2)
    {
        // Four samples at a time: the modes step sample by sample as ever, then the four
        // samples' ordered sums run side by side in the lanes of one vector.
        const SumShape shape (settled.j, m);
        const __m128 weight = _mm_set1_ps (settled.weight);
        const bool whole_vectors = shape.has_last && shape.last == shape.full && shape.full == 4 * Vectors - 1;
        alignas (16) float p4[4][4 * Vectors];
        auto group_sums = [&](auto filled) __attribute__ ((always_inline))
        {
            auto rows = [&p4](int k, __m128 (&r)[4]) __attribute__ ((always_inline))
            {
                for (int t = 0; t < 4; ++t)
                    r[t] = _mm_load_ps (p4[t] + 4 * k);
            };
            for (; s + 4 <= n; s += 4)
            {
#pragma GCC unroll 4
                for (int t = 0; t < 4; ++t)
                    update (channel[s + t], p4[t]);
                _mm_storeu_ps (sums + s, four_ordered_sums<Vectors, decltype (filled)::value> (rows, shape, weight));
            }
        };
        if (whole_vectors)
            group_sums (std::true_type {});
        else
            group_sums (std::false_type {});
    }

    alignas (16) float p[4 * Vectors];
    for (; s < n; ++s)
    {
        int j;
        float lastWeight;
        next_sounding (settled, j, lastWeight);
        update (channel[s], p);
        sums[s] = ordered_sum ([&p] (int i) { return p[i]; }, m, j, lastWeight);
    }

    // Until this point the bank's arrays hold the memories from before the block; without the
    // store the next block would start from them again.
    for (int k = 0; k < Vectors; ++k)
    {
        _mm_store_ps (s1s.v + 4 * k, S1[k]);
        _mm_store_ps (s2s.v + 4 * k, S2[k]);
    }
}

//==============================================================================
std::shared_ptr<ModalBank> ModalBank::compute_modes (const std::vector<float>& x, double sr, int order, int numModes,
                                                     const juce::String& bankName, double fallbackPitch)
{
    const int N = 1 << order;
    log_static ("compute modal filter with fame_size=" + juce::String (N));

    if (sr <= 0.0 || numModes <= 0)
        return make_default();

    const auto L = (juce::int64) x.size();
    // Skips the first fifth, and with it the attack, when the rest fits in the frame. With N =
    // 131072, 100000 samples start at 20000, while 200000 start at 0 because 160000 would not fit.
    const juce::int64 o = (N + L / 5 >= L) ? L / 5 : 0;

    // The transform works in place and needs room for 2N floats, though only the first N are
    // input. Samples past the end of the audio stay zero.
    std::vector<float> frame ((size_t) (2 * N), 0.0f);
    float peak = 0.0f;
    for (int i = 0; i < N; ++i)
    {
        const juce::int64 at = o + i;
        const float v = at < L ? x[(size_t) at] : 0.0f;
        // The sine is applied twice, which makes a Hann window: zero at the frame's start and 1 in
        // the middle, so the cut edges do not smear the peaks.
        const double w = std::sin (juce::MathConstants<double>::pi * i / N);
        frame[(size_t) i] = (float) (v * w * w);
        peak = std::max (peak, std::abs (frame[(size_t) i]));
    }
    if (peak > 0.0f)
        for (int i = 0; i < N; ++i)
            frame[(size_t) i] /= peak;

    juce::dsp::FFT fft (order);
    fft.performRealOnlyForwardTransform (frame.data(), true);

    const int M = N / 2 + 1;
    std::vector<float> mag ((size_t) M);
    float top = 0.0f;
    for (int k = 0; k < M; ++k)
    {
        mag[(size_t) k] = std::hypot (frame[(size_t) (2 * k)], frame[(size_t) (2 * k + 1)]);
        top = std::max (top, mag[(size_t) k]);
    }
    if (top > 0.0f)
        for (auto& m : mag)
            m /= top;

    std::vector<int> peaks;
    for (int k = 1; k < M - 1;)
    {
        // A peak may be flat. Magnitudes 1, 3, 3, 3, 2 at bins 4 to 8 give k = 5 and last = 7, so
        // bin 6 is taken. A flat run that rises again or reaches the last bin is no peak, and the
        // search resumes after the run.
        if (mag[(size_t) (k - 1)] < mag[(size_t) k])
        {
            int last = k;
            while (last + 1 < M && mag[(size_t) (last + 1)] == mag[(size_t) k])
                ++last;
            if (last + 1 < M && mag[(size_t) (last + 1)] < mag[(size_t) k])
                peaks.push_back ((k + last) / 2);
            k = last + 1;
        }
        else
        {
            ++k;
        }
    }
    // Being stable, the sort leaves peaks of equal strength in order of frequency, so the same
    // audio gives the same bank.
    std::stable_sort (peaks.begin(), peaks.end(), [&] (int a, int b) { return mag[(size_t) a] > mag[(size_t) b]; });

    // The number of bins in about 2 Hz: 5 at 48 kHz, 6 at 44.1 kHz. Working from the strongest
    // peak down, a weaker one this near to a peak already taken is dropped, so one partial does
    // not use up several modes.
    const int W = (int) (4.0 * M / sr + 0.5);
    std::vector<int> taken;
    std::vector<float> freqs, gainsOut;
    for (int k : peaks)
    {
        if ((int) taken.size() >= numModes)
            break;
        const bool close = std::any_of (taken.begin(), taken.end(), [&] (int t) { return std::abs (t - k) <= W; });
        if (close)
            continue;
        taken.push_back (k);
        freqs.push_back ((float) ((double) k / M * sr * 0.5));
        gainsOut.push_back (mag[(size_t) k]);
    }

    const double reference = ! freqs.empty() && freqs[0] > 0.0f ? (double) freqs[0] : fallbackPitch;
    log_static ("Modal bank trainer - second pitch adjustment: " + juce::String (reference));

    // Silence has no rising bin and so no peaks, and ends here with the default bank.
    if (freqs.empty() || reference <= 0.0)
        return make_default();

    // The strongest peak comes first and is the reference, so mode 0 has ratio 1 and the others
    // may lie below it: a strongest peak at 220 Hz and another at 110 give 1 and 0.5.
    std::vector<float> ratiosOut;
    for (float f : freqs)
        ratiosOut.push_back ((float) (f / reference));
    return from_arrays (ratiosOut, gainsOut, bankName);
}

ModalBank::Pair ModalBank::train_from_audio (const juce::File& path, const std::function<bool (double)>& keep_going)
{
    // compute_modes starts at 0 once a channel is longer than 163840 samples, 1.25 frames. Keeping
    // training_frames above that makes a cut file choose the same start as the full one.
    static_assert (training_frames > (1 << kTrainingFftOrder) + (1 << kTrainingFftOrder) / 4,
                   "a longer channel must be analysed from its start, as the whole file would be");
    log_static ("Modal bank trainer - " + path.getFullPathName() + " fft_order=" + juce::String (kTrainingFftOrder)
                + " modal_bank_order=" + juce::String (kTrainingModes));

    LoadedAudio::Bounds bounds;
    bounds.max_frames = training_frames;
    bounds.keep_going = keep_going;
    LoadedAudio audio (path, bounds);
    const double sr = audio.sample_rate;

    juce::String refusal;
    // The first reason that applies is the one reported, so cancelling comes before the states
    // that an unfinished load may also show.
    if (audio.cancelled)
        refusal = "the training was cancelled";
    else if (! audio.exists)
        refusal = "the file cannot be found";
    else if (! audio.read)
        refusal = "not an audio file that can be read";
    else if (audio.refusal.isNotEmpty())
        refusal = audio.refusal;
    else if (audio.claims_more_than_file)
        refusal = "the file holds less audio than its header says (damaged or truncated)";
    else if (audio.length <= 0 || sr <= 0.0)
        refusal = "it holds no audio";
    else
        for (int c = 0; c < audio.samples.getNumChannels() && refusal.isEmpty(); ++c)
        {
            const auto* x = audio.samples.getReadPointer (c);
            for (juce::int64 i = 0; i < audio.length; ++i)
                if (! std::isfinite (x[i]))
                {
                    // One such sample would spread through the transform into the whole spectrum
                    // and leave no peaks to find. The break leaves the inner loop, and the
                    // refusal, no longer empty, ends the outer one.
                    refusal = "it holds samples that are not numbers";
                    break;
                }
        }

    if (refusal.isNotEmpty())
    {
        log_static ("Modal bank trainer - no audio in " + path.getFullPathName() + ": " + refusal);
        return { make_default(), make_default(), refusal };
    }

    double pitch = estimate_pitch (audio.get_mono (0.0), sr).frequency;
    log_static ("Modal bank trainer - estimated pitch: " + juce::String (pitch, 10) + " sr= " + juce::String (sr, 10));

    // The pitch moves by one octave at most: 100 becomes 200, 440 becomes 220, and 60 becomes just
    // 120. A doubled pitch is below 364, so the second test cannot undo the first.
    if (pitch < 182.0)
        pitch *= 2.0;
    if (pitch > 364.0)
        pitch *= 0.5;
    log_static ("Modal bank trainer - octave adjusted pitch: " + juce::String (pitch));

    const auto bankName = path.getFileNameWithoutExtension();
    auto toVector = [] (const juce::Array<float>& a) { return std::vector<float> (a.begin(), a.end()); };

    Pair pair;
    pair.left = compute_modes (toVector (audio.get_left()), sr, kTrainingFftOrder, kTrainingModes, bankName, pitch);
    // A mono file gets a second bank with the same values, not a second pointer to the first,
    // because the two sides need memories of their own.
    pair.right = audio.stereo
                   ? compute_modes (toVector (audio.get_right()), sr, kTrainingFftOrder, kTrainingModes, bankName, pitch)
                   : from_arrays (pair.left->ratios, pair.left->gains, pair.left->name);
    return pair;
}

} // namespace tessaron
