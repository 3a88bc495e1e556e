#include "fx/reverb/CombReverb.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
// The room's lengths given at 44.1 kHz, and the right channel's extra.
constexpr int comb_tunings[CombReverb::combs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int all_pass_tunings[CombReverb::all_passes] = { 556, 441, 341, 225 };
constexpr int stereo_spread = 23;

// A length in whole samples at 48 kHz, as the room has always been cut there.
constexpr int at_reference (int tuning)
{
    return (48000 * tuning) / 44100;
}
} // namespace

CombReverb::CombReverb()
{
    // Before prepare the ramps have no length: the defaults are taken at once.
    set_parameters (Parameters {});
}

double CombReverb::comb_delay (int c, double rate) noexcept
{
    const int tuning = comb_tunings[c % combs] + (c >= combs ? stereo_spread : 0);
    // An exact product over an exact divisor: a delay that is whole at the rate comes out whole.
    return (double) at_reference (tuning) * rate / reference_rate;
}

int CombReverb::all_pass_length (int index, int channel, double rate) noexcept
{
    const int tuning = all_pass_tunings[index] + (channel == 1 ? stereo_spread : 0);
    return std::max (1, (int) std::lround ((double) at_reference (tuning) * rate / reference_rate));
}

void CombReverb::AllPass::set_size (int size)
{
    buffer.assign ((size_t) size, 0.0f);
    index = 0;
}

double CombReverb::damping_delay_change (float pole, double rate) noexcept
{
    if (rate == reference_rate || ! (pole > 0.0f) || ! (pole < 0.99f))
        return 0.0;
    const double at_rate = (double) pole, at_reference = std::pow (at_rate, rate / reference_rate);
    return at_reference / (1.0 - at_reference) * rate / reference_rate - at_rate / (1.0 - at_rate);
}

void CombReverb::set_lengths (float pole) noexcept
{
    lengths_pole = pole;
    const double change = damping_delay_change (pole, rate_here);
    bool fractional = false;
    for (int c = 0; c < CombBank::lanes; ++c)
    {
        const double delay = std::max (comb_delay (c, rate_here) + change, 2.0);
        int whole = (int) delay;
        float eta = 0.0f;
        if ((double) whole != delay)
        {
            // The interpolator's fraction in [0.5, 1.5), where its delay is flattest over
            // frequency: the line's whole part is one sample shorter for a fraction of 1.
            const int shorter = (int) std::floor (delay - 0.5);
            const double fraction = delay - shorter;
            eta = (float) ((1.0 - fraction) / (1.0 + fraction));
            fractional = true;
            // The gathers count from the sample before the newer one.
            whole = shorter + 1;
        }
        combs_bank.eta[c] = eta;
        whole = std::min (whole, combs_bank.frame_count - 1);
        combs_bank.read[c] = ((combs_bank.write - whole + combs_bank.frame_count) % combs_bank.frame_count) * CombBank::lanes + c;
    }
    combs_bank.fractional = fractional;
}

void CombReverb::prepare (double rate)
{
    rate_here = rate;
    // The lines' longest and shortest over every damping (the pole at most 0.4, or 0.4 moved to
    // the rate).
    const float most = std::max (0.4f, (float) std::pow (0.4, reference_rate / rate));
    const double change = damping_delay_change (most, rate);
    const double longest = comb_delay (CombBank::lanes - 1, rate) + std::max (0.0, change);
    const double shortest = comb_delay (0, rate) + std::min (0.0, change);
    combs_bank.frame_count = (int) std::ceil (longest) + 3;
    frames.assign ((size_t) combs_bank.frame_count * CombBank::lanes, 0.0f);
    combs_bank.frames = frames.data();
    combs_bank.write = 0;
    // The writes of a call are never read within it.
    longest_chunk = std::clamp ((int) shortest - 3, 1, chunk);
    std::fill (std::begin (combs_bank.previous), std::end (combs_bank.previous), 0.0f);
    set_lengths (damping.getTargetValue());

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < all_passes; ++i)
            all_pass[ch][i].set_size (all_pass_length (i, ch, rate));

    reset();
    constexpr double smooth_seconds = 0.01;
    damping.reset (rate, smooth_seconds);
    feedback.reset (rate, smooth_seconds);
    dry_gain.reset (rate, smooth_seconds);
    wet_gain1.reset (rate, smooth_seconds);
    wet_gain2.reset (rate, smooth_seconds);
}

void CombReverb::reset() noexcept
{
    std::fill (frames.begin(), frames.end(), 0.0f);
    std::fill (std::begin (combs_bank.last), std::end (combs_bank.last), 0.0f);
    std::fill (std::begin (combs_bank.previous), std::end (combs_bank.previous), 0.0f);
    for (auto& channel : all_pass)
        for (auto& a : channel)
            a.clear();
}

void CombReverb::set_parameters (const Parameters& p) noexcept
{
    const float wet = p.wet_level * 3.0f;
    dry_gain.setTargetValue (p.dry_level * 2.0f);
    wet_gain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wet_gain2.setTargetValue (0.5f * wet * (1.0f - p.width));
    damping.setTargetValue (p.damping * 0.4f);
    feedback.setTargetValue (p.room_size * 0.28f + 0.7f);
}

void CombReverb::process_stereo (float* left, float* right, int n) noexcept
{
    if (frames.empty())
        return;
    float input[chunk], damp[chunk], fb[chunk];
    alignas (64) float out[chunk * CombBank::lanes];
    for (int start = 0; start < n; start += longest_chunk)
    {
        const int m = std::min (longest_chunk, n - start);
        float* const l = left + start;
        float* const r = right + start;
        for (int k = 0; k < m; ++k)
        {
            input[k] = (l[k] + r[k]) * gain;
            damp[k] = damping.getNextValue();
            fb[k] = feedback.getNextValue();
        }
        if (rate_here != reference_rate && damp[0] != lengths_pole)
            set_lengths (damp[0]);
        run_comb_bank (combs_bank, input, damp, fb, out, m);
        for (int k = 0; k < m; ++k)
        {
            // Summed one comb after the other, in the order the room always has.
            const float* const o = out + k * CombBank::lanes;
            float out_l = 0.0f, out_r = 0.0f;
            for (int j = 0; j < combs; ++j)
            {
                out_l += o[j];
                out_r += o[combs + j];
            }
            for (int j = 0; j < all_passes; ++j)
            {
                out_l = all_pass[0][j].process (out_l);
                out_r = all_pass[1][j].process (out_r);
            }
            const float dry = dry_gain.getNextValue();
            const float wet1 = wet_gain1.getNextValue();
            const float wet2 = wet_gain2.getNextValue();
            l[k] = out_l * wet1 + out_r * wet2 + l[k] * dry;
            r[k] = out_r * wet1 + out_l * wet2 + r[k] * dry;
        }
    }
}

} // namespace tessaron
