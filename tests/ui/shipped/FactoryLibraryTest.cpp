// The factory sound library as a user meets it: installed by the shipped factory tool into a
// shared data folder of the test's own, listed by the oscillator and filter pages' menus and the
// browsers, and loaded through the menus' own actions. One table of cases: the library's recipes.

#include "ui/pages/presets/MenuRows.h"
#include "ui/UiTestSupport.h"
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include "SoundLibrary.h"
#include "engine/filter/ModalBank.h"
#include "engine/wavetable/LoadedAudio.h"
#include "engine/wavetable/WavetableImport.h"
#include "foundation/files/DataFolders.h"
#include "model/TheModel.h"
#include "model/ThePluginState.h"
#include "plugin/TheProcessor.h"
#include "presets/SampleBrowsers.h"
#include "ui/pages/FilterUix.h"
#include "ui/pages/OscUix.h"
#include "ui/pages/TheUi.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace tessaron
{
namespace
{

using test::MenuRow;
using test::rows_of;
using test::ScopedEnvironment;
using test::TempFolder;

struct ToolRun
{
    int exit_code = -1;
    juce::String output;
};

/** The shipped factory tool's install of the repository's factory set, into the shared data
    folder the environment names. */
ToolRun install_with_the_tool()
{
    juce::ChildProcess tool;
    ToolRun run;
    if (! tool.start (
            juce::StringArray { test::factory_tool().getFullPathName(), "install", test::factory_set_dir().getFullPathName() }))
        return run;
    run.output = tool.readAllProcessOutput();
    if (tool.waitForProcessToFinish (120000))
        run.exit_code = (int) tool.getExitCode();
    return run;
}

juce::String item_text (const juce::String& stem)
{
    const auto text = stem.toUpperCase();
    return juce::String::repeatedString ("_", std::max (0, 28 - text.length())) + text;
}

/** What the tests look at in one frame: its level in dB at each of its first harmonics (relative
    to its strongest, floored at -60 dB: what a listener hears of its timbre), its DC and Nyquist
    terms, its peak and RMS. */
constexpr int heard_harmonics = 256;
constexpr double floor_db = -60.0;

struct FrameSpectrum
{
    std::vector<double> levels_db;
    std::vector<float> samples;
    double dc = 0.0, nyquist = 0.0, peak = 0.0, rms = 0.0;
};

FrameSpectrum spectrum_of (const float* frame)
{
    constexpr int n = 2048;
    juce::dsp::FFT fft (11);
    std::vector<float> data (2 * n, 0.0f);
    FrameSpectrum s;
    s.samples.assign (frame, frame + n);
    for (int k = 0; k < n; ++k)
    {
        data[(size_t) k] = frame[k];
        s.dc += frame[k];
        s.nyquist += (k % 2 == 0 ? 1.0 : -1.0) * frame[k];
        s.peak = std::max (s.peak, (double) std::abs (frame[k]));
        s.rms += (double) frame[k] * frame[k];
    }
    s.dc /= n;
    s.nyquist /= n;
    s.rms = std::sqrt (s.rms / n);
    fft.performFrequencyOnlyForwardTransform (data.data());
    const float strongest = *std::max_element (data.begin() + 1, data.begin() + n / 2);
    for (int h = 1; h <= heard_harmonics; ++h)
        s.levels_db.push_back (
            std::max (floor_db, 20.0 * std::log10 (std::max (1.0e-12, (double) data[(size_t) h] / strongest))));
    return s;
}

/** The mean difference in dB of two frames' heard harmonics, over the harmonics either of them
    sounds: 0 for one spectrum at two levels, 60 for two frames that share no harmonic. */
double spectral_distance (const FrameSpectrum& a, const FrameSpectrum& b)
{
    double d = 0.0;
    int sounding = 0;
    for (size_t i = 0; i < a.levels_db.size(); ++i)
        if (std::max (a.levels_db[i], b.levels_db[i]) > floor_db)
        {
            d += std::abs (a.levels_db[i] - b.levels_db[i]);
            ++sounding;
        }
    return sounding > 0 ? d / sounding : 0.0;
}

/** A frame as an ear takes it when played at C3: its harmonics gathered into third-octave bands
    (power summed), each band in dB under the loudest, floored 40 dB down. Many faint harmonics
    moving far below the strong ones move this little, as they move what one hears little. */
std::vector<double> heard_bands (const FrameSpectrum& s)
{
    constexpr double fundamental = 130.81, heard_floor_db = -40.0;
    constexpr int bands = 24; // 130 Hz .. 20 kHz
    std::vector<double> power ((size_t) bands, 0.0);
    for (size_t i = 0; i < s.levels_db.size(); ++i)
    {
        const double f = fundamental * (double) (i + 1);
        const int band = (int) std::floor (3.0 * std::log2 (f / fundamental) + 1.0e-9);
        if (band >= 0 && band < bands && s.levels_db[i] > floor_db)
            power[(size_t) band] += std::pow (10.0, s.levels_db[i] / 10.0);
    }
    const double loudest = *std::max_element (power.begin(), power.end());
    for (auto& p : power)
        p = std::max (heard_floor_db, 10.0 * std::log10 (std::max (1.0e-12, p / loudest)));
    return power;
}

/** The mean difference in dB of two frames' heard bands, over the bands either of them sounds. */
double heard_distance (const FrameSpectrum& a, const FrameSpectrum& b)
{
    const auto x = heard_bands (a), y = heard_bands (b);
    double d = 0.0;
    int sounding = 0;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::max (x[i], y[i]) > -40.0)
        {
            d += std::abs (x[i] - y[i]);
            ++sounding;
        }
    return sounding > 0 ? d / sounding : 0.0;
}

/** How far a frame's waveform moved from the one before, relative to its RMS. */
double waveform_step (const FrameSpectrum& a, const FrameSpectrum& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.samples.size(); ++i)
        d += (double) (a.samples[i] - b.samples[i]) * (a.samples[i] - b.samples[i]);
    return std::sqrt (d / (double) a.samples.size()) / std::max (1.0e-9, a.rms);
}

