/*
 * Runs one filter core over one, two or four channels. The process methods pass the instances to
 * shared run helpers, and each instance keeps its own coefficients and memories.
 */
#pragma once

#include "engine/filter/models/FilterModel.h"

namespace tessaron
{

class SteinerParker1Filter final : public OversampledFilterModel
{
public:
    void process (float* channel, int n) noexcept override;
    // The partner is cast without a check, so it must be a SteinerParker1Filter too.
    void process_pair (FilterModel& right, float* left, float* rightChannel, int n) noexcept override
    {
        run_pair (*this, static_cast<SteinerParker1Filter&> (right), left, rightChannel, n);
    }
    void process_two (FilterModel& right, FilterModel& otherLeft, FilterModel& otherRight, float* left, float* rightChannel,
                      float* otherL, float* otherR, int n) noexcept override
    {
        run_two (*this, static_cast<SteinerParker1Filter&> (right), static_cast<SteinerParker1Filter&> (otherLeft),
                 static_cast<SteinerParker1Filter&> (otherRight), left, rightChannel, otherL, otherR, n);
    }
    double tick (double x) noexcept;

protected:
    void compute (double fc, double g, double r) noexcept override;
    void clear() noexcept override;

private:
    // Set by compute and read by tick; while they are zero a cleared filter gives silence.
    double k = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0, c4 = 0.0, c5 = 0.0;
    // Carried from sample to sample, so one instance serves one channel.
    double s1 = 0.0, s2 = 0.0;
};

} // namespace tessaron
