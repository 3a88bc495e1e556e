/*
 * Builds wave tables from generated frames and checks their smoothed levels, interpolated reads,
 * picture values and stored form. build_levels takes whole frames laid end to end and keeps every
 * level in one array, which the tests index directly to know what get_sample should return. The
 * stored tests pass tables through to_var, read_var and update_wavetable_format, in both the
 * current and the old layout, and feed in malformed data that must end as the empty table "None".
 * The last test follows a factory table through the import's build and reads it at the level that
 * clean_level picks for each note.
 */
#include "engine/wavetable/TessaronWaveTable.h"

#include "WavetableTestSupport.h"
#include "foundation/text/ArrayHelper.h"
#include "foundation/app/TheLog.h"
#include "support/TempFolder.h"
#include "SoundLibrary.h"

#include <gtest/gtest.h>

using namespace tessaron;
using namespace tessaron::test;

namespace
{

constexpr int L = TessaronWaveTable::frame_size;

/** Frames of a saw with a different height each, so frames and levels can be told apart. */
juce::Array<float> saw_frames (int frames, float scale = 1.0f)
{
    // Frame f runs from -(f + 1) / 2 to just under (f + 1) / 2, times the scale. With three frames
    // the last one reaches 1.5 and sets the level's scale, while the first stays at a third of it.
    juce::Array<float> x;
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < L; ++i)
            x.add (scale * (float) (f + 1) * ((float) i / L - 0.5f));
    return x;
}

float level_sample (const TessaronWaveTable& t, int level, int frame, int phase)
{
    // Levels are the outer blocks, frames lie inside a level and samples inside a frame. With 3
    // frames, sample 5 of frame 1 at level 2 sits at 5 + L * (1 + 3 * 2) = 5 + 7 * L.
    return t.get_stored_samples()[phase + L * (frame + t.get_frames() * level)];
}

TEST (TessaronWaveTable, EmptyTableIsNoneAndReadsZero)
{
    const TessaronWaveTable t;
    EXPECT_EQ (t.get_name(), "None");
    // Sizes of an empty table are -1, not 0, so code that multiplies them or loops over them has
    // to check is_empty first.
    EXPECT_EQ (t.get_frame_length(), -1);
    EXPECT_EQ (t.get_frames(), -1);
    EXPECT_EQ (t.get_levels(), -1);
    EXPECT_EQ (t.get_sample_rate(), 44100.0);
    EXPECT_TRUE (t.is_empty());
    EXPECT_EQ (t.get_sample (0.3f, 0.5f, 2.0f), 0.0f);
}

TEST (TessaronWaveTable, LevelsAreNormalisedAndSmoothedProgressively)
{
    TessaronWaveTable t;
    ASSERT_TRUE (t.build_levels (saw_frames (3, 0.1f), L, 10).wasOk());
    ASSERT_EQ (t.get_frames(), 3);
    ASSERT_EQ (t.get_levels(), 10);
    ASSERT_EQ (t.get_stored_samples().size(), 3 * 10 * L);

    double previous_high = 1.0e9;
    for (int level = 0; level < 10; ++level)
    {
        float lo = 1.0f, hi = -1.0f;
        for (int f = 0; f < 3; ++f)
            for (int i = 0; i < L; ++i)
            {
                lo = std::min (lo, level_sample (t, level, f, i));
                hi = std::max (hi, level_sample (t, level, f, i));
            }
        // Both ends must reach full scale. The saw's top is one step short of its bottom, so
        // scaling by the largest magnitude alone would leave hi at 1 - 2 / L; the lowest and
        // highest values are each mapped to their end.
        EXPECT_NEAR (lo, -1.0f, 1e-5f) << "level " << level; // each level on its own scale,
        EXPECT_NEAR (hi, 1.0f, 1e-5f) << "level " << level;  // a quiet import plays at full scale

        // Upper partials fall as the kernel widens (partial 3 stays below the kernels' first
        // nulls up to level 6; levels 7 and above share the widest kernel).
        const float* last_frame = t.get_stored_samples().begin() + L * (2 + 3 * level);
        // Dividing by the fundamental cancels the level's own normalisation, so levels on
        // different scales can be compared.
        const double high = partial_magnitude (last_frame, L, 3) / partial_magnitude (last_frame, L, 1);
        // Level 0 only supplies the first value to compare with.
        if (level > 0 && level <= 6)
        {
            EXPECT_LT (high, previous_high) << "level " << level;
        }
        previous_high = high;
    }
}

