/*
 * Checks the built-in colour table twice over: as text, and as the registry resolves it after
 * loading. EmbeddedTable splits the text into rows with the registry's own parsers but stores
 * nothing in the registry, so order, repeated names and alias targets stay visible to the tests.
 * The tests of resolved colours go through the registry, which is static state shared by the whole
 * process, so they call clear before loading the table. A change to the table's names has to be
 * matched in table_names, and new or removed direct values in the count of 74.
 */
#include "ui/framework/kit/ColourTestSupport.h"

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/kit/Resources.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tessaron
{
namespace
{

// The names of the embedded table, in the order of its text.
const char* const table_names[] = {
    "shade0", "shade02", "shade05", "shade1", "shade15", "shade2", "shade25", "shade3", "shade4", "shade41", "shade45", "shade5",
    "shade6", "shade7", "shade8", "shade85", "shade9", "invisible", "trans_dark", "trans_light", "not_set_clr", "pink", "rosa",
    "purple", "deep_purple", "lila", "lila2", "lila_soft", "pinky_red", "green", "green2", "may_green", "mint_green",
    "bright_green", "alarm_green", "tuerkis", "orange", "orange_dark", "red", "red_light", "alarm_red", "dialog_red",
    "dialog_orange", "india_yellow", "gold", "bright_yellow", "yellow", "beige", "brown", "blue", "blue2", "blue3", "on_clr",
    "off_clr", "acc_1", "acc_2", "acc_3", "path_clr", "wt_clr", "wt_locked_clr", "top_on", "fil_on", "out_clr", "osc_on",
    "text_disabled", "text_off", "text_normal", "text_on", "text_selected", "text_hovered", "preset_clr", "setup_clr",
    "lb_hoover_clr", "lb_select_clr", "scan_clr_1", "scan_clr_center", "scan_clr_outside", "scan_clr_silent", "tint_clr_0",
    "tint_clr_1", "tint_clr_2", "tint_clr_3", "scan_label_clr", "scale_on", "scale_off", "top_back", "wt_drop_back",
    "top_btn_back", "osc_back", "tab_back", "tab_back_non_sel", "tab_clr", "out_back", "mod_back", "bot_back", "mod_on",
    "mod_src_clr", "mod_diode_clr", "mod_diode_minus", "mod_diode_plus", "mod_tab_ind_on", "mod_tab_ind_off", "main_adsr_clr",
    "macro_clr", "atv_pie_clr", "atv_hoovered", "atv_zero_clr", "atv_disabled_clr", "mod_src_value", "mod_sel", "mod_normal",
    "active_voice_clr", "inactive_voice_clr", "semiactive_voice_clr", "disabled_voice_clr", "wave_drag", "lfo_snap_clr",
    "frame_clr", "edit_frame", "fil_clr", "record_toggle_gray", "pause_toggle_on", "pause_toggle_blink_off",
    "pause_toggle_blink_on", "pause_mod_hdr_back_clr", "dialog_green", "gradient_top", "decomp_cancel", "decomp_progress",
    "swap_clr", "cap_inactive", "save_preset_label", "led_on_clr", "led_shine_clr", "juno_1", "juno_2", "juno_3", "clip_0_clr",
    "clip_1_clr", "clip_2_clr", "burger_normal", "burger_hoovered", "burger_clicked", "empty_filter_slot", "text_search_on",
    "text_search_off", "browse_acc", "tags_acc", "filter_label", "tutorial_clr", "fx_clr", "fx_accent_clr", "block_back",
    "block_acc", "block_left_acc", "block_right_acc", "mod_block_acc", "block_disabled_frame_clr", "block_name", "midi_block_acc",
    "block_switch_off", "block_bar_back", "orbit_shadow", "mod_item_back", "preset_name_alert_frame", "preset_name_alert_info",
    "preset_name_alert_editor", "block_clip_clr", "fav_icon", "fav_icon_off", "hcm_patch_back", "active_tag", "inactive_tag",
    "overwrite", "versionize", "tooltip", "panic", "save_alert", "grayed_out_label", "mseg_line_clr", "mseg_area_clr",
    "mseg_dot_clr", "mseg_crv_dot_clr", "mseg_zero_line_clr", "mseg_snap_line_clr", "mseg_pos_dot_clr", "mseg_retrig_forced_on",
    "save_new_name", "preset_tag_label", "preset_tag_label_frame", "preset_tag_item", "preset_tag_item_selected",
    "preset_tag_item_frame", "preset_tag_item_hoover", "preset_item", "preset_item_selected", "preset_item_hoover",
    "preset_widget_scrollbar", "cable_view_default", "cable_view_line", "cable_view_source", "cable_view_target",
    "cable_view_count", "symb_disabled", "symb_off", "symb_normal", "symb_on", "symb_hoover", "dot_on_clr", "dot_off_clr",
    "choice_on", "slider_back_clr", "slider_selected", "slider_selected_off", "slider_selected_text", "slider_normal_text",
    "bar_slider_val", "bar_slider_back", "bar_slider_grab", "iris_pos_ring_clr", "remove_cross_active", "remove_cross_hoovered",
    "remove_cross_clicked", "sel_indicator_default", "slider_sel_indicator", "mod_sel_indicator", "panel_back_clr",
    "resize_grab_light", "resize_grab_dark", "popup_back_clr", "popup_back_highlighted", "popup_text_normal",
    "popup_text_highlighted", "popup_tick_clr", "popup_tick_inactive", "popup_tick_off", "popup_header", "popup_header_line",
    "popup_img_sel_frame", "popup_frame_clr", "alert_icon_clr", "table_arrow", "seq_step_clr_on", "seq_step_clr_off",
    "seq_gate_bar_clr_off", "seq_gate_bar_clr_on", "seq_gate_grab_clr_off", "seq_gate_grab_clr_on", "seq_prob_clr_off",
    "seq_prob_clr_on", "seq_prob_grab_clr_off", "seq_prob_grab_clr_on", "seq_vel_grab_clr_off", "seq_vel_grab_clr_on",
    "seq_vel_orb_clr_on", "seq_vel_orb_clr_off", "seq_vel_orb_diff_clr_on", "seq_vel_orb_diff_clr_off", "seq_step_crt_on_clr",
    "seq_step_crt_off_clr", "seq_step_back_clr", "seq_step_frame_clr", "seq_step_trans_bar_clr", "seq_step_bar_back_active",
    "seq_step_bar_back_inactive", "seq_step_bar_active", "seq_step_bar_inactive", "seq_step_grab_active",
    "seq_step_grab_inactive",
    // The high-contrast forms that keep the design legible in that mode.
    "hcm_top_back", "hcm_osc_back", "hcm_out_back", "hcm_mod_back", "hcm_bot_back", "hcm_tab_back", "hcm_tab_back_non_sel",
    "hcm_block_back", "hcm_block_switch_off", "hcm_mod_item_back", "hcm_popup_back_clr", "hcm_text_disabled", "hcm_text_off",
    "hcm_text_normal", "hcm_text_hovered", "hcm_tab_clr", "hcm_grayed_out_label", "hcm_symb_disabled", "hcm_symb_off",
    "hcm_symb_normal", "hcm_slider_selected_off", "hcm_popup_text_normal", "hcm_popup_tick_inactive", "hcm_frame_clr",
    "hcm_cap_inactive", "hcm_record_toggle_gray", "hcm_filter_label", "hcm_preset_item", "hcm_inactive_tag", "hcm_fav_icon_off",
    "hcm_scale_off", "hcm_text_search_off", "hcm_empty_filter_slot", "hcm_atv_zero_clr", "hcm_seq_step_crt_off_clr",
    "hcm_seq_step_bar_inactive"
};

// One row of the table, which is either a direct colour or a reference to another name. While
// is_argb is true the alias stays empty; otherwise the alias holds the right-hand name and argb is
// not to be read.
struct Definition
{
    juce::String name;
    bool is_argb = false;
    ColourRegistry::ARGB argb = 0;
    juce::String alias;
};

// Reads the text again for each test that needs it. Unlike the registry, which answers by name
// with a finished colour, it keeps the rows as a list, so a test can tell which name a row refers
// to and what stands above it.
struct EmbeddedTable
{
    EmbeddedTable()
    {
        int size = 0;
        // The call fills in size, and the text is taken by that length rather than by a
        // terminator. Without the resource, bytes and definitions both stay empty, which the first
        // test reports before it compares anything.
        const char* data = get_named_resource (ColourRegistry::embedded_table_name, size);

        if (data != nullptr)
            bytes = std::string (data, (size_t) size);

        juce::StringArray lines;
        // Splitting removes the line breaks, so the check for CR LF has to work on bytes and not
        // on these lines.
        lines.addLines (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));

        // The table's own format, read line by line with the registry's parts.
        for (auto line : lines)
        {
            // Comments are cut before the search for '=', so a commented-out row such as "// a =
            // b" becomes empty and is skipped. Both markers end a line: "a = b # c" and "a = b //
            // c" each leave "a = b ". When a marker is absent the line passes through whole.
            line = line.upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf ("//", false, false);

            if (! line.containsChar ('='))
                continue;

            Definition d;
            // Name and right side are split at the first '=', so "on_clr = shade9" gives the name
            // on_clr and hands " = " to neither parser as part of a name.
            d.name = ColourRegistry::parse_identifier (line.upToFirstOccurrenceOf ("=", false, false));
            const auto right = line.fromFirstOccurrenceOf ("=", false, false);
            // The colour reading is tried first and its result decides the kind of row; whatever
            // it rejects is taken as an alias below.
            d.is_argb = ColourRegistry::parse_argb (right, d.argb);

            if (! d.is_argb)
                d.alias = ColourRegistry::parse_identifier (right);

            // Rows are appended without looking for an earlier one of the same name, so a name
            // defined twice appears twice and breaks the comparison with table_names.
            definitions.push_back (d);
        }
    }

    // The unaltered text, kept for the checks on line breaks and on the opening comment.
    std::string bytes;
    std::vector<Definition> definitions;
};

// Pins the layout of the text itself: which names it defines, in what order, and how its lines
// end. The registry is not involved, because a lookup by name would not show order.
TEST (EmbeddedColourTable, HoldsEveryNameOnceInItsOrderWithCrLfLines)
{
    const EmbeddedTable table;
    ASSERT_FALSE (table.bytes.empty());

    std::vector<juce::String> names;
    for (const auto& d : table.definitions)
        names.push_back (d.name);

    // Comparing whole vectors catches a missing, extra, repeated or moved name in one step.
    EXPECT_EQ (names, std::vector<juce::String> (std::begin (table_names), std::end (table_names)));

    // Every line break is CR LF, and the text opens with comment lines.
    for (size_t i = 0; i < table.bytes.size(); ++i)
    {
        if (table.bytes[i] == '\n')
        {
            // The test for i > 0 comes first so that a line feed at the very start fails the
            // assertion instead of indexing before the text.
            ASSERT_TRUE (i > 0 && table.bytes[i - 1] == '\r') << "at byte " << i;
        }
    }

    // With a start position of 0, rfind can match at the beginning or not at all, which makes this
    // a test for a prefix without scanning the text.
    EXPECT_EQ (table.bytes.rfind ("//", 0), 0u);
}

// Walks the rows from top to bottom while seen holds the names above the current one. An alias
// passes if its target is already there: acc_3 may refer to lila_soft because that row comes
// earlier, while a reference further down, or to itself, fails.
TEST (EmbeddedColourTable, AliasesPointUpAndSeventyFourNamesHaveValues)
{
    const EmbeddedTable table;
    // Used as a set: the tests below ask whether a name is present and do not read the stored
    // true.
    std::map<juce::String, bool> seen;
    int with_values = 0;

    for (const auto& d : table.definitions)
    {
        if (d.is_argb)
            ++with_values;
        else
            EXPECT_TRUE (seen.count (d.alias) == 1) << d.name << " = " << d.alias;

        // A high-contrast form stands for a name of the table, except the one the Part's table
        // has without its plain name.
        if (d.name.startsWith ("hcm_") && d.name != "hcm_patch_back")
        {
            // Dropping the four characters of "hcm_" gives the plain name, so hcm_top_back
            // requires top_back in a row above it.
            EXPECT_TRUE (seen.count (d.name.substring (4)) == 1) << d.name;
        }

        // Backs up the exception made above: if patch_back were ever added, hcm_patch_back would
        // no longer need to be left out.
        EXPECT_NE (d.name, "patch_back");
        // The name is entered after the checks; entering it earlier would let a row that refers to
        // itself pass.
        seen[d.name] = true;
    }

    // Counts the rows with direct colours. Replacing a value by an alias of the same colour
    // changes this number even though nothing looks different.
    EXPECT_EQ (with_values, 74);
}

// Compares chosen names in two ways: the colour the registry resolves for them, then the alias
// written in the text. The second part is needed because different targets can share a colour:
// text_on refers to on_clr, and both on_clr and shade9 are 0xFFFFFFFF.
TEST (EmbeddedColourTable, TellingRowsHaveTheirColours)
{
    ColourRegistry::clear();
    // An assertion rather than an expectation, since after a failed load the rows below would fail
    // one by one and hide the cause.
    ASSERT_TRUE (ColourRegistry::parse_embedded_colours());

    const std::pair<const char*, ColourRegistry::ARGB> rows[] = {
        { "shade0", 0xFF000000 },       { "shade02", 0xFF101010 },
        { "shade05", 0xFF1A1A1A },      { "shade1", 0xFF1F1F1F },
        { "shade15", 0xFF232323 },      { "shade2", 0xFF2D2D2D },
        { "shade25", 0xFF303030 },      { "shade3", 0xFF3D3D3D },
        { "shade4", 0xFF535353 },       { "shade41", 0xFF606060 },
        { "shade45", 0xFF707070 },      { "shade5", 0xFF909090 },
        { "shade6", 0xFFB3B3B3 },       { "shade7", 0xFFD3D3D3 },
        { "shade8", 0xFFE3E3E3 },       { "shade85", 0xFFF0F0F0 },
        { "shade9", 0xFFFFFFFF },       { "invisible", 0x00000000 },
        { "trans_dark", 0xC0202020 },   { "trans_light", 0x77FFFFFF },
        { "not_set_clr", 0xFFFF0000 },  { "acc_1", 0xFFFFB076 },
        { "acc_2", 0xFF6CF6E5 },        { "acc_3", 0xFF989FFA },
        { "on_clr", 0xFFFFFFFF },       { "off_clr", 0xFF909090 },
        { "text_on", 0xFFFFFFFF },      { "text_off", 0xFFB3B3B3 },
        { "text_hovered", 0xFFD3D3D3 }, { "orange", 0xFFFF922A },
        { "red", 0xFFC80028 },          { "alarm_red", 0xFFFF0000 },
        { "green", 0xFF59AA68 },        { "panel_back_clr", 0xFF000000 },
        { "tab_back", 0xFF373737 },     { "hcm_patch_back", 0xFF2D2D2D },
    };

    for (const auto& [name, argb] : rows)
        EXPECT_EQ (ColourRegistry::get_or_default (name, 0), argb) << name;

    // The aliases of the telling rows name their targets, not merely their values.
    const EmbeddedTable table;
    // The targets are the names written in the row, one step away and not followed to the end:
    // text_on is listed with on_clr, although on_clr itself leads on to shade9.
    const std::map<juce::String, juce::String> aliases = {
        { "acc_3", "lila_soft" }, { "on_clr", "shade9" },       { "off_clr", "shade5" },        { "text_on", "on_clr" },
        { "text_off", "shade6" }, { "text_hovered", "shade7" }, { "hcm_patch_back", "shade2" },
    };

    // Counts the aliases actually met. Without it, a name missing from the table would simply
    // never be compared.
    int checked = 0;

    for (const auto& d : table.definitions)
    {
        if (aliases.count (d.name) == 1)
        {
            EXPECT_EQ (d.alias, aliases.at (d.name)) << d.name;
            ++checked;
        }
    }

    EXPECT_EQ (checked, (int) aliases.size());
}

// Loads the table a second time with no clear in between, as a reload over existing entries would,
// and expects the same entries and colours as after the first load.
TEST (EmbeddedColourTable, ParsedTwiceItKeepsItsColoursAndCountsTwoGenerations)
{
    ColourRegistry::clear();
    // Read after clear, so whatever clear does to the counter does not enter the difference.
    const int before = ColourRegistry::generation();

    ASSERT_TRUE (ColourRegistry::parse_embedded_colours());
    std::map<juce::String, ColourRegistry::ARGB> first;
    for (const char* name : table_names)
        first[name] = ColourRegistry::get_or_default (name, 0x12345678u);

    ASSERT_TRUE (ColourRegistry::parse_embedded_colours());
    // One load advances the counter by one, however many names it defines, so two loads give
    // before + 2.
    EXPECT_EQ (ColourRegistry::generation(), before + 2);
    // The second load replaces entries instead of adding to them, so the size stays at the number
    // of names.
    EXPECT_EQ (ColourRegistry::size(), (int) std::size (table_names));

    for (const char* name : table_names)
    {
        EXPECT_NE (first[name], 0x12345678u) << name;
        EXPECT_EQ (ColourRegistry::get_or_default (name, 0), first[name]) << name;
    }
}

} // namespace
} // namespace tessaron
