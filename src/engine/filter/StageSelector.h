#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/core/Smoother.h"

#include <functional>
#include <utility>
#include <vector>

namespace tessaron
{

// Chooses one of several processing steps. A change feeds the new step alongside the old one
// for a warm-up (so its memories settle), then crossfades from the old to the new output.
// Channels is 1 (steps on one float channel) or 2 (steps on a StereoBuffer).
template <int Channels, typename Step>
class BasicStageSelector
{
public:
    BasicStageSelector()
    {
        for (auto& d : dry)
            d = Buffer (kSubBlockSize);
    }

    // Steps are added at construction; never while processing.
    void add_step (Step step) { steps.push_back (std::move (step)); }

    void set_now (int index) noexcept
    {
        if (! valid (index))
            return;
        current = target = index;
        warm_up_counter = -1;
    }

    void select (int index) noexcept
    {
        if (! valid (index) || index == current || current != target)
            return;
        target = index;
        fade.current = fade.target = 0.0f;
        fade.steps_left = 0;
        fade.jump = false;
        fade.set_target (1.0f);
        warm_up_counter = warm_up;
    }

    void prepare (double rate) noexcept { fade.prepare (rate); }
    void set_warm_up (int samples) noexcept { warm_up = samples; }

    int get_current() const noexcept { return current; }
    int get_target() const noexcept { return target; }
    bool is_switching() const noexcept { return current != target; }
    int step_count() const noexcept { return (int) steps.size(); }

protected:
    bool valid (int index) const noexcept { return index >= 0 && index < (int) steps.size(); }

    // io: the channels processed in place; run (step, onDry) runs a step on io or on the dry copy.
    template <typename Run>
    void process_channels (float* const* io, int n, Run&& run) noexcept
    {
        if (! valid (current))
            return;

        if (current == target)
        {
            run (steps[(size_t) current], false);
            return;
        }

        for (int c = 0; c < Channels; ++c)
            Buffer::copy_from (dry[c].data, io[c], n);
        run (steps[(size_t) current], false);
        run (steps[(size_t) target], true);

        if (warm_up_counter > 0)
        {
            warm_up_counter -= n;
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            const float c = fade.next();
            for (int ch = 0; ch < Channels; ++ch)
                io[ch][i] = (1.0f - c) * io[ch][i] + c * dry[ch].data[i];
        }

        if (! fade.is_smoothing())
            current = target;
    }

    Smoother fade { 0.02f };
    std::vector<Step> steps;
    Buffer dry[Channels];
    int current = 0, target = 0;
    int warm_up = 0, warm_up_counter = -1;
};

class ChannelStageSelector : public BasicStageSelector<1, std::function<void (float*, int)>>
{
public:
    void process (float* channel, int n) noexcept
    {
        float* io[] = { channel };
        process_channels (io, n, [&] (auto& step, bool onDry) { step (onDry ? dry[0].data : channel, n); });
    }
};

class StageSelector : public BasicStageSelector<2, std::function<void (StereoBuffer&, int)>>
{
public:
    StageSelector()
        : dry_view (StereoBuffer::view (dry[0].data, dry[1].data, kSubBlockSize))
    {
    }

    void process (StereoBuffer& io, int n) noexcept
    {
        float* channels[] = { io.l, io.r };
        process_channels (channels, n, [&] (auto& step, bool onDry) { step (onDry ? dry_view : io, n); });
    }

private:
    StereoBuffer dry_view;
};

} // namespace tessaron
