/*
 * Declares a three-pole lowpass that plugs its tick into the base class's oversampled loops for
 * one, two or four channels. compute fills the coefficients that tick reads, while clear zeroes
 * only the memories.
 */
#pragma once

#include "engine/filter/models/FilterModel.h"

namespace tessaron
{

class Korg1Filter final : public OversampledFilterModel
{
public:
    void process (float* channel, int n) noexcept override;
    void process_pair (FilterModel& right, float* left, float* rightChannel, int n) noexcept override
    {
        // The cast is unchecked, so right must be a Korg1Filter.
        run_pair (*this, static_cast<Korg1Filter&> (right), left, rightChannel, n);
    }
    void process_two (FilterModel& right, FilterModel& otherLeft, FilterModel& otherRight, float* left, float* rightChannel,
                      float* otherL, float* otherR, int n) noexcept override
    {
        run_two (*this, static_cast<Korg1Filter&> (right), static_cast<Korg1Filter&> (otherLeft),
                 static_cast<Korg1Filter&> (otherRight), left, rightChannel, otherL, otherR, n);
    }
    double tick (double x) noexcept;

protected:
    void compute (double fc, double g, double r) noexcept override;
    void clear() noexcept override;
    double upper_cutoff_ratio() const noexcept override { return 0.49; }

private:
    // z holds the three poles' memories, carried between samples; the others change only in
    // compute.
    double G = 0.0, z[3] {}, K = 0.1, beta2 = 0.0, beta3 = 0.0, alpha0 = 1.0;
};

} // namespace tessaron