/** A bank as what it plays: its gains gathered on a quarter-tone grid of ratios, summing to 1.
    The gains are compressed as loudness grows with level (amplitude to the power 0.6), so the
    upper modes that give a body its character count beside the strongest. */
std::vector<double> bank_profile (const ModalBank& bank)
{
    constexpr int bins_per_octave = 24, octaves = 12; // ratios 1/64 .. 64
    std::vector<double> profile ((size_t) (bins_per_octave * octaves), 0.0);
    double total = 0.0;
    for (int i = 0; i < bank.get_num_modes(); ++i)
    {
        const double ratio = bank.get_ratios()[(size_t) i];
        const double gain = std::pow (std::abs (bank.get_gains()[(size_t) i]), 0.6);
        if (ratio <= 0.0)
            continue;
        const int bin = (int) std::lround ((std::log2 (ratio) + octaves / 2) * bins_per_octave);
        if (bin >= 0 && bin < (int) profile.size())
        {
            profile[(size_t) bin] += gain;
            total += gain;
        }
    }
    for (auto& p : profile)
        p = total > 0.0 ? p / total : 0.0;
    return profile;
}

/** Half the summed difference of two profiles: 0 for the same bank, 1 for banks that share no
    quarter tone. */
double bank_distance (const ModalBank& a, const ModalBank& b)
{
    const auto pa = bank_profile (a), pb = bank_profile (b);
    double d = 0.0;
    for (size_t i = 0; i < pa.size(); ++i)
        d += std::abs (pa[i] - pb[i]);
    return 0.5 * d;
}

/** The library installed once for the whole suite, by the tool, into a shared folder of its own. */
struct InstalledLibrary
{
    TempFolder shared;
    ToolRun run;