TEST (TessaronWaveTable, SmoothingIsCentredOnThePhase)
{
    // A single spike at sample 1000: a centred kernel keeps the smoothed bump's top there.
    juce::Array<float> x;
    // The spike's position needs a frame longer than 1000 samples.
    x.insertMultiple (0, 0.0f, L);
    x.set (1000, 1.0f);
    TessaronWaveTable t;
    ASSERT_TRUE (t.build_levels (x, L, 4).wasOk());
    for (int level = 1; level < 4; ++level)
    {
        int top = 0;
        for (int i = 0; i < L; ++i)
            if (level_sample (t, level, 0, i) > level_sample (t, level, 0, top))
                top = i;
        // The strict comparison keeps the first of equal tops, and one sample of slack allows for
        // a flat top.
        EXPECT_NEAR (top, 1000, 1) << "level " << level;
    }
}

TEST (TessaronWaveTable, TrilinearReadHitsStoredPointsExactly)
{
    TessaronWaveTable t;
    ASSERT_TRUE (t.build_levels (saw_frames (4), L, 10).wasOk());

    // Phase 1 lands on the last sample, L - 1, and doesn't wrap to the first. Position 1 is
    // likewise the last frame, while the level is a plain index and not a fraction.
    EXPECT_EQ (t.get_sample (1.0f, 1.0f, 9.0f), level_sample (t, 9, 3, L - 1));
    EXPECT_EQ (t.get_sample (0.0f, 0.0f, 0.0f), level_sample (t, 0, 0, 0));
    // A position is multiplied by frames - 1, so 1/3 of 3 is exactly frame 1.
    EXPECT_EQ (t.get_sample (0.0f, 1.0f / 3.0f, 2.0f), level_sample (t, 2, 1, 0));

    // Halfway between frames 1 and 2, and between levels 0 and 1.
    const float p = 100.0f / (L - 1);
    // p * (L - 1) is sample 100 itself, so there is no blend along the phase. Position 0.5 gives
    // 0.5 * 3 = 1.5 and the level is 0.5, which leaves four corners of equal weight, 0.25 each.
    const float expected = 0.25f
                         * (level_sample (t, 0, 1, 100) + level_sample (t, 0, 2, 100) + level_sample (t, 1, 1, 100)
                            + level_sample (t, 1, 2, 100));
    EXPECT_NEAR (t.get_sample (p, 0.5f, 0.5f), expected, 1e-5f);
}

