// The global controls on a whole instance: the dice, the voice cap, the tooltip switch, the
// wavetable lock, the envelope's time texts, the second oscillator's switch, the drag sources,
// the keyboard display played with the mouse and panic.

#include "EditorPagesFixture.h"
#include "ui/widgets/WidgetTestKeys.h"

#include "engine/wavetable/TessaronWaveTable.h"
#include "foundation/app/ProductInfo.h"
#include "state/VoskUndoManager.h"
#include "ui/framework/FileDrag.h"
#include "ui/pages/OtherUix.h"
#include "ui/widgets/buttons/ChoiceWidget.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/displays/MPEWidget.h"
#include "ui/widgets/TextLabel.h"
#include "ui/widgets/buttons/TextToggleButton.h"

#include <map>

using namespace tessaron;
using namespace tessaron::test;

namespace
{

struct GlobalControls : EditorPages
{
    GlobalControls()
    {
        OtherUix::file_drag() = [this] (const juce::File& f) {
            dragged.add (f);
            return true;
        };
        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component*, int) {
            shown_menus.push_back (menu);
        };
    }

    ~GlobalControls() override
    {
        close();
        OtherUix::file_drag() = start_external_file_drag;
        UixBase::menu_display_seam() = nullptr;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        UixBase::input_seam() = {};
    }

    OtherUix& other() { return *page<OtherUix>(); }

    void prepare_audio() { processor->prepareToPlay (48000.0, 256); }

    void render_blocks (int blocks, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (2, 256);
        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            midi.clear();
        }
    }

    static juce::StringArray item_texts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                texts.add (it.getItem().text);
        return texts;
    }

    juce::Array<juce::File> dragged;
    std::vector<juce::PopupMenu> shown_menus;
};

int count_undo_steps_named (VoskUndoManager& undo, const juce::String& name)
{
    int steps = 0;
    while (undo.canUndo() && undo.getUndoDescription() == name)
    {
        undo.undo();
        ++steps;
    }
    return steps;
}

} // namespace

TEST_F (GlobalControls, TheDiceHeldForASecondRandomisesFourOrFiveTimesEachItsOwnUndoStep)
{
    ASSERT_NE (page<OtherUix>(), nullptr);
    model().undo_manager->clearUndoHistory();
    const auto before = model().get_state_tree().createCopy();

    // The windowing system keeps the held buttons in the framework's modifier state; the test's
    // synthetic events do not, so the test holds them through the input seam.
    bool held = true;
    UixBase::input_seam().modifiers = [&held] { return juce::ModifierKeys (held ? juce::ModifierKeys::leftButtonModifier : 0); };

    // The dice counts the editor's 50 ms ticks: a second held is twenty of them (twenty-one when
    // the press falls just after a tick). The test gives the ticks itself, so that a loaded
    // machine's late timer cannot change their number, and after each it waits for the values
    // to reach the state's undo history (the parameters' tree takes them on a timer of its own).
    auto& ticker = dynamic_cast<PluginUi&> (*editor);
    auto& undo = *model().undo_manager;
    ASSERT_EQ (ticker.getTimerInterval(), 50);
    ticker.stopTimer();
    const auto held_for = [&] (int ticks) {
        held = true;
        mouse->down (centre_of ("dice"));
        for (int i = 0; i < ticks; ++i)
        {
            ticker.on_ui_timer();
            EXPECT_TRUE (pump_until ([&] { return undo.getNumActionsInCurrentTransaction() > 0; }, 10000)) << "tick " << i;
        }
        held = false;
        mouse->up (centre_of ("dice"));
        return count_undo_steps_named (undo, "Randomize preset parameters");
    };
    EXPECT_EQ (held_for (20), 4);
    EXPECT_FALSE (other().dice_held) << "released";
    EXPECT_EQ (held_for (21), 5);
    EXPECT_FALSE (other().dice_held) << "released";
    ticker.startTimer (50);
}

