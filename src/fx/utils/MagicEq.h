#pragma once

#include "dsp/filters/IirStep.h"
#include "dsp/core/Smoother.h"

#include <array>

namespace tessaron
{

/** One channel of the five fixed corrections (rumble, mud, warmth, presence, air). Each stage's
    amount only crossfades between the signal before and after its fixed filter, so all amounts
    at 0 leave the signal untouched. */
class MagicEq
{
public:
    enum Stage { rumble = 0, mud, warmth, presence, air, num_stages };

    void set_amounts (float rumble_amount, float mud_amount, float warmth_amount, float presence_amount,
                      float air_amount) noexcept;
    /** n samples of one channel in place. */
    void process (float* x, int n) noexcept;
    void reset() noexcept;
    void prepare (double rate) noexcept;

    /** The fourth-order rumble high-pass's two (equal) sections at 40 Hz. */
    static juce::IIRCoefficients rumble_coefficients (double rate) noexcept;

    std::array<float, num_stages> last_amounts {};
    double sample_rate = -1.0;
    /** rumble 1, rumble 2, mud cut, mud boost, warmth, presence, air. */
    std::array<IirStep, 7> sections {};
    std::array<Smoother, num_stages> amounts;

private:
    void update_coefficients (int stage) noexcept;
};

} // namespace tessaron
