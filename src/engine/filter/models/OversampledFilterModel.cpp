#include "engine/filter/models/FilterModel.h"
#include "engine/filter/models/FilterModelParts.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

void OversampledFilterModel::set (float cutoffHz, float r) noexcept
{
    cutoff = cutoffHz;
    resonance = r;
    if (fs <= 0.0)
        return;

    const double fc = std::clamp ((double) cutoffHz, 10.0, upper_cutoff_ratio() * fs);
    // Set every block: the tangent is found again only for a new argument.
    const double w = kPi * fc / fs;
    if (! (w == tan_argument))
    {
        tan_argument = w;
        tan_value = std::tan (w);
    }
    compute ((double) cutoffHz, tan_value, (double) r);
}

void OversampledFilterModel::reset() noexcept
{
    clear();
    dc_blocker.reset();
    oversampler.reset();
}

void OversampledFilterModel::prepare (double rate)
{
    oversampler.prepare (rate);
    fs = oversampler.get_oversampled_rate();
    // The blocker runs at the host's rate, before the oversampler.
    dc_blocker.prepare (rate);
    dc_blocker.reset();
    clear();
    on_prepare();
    set (cutoff, resonance);
}

int OversampledFilterModel::get_latency_samples() const noexcept
{
    return oversampler.get_order() > 0 ? (int) std::lround (oversampler.get_latency_samples()) : 0;
}

} // namespace tessaron