TEST_F (GlobalControls, TheDiceLeavesModulationAndTheFixedListAloneAndRarelyMovesTheOctave)
{
    juce::Random random (1234);
    std::map<juce::String, int> picks;
    constexpr int throws = 3000;
    for (int i = 0; i < throws; ++i)
        for (const auto& id : other().pick_randomized_ids ([&random] { return random.nextFloat(); }))
            ++picks[id];

    int others = 0, other_picks = 0;
    for (const auto& [id, n] : picks)
    {
        EXPECT_NE (param (id)->def.group, "MOD") << id;
        EXPECT_FALSE (OtherUix::never_randomized().contains (id)) << id;
        if (id != "osc_oct")
            ++others, other_picks += n;
    }
    ASSERT_GT (others, 20);
    const double mean = (double) other_picks / others;
    EXPECT_NEAR (mean / throws, 0.2, 0.02);
    EXPECT_NEAR ((double) picks["osc_oct"] / mean, 0.1, 0.04);

    // Applied for real: the protected values stay where they are.
    std::map<juce::String, float> protected_values;
    for (const auto& id : model().param_registry->get_host_param_ids())
        if (param (id)->def.group == "MOD" || OtherUix::never_randomized().contains (id))
            protected_values[id] = value01 (id);
    ASSERT_GT (protected_values.size(), 14u);

    for (int i = 0; i < 40; ++i)
        other().randomize_preset();
    for (const auto& [id, v] : protected_values)
        EXPECT_EQ (value01 (id), v) << id;
}

TEST_F (GlobalControls, TheAmountFollowsKeysBeforeTheRightButton)
{
    using MK = juce::ModifierKeys;
    const std::pair<int, float> cases[] = { { MK::shiftModifier | MK::rightButtonModifier, 0.1f },
                                            { MK::ctrlModifier, 0.1f },
                                            { MK::altModifier, 0.1f },
                                            { MK::rightButtonModifier, 0.7f },
                                            { MK::leftButtonModifier, 0.3f },
                                            { 0, 0.3f } };
    for (const auto& [mods, amount] : cases)
    {
        UixBase::input_seam().modifiers = [mods = mods] { return MK (mods); };
        EXPECT_FLOAT_EQ (OtherUix::randomize_amount(), amount) << mods;
    }
}

TEST_F (GlobalControls, TheVoiceChoiceSetsTheCapAndTheSettingAndFollowsTheHostState)
{
    auto* choice = dynamic_cast<ChoiceWidget*> (widget ("voice_choice"));
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->active_list(), (juce::StringArray { "24", "12" }));

    choice->set_index (1);
    pump_messages (50);
    EXPECT_EQ (model().instance_values->PolyCap.value, 12);
    EXPECT_EQ (processor->settings->getIntValue ("LAST_SET_CAP_VALUE"), 12);

    juce::MemoryBlock state_with_12;
    processor->getStateInformation (state_with_12);

    choice->set_index (0);
    pump_messages (50);
    ASSERT_EQ (model().instance_values->PolyCap.value, 24);

    processor->setStateInformation (state_with_12.getData(), (int) state_with_12.getSize());
    pump_until ([this] { return ! model().is_loading(); }, load_wait_ms);
    pump_messages (100);
    EXPECT_EQ (model().instance_values->PolyCap.value, 12);
    EXPECT_EQ (choice->get_current_text(), "12");
}

TEST_F (GlobalControls, TheTooltipSwitchSavesAtOnceAndFollowsTheSettingsWhenTheyChange)
{
    auto* toggle = dynamic_cast<TextToggleButton*> (widget ("tooltips_on"));
    ASSERT_NE (toggle, nullptr);
    other().on_timer();
    ASSERT_TRUE (toggle->getToggleState());

    click ("tooltips_on");
    EXPECT_FALSE (toggle->getToggleState());
    EXPECT_FALSE (processor->settings->getBoolValue ("SHOW_TOOLTIPS", true));
    // Written to the file at once: a fresh read of it sees the value.
    EXPECT_TRUE (processor->settings->getFile().loadFileAsString().contains ("SHOW_TOOLTIPS"));
    EXPECT_FALSE (processor->settings->needsToBeSaved());
    EXPECT_EQ (log.count_containing ("toggle tooltips tooltips_on=false"), 1);

    // Other code turns them on again: the switch shows it once the settings' change is told,
    // without a tick.
    processor->settings->setValue ("SHOW_TOOLTIPS", true);
    EXPECT_TRUE (test::pump_until ([toggle] { return toggle->getToggleState(); }, 2000))
        << "waited for the switch to show the changed setting";
}

TEST_F (GlobalControls, TheLogoLogsItsClickAndOpensTheMakersSiteInTheBrowser)
{
    juce::StringArray opened;
    const auto saved = UixBase::address_opener();
    UixBase::address_opener() = [&opened] (const juce::String& address) {
        opened.add (address);
        return true;
    };

    click ("vosk_logo");
    UixBase::address_opener() = saved;

    EXPECT_EQ (opened, juce::StringArray { product_web_address() });
    EXPECT_EQ (log.count_containing ("vosk-logo clicked"), 1);
}

