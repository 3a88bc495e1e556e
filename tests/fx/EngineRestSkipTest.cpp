// An engine with clocks of its own (an LFO, a gate's rhythm, a grain scheduler), skipped over the
// samples of a rest, sounds afterwards as a twin that processed those samples of silence: the same
// tone into both after the gap comes out the same. The twin left standing (neither skipped nor
// run) shows that each case has a clock to move.

#include "dsp/filters/Diffuser.h"
#include "dsp/shaping/OrbModState.h"
#include "fx/FxHolder.h"
#include "fx/delay/GrainFx.h"
#include "fx/delay/MicroLooper.h"
#include "fx/modfx/Chorus.h"
#include "fx/modfx/Juno60ChorusEngine.h"
#include "fx/modfx/Phaser.h"
#include "fx/reverb/ShimmerStages.h"
#include "support/DspTestSignals.h"
#include "support/StereoRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace tessaron::test
{
namespace
{

constexpr double skip_rate = 48000.0;
constexpr int tone_after = 72000;

/** One engine behind a common face: runs a stereo sub-block in place, or skips samples. */
struct Skippable
{
    std::function<void (StereoBuffer&, int)> process;
    std::function<void (std::int64_t)> skip;
    std::shared_ptr<void> keep;
};

template <typename Engine>
Skippable in_place (std::shared_ptr<Engine> e)
{
    return { [e] (StereoBuffer& io, int n) { e->process (io, io, n); }, [e] (std::int64_t s) { e->skip (s); }, e };
}

struct SkipCase
{
    const char* name;
    std::function<Skippable()> make;
    double gap_seconds;
    /** How far apart the twin left standing must come out (each case has a clock to move). */
    float standing_apart;
    /** Silence before the gap: until what the tone left has died away (a looper's lines hold
        it for their length; a holder runs its engine on for 2 s). */
    double settle_seconds = 6.0;
    float tolerance = 1.0e-5f;
};

std::ostream& operator<< (std::ostream& os, const SkipCase& c)
{
    return os << c.name;
}

void run_signal (Skippable& e, std::vector<float>& l, std::vector<float>& r)
{
    run_stereo (l, r, [&e] (StereoBuffer& io, int n) { e.process (io, n); });
}

void run_silence (Skippable& e, int samples)
{
    std::vector<float> l ((size_t) samples, 0.0f), r ((size_t) samples, 0.0f);
    run_signal (e, l, r);
}

float largest_gap (const std::vector<float>& a, const std::vector<float>& b)
{
    float d = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max (d, std::abs (a[i] - b[i]));
    return d;
}

class EngineRestSkip : public ::testing::TestWithParam<SkipCase>
{
};

TEST_P (EngineRestSkip, LandsWhereTheSilenceWouldHaveLeftIt)
{
    const auto& c = GetParam();
    auto ran = c.make(), skipped = c.make(), standing = c.make();
    const int tone = (int) (0.2 * skip_rate);
    const auto settle = (int) std::lround (c.settle_seconds * skip_rate / kSubBlockSize) * kSubBlockSize;
    const auto gap = (int) std::lround (c.gap_seconds * skip_rate / kSubBlockSize) * kSubBlockSize;

    // A tone, then silence until what it left has died away, alike in all three.
    for (auto* e : { &ran, &skipped, &standing })
    {
        auto l = make_sine (330.0, skip_rate, 0.5f, tone), r = make_sine (440.0, skip_rate, 0.5f, tone);
        run_signal (*e, l, r);
        run_silence (*e, settle);
    }

    run_silence (ran, gap);
    skipped.skip (gap);

    auto after = [] (Skippable& e) {
        auto l = make_sine (330.0, skip_rate, 0.5f, tone_after), r = make_sine (550.0, skip_rate, 0.5f, tone_after);
        run_signal (e, l, r);
        l.insert (l.end(), r.begin(), r.end());
        return l;
    };
    const auto heard = after (ran), skipped_heard = after (skipped), standing_heard = after (standing);

    EXPECT_GT (peak_of (heard), 0.01f) << "the tone after the gap is heard";
    EXPECT_LT (largest_gap (heard, skipped_heard), c.tolerance);
    EXPECT_GT (largest_gap (heard, standing_heard), c.standing_apart) << "without the skip the clock stands";
}

std::shared_ptr<FxHolder> holder_of (std::shared_ptr<IFx> engine)
{
    auto h = std::make_shared<FxHolder> (std::move (engine));
    h->params->wet = 1.0f;
    h->set_silence_tail (2.0);
    h->set_output_flush (1.0e-7f);
    h->prepare (skip_rate);
    return h;
}

Skippable holder_face (std::shared_ptr<FxHolder> h)
{
    return { [h] (StereoBuffer& io, int n) { h->process_replacing (io, n); }, [h] (std::int64_t s) { h->skip (s); }, h };
}

std::shared_ptr<Chorus> chorus()
{
    auto c = std::make_shared<Chorus>();
    c->rate = 1.0f;
    c->depth = 0.5f;
    c->thick = 1.0f;
    c->feedback = 0.3f;
    c->prepare (skip_rate);
    return c;
}

std::shared_ptr<Phaser> phaser()
{
    auto p = std::make_shared<Phaser>();
    p->rate = 0.7f;
    p->depth = 1.0f;
    p->feedback = 0.5f;
    p->centre_hz = 800.0f;
    p->prepare (skip_rate);
    return p;
}

Skippable juno (int mode)
{
    auto e = std::make_shared<Juno60ChorusEngine>();
    e->prepare (skip_rate);
    e->set_mode (mode);
    e->set_amount (1.0f);
    return { [e] (StereoBuffer& io, int n) { e->process (io.l, io.r, n); }, [e] (std::int64_t s) { e->skip (s); }, e };
}

Skippable diffuser()
{
    auto d = std::make_shared<StereoDiffuser> (2, 50.0f, 27893172);
    d->prepare (skip_rate);
    d->reset();
    d->set_params (0.25f, 1.0f, -0.25f);
    return { [d] (StereoBuffer& io, int n) { d->process (io, n); }, [d] (std::int64_t s) { d->skip (s); }, d };
}

Skippable looper (bool reverse)
{
    auto m = std::make_shared<MicroLooper> (6, 1000.0f, 1000.0f);
    m->prepare (skip_rate);
    return { [m, reverse] (StereoBuffer& io, int n) {
                m->set_params (0.0f, 400.0f, 900.0f, 1.0f, reverse);
                m->process (io, n);
            },
             [m] (std::int64_t s) { m->skip (s); }, m };
}

Skippable grains()
{
    auto g = std::make_shared<GrainFx> (20, 10.0f);
    g->set_params (0.8f, 0.15f, 0.05f, 7.0f, 0.3f, 0.2f, 1.0f, 0.0f);
    g->prepare (skip_rate);
    return in_place (g);
}

Skippable orbit (bool from_chainsaw, bool through_hilbert)
{
    auto o = std::make_shared<OrbModState>();
    o->modulator_from_chainsaw = from_chainsaw;
    o->modulator_through_hilbert = through_hilbert;
    o->prepare (skip_rate);
    o->reset();
    return { [o] (StereoBuffer& io, int n) {
                o->set_params (0.8f, 0.5f, 200.0f, 0.3f, 3.0f, 1.0f);
                o->process (io, n);
            },
             [o] (std::int64_t s) { o->skip (s); }, o };
}

Skippable shifter()
{
    auto p = std::make_shared<PitchShift>();
    p->prepare (skip_rate);
    p->set_semitones (12.0f);
    p->set_mix (1.0f);
    return { [p] (StereoBuffer& io, int n) { p->process (io.l, io.l, n); }, [p] (std::int64_t s) { p->skip (s); }, p };
}

} // namespace

INSTANTIATE_TEST_SUITE_P (
    Engines, EngineRestSkip,
    ::testing::Values (SkipCase { "Chorus", [] { return in_place (chorus()); }, 3.3, 1.0e-3f },
                       SkipCase { "Phaser", [] { return in_place (phaser()); }, 3.3, 1.0e-3f },
                       SkipCase { "J60SlowMode", [] { return juno (0); }, 7.1, 1.0e-3f },
                       SkipCase { "J60FastModeForTenMinutes", [] { return juno (2); }, 600.0, 1.0e-3f },
                       SkipCase { "J60SlowModeForAnHour", [] { return juno (0); }, 3600.0, 1.0e-3f },
                       SkipCase { "Diffuser", [] { return diffuser(); }, 1.3, 1.0e-3f },
                       // Past the 1.4 s its delay glide is replayed over, within float rounding of the glide.
                       SkipCase { "DiffuserForAMinute", [] { return diffuser(); }, 60.0, 1.0e-3f, 6.0, 2.0e-3f },
                       SkipCase { "Looper", [] { return looper (false); }, 9.7, 1.0e-3f },
                       SkipCase { "BackwardLooper", [] { return looper (true); }, 9.7, 1.0e-3f },
                       SkipCase { "LooperForTenMinutes", [] { return looper (false); }, 600.0, 1.0e-3f },
                       SkipCase { "Grains", [] { return grains(); }, 1.5, 1.0e-3f },
                       // The shimmer's pitch shifter: grains that restart within the gap, and a gap shorter than a
                       // grain.
                       SkipCase { "PitchShifter", [] { return shifter(); }, 2.3, 1.0e-3f, 1.0 },
                       SkipCase { "PitchShifterWithinAGrain", [] { return shifter(); }, 0.04, 1.0e-3f, 1.0 },
                       // The orbit's modulator: the chainsaw, the chainsaw through its Hilbert pair, the quadrature
                       // sine through the pair.
                       SkipCase { "OrbitChainsaw", [] { return orbit (true, false); }, 2.3, 1.0e-3f },
                       SkipCase { "OrbitChainsawThroughHilbert", [] { return orbit (true, true); }, 2.3, 1.0e-3f },
                       SkipCase { "OrbitSine", [] { return orbit (false, true); }, 0.6, 1.0e-3f },
                       // A holder runs its engine on for its silence tail (2 s) after the sound has gone, then
                       // resets it: a gap inside that run moves the chorus's LFOs on; past it the phaser starts again
                       // from its phase 0.
                       SkipCase { "HeldChorusWithinItsRun", [] { return holder_face (holder_of (chorus())); }, 0.5, 1.0e-3f,
                                  1.0 },
                       SkipCase { "HeldChorusPastItsRun", [] { return holder_face (holder_of (chorus())); }, 4.1, 1.0e-3f, 1.0 },
                       SkipCase { "HeldPhaserPastItsRun", [] { return holder_face (holder_of (phaser())); }, 4.1, 1.0e-3f, 1.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace tessaron::test
