/*
 * Checks the layout text embedded as the resource Layout_cpp: it must parse, build and keep its
 * writing rules. One path reads it through LayoutReader into tokenised lines with the SET macros
 * replaced; the other takes the raw text, where comments, line breaks and indentation are still
 * visible. The build tests get a kit from the fixture, register the ids that its owner supplies,
 * and then let the reader build it. That order matters, because the layout refers to components it
 * does not create itself. Failures inside the reader show up as log messages, so several tests
 * count log lines instead of checking return values.
 */
#include "ui/framework/kit/KitTestSupport.h"

#include "ui/framework/kit/FramePainter.h"
#include "ui/framework/kit/Resources.h"

#include <map>

namespace tessaron
{
namespace
{

using test::Box;
using test::KitFixture;

// Gives the text before LayoutReader touches it, decoded as UTF-8 from exactly the resource's byte
// count, so the lint test can still see comments, SET lines and carriage returns.
juce::String embedded_text()
{
    int size = 0;
    const char* data = get_named_resource ("Layout_cpp", size);
    return juce::String::fromUTF8 (data, size);
}

// Parses the resource afresh, apart from the lines the fixture's reader already holds. The stream
// is told not to copy the data, so it reads the resource's own bytes. Callers set the flag to
// false first, so a true afterwards must have come from the reader.
juce::Array<LayoutLine> read_embedded (bool& clean)
{
    int size = 0;
    const char* data = get_named_resource ("Layout_cpp", size);
    juce::MemoryInputStream input (data, (size_t) size, false);
    return LayoutReader::read_description (input, clean);
}

// The order counts as much as the names: the list is compared element by element with the order of
// definition in the layout, so a kit added or moved there needs the same change here.
const juce::StringArray module_kits { "GenericBlockWidget_1",
                                      "DryWetBlock",
                                      "GenericBlockWidget_2",
                                      "AsymBlock",
                                      "SweetBlock",
                                      "MalSyncBlock",
                                      "SaturatorBlock",
                                      "CrushBlock",
                                      "GenericBlockWidget_3",
                                      "MellowBlock",
                                      "GainBlock",
                                      "FMBlock",
                                      "BTTFBlock",
                                      "AtariPunkWidget",
                                      "VowelFilterBlock",
                                      "GlurpWidget",
                                      "TransposeBlockWidget",
                                      "GenericBlockWidget_4",
                                      "NoisfyBlock",
                                      "LowpassBlock",
                                      "MidiChordsWidget",
                                      "MidiScaleWidget",
                                      "MidiArpWidget",
                                      "ModalFilterBlockWidget",
                                      "ResoBlockWid",
                                      "WaveGenBlock",
                                      "MultiModeFilter",
                                      "OTTWidget",
                                      "EQWidget",
                                      "CompressorBlock",
                                      "LimiterBlock",
                                      "SmartEQWidget",
                                      "Juno60ChorusWidget",
                                      "FShiftWidget",
                                      "RouteBlockWidget",
                                      "LoopholeWidget",
                                      "GenericFxBlockWidget3",
                                      "GenericFxBlockWidget",
                                      "FxGrainsBlock",
                                      "FxChorusBlock",
                                      "FxPhaserBlock",
                                      "DelayFxBlockWidget",
                                      "DualDelayBlock",
                                      "OrbitModule",
                                      "ThreePlusOne",
                                      "FourPlusOne",
                                      "CombBlock",
                                      "ModSysBlock1",
                                      "LfoOffset",
                                      "ModVisBlock",
                                      "RndTrigBlock",
                                      "ModSysCurveBlock",
                                      "ModSysBlock2" };

// Puts the editor's own kit first, then the modules, then dialogs, items and pages. The order test
// compares this whole sequence with the layout, and the build test walks through it.
juce::StringArray all_kits()
{
    juce::StringArray kits { "plugin_ui" };
    kits.addArray (module_kits);
    kits.addArray ({ "FileExistsDialog", "PresetDialog", "SavePresetDialog", "mod_item", "setup_mod_item", "macro_mod_item",
                     "mod_src_exp_page", "mod_src_macro_page", "mod_src_uni_page", "mod_src_cfo_page", "adsr_page",
                     "mod_src_rnd_page", "mod_src_midi_page", "mod_src_kbd_page", "mod_src_fun_page", "sequencer_widget" });
    return kits;
}

/** What each kit's owner registers before the build, besides the root (named layouts and
    existing ids alike). */
const std::map<juce::String, juce::StringArray> contract {
    { "plugin_ui", { "ogl_master",     "main_rows",     "patch_layout",      "plugin_logo",       "fav_icon",
                     "bit8",           "phi",           "visualizer",        "mouse_overlay",     "wt_lock",
                     "wt_wave_drag",   "record_toggle", "sequencer_widget",  "fx1_strip",         "voice_indicator",
                     "clip_ind",       "level_meter_L", "level_meter_R",     "main_adsr_display", "main_adsr_burger",
                     "wave_drag",      "mpe_display",   "mpe_display_curve", "tooltips",          "user_message",
                     "corner_resizer", "dests" } },
    { "ModalFilterBlockWidget", { "prev", "next" } },
    { "ResoBlockWid", { "prev", "next" } },
    { "RouteBlockWidget", { "route_1", "route_2" } },
    { "LoopholeWidget", { "matrix" } },
    { "ModVisBlock", { "Visu" } },
    { "ModSysCurveBlock", { "curve_display" } },
    { "PresetDialog", { "preset_slot_0", "preset_slot_1", "preset_slot_2", "preset_slot_3", "preset_fav", "preset_table" } },
    { "SavePresetDialog", { "new_name", "tags0", "tags1" } },
    { "mod_item", { "buttons", "svl", "remove_btn", "ATV", "label", "value" } },
    { "setup_mod_item", { "svl", "ATV", "label", "value" } },
    { "macro_mod_item", { "svl", "ATV", "label", "value" } },
    { "mod_src_exp_page", { "curve_edit" } },
    { "mod_src_macro_page", { "curve_edit", "blockchain" } },
    { "mod_src_uni_page", { "cfo_page", "env_page", "rnd_page", "mid_page", "kbd_page", "fun_page" } },
    { "mod_src_cfo_page", { "mseg" } },
    { "adsr_page", { "adsr_display", "burger" } },
    { "mod_src_midi_page", { "curve_edit" } },
    { "mod_src_kbd_page", { "curve_edit" } },
    { "mod_src_fun_page", { "curve_edit" } },
    { "sequencer_widget",
      { "sequencer_step_modifier_pitch", "sequencer_step_size_probability", "sequencer_step_size_pitch",
        "sequencer_step_size_velocity", "sequencer_step_size_duration" } },
};

/** The editor's reader with the editor's button kinds, made as stand-ins. */
struct EmbeddedLayout : KitFixture
{
    EmbeddedLayout()
    {
        for (auto* kind : { "Atv",     "Burger",  "Power",    "SqrPowerBtn", "RoundedBtn", "RemoveBtn", "PauseBtn",
                            "PrevBtn", "NextBtn", "PointBtn", "CircleBtn",   "Gear",       "Refresh",   "Reload",
                            "Reset",   "Dice",    "Next",     "Prev",        "Link",       "vosk_logo" })
            reader().register_widget (kind, [this] { return new Box (editor.get()); });
    }

