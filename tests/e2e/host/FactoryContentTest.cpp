// The factory set that tessaron-factory makes from resources/recipes, installed as the run script
// installs it, read back through the instrument's own paths: module presets, section and LFO
// presets, the main envelope's sub-presets, setups and the documents. The module presets are also
// heard through the bundle, loaded as a host loads it.

#include "e2e/InstrumentFixture.h"
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "foundation/files/DataFolders.h"
#include "model/SectionHelper.h"
#include "model/SubPresetListFile.h"
#include "model/TheModel.h"
#include "modulation/curves/MSEG.h"
#include "modulation/sources/ModSrcCFO.h"
#include "modulation/sources/ModSrcUniversal.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "plugin/TheProcessor.h"
#include "presets/BlockPresets.h"
#include "state/Setup.h"
#include "state/SetupIds.h"
#include "state/StateFile.h"
#include "state/StateIds.h"
#include "ui/pages/presets/MenuRows.h"
#include "ui/pages/blocks/BlockStripUix.h"
#include "ui/widgets/modulation/BlockStripWidget.h"
#include "ui/pages/blocks/BlockWidget.h"
#include "ui/pages/modulation/ModSrcCfoWidget.h"
#include "ui/pages/modulation/ModSrcMainAdsrWidget.h"
#include "ui/pages/modulation/ModSrcUniWidget.h"
#include "ui/pages/presets/SaveUix.h"
#include "ui/pages/TheSetupUix.h"
#include "ui/pages/TheUi.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace tessaron;

namespace
{

/** Runs the factory tool with the shared data folder pointed at the folder; its output. */
juce::String run_factory_tool (const juce::File& shared, const juce::StringArray& args, int& exit_code)
{
    test::ScopedEnvironment environment { "TESSARON_SHARED_DATA_DIR", shared.getFullPathName() };
    juce::StringArray command { test::factory_tool().getFullPathName() };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        exit_code = -1;
        return "cannot start " + command.joinIntoString (" ");
    }
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    exit_code = (int) process.getExitCode();
    return output;
}

/** The whole set as ./scripts/run.sh installs it, made once for the process. */
struct InstalledSet
{
    InstalledSet()
    {
        int code = 0;
        output = run_factory_tool (shared.folder, { "install", test::factory_set_dir().getFullPathName() }, code);
        output += run_factory_tool (shared.folder, { "install-content", test::recipes_dir().getFullPathName() }, exit_code);
        exit_code = code != 0 ? code : exit_code;
    }

    juce::File root() const { return shared.folder.getChildFile ("Quorvale/Tessaron"); }

    test::TempFolder shared;
    juce::String output;
    int exit_code = -1;
};

const InstalledSet& installed_set()
{
    static InstalledSet set;
    return set;
}

/** An instance whose shared data folder holds the installed set and whose user folder is its own. */
struct FactoryContent : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_EQ (installed_set().exit_code, 0) << installed_set().output;
        processor = std::make_unique<TheProcessor>();
        test::pump_until ([&] { return ! processor->model->is_loading(); }, 20000);
    }

    void TearDown() override { processor.reset(); }

    TheModel& model() { return *processor->model; }

    std::vector<std::shared_ptr<VoiceBlock>> module_kinds()
    {
        std::vector<std::shared_ptr<VoiceBlock>> blocks;
        for (const auto& block : model().fx_chain->instances)
            if (block != nullptr && block->instance == 1)
                blocks.push_back (block);
        return blocks;
    }

    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::ScopedEnvironment shared_environment { "TESSARON_SHARED_DATA_DIR", installed_set().shared.folder.getFullPathName() };
    std::unique_ptr<TheProcessor> processor;
};

TEST_F (FactoryContent, EveryModuleKindHasAtLeastThreeFactoryPresetsThatApplyAndDifferFromTheDefaultsAndEachOther)
{
    const auto kinds = module_kinds();
    EXPECT_EQ (kinds.size(), 22u);

    for (const auto& block : kinds)
    {
        BlockPresets presets (block->type_id);
        EXPECT_EQ (presets.get_factory_file(), installed_set().root().getChildFile ("BLOCK_PRESETS/" + block->type_id + ".bps"));
        const auto names = presets.factory_names();
        EXPECT_GE (names.size(), 3) << block->name;
        EXPECT_EQ (names.size(), presets._factory_presets.size()) << block->name << ": every entry decodes";

        block->reset_to_defaults();
        std::vector<BlockPreset> seen { block->make_block_preset ("DEFAULTS") };
        for (const auto& name : names)
        {
            ASSERT_TRUE (presets.apply_factory_preset (*block, name)) << block->name << " " << name;
            const auto applied = block->make_block_preset (name);
            EXPECT_TRUE (presets.contains (applied)) << block->name << " " << name << " shows without the changed mark";
            EXPECT_EQ (presets.factory_index_of (applied), names.indexOf (name)) << block->name << " " << name;
            for (const auto& other : seen)
                EXPECT_FALSE (applied.equals (other)) << block->name << ": " << name << " is the same as " << other._preset_name;
            seen.push_back (applied);
        }
        block->reset_to_defaults();
    }
}

