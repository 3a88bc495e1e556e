/*
 * Runs samples through four coupled one-pole lowpass stages inside a resonance loop solved without
 * a sample's delay. compute turns cutoff and resonance into stage coefficients and smoother
 * targets; tick gathers feedback from the stages' memories, then passes the input through them in
 * order. clear also sets the stages' input scales, so it has to run before the first tick.
 */
#include "engine/filter/models/DiodeFilter.h"
#include "engine/filter/models/FilterModelParts.h"

#include "dsp/shaping/Waveshapers.h"
#include "dsp/shaping/SoftClip.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace tessaron
{

void DiodeFilter::on_prepare() noexcept
{
    for (auto* s : { &alpha0, &output_gain, &k_smoother })
    {
        s->prepare (fs);
        s->set_jump();
    }
}

void DiodeFilter::compute (double fc, double g, double r) noexcept
{
    const double h = 1.0 + g;
    // Each gain needs the one after it, so they are worked from the last stage back: g = 1 gives h
    // = 2, G4 = 0.25, G3 = 0.267, G2 = 0.268.
    G4 = 0.5 * g / h;
    G3 = 0.5 * g / (h - 0.5 * g * G4);
    G2 = 0.5 * g / (h - 0.5 * g * G3);
    const double G1 = g / (h - g * G2);
    const double Gamma = G1 * G2 * G3 * G4;

    const double alpha = g / h;
    for (auto& s : stages)
        s.alpha = alpha;

    stages[0].beta = 1.0 / (h - g * G2);
    stages[0].gamma = 1.0 + G1 * G2;
    stages[0].delta = g;
    stages[0].epsilon = G2;

    stages[1].beta = 1.0 / (h - 0.5 * g * G3);
    stages[1].gamma = 1.0 + G2 * G3;
    stages[1].delta = 0.5 * g;
    stages[1].epsilon = G3;

    stages[2].beta = 1.0 / (h - 0.5 * g * G4);
    stages[2].gamma = 1.0 + G3 * G4;
    stages[2].delta = 0.5 * g;
    stages[2].epsilon = G4;

    // No stage follows this one, so delta and epsilon keep their default 0 and gamma its 1.
    stages[3].beta = 1.0 / h;

    // The resonance fades out between 10 and 20 kHz, where the loop would otherwise scream.
    k_smoother.set_target ((float) (16.0 * r * std::clamp (2.0 - fc / 10000.0, 0.0, 1.0) + 1.0));
    // For r = 0.5 at 15 kHz the target is 16 * 0.5 * 0.5 + 1 = 5.
    const double k = k_smoother.next();
    alpha0.set_target ((float) (1.0 / (1.0 + k * Gamma)));
    output_gain.set_target ((float) ((k + 1.0) * 0.5 + 1.0));
}

void DiodeFilter::process (float* channel, int n) noexcept
{
    run (*this, channel, n);
}

inline double DiodeFilter::tick (double x) noexcept
{
    const double k = k_smoother.next();
    auto& s1 = stages[0];
    auto& s2 = stages[1];
    auto& s3 = stages[2];
    auto& s4 = stages[3];

    // Goes from the last stage to the first, each sum becoming the phi of the stage before; this
    // must precede the loop below, where one_pole overwrites each z.
    const double SG4 = (s4.phi * s4.delta + s4.z) * s4.beta;
    s3.phi = SG4;
    const double SG3 = (s3.phi * s3.delta + s3.z) * s3.beta;
    s2.phi = SG3;
    const double SG2 = (s2.phi * s2.delta + s2.z) * s2.beta;
    s1.phi = SG2;
    const double SG1 = clamp2 ((s1.phi * s1.delta + s1.z) * s1.beta);

    const double S = SG1 * G2 * G3 * G4 + SG2 * G3 * G4 + SG3 * G4 + SG4;
    static const double inverseTanh4 = 1.0 / (double) fast_tanh (4.0f);
    // Dividing by the curve's value at 4 makes an input of 1 come out as 1.
    const double u = tanh_d (4.0 * x) * inverseTanh4;
    const double a = alpha0.next();

    double in = (u - k * S) * a;
    double y = 0.0;
    for (auto& st : stages)
    {
        const double stageIn = (clamp2 ((st.phi * st.delta + st.z) * st.beta) * st.epsilon + in * st.gamma + st.phi) * st.a0;
        y = one_pole (stageIn, st.alpha, st.z);
        in = y;
    }
    return (double) output_gain.get_target() * 0.35 * y;
}

void DiodeFilter::clear() noexcept
{
    // The last three stages take half their summed input; the member default is 1 for all four.
    const double a0[4] = { 1.0, 0.5, 0.5, 0.5 };
    for (int i = 0; i < 4; ++i)
    {
        stages[i].z = 0.0;
        stages[i].phi = 0.0;
        stages[i].a0 = a0[i];
    }
    alpha0.set_jump();
    output_gain.set_jump();
    k_smoother.set_jump();
}

} // namespace tessaron
