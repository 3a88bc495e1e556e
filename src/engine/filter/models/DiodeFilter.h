/*
 * Declares a four-stage lowpass whose mono, paired and two-voice entry points all reach the same
 * tick through the base class's loops. Stage memories and smoothers belong to each object, so
 * every channel needs its own model.
 */
#pragma once

#include "engine/filter/models/FilterModel.h"

namespace tessaron
{

class DiodeFilter final : public OversampledFilterModel
{
public:
    void process (float* channel, int n) noexcept override;
    void process_pair (FilterModel& right, float* left, float* rightChannel, int n) noexcept override
    {
        // The cast is unchecked: right must really be a DiodeFilter.
        run_pair (*this, static_cast<DiodeFilter&> (right), left, rightChannel, n);
    }
    void process_two (FilterModel& right, FilterModel& otherLeft, FilterModel& otherRight, float* left, float* rightChannel,
                      float* otherL, float* otherR, int n) noexcept override
    {
        run_two (*this, static_cast<DiodeFilter&> (right), static_cast<DiodeFilter&> (otherLeft),
                 static_cast<DiodeFilter&> (otherRight), left, rightChannel, otherL, otherR, n);
    }
    double tick (double x) noexcept;

protected:
    void on_prepare() noexcept override;
    void compute (double fc, double g, double r) noexcept override;
    void clear() noexcept override;

private:
    struct Stage
    {
        // phi and z are running state; the rest are coefficients, a0 set by clear and the others
        // by compute.
        double alpha = 0.0, beta = 0.0, gamma = 1.0, delta = 0.0, epsilon = 0.0, a0 = 1.0, phi = 0.0, z = 0.0;
    };

    Stage stages[4];
    // Kept from compute because tick weights the stages' feedback with them.
    double G2 = 0.0, G3 = 0.0, G4 = 0.0;
    Smoother alpha0 { 0.02f }, output_gain { 0.02f }, k_smoother { 0.02f };
};

} // namespace tessaron
