// Every factory preset and tutorial plays as an instrument: loaded into the built bundle as a host
// loads a preset, its TYPE's phrase and the extra renders of the measuring tool (soft and hard
// notes, the wheel, pressure, each macro turned, a legato step, an 8-note chord, C1 to C7 and the
// high notes held, a run to C8) meet the library's figures - one loudness window by EBU R128 with
// headroom the limiter does not touch (the chord's too), a trim for a master gain, no DC, tails
// that end, held notes that ring out rather than fall off a cliff, velocity louder and (for keys,
// percussion and leads) brighter, the wheel shaping the sound more than its level, pressure and
// every macro heard, glides of a player's length, the keyboard's range even, nothing at the
// band's edge, PADs wide and moving, DRONEs evolving, the sequencer's own pattern on the grid, no
// fold-back, and the TYPE's and the TIMBRE tags' own figures. One case per preset, so that the
// cases run in parallel; and one look over the library: half of its mono basses and leads glide.

#include "e2e/InstrumentFixture.h"

#include "measure/SoundMeasure.h"
#include "model/TheModel.h"
#include "model/ThePluginState.h"
#include "modulation/ModulationRegistry.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "plugin/TheProcessor.h"
#include "presets/PresetInfo.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <map>

#include <set>

using namespace tessaron;

