/*
 * Runs a four-stage feedback filter on oversampled audio, one channel at a time in scalar form or
 * two and four voices at once in vector lanes. The factors derived from g and r stay fixed during
 * a block, while the stage memories z move on with each sample. Every block path removes DC, goes
 * up in rate, runs the recursion and comes back down, with one oversampler carrying both channels
 * of a voice. The vector paths copy factors and memories into lanes and must copy the memories
 * back before scalar code continues from them.
 */
#include "engine/filter/models/Oberheim1Filter.h"
#include "engine/filter/models/OberheimKernel.h"
#include "engine/filter/models/FilterModelParts.h"

#include "dsp/shaping/Waveshapers.h"

#include <algorithm>
#include <cstring>

namespace tessaron
{

namespace
{
// "v < -2 ? -2 : v", then "t > 2 ? 2 : t": the lanes' max and min, a NaN passed on.
inline float clamp2f (float v) noexcept
{
    const float t = v < -2.0f ? -2.0f : v;
    return t > 2.0f ? 2.0f : t;
}
} // namespace

void Oberheim1Filter::compute (double, double g, double r) noexcept
{
    // The factors depend on g and r alone: the same bits as last time leave them as they are.
    const double key[2] = { g, r };
    // The comparison is of bits, not values, so 0.0 and -0.0 count as a change; that costs only a
    // recomputation.
    if (std::memcmp (key, computed_for, sizeof key) == 0)
        return;
    std::memcpy (computed_for, key, sizeof key);
    // Each stage gives y = G_ in + h z, since 1 - G_ equals h, so beta[i] is the weight of memory
    // i after passing the stages behind it. With g = 1, h and G_ are 0.5 and beta is 0.0625,
    // 0.125, 0.25, 0.5.
    const double h = 1.0 / (1.0 + g);
    const double G_ = g * h;
    beta[0] = (float) (G_ * G_ * G_ * h);
    beta[1] = (float) (G_ * G_ * h);
    beta[2] = (float) (G_ * h);
    beta[3] = (float) h;
    G = (float) G_;
    m = (float) r;
    // K comes to 4 r apart from rounding; a shorter form could change the last bits of the
    // factors.
    const double K = ((9.0 * r + 1.0) - 1.0) * 4.0 / 9.0;
    // Solves the feedback loop without a sample's delay: u = (1 + K) x - K y with y = G_^4 u + S
    // gives u = ((1 + K) x - K S) alpha0. For g = 1 and r = 1, K is 4, alpha0 is 1 / 1.25 = 0.8,
    // drive_in is 4 and drive_sum is 3.2.
    const double alpha0 = 1.0 / (1.0 + K * (G_ * G_ * G_ * G_));
    drive_in = (float) ((1.0 + K) * alpha0);
    drive_sum = (float) (K * alpha0);
}

float Oberheim1Filter::tick (float x) noexcept
{
    // S has to be summed before the stage loop below overwrites z, because it stands for what the
    // old memories alone add to the output.
    float S = 0.0f;
    for (int i = 0; i < 4; ++i)
        S += clamp2f (beta[i] * z[i]);

    // The input's share is ready before the feedback sum: one product and one difference after it.
    const float u = fast_tanh (drive_in * x - drive_sum * S);
    float in = u + m * clamp2f (beta[0] * z[0]);
    float y = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        // The trapezoidal pole from its memory; its memory moves on by twice the step, 2y - z.
        y = z[i] + G * (in - z[i]);
        // Kept as y + (y - z), the same order of operations as the vector kernel, so that scalar
        // and lane results agree.
        z[i] = y + (y - z[i]);
        // Reads the next stage's memory before the next pass updates it; the test on i keeps the
        // index inside the arrays.
        if (i < 3)
            in = y + m * clamp2f (beta[i + 1] * z[i + 1]);
    }
    return y;
}

void Oberheim1Filter::process (float* channel, int n) noexcept
{
    dc_blocker.process_in_place (channel, n);
    auto up = oversampler.process_up (channel, n);
    for (int i = 0; i < up.size; ++i)
        up.data[i] = tick (up.data[i]);
    oversampler.process_down (channel, n);
}

