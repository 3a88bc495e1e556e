/*
 * Checks how a tempo, a rate parameter and a sync switch become a frequency, a period, a
 * per-sample increment and a text. The expectations follow one formula, rate times tempo over 240,
 * with the tempo taken from the parameter or from a host callback. The last test adds modulation,
 * where the rate read depends on the voice asked for.
 */
#include "ClockedSourceFixture.h"

#include "modulation/BpmSync.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

class BpmSyncRates : public ClockedSourceFixture
{
protected:
    // The callback captures the fixture and reads host_bpm at each call, so a test can change the
    // tempo after building the sync. The result must not outlive the fixture.
    BpmSync make_sync()
    {
        return BpmSync (param ("cfo1_BPM"), param ("cfo1_RATE"), param ("cfo1_SYNC"), [this] { return host_bpm; });
    }

    double host_bpm = 90.0;
};

TEST_F (BpmSyncRates, FollowsTheHostTempoOnlyWhileSyncIsAboveOneHalf)
{
    set ("cfo1_BPM", 120.0f);
    set ("cfo1_RATE", 4.0f);
    auto sync = make_sync();

    param ("cfo1_SYNC")->set_value01 (0.0f);
    EXPECT_DOUBLE_EQ (sync.get_bpm(), 120.0) << "the tempo parameter, although the host says 90";
    // 4 * 120 / 240 = 2 Hz, hence a period of 500 ms.
    EXPECT_NEAR (sync.get_hz (no_voice), 2.0, 1e-5);
    EXPECT_NEAR (sync.get_delay_ms (no_voice), 500.0, 1e-3);
    EXPECT_EQ (sync.describe(), "500 ms = 2.0 hz");

    param ("cfo1_SYNC")->set_value01 (0.5f);
    EXPECT_DOUBLE_EQ (sync.get_bpm(), 120.0) << "exactly 0.5 is off";

    param ("cfo1_SYNC")->set_value01 (1.0f);
    EXPECT_DOUBLE_EQ (sync.get_bpm(), 90.0);
    EXPECT_NEAR (sync.get_hz (no_voice), 1.5, 1e-5);
    host_bpm = 180.0;
    EXPECT_NEAR (sync.get_hz (no_voice), 3.0, 1e-5) << "a tempo change is heard at once";
}

TEST_F (BpmSyncRates, DescribesThePeriodInWholeMillisecondsAndTheRateWithOneDecimal)
{
    set ("cfo1_BPM", 100.0f);
    set ("cfo1_RATE", 2.0f);
    param ("cfo1_SYNC")->set_value01 (0.0f);
    auto sync = make_sync();

    // 2 * 100 / 240 is 0.8333 Hz, printed as 0.8, but the period of 1200 ms comes from the
    // unrounded rate; 0.8 Hz would give 1250.
    EXPECT_EQ (sync.describe(), "1200 ms = 0.8 hz");
    EXPECT_DOUBLE_EQ (sync.get_cycles_per_sample (no_voice), 0.0) << "no sample rate yet";
    sync.set_sample_rate (48000.0);
    EXPECT_NEAR (sync.get_cycles_per_sample (no_voice) * 48000.0, 2.0 * 100.0 / 240.0, 1e-5);
}

TEST_F (BpmSyncRates, ReadsTheRateModulatedForTheVoiceOrMonoModulatedWithoutOne)
{
    set ("cfo1_BPM", 120.0f);
    set ("cfo1_RATE", 1.0f); // at mid-travel
    param ("cfo1_SYNC")->set_value01 (0.0f);
    auto source = add_source ("SRC");
    source->voice_values[3] = 0.5f;
    source->mono = -0.5f;
    mods->add_modulation ("SRC", "cfo1_RATE", 1.0f);
    // Offsets are stored by these two calls and merely read by get_hz, so they must come after the
    // modulation is added. Around mid-travel, +0.5 reaches the top and -0.5 the bottom.
    params->update_voice_offsets (3);
    params->update_global_offsets();

    auto sync = make_sync();
    const auto rate = param ("cfo1_RATE");
    EXPECT_DOUBLE_EQ (sync.get_hz (3), 48.0 * 120.0 / 240.0) << "the voice's offset takes the rate to the top";
    EXPECT_DOUBLE_EQ (sync.get_hz (no_voice), 0.015625 * 120.0 / 240.0) << "the mono offset to the bottom";
    EXPECT_NEAR (sync.get_hz (5), 0.5, 1e-5) << "a voice without an offset reads the plain rate";
}

} // namespace tessaron::test