namespace
{

// The library's figures (at velocity 100 over the TYPE's phrase).
constexpr double quietest_lufs = -16.0, loudest_lufs = -12.0;
constexpr double true_peak_ceiling = -1.0;
// The master limiter's soft knee starts at -6 dBFS: a tenth of a dB is the knee's first touch.
constexpr double limiter_allowance_db = 0.1;
constexpr double lowest_trim_db = -12.0, highest_trim_db = 18.0;
constexpr double largest_dc = 0.01;
constexpr double longest_tail = 10.0, longest_ringing_tail = 40.0;
constexpr double least_velocity_db = 6.0;
constexpr double largest_jump_db = 10.0;
// An expressive control is heard when it moves the sound's bands by this much on average, beyond
// what a second render of the same note moves them on its own (random sources, free LFOs).
constexpr double least_heard_change_db = 1.5;
// The wheel shapes the sound: what it moves the level by, at most.
constexpr double largest_wheel_level_db = 6.0;
// A held note does not fall by more than this within 50 ms until it lies 60 dB below its peak.
constexpr double largest_held_fall_db = 20.0;
// Played harder, a struck, plucked or blown sound is brighter by this much from velocity 30 to 110.
constexpr double least_velocity_octaves = 0.15;
// A macro is heard when it moves the level or the bands of a note and its release this much.
constexpr double least_macro_change_db = 1.0;
// A glide between legato notes, where a preset glides.
constexpr double shortest_glide = 0.04, longest_glide = 0.12;
// A keyboard, lead or pad sound's notes from C1 to C7 lie this close to their median.
constexpr double widest_range_db = 12.0;
// What of the high notes' energy may lie at the band's top (a line the edge holds lies near 0).
constexpr double largest_band_edge_db = -20.0;
// The master limiter on an 8-note chord: a safety, not the sound.
constexpr double chord_limiter_allowance_db = 1.0;

struct LibraryCase
{
    juce::String path; // below the data folder
    juce::String name, type;
    juce::StringArray timbres;
    bool tutorial = false, start_patch = false;
};

void PrintTo (const LibraryCase& c, std::ostream* os)
{
    *os << c.path;
}

std::vector<LibraryCase> library_cases()
{
    std::vector<LibraryCase> cases;
    for (const auto& source : { test::factory_set_dir(), test::factory_library_dir() })
        for (const auto* root : { "FACTORY", "TUTORIALS" })
        {
            auto files = source.getChildFile (root).findChildFiles (juce::File::findFiles, true, "*.tessaron");
            files.sort();
            for (const auto& file : files)
            {
                if (file.getFileNameWithoutExtension() == "INIT")
                    continue;
                const auto info = read_preset_info (file);
                LibraryCase c;
                c.path = file.getRelativePathFrom (source);
                c.name = file.getFileNameWithoutExtension();
                c.type = info->tags.isEmpty() ? juce::String() : info->tags[0];
                for (int i = 1; i < info->tags.size(); ++i)
                    c.timbres.add (info->tags[i]);
                c.tutorial = juce::String (root) == "TUTORIALS";
                c.start_patch = source == test::factory_set_dir();
                cases.push_back (c);
            }
        }
    return cases;
}

using LibraryFolders = test::InstalledFactoryLibrary;

/** The macro names the preset shows and the macros its modulations start from, read back from an
    instance that opened it as the patch bar opens a preset. */
struct Macros
{
    juce::StringArray names;
    std::set<juce::String> routed;
};

Macros macros_of (const juce::File& file)
{
    Macros m;
    TheProcessor processor;
    auto& model = *processor.model;
    if (! model.load_patch_file (file, {}, [] {}))
        return m;
    test::pump_until ([&] { return ! model.is_loading(); }, 20000);
    m.names = model.plugin_state->get_macro_names();
    juce::HashMap<std::pair<juce::String, juce::String>, std::shared_ptr<Modulation>, ModulationPairHash>::Iterator i (
        model.modulation_registry->modulations);
    while (i.next())
        if (i.getValue()->mod_src_uuid.startsWith ("MAC_"))
            m.routed.insert (i.getValue()->mod_src_uuid);
    return m;
}

// The figures a preset still misses, each named by the start of its check's message. They are
// the library's open work, listed so that the suite stays green while it is done and any new
// failure still fails: a preset failing a check not listed here fails its case. A listed miss is
// printed, so the list can be read off every run and shortened as the presets are remade.
const std::map<std::string, std::vector<std::string>>& outstanding()
{
    // One row per preset, so that each designer's rows merge apart.
    // clang-format off
    static const std::map<std::string, std::vector<std::string>> misses {};
    // clang-format on
    return misses;
}

std::string case_name (const ::testing::TestParamInfo<LibraryCase>& info);

/** Reports each failure of the preset's checks unless it is one of the preset's listed misses. */
void report_unlisted (const std::string& preset, const ::testing::TestPartResultArray& results)
{
    const auto listed = outstanding().find (preset);
    for (int i = 0; i < results.size(); ++i)
    {
        const auto& r = results.GetTestPartResult (i);
        if (! r.failed())
            continue;
        const std::string message = r.message();
        bool known = false;
        if (listed != outstanding().end())
            for (const auto& start : listed->second)
                known = known || message.find (start) != std::string::npos;
        if (known)
            std::printf ("outstanding: %s\n", message.c_str());
        else
            ADD_FAILURE_AT (r.file_name() != nullptr ? r.file_name() : __FILE__, r.line_number()) << message;
    }
}

void judge (const LibraryCase& c, const measure::Figures& f, const juce::File& preset_file);

class FactoryInstrument : public ::testing::TestWithParam<LibraryCase>
{
};

TEST_P (FactoryInstrument, PlaysAsAnInstrument)
{
    const auto& c = GetParam();
    LibraryFolders folders;
    auto plugin = test::load_bundle (measure::rate, measure::block);
    ASSERT_NE (plugin, nullptr);
    const auto f = measure::measure_preset (*plugin, folders.data().getChildFile (c.path), c.type);
    ASSERT_TRUE (f.error.isEmpty()) << f.error;
    std::printf ("%s\n%s\n", measure::heading_line().toRawUTF8(), measure::figures_line (f).toRawUTF8());

    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter
            judged (::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        judge (c, f, folders.data().getChildFile (c.path));
    }
    report_unlisted (case_name (::testing::TestParamInfo<LibraryCase> (c, 0)), results);
}

void judge (const LibraryCase& c, const measure::Figures& f, const juce::File& preset_file)
{
    const auto& t = c.type;
    const auto tagged = [&c] (const char* tag) { return c.timbres.contains (tag); };
    const bool keyboard = t == "KEYS" || t == "PERC" || t == "BASS" || t == "LEAD" || c.start_patch;

    // Level and headroom.
    EXPECT_GE (f.lufs, quietest_lufs) << "quieter than the library's loudness window";
    EXPECT_LE (f.lufs, loudest_lufs) << "louder than the library's loudness window";
    EXPECT_LE (f.true_peak_db, true_peak_ceiling) << "true peak above the ceiling";
    EXPECT_LE (f.limiter_db, limiter_allowance_db) << "the master limiter reduces the phrase's gain";
    EXPECT_GE (f.master_gain_db, lowest_trim_db) << "the master gain is more than a trim";
    EXPECT_LE (f.master_gain_db, highest_trim_db) << "the master gain is more than a trim";
    EXPECT_LE (f.dc, largest_dc) << "DC over a 0.5 s window";

    // Tails end; an FX or DRONE that says it rings (ATMOSPHERIC) may ring on, but not for ever.
    const bool may_ring = (t == "FX" || t == "DRONE") && tagged ("ATMOSPHERIC");
    EXPECT_FALSE (f.tail_cut) << "still above -60 dBFS 45 s after the last note-off";
    EXPECT_LE (f.tail_seconds, may_ring ? longest_ringing_tail : longest_tail) << "the tail rings on";

    // A held note does not drop out and come back (a sequencer's gates do).
    if (t != "ARP/SEQ")
    {
        EXPECT_EQ (f.silences.gaps, 0) << "a held note falls silent and comes back (" << f.silences.seconds << " s silent)";
    }
    if (t == "PAD" || t == "DRONE" || t == "LEAD" || tagged ("SUSTAINED"))
    {
        EXPECT_LE (f.silences.seconds, 0.1) << "a held note falls silent";
    }

    // The player's controls: velocity forwards, the wheel heard but never a jump, pressure
    // never a jump (and heard where the preset is about it).
    if (keyboard)
    {
        EXPECT_GE (f.velocity_db, least_velocity_db) << "velocity 30 against 110";
    }
    // A sequenced preset plays its own lanes' velocities, whatever the key's: what the two renders
    // differ by there is the pattern's random draws.
    if (t != "ARP/SEQ")
    {
        EXPECT_GE (f.velocity_db, -0.5) << "plays quieter when played harder";
        EXPECT_GE (f.velocity_centroid, -0.1) << "plays darker when played harder";
    }
    if (t == "KEYS" || t == "PERC" || t == "LEAD")
    {
        EXPECT_GE (f.velocity_centroid, least_velocity_octaves) << "no brighter when played harder";
    }
    else if (c.start_patch)
    {
        EXPECT_GE (f.velocity_centroid, 0.1) << "no brighter when played harder";
    }
    const double heard = least_heard_change_db + f.repeat_change_db;
    // The top of the range is heard: 127 strikes, plucks or blows harder than 110.
    if (keyboard)
    {
        EXPECT_GE (f.velocity_top_change_db, heard) << "velocity 127 no harder than 110";
    }
    EXPECT_GE (f.wheel_change_db, heard) << "the mod wheel does nothing one hears (a second render moves " << f.repeat_change_db
                                         << " dB)";
    EXPECT_LE (std::abs (f.wheel_db), largest_wheel_level_db) << "the mod wheel moves the level more than the sound";
    EXPECT_LE (std::abs (f.pressure_db), largest_jump_db) << "pressure jumps the level";
    EXPECT_GE (f.pressure_change_db, heard) << "pressure does nothing one hears";

    // A held note rings out; only a sequencer's gates may cut it.
    if (t != "ARP/SEQ")
    {
        EXPECT_LE (f.held_fall_db, largest_held_fall_db) << "a held note falls off a cliff";
    }

    // Headroom for a chord, and the whole keyboard.
    EXPECT_LE (f.chord_true_peak_db, true_peak_ceiling) << "an 8-note chord peaks above the ceiling";
    EXPECT_LE (f.chord_limiter_db, chord_limiter_allowance_db) << "the master limiter holds an 8-note chord down";
    if (t == "KEYS" || t == "LEAD" || t == "PAD")
    {
        EXPECT_LE (f.range_spread_db, widest_range_db) << "a note from C1 to C7 lies far from the median note";
    }
    EXPECT_LE (f.band_edge_db, largest_band_edge_db) << "high notes ring at the band's edge";

    // A mono preset that glides, glides as a player slides.
    if (f.glides)
    {
        EXPECT_GE (f.glide_seconds, shortest_glide) << "the glide is a jump";
        EXPECT_LE (f.glide_seconds, longest_glide) << "the glide drags";
    }

    // The three macros, named for what they do and routed.
    const auto macros = macros_of (preset_file);
    ASSERT_EQ (macros.names.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NE (macros.names[i], "MACRO " + juce::String (i + 1)) << "macro " << i + 1 << " keeps its default name";
        EXPECT_EQ (macros.routed.count ("MAC_" + juce::String (i + 1)), 1u) << "macro " << i + 1 << " moves nothing";
        EXPECT_GE (f.macro_change_db[(size_t) i], least_macro_change_db + f.repeat_change_db)
            << "macro " << i + 1 << " (" << macros.names[i].toStdString() << ") does nothing one hears";
    }

    // The TYPE's own figures.
    if (t == "PAD")
    {
        EXPECT_LT (f.correlation, 0.7) << "a PAD is wide";
        EXPECT_GE (f.rise_seconds, 0.3) << "a PAD swells in";
        EXPECT_GE (f.tail_seconds, 1.5) << "a PAD releases slowly";
        EXPECT_GE (f.windows.closest_db, 0.5) << "a PAD does not move over its held chord";
    }
    if (t == "DRONE")
    {
        EXPECT_GE (f.windows.closest_db, 0.5) << "two seconds of the DRONE are alike";
        EXPECT_GE (f.held_fade_db, -6.0) << "the DRONE fades while held";
    }
    if (t == "FX")
    {
        EXPECT_GE (f.windows.farthest_db, 6.0) << "an FX makes no strong change over its held note";
    }
    if (t == "ARP/SEQ")
    {
        EXPECT_GE (f.onsets, 8) << "the sequencer plays no pattern of its own on a held chord";
        EXPECT_GE (f.onsets_on_grid, 0.75) << "the pattern's notes are off the host's grid";
    }
    if (t == "BASS")
    {
        EXPECT_GE (f.low_share, 0.5) << "a BASS has most of its energy below 250 Hz";
        EXPECT_GE (f.partials.fundamental_db, -3.0) << "a BASS's fundamental is weaker than a partial above it";
    }
    if (t == "LEAD")
    {
        EXPECT_GE (f.centroid, 1500.0) << "a LEAD cuts through";
        EXPECT_LE (f.centroid, 5000.0) << "a LEAD is harsh";
    }
    if (t == "KEYS")
    {
        EXPECT_LE (f.rise_seconds, 0.015) << "a KEYS sound speaks at once";
    }
    if (t == "PERC")
    {
        EXPECT_LE (f.decay_seconds, 1.0) << "a PERC hit has not died away within a second";
    }

    // Fold-back only where the sound is about it.
    if (! tagged ("NOISY"))
    {
        const bool folds_back = f.fold.excess_db >= 10.0 && f.fold.level_db >= -45.0;
        EXPECT_FALSE (folds_back) << "partials fold back over a run (" << f.fold.excess_db << " dB over the control lines, "
                                  << f.fold.level_db << " dB against the harmonics)";
    }

    // The TIMBRE tags the figures can tell.
    if (tagged ("COLD"))
    {
        EXPECT_LT (f.low_share, 0.5) << "COLD, but most of its energy lies below 250 Hz";
    }
    if (tagged ("WARM"))
    {
        EXPECT_LE (f.centroid, 2000.0) << "WARM, but its top is bright";
    }
    if (tagged ("NOISY"))
    {
        EXPECT_GE (f.flatness, 0.1) << "NOISY, but its spectrum is not flat";
    }
    if (tagged ("PURE"))
    {
        EXPECT_LE (f.partials.count, 12) << "PURE, but many partials";
    }
    if (tagged ("PLUCKY"))
    {
        EXPECT_LE (f.decay_seconds, 1.0) << "PLUCKY, but a note has not decayed within a second";
    }
    if (tagged ("ATMOSPHERIC"))
    {
        EXPECT_LT (f.correlation, 0.8) << "ATMOSPHERIC, but narrow";
    }
}

/** Whether the preset plays mono and glides between legato notes, read back from an instance that
    opened it as the patch bar opens a preset. */
struct VoiceMode
{
    bool mono = false, glides = false;
};

VoiceMode voice_mode_of (TheProcessor& processor, const juce::File& file)
{
    VoiceMode v;
    auto& model = *processor.model;
    if (! model.load_patch_file (file, {}, [] {}))
        return v;
    test::pump_until ([&] { return ! model.is_loading(); }, 20000);
    const auto on = [&model] (const char* id) {
        const auto param = model.param_registry->get_param (id);
        return param != nullptr && param->get_value01() > 0.5f;
    };
    v.mono = on ("mono_mode");
    v.glides = v.mono && on ("porta_mode");
    return v;
}

} // namespace

