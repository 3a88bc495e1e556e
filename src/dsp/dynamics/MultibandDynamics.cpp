/*
 * Splits a stereo block into up to three bands, runs each through its own dynamics and sums them
 * into the same buffer. The low and high bands are split off into their own buffers and processed
 * first; the middle stage then works on io in place. The crossovers must be prepared for the
 * current rate, and a flag records whether they hold signal that a reset has to clear.
 */
#include "dsp/dynamics/MultibandDynamics.h"

#include "dsp/filters/BandSplit.h"
#include "dsp/shaping/SoftClip.h"

namespace tessaron
{

MultibandDynamics::MultibandDynamics()
{
    // Valid filter state before the first prepare.
    prepare_crossover (low_left, 44100.0, low_crossover);
    prepare_crossover (low_right, 44100.0, low_crossover);
    prepare_crossover (high_left, 44100.0, high_crossover);
    prepare_crossover (high_right, 44100.0, high_crossover);
}

void MultibandDynamics::prepare (double rate)
{
    for (auto* b : { &low, &mid, &high })
        b->set_sample_rate (rate);
    // The crossover frequencies are read only here and in the constructor, so a changed one takes
    // effect at the next prepare.
    prepare_crossover (low_left, rate, low_crossover);
    prepare_crossover (low_right, rate, low_crossover);
    prepare_crossover (high_left, rate, high_crossover);
    prepare_crossover (high_right, rate, high_crossover);
    crossovers_processed = false; // preparing clears them
}

void MultibandDynamics::reset() noexcept
{
    if (crossovers_processed)
    {
        for (auto* f : { &low_left, &low_right, &high_left, &high_right })
            f->reset();
        crossovers_processed = false;
    }
    for (auto* b : { &low, &mid, &high })
        b->reset();
}

void MultibandDynamics::process (StereoBuffer& io, int n) noexcept
{
    // Stays set after the splits are switched off, so that a later reset still clears the old
    // filter state.
    crossovers_processed = crossovers_processed || low_split || high_split;

    if (low_split)
    {
        low.control = low_control;
        split_band (low_left, io.l, low_band.l, n, true);
        split_band (low_right, io.r, low_band.r, n, true);
        low.process (low_band, n);
    }

    if (high_split)
    {
        high.control = high_control;
        split_band (high_left, io.l, high_band.l, n, false);
        split_band (high_right, io.r, high_band.r, n, false);
        high.process (high_band, n);
    }

    mid.control = mid_control;
    mid.process (io, n);

    // The flags matter because a band that is switched off leaves its buffer with samples from an
    // earlier block.
    add_bands_back (io, low_band, high_band, low_split, high_split, n);

    if (output_clip)
    {
        soft_clip_sine (io.l, n);
        soft_clip_sine (io.r, n);
    }
}

} // namespace tessaron
