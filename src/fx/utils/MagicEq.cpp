/*
 * Filters one channel in place through five stages in series, each blending its input with its
 * filtered signal by a smoothed amount. set_amounts only sets the targets; process steps the
 * amounts sample by sample and designs a stage's filters when its first amount in the block
 * differs from the remembered one. A positive rate from prepare is needed before process does
 * anything. prepare alone does not renew the coefficients, so a change of rate calls for a reset
 * after it.
 */
#include "fx/utils/MagicEq.h"

#include <cmath>

namespace tessaron
{

namespace
{
// Where each stage's sections start, and how many it runs in series.
constexpr int first_section[] = { 0, 2, 4, 5, 6 };
// Read together with first_section: mud starts at 2 and runs 2, so it owns sections 2 and 3. The
// counts add up to the seven sections, and process handles a count of 1 or 2 only.
constexpr int section_count[] = { 2, 2, 1, 1, 1 };

// The stage's quality factors are single-precision values widened.
constexpr double q (float value)
{
    // Widening keeps the single-precision rounding: q (1.65f) is about 1.64999998, not the double
    // 1.65.
    return (double) value;
}
} // namespace

juce::IIRCoefficients MagicEq::rumble_coefficients (double rate) noexcept
{
    // A second-order Butterworth high-pass by the bilinear transform. The constant is pi times 40
    // Hz, so at 48000 Hz h is about 0.002618 and k about 0.9963.
    const double h = std::tan (125.66370614359172 / rate);
    const double k = 1.0 / (1.0 + std::sqrt (2.0) * h + h * h);
    juce::IIRCoefficients c;
    // JUCE's order is b0, b1, b2, a1, a2, already divided by a0. The first three add up to zero,
    // so a constant offset is removed entirely.
    c.coefficients[0] = (float) k;
    c.coefficients[1] = (float) (-2.0 * k);
    c.coefficients[2] = (float) k;
    c.coefficients[3] = (float) (2.0 * k * (h * h - 1.0));
    c.coefficients[4] = (float) (k * (1.0 - std::sqrt (2.0) * h + h * h));
    return c;
}

// The designs depend on the rate alone; the amount never enters them and acts only in the blend.
void MagicEq::update_coefficients (int stage) noexcept
{
    const double rate = sample_rate;

    switch (stage)
    {
        case rumble:
        {
            const auto c = rumble_coefficients (rate);
            sections[0].set (c);
            sections[1].set (c);
            break;
        }
        case mud:
            // The exponents are decibels divided by 20: -0.3 is a cut of 6 dB (factor 0.50) and
            // 0.2 a boost of 4 dB (factor 1.58).
            sections[2].set (juce::IIRCoefficients::makePeakFilter (rate, 250.0, q (1.65f), std::pow (10.0f, -0.3f)));
            sections[3].set (juce::IIRCoefficients::makePeakFilter (rate, 80.0, q (0.89f), std::pow (10.0f, 0.2f)));
            break;
        case warmth:
            sections[4].set (juce::IIRCoefficients::makePeakFilter (rate, 150.0, q (0.52f), std::pow (10.0f, 0.3f)));
            break;
        // At low rates the upper corners stay below the Nyquist frequency, where the sections are stable.
        case presence:
            sections[5].set (juce::IIRCoefficients::makePeakFilter (rate, clamp_cutoff (4000.0, rate, 4000.0), q (2.11f),
                                                                    std::pow (10.0f, 0.3f)));
            break;
        case air:
            sections[6].set (juce::IIRCoefficients::makeHighShelf (rate, clamp_cutoff (12000.0, rate, 12000.0), q (0.71f),
                                                                   std::pow (10.0f, 0.4f)));
            break;
        default: break;
    }
}

void MagicEq::set_amounts (float r, float m, float w, float p, float a) noexcept
{
    // Must keep the order of the Stage enum.
    const float values[] = { r, m, w, p, a };
    for (int s = 0; s < num_stages; ++s)
        amounts[(size_t) s].set_target (values[s]);
}

void MagicEq::process (float* x, int n) noexcept
{
    // Unprepared, the coefficient makers would have no rate to work with.
    if (sample_rate <= 0.0)
        return;

    for (int s = 0; s < num_stages; ++s)
    {
        auto& amount = amounts[(size_t) s];
        // This takes one step of the smoother before the loop takes its own, so a block of n
        // samples uses n + 1 steps.
        const float a = amount.next();
        float& last = last_amounts[(size_t) s];

        if (a != last) // also true when either is NaN
        {
            last = a;
            update_coefficients (s);
        }

        auto* first = &sections[(size_t) first_section[s]];
        const int count = section_count[s];

        for (int i = 0; i < n; ++i)
        {
            // The filter runs even when the mix is 0, so its memory follows the signal and is
            // current when the amount rises.
            float y = first[0].process (x[i]);
            if (count == 2)
                y = first[1].process (y);

            const float mix = amount.next();
            // With mix 0.25, an input of 1.0 and a filtered 0.6 give 0.75 + 0.15 = 0.9. The result
            // is the next stage's input.
            x[i] = (1.0f - mix) * x[i] + mix * y;
        }
    }
}

void MagicEq::reset() noexcept
{
    for (auto& a : amounts)
        a.set_jump();
    for (auto& s : sections)
        s.reset();
    // No amount from 0 to 1 equals -1, so the next block designs every stage again.
    last_amounts.fill (-1.0f);
}

void MagicEq::prepare (double rate) noexcept
{
    sample_rate = rate;
    for (auto& a : amounts)
        a.prepare (rate);
}

} // namespace tessaron