void Oberheim1Filter::process_pair (FilterModel& rightModel, float* l, float* r, int n) noexcept
{
    // The cast is unchecked: the caller must pass a model of this same class.
    auto& right = static_cast<Oberheim1Filter&> (rightModel);
    DCBlocker::process_pair (dc_blocker, right.dc_blocker, l, r, n);
    // This model's oversampler serves both channels; the right model contributes its DC blocker,
    // factors and memories.
    auto up = oversampler.process_up (l, r, n);
    for (int s = 0; s < up.size(); ++s)
    {
        up.l[s] = tick (up.l[s]);
        up.r[s] = right.tick (up.r[s]);
    }
    oversampler.process_down (l, r, n);
}

void Oberheim1Filter::to_lanes (Oberheim1Filter* const* models, int count, OberheimLanes& lanes) noexcept
{
    for (int c = 0; c < count; ++c)
    {
        const auto& f = *models[c];
        lanes.g[c] = f.G;
        lanes.m[c] = f.m;
        lanes.drive_in[c] = f.drive_in;
        lanes.drive_sum[c] = f.drive_sum;
        for (int i = 0; i < 4; ++i)
        {
            lanes.beta[i][c] = f.beta[i];
            lanes.z[i][c] = f.z[i];
        }
    }
}

void Oberheim1Filter::from_lanes (const OberheimLanes& lanes, Oberheim1Filter* const* models, int count) noexcept
{
    // Only z is copied back, as the kernel changes nothing else in the lanes.
    for (int c = 0; c < count; ++c)
        for (int i = 0; i < 4; ++i)
            models[c]->z[i] = lanes.z[i][c];
}

void Oberheim1Filter::process_two (FilterModel& rightModel, FilterModel& otherLeft, FilterModel& otherRight, float* l, float* r,
                                   float* ol, float* orr, int n) noexcept
{
    auto& right = static_cast<Oberheim1Filter&> (rightModel);
    auto& oL = static_cast<Oberheim1Filter&> (otherLeft);
    auto& oR = static_cast<Oberheim1Filter&> (otherRight);
    DCBlocker* const blockers[4] = { &dc_blocker, &right.dc_blocker, &oL.dc_blocker, &oR.dc_blocker };
    float* const channels[4] = { l, r, ol, orr };
    // Both voices' recursions in the lanes of one loop: the four models side by side.
    Oberheim1Filter* const four[4] = { this, &right, &oL, &oR };
    OberheimLanes lanes;
    to_lanes (four, 4, lanes);

    // The DC blockers on the way up where the pair has frames.
    alignas (16) float dc[3][4];
    // The blockers' state is worked on in a copy and written back only if frames come out, so the
    // fallback below starts from unadvanced blockers.
    DCBlocker::to_lanes (blockers, dc);
    if (float* frames = Oversampler::process_up_frames (oversampler, l, r, oL.oversampler, ol, orr, n, dc))
    {
        DCBlocker::from_lanes (dc, blockers);
        // Two frames per input sample, with n capped at kSubBlockSize.
        oberheim_quad_run_frames (lanes, frames, 2 * std::min (n, kSubBlockSize));
        from_lanes (lanes, four, 4);
        Oversampler::process_down_frames (oversampler, l, r, oL.oversampler, ol, orr, n);
        return;
    }

    DCBlocker::process_four (blockers, channels, n);

    auto up = oversampler.process_up (l, r, n);
    auto oup = oL.oversampler.process_up (ol, orr, n);
    // The lanes can only run while both voices have samples. With sizes 64 and 48, 48 go through
    // the lanes and the first voice's last 16 through tick.
    const int s = std::min (up.size(), oup.size());
    oberheim_quad_run (lanes, up.l, up.r, oup.l, oup.r, s);
    // Must come before the loops below, since tick continues from the models' own z.
    from_lanes (lanes, four, 4);
    for (int k = s; k < up.size(); ++k)
    {
        up.l[k] = tick (up.l[k]);
        up.r[k] = right.tick (up.r[k]);
    }
    for (int k = s; k < oup.size(); ++k)
    {
        oup.l[k] = oL.tick (oup.l[k]);
        oup.r[k] = oR.tick (oup.r[k]);
    }
    oversampler.process_down (l, r, n);
    oL.oversampler.process_down (ol, orr, n);
}

