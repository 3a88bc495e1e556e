/*
 * Runs a table of signal-processing stages through one shared robustness check. An entry pairs a
 * name with a factory that, given a sample rate, builds and configures a stage behind a shared
 * pointer, then hands make_runner that pointer and a function that processes left and right
 * samples in place. The table is crossed with four test signals, and the parameterised test passes
 * each pair to expect_clean_and_allocation_free.
 */
#include "support/StageRobustness.h"

#include "dsp/dynamics/BallisticsFollower.h"
#include "dsp/dynamics/BandDynamics.h"
#include "dsp/filters/Biquad.h"
#include "dsp/dynamics/GainModulator.h"
#include "dsp/filters/HilbertTransformer.h"
#include "dsp/filters/ModulatedAllpass.h"
#include "dsp/dynamics/MultibandDynamics.h"
#include "dsp/shaping/SwitchableStage.h"

namespace tessaron
{
namespace
{

using namespace test;

// Allocation and setup belong in the factory bodies, not in the runner functions, because
// processing is checked for allocations. Objects that a runner uses are held by shared pointer,
// since the factory's locals are gone by the time the runner is called.
std::vector<StageFactory> engine_stages()
{
    return {
        { "SwitchableStageFading",
          [] (double rate) {
        // The step captures the filter by shared pointer, so the filter lives as long as the stage
        // that calls it. It filters the left channel and halves the right one, which gives the
        // crossfade different work on the two sides.
        auto hp = std::make_shared<Biquad>();
        hp->make_butterworth_highpass (rate);
        auto stage = std::make_shared<SwitchableStage> ([hp] (StereoBuffer& io, int n) {
            hp->process_in_place (io.l, n);
            Buffer::apply_gain (io.r, 0.5f, n);
        });
        // prepare arms a jump, which set_on (false) uses up, so set_on (true) starts a real
        // crossfade. Without the first call the stage would be fully on at once and the fade would
        // not be exercised.
        stage->prepare (rate);
        stage->set_on (false);
        stage->set_on (true);
        return make_runner (stage, [] (SwitchableStage& s, float* l, float* r, int n) {
            auto io = StereoBuffer::view (l, r, n);
            s.process (io, n);
        });
         } },
        { "BiquadClipped",
          [] (double rate) {
        // process_in_place takes a single channel, so left and right get a filter object each and
        // their states do not mix.
        auto f = std::make_shared<std::pair<Biquad, Biquad>>();
        for (auto* b : { &f->first, &f->second })
        {
            // The settings go in before the design call, which is passed only the rate.
            b->cutoff = 80.0f;
            b->clip = true;
            b->make_butterworth_highpass (rate);
        }
        return make_runner (f, [] (std::pair<Biquad, Biquad>& p, float* l, float* r, int n) {
            p.first.process_in_place (l, n);
            p.second.process_in_place (r, n);
        });
         } },
        { "Hilbert",
          [] (double) {
        auto h = std::make_shared<HilbertTransformer>();
        return make_runner (h, [] (HilbertTransformer& t, float* l, float* r, int n) {
            // One input gives two outputs: the left sample is read before the returned pair
            // overwrites both channels, so the incoming right signal is discarded.
            for (int i = 0; i < n; ++i)
                std::tie (l[i], r[i]) = t.process (l[i]);
            t.snap_to_zero();
        });
         } },
        { "BallisticsFollowers",
          [] (double rate) {
        auto bank = std::make_shared<BallisticsFollowerBank> (2);
        bank->prepare_all (rate);
        bank->set_times (0, 5.0f, 50.0f);
        // The zero puts an edge case on follower 1, while follower 0 has two nonzero times.
        bank->set_times (1, 0.0f, 300.0f);
        return make_runner (bank, [] (BallisticsFollowerBank& b, float* l, float* r, int n) {
            for (int i = 0; i < n; ++i)
            {
                // Per sample the order is input, advance by one, then output. The follower outputs
                // replace the audio, so they are what the check sees.
                b.set_input (0, l[i]);
                b.set_input (1, r[i]);
                b.advance (0, 1);
                b.advance (1, 1);
                l[i] = b.get_output (0);
                r[i] = b.get_output (1);
            }
        });
         } },
        { "BandDownward",
          [] (double rate) {
        auto band = std::make_shared<BandDynamics>();
        band->set_sample_rate (rate);
        band->control = 1.0f;
        return make_runner (band, [] (BandDynamics& b, float* l, float* r, int n) {
            auto io = StereoBuffer::view (l, r, n);
            b.process (io, n);
        });
         } },
        { "BandUpwardFullFloor",
          [] (double rate) {
        auto band = std::make_shared<BandDynamics>();
        band->set_sample_rate (rate);
        // The opposite sign to BandDownward, here with clip switched on as well.
        band->control = -1.0f;
        band->clip = true;
        return make_runner (band, [] (BandDynamics& b, float* l, float* r, int n) {
            auto io = StereoBuffer::view (l, r, n);
            b.process (io, n);
        });
         } },
        { "MultibandThreeBands",
          [] (double rate) {
        auto mb = std::make_shared<MultibandDynamics>();
        mb->prepare (rate);
        // With both splits on, the three controls take different values and both signs within one
        // run.
        mb->low_split = mb->high_split = true;
        mb->low_control = -1.0f;
        mb->mid_control = 1.0f;
        mb->high_control = 0.5f;
        return make_runner (mb, [] (MultibandDynamics& m, float* l, float* r, int n) {
            auto io = StereoBuffer::view (l, r, n);
            m.process (io, n);
        });
         } },
        { "GainModulator",
          [] (double rate) {
        auto g = std::make_shared<std::pair<GainModulator, GainModulator>>();
        for (auto* m : { &g->first, &g->second })
        {
            m->prepare (rate);
            m->set_rate (110.0f);
            m->set (1.0f, 0.0f, 0.0f, 1.0f);
        }
        return make_runner (g, [] (std::pair<GainModulator, GainModulator>& p, float* l, float* r, int n) {
            p.first.process (l, n);
            p.second.process (r, n);
        });
         } },
        { "ModulatedAllpass",
          [] (double rate) {
        // Different constructor values keep the two channels from running identical filters. The
        // loop below goes through pointers, so it configures the pair's own elements and not
        // copies.
        auto ap = std::make_shared<std::pair<ModulatedAllpass, ModulatedAllpass>> (ModulatedAllpass (12.0f),
                                                                                   ModulatedAllpass (17.0f));
        for (auto* a : { &ap->first, &ap->second })
        {
            a->prepare (rate);
            a->g = 0.7f;
            a->mod_rate = 1.3f;
            a->mod_depth = 1.0f;
        }
        return make_runner (ap, [] (std::pair<ModulatedAllpass, ModulatedAllpass>& p, float* l, float* r, int n) {
            p.first.process (l, n);
            p.second.process (r, n);
        });
         } },
        };
}

class EngineStageRobustness : public ::testing::TestWithParam<RobustnessParam>
{
};

TEST_P (EngineStageRobustness, OutputIsCleanAndProcessDoesNotAllocate)
{
    expect_clean_and_allocation_free (GetParam());
}

// Nine stages times four signals give 36 tests. ValuesIn copies the factories, so listing the
// tests builds no stage; that happens when a factory is called.
INSTANTIATE_TEST_SUITE_P (Stages, EngineStageRobustness,
                          ::testing::Combine (::testing::ValuesIn (engine_stages()),
                                              ::testing::Values (SignalKind::silence, SignalKind::noise, SignalKind::dc,
                                                                 SignalKind::impulse)),
                          robustness_name);

} // namespace
} // namespace tessaron
