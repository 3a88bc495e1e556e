// The classic waves' table reads over a block, compiled once per vector instruction set (Highway's
// foreach_target) and dispatched at run time. Each lane does the one-input read's operations in
// their order, with no fused multiply-add, so every vector unit gives the same samples.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/wavetable/LinearTableKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/wavetable/LinearTableKernel.h"
#include "engine/wavetable/WavetableReadLanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace
{
using DF = hn::ScalableTag<float>;

// A table's constants in registers and the read of a vector of inputs (each inside 0..1).
struct TableLanes
{
    DF df;
    hn::RebindToSigned<DF> di;
    const float* HWY_RESTRICT data;
    hn::Vec<DF> scaler, offset;

    HWY_INLINE explicit TableLanes (const LinearTable& t)
        : data (t.data),
          scaler (hn::Set (df, t.scaler)),
          offset (hn::Set (df, t.offset))
    {
    }

    HWY_INLINE hn::Vec<DF> read (hn::Vec<DF> x) const
    {
        const auto index = hn::Add (hn::Mul (scaler, x), offset);
        const auto i = truncate_in_range (di, index);
        const auto f = hn::Sub (index, hn::ConvertTo (df, i));
        const auto x0 = hn::GatherIndex (df, data, i);
        const auto x1 = hn::GatherIndex (df, data, hn::Add (i, hn::Set (di, 1)));
        return hn::Add (x0, hn::Mul (f, hn::Sub (x1, x0)));
    }
};
} // namespace

void AddTableReads (const LinearTable& t, const float* x, float gain, float* out, int n)
{
    const DF d;
    const int lanes = (int) hn::Lanes (d);
    const TableLanes table (t);
    const auto g = hn::Set (d, gain);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU (hn::Add (hn::LoadU (d, out + i), hn::Mul (table.read (hn::LoadU (d, x + i)), g)), d, out + i);
    for (; i < n; ++i)
        out[i] += read_linear_table (t, x[i]) * gain;
}

void AddTableReadPairs (const LinearTable& ta, const float* a, const LinearTable& tb, const float* b, float gain, float* out,
                        int n)
{
    const DF d;
    const int lanes = (int) hn::Lanes (d);
    const TableLanes first (ta), second (tb);
    const auto g = hn::Set (d, gain);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const auto sum = hn::Add (first.read (hn::LoadU (d, a + i)), second.read (hn::LoadU (d, b + i)));
        hn::StoreU (hn::Add (hn::LoadU (d, out + i), hn::Mul (sum, g)), d, out + i);
    }
    for (; i < n; ++i)
        out[i] += (read_linear_table (ta, a[i]) + read_linear_table (tb, b[i])) * gain;
}

} // namespace tessaron::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "dsp/core/VectorDispatch.h"

namespace tessaron
{
namespace
{
// Chosen when the library loads, never on the audio thread.
const auto table_reads = TESSARON_VECTOR_CHOICE (AddTableReads);
const auto table_read_pairs = TESSARON_VECTOR_CHOICE (AddTableReadPairs);
} // namespace

void add_table_reads (const LinearTable& t, const float* x, float gain, float* out, int n) noexcept
{
    table_reads (t, x, gain, out, n);
}

void add_table_read_pairs (const LinearTable& ta, const float* a, const LinearTable& tb, const float* b, float gain, float* out,
                           int n) noexcept
{
    table_read_pairs (ta, a, tb, b, gain, out, n);
}

void add_table_reads_scalar (const LinearTable& t, const float* x, float gain, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] += read_linear_table (t, x[i]) * gain;
}

void add_table_read_pairs_scalar (const LinearTable& ta, const float* a, const LinearTable& tb, const float* b, float gain,
                                  float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] += (read_linear_table (ta, a[i]) + read_linear_table (tb, b[i])) * gain;
}
} // namespace tessaron
#endif
