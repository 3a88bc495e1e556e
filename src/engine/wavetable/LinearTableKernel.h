#pragma once

namespace tessaron
{

// A single-cycle table read with linear interpolation over inputs 0..1, as the framework's
// lookup table transform reads it: the entries (one more than the points: the last repeated), and
// the scale and offset from an input to its index.
struct LinearTable
{
    const float* data = nullptr;
    float scaler = 0.0f, offset = 0.0f;
};

// One input's read, operation for operation the transform's unchecked read (the input inside its
// range): what the vector reads match.
inline float read_linear_table (const LinearTable& t, float x) noexcept
{
    const float index = t.scaler * x + t.offset;
    const auto i = (unsigned int) index;
    const float f = index - (float) i;
    const float x0 = t.data[i], x1 = t.data[i + 1];
    return x0 + f * (x1 - x0);
}

// out[i] += read (x[i]) x gain. Runs in the widest vector unit the machine offers.
void add_table_reads (const LinearTable& t, const float* x, float gain, float* out, int n) noexcept;
// out[i] += (read of ta at a[i] + read of tb at b[i]) x gain.
void add_table_read_pairs (const LinearTable& ta, const float* a, const LinearTable& tb, const float* b, float gain, float* out,
                           int n) noexcept;

// Both, one sample at a time without vector lanes.
void add_table_reads_scalar (const LinearTable& t, const float* x, float gain, float* out, int n) noexcept;
void add_table_read_pairs_scalar (const LinearTable& ta, const float* a, const LinearTable& tb, const float* b, float gain,
                                  float* out, int n) noexcept;

} // namespace tessaron