//==============================================================================
/** Module presets heard through the bundle: the init patch with the module alone in the effect
    row, at its defaults and with each factory preset, each applied by the instrument's module
    preset path and handed to the bundle as a host hands a stored state. */
struct ModulePresetSound : FactoryContent
{
    void SetUp() override
    {
        FactoryContent::SetUp();
        // The blocks are heard on the init patch's plain saw, not on the designed start patch.
        model().load_init_patch ({});
        test::pump_until ([&] { return ! model().is_loading(); }, 20000);
    }

    juce::MemoryBlock chunk_with (const std::shared_ptr<VoiceBlock>& block, const juce::String& preset)
    {
        // A limiter only acts on peaks near full scale: its chord is played 12 dB hotter.
        model().get_param ("osc_gain")->set_value (block->type_id == "LimiterBlock" ? 12.0f : 0.0f);
        BlockPresets presets (block->type_id);
        block->reset_to_defaults();
        if (preset.isNotEmpty())
        {
            EXPECT_TRUE (presets.apply_factory_preset (*block, preset));
        }
        test::pump_messages (20);
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        return chunk;
    }

    /** A new instance of the bundle with the state; half a second of silence, then a full chord played hard (the dynamics
        modules have something to work on) and held for a second; the render from
        the chord on. */
    juce::AudioBuffer<float> play (const juce::MemoryBlock& chunk)
    {
        // A fresh instance each time: a looper or a long tail would otherwise still hold the
        // sound of the render before.
        plugin = test::load_bundle();
        if (plugin == nullptr)
            return {};
        plugin->set_chunk (chunk);
        test::pump_messages (50);
        plugin->render ({}, 0.5, 512);
        juce::MidiMessageSequence chord;
        for (int note : { 36, 48, 55, 60, 64, 67 })
        {
            chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0.0);
            chord.addEvent (juce::MidiMessage::noteOff (1, note), 1.0);
        }
        chord.updateMatchedPairs();
        // On past the release, where echoes and tails differ most.
        return plugin->render (chord, 2.0, 512);
    }

    static double level_db (const juce::AudioBuffer<float>& out)
    {
        double sum = 0.0;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                sum += (double) out.getSample (ch, i) * out.getSample (ch, i);
        return 10.0 * std::log10 (sum / (out.getNumChannels() * out.getNumSamples()) + 1.0e-20);
    }

    /** How far apart two renders are: the level of their difference against the first's, in dB.
        A difference of a twentieth of the amplitude (-26 dB) is plainly heard on a chord. */
    static double difference_db (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        juce::AudioBuffer<float> difference;
        difference.makeCopyOf (a);
        for (int ch = 0; ch < difference.getNumChannels(); ++ch)
            difference.addFrom (ch, 0, b, ch, 0, juce::jmin (a.getNumSamples(), b.getNumSamples()), -1.0f);
        return level_db (difference) - level_db (a);
    }

    std::unique_ptr<host::HostedPlugin> plugin;
};

TEST_F (ModulePresetSound, NoFactoryPresetIsMoreThanThreeDecibelsLouderThanItsModuleAtItsDefaultsAndEachSoundsDifferent)
{
    if (auto on = model().get_param ("fx1_on"))
        on->set_value01 (1.0f);

    juce::StringArray levels;
    for (const auto& block : module_kinds())
    {
        model().fx_strip->remove_all_modules();
        model().fx_strip->add_module (*block);

        const auto defaults = play (chunk_with (block, {}));
        const double default_level = level_db (defaults);
        ASSERT_GT (default_level, -60.0) << block->name << " at its defaults passes the chord";
        levels.add (block->name + " defaults " + juce::String (default_level, 1) + " dB");

        std::vector<std::pair<juce::String, juce::AudioBuffer<float>>> heard { { "the defaults", defaults } };
        for (const auto& name : BlockPresets (block->type_id).factory_names())
        {
            auto out = play (chunk_with (block, name));
            const double level = level_db (out);
            levels.add ("    " + name + " " + juce::String (level - default_level, 1) + " dB");
            EXPECT_LE (level, default_level + 3.0) << block->name << " " << name;
            for (const auto& [other, other_out] : heard)
                EXPECT_GT (difference_db (out, other_out), -26.0) << block->name << ": " << name << " sounds like " << other;
            heard.emplace_back (name, std::move (out));
        }
    }
    std::cout << levels.joinIntoString ("\n") << "\n";
}

