/*
 * Puts the compressor, OTT2, oversampler and soft-clip code through the shared robustness check. A
 * table entry's factory builds one configured object for a sample rate and pairs it with a
 * function that processes both channels in place. The parameterised test combines these entries
 * with four signals, so a new stage needs only a new table entry.
 */
#include "support/StageRobustness.h"

#include "dsp/shaping/Waveshapers.h"
#include "dsp/dynamics/Compressor.h"
#include "dsp/dynamics/OTT2.h"
#include "dsp/filters/Oversampler.h"
#include "dsp/shaping/SoftClip.h"

namespace tessaron
{
namespace
{

using namespace test;

std::vector<StageFactory> fx_stages()
{
    return {
        { "CompressorLookaheadRms",
          [] (double rate) {
        auto c = std::make_shared<Compressor>();
        // The maximum is set before prepare, and the 1 ms in use stays below its 5 ms. The other
        // settings follow prepare, so this entry also covers changing them on a prepared
        // compressor.
        c->set_max_lookahead_ms (5.0f);
        c->set_lookahead_ms (1.0f);
        c->prepare (rate);
        c->set_detector (0);
        c->set_threshold (-24.0f);
        c->set_ratio (8.0f);
        c->set_knee (6.0f);
        c->set_attack_ms (10.0f);
        c->set_release_ms (80.0f);
        return make_runner (c, [] (Compressor& s, float* l, float* r, int n) { s.process (l, r, n); });
         } },
        { "CompressorDefaults",
          [] (double rate) {
        // Nothing but prepare is called, so this entry runs the default settings.
        auto c = std::make_shared<Compressor>();
        c->prepare (rate);
        return make_runner (c, [] (Compressor& s, float* l, float* r, int n) { s.process (l, r, n); });
         } },
        { "OTT2ThreeBands",
          [] (double rate) {
        auto o = std::make_shared<OTT2>();
        o->prepare (rate);
        o->low_split = o->high_split = true;
        o->low_amount = -1.0f;
        o->mid_amount = 1.0f;
        o->high_amount = 0.5f;
        return make_runner (o, [] (OTT2& s, float* l, float* r, int n) {
            auto io = StereoBuffer::view (l, r, n);
            s.process (io, n);
        });
         } },
        { "OTT2UpwardNoClip",
          [] (double rate) {
        auto o = std::make_shared<OTT2>();
        o->prepare (rate);
        // With the output clip off, the result has to pass the check without that last limit on
        // its level.
        o->output_clip = false;
        o->mid_amount = -1.0f;
        o->mid.boost_limit = true;
        return make_runner (o, [] (OTT2& s, float* l, float* r, int n) {
            auto io = StereoBuffer::view (l, r, n);
            s.process (io, n);
        });
         } },
        { "OversampledTanh",
          [] (double rate) {
        // The channels use different stage counts and latency modes, so one run covers both kinds.
        auto os = std::make_shared<std::pair<Oversampler, Oversampler>> (Oversampler (1, true), Oversampler (2, false));
        os->first.prepare (rate);
        os->second.prepare (rate);
        return make_runner (os, [] (std::pair<Oversampler, Oversampler>& p, float* l, float* r, int n) {
            for (auto [o, ch] : { std::pair { &p.first, l }, std::pair { &p.second, r } })
            {
                // The oversampled view is shaped in place between process_up and process_down,
                // because process_down is given only the channel to write back to. The loop runs
                // to up.size, not n: 32 samples at order 2 become 128.
                auto up = o->process_up (ch, n);
                for (int i = 0; i < up.size; ++i)
                    up[i] = fast_tanh (4.0f * up[i]);
                o->process_down (ch, n);
            }
        });
         } },
        { "SoftClipSine",
          [] (double) {
        // The clipper takes no state object, but make_runner expects a shared one, so an unused
        // int fills the place.
        auto none = std::make_shared<int> (0);
        return make_runner (none, [] (int&, float* l, float* r, int n) {
            soft_clip_sine (l, n);
            soft_clip_sine (r, n);
        });
         } },
        };
}

class FxStageRobustness : public ::testing::TestWithParam<RobustnessParam>
{
};

TEST_P (FxStageRobustness, OutputIsCleanAndProcessDoesNotAllocate)
{
    expect_clean_and_allocation_free (GetParam());
}

// Six stages times four signals give 24 tests.
INSTANTIATE_TEST_SUITE_P (Stages, FxStageRobustness,
                          ::testing::Combine (::testing::ValuesIn (fx_stages()),
                                              ::testing::Values (SignalKind::silence, SignalKind::noise, SignalKind::dc,
                                                                 SignalKind::impulse)),
                          robustness_name);

} // namespace
} // namespace tessaron