TEST_F (GlobalControls, TheWavetableLockKeepsTheTableOverAPresetLoadAndColoursItsName)
{
    const auto table_named = [] (const juce::String& name) {
        TessaronWaveTable table;
        juce::Array<float> frame;
        for (int i = 0; i < TessaronWaveTable::frame_size; ++i)
            frame.add (std::sin (juce::MathConstants<float>::twoPi * (float) i / (float) TessaronWaveTable::frame_size));
        EXPECT_TRUE (table.build_levels (frame, TessaronWaveTable::frame_size, 1).wasOk());
        return table.to_var (name);
    };
    const auto current_name = [this] {
        return TessaronWaveTable::make_shared_from_var (model().plugin_state->get_wave_table())->get_name();
    };
    auto* name_label = dynamic_cast<TextLabel*> (widget ("wt_name"));
    ASSERT_NE (name_label, nullptr);

    model().plugin_state->set_wave_table (table_named ("IN THE PATCH"));
    const auto patch = user.folder.getChildFile ("table.tessaron");
    model().save_patch_file (patch);
    const auto load = [&] {
        model().plugin_state->set_wave_table (table_named ("LIVE"));
        ASSERT_TRUE (model().load_patch_file (patch, {}, {}));
        ASSERT_TRUE (pump_until ([this] { return ! model().is_loading(); }, load_wait_ms));
    };

    click ("wt_lock");
    EXPECT_TRUE (model().wave_table_locked);
    EXPECT_TRUE (dynamic_cast<juce::Button*> (widget ("wt_lock"))->getToggleState());
    EXPECT_EQ (name_label->text_clr.name, "wt_locked_clr");
    load();
    EXPECT_EQ (current_name(), "LIVE");

    click ("wt_lock");
    EXPECT_FALSE (model().wave_table_locked);
    EXPECT_EQ (name_label->text_clr.name, "wt_clr");
    load();
    EXPECT_EQ (current_name(), "IN THE PATCH");
}

TEST_F (GlobalControls, SlowModeShowsTheEnvelopeTimesTenfold)
{
    struct Case
    {
        const char* slider;
        const char* param;
        float plain;
        float slow;
        const char* text;
    };
    const Case cases[] = { { "slider_D", "z00_main_adsr_D", 0.05f, 1.0f, "0.50s" },
                           { "slider_D", "z00_main_adsr_D", 0.05f, 0.0f, "50ms" },
                           { "slider_A", "z00_main_adsr_A", 0.3f, 1.0f, "3.00s" },
                           { "slider_R", "z00_main_adsr_R", 0.3f, 0.0f, "0.30s" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slider + juce::String (" slow ") + juce::String (c.slow));
        set01 ("z00_main_adsr_slow_adr", c.slow);
        param (c.param)->set_value (c.plain);
        auto* slider = dynamic_cast<LabeledSlider*> (widget (c.slider));
        ASSERT_NE (slider, nullptr);
        slider->observer._on_left_mouse_down.emit();
        EXPECT_EQ (slider->label->text, c.text);
    }
}

TEST_F (GlobalControls, ASecondOscillatorControlSwitchesTheOscillatorOnOnlyWhenOff)
{
    for (const auto* id : { "o2_trans", "o2_mix", "o2_wave" })
    {
        SCOPED_TRACE (id);
        set01 ("o2_on", 0.0f);
        click (id);
        EXPECT_FLOAT_EQ (value01 ("o2_on"), 1.0f);
    }

    // Not a second-oscillator control: nothing.
    set01 ("o2_on", 0.0f);
    click ("osc_trans");
    EXPECT_FLOAT_EQ (value01 ("o2_on"), 0.0f);
}

TEST_F (GlobalControls, TheNoteDragWaitsForANoteThenWritesAWavAndOffersOnlyTheFolder)
{
    prepare_audio();
    other().on_timer();
    click ("wave_drag");
    EXPECT_TRUE (dragged.isEmpty());
    EXPECT_EQ (as_layoutable (widget ("wave_drag"))->get_tooltip(),
               "After you played a note you can drag from here a wav file of the last played note(s).");

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    render_blocks (20, midi);
    other().on_timer();
    EXPECT_EQ (as_layoutable (widget ("wave_drag"))->get_tooltip(), "Drag from here to get the last played note(s) as wav file.");

    click ("wave_drag");
    ASSERT_EQ (dragged.size(), 1);
    EXPECT_EQ (dragged[0].getParentDirectory().getFileName(), "RENDERED WAVS");
    EXPECT_TRUE (dragged[0].isAChildOf (user.folder));
    EXPECT_GT (dragged[0].getSize(), 44);

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    mouse->down (centre_of ("wave_drag"), true);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    mouse->up (centre_of ("wave_drag"));
    pump_messages (30);
    ASSERT_EQ (shown_menus.size(), 1u);
    EXPECT_EQ (item_texts (shown_menus[0]), juce::StringArray { "REVEAL RENDERS DIR" });

    juce::Array<juce::File> opened;
    auto saved = UixBase::file_opener();
    UixBase::file_opener() = [&opened] (const juce::File& f) {
        opened.add (f);
        return true;
    };
    juce::PopupMenu::MenuItemIterator it (shown_menus[0]);
    ASSERT_TRUE (it.next());
    it.getItem().action();
    UixBase::file_opener() = saved;
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], dragged[0].getParentDirectory());
}