//==============================================================================
/** The sections the pages step through, and the switch each page keeps on when it applies one. */
struct SectionCase
{
    const char* section;
    const char* switch_on;
};

constexpr SectionCase stepped_sections[] = { { "FIL", "fil_on" }, { "SEQ", "seq_on" }, { "PATH", "path_on" },
                                             { "SCAN", "" },      { "Scale", "" },     { "FX1", "fx1_on" } };

TEST_F (FactoryContent, NextStepsThroughEveryFactorySubPresetOfEverySectionInOrderAndWrapsPreviousGoesBack)
{
    auto& registry = *model().param_registry;
    for (const auto& c : stepped_sections)
    {
        SectionHelper helper (model(), nullptr, registry.get_groups(), {});
        if (juce::String (c.switch_on).isNotEmpty())
            helper.merge_switch_on_ids ({ c.switch_on });
        const auto names = helper.list_factory_sub_presets (c.section);
        EXPECT_GE (names.size(), 6) << c.section;
        EXPECT_EQ (helper.get_factory_section_folder (c.section).getParentDirectory(),
                   installed_set().root().getChildFile ("SECTION_PRESETS"));

        const auto folder = helper.get_factory_section_folder (c.section);
        const auto is_current = [&] (const juce::String& name) {
            const auto current = collect_section_data (c.section, model());
            return helper.matches_sub_preset_file (current, folder, c.section, name);
        };

        // From the defaults nothing matches: next takes the first; then each in turn, and round.
        for (int i = 0; i <= names.size(); ++i)
        {
            juce::String told;
            helper.load_next_sub_preset (c.section, [&] (const juce::String& name) { told = name; });
            const auto expected = names[i % names.size()];
            EXPECT_EQ (told, expected) << c.section << " step " << i;
            EXPECT_TRUE (is_current (expected)) << c.section << " " << expected << " is in effect after its step";
            for (const auto& other : names)
            {
                if (other != expected)
                {
                    EXPECT_FALSE (is_current (other)) << c.section << ": " << expected << " holds the same as " << other;
                }
            }
        }

        juce::String told;
        helper.load_prev_sub_preset (c.section, [&] (const juce::String& name) { told = name; });
        EXPECT_EQ (told, names[names.size() - 1]) << c.section << ": previous from the first wraps to the last";

        helper.load_random_sub_preset (c.section, [&] (const juce::String& name) { told = name; });
        EXPECT_TRUE (names.contains (told) && is_current (told)) << c.section << " random gave " << told;
    }
}

TEST_F (FactoryContent, TheEffectRowsSubPresetsBringTheirModulesAndSwitchTheRowOn)
{
    SectionHelper helper (model(), nullptr, model().param_registry->get_groups(), {});
    helper.merge_switch_on_ids ({ "fx1_on" });
    model().get_param ("fx1_on")->set_value01 (0.0f);

    std::set<juce::String> rows;
    for (const auto& name : helper.list_factory_sub_presets ("FX1"))
    {
        helper.apply_sub_preset (helper.get_factory_section_folder ("FX1"), "FX1", name, [] (const juce::String&) {});
        juce::StringArray modules;
        for (const auto& module : model().fx_strip->tree)
            modules.add (module.getProperty (ids::BLOCK_TID).toString());
        EXPECT_FALSE (modules.isEmpty()) << name;
        rows.insert (modules.joinIntoString (","));
        EXPECT_EQ (model().get_param ("fx1_on")->get_value01(), 1.0f) << name;
    }
    EXPECT_GE (rows.size(), 6u) << "the sub-presets hold different rows of modules";
}