    InstalledLibrary()
    {
        const ScopedEnvironment environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
        run = install_with_the_tool();
    }

    static InstalledLibrary& get()
    {
        static InstalledLibrary library;
        return library;
    }
};

/** A whole instance over the installed library, with its editor, its oscillator and filter
    pages, and the menus they would show. */
struct FactoryLibrary : ::testing::Test
{
    FactoryLibrary()
    {
        test::fill_test_colours();
        processor = std::make_unique<TheProcessor>();
        processor->settings->setValue ("DISABLE_OPEN_GL", true);
        test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms);
        editor.reset (processor->createEditor());
        auto& ui = dynamic_cast<TheUi&> (*editor);
        for (auto& p : ui.uix_set->pages)
        {
            if (auto* found = dynamic_cast<OscUix*> (p.get()))
                osc = found;
            if (auto* found = dynamic_cast<FilterUix*> (p.get()))
                filter = found;
        }
    }

    ~FactoryLibrary() override
    {
        editor.reset();
        processor.reset();
    }

    TheModel& model() { return *processor->model; }

    juce::String label_text (const juce::String& id)
    {
        auto* label = dynamic_cast<juce::Label*> (dynamic_cast<TheUi&> (*editor).kit->find_component (id));
        return label != nullptr ? label->getText() : "(no label)";
    }

    void wait_for_job()
    {
        ASSERT_TRUE (test::pump_until ([this] { return ! model().jobs.is_running(); }, test::load_wait_ms))
            << "waited for the model's job to end";
    }

    InstalledLibrary& library = InstalledLibrary::get();
    ScopedEnvironment shared_environment { "TESSARON_SHARED_DATA_DIR", library.shared.folder.getFullPathName() };
    TempFolder user;
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    OscUix* osc = nullptr;
    FilterUix* filter = nullptr;
};

} // namespace

TEST_F (FactoryLibrary, TheToolInstallsTheWholeLibrary)
{
    EXPECT_EQ (library.run.exit_code, 0) << library.run.output;
    const auto& tables = factory::wavetable_recipes();
    std::set<juce::String> families;
    for (const auto& recipe : tables)
        families.insert (recipe.family);
    EXPECT_GE (tables.size(), 64u);
    EXPECT_GE (families.size(), 8u);
    EXPECT_GE (factory::resonator_recipes().size(), 16u);
}

TEST_F (FactoryLibrary, EveryTableIsInItsFamilysSubMenuWithItsPictureAndLoadsFromIt)
{
    ASSERT_NE (osc, nullptr);
    const auto rows = rows_of (osc->build_wavetable_menu());

    // One sub-menu per family, each holding exactly its recipes' tables.
    std::map<juce::String, std::vector<MenuRow>> menus;
    for (const auto& row : rows)
        if (row.sub != nullptr)
            menus[row.text] = rows_of (*row.sub);
    std::map<juce::String, juce::StringArray> expected;
    for (const auto& recipe : factory::wavetable_recipes())
        expected[juce::String (recipe.family).toUpperCase()].add (item_text (recipe.name));
    ASSERT_EQ (menus.size(), expected.size());
    for (auto& [family, texts] : expected)
    {
        SCOPED_TRACE (family);
        ASSERT_EQ (menus.count (family), 1u);
        juce::StringArray shown;
        for (const auto& row : menus[family])
            shown.add (row.text);
        shown.sort (false);
        texts.sort (false);
        EXPECT_EQ (shown, texts);
    }

    for (const auto& recipe : factory::wavetable_recipes())
    {
        const juce::String family = juce::String (recipe.family).toUpperCase();
        SCOPED_TRACE (family + "/" + recipe.name);
        const MenuRow* item = nullptr;
        for (const auto& row : menus[family])
            if (row.text == item_text (recipe.name))
                item = &row;
        ASSERT_NE (item, nullptr);

        // Its own picture: the menu's size, with the table drawn on it.
        ASSERT_TRUE (item->image.isValid());
        EXPECT_EQ (item->image.getBounds(), juce::Rectangle<int> (0, 0, 512, 140));
        int drawn = 0;
        for (int y = 0; y < item->image.getHeight(); y += 2)
            for (int x = 0; x < item->image.getWidth(); x += 2)
                drawn += item->image.getPixelAt (x, y).getAlpha() > 64 ? 1 : 0;
        EXPECT_GT (drawn, 400);

        // The item's action loads the table with all its frames and names it by its family.
        ASSERT_TRUE (item->action != nullptr);
        item->action();
        wait_for_job();
        const auto table = model().get_wavetable();
        ASSERT_NE (table, nullptr);
        EXPECT_EQ (table->get_name(), juce::String (recipe.name) + ".wav");
        EXPECT_EQ (table->get_frames(), recipe.frames);
        EXPECT_EQ (label_text ("wt_name"), family + "/" + juce::String (recipe.name).toUpperCase());

        // The browser lists it with the whole library, under its family.
        const auto entry = model().wavetable_browser->find (juce::String (recipe.name) + ".wav");
        EXPECT_EQ (entry.folder, recipe.family);
        EXPECT_TRUE (juce::File (entry.path).existsAsFile());
    }
}