TEST_F (GlobalControls, MouseNotesOnTheKeyboardEndWhateverTheRequestsCoalesceTo)
{
    prepare_audio();
    render_blocks (2);
    auto* keys = dynamic_cast<MPEWidget*> (widget ("mpe_display"));
    ASSERT_NE (keys, nullptr);
    const auto area = editor->getLocalArea (keys, keys->getLocalBounds()).toFloat();
    // Two white keys near the bottom of the display, a few keys apart.
    const juce::Point<float> first { area.getX() + area.getWidth() * 0.40f, area.getBottom() - 3.0f };
    const juce::Point<float> second { area.getX() + area.getWidth() * 0.48f, area.getBottom() - 3.0f };

    struct Case
    {
        const char* name;
        bool render_after_press;
    };
    for (const auto& c : { Case { "no block between", false }, Case { "a block after the press", true } })
    {
        SCOPED_TRACE (c.name);
        mouse->down (first);
        if (c.render_after_press)
        {
            render_blocks (1);
            EXPECT_GE (model().preview_note.load(), 0) << "the pressed key sounds";
        }
        mouse->drag (second);
        mouse->up (second);
        render_blocks (2);
        EXPECT_EQ (model().preview_note.load(), -1) << "nothing left sounding";
    }
}

// Runs on a display of its own (the suite's name begins with its group's).
struct TimedClicksGlobalControls : GlobalControls
{
};

TEST_F (TimedClicksGlobalControls, PanicResetsNowAndTwiceMoreAndAClosedPageIsLeftAlone)
{
    SKIP_WITHOUT_OWN_DISPLAY();
    prepare_audio();
    render_blocks (2);
    auto& reset = model().engine_reset_requested;

    const auto clicked = juce::Time::getMillisecondCounterHiRes();
    // The click is handled as it is sent; the block after it comes before the message loop runs
    // again, so it can take only the request made at the click, never a delayed one (a loop run
    // in between stretched past 200 ms by a busy machine would hand both delayed requests to
    // this block, and none would be left to watch for).
    mouse->click (centre_of ("panic"));
    EXPECT_TRUE (reset.load());
    EXPECT_EQ (log.count_containing ("PANIC btn clicked"), 1);
    render_blocks (1);
    ASSERT_FALSE (reset.load());

    // Each raised request is taken by the next block; the times it was seen raised, from the click,
    // each with the time of the look before it.
    std::vector<double> raised, looked_before;
    double last_look = juce::Time::getMillisecondCounterHiRes() - clicked;
    // A first look after 100 ms may see both delayed requests at once.
    const bool first_look_late = last_look >= 95.0;
    // Watched well past the last delay, and for as long again from the first look: on a busy
    // machine the click and the block after it may themselves take longer than the delays, and
    // the message thread's timers run late.
    const double watch_from = last_look;
    const auto watching = [&] {
        const double now = juce::Time::getMillisecondCounterHiRes() - clicked;
        return raised.size() < 2 && (now < 1500.0 || now - watch_from < 1500.0);
    };
    while (watching())
    {
        pump_messages (2);
        const double now = juce::Time::getMillisecondCounterHiRes() - clicked;
        if (reset.load())
        {
            raised.push_back (now);
            looked_before.push_back (last_look);
            render_blocks (1);
        }
        last_look = now;
    }
    ASSERT_FALSE (raised.empty()) << "delayed requests after the one at the click";
    ASSERT_LE (raised.size(), 2u);
    if (raised.size() == 1)
    {
        // A message thread held up from before 100 ms to past 200 ms sees both requests at once,
        // and the engine resets once for both; so does a first look that came after 100 ms. That
        // and nothing else makes one.
        EXPECT_TRUE (looked_before[0] < 100.0 || first_look_late) << "a request missing, not a held-up look";
        EXPECT_GE (raised[0], 195.0);
    }
    else
    {
        EXPECT_GE (raised[0], 95.0);
        EXPECT_GE (raised[1], 195.0);
    }

    // Closed right after panic: the delayed resets find no page.
    click ("panic");
    render_blocks (1);
    close();
    pump_messages (300);
    EXPECT_FALSE (reset.load());
}
