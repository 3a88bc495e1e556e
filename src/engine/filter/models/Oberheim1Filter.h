#pragma once

#include "engine/filter/models/FilterModel.h"

#include <limits>

namespace tessaron
{

struct OberheimLanes;

// The first model's recursion runs in single precision, its stages written y = z + G (in - z) so
// that a pole near 1 keeps its place; the coefficients are found in double and rounded once.
class Oberheim1Filter final : public OversampledFilterModel
{
public:
    void process (float* channel, int n) noexcept override;
    void process_pair (FilterModel& right, float* left, float* rightChannel, int n) noexcept override;
    // Both voices' four recursions in the lanes of one loop.
    void process_two (FilterModel& right, FilterModel& otherLeft, FilterModel& otherRight, float* left, float* rightChannel,
                      float* otherL, float* otherR, int n) noexcept override;
    // Four voices: process_pair of models[2 v] and models[2 v + 1] on io[2 v] and io[2 v + 1], the
    // eight recursions in the lanes of one loop; each voice's samples as alone.
    static void process_four (Oberheim1Filter* const (&models)[8], float* const (&io)[8], int n) noexcept;
    float tick (float x) noexcept;

protected:
    void compute (double fc, double g, double r) noexcept override;
    void clear() noexcept override;

private:
    // The first `count` lanes from models (a voice's left and right in turn), and the memories back.
    static void to_lanes (Oberheim1Filter* const* models, int count, OberheimLanes& lanes) noexcept;
    static void from_lanes (const OberheimLanes& lanes, Oberheim1Filter* const* models, int count) noexcept;

    float G = 0.0f, beta[4] {}, z[4] {}, m = 0.0f;
    // (1 + K) alpha0 and K alpha0, the drive's factors of the input and of the feedback sum.
    float drive_in = 1.0f, drive_sum = 0.0f;
    // The g and r the factors were computed from (none yet: not numbers, which match no bits given).
    double computed_for[2] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() };
};

} // namespace tessaron
