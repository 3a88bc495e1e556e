// The room reverb's combs side by side, compiled once per vector instruction set (Highway's
// foreach_target) and dispatched at run time.

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further target, so the name must be set
// before that include and must match this very file.
#define HWY_TARGET_INCLUDE "fx/reverb/CombBankKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "fx/reverb/CombBankKernel.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace
{
// Runs the whole block for one group of N lanes before starting the next. This works because a
// group reads and writes only its own lanes of each frame.
template <bool Fractional>
void run_lanes (CombBank& b, const float* input, const float* damp, const float* feedback, float* out, int n)
{
    // Capped at 8 floats, so N divides the sixteen lanes evenly on wider units too.
    const hn::CappedTag<float, 8> d;
    const hn::RebindToSigned<decltype (d)> di;
    const int N = (int) hn::Lanes (d);
    const auto tenth = hn::Set (d, 0.1f), one = hn::Set (d, 1.0f);
    const auto step = hn::Set (di, CombBank::lanes), end = hn::Set (di, b.frame_count * CombBank::lanes);
    float* const frames = b.frames;
    for (int g = 0; g < CombBank::lanes; g += N)
    {
        auto last = hn::LoadU (d, b.last + g);
        auto previous = hn::LoadU (d, b.previous + g);
        const auto eta = hn::LoadU (d, b.eta + g);
        auto read = hn::LoadU (di, b.read + g);
        // Each group starts from the same frame; b.write moves only once all are done.
        int write = b.write;
        for (int k = 0; k < n; ++k)
        {
            const auto oldest = hn::GatherIndex (d, frames, read);
            auto next = hn::Add (read, step);
            // Wrapping subtracts the whole ring, which keeps the lane: with 10 frames, lane 3
            // steps from 147 to 163, then back to 3.
            next = hn::IfThenElse (hn::Lt (next, end), next, hn::Sub (next, end));
            auto y = oldest;
            if constexpr (Fractional)
            {
                const auto newer = hn::GatherIndex (d, frames, next);
                y = hn::Add (hn::Mul (eta, hn::Sub (newer, previous)), oldest);
                // The interpolator feeds back its own last output, not the last input.
                previous = y;
            }
            const auto dk = hn::Set (d, damp[k]);
            last = hn::Add (hn::Mul (y, hn::Sub (one, dk)), hn::Mul (last, dk));
            // Rounding against 0.1 turns values below roughly 3.7e-9 into exact zero, so a fading
            // tail doesn't linger in denormals. Simplifying the pair away would lose this.
            last = hn::Sub (hn::Add (last, tenth), tenth);
            auto temp = hn::Add (hn::Set (d, input[k]), hn::Mul (last, hn::Set (d, feedback[k])));
            temp = hn::Sub (hn::Add (temp, tenth), tenth);
            hn::StoreU (temp, d, frames + write * CombBank::lanes + g);
            hn::StoreU (y, d, out + k * CombBank::lanes + g);
            read = next;
            if (++write == b.frame_count)
                write = 0;
        }
        hn::StoreU (last, d, b.last + g);
        hn::StoreU (previous, d, b.previous + g);
        hn::StoreU (read, di, b.read + g);
    }
    b.write = (b.write + n) % b.frame_count;
}
} // namespace

void RunCombBank (CombBank& b, const float* input, const float* damp, const float* feedback, float* out, int n)
{
    // Chosen once a block; whole delays skip the second gather and leave previous unchanged.
    b.fractional ? run_lanes<true> (b, input, damp, feedback, out, n) : run_lanes<false> (b, input, damp, feedback, out, n);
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
const auto run_block = TESSARON_VECTOR_CHOICE (RunCombBank);
} // namespace

// Compiled once, unlike the kernel, and pays for the indirect call once a block.
void run_comb_bank (CombBank& bank, const float* input, const float* damp, const float* feedback, float* out, int n) noexcept
{
    run_block (bank, input, damp, feedback, out, n);
}
} // namespace tessaron
#endif
