#pragma once

#include "dsp/filters/WarpedHilbert.h"
#include "dsp/core/Smoother.h"

namespace tessaron
{

// Single-sideband shift of one channel by a fixed number of hertz (Hilbert pair times a
// quadrature oscillator), blended with the unshifted in-phase signal. Latency 9 samples. The
// Hilbert pair keeps its band in Hz at every rate (WarpedHilbert, below 48 kHz as well), so a bass
// note's sidebands stay clean at 192 kHz as at 48, and at no shift its waveform keeps its shape at
// 32 kHz as at 48.
class FrequencyShifter
{
public:
    static constexpr int latency_samples = 9;

    void prepare (double rate) noexcept;
    void reset() noexcept;
    void set (float shiftHz, float mix) noexcept;
    void process (float* channel, int n) noexcept;
    // process of `left` on l and of `right` on r, the two Hilbert pairs in one vector: the
    // samples of each alone.
    static void process_pair (FrequencyShifter& left, FrequencyShifter& right, float* l, float* r, int n) noexcept;
    // process of shifters[c] on channels[c] for two stereo pairs (0 and 1, 2 and 3), the four
    // Hilbert pairs in one vector: the samples of each alone.
    static void process_four (FrequencyShifter* const (&shifters)[4], float* const (&channels)[4], int n) noexcept;
    // Whether the calls that follow end a cell of the 32-sample grid (so until told otherwise):
    // the guard against denormals on the Hilbert pair's memories runs at the end of such a call
    // only. A pair's or a four's calls follow the first one's.
    void set_ends_cell (bool ends) noexcept { ends_cell = ends; }

    float get_shift() const noexcept { return shift; }

    // poly_cos_cycles of each phase (phases within a few cycles of zero).
    static void cosines (const double* phases, float* out, int n) noexcept;

private:
    static constexpr int piece = 32;
    // The quadrature oscillator's cosine and sine and the mix for the next m samples: one value
    // each where none of them moves over the piece (`constant`), else one per sample.
    struct Waves
    {
        float C[piece], S[piece], mix[piece];
        bool constant = false;
        float c = 0.0f, s = 0.0f, a = 0.0f;
        const Waves* use = nullptr;
    };
    void oscillate (Waves& w, int m) noexcept;
    void fill_mix (float* mix, int m) noexcept;
    // The shifter's output over m samples from the pair (I, Q) and the waves.
    static void mix_waves (float* x, const float* I, const float* Q, const Waves& w, int m) noexcept;
    // A stereo pair's oscillators for the next m samples; `use` of each points at the values the
    // side takes (the right side takes the left's when they oscillate alike).
    static void oscillate_pair (FrequencyShifter& left, FrequencyShifter& right, Waves& l, Waves& r, int m) noexcept;
    // Whether this oscillator and its mix are in the very state of other's, so that they give
    // the same values; oscillate_as moves this one on as other's oscillate moved other.
    bool oscillates_as (const FrequencyShifter& other) const noexcept;
    void oscillate_as (const FrequencyShifter& other) noexcept;

    float shift = -666.0f;
    Smoother mix_smoother { 0.02f };
    // Whether processing has moved the phase or the Hilbert pair since they were last cleared.
    bool processed = false;
    bool ends_cell = true;
    double sample_rate = -1.0;
    double phase = 0.0;
    double increment = 0.0;
    WarpedHilbert hilbert;
};

} // namespace tessaron