//==============================================================================
TEST_F (FactoryContent, TheLfoFolderHoldsTwentyFourOrMoreDistinctUsableCurvesOfEveryKind)
{
    const auto folder = get_factory_section_presets_dir().getChildFile ("LFO");
    const auto files = folder.findChildFiles (juce::File::findFiles, false);
    EXPECT_GE (files.size(), 24);

    std::map<juce::String, juce::String> curves;
    int stepped = 0, bent = 0, one_shot_like = 0;
    for (const auto& file : files)
    {
        bool ok = false;
        juce::String error;
        const auto preset = read_typed_tree_file (file, ids::LFO, ok, error);
        ASSERT_TRUE (ok && preset.isValid()) << file.getFileName() << " " << error;
        ASSERT_TRUE (is_usable_shape (preset[ids::MSEG])) << file.getFileName();
        const auto points = from_var (preset[ids::MSEG]);

        const auto key = juce::JSON::toString (preset[ids::MSEG], true);
        EXPECT_EQ (curves.count (key), 0u) << file.getFileName() << " is the same curve as " << curves[key];
        curves[key] = file.getFileName();

        for (size_t i = 1; i < points.size(); ++i)
            if (points[i].x == points[i - 1].x)
            {
                ++stepped;
                break;
            }
        for (const auto& p : points)
            if (p.curvature != 0.0f)
            {
                ++bent;
                break;
            }
        one_shot_like += points.front().y > 0.9f && points.back().y < 0.1f ? 1 : 0;
        EXPECT_TRUE (preset.hasProperty ("RETRIG") && preset.hasProperty ("BIPOLAR") && preset.hasProperty (ids::SNAP)
                     && preset.hasProperty (ids::VSNAP))
            << file.getFileName();
    }
    EXPECT_GE (stepped, 6) << "steps and gates";
    EXPECT_GE (bent, 6) << "smooth curves";
    EXPECT_GE (one_shot_like, 3) << "decays and falling ramps";
}

TEST_F (FactoryContent, TheMainEnvelopesFactorySubPresetsSetItsSixControlsToTheirValues)
{
    const SubPresetListFile list (get_factory_sub_presets_file());
    EXPECT_EQ (list.get_file(), installed_set().root().getChildFile ("factory_sub_presets.txt"));
    const auto entries = list.read_entries ("ADSR");
    EXPECT_GE (entries.size(), 6u);

    const std::map<juce::String, juce::String> bound { { "slider_A", "z00_main_adsr_A" },
                                                       { "slider_D", "z00_main_adsr_D" },
                                                       { "slider_S", "z00_main_adsr_S" },
                                                       { "slider_R", "z00_main_adsr_R" },
                                                       { "slider_ratio_A", "z00_main_adsr_ratio_a" },
                                                       { "slider_ratio_DR", "z00_main_adsr_ratio_dr" } };
    const auto lookup = [&] (const juce::String& control) -> std::shared_ptr<PluginParam> {
        const auto it = bound.find (control);
        return it != bound.end() ? model().get_param (it->second) : nullptr;
    };

    std::set<juce::String> names;
    for (const auto& entry : entries)
    {
        EXPECT_TRUE (entry.is_valid()) << entry.name;
        names.insert (entry.name);
        EXPECT_EQ (entry.ids, ModSrcMainAdsrWidget::sub_preset_control_ids()) << entry.name << " sets every control of the menu";
        apply_menu_entry (entry, ModSrcMainAdsrWidget::sub_preset_control_ids(), lookup, model().get_undo_manager());
        for (int i = 0; i < entry.ids.size(); ++i)
        {
            const auto param = lookup (entry.ids[i]);
            ASSERT_NE (param, nullptr);
            EXPECT_NEAR (param->value->get_value(), entry.values[i], 1.0e-4 + 1.0e-4 * std::abs (entry.values[i]))
                << entry.name << " " << entry.ids[i] << " lies in its control's range";
        }
    }
    EXPECT_EQ (names.size(), entries.size()) << "every name once";
}

//==============================================================================
TEST_F (FactoryContent, TheFactorySetupsLoadWithTheirRangesAndTuning)
{
    struct Case
    {
        const char* name;
        double pb_range, glide_range, master_tune;
        int microtuning;
    };
    for (const auto& c : { Case { "DEFAULT", 2.0, 2.0, 440.0, 2 }, Case { "MPE", 2.0, 48.0, 440.0, 2 },
                           Case { "WIDE BEND", 24.0, 2.0, 440.0, 2 }, Case { "MTS MASTER", 2.0, 2.0, 440.0, 2 },
                           Case { "MTS NOTE-ON", 2.0, 2.0, 440.0, 1 }, Case { "A 432 HZ", 2.0, 2.0, 432.0, 2 } })
    {
        // Another setup first, so each load is seen to change what it names.
        auto& setup = *model().setup_tree;
        setup.set_value (setup_ids::PBRange, 7.0);
        setup.set_value (setup_ids::GlideRange, 7.0);
        setup.set_value (setup_ids::MasterTune, 415.0);
        setup.set_value (setup_ids::Microtuning, 0);

        const auto file = get_factory_setups_dir().getChildFile (juce::String (c.name) + ".synsetup");
        ASSERT_TRUE (file.existsAsFile()) << c.name;
        setup.load_from_file (file);
        EXPECT_EQ (setup.get_value (setup_ids::SetupName, {}).toString(), c.name);
        EXPECT_EQ ((double) setup.get_value (setup_ids::PBRange, {}), c.pb_range) << c.name;
        EXPECT_EQ ((double) setup.get_value (setup_ids::GlideRange, {}), c.glide_range) << c.name;
        EXPECT_EQ ((double) setup.get_value (setup_ids::MasterTune, {}), c.master_tune) << c.name;
        EXPECT_EQ ((int) setup.get_value (setup_ids::Microtuning, {}), c.microtuning) << c.name;
    }
}