TEST_F (FactoryLibrary, EveryFrameIsBandLimitedFreeOfDcAndNormalisedAndEveryTableMorphs)
{
    for (const auto& recipe : factory::wavetable_recipes())
    {
        SCOPED_TRACE (factory::wavetable_path (recipe));
        const auto file = get_factory_data_dir().getChildFile (factory::wavetable_path (recipe));
        const auto frame_size = detect_frame_size (file);
        ASSERT_TRUE (frame_size.found);
        EXPECT_EQ (frame_size.frame_size, 2048);

        const LoadedAudio audio (file);
        const auto samples = audio.get_channel (0, 0.0, true);
        ASSERT_EQ (samples.size(), recipe.frames * 2048);

        std::vector<FrameSpectrum> frames;
        for (int f = 0; f < recipe.frames; ++f)
            frames.push_back (spectrum_of (samples.begin() + f * 2048));

        double largest_step = 0.0;
        for (size_t f = 0; f < frames.size(); ++f)
        {
            const auto& s = frames[f];
            EXPECT_LT (std::abs (s.dc), 1.0e-4) << "frame " << f;
            EXPECT_LT (std::abs (s.nyquist), 1.0e-4) << "frame " << f;
            EXPECT_NEAR (s.peak, 1.0, 1.0e-3) << "frame " << f;
            EXPECT_GT (s.rms, 0.1) << "frame " << f;
            if (f > 0)
                largest_step = std::max (largest_step, waveform_step (frames[f - 1], s));
        }

        // A journey: the ends clearly apart (2 dB on average over the harmonics they sound), no
        // step between neighbours a leap (two unrelated frames lie about 1.4 apart).
        const double span = spectral_distance (frames.front(), frames.back());
        EXPECT_GT (span, 2.0);
        EXPECT_LT (largest_step, 0.6);
        // And heard so: the ends' bands as played 4 dB apart on average (the tables span 5 to 26),
        // not only faint harmonics far under the strong ones moving.
        EXPECT_GT (heard_distance (frames.front(), frames.back()), 4.0) << "the first and last frames sound alike";
    }
}

