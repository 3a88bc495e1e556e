#pragma once

#include "engine/wavetable/BandlimitedWaveLookupTables.h"

namespace tessaron
{

// The secondary oscillator's table reads over a run of phases, in the widest vector unit the
// machine offers. Each sample is the one the table's own processSampleUnchecked gives, formed by
// the same operations in the same order, so the vector and the plain reads are bit for bit alike.

// out[i] += table (x) * gain, x = min (stretch x phase[i], 1) when stretched, else phase[i]; and
// out2[i] += table (x) * gain2 unless out2 is null.
void read_wave_add (const BandlimitedWaveLookupTables::Table& table, const float* phase, bool stretched, float stretch,
                    float gain, float* out, float* out2, float gain2, int n) noexcept;

// out[i] += (rising (a) + falling (b)) * gain, a = phase[i] + half and b = phase[i] - half, each
// wrapped once into 0..1: a pulse as the difference of two saws half a width apart; out2 as above.
void read_pulse_add (const BandlimitedWaveLookupTables::Table& rising, const BandlimitedWaveLookupTables::Table& falling,
                     const float* phase, float half, float gain, float* out, float* out2, float gain2, int n) noexcept;

} // namespace tessaron