TEST_F (FactoryContent, TheChangelogAndTheLicenceStandWhereTheMenuLooksForThem)
{
    const auto licence = get_factory_data_dir().getChildFile ("License.txt");
    ASSERT_TRUE (licence.existsAsFile());
    EXPECT_TRUE (licence.loadFileAsString().startsWith ("                    GNU GENERAL PUBLIC LICENSE"));
    EXPECT_TRUE (licence.loadFileAsString().contains ("Version 3, 29 June 2007"));
    EXPECT_TRUE (get_factory_data_dir().getChildFile ("_CHANGELOG.txt").loadFileAsString().contains ("Module presets"));
}

//==============================================================================
/** The shipped editor over the installed set, its menus caught instead of shown. */
struct FactoryMenus : FactoryContent
{
    void SetUp() override
    {
        FactoryContent::SetUp();
        processor->settings->setValue ("DISABLE_OPEN_GL", true);
        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component*, int) { shown = menu; };
        editor.reset (dynamic_cast<TheUi*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        test::pump_messages (100);
    }

    void TearDown() override
    {
        UixBase::menu_display_seam() = nullptr;
        switcher.reset();
        editor.reset();
        FactoryContent::TearDown();
    }

    template <typename Page>
    Page* page_of_kind()
    {
        for (auto& p : editor->uix_set->pages)
            if (auto* found = dynamic_cast<Page*> (p.get()))
                return found;
        return nullptr;
    }

    /** The texts after the header, up to the next header or separator. */
    static juce::StringArray items_under (const juce::PopupMenu& menu, const juce::String& header)
    {
        juce::StringArray items;
        bool in = false;
        for (const auto& row : test::rows_of (menu))
        {
            if (row.header || row.separator)
            {
                if (in)
                    break;
                in = row.header && row.text == header;
                continue;
            }
            if (in)
                items.add (row.text);
        }
        return items;
    }

    std::unique_ptr<TheUi> editor;
    std::unique_ptr<ModSrcUniWidget> switcher;
    juce::PopupMenu shown;
};

TEST_F (FactoryMenus, EveryModulesMenuListsItsFactoryPresetsAndChoosingOneSetsTheModule)
{
    auto* strip_page = page_of_kind<BlockStripUix>();
    ASSERT_NE (strip_page, nullptr);

    for (const auto& block : module_kinds())
    {
        model().fx_strip->remove_all_modules();
        model().fx_strip->add_module (*block);
        test::pump_messages (30);
        auto* strip = strip_page->get_strip_widget();
        ASSERT_NE (strip, nullptr);
        BlockWidget* widget = nullptr;
        for (auto* items : { &strip->left.items, &strip->middle.items, &strip->right.items })
            for (auto& item : *items)
                if (auto* w = dynamic_cast<BlockWidget*> (item.get()); w != nullptr && w->block == block)
                    widget = w;
        ASSERT_NE (widget, nullptr) << block->name;

        const auto names = BlockPresets (block->type_id).factory_names();
        const auto menu = widget->make_burger_menu (false);
        EXPECT_EQ (items_under (menu, "FACTORY PRESETS"), names) << block->name;

        // The last one chosen from the menu is what the module then holds.
        for (const auto& row : test::rows_of (menu))
            if (row.text == names[names.size() - 1] && row.action != nullptr)
                row.action();
        EXPECT_EQ (BlockPresets (block->type_id).factory_index_of (block->make_block_preset ("x")), names.size() - 1)
            << block->name;
    }
}

TEST_F (FactoryMenus, EverySectionMenuListsItsFactorySubPresets)
{
    SectionHelper helper (model(), editor.get(), model().param_registry->get_groups(), {});
    for (const auto& c : stepped_sections)
    {
        const auto menu = helper.build_section_menu (
            c.section, c.section, {}, [] (const juce::String&) {}, [] {});
        EXPECT_EQ (items_under (menu, "FACTORY:"), helper.list_factory_sub_presets (c.section)) << c.section;
        EXPECT_GE (items_under (menu, "FACTORY:").size(), 6) << c.section;
    }
}