TEST_F (FactoryLibrary, NoTwoTablesAreAlike)
{
    // Each table by its spectra at four places along it.
    struct Table
    {
        juce::String name;
        std::vector<FrameSpectrum> spectra;
    };
    std::vector<Table> tables;
    for (const auto& recipe : factory::wavetable_recipes())
    {
        const LoadedAudio audio (get_factory_data_dir().getChildFile (factory::wavetable_path (recipe)));
        const auto samples = audio.get_channel (0, 0.0, true);
        ASSERT_EQ (samples.size(), recipe.frames * 2048) << recipe.name;
        Table t { recipe.name, {} };
        for (int i = 0; i < 4; ++i)
            t.spectra.push_back (spectrum_of (samples.begin() + (i * (recipe.frames - 1) / 3) * 2048));
        tables.push_back (std::move (t));
    }

    for (size_t a = 0; a < tables.size(); ++a)
        for (size_t b = a + 1; b < tables.size(); ++b)
        {
            double d = 0.0;
            for (size_t i = 0; i < 4; ++i)
                d += spectral_distance (tables[a].spectra[i], tables[b].spectra[i]) / 4.0;
            // Two tables that differ only in their phases, or by a slight filter, lie below 1 dB.
            EXPECT_GT (d, 1.0) << tables[a].name << " and " << tables[b].name;
            // Heard, two tables on one journey (a square opened by a filter, a square built up
            // harmonic by harmonic) lie near 1 dB apart; the closest distinct pairs lie past 1.5.
            double heard = 0.0;
            for (size_t i = 0; i < 4; ++i)
                heard += heard_distance (tables[a].spectra[i], tables[b].spectra[i]) / 4.0;
            EXPECT_GT (heard, 1.5) << tables[a].name << " and " << tables[b].name << " sound alike";
        }
}

// The vowel tables travel from vowel to vowel: each table's ends lie as far apart as a sweep of
// another family's (the other families' tables span 19 to 30 dB), and the family's tables are
// as unlike each other as the other families' are among themselves (17 to 28 dB apart at the
// median). Near-copies of one formant blend lay 8 dB apart, each moving 4 to 11 dB end to end.
TEST_F (FactoryLibrary, TheVocalTablesJourneyFromVowelToVowelAndAreUnlikeEachOther)
{
    std::vector<std::pair<juce::String, std::vector<FrameSpectrum>>> vocal;
    for (const auto& recipe : factory::wavetable_recipes())
    {
        if (juce::String (recipe.family) != "Vocal")
            continue;
        const LoadedAudio audio (get_factory_data_dir().getChildFile (factory::wavetable_path (recipe)));
        const auto samples = audio.get_channel (0, 0.0, true);
        ASSERT_EQ (samples.size(), recipe.frames * 2048) << recipe.name;
        std::vector<FrameSpectrum> spectra;
        for (int i = 0; i < 4; ++i)
            spectra.push_back (spectrum_of (samples.begin() + (i * (recipe.frames - 1) / 3) * 2048));
        const double span = spectral_distance (spectra.front(), spectra.back());
        EXPECT_GT (span, 15.0) << recipe.name;
        vocal.emplace_back (recipe.name, std::move (spectra));
    }
    ASSERT_GE (vocal.size(), 5u);

    std::vector<double> apart;
    for (size_t a = 0; a < vocal.size(); ++a)
        for (size_t b = a + 1; b < vocal.size(); ++b)
        {
            double d = 0.0;
            for (size_t i = 0; i < 4; ++i)
                d += spectral_distance (vocal[a].second[i], vocal[b].second[i]) / 4.0;
            apart.push_back (d);
            EXPECT_GT (d, 6.0) << vocal[a].first << " and " << vocal[b].first;
        }
    std::sort (apart.begin(), apart.end());
    EXPECT_GT (apart[apart.size() / 2], 15.0) << "the median distance inside the family";
}

