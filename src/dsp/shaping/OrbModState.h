#pragma once

#include "dsp/filters/Biquad.h"
#include "dsp/filters/FineHighPass.h"
#include "dsp/core/Buffer.h"
#include "dsp/filters/WarpedHilbert.h"
#include "dsp/core/Smoother.h"
#include "dsp/shaping/ChainsawOscillator.h"
#include "dsp/filters/DCBlocker.h"

#include <cstdint>

namespace tessaron
{

// Phase-vector modulation: each channel's analytic signal is bent towards a modulator vector,
// keeping its envelope. Latency 9 samples.
class OrbModState
{
public:
    static constexpr int latency_samples = 9;

    OrbModState();

    /** With `band_in_hz` the Hilbert pairs keep their band in Hz at every rate (WarpedHilbert): a
        bass note's envelope, and the phase-shifted input's waveform, are at 32 or 192 kHz what
        they are at 48. Without it the band is kept in samples, and with it the peak of an impulse's
        response, which is where the effect block's reported latency lies at every rate. */
    void prepare (double rate, bool band_in_hz = true) noexcept;
    void reset() noexcept;
    void set (float amount, float control, float baseHz, float octaveOffset, float offsetHz, float mix) noexcept;
    /** The effect block's view of set: the character is the amount, the ratio the control in
        octaves over the note, the inharmonicity the octave offset and the flux the offset in Hz. */
    void set_params (float character, float ratio, float noteHz, float inharm, float flux, float wet) noexcept
    {
        set (character, ratio, noteHz, inharm, flux, wet);
    }
    void process (StereoBuffer& io, int n) noexcept;
    /** n samples of silence: the modulator runs on as processing would run it. The last 32768
        samples are stepped one by one (through the modulator's Hilbert pair, whose memory they
        fill); before them the chainsaw skips, and the quadrature sine moves by powers of its
        step, which land within about 1e-10 of where as many steps land (their rounding). The
        input's own filters keep their (silent) states. */
    void skip (std::int64_t n) noexcept;
    // process of this state on io and of `other` on otherIo: the samples of each alone.
    void process_two (OrbModState& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept;
    // Whether the calls that follow end a cell of the 32-sample grid (so until told otherwise):
    // the guards against denormals on the networks' and filters' memories run at the end of
    // such a call only (Biquad::ends_cell). A pair's calls follow the first one's.
    void set_ends_cell (bool ends) noexcept
    {
        ends_cell = ends;
        hp_left.ends_cell = hp_right.ends_cell = ends;
    }

    /** What the last set asked for; the control and the offsets are the chainsaw modulator's
        (an ELLIPSE modulator takes them into its frequency instead). */
    struct Settings
    {
        float amount, control, octave_offset, offset_hz, mix;
    };
    Settings settings() const noexcept
    {
        return { amount, chainsaw.get_control_target(), chainsaw.get_octave_offset(), chainsaw.get_offset_hz(),
                 mix_smoother.get_target() };
    }

    bool modulator_through_hilbert = false;
    bool modulator_from_chainsaw = true;
    bool ends_cell = true;

private:
    // Whether process passes on only the phase-shifted input (the mix settled at 0 and the
    // modulator unheard).
    bool gives_shifted_input() const noexcept;

    /** The output's high-pass on both channels: the float sections up to 48 kHz, the fine ones
        above. */
    void high_pass (float* l, float* r, int n) noexcept;

    DCBlocker dc_left { 0.995f }, dc_right { 0.995f };
    Biquad hp_left, hp_right;
    // Above 48 kHz the same high-pass in double precision (the float sections lose its corner).
    FineHighPass fine_hp;
    bool hp_fine = false;
    ChainsawOscillator chainsaw;
    // Quadrature oscillator for the plain-sine modulator.
    double qx = 1.0, qy = 0.0, qt = 0.0, qs = 0.0, q_rate = 44100.0, q_freq = -1.0;
    WarpedHilbert hilbert_mod, hilbert_left, hilbert_right;
    float amount = 0.0f;
    Smoother mix_smoother { 0.02f };
    double sample_rate = -1.0;
};

} // namespace tessaron