TEST_F (FactoryMenus, TheLfoPagesMenuListsEveryFactoryShapeAndChoosingOneHandsItsCurveToTheLfo)
{
    const auto tree = model().mod_strip->tree.getChildWithProperty (ids::object_id, "UNI_1");
    model().get_param ("uni1_type")->set_value (0.0f);
    switcher = std::make_unique<ModSrcUniWidget> (*editor, tree, model().modulation_registry);
    switcher->setSize (700, 300);
    auto* page = dynamic_cast<ModSrcCfoWidget*> (switcher->kit->find_component ("cfo_page"));
    ASSERT_NE (page, nullptr);

    const auto folder = get_factory_section_presets_dir().getChildFile ("LFO");
    juce::StringArray expected;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        expected.add (file.getFileName().toUpperCase());
    expected.sortNatural();

    const auto menu = page->page->make_shape_menu();
    const auto texts = test::menu_texts (menu);
    const int first = texts.indexOf (expected[0]);
    ASSERT_GE (first, 0) << texts.joinIntoString ("|");
    juce::StringArray listed;
    for (int i = first; i < texts.size() && texts[i] != "---"; ++i)
        listed.add (texts[i]);
    EXPECT_EQ (listed, expected) << "after the built-in shapes, in the folder's natural order";

    auto uni = std::dynamic_pointer_cast<ModSrcUniversal> (model().get_mod_src_for_tree (tree));
    ASSERT_NE (uni, nullptr);
    auto lfo = std::dynamic_pointer_cast<ModSrcCFO> (uni->parts[ModSrcUniversal::kind_lfo]);
    ASSERT_NE (lfo, nullptr);
    for (const auto& name : expected)
    {
        for (const auto& row : test::rows_of (menu))
            if (row.text == name && row.action != nullptr)
                row.action();
        bool ok = false;
        juce::String error;
        const auto preset = read_typed_tree_file (folder.getChildFile (name), ids::LFO, ok, error);
        EXPECT_EQ (from_var (tree[ids::MSEG]), from_var (preset[ids::MSEG])) << name << " shows on the page";
        EXPECT_EQ (lfo->mseg.load()->get_points(), from_var (preset[ids::MSEG])) << name << " is what the LFO plays";
    }
}

/** The main menu's document items, with the desktop's opener stood in for. */
juce::StringArray open_documents (TheUi& editor, const juce::StringArray& items)
{
    juce::StringArray opened;
    const auto saved = UixBase::file_opener();
    UixBase::file_opener() = [&] (const juce::File& file) {
        opened.add (file.getFullPathName());
        return true;
    };
    juce::PopupMenu shown;
    UixBase::menu_display_seam() = [&] (const juce::PopupMenu& menu, juce::Component*, int) { shown = menu; };
    for (auto& p : editor.uix_set->pages)
        if (auto* page = dynamic_cast<SaveUix*> (p.get()))
            page->show_presets_menu();
    const auto rows = test::rows_of (shown);
    for (const auto& item : items)
        for (const auto& row : rows)
        {
            if (row.text == item && row.action != nullptr)
                row.action();
            if (row.sub != nullptr && row.text == "REVEAL...")
                for (const auto& inner : test::rows_of (*row.sub))
                    if (inner.text == item && inner.action != nullptr)
                        inner.action();
        }
    UixBase::file_opener() = saved;
    return opened;
}

TEST_F (FactoryMenus, TheChangelogAndLicenceItemsOpenTheInstalledFiles)
{
    const auto opened = open_documents (*editor, { "CHANGELOG", "LICENSE" });
    EXPECT_EQ (opened, (juce::StringArray { installed_set().root().getChildFile ("_CHANGELOG.txt").getFullPathName(),
                                            installed_set().root().getChildFile ("License.txt").getFullPathName() }));
}

TEST_F (FactoryMenus, TheSetupMenuListsTheFactorySetupsAndLoadsTheChosenOne)
{
    auto* setup_page = page_of_kind<TheSetupUix>();
    ASSERT_NE (setup_page, nullptr);
    setup_page->show_setup_menu();
    const auto names = items_under (shown, "FACTORY");
    EXPECT_EQ (names, (juce::StringArray { "A 432 HZ", "DEFAULT", "MPE", "MTS MASTER", "MTS NOTE-ON", "WIDE BEND" }));

    for (const auto& row : test::rows_of (shown))
        if (row.text == "WIDE BEND" && row.action != nullptr)
            row.action();
    EXPECT_EQ ((double) model().setup_tree->get_value (setup_ids::PBRange, {}), 24.0);
    EXPECT_EQ (model().setup_tree->get_value (setup_ids::SetupName, {}).toString(), "WIDE BEND");
}