// A mono bass or lead a player would slide between glides: at least half of the library's mono
// BASS and LEAD presets glide between legato notes (how long each glide takes, each preset's own
// case judges).
TEST (FactoryLibrary, HalfOfTheMonoBassesAndLeadsGlide)
{
    LibraryFolders folders;
    TheProcessor processor;
    juce::StringArray mono, gliding;
    for (const auto& c : library_cases())
        if (c.type == "BASS" || c.type == "LEAD")
        {
            const auto v = voice_mode_of (processor, folders.data().getChildFile (c.path));
            if (v.mono)
                mono.add (c.name);
            if (v.glides)
                gliding.add (c.name);
        }
    ASSERT_FALSE (mono.isEmpty());
    EXPECT_GE (2 * gliding.size(), mono.size())
        << gliding.size() << " of " << mono.size() << " mono BASS and LEAD presets glide: " << gliding.joinIntoString (", ");
}

namespace
{

std::string case_name (const ::testing::TestParamInfo<LibraryCase>& info)
{
    std::string name;
    for (const auto ch : info.param.name.toStdString())
        name += std::isalnum ((unsigned char) ch) ? ch : '_';
    return (info.param.tutorial ? "Tutorial_" : "") + name;
}

INSTANTIATE_TEST_SUITE_P (Library, FactoryInstrument, ::testing::ValuesIn (library_cases()), case_name);

} // namespace
