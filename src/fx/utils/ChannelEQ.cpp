/*
 * Runs a stereo block through up to five filter sections in series, each switched on its own.
 * process copies the input to the output where they differ, then hands the output to process_chunk
 * in short pieces. A chunk aims the ramps at the public fields, designs each active section from
 * the ramps' current values, filters both channels and only then moves the ramps on. prepare must
 * come first: until it sets a positive rate, process does nothing but copy.
 */
#include "fx/utils/ChannelEQ.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

// The shelf and peak makers take a linear gain, not decibels: 6 dB gives 10^0.3, about 1.995, and
// -20 dB gives 0.1.
float ChannelEQ::gain_factor (float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db * 0.05f);
}

void ChannelEQ::prepare (double rate)
{
    sample_rate = rate;
    for (auto& r : ramps)
    {
        r.set_ramp_seconds (0.01f);
        r.prepare (rate);
        r.set_jump();
    }
}

void ChannelEQ::reset()
{
    for (auto& f : filters)
        f.reset();

    // With the flags cleared, a section that is on takes its next coefficients directly and does
    // not glide from those used before the reset.
    was_on.fill (false);
}

void ChannelEQ::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    // Each channel is compared on its own, so in and out may share one, both or neither. From here
    // on only out is read and written.
    if (out.l != in.l)
        Buffer::copy_from (out.l, in.l, n);
    if (out.r != in.r)
        Buffer::copy_from (out.r, in.r, n);

    // Unprepared, the coefficient makers would have no rate to work with.
    if (sample_rate <= 0.0)
        return;

    // With n = 100 the chunks start at 0, 32, 64 and 96, and the last one holds 4 samples.
    for (int o = 0; o < n; o += chunk)
        process_chunk (out.l + o, out.r + o, std::min (chunk, n - o));
}

void ChannelEQ::process_chunk (float* left, float* right, int c) noexcept
{
    if (c <= 0)
        return;

    // The order must match the Ramp enum, as k indexes both. The high shelf's corner has no ramp
    // and is read straight from its field below.
    const float targets[] = { low_cut_hz, low_shelf_hz, low_shelf_db, peak1_hz, peak1_db, peak2_hz, peak2_db, high_shelf_db };
    for (int k = 0; k < num_ramps; ++k)
        ramps[(size_t) k].set_target (targets[k]);

    const double rate = sample_rate;
    auto value = [this] (Ramp r) { return ramps[(size_t) r].get_current(); };
    auto hz = [] (float f) { return (double) f; };

    // In the order of the Section enum, which s walks through.
    const bool on[] = { low_cut_on > 0.5f, low_shelf_on > 0.5f, peak1_on > 0.5f, peak2_on > 0.5f, high_shelf_on > 0.5f };

    for (int s = 0; s < num_sections; ++s)
    {
        // An inactive section leaves the signal as it is. The cleared flag makes it start afresh
        // when it is switched on again.
        if (! on[s])
        {
            was_on[(size_t) s] = false;
            continue;
        }

        juce::IIRCoefficients k;
        switch (s)
        {
            case low_cut: k = juce::IIRCoefficients::makeHighPass (rate, hz (value (low_cut_hz_ramp))); break;
            case low_shelf:
                k = juce::IIRCoefficients::makeLowShelf (rate, hz (value (low_shelf_hz_ramp)), shelf_q,
                                                         gain_factor (value (low_shelf_db_ramp)));
                break;
            case peak1:
                k = juce::IIRCoefficients::makePeakFilter (rate, hz (value (peak1_hz_ramp)), shelf_q,
                                                           gain_factor (value (peak1_db_ramp)));
                break;
            case peak2:
                k = juce::IIRCoefficients::makePeakFilter (rate, hz (value (peak2_hz_ramp)), shelf_q,
                                                           gain_factor (value (peak2_db_ramp)));
                break;
            default:
                k = juce::IIRCoefficients::makeHighShelf (rate, hz (high_shelf_hz), shelf_q,
                                                          gain_factor (value (high_shelf_db_ramp)));
                break;
        }

        // Two filters a section: peak2, section 3, owns filters 6 and 7. Both channels share one
        // design but need separate filter memories.
        auto& fl = filters[(size_t) (2 * s)];
        auto& fr = filters[(size_t) (2 * s + 1)];

        // The ramps move the response once a chunk; the coefficients glide across it.
        if (was_on[(size_t) s])
        {
            fl.process_gliding (left, c, k);
            fr.process_gliding (right, c, k);
            continue;
        }

        was_on[(size_t) s] = true;
        fl.set (k);
        fr.set (k);
        for (int i = 0; i < c; ++i)
            left[i] = fl.process (left[i]);
        for (int i = 0; i < c; ++i)
            right[i] = fr.process (right[i]);
    }

    // Moved on once all the sections have read them, and by c, not by the full chunk size, so that
    // a short last chunk keeps the ramps in time. Ramps of inactive sections move too.
    for (auto& r : ramps)
        r.skip (c);
}

} // namespace tessaron