//==============================================================================
/** The user guide made as ./scripts/run.sh makes it, from this build's bundle and tools. Runs as
    a CTest case of its own (e2e.OwnDisplay.UserGuide): it takes each picture on a virtual X
    server of its own and runs for about a minute. */
TEST (UserGuide, IsMadeWithAPictureOfEveryPageAndDialogOfThisBuildsEditor)
{
    if (juce::SystemStats::getEnvironmentVariable ("TESSARON_OWN_DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "runs as a CTest case of its own";

    const auto root = test::recipes_dir().getParentDirectory().getParentDirectory();
    const auto build = test::built_bundle().getParentDirectory().getParentDirectory().getParentDirectory().getParentDirectory();
    test::TempFolder out;
    const auto pdf = out.folder.getChildFile ("Tessaron Manual.pdf");

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { "bash", root.getChildFile ("scripts/make-manual.sh").getFullPathName(),
                                                    build.getFullPathName(), pdf.getFullPathName() },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (600000);
    ASSERT_EQ (process.getExitCode(), 0u) << output;

    juce::MemoryBlock data;
    ASSERT_TRUE (pdf.loadFileAsData (data));
    const std::string text (static_cast<const char*> (data.getData()), data.getSize());
    EXPECT_EQ (text.rfind ("%PDF-", 0), 0u);

    // Every page and dialog the editor brings up by name, and every row of the effect modules.
    juce::StringArray pictures;
    for (const auto& line : juce::StringArray::fromLines (root.getChildFile ("docs/manual/manual.ms").loadFileAsString()))
        if (line.startsWith (".PIC "))
            pictures.add (line.fromFirstOccurrenceOf (".PIC ", false, false).upToFirstOccurrenceOf (" ", false, false));
    for (const auto* page : { "start_main",
                              "start_seq_tab",
                              "start_scan_tab",
                              "start_fil_tab",
                              "start_fx1_tab",
                              "start_MAIN_ADSR_tab",
                              "start_preset_dialog",
                              "start_save_dialog",
                              "start_file_exists_dialog",
                              "start_name_alert",
                              "sources_UNI_1_tab",
                              "sources_UNI_2_tab",
                              "sources_UNI_3_tab",
                              "sources_UNI_4_tab",
                              "sources_UNI_5_tab",
                              "function",
                              "modules_1",
                              "modules_2",
                              "modules_3",
                              "modules_4",
                              "modules_5" })
        EXPECT_TRUE (pictures.contains (page)) << page;

    // Each picture is the editor's window at its first size, placed once: an image whose
    // dictionary names that size.
    int shots = 0, pages = 0;
    for (auto at = text.find ("/Subtype /Image"); at != std::string::npos; at = text.find ("/Subtype /Image", at + 1))
    {
        const auto from = text.rfind ("<<", at), to = text.find (">>", at);
        const auto dictionary = text.substr (from, to - from);
        shots += dictionary.find ("/Width 1080") != std::string::npos && dictionary.find ("/Height 800") != std::string::npos ? 1
                                                                                                                              : 0;
    }
    for (auto at = text.find ("/Type /Page"); at != std::string::npos; at = text.find ("/Type /Page", at + 1))
        pages += text.compare (at, 12, "/Type /Pages") != 0 ? 1 : 0;
    EXPECT_EQ (shots, pictures.size());
    EXPECT_GE (pages, 25) << "the text, the pictures and the references";

    // Installed as the run script installs it, the main menu's item opens it.
    test::TempFolder shared, user;
    {
        test::ScopedEnvironment environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
        juce::ChildProcess install;
        ASSERT_TRUE (install.start (
            juce::StringArray { test::factory_tool().getFullPathName(), "install-document", pdf.getFullPathName() }));
        install.waitForProcessToFinish (60000);
        ASSERT_EQ (install.getExitCode(), 0u);
    }
    test::ScopedEnvironment shared_environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
    processor.settings->setValue ("DISABLE_OPEN_GL", true);
    std::unique_ptr<TheUi> editor (dynamic_cast<TheUi*> (processor.createEditor()));
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (open_documents (*editor, { "OPEN USER GUIDE" }),
               juce::StringArray (shared.folder.getChildFile ("Quorvale/Tessaron/Tessaron Manual.pdf").getFullPathName()));
    editor.reset();
    UixBase::menu_display_seam() = nullptr;
    std::cout << pages << " pages, " << data.getSize() << " bytes\n" << output;
}


/** The guide's references as the factory tool writes them from the repository, in a folder of the
    test's own; empty where the tool failed (the failure is recorded). */
struct GuideSources
{
    GuideSources()
    {
        juce::ChildProcess process;
        if (! process.start (juce::StringArray { test::factory_tool().getFullPathName(), "manual-sources", root.getFullPathName(),
                                                 out.folder.getFullPathName() },
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            ADD_FAILURE() << "the factory tool did not start";
            return;
        }
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (120000);
        EXPECT_EQ (process.getExitCode(), 0u) << output;
    }

    juce::StringArray lines_of (const juce::String& name) const
    {
        return juce::StringArray::fromLines (out.folder.getChildFile (name).loadFileAsString());
    }

    const juce::File root = test::recipes_dir().getParentDirectory().getParentDirectory();
    test::TempFolder out;
};

/** The guide's chapter on the factory sounds, as the factory tool writes it, read against the
    recipes themselves: no preset left out or filed under another designer, each with the TYPE its
    recipe gives, and each tutorial with the words its recipe gives on what it shows. */
TEST (GuideSoundsChapter, ListsEveryFactorySoundUnderItsDesignerWithItsTypeAndEachTutorialWithWhatItShows)
{
    const GuideSources sources;
    const auto& root = sources.root;
    const auto chapter = sources.lines_of ("sounds.ms");

    // Each designer's section: its heading line, then its rows up to the next heading.
    const auto section_of = [&] (const juce::String& designer) {
        juce::StringArray rows;
        bool inside = false;
        for (int i = 0; i < chapter.size(); ++i)
        {
            if (chapter[i] == ".SH 2")
            {
                inside = chapter[i + 1].startsWith (designer + " (");
                continue;
            }
            if (inside)
                rows.add (chapter[i]);
        }
        return rows;
    };

    static const juce::StringArray types { "BASS", "LEAD", "PAD", "KEYS", "ARP/SEQ", "PERC", "FX", "DRONE" };
    int presets = 0, tutorials = 0;
    for (const auto& file : root.getChildFile ("tools/factory/recipes").findChildFiles (juce::File::findFiles, false, "0*.txt"))
    {
        const auto lines = juce::StringArray::fromLines (file.loadFileAsString());
        for (int i = 0; i < lines.size(); ++i)
        {
            if (! lines[i].startsWith ("["))
                continue;
            const auto path = juce::StringArray::fromTokens (lines[i].removeCharacters ("[]"), "/", {});
            juce::String type;
            for (int j = i + 1; j < lines.size() && ! lines[j].startsWith ("["); ++j)
                if (lines[j].startsWith ("tags"))
                    for (auto tag : juce::StringArray::fromTokens (lines[j].fromFirstOccurrenceOf ("=", false, false), ",", {}))
                        if (type.isEmpty() && types.contains (tag.trim()))
                            type = tag.trim();

            if (path[0] == "FACTORY")
            {
                ++presets;
                bool listed = false;
                for (const auto& row : section_of (path[1]))
                    listed = listed || row.startsWith (path[2] + "\t" + type + "\t");
                EXPECT_TRUE (listed) << path[2] << " (" << type << ") under " << path[1];
            }
            else if (path[0] == "TUTORIALS")
            {
                ++tutorials;
                const auto note = lines[i - 1].startsWith ("#") ? lines[i - 1] : lines[i - 2];
                const auto at = chapter.indexOf (".IP \"" + path[2] + "\" 4");
                ASSERT_GE (at, 0) << path[2];
                EXPECT_TRUE (chapter[at + 1].contains (note.substring (1).trim())) << path[2] << ": " << chapter[at + 1];
            }
        }
    }
    EXPECT_GT (presets, 0);
    EXPECT_GT (tutorials, 0);
}

/** The guide's control reference names each control as a user reads it: by its caption, its
    parameter's name or what it is, never by the layout's id for it ("SCAN BURGER", "EXP 1 ATV",
    "RELOAD WT"). */
TEST (GuideControls, NameEveryControlAsTheUserReadsIt)
{
    // A row is "T{", the control's name, "T}<tab>T{", what it does, "T}".
    const auto lines = GuideSources().lines_of ("controls.ms");
    juce::StringArray names;
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == "T{")
            names.add (lines[i + 1]);
    EXPECT_GE (names.size(), 200) << "the whole layout's controls";

    // The layout's own abbreviations, read as words of a name.
    static const juce::StringArray layout_words { "BURGER", "ATV", "BTN", "WT", "FX1", "PB", "MSEG", "SRC", "PREV" };
    for (const auto& name : names)
    {
        EXPECT_FALSE (name.containsChar ('_')) << name;
        for (const auto& word : juce::StringArray::fromTokens (name, " ", {}))
            EXPECT_FALSE (layout_words.contains (word)) << name << " (" << word << ")";
    }
}

} // namespace
