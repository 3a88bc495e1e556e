// The sequencer panel and the universal sources' tabs are built when first shown. Whatever
// reaches into them before (automation, a preset or a host state, a parameter's slider, a page by
// name, the focus order, the HOLD mode) finds what a built editor would give.

#include "ui/pages/EditorPagesFixture.h"

#include "engine/seq/Sequencer.h"
#include "support/BuildPaths.h"
#include "modulation/ModulationRegistry.h"
#include "state/ObjectTree.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/framework/VoskFocusTraverser.h"
#include "ui/pages/modulation/CableViewUix.h"
#include "ui/pages/modulation/ModSrcUniWidget.h"
#include "ui/pages/sequencer/SequencerWidget.h"
#include "ui/widgets/displays/CableView.h"
#include "ui/widgets/buttons/ChoiceWidget.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/modulation/SequencerStepSizeWidget.h"
#include "ui/widgets/sliders/SliderWidget.h"
#include "ui/widgets/TextLabel.h"

#include <atomic>
#include <thread>

namespace tessaron::test
{
namespace
{

struct DeferredTabs : EditorPages
{
    SequencerWidget* panel() { return dynamic_cast<SequencerWidget*> (widget ("sequencer_widget")); }

    ModSrcUniWidget* uni (int n)
    {
        auto* tabs = dynamic_cast<TabbedLayout*> (widget ("uni_tabs"));
        const int index = tabs != nullptr ? tabs->find_tab ("UNI_" + juce::String (n) + "_tab") : -1;
        return index >= 0 ? dynamic_cast<ModSrcUniWidget*> (tabs->getTabContentComponent (index)) : nullptr;
    }

    /** The universal tabs built so far, as "UNI_n" names. */
    juce::StringArray built_sources()
    {
        juce::StringArray built;
        for (int n = 1; n <= 5; ++n)
            if (auto* w = uni (n); w != nullptr && w->is_built())
                built.add ("UNI_" + juce::String (n));
        return built;
    }

    /** Opens the editor again with the given tab of the main row and the modulation row in front,
        as an instance that was left so shows them. */
    void reopen_showing (const juce::String& main_button, int mod_page)
    {
        close();
        model().UiState.main_tab.set (main_button);
        model().UiState.mod_page.set (mod_page);
        open();
    }

    juce::AudioProcessorParameter* host_param (const juce::String& id)
    {
        for (auto* p : processor->getParameters())
            if (auto* with_id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
                with_id != nullptr && with_id->paramID == id)
                return p;
        return nullptr;
    }