TEST_F (FactoryLibrary, EveryBodyIsInTheResonatorMenuAndTrainsABankOfItsOwn)
{
    ASSERT_NE (filter, nullptr);
    const auto rows = rows_of (filter->build_resonator_menu());

    juce::StringArray expected;
    for (const auto& recipe : factory::resonator_recipes())
        expected.add (juce::String (recipe.name).toUpperCase());
    expected.sort (false);
    juce::StringArray shown;
    for (size_t i = 0; i + 2 < rows.size(); ++i)
        shown.add (rows[i].text);
    ASSERT_EQ (rows.size(), expected.size() + 2);
    EXPECT_EQ (shown, expected);
    EXPECT_TRUE (rows[rows.size() - 2].separator);
    EXPECT_EQ (rows.back().text, "OVERTONES");

    const auto overtones = ModalBank::make_default();
    struct Trained
    {
        juce::String name;
        std::shared_ptr<ModalBank> left, right;
    };
    std::vector<Trained> banks;
    for (size_t i = 0; i + 2 < rows.size(); ++i)
    {
        SCOPED_TRACE (rows[i].text);
        ASSERT_TRUE (rows[i].action != nullptr);
        rows[i].action();
        wait_for_job();
        auto left = ModalBank::from_var (model().plugin_state->get_modal_coeffs_left());
        auto right = ModalBank::from_var (model().plugin_state->get_modal_coeffs_right());
        EXPECT_EQ (left->get_name().toUpperCase(), rows[i].text);
        EXPECT_EQ (label_text ("fil_res_label"), rows[i].text);
        EXPECT_GE (left->get_num_modes(), 4);
        EXPECT_EQ (model().reso_browser->current_name.toUpperCase(), rows[i].text);
        EXPECT_GE (model().reso_browser->index_of (left->get_name()), 0);

        // A third of what a bank plays (by compressed gain) on quarter tones the other leaves
        // empty: a body of its own, not the same modes a little re-weighted.
        const double from_overtones = std::min (bank_distance (*left, *overtones), bank_distance (*right, *overtones));
        EXPECT_GT (from_overtones, 0.3);
        banks.push_back ({ rows[i].text, left, right });
    }

    for (size_t a = 0; a < banks.size(); ++a)
        for (size_t b = a + 1; b < banks.size(); ++b)
        {
            const double d = bank_distance (*banks[a].left, *banks[b].left);
            EXPECT_GT (d, 0.3) << banks[a].name << " and " << banks[b].name;
        }
}

TEST_F (FactoryLibrary, InstallingAgainKeepsTheUsersFilesAndRestoresOnlyTheLibrarys)
{
    TempFolder shared;
    const ScopedEnvironment environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
    ASSERT_EQ (install_with_the_tool().exit_code, 0);

    const auto root = get_factory_data_dir();
    const auto& tables = factory::wavetable_recipes();
    const auto own_table = root.getChildFile ("WAVETABLES/Classic/My Table.wav");
    const auto replaced = root.getChildFile (factory::wavetable_path (tables[1]));
    const auto removed = root.getChildFile (factory::wavetable_path (tables[2]));
    const auto untouched = root.getChildFile (factory::thumbnail_path (tables[3]));
    const auto own_body = root.getChildFile ("RESONATORS/My Room.wav");
    ASSERT_TRUE (own_table.replaceWithText ("the user's own table"));
    ASSERT_TRUE (replaced.replaceWithText ("the user's own take on a factory name"));
    ASSERT_TRUE (removed.deleteFile());
    ASSERT_TRUE (own_body.replaceWithText ("the user's own body"));
    juce::MemoryBlock before;
    ASSERT_TRUE (untouched.loadFileAsData (before));
    const auto untouched_time = untouched.getLastModificationTime();

    const auto again = install_with_the_tool();
    EXPECT_EQ (again.exit_code, 0) << again.output;
    EXPECT_TRUE (again.output.contains ("kept " + factory::wavetable_path (tables[1]))) << again.output;
    EXPECT_EQ (own_table.loadFileAsString(), "the user's own table");
    EXPECT_EQ (replaced.loadFileAsString(), "the user's own take on a factory name");
    EXPECT_EQ (own_body.loadFileAsString(), "the user's own body");
    EXPECT_TRUE (removed.existsAsFile());
    EXPECT_TRUE (detect_frame_size (removed).found);
    juce::MemoryBlock after;
    ASSERT_TRUE (untouched.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (untouched.getLastModificationTime(), untouched_time);
    EXPECT_TRUE (again.output.contains ("1 files written")) << again.output;
}

} // namespace tessaron