void Oberheim1Filter::process_four (Oberheim1Filter* const (&models)[8], float* const (&io)[8], int n) noexcept
{
    // Pair v (v = 0, 4) is models[v] to models[v + 3]: two voices, whose left models'
    // oversamplers take both channels of each. Its DC blockers run on the way up where the pair
    // has frames, before it otherwise.
    auto with_blockers = [&] (int v, auto&& run) {
        DCBlocker* const blockers[4] = { &models[v]->dc_blocker, &models[v + 1]->dc_blocker, &models[v + 2]->dc_blocker,
                                         &models[v + 3]->dc_blocker };
        return run (blockers);
    };
    auto block_dc = [&] (int v) {
        with_blockers (v, [&] (DCBlocker* const(&blockers)[4]) {
            float* const channels[4] = { io[v], io[v + 1], io[v + 2], io[v + 3] };
            DCBlocker::process_four (blockers, channels, n);
        });
    };
    auto up_frames = [&] (int v) {
        return with_blockers (v, [&] (DCBlocker* const(&blockers)[4]) {
            alignas (16) float dc[3][4];
            DCBlocker::to_lanes (blockers, dc);
            float* frames = Oversampler::process_up_frames (models[v]->oversampler, io[v], io[v + 1], models[v + 2]->oversampler,
                                                            io[v + 2], io[v + 3], n, dc);
            if (frames != nullptr)
                DCBlocker::from_lanes (dc, blockers);
            return frames;
        });
    };
    auto down_frames = [&] (int v) {
        Oversampler::process_down_frames (models[v]->oversampler, io[v], io[v + 1], models[v + 2]->oversampler, io[v + 2],
                                          io[v + 3], n);
    };
    const int m = 2 * std::min (n, kSubBlockSize);
    OberheimLanes lanes;
    to_lanes (models, 8, lanes);
    float* const first = up_frames (0);
    // The second pair is tried only after the first succeeds, so a null first means that neither
    // pair has advanced its blockers here.
    float* const second = first != nullptr ? up_frames (4) : nullptr;
    if (second != nullptr)
    {
        oberheim_eight_run_frames (lanes, first, second, m);
        from_lanes (lanes, models, 8);
        down_frames (0);
        down_frames (4);
        return;
    }

    // No frames for a pair (its design has no such loop): its four lanes on the channels' arrays.
    auto in_arrays = [&] (int v) {
        Oberheim1Filter* const four[4] = { models[v], models[v + 1], models[v + 2], models[v + 3] };
        auto up = four[0]->oversampler.process_up (io[v], io[v + 1], n);
        auto oup = four[2]->oversampler.process_up (io[v + 2], io[v + 3], n);
        // Fresh lanes are filled from the models, so this pair does not depend on what the shared
        // lanes hold.
        OberheimLanes own;
        to_lanes (four, 4, own);
        const int s = std::min (up.size(), oup.size());
        oberheim_quad_run (own, up.l, up.r, oup.l, oup.r, s);
        from_lanes (own, four, 4);
        for (int k = s; k < up.size(); ++k)
        {
            up.l[k] = four[0]->tick (up.l[k]);
            up.r[k] = four[1]->tick (up.r[k]);
        }
        for (int k = s; k < oup.size(); ++k)
        {
            oup.l[k] = four[2]->tick (oup.l[k]);
            oup.r[k] = four[3]->tick (oup.r[k]);
        }
        four[0]->oversampler.process_down (io[v], io[v + 1], n);
        four[2]->oversampler.process_down (io[v + 2], io[v + 3], n);
    };
    if (first != nullptr)
    {
        // Only the first four of the eight loaded lanes run and are copied back; the other pair's
        // models still hold their memories.
        oberheim_quad_run_frames (lanes, first, m);
        from_lanes (lanes, models, 4);
        down_frames (0);
    }
    else
    {
        block_dc (0);
        in_arrays (0);
    }
    // Reached only when the second pair has no frames, so its DC blockers have not run yet for
    // this block.
    block_dc (4);
    in_arrays (4);
}

void Oberheim1Filter::clear() noexcept
{
    // The factors and their key stay, so a later compute with the same g and r can still return
    // early.
    std::fill (std::begin (z), std::end (z), 0.0f);
}

} // namespace tessaron