    /** Lets the audio thread take what the message thread asked of it. */
    void render_a_block()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    UiKit& panel_kit() { return *panel()->kit; }
};

//==============================================================================
struct OpeningCase
{
    const char* name;
    const char* main_button;
    int mod_page;
    bool sequencer_built;
    const char* built_source;
};

void PrintTo (const OpeningCase& c, std::ostream* os)
{
    *os << c.name;
}

struct DeferredTabsOpening : DeferredTabs, ::testing::WithParamInterface<OpeningCase>
{
};

// An editor builds what it shows as it opens, and nothing behind the tabs not in front.
TEST_P (DeferredTabsOpening, OnlyTheTabsInFrontAreBuiltAndLaidOut)
{
    const auto& c = GetParam();
    reopen_showing (c.main_button, c.mod_page);

    ASSERT_NE (panel(), nullptr);
    EXPECT_EQ (panel()->is_built(), c.sequencer_built);
    EXPECT_EQ (built_sources(), c.built_source[0] != 0 ? juce::StringArray (c.built_source) : juce::StringArray());

    // What is built is laid out in its tab, as it would have been with the editor.
    if (c.sequencer_built)
    {
        auto* tempo = panel_kit().find_component ("seq_direction");
        ASSERT_NE (tempo, nullptr);
        EXPECT_TRUE (tempo->isShowing());
        EXPECT_FALSE (tempo->getBounds().isEmpty());
        EXPECT_TRUE (editor->getLocalBounds().contains (editor->getLocalArea (tempo, tempo->getLocalBounds())));
    }

    for (int n = 1; n <= 5; ++n)
    {
        if (auto* w = uni (n); w != nullptr && w->is_built())
        {
            auto* pages = w->kit->find_component ("pages");
            ASSERT_NE (pages, nullptr);
            EXPECT_TRUE (pages->isShowing());
            EXPECT_FALSE (pages->getBounds().isEmpty()) << "UNI_" << n;
        }
    }

    // The keyboard curve's mirror waits for a keyboard page's curve to be held.
    auto* mirror = widget ("mpe_display_curve");
    ASSERT_NE (mirror, nullptr);
    EXPECT_FALSE (mirror->isVisible());
}

INSTANTIATE_TEST_SUITE_P (Fronts, DeferredTabsOpening,
                          ::testing::Values (OpeningCase { "ScanAndMainEnvelope", "scan_btn", 0, false, "" },
                                             OpeningCase { "SequencerAndThirdSource", "seq_btn", 3, true, "UNI_3" },
                                             OpeningCase { "FilterAndFifthSource", "fil_btn", 5, false, "UNI_5" }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
enum class Arrival { host_automation, preset_load, host_state_restore };

struct ArrivalCase
{
    const char* name;
    Arrival arrival;
};

void PrintTo (const ArrivalCase& c, std::ostream* os)
{
    *os << c.name;
}

struct DeferredTabsArrival : DeferredTabs, ::testing::WithParamInterface<ArrivalCase>
{
    /** What the tabs should show once shown: plain values, the same for every way they arrive. */
    const std::vector<std::pair<const char*, float>> sound {
        { "uni2_type", 0.0f }, // the LFO page
        { "cfo2_RATE", 3.0f },       { "seq_sync_bpm", 0.0f },      { "seq_bpm", 97.0f },
        { "seq_direction", 2.0f },   { "seq_seq_size_step", 4.0f }, // 12 steps
        { "seq_retrig_mode", 0.0f },
    };

    void set_plain (const juce::String& id, float plain)
    {
        auto p = param (id);
        ASSERT_NE (p, nullptr) << id;
        p->value->set_value01_now (p->value->plain_to_value01 (plain));
    }

    /** Gives the instance the sound in the given way while both tabs are unbuilt. */
    void arrive (Arrival arrival)
    {
        if (arrival == Arrival::host_automation)
        {
            // The host's audio thread: the host parameters only store the values there.
            std::thread host ([&] {
                for (const auto& [id, plain] : sound)
                    if (auto* hp = host_param (id))
                        hp->setValue (param (id)->value->plain_to_value01 (plain));
            });
            host.join();
            pump_messages (150);
            return;
        }

        // The sound made in the instance, stored, then the instance put back to another one.
        for (const auto& [id, plain] : sound)
            set_plain (id, plain);
        pump_messages (60);

        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        const auto preset = user.folder.getChildFile ("deferred.tessaron");
        ASSERT_TRUE (model().save_patch_file (preset));

        set_plain ("uni2_type", 2.0f);
        set_plain ("cfo2_RATE", 1.0f);
        set_plain ("seq_bpm", 140.0f);
        set_plain ("seq_direction", 0.0f);
        set_plain ("seq_seq_size_step", 0.0f);
        pump_messages (60);

        if (arrival == Arrival::preset_load)
        {
            bool done = false;
            ASSERT_TRUE (model().load_patch_file (preset, {}, [&] { done = true; }));
            ASSERT_TRUE (pump_until ([&] { return done && ! model().is_loading(); }, 10000))
                << "waited 10 s for the preset to load";
        }
        else
        {
            processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
            pump_until ([&] { return ! model().is_loading(); }, 10000);
        }
        pump_messages (150);
    }
};

// A tab first shown after its values changed shows the values of that moment: nothing of it
// read a value while it was unbuilt, and its first build syncs every widget.
TEST_P (DeferredTabsArrival, ATabFirstShownAfterwardsShowsTheValuesOfThatMoment)
{
    ASSERT_FALSE (panel()->is_built());
    ASSERT_FALSE (uni (2)->is_built());

    ASSERT_NO_FATAL_FAILURE (arrive (GetParam().arrival));
    ASSERT_FALSE (panel()->is_built()) << "something built the sequencer panel while its tab was hidden";
    ASSERT_FALSE (uni (2)->is_built());
    for (const auto& [id, plain] : sound)
        ASSERT_NEAR (param (id)->value->get_value(), plain, 0.01f) << id << " did not arrive";

    ASSERT_TRUE (ui().show_named ("UNI_2_tab"));
    ASSERT_TRUE (ui().show_named ("seq_tab"));
    pump_messages (150);
    ASSERT_TRUE (uni (2)->is_built());
    ASSERT_TRUE (panel()->is_built());

    // The universal source: the page of its type, its rate dial.
    auto* pages = dynamic_cast<TabbedLayout*> (uni (2)->kit->find_component ("pages"));
    ASSERT_NE (pages, nullptr);
    EXPECT_EQ (pages->getCurrentTabName(), "cfo_page");
    auto* rate = dynamic_cast<LabeledSlider*> (ui().find_param_widget ("cfo2_RATE"));
    ASSERT_NE (rate, nullptr);
    EXPECT_NEAR (rate->slider->getValue(), 3.0, 0.01);

    // The sequencer: tempo dial and label, direction, step count in the step sizes and colours.
    auto& kit = panel_kit();
    EXPECT_NEAR (dynamic_cast<LabeledSlider*> (kit.find_component ("bpm_sld"))->slider->getValue(), 97.0, 0.01);
    EXPECT_EQ (dynamic_cast<TextLabel*> (kit.find_component ("bpm"))->text, "97");
    EXPECT_EQ (dynamic_cast<ChoiceWidget*> (kit.find_component ("seq_direction"))->get_index(), 2);
    EXPECT_EQ (dynamic_cast<SequencerStepSizeWidget*> (kit.find_component ("sequencer_step_size_velocity"))->max_value, 12);
    EXPECT_EQ (*as_layoutable (kit.find_component ("tb_mod_state_step_13"))->string_params["on_clr"], "seq_step_clr_off");
    EXPECT_EQ (*as_layoutable (kit.find_component ("tb_mod_state_step_12"))->string_params["on_clr"], "seq_step_clr_on");
}

INSTANTIATE_TEST_SUITE_P (Ways, DeferredTabsArrival,
                          ::testing::Values (ArrivalCase { "HostAutomation", Arrival::host_automation },
                                             ArrivalCase { "PresetLoad", Arrival::preset_load },
                                             ArrivalCase { "HostStateRestore", Arrival::host_state_restore }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct BringUpCase
{
    const char* param;
    const char* tab;
};

void PrintTo (const BringUpCase& c, std::ostream* os)
{
    *os << c.param;
}

struct DeferredTabsBringUp : DeferredTabs, ::testing::WithParamInterface<BringUpCase>
{
};

// Asking for a parameter's slider (the modulation menu's SELECT, the cable view) finds the one
// behind a tab not built yet, as it found it when every tab was built with the editor.
TEST_P (DeferredTabsBringUp, AParametersSliderBehindAnUnbuiltTabIsFoundShownAndSelected)
{
    const auto& c = GetParam();
    ui().bring_up (c.param);
    pump_messages (60);

    auto* slider = dynamic_cast<LabeledSlider*> (ui().find_param_widget (c.param));
    ASSERT_NE (slider, nullptr) << "no slider for " << c.param;
    EXPECT_TRUE (slider->isShowing());
    EXPECT_TRUE (slider->selected);

    auto* page = slider->findParentComponentOfClass<juce::Component>();
    for (; page != nullptr && page->getName() != c.tab; page = page->getParentComponent())
    {
    }
    EXPECT_NE (page, nullptr) << c.param << " is not in " << c.tab;
}

INSTANTIATE_TEST_SUITE_P (Params, DeferredTabsBringUp,
                          ::testing::Values (BringUpCase { "cfo2_RATE", "UNI_2_tab" },
                                             BringUpCase { "z01_ADSR_04_A", "UNI_4_tab" },
                                             BringUpCase { "seq_velo5", "seq_tab" }),
                          [] (const auto& info) { return std::string (info.param.param); });

// A source's cables reach the destinations behind unbuilt tabs: the cable ends at the tab that
// hides the destination, as before.
TEST_F (DeferredTabs, ACableFromASourceReachesADestinationBehindAnUnbuiltTab)
{
    model().modulation_registry->add_modulation ("MAC_1", "cfo4_RATE", 0.4f);
    ASSERT_FALSE (uni (4)->is_built());

    auto* cables = page<CableViewUix>();
    ASSERT_NE (cables, nullptr);
    Layoutable* area = nullptr;
    for (const auto& [a, tree] : cables->cable_areas)
        if (a != nullptr && get_object_id (tree) == "MAC_1" && area == nullptr)
            area = a;
    ASSERT_NE (area, nullptr);

    area->observer._on_right_mouse_down.emit();
    ASSERT_NE (ui().cable_view, nullptr);
    ASSERT_EQ (ui().cable_view->targets.size(), 1u);
    auto* end = ui().cable_view->targets[0].getComponent();
    ASSERT_NE (end, nullptr) << "the cable has no destination";
    auto* slider = end->findParentComponentOfClass<LabeledSlider>();
    ASSERT_NE (slider, nullptr);
    ASSERT_NE (slider->get_synced_param(), nullptr);
    EXPECT_EQ (slider->get_synced_param()->def.id, "cfo4_RATE");
    area->observer._on_right_mouse_up.emit();
}

//==============================================================================
struct ShowNamedCase
{
    const char* name;
    /** The parts that must be built afterwards and those that must not ("seq", "UNI_n"). */
    const char* built;
    const char* unbuilt;
};

void PrintTo (const ShowNamedCase& c, std::ostream* os)
{
    *os << c.name;
}

struct DeferredTabsShowNamed : DeferredTabs, ::testing::WithParamInterface<ShowNamedCase>
{
    juce::StringArray built_parts()
    {
        auto parts = built_sources();
        if (panel()->is_built())
            parts.add ("seq");
        return parts;
    }
};

// A page by name: one inside a tab not built yet is found (the parts before it in the editor are
// built on the way) and brought up; a page found without building builds nothing.
TEST_P (DeferredTabsShowNamed, APageByNameIsFoundAndShownBuildingNothingItDoesNotNeed)
{
    const auto& c = GetParam();
    ASSERT_TRUE (ui().show_named (c.name));
    pump_messages (60);

    const auto parts = built_parts();
    for (const auto& part : juce::StringArray::fromTokens (c.built, ",", {}))
        EXPECT_TRUE (parts.contains (part)) << part << " is not built";
    for (const auto& part : juce::StringArray::fromTokens (c.unbuilt, ",", {}))
        EXPECT_FALSE (parts.contains (part)) << part << " was built";
}

INSTANTIATE_TEST_SUITE_P (Names, DeferredTabsShowNamed,
                          ::testing::Values (ShowNamedCase { "fil_tab", "", "seq,UNI_1,UNI_2,UNI_3,UNI_4,UNI_5" },
                                             ShowNamedCase { "UNI_4_tab", "UNI_4", "seq,UNI_1,UNI_2,UNI_3,UNI_5" },
                                             ShowNamedCase { "kbd_page", "UNI_1", "UNI_2,UNI_3,UNI_4,UNI_5" },
                                             ShowNamedCase { "bpm_lo", "seq", "UNI_1,UNI_2,UNI_3,UNI_4,UNI_5" }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** The focus order of the editor: each stop by its id, automatic numbers left out (they count
    across every build of the process), and the tab page it lies in. */
juce::StringArray focus_order (juce::Component& editor)
{
    VoskFocusTraverser traverser;
    juce::StringArray order;
    for (auto* c : traverser.getAllComponents (&editor))
    {
        juce::String path;
        for (auto* p = c; p != nullptr && p != &editor; p = p->getParentComponent())
        {
            auto name = p->getName();
            const auto automatic =
                name.endsWithChar ('_')
                && name.dropLastCharacters (1).fromLastOccurrenceOf ("_", false, false).containsOnly ("0123456789");
            if (automatic)
                name = name.dropLastCharacters (1).upToLastOccurrenceOf ("_", false, false) + "_#_";
            path = name + "/" + path;
        }
        order.add (path);
    }
    return order;
}

// The Tab key walks every control of the editor, hidden ones included. A part not built yet that
// hangs in the editor unseen (its tab in front, the row around it hidden) is built by the walk:
// the order is the one of an editor with every part built.
TEST_F (DeferredTabs, TheFocusOrderHoldsTheControlsOfAPartNotBuiltYet)
{
    const auto front_the_sequencer_in_a_hidden_row = [this] {
        auto* tabs = dynamic_cast<TabbedLayout*> (widget ("main_tabs"));
        ASSERT_NE (tabs, nullptr);
        tabs->setVisible (false);
        tabs->show_tab ("seq_tab");
    };

    front_the_sequencer_in_a_hidden_row();
    ASSERT_FALSE (panel()->is_built());
    const auto walked = focus_order (*editor);
    EXPECT_TRUE (panel()->is_built()) << "the focus walk passed the sequencer's panel without its controls";

    // A second editor of the instance, the same tabs brought forward in the same order (the
    // framework's tabs keep the pages they showed last at the end of their children), with every
    // part built before the walk.
    reopen_showing ("scan_btn", 0);
    ui().build_deferred_until ([] { return false; });
    ASSERT_TRUE (panel()->is_built());
    front_the_sequencer_in_a_hidden_row();
    const auto built = focus_order (*editor);

    EXPECT_EQ (walked, built);
    int in_panel = 0;
    for (const auto& stop : walked)
        in_panel += stop.contains ("/sequencer_widget/") ? 1 : 0;
    EXPECT_GT (in_panel, 16) << "the sequencer's controls are not in the order";
}

//==============================================================================
// The HOLD mode restarts the running step counter from the sequencer's page: when the editor
// opens and whenever the mode becomes HOLD, whether or not the panel was ever shown, and not
// again when the panel is first shown.
TEST_F (DeferredTabs, TheHoldModeRestartsTheCountAsTheEditorOpensAndNotWhenThePanelIsFirstShown)
{
    auto& seq = *model().get_sequencer();
    const auto hold = [&] (bool on) {
        auto p = param ("seq_retrig_mode");
        p->value->set_value01_now (on ? 1.0f : 0.0f);
    };

    close();
    hold (true);
    render_a_block();
    ASSERT_FALSE (seq.is_counter_reset_pending());

    open();
    EXPECT_TRUE (seq.is_counter_reset_pending()) << "the editor opened in HOLD without restarting the count";
    render_a_block();
    ASSERT_FALSE (panel()->is_built());

    ASSERT_TRUE (ui().show_named ("seq_tab"));
    pump_messages (120);
    ASSERT_TRUE (panel()->is_built());
    EXPECT_FALSE (seq.is_counter_reset_pending()) << "showing the panel restarted the count";

    // Automation into HOLD while the panel is unbuilt, in a new editor.
    hold (false);
    reopen_showing ("scan_btn", 0);
    render_a_block();
    ASSERT_FALSE (panel()->is_built());
    auto* mode = host_param ("seq_retrig_mode");
    ASSERT_NE (mode, nullptr);
    std::thread host ([&] { mode->setValue (1.0f); });
    host.join();
    EXPECT_TRUE (pump_until ([&] { return seq.is_counter_reset_pending(); }, 2000))
        << "waited 2 s for the HOLD mode's restart of the count";
}

//==============================================================================
// A part built after the editor's layout placed it keeps the placement that layout gave it: its
// own kit's definition line, which states the root's placement anew, came first when every part
// was built with the editor. A development layout gives the sequencer's panel nine rows of ten.
TEST (DeferredTabsPlacement, APanelBuiltAfterItWasPlacedKeepsItsPlaceInTheEditorsLayout)
{
    TempFolder dev;
    const auto shipped = ui_resource_dir().getChildFile ("Layout.cpp").loadFileAsString();
    const auto start = shipped.indexOf ("NL=plugin_ui");
    const auto stop = shipped.indexOf (start, "\nNL=");
    ASSERT_TRUE (start >= 0 && stop > start);
    const auto text = shipped.substring (0, start)
                    + "NL=plugin_ui\r\nASPECT_RATIO 1.35\r\n    NL=ogl_master\r\n        NL=main_rows\r\n"
                      "            HL=top H=1\r\n                TextActionBtn=undo text=\"UNDO\"\r\n"
                      "            sequencer_widget H=9\r\n"
                    + shipped.substring (stop);
    ASSERT_TRUE (dev.folder.getChildFile ("Layout.cpp").replaceWithText (text));
    ScopedEnvironment dev_environment ("TESSARON_UI_DEV_DIR", dev.folder.getFullPathName());
    TempFolder user;
    ScopedEnvironment user_environment ("TESSARON_USER_DATA_DIR", user.folder.getFullPathName());

    TheProcessor processor;
    processor.settings->setValue ("DISABLE_OPEN_GL", true);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& ui = dynamic_cast<TheUi&> (*editor);
    auto* panel = dynamic_cast<SequencerWidget*> (ui.kit->find_component ("sequencer_widget"));
    ASSERT_NE (panel, nullptr);
    ASSERT_FALSE (panel->is_built()) << "the shipped layout shows the panel at once";

    // The development layout comes in within a second and places the panel in the rows.
    ASSERT_TRUE (pump_until ([&] { return panel->is_built(); }, 10000)) << "waited 10 s for the panel to be built";
    pump_messages (100);
    const auto* rows = ui.kit->find_component ("main_rows");
    ASSERT_NE (rows, nullptr);
    EXPECT_NEAR (panel->getHeight(), rows->getHeight() * 0.9, 2.0) << panel->getBounds().toString();
}

} // namespace
} // namespace tessaron::test