    // Returns a kit that is ready to build but not yet built. The ids go in first because
    // build_kit has to find them when a line names them; the caller then passes the kit to the
    // reader.
    std::unique_ptr<UiKit> owner_kit (const juce::String& id)
    {
        auto kit = make_kit (id);

        // A kit without an entry, such as DryWetBlock, gets nothing beyond what make_kit put
        // there.
        if (auto it = contract.find (id); it != contract.end())
            for (const auto& registered : it->second)
                kit->add_component (registered, new Box (editor.get()), true);

        return kit;
    }
};

TEST_F (EmbeddedLayout, ReadsWithoutAnIndentationErrorAndDefinesTheKitsInOrder)
{
    bool clean = false;
    const auto lines = read_embedded (clean);
    EXPECT_TRUE (clean);
    EXPECT_EQ (log.count_containing ("ERROR: while parsing dynamic layout"), 0);

    juce::StringArray defined;
    // A definition such as "_ NL=GenericBlockWidget_1 S=0.04" splits into "_", "NL", "=",
    // "GenericBlockWidget_1", "S", "=" and "0.04", which puts the kit's name at index 3.
    for (const auto& line : lines)
        if (line.tokens[0] == "_" && line.tokens[1] == "NL")
            defined.add (line.tokens[3]);

    EXPECT_EQ (defined, all_kits());
    // The fixture's reader must hold as many lines as this fresh parse, which ties the other
    // tests, working on reader().lines, to the same text.
    EXPECT_EQ (reader().lines.size(), lines.size());
}

TEST_F (EmbeddedLayout, EveryKitBuildsAgainstOwnersThatRegisterTheContract)
{
    // Each kit is built on its own with fresh owner components. The log gathers over the whole
    // loop, so the counts below cover all the kits together.
    for (const auto& id : all_kits())
    {
        auto kit = owner_kit (id);
        reader().build_kit (*kit);
    }

    EXPECT_EQ (log.count_containing ("Cant parse"), 0);
    EXPECT_EQ (log.count_containing (" failed"), 0);
    EXPECT_EQ (log.count_containing ("Did not found definition"), 0);
    EXPECT_EQ (log.count_containing ("ERROR: the widget"), 0);
}

TEST_F (EmbeddedLayout, TheEditorsKitEndsAtTheFirstModuleKitWithItsRatioAndNoDebugFlag)
{
    const auto& lines = reader().lines;
    int definition = -1, next = -1;

    // Finds the first two definitions in one pass. The conditional picks the variable to assign:
    // with definitions at 0 and 40, the first hit goes to definition, the second to next, and the
    // loop then stops.
    for (int i = 0; i < lines.size() && next < 0; ++i)
        if (lines[i].tokens[0] == "_" && lines[i].tokens[1] == "NL")
            (definition < 0 ? definition : next) = i;

    // These two must stop the test, because both values are used as indexes straight after.
    ASSERT_GE (definition, 0);
    ASSERT_GT (next, definition);
    EXPECT_EQ (lines[definition].tokens[3], "plugin_ui");
    EXPECT_EQ (lines[next].text, "_ NL=GenericBlockWidget_1 S=0.04");

    // Both flags are global and are raised on purpose, so that finding them false afterwards shows
    // the build lowered them and not that they were never set.
    FLAG_OUTER_RECT = FLAG_INNER_RECT = true;
    auto kit = owner_kit ("plugin_ui");
    reader().build_kit (*kit);

    EXPECT_FLOAT_EQ (kit->aspect_ratio, 1.35f);
    EXPECT_FALSE (FLAG_OUTER_RECT);
    EXPECT_FALSE (FLAG_INNER_RECT);
    // The nesting runs from plugin_ui to ogl_master to main_rows. The last two are registered by
    // the owner, so this also shows that the layout gives existing components a new parent.
    EXPECT_EQ (kit->get_component ("ogl_master")->getParentComponent(), kit->get_component ("plugin_ui"));
    EXPECT_EQ (kit->get_component ("main_rows")->getParentComponent(), kit->get_component ("ogl_master"));
}

TEST_F (EmbeddedLayout, TheSequencerHoldsSixteenStepsPerLaneWithTheirNumbers)
{
    auto kit = owner_kit ("sequencer_widget");
    reader().build_kit (*kit);

    // The step number goes after each prefix but before the suffix. For step 3 of the second lane
    // that makes "seq_step_3_prob_lo", "slider_mod_probability_step_3" and "seq_prob3".
    struct LaneIds
    {
        const char* layout_suffix;
        const char* widget_prefix;
        const char* param_prefix;
    };
    // The sequencer widget finds its per-step widgets by these patterns.
    const LaneIds lanes[] = { { "_lo", "tb_mod_state_step_", "seq_on" },
                              { "_prob_lo", "slider_mod_probability_step_", "seq_prob" },
                              { "_velocity_lo", "slider_mod_velocity_step_", "seq_velo" },
                              { "_duration_lo", "slider_mod_duration_step_", "seq_dura" } };

    for (int step = 1; step <= 16; ++step)
    {
        // The number is written without padding, so the first step is "1" and not "01"; the ids
        // depend on that.
        const juce::String n (step);

        for (const auto& lane : lanes)
        {
            EXPECT_NE (kit->get_component ("seq_step_" + n + lane.layout_suffix), nullptr) << lane.layout_suffix << step;

            auto* widget = layoutable (*kit, lane.widget_prefix + n);
            // A missing widget or a missing parameter ends the test here, since the next lines
            // dereference first the widget and then the stored value.
            ASSERT_NE (widget, nullptr) << lane.widget_prefix << step;
            ASSERT_TRUE (widget->string_params.contains ("sync_to"));
            EXPECT_EQ (*widget->string_params["sync_to"], lane.param_prefix + n);
        }

        // The pitch lane stands apart from the table: its layout id follows another pattern, and
        // just its presence is checked, not a sync_to.
        EXPECT_NE (kit->get_component ("seq_mod_pitch_step_" + n + "_lo"), nullptr) << step;
        EXPECT_NE (kit->get_component ("slider_mod_pitch_step_" + n), nullptr) << step;
    }

    // Step 17 must be absent, which fixes the upper end of the range, and the literal "$IDX" must
    // be absent, which shows that the placeholder was replaced by numbers.
    EXPECT_EQ (kit->get_component ("seq_step_17_lo"), nullptr);
    EXPECT_EQ (kit->get_component ("seq_step_$IDX_lo"), nullptr);
}

// Expands the SET macros in two ways and compares the text line by line. A difference would mean
// that the result depends on the order of replacement, as when one macro's name occurs within
// another's.
TEST_F (EmbeddedLayout, TheSetMacrosGiveTheSameLinesInTableOrderAndInDefinitionOrder)
{
    int size = 0;
    const char* data = get_named_resource ("Layout_cpp", size);
    juce::MemoryInputStream input (data, (size_t) size, false);
    LayoutReader::Budget budget ({});
    const auto physical = LayoutReader::read_lines (input, budget);
    const auto in_table_order = LayoutReader::expand_set_macros (physical, budget);

    // One macro at a time, in the order of definition: the reader's own substitution with a table
    // of one entry, so only the order differs.
    const auto apply_one = [&budget] (const LayoutLine& set_line, juce::String text) {
        // The reader drops the SET line from its result, so of the two lines passed in, the one at
        // index 0 of the output is the text.
        juce::Array<LayoutLine> two { set_line, LayoutLine { text, {}, 0 } };
        return LayoutReader::expand_set_macros (two, budget)[0].text;
    };

    juce::Array<LayoutLine> macros, in_definition_order;

    for (const auto& line : physical)
    {
        // The blank after SET is part of the test, so a line starting with a longer word is kept
        // as ordinary layout.
        if (! line.text.trimStart().startsWith ("SET "))
        {
            in_definition_order.add (line);
            continue;
        }

        // Four characters are the length of "SET ". For "SET W 0.5" the rest is "W 0.5", the name
        // "W" and the value "0.5". One blank must separate SET from the name, since a second one
        // would make the first token empty.
        const auto rest = line.text.trimStart().substring (4);
        juce::StringArray tokens;
        tokens.addTokens (rest, " \n\r\t", "\"");
        const auto name = tokens[0];
        auto value = rest.fromFirstOccurrenceOf (name, false, false).trim();

        // A value may use macros defined above it. After "SET A 2", the line "SET B A" is stored
        // with the value 2, so B needs no second pass later.
        for (const auto& earlier : macros)
            value = apply_one (earlier, value);

        macros.add (LayoutLine { "SET " + name + " " + value, {}, line.line });
    }

    // Without this the comparison could succeed with no macro found at all, since both sides would
    // then be the untouched text.
    ASSERT_GT (macros.size(), 15);

    // Each macro works on the result of the one before it, so the order of this inner loop is the
    // definition order under test.
    for (auto& line : in_definition_order)
        for (const auto& macro : macros)
            line.text = apply_one (macro, line.text);

    // Equal sizes are required before the loop indexes both arrays with one counter.
    ASSERT_EQ (in_definition_order.size(), in_table_order.size());

    for (int i = 0; i < in_table_order.size(); ++i)
        EXPECT_EQ (in_definition_order[i].text, in_table_order[i].text) << "line " << in_table_order[i].line;
}

//==================================================================================================
bool is_word_char (juce::juce_wchar c)
{
    // The underscore counts as part of a word, so a macro called W does not stand alone in "W_1".
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_';
}

/** Whether the name stands at that index as a word of its own. */
bool stands_alone (const juce::String& text, int at, const juce::String& name)
{
    // The test for index 0 comes first so that no character before the text is read. In "a=W*2"
    // the W at index 2 has "=" and "*" around it and stands alone; in "WIDE" it does not.
    const bool before = at == 0 || ! is_word_char (text[at - 1]);
    const bool after = at + name.length() >= text.length() || ! is_word_char (text[at + name.length()]);
    return before && after;
}

/** The rules the layout text keeps so that it reads as written. */
TEST (EmbeddedLayoutLint, TheTextKeepsItsRules)
{
    const auto text = embedded_text();
    // An empty text would satisfy the loops below without checking anything.
    ASSERT_TRUE (text.isNotEmpty());

    // CR LF line breaks only.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1);

    juce::StringArray physical;
    physical.addLines (text);

    // Names are taken from the raw text, because SET lines are gone once the reader has expanded
    // them.
    juce::StringArray set_names;
    for (const auto& line : physical)
        if (line.trimStart().startsWith ("SET "))
            set_names.add (line.trimStart().substring (4).upToFirstOccurrenceOf (" ", false, false));

    EXPECT_GT (set_names.size(), 15);

    for (int i = 0; i < physical.size(); ++i)
    {
        const auto& line = physical[i];
        const auto where = "line " + std::to_string (i + 1) + ": " + line.toStdString();

        // A comment cuts the line wherever it stands, inside quotes too: comments stand alone.
        for (auto* marker : { "#", "//" })
            if (line.contains (marker))
            {
                // "    // note" passes since nothing but blanks precedes the marker, while "x //
                // note" fails.
                EXPECT_TRUE (line.upToFirstOccurrenceOf (marker, false, false).trim().isEmpty()) << where;
            }

        // Indentation in steps of four blanks.
        const auto indent = line.length() - line.trimStart().length();
        // Trimming removes tabs as well as blanks, and the count below would take a tab for one
        // column, so tabs need a check of their own.
        EXPECT_FALSE (line.substring (0, indent).containsChar ('\t')) << where;
        EXPECT_EQ (indent % 4, 0) << where;

        // A line that uses a SET name has it nowhere inside a longer word (it would be replaced there too).
        if (line.trimStart().startsWith ("SET ") || line.trimStart().startsWith ("//"))
            continue;

        for (const auto& name : set_names)
        {
            bool alone = false, inside = false;

            // The search moves on by one character, so overlapping hits count too. For the name W,
            // "W W_1" sets both flags and fails, while "W_1" by itself sets just inside and
            // passes.
            for (int at = line.indexOf (name); at >= 0; at = line.indexOf (at + 1, name))
                (stands_alone (line, at, name) ? alone : inside) = true;

            EXPECT_FALSE (alone && inside) << name << " in " << where;
        }
    }

    // After reading: only kit definitions and the one ASPECT_RATIO at depth 0, and every attribute a
    // name, "=", value triple after the line's keyword and id.
    test::LogCapture log;
    bool clean = false;
    const auto lines = read_embedded (clean);
    EXPECT_TRUE (clean);
    int ratios = 0;

    for (const auto& line : lines)
    {
        const auto& t = line.tokens;
        const auto where = "line " + std::to_string (line.line) + ": " + line.text.toStdString();

        // The underscore keyword marks depth 0. The ratio line is counted and then left out of the
        // triple check.
        if (t[0] == "_")
        {
            EXPECT_TRUE (t[1] == "NL" || t[1] == "ASPECT_RATIO") << where;
            if (t[1] == "ASPECT_RATIO")
            {
                ++ratios;
                continue;
            }
        }

        // When "=" follows the second token, that token is a keyword with a value, so attributes
        // start at 4; otherwise keyword and id take two places. "_ NL=GenericBlockWidget_1 S=0.04"
        // has seven tokens, which leaves one triple.
        const int start = t[2] == "=" ? 4 : 2;
        EXPECT_EQ ((t.size() - start) % 3, 0) << where;

        // The bound stops before an incomplete triple, whose presence the remainder check above
        // has already reported. An "=" in the name's place reveals a triple that has slipped by
        // one token.
        for (int i = start; i + 2 < t.size(); i += 3)
        {
            EXPECT_EQ (t[i + 1], "=") << where;
            EXPECT_NE (t[i], "=") << where;
        }
    }

    EXPECT_EQ (ratios, 1);
}

} // namespace
} // namespace tessaron
