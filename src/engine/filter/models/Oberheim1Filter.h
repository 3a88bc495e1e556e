#pragma once

#include "engine/filter/models/FilterModel.h"

#include <limits>

namespace tessaron
{

class Oberheim1Filter final : public OversampledFilterModel
{
public:
    void process (float* channel, int n) noexcept override;
    // Both channels' ticks in the two lanes of one double vector, each lane the scalar tick.
    void process_pair (FilterModel& right, float* left, float* rightChannel, int n) noexcept override;
    void process_two (FilterModel& right, FilterModel& otherLeft, FilterModel& otherRight, float* left, float* rightChannel,
                      float* otherL, float* otherR, int n) noexcept override;
    double tick (double x) noexcept;

protected:
    void compute (double fc, double g, double r) noexcept override;
    void clear() noexcept override;

private:
    double G = 0.0, beta[4] {}, z[4] {}, m = 0.0;
    double K = 0.0, Gamma = 0.0, alpha0 = 1.0;
    // (1 + K) alpha0 and K alpha0, the drive's factors of the input and of the feedback sum, and
    // 1 - G, the pole's share of its memory.
    double drive_in = 1.0, drive_sum = 0.0, keep = 1.0;
    // The g and r the factors were computed from (none yet: not numbers, which match no bits given).
    double computed_for[2] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() };

    struct Lanes;
};

} // namespace tessaron