TEST (TessaronWaveTable, PositionsOutsideTheRangeStayInside)
{
    TessaronWaveTable t;
    ASSERT_TRUE (t.build_levels (saw_frames (2), L, 3).wasOk());
    for (float v :
         { -1.0f, 2.0f, 1.0e9f, -1.0e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // All three coordinates go out of range together. A blend of samples within -1..1 can't
        // leave that range, so a larger result would mean a read or a weight outside the table.
        const float s = t.get_sample (v, v, v);
        EXPECT_TRUE (std::isfinite (s));
        EXPECT_LE (std::abs (s), 1.0f);
    }
}

TEST (TessaronWaveTable, OneFrameTableReadsThatFrameEverywhere)
{
    TessaronWaveTable t;
    // With one frame, position * (frames - 1) is 0 for every position, and there is no second
    // frame to blend with.
    ASSERT_TRUE (t.build_levels (saw_frames (1), L, 1).wasOk());
    for (float position : { 0.0f, 0.4f, 1.0f })
        EXPECT_EQ (t.get_sample (0.25f, position, 0.0f), t.get_sample (0.25f, 0.0f, 0.0f));
}

TEST (TessaronWaveTable, TrailingPartialFrameIsDroppedAndSizesAreChecked)
{
    TessaronWaveTable t;
    auto x = saw_frames (2);
    // Inserting at the end appends: 2 * L + 100 samples hold two whole frames, and the last 100
    // are dropped.
    x.insertMultiple (x.size(), 0.5f, 100);
    ASSERT_TRUE (t.build_levels (x, L, 2).wasOk());
    EXPECT_EQ (t.get_frames(), 2);

    // This is a copy, taken after a successful build, so the last check compares values and not
    // the table with itself.
    const auto before = t.get_stored_samples();
    auto nan_input = saw_frames (1);
    nan_input.set (5, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (t.build_levels (nan_input, L, 2).failed());
    EXPECT_TRUE (t.build_levels (saw_frames (1), 1000, 2).failed()); // not a power of two
    EXPECT_TRUE (t.build_levels (saw_frames (1), 1, 2).failed());
    EXPECT_TRUE (t.build_levels (saw_frames (1), L, 0).failed());
    EXPECT_TRUE (t.build_levels ({}, L, 10).failed()); // no whole frame
    EXPECT_EQ (t.get_stored_samples(), before);        // failures change nothing
}

TEST (TessaronWaveTable, PixelValuesMapMinusOneToBlackAndOneToWhite)
{
    // Three frames: all -1, all 0, all +1.
    juce::Array<float> x;
    // Each frame is constant, so the picture's column alone decides the value and the row has no
    // effect.
    for (float v : { -1.0f, 0.0f, 1.0f })
        x.insertMultiple (x.size(), v, L);
    TessaronWaveTable t;
    ASSERT_TRUE (t.build_levels (x, L, 1).wasOk());

    // With three columns, column c reads position c / 2 and so frame c. A sample v becomes (v + 1)
    // * 127.5, cut to a whole number: -1 gives 0, 0 gives 127 from 127.5, and 1 gives 255.
    EXPECT_EQ (t.get_pixel_value (0, 0, 0.0f, -1.0f, 1.0f, 3, 10), 0);
    EXPECT_EQ (t.get_pixel_value (1, 5, 0.0f, -1.0f, 1.0f, 3, 10), 127);
    EXPECT_EQ (t.get_pixel_value (2, 9, 0.0f, -1.0f, 1.0f, 3, 10), 255);
    // With drive the soft clip flattens +1 below white, scaled by the gain.
    EXPECT_EQ (t.get_pixel_value (2, 9, 0.0f, 1.0f, 1.0f, 3, 10), (int) ((std::tanh (1.0) + 1.0) * 127.5));
    // A gain of 4 on a nearly flat clip would give about (4 + 1) * 127.5 = 637, hence the limit at
    // 255.
    EXPECT_EQ (t.get_pixel_value (2, 9, 0.0f, 10.0f, 4.0f, 3, 10), 255); // clamped
    EXPECT_EQ (t.get_pixel_value (0, 0, 0.0f, -1.0f, 1.0f, 1, 1), 0);    // a 1 x 1 picture divides by nothing
}

//==============================================================================
constexpr int current_id = 268712888;
// The first element of a stored table selects the layout: the current id comes with level 0 only,
// the old id with the samples of all levels.
constexpr int old_id = 268712999;

// Puts the six elements in stored order without checking them, so the tests can make ids, counts
// and samples disagree on purpose.
juce::var stored (int id, const juce::String& name, const juce::Array<float>& values, int length, int frames, int levels)
{
    juce::Array<juce::var> a { id, name, float_array_to_var (values), length, frames, levels };
    return juce::var (a);
}

TEST (TessaronWaveTableStored, CurrentLayoutKeepsLevelZeroAndRebuildsTheRest)
{
    TessaronWaveTable t;
    ASSERT_TRUE (t.build_levels (saw_frames (3, 0.2f), L, 10).wasOk());
    const auto v = t.to_var();

    ASSERT_TRUE (v.isArray());
    ASSERT_EQ (v.size(), 6);
    EXPECT_TRUE (v[0].isInt());
    EXPECT_EQ ((int) v[0], current_id);
    EXPECT_EQ (var_to_float_array (v[2]).size(), 3 * L); // level 0 only
    EXPECT_EQ ((int) v[3], L);
    EXPECT_EQ ((int) v[4], 3);
    EXPECT_EQ ((int) v[5], 10);

    // Level 0 was saved at full scale, so normalising it again on loading changes nothing beyond
    // rounding, and the levels rebuilt from it match the originals.
    const auto back = TessaronWaveTable::make_shared_from_var (v);
    ASSERT_EQ (back->get_frames(), 3);
    ASSERT_EQ (back->get_levels(), 10);
    ASSERT_EQ (back->get_stored_samples().size(), t.get_stored_samples().size());
    for (int i = 0; i < t.get_stored_samples().size(); i += 97)
        ASSERT_NEAR (back->get_stored_samples()[i], t.get_stored_samples()[i], 1e-5f) << i;

    EXPECT_EQ (TessaronWaveTable (t.to_var ("Renamed")).get_name(), "Renamed");
    EXPECT_EQ (TessaronWaveTable (t.to_var ({})).get_name(), t.get_name());
    EXPECT_TRUE (TessaronWaveTable::update_wavetable_format (v).isArray());
    // getArray returns the address of the array behind the var, so equal pointers show that
    // current data is passed through without a copy.
    EXPECT_EQ (TessaronWaveTable::update_wavetable_format (v).getArray(), v.getArray()); // the same var
}

TEST (TessaronWaveTableStored, QuietLevelZeroIsRenormalisedWhenRebuilt)
{
    auto quiet = saw_frames (2, 0.01f);
    const auto t = TessaronWaveTable::make_shared_from_var (stored (current_id, "quiet", quiet, L, 2, 4));
    float hi = 0;
    // The first 2 * L samples are level 0 of both frames. They were stored with a peak of 0.01, so
    // a peak of 1 shows that loading normalises this layout, unlike the old one.
    for (int i = 0; i < 2 * L; ++i)
        hi = std::max (hi, std::abs (t->get_stored_samples()[i]));
    EXPECT_NEAR (hi, 1.0f, 1e-5f);
}

TEST (TessaronWaveTableStored, OldLayoutLoadsItsLevelsAndConvertsToTheCurrentOne)
{
    // Two frames at ten levels, each level given in full, as the old layout has them.
    juce::Array<float> all;
    for (int i = 0; i < 2 * 10 * L; ++i)
        all.add (0.5f * std::sin ((float) i * 0.001f)); // not normalised: proves nothing was rebuilt

    const auto old_var = stored (old_id, "vintage", all, L, 2, 10);
    const TessaronWaveTable old (old_var);
    EXPECT_EQ (old.get_name(), "vintage");
    EXPECT_EQ (old.get_levels(), 10);
    EXPECT_EQ (old.get_stored_samples(), all);

    const auto updated = TessaronWaveTable::update_wavetable_format (old_var);
    EXPECT_EQ ((int) updated[0], current_id);
    // Conversion keeps the two frames of level 0 and drops the other nine levels, which the
    // constructor then rebuilds from it.
    EXPECT_EQ (var_to_float_array (updated[2]).size(), 2 * L);

    const TessaronWaveTable rebuilt (updated);
    EXPECT_EQ (rebuilt.get_levels(), 10);
    EXPECT_EQ (rebuilt.get_frames(), 2);
    EXPECT_EQ (rebuilt.get_name(), "vintage");
}

TEST (TessaronWaveTableStored, NoneSurvivesTheRoundTrip)
{
    TessaronWaveTable t (TessaronWaveTable().to_var());
    EXPECT_TRUE (t.is_empty());
    EXPECT_EQ (t.get_name(), "None");
    // A stored "None" is valid data: read_var returns true for it, so the result tells whether the
    // data was accepted, not whether the table has content.
    EXPECT_TRUE (t.read_var (TessaronWaveTable().to_var()));
}

struct BadVar
{
    const char* label;
    // A function rather than a value, so the data is made while the test runs, and afresh for each
    // of the two calls in the test.
    std::function<juce::var()> make;
};
class HostileStoredTables : public ::testing::TestWithParam<BadVar>
{
};

TEST_P (HostileStoredTables, FallBackToNone)
{
    // The table starts filled to show that a refused read_var replaces the old contents with
    // "None". build_levels differs: its failures leave the table as it was.
    TessaronWaveTable t;
    ASSERT_TRUE (t.build_levels (saw_frames (2), L, 3).wasOk());

    TempFolder temp;
    const auto log_file = temp / "log.txt";
    {
        // The log lives only in this block, so it is destroyed before the file is read back.
        // read_var isn't handed the log and must find the current one itself.
        TheLog log (log_file, "Test Host");
        EXPECT_FALSE (t.read_var (GetParam().make()));
    }
    EXPECT_TRUE (log_file.loadFileAsString().contains ("Invalid wavetable data, using None:"));
    EXPECT_TRUE (t.is_empty());
    EXPECT_EQ (t.get_name(), "None");
    EXPECT_EQ (t.get_frames(), -1);
    EXPECT_EQ (t.get_sample (0.5f, 0.5f, 1.0f), 0.0f);

    // Conversion of such data gives the stored form of "None".
    const auto converted = TessaronWaveTable::update_wavetable_format (GetParam().make());
    EXPECT_TRUE (TessaronWaveTable (converted).is_empty());
}

// Most cases break one rule. "TooManyFrames" has samples that match its counts, so only a limit on
// frames can refuse its 1025. "OldLayoutShort" holds 2 * L samples where two frames at ten levels
// need 20 * L.
INSTANTIATE_TEST_SUITE_P (
    Vars, HostileStoredTables,
    ::testing::Values (BadVar { "NotAnArray", [] { return juce::var ("wavetable"); } },
                       BadVar { "TooFewElements",
                                [] {
    juce::Array<juce::var> a { current_id, "x" };
    return juce::var (a);
                               } },
                       BadVar { "FrameLengthZero", [] { return stored (current_id, "x", saw_frames (1), 0, 1, 10); } },
                       BadVar { "FrameLengthOdd", [] { return stored (current_id, "x", saw_frames (1), 1000, 2, 10); } },
                       BadVar { "NoLevels", [] { return stored (current_id, "x", saw_frames (1), L, 1, 0); } },
                       BadVar { "HundredLevels", [] { return stored (current_id, "x", saw_frames (1), L, 1, 100); } },
                       BadVar { "FramesDisagreeWithLength", [] { return stored (current_id, "x", saw_frames (2), L, 3, 10); } },
                       BadVar { "TooManyFrames", [] { return stored (current_id, "x", saw_frames (1025), L, 1025, 1); } },
                       BadVar { "NaN",
                                [] {
    // The sizes are right, so only a look at the sample values can refuse this one.
    auto x = saw_frames (1);
    x.set (3, std::nanf (""));
    return stored (current_id, "x", x, L, 1, 10);
                               } },
    BadVar { "Infinity",
             [] {
    // With one level, the old layout needs just these L samples, so the infinite value is the only
    // thing wrong.
    auto x = saw_frames (1);
    x.set (3, INFINITY);
    return stored (old_id, "x", x, L, 1, 1);
            } },
    BadVar { "ByteCountNotFloats",
             [] {
    // 4097 bytes are 1024 floats and one byte over.
    juce::Array<juce::var> a { current_id, "x", juce::var (juce::MemoryBlock (4097)), L, 1, 10 };
    return juce::var (a);
            } },
    BadVar { "OldLayoutShort", [] { return stored (old_id, "x", saw_frames (2), L, 2, 10); } }),
    [] (const auto& info) { return std::string (info.param.label); });

// The factory's synced tables put their strongest partials high above the fundamental, where a
// dull level's smoothing removes them. A note one semitone higher may ask for a duller level, but
// never for one that has lost the frame: read as the oscillator reads it (at the clean level of
// the note's pitch), the middle frame's loudness moves smoothly from note to note. Judged by
// each level's own strongest partial, such a frame looked no cleaner at the next levels and G#4
// skipped to one 25 dB quieter than G4's.
class FactoryTableOverTheKeys : public ::testing::TestWithParam<const char*>
{
};

TEST_P (FactoryTableOverTheKeys, KeepsItsLoudnessFromNoteToNote)
{
    // The pointer is used after the loop, so the list of recipes has to outlive it. An unknown
    // name leaves it null and ends the test below.
    const tessaron::factory::WavetableRecipe* recipe = nullptr;
    for (const auto& r : tessaron::factory::wavetable_recipes())
        if (juce::String (r.name) == GetParam())
            recipe = &r;
    ASSERT_NE (recipe, nullptr) << GetParam();

    // As the import leaves it: the stored frames rebuilt into the import's levels.
    const auto frames = tessaron::factory::render_wavetable (*recipe);
    TessaronWaveTable table;
    ASSERT_TRUE (
        table
            .build_levels_as_stored (juce::Array<float> (frames.data(), (int) frames.size()), L, TessaronWaveTable::import_levels)
            .wasOk());

    auto loudness_db = [&table] (int note) {
        // Equal temperament from note 69 at 440 Hz: note 48 is about 130.8 Hz and note 79 about
        // 784 Hz.
        const double hz = 440.0 * std::exp2 ((note - 69) / 12.0);
        const float level = table.clean_level (hz, 48000.0);
        double e = 0.0;
        for (int i = 0; i < L; ++i)
        {
            const float x = table.get_sample ((float) i / L, 0.5f, level);
            e += x * x;
        }
        // Mean square in decibels. The small term keeps a silent frame at -200 dB, where the
        // logarithm of 0 would be minus infinity.
        return 10.0 * std::log10 (e / L + 1.0e-20);
    };

    double last = loudness_db (48);
    for (int note = 49; note <= 79; ++note)
    {
        const double now = loudness_db (note);
        // Each note is compared with the one before it, not with the first, so a gradual decline
        // over the keys passes while a sudden drop of 3 dB or more fails. Rises aren't limited.
        EXPECT_GT (now, last - 3.0) << "note " << note << " falls from " << last << " to " << now << " dB";
        last = now;
    }
}

// GoogleTest doesn't accept spaces in the names of parameterised tests, so "Saw Sync Sweep"
// becomes "SawSyncSweep".
INSTANTIATE_TEST_SUITE_P (SyncedTables, FactoryTableOverTheKeys, ::testing::Values ("Square Sync Sweep", "Saw Sync Sweep"),
                          [] (const auto& info) { return juce::String (info.param).removeCharacters (" ").toStdString(); });

} // namespace
