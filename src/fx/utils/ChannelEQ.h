#pragma once

#include "dsp/filters/IirStep.h"
#include "dsp/core/Smoother.h"
#include "fx/IFx.h"

#include <array>

namespace tessaron
{

/** A stereo equaliser of five switchable sections: low cut, low shelf, two peaks and a high
    shelf. Frequencies and gains glide; the coefficients follow them every 32 samples. The owner
    writes the fields directly between blocks, on the thread that processes. */
class ChannelEQ final : public IFx
{
public:
    static constexpr float shelf_q = 0.2f;
    static constexpr int chunk = 32;

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void prepare (double rate) override;
    void reset() override;

    /** 10^(dB / 20), and 0 at -100 dB or below. */
    static float gain_factor (float db) noexcept;

    // A switch counts as on above 0.5.
    float low_cut_on = 0.0f, low_cut_hz = 120.0f;
    float low_shelf_on = 0.0f, low_shelf_hz = 120.0f, low_shelf_db = 0.0f;
    float peak1_on = 0.0f, peak1_hz = 500.0f, peak1_db = 0.0f;
    float peak2_on = 0.0f, peak2_hz = 500.0f, peak2_db = 0.0f;
    float high_shelf_on = 0.0f, high_shelf_db = 0.0f, high_shelf_hz = 5000.0f;
    double sample_rate = -1.0;

    enum Section { low_cut = 0, low_shelf, peak1, peak2, high_shelf, num_sections };
    /** Left then right of each section. */
    std::array<IirStep, 2 * num_sections> filters {};

    enum Ramp {
        low_cut_hz_ramp = 0,
        low_shelf_hz_ramp,
        low_shelf_db_ramp,
        peak1_hz_ramp,
        peak1_db_ramp,
        peak2_hz_ramp,
        peak2_db_ramp,
        high_shelf_db_ramp,
        num_ramps
    };
    std::array<Smoother, num_ramps> ramps;
    /** Whether a section ran in the latest chunk: its coefficients then glide to the new ones;
        a section that comes on takes them at once. */
    std::array<bool, num_sections> was_on {};

private:
    void process_chunk (float* left, float* right, int c) noexcept;
};

} // namespace tessaron
