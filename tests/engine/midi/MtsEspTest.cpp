/*
 * Drives MtsEsp against a hand-made tuning master and checks the frequencies, note filter,
 * connection state, scale name and log lines it gives. FakeMaster keeps the master's state in
 * static members and api() hands out functions that read them, so a test changes the master by
 * writing a static and then asks the client again. The fixture resets that state before each test
 * and opens a log in a temp folder. timerCallback() is called by hand, as no test waits for a
 * running timer. The last part checks frequency_to_note by itself, without a master.
 */
#include "engine/midi/MtsEsp.h"
#include "foundation/app/TheLog.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace tessaron
{
namespace
{

// A tuning master of our own behind the same entry points a master library exports.
struct FakeMaster
{
    // The state is static because the functions in api() capture nothing and have no object to
    // read from. It outlives a test, so without reset() one test's tuning would leak into the
    // next.
    static inline bool connected = false;
    static inline std::array<double, 128> table {};
    static inline std::array<std::array<double, 128>, 16> channel_tables {};
    static inline std::array<bool, 16> multi_channel {};
    static inline int filtered_note = -1;
    static inline int filtered_channel = -1; // the channel the filter question came with
    static inline std::string name = "Just A";
    static inline int registered = 0;

    // Leaves a connected master in equal temperament: entry 69 is 440 Hz and entry 81 is 440 x
    // 2^(12/12) = 880 Hz. A test that needs the master away clears connected afterwards.
    static void reset()
    {
        connected = true;
        for (int n = 0; n < 128; ++n)
            table[(size_t) n] = 440.0 * std::pow (2.0, (n - 69) / 12.0);
        // The channel tables are copies, so a later write to table does not reach them.
        for (auto& t : channel_tables)
            t = table;
        multi_channel.fill (false);
        filtered_note = -1;
        filtered_channel = -1;
        name = "Just A";
        registered = 0;
    }

    static std::shared_ptr<const platform::TuningMasterApi> api()
    {
        auto api = std::make_shared<platform::TuningMasterApi>();
        api->register_client = [] { ++registered; };
        api->deregister_client = [] { --registered; };
        api->has_master = [] { return connected; };
        // Both filter questions record their channel and answer alike, so a test does not depend
        // on which of the two the client asks.
        api->should_filter_note = [] (char note, char channel) {
            filtered_channel = channel;
            return note == filtered_note;
        };
        api->should_filter_note_multi_channel = [] (char note, char channel) {
            filtered_channel = channel;
            return note == filtered_note;
        };
        // Hands out a pointer to the static array itself, so a value a test writes later is
        // visible through a pointer fetched earlier.
        api->get_tuning_table = []() -> const double* { return table.data(); };
        api->get_multi_channel_tuning_table = [] (char channel) -> const double* {
            return channel_tables[(size_t) channel].data();
        };
        api->use_multi_channel_tuning = [] (char channel) { return multi_channel[(size_t) channel]; };
        api->get_scale_name = [] { return name.c_str(); };
        return api;
    }
};

struct MtsEspFixture : ::testing::Test
{
    void SetUp() override { FakeMaster::reset(); }

    juce::String log_text() const { return log_file.loadFileAsString(); }

    // Members are built in this order and destroyed in reverse: the log file's path needs the
    // folder, and the logger needs the path.
    test::TempFolder temp;
    juce::File log_file = temp / "log.txt";
    TheLog logger { log_file, "Test Host" };
};

// Takes the note first, while the MPENote constructor takes the channel first. Channels count from
// 1.
juce::MPENote note_on_channel (int note, int channel)
{
    return juce::MPENote (channel, note, juce::MPEValue::centreValue(), juce::MPEValue::centreValue(),
                          juce::MPEValue::centreValue(), juce::MPEValue::centreValue());
}

TEST_F (MtsEspFixture, WithoutAMasterLibraryEverythingIsTwelveToneEqual)
{
    MtsEsp mts (nullptr);

    EXPECT_FALSE (mts.has_master());
    EXPECT_FALSE (mts.is_active());
    EXPECT_FLOAT_EQ (mts.note_frequency_of (69, 1), 440.0f);
    EXPECT_NEAR (mts.note_frequency_of (60, 5), 261.6256f, 1e-3f);
    EXPECT_NEAR (mts.note_frequency (note_on_channel (81, 2)), 880.0f, 1e-3f);
    EXPECT_FALSE (mts.should_filter_note (note_on_channel (60, 1)));

    // The first poll finds no change from the initial unconnected state, yet the log must still
    // say that there is no master.
    mts.timerCallback();
    EXPECT_FALSE (mts.connected);
    EXPECT_TRUE (mts.scale_name.isEmpty());
    EXPECT_TRUE (log_text().contains ("MTS-ESP: master_connected= false"));
}

TEST_F (MtsEspFixture, TheProcessLibraryIsAbsentHereSoTheDefaultClientHasNoMaster)
{
    if (platform::TuningMasterLibrary::default_location().existsAsFile())
        GTEST_SKIP() << "a master library is installed on this machine";

    MtsEsp mts;
    EXPECT_FALSE (mts.has_master());
    EXPECT_FLOAT_EQ (mts.note_frequency_of (69, 1), 440.0f);
}

TEST_F (MtsEspFixture, AConnectedMasterRetunesNotesAndNamesItsScale)
{
    // Cleared before the client is built, so that the connection arrives later as a change with
    // the slots already in place. Registration does not wait for a master: the count is 1 at once.
    FakeMaster::connected = false;
    MtsEsp mts (FakeMaster::api());
    EXPECT_EQ (FakeMaster::registered, 1);

    int connection_changes = 0, name_changes = 0;
    Receiver receiver;
    mts._on_connection_change.connect (&receiver, [&] { ++connection_changes; });
    mts._on_scale_name_change.connect (&receiver, [&] { ++name_changes; });

    FakeMaster::connected = true;
    FakeMaster::table[69] = 432.0;
    mts.timerCallback();

    EXPECT_TRUE (mts.connected);
    EXPECT_EQ (connection_changes, 1);
    EXPECT_EQ (mts.scale_name, "Just A");
    EXPECT_EQ (name_changes, 1);
    EXPECT_FLOAT_EQ (mts.note_frequency_of (69, 1), 432.0f);
    EXPECT_TRUE (log_text().contains ("MTS-ESP: master_connected= true"));
    EXPECT_TRUE (log_text().contains ("MTS-ESP - new scale name: Just A"));

    // Nothing new: no signals and no log lines.
    mts.timerCallback();
    EXPECT_EQ (connection_changes, 1);
    EXPECT_EQ (name_changes, 1);

    // A new name under an unchanged connection raises the name signal alone.
    FakeMaster::name = "Pelog";
    mts.timerCallback();
    EXPECT_EQ (mts.scale_name, "Pelog");
    EXPECT_EQ (name_changes, 2);

    // Ends the connections while the counters that the slots hold by reference are still alive.
    receiver.disconnect();
}

TEST_F (MtsEspFixture, TheFilterAndTheSwitchesFollowTheSetup)
{
    FakeMaster::filtered_note = 61;
    MtsEsp mts (FakeMaster::api());

    // No timerCallback() has run yet, so the client must see the master straight after
    // construction.
    EXPECT_TRUE (mts.is_active());
    EXPECT_FALSE (mts.is_continual());
    EXPECT_TRUE (mts.should_filter_note (note_on_channel (61, 1)));
    EXPECT_FALSE (mts.should_filter_note (note_on_channel (62, 1)));

    mts.continual = true;
    EXPECT_TRUE (mts.is_continual());

    // Switching off overrides the rest: the master is still connected, continual is still true and
    // note 61 is still on the master's filter list, but none of them counts.
    mts.enabled = false;
    EXPECT_FALSE (mts.is_active());
    EXPECT_FALSE (mts.is_continual());
    EXPECT_FALSE (mts.should_filter_note (note_on_channel (61, 1)));
}

TEST_F (MtsEspFixture, MultiChannelTuningAddressesTheNotesOwnChannel)
{
    // The master counts channels from 0 and the client from 1, so index 0 is channel 1 and index
    // 15 is channel 16. Channel 2 has 401 Hz in its own table but its flag is off, so it must read
    // 440 Hz from the shared table.
    FakeMaster::multi_channel[0] = true;
    FakeMaster::multi_channel[15] = true;
    FakeMaster::channel_tables[0][69] = 400.0;
    FakeMaster::channel_tables[1][69] = 401.0;
    FakeMaster::channel_tables[15][69] = 415.0;
    MtsEsp mts (FakeMaster::api());

    EXPECT_FLOAT_EQ (mts.note_frequency_of (69, 1), 400.0f);
    EXPECT_FLOAT_EQ (mts.note_frequency_of (69, 16), 415.0f);
    EXPECT_FLOAT_EQ (mts.note_frequency_of (69, 2), 440.0f) << "channel 2 is not multi-channel";

    mts.should_filter_note (note_on_channel (60, 16));
    EXPECT_EQ (FakeMaster::filtered_channel, 15);
}

TEST_F (MtsEspFixture, AMasterThatGoesKeepsItsLastTuningAndFaultyEntriesFallBack)
{
    // Entry 69 is a valid retuning; 70 and 71 hold values that cannot be frequencies. Each bad
    // entry falls back to equal temperament by itself, 440 x 2^(1/12) = 466.16 Hz for note 70,
    // while 69 keeps its 432 Hz.
    FakeMaster::table[69] = 432.0;
    FakeMaster::table[70] = std::nan ("");
    FakeMaster::table[71] = -5.0;
    MtsEsp mts (FakeMaster::api());
    mts.timerCallback();

    EXPECT_NEAR (mts.note_frequency_of (70, 1), 466.1638f, 1e-3f);
    EXPECT_NEAR (mts.note_frequency_of (71, 1), 493.8833f, 1e-3f);

    int connection_changes = 0;
    Receiver receiver;
    mts._on_connection_change.connect (&receiver, [&] { ++connection_changes; });

    // Losing the master raises the same signal as gaining one and makes the client inactive, but
    // note 69 stays at 432 Hz instead of jumping back to 440.
    FakeMaster::connected = false;
    mts.timerCallback();
    EXPECT_FALSE (mts.connected);
    EXPECT_EQ (connection_changes, 1);
    EXPECT_FALSE (mts.is_active());
    EXPECT_FLOAT_EQ (mts.note_frequency_of (69, 1), 432.0f);

    receiver.disconnect();
}

TEST_F (MtsEspFixture, TheClientDeregistersWhenItGoes)
{
    {
        MtsEsp mts (FakeMaster::api());
        EXPECT_EQ (FakeMaster::registered, 1);
    }
    EXPECT_EQ (FakeMaster::registered, 0);
}

//==============================================================================
struct NoteCase
{
    float frequency;
    float a4;
    float note;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NoteCase.
void PrintTo (const NoteCase& c, std::ostream* os)
{
    *os << c.frequency << " Hz (A4 " << c.a4 << ") -> " << c.note;
}

class FrequencyToNote : public ::testing::TestWithParam<NoteCase>
{
};

TEST_P (FrequencyToNote, StaysMonotonicAndHeldAtTheLimits)
{
    // The value is 69 + 12 x log2 (frequency / a4), with the frequency held to 20..5000 Hz first.
    // For 5000 Hz and an A4 of 40 Hz that gives 69 + 83.6 = 152.6, which is then held at 128.
    const auto [frequency, a4, note] = GetParam();
    EXPECT_NEAR (frequency_to_note (frequency, a4), note, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (Frequencies, FrequencyToNote,
                          ::testing::Values (NoteCase { 440.0f, 440.0f, 69.0f }, NoteCase { 880.0f, 440.0f, 81.0f },
                                             NoteCase { 432.0f, 432.0f, 69.0f }, NoteCase { 4999.0f, 440.0f, 111.0728f },
                                             NoteCase { 5000.0f, 440.0f, 111.0762f },   // at the top limit
                                             NoteCase { 12543.85f, 440.0f, 111.0762f }, // note 127: held, not dropped to 20
                                             NoteCase { 20.0f, 440.0f, 15.4869f },
                                             NoteCase { 5.0f, 440.0f, 15.4869f },   // below the range: held at 20 Hz
                                             NoteCase { 5000.0f, 40.0f, 128.0f })); // never above 128

// The 20 is a note number, not a frequency: 20 Hz would give note 15.4869.
TEST (FrequencyToNoteNaN, ANonNumberGivesTheLowNote)
{
    EXPECT_FLOAT_EQ (frequency_to_note (std::nanf (""), 440.0f), 20.0f);
}

} // namespace
} // namespace tessaron
