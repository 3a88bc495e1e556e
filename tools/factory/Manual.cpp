// What the user guide takes from the repository beside its own text (docs/manual): the control
// reference made from the shipped layout text (every control with its caption and tooltip, or
// its parameter's description), the module reference made from the modules' parameter tables,
// the lists of the factory content made from its recipes, and the presets its pictures are taken
// of. All written as groff (ms with tbl) for scripts/make-manual.sh.

#include "tools/factory/Content.h"
#include "tools/factory/PresetRecipes.h"
#include "tools/factory/SoundLibrary.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "foundation/files/DataFolders.h"
#include "state/TheState.h"

#include <iostream>
#include <map>
#include <vector>

namespace tessaron::factory
{

namespace
{

/** Text made safe for a groff line: no escapes, no request at its start. */
juce::String roff (juce::String text)
{
    // The backslashes go first: done later, this would also break up the \& added below. Trimming
    // comes before the test, so a dot behind spaces is still found. The text ".5 s" becomes "\&.5
    // s", which groff prints as text and does not take for a request.
    text = text.replace ("\\", "\\e").trim();
    if (text.startsWithChar ('.') || text.startsWithChar ('\''))
        text = "\\&" + text;
    return text;
}

// Finds key="value" in a line. The key must follow a space, so that "text" is not found inside a
// longer key; a caller whose attribute may open the line has to put a space in front.
juce::String quoted_value (const juce::String& line, const juce::String& key)
{
    const auto at = line.indexOf (" " + key + "=\"");
    if (at < 0)
        return {};
    // The 3 stands for the space, the equals sign and the opening quote. In ' text="Cut"' the
    // match is at 0, so the value starts at 0 + 4 + 3 = 7 and its closing quote is at 10.
    const auto from = at + key.length() + 3;
    const auto to = line.indexOfChar (from, '"');
    // A missing closing quote gives -1 and an empty value gives to equal to from; both return an
    // empty string, as a missing key does.
    return to > from ? line.substring (from, to) : juce::String();
}

/** The layout text with its definitions (DEF NAME( $A, $B ) ... END) expanded where they are
    called, so each control stands on a line of its own with its texts. */
juce::StringArray expanded_layout (const juce::StringArray& lines)
{
    struct Def
    {
        juce::StringArray params, body;
    };
    // Filled while the lines are read, so a definition must stand before its first call. A second
    // one of the same name replaces the first for the calls after it.
    std::map<juce::String, Def> defs;
    juce::StringArray out;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i];
        if (line.startsWith ("DEF "))
        {
            Def def;
            const auto name = line.fromFirstOccurrenceOf ("DEF ", false, false).upToFirstOccurrenceOf ("(", false, false).trim();
            def.params.addTokens (line.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false), ",",
                                  {});
            def.params.trim();
            def.params.removeEmptyStrings();
            // Moves the outer loop's index on to the END line, which the outer loop then steps
            // over. The body is kept as written: a call inside it is neither expanded here nor
            // when the body is put out.
            while (++i < lines.size() && ! lines[i].startsWith ("END"))
                def.body.add (lines[i]);
            defs[name] = def;
            continue;
        }

        const auto trimmed = line.trim();
        const auto name = trimmed.upToFirstOccurrenceOf ("(", false, false).trim();
        // Only a call of a name already defined is expanded. Other lines with brackets fall
        // through and are copied unchanged.
        if (trimmed.endsWithChar (')') && trimmed.containsChar ('(') && defs.count (name) > 0)
        {
            juce::StringArray args;
            // The quote character given here keeps a comma inside quotes from splitting an
            // argument. The quotes stay part of the argument, so a body that uses it as text=$T
            // gets a quoted value.
            args.addTokens (trimmed.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false), ",",
                            "\"");
            args.trim();
            const auto& def = defs[name];
            for (auto body : def.body)
            {
                // Longer names first, so $TEXT is not taken for $T followed by EXT.
                juce::StringArray order (def.params);
                std::sort (order.begin(), order.end(),
                           [] (const juce::String& a, const juce::String& b) { return a.length() > b.length(); });
                // Arguments are matched by their place in the definition's list, not in the sorted
                // one. A call with too few arguments puts an empty string in place of the rest.
                for (const auto& p : order)
                    body = body.replace (p, args[def.params.indexOf (p)]);
                // The part before the trimmed text is the call's indentation, which each body line
                // gets in front of its own.
                out.add (line.upToFirstOccurrenceOf (trimmed, false, false) + body);
            }
            continue;
        }
        out.add (line);
    }
    return out;
}

/** The pages and dialogs the reference lists, by their kit in the layout text. */
const std::vector<std::pair<juce::String, juce::String>>& reference_kits()
{
    // The order here is the order of the sections in the reference. The first name must match the
    // layout's NL= line exactly; the second is the heading printed.
    static const std::vector<std::pair<juce::String, juce::String>> kits {
        { "plugin_ui", "The main window" },
        { "sequencer_widget", "The sequencer (SEQ tab)" },
        { "PresetDialog", "The preset browser" },
        { "SavePresetDialog", "The save dialog" },
        { "FileExistsDialog", "The file-exists question" },
        { "mod_src_uni_page", "A universal source's tab" },
        { "mod_src_cfo_page", "The LFO page" },
        { "adsr_page", "The envelope page" },
        { "mod_src_rnd_page", "The random page" },
        { "mod_src_midi_page", "The MIDI page" },
        { "mod_src_kbd_page", "The keyboard page" },
        { "mod_src_fun_page", "The function page" },
        { "mod_src_exp_page", "An expression source's page" },
        { "mod_src_macro_page", "A macro's page" },
    };
    return kits;
}

/** What a control does when its layout line says nothing of it: by its id, else by its kind. */
juce::String kind_default (const juce::String& kind, const juce::String& id)
{
    // Looked up before the kinds, so a single control can have a more exact text: wt_prev speaks
    // of wavetables even where its kind has a general entry.
    static const std::map<juce::String, juce::String> by_id {
        { "patch_burger", "Opens the main menu PRESETS & PACKS: the presets by folder, loading and saving, packs, "
                          "the documents and folders, the interface's size and its drawing." },
        { "patch_random", "Loads a preset of the preset browser's selection at random." },
        { "wt_prev", "Steps to the previous wavetable of its folder." },
        { "wt_next", "Steps to the next wavetable of its folder." },
    };
    if (const auto it = by_id.find (id); it != by_id.end())
        return it->second;

    static const std::map<juce::String, juce::String> defaults {
        { "PrevBtn", "Steps to the previous entry of its list: a preset, a wavetable or a sub-preset." },
        { "NextBtn", "Steps to the next entry of its list: a preset, a wavetable or a sub-preset." },
        { "Dice", "Chooses at random; held down, it goes on choosing." },
        { "Reset", "Sets its section back to the defaults." },
        { "Burger", "Opens the menu of its section: save, load, reset and the presets." },
        { "Power", "Switches the section or module on and off." },
    };
    // An unknown kind gives an empty string, on which control_reference leaves the control out.
    const auto it = defaults.find (kind);
    return it != defaults.end() ? it->second : juce::String();
}

/** The name a user reads for a control that shows no caption of its own: what it looks like or
    what it does, never the layout's id for it. A page's own menu button is its page's menu. */
juce::String uncaptioned_name (const juce::String& id)
{
    static const std::map<juce::String, juce::String> names {
        { "blockchain", "Shaping modules" },
        { "curve_edit", "Curve" },
        { "vosk_logo", "Maker's logo" },
        { "plugin_logo", "Tessaron logo" },
        { "fav_icon", "Heart" },
        { "patch_name", "Preset name" },
        { "author", "Author" },
        { "patch_burger", "Main menu" },
        { "patch_random", "Preset dice" },
        { "patch_prev", "Previous preset" },
        { "patch_next", "Next preset" },
        { "dice", "Randomise dice" },
        { "voice_choice", "Voices" },
        { "wt_prev", "Previous wavetable" },
        { "wt_next", "Next wavetable" },
        { "reload_wt", "Reload wavetable" },
        { "wt_lock", "Wavetable lock" },
        { "wt_wave_drag", "Wavetable drag" },
        { "scale_burger", "Scale menu" },
        { "path_burger", "Path menu" },
        { "record_toggle", "Path recording" },
        { "scan_burger", "Scan menu" },
        { "scan_prev", "Previous scan preset" },
        { "scan_next", "Next scan preset" },
        { "scan_random", "Scan dice" },
        { "scan_reset", "Scan reset" },
        { "fil_burger", "Filter menu" },
        { "fil_prev", "Previous filter preset" },
        { "fil_next", "Next filter preset" },
        { "fil_random", "Filter dice" },
        { "fil_reset", "Filter reset" },
        { "reso_prev", "Previous resonator body" },
        { "reso_next", "Next resonator body" },
        { "fx1_burger", "Effect row menu" },
        { "fx1_prev", "Previous effect row preset" },
        { "fx1_next", "Next effect row preset" },
        { "fx1_random", "Effect row dice" },
        { "EXP_1_atv", "Velocity depth" },
        { "EXP_2_atv", "Wheel depth" },
        { "EXP_3_atv", "Pressure depth" },
        { "MAC_1_atv", "Macro 1 depth" },
        { "MAC_2_atv", "Macro 2 depth" },
        { "MAC_3_atv", "Macro 3 depth" },
        { "MAIN_ADSR_atv", "Envelope depth" },
        { "UNI_1_atv", "Slot 1 depth" },
        { "UNI_2_atv", "Slot 2 depth" },
        { "UNI_3_atv", "Slot 3 depth" },
        { "UNI_4_atv", "Slot 4 depth" },
        { "UNI_5_atv", "Slot 5 depth" },
        { "main_adsr_burger", "Envelope menu" },
        { "setup_burger", "Setup menu" },
        { "setup_name", "Setup name" },
        { "master_pitch", "Master tuning" },
        { "glide_range", "MPE glide range" },
        { "pb_range", "Pitch-bend range" },
        { "seq_burger", "Sequencer menu" },
        { "seq_prev", "Previous sequence" },
        { "seq_next", "Next sequence" },
        { "seq_random", "Sequence dice" },
        { "seq_reset", "Sequencer reset" },
        { "rnd_state", "Step lane dice" },
        { "rnd_pitch", "Pitch lane dice" },
        { "rnd_probability", "Prob lane dice" },
        { "rnd_velocity", "Vel lane dice" },
        { "rnd_duration", "Gate lane dice" },
        { "reset_state", "Step lane reset" },
        { "reset_pitch", "Pitch lane reset" },
        { "reset_probability", "Prob lane reset" },
        { "reset_velocity", "Vel lane reset" },
        { "reset_duration", "Gate lane reset" },
        { "preset", "Preset name" },
        { "dir_burger", "Folder menu" },
        { "directory", "Folder" },
        { "mseg", "Shape editor" },
        { "src_burger", "Source menu" },
    };
    // Matches the bare id only; menus such as seq_burger have names of their own in the table.
    if (id == "burger")
        return "Menu";
    const auto it = names.find (id);
    if (it != names.end())
        return it->second;
    // An id without an entry is still shown, with spaces for its underscores: "foo_bar" gives "foo
    // bar". A new control without a caption needs an entry above to read better than that.
    return id.replace ("_", " ");
}

// Expands the layout first, then takes each kit in two passes: the first collects the controls
// with their texts, the second drops doubles and writes the table rows. The model serves only to
// look up the parameters that controls are tied to.
juce::String control_reference (const juce::File& layout, TheModel& model)
{
    juce::StringArray lines;
    lines.addLines (layout.loadFileAsString());
    lines = expanded_layout (lines);

    // Kinds that are listed even without a tooltip or a parameter, provided some text is found for
    // them. Other kinds need one of the two, and a Label needs a tooltip.
    const juce::StringArray interactive { "Slider",  "Choice",  "TextButton", "TextActionBtn", "TextEditor",
                                          "PrevBtn", "NextBtn", "Dice",       "Reset",         "Burger",
                                          "Power",   "Gear",    "PointBtn",   "Label",         "LED" };
    juce::String text;
    int listed = 0;

    for (const auto& [kit, title] : reference_kits())
    {
        // The kit's line is either its name alone or its name followed by a space and more. Asking
        // for the space keeps a kit from matching another whose name only begins the same way.
        // Without a match the result is -1 and the kit gets no section.
        const int start = lines.indexOf ("NL=" + kit) >= 0 ? lines.indexOf ("NL=" + kit) : [&] {
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].startsWith ("NL=" + kit + " "))
                    return i;
            return -1;
        }();
        if (start < 0)
            continue;

        struct Entry
        {
            juce::String caption, id, does;
        };
        std::vector<Entry> entries;
        juce::StringArray rows;
        juce::StringArray seen;
        // A kit's controls run from the line after its own to the next NL= line or the end of the
        // text.
        for (int i = start + 1; i < lines.size() && ! lines[i].startsWith ("NL="); ++i)
        {
            // The space in front lets quoted_value find an attribute that opens the line.
            const auto line = " " + lines[i].trim();
            if (line.trim().startsWith ("//"))
                continue;
            // The first word holds kind and id: "Slider=cutoff" gives the kind Slider and the id
            // cutoff. A word without an equals sign is all kind, with an empty id.
            const auto head = line.trim().upToFirstOccurrenceOf (" ", false, false);
            const auto kind = head.upToFirstOccurrenceOf ("=", false, false);
            const auto id = head.fromFirstOccurrenceOf ("=", false, false);
            const auto tooltip = quoted_value (line, "tooltip");
            const auto sync = quoted_value (line, "sync_to");
            auto caption = quoted_value (line, "text");

            std::shared_ptr<PluginParam> param;
            // A $ in sync_to stands for a number, so the first instance's parameter is looked up,
            // written as 1 and then as 01. The first hit is kept. Without a $ both tries ask for
            // the same id.
            if (sync.isNotEmpty())
                for (const auto* number : { "1", "01" })
                    if (param == nullptr)
                        param = model.param_registry->get_param (sync.replace ("$", number));

            // The texts are tried in turn, from the most particular to the most general: the
            // control's tooltip, its parameter's description, then the default by id or kind.
            juce::String does = tooltip;
            if (does.isEmpty() && param != nullptr)
                does = param->def.description;
            if (does.isEmpty())
                does = kind_default (kind, id);
            // Left out are controls with no text at all, labels without a tooltip (even when tied
            // to a parameter), and kinds outside the list above that have neither a tooltip nor a
            // sync_to.
            if (does.isEmpty() || (kind == "Label" && tooltip.isEmpty())
                || (! interactive.contains (kind) && tooltip.isEmpty() && sync.isEmpty()))
                continue;

            // Comes after the test, as a caption does not decide whether a control is listed. One
            // that is still empty here marks the entry for the merging below.
            if (caption.isEmpty() && param != nullptr)
                caption = param->def.name;
            // The kind stands in for a missing id, so that uncaptioned_name has something to work
            // from.
            entries.push_back ({ caption, id.isNotEmpty() ? id : kind, does });
        }

        // A control without a caption of its own (a click area over a section's title) that does
        // what a captioned one does is that control's: listed once, under the caption a user reads.
        juce::StringArray captioned_does;
        // Collected over the whole kit before any row is made, so a captioned control further down
        // also covers an uncaptioned one above it.
        for (const auto& e : entries)
            if (e.caption.isNotEmpty())
                captioned_does.add (e.does);
        for (const auto& e : entries)
        {
            if (e.caption.isEmpty() && captioned_does.contains (e.does))
                continue;
            const auto caption = e.caption.isNotEmpty() ? e.caption : uncaptioned_name (e.id);
            const auto row = caption.toUpperCase() + "\t" + e.does;
            // Compares caption and text together: two controls of the same caption that do
            // different things both keep their rows.
            if (seen.contains (row))
                continue;
            seen.add (row);
            // T{ and T} enclose a cell that tbl may break over several lines, which the long texts
            // need. T} has to stand at the start of its line, with the tab to the next cell right
            // after it.
            rows.add ("T{\n" + roff (caption.toUpperCase()) + "\nT}\tT{\n" + roff (e.does) + "\nT}");
        }

        if (rows.isEmpty())
            continue;
        listed += rows.size();
        // .ne starts a new page unless eight lines are left, so a heading is not parted from its
        // table. The first column is 1.6 inches wide and the x column takes the rest of the line.
        text << ".ne 8v\n.SH 2\n" << roff (title) << "\n.PP\n.TS\nlw(1.6i) lx.\n_\n";
        text << "\\fBControl\\fR\t\\fBWhat it does\\fR\n_\n" << rows.joinIntoString ("\n") << "\n_\n.TE\n";
    }

    std::cerr << "manual: " << listed << " controls\n";
    return text;
}

// Works from the modules' definitions alone and, unlike describe, does not look up the parameters
// made from them, so a definition without one is listed too.
juce::String module_reference (TheModel& model)
{
    juce::String text;
    for (const auto& block : first_instances (model))
    {
        text << ".ne 8v\n.SH 2\n"
             << roff (block->name) << "\n.PP\n"
             << roff (block->description) << "\n.TS\nlw(1.1i) lw(1.7i) lx.\n_\n"
             << "\\fBDial\\fR\t\\fBRange\\fR\t\\fBWhat it does\\fR\n_\n";
        for (const auto& spec : block->get_param_defs())
        {
            juce::String range;
            // A definition with choices lists them in place of a range. The others show lowest and
            // highest value, with the unit only where there is one, so no space is left hanging.
            if (! spec.choices.isEmpty())
                range = spec.choices.joinIntoString (", ");
            else
                range = juce::String (spec.min) + " to " + juce::String (spec.max)
                      + (spec.unit.isNotEmpty() ? " " + spec.unit : juce::String());
            // A dial without a description still gets a sentence from its name: "Mix" gives "The
            // mix of the module."
            const auto does = spec.description.isNotEmpty() ? spec.description
                                                            : "The " + spec.name.toLowerCase() + " of the module.";
            text << "T{\n"
                 << roff (spec.name.toUpperCase()) << "\nT}\tT{\n"
                 << roff (range) << "\nT}\tT{\n"
                 << roff (does) << "\nT}\n";
        }
        text << "_\n.TE\n";
    }
    return text;
}

/** The names a recipe gives, header by header: the factory content's lists. */
juce::String content_lists (const juce::File& recipes, TheModel& model)
{
    // Module kinds by the names the row shows, not their type ids.
    std::map<juce::String, juce::String> kind_names;
    for (const auto& block : first_instances (model))
        kind_names[block->type_id] = block->name;

    struct List
    {
        const char* file;
        const char* intro;
    };
    // Sections appear in this order. The file names are looked up in the recipes folder; a file
    // that cannot be read leaves its heading with nothing under it.
    const List lists[] = {
        { "module_presets.txt", "Module presets, by module kind" },
        { "section_presets.txt", "Section presets, by section" },
        { "lfo_presets.txt", "LFO presets, by kind" },
        { "control_sub_presets.txt", "Main envelope presets" },
        { "setups.txt", "Setups" },
    };

    juce::String text;
    for (const auto& list : lists)
    {
        text << ".ne 8v\n.SH 2\n" << list.intro << "\n";
        juce::StringArray lines;
        lines.addLines (recipes.getChildFile (list.file).loadFileAsString());
        juce::String header;
        juce::StringArray names;
        // Writes the names gathered so far under the current header and empties the list for the
        // next. A header without names leaves no entry.
        const auto flush = [&] {
            if (! names.isEmpty())
                text << ".IP \"" << roff (header) << "\"\n" << roff (names.joinIntoString (", ")) << "\n";
            names.clear();
        };
        // A name is a line that starts in the first column and holds a colon: "Warm: ..." adds
        // WARM. Indented lines belong to the recipe above them and are passed over, as is all text
        // after a #.
        for (const auto& raw : lines)
        {
            const auto line = raw.upToFirstOccurrenceOf ("#", false, false);
            if (line.trim().startsWithChar ('['))
            {
                // Must come before the header changes, or the names gathered would be printed
                // under the next one.
                flush();
                header = line.trim().removeCharacters ("[]");
                // Only headers that are type ids are exchanged for the module's shown name;
                // sections and LFO kinds keep the header as written.
                if (kind_names.count (header) > 0)
                    header = kind_names[header];
            }
            else if (! line.startsWithChar (' ') && line.containsChar (':'))
                names.add (line.upToFirstOccurrenceOf (":", false, false).trim().toUpperCase());
        }
        // The last header has no other after it to set off the writing of its names.
        flush();
    }
    return text;
}

/** The factory sounds, from the recipes they are made of: each designer's presets with their
    tags, the tutorials with what each is set up to show, the wavetables by family and the
    resonator bodies. */
juce::String sound_chapter (const juce::File& recipe_folder)
{
    const auto files = recipe_files (recipe_folder);
    std::vector<Recipe> recipes;
    juce::String error;
    // On a recipe error the message is printed and the chapter is returned empty, with no partial
    // text.
    if (! read_recipes (files, recipes, error))
    {
        std::cerr << "tessaron-factory: " << error << "\n";
        return {};
    }

    // A designer's file opens with its own words on its sounds ("Presets by NAME: what they
    // are"); the comment just above a tutorial's header says what it shows.
    std::map<juce::String, juce::String> folder_intro;
    // Keyed by the tutorial's name alone, the part after the slash in its header, which is looked
    // up later by the recipe's name.
    std::map<juce::String, juce::String> tutorial_note;
    // Goes through the files a second time as plain text, since the words wanted here stand in
    // their comments.
    for (const auto& file : files)
    {
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());

        if (lines[0].startsWith ("# Presets by ") && lines[0].containsChar (':'))
        {
            auto what = lines[0].fromFirstOccurrenceOf (":", false, false).trim();
            // The introduction runs on over the following lines as long as they start with #,
            // joined by spaces; the first other line, even a blank one, ends it.
            for (int i = 1; i < lines.size() && lines[i].startsWithChar ('#'); ++i)
                what << " " << lines[i].substring (1).trim();
            const auto designer =
                lines[0].fromFirstOccurrenceOf ("# Presets by ", false, false).upToFirstOccurrenceOf (":", false, false).trim();
            // The designer's name is the key and is later looked up by folder, so the two must be
            // spelt alike for the words to be printed. The words follow a colon in the file, hence
            // the capital given to the first letter.
            folder_intro[designer] = what.substring (0, 1).toUpperCase() + what.substring (1);
        }

        // Holds the comment lines met since the last line of content. Blank lines do not end it,
        // so a comment may stand apart from its header.
        juce::StringArray comment;
        for (const auto& raw : lines)
        {
            const auto line = raw.trim();
            if (line.startsWithChar ('#'))
            {
                comment.add (line.substring (1).trim());
                continue;
            }
            // The brackets go first, then everything up to the last slash: "[TUTORIALS/Filter]"
            // gives the key "Filter".
            if (line.startsWith ("[TUTORIALS/") && ! comment.isEmpty())
                tutorial_note[line.removeCharacters ("[]").fromLastOccurrenceOf ("/", false, false)] = comment.joinIntoString (
                    " ");
            // Any line of content ends the comment, the header itself included, so a note cannot
            // pass to a later tutorial.
            if (line.isNotEmpty())
                comment.clear();
        }
    }

    // Splits the tags between the table's two columns: those in this list are types, all others
    // timbres. type_of takes the first that matches, so a second type tag shows in neither column;
    // a preset without one has an empty cell.
    static const juce::StringArray types { "BASS", "LEAD", "PAD", "KEYS", "ARP/SEQ", "PERC", "FX", "DRONE" };
    const auto type_of = [] (const Recipe& r) {
        for (const auto& tag : r.tags)
            if (types.contains (tag))
                return tag;
        return juce::String();
    };
    const auto timbres_of = [] (const Recipe& r) {
        juce::StringArray timbres;
        for (const auto& tag : r.tags)
            if (! types.contains (tag))
                timbres.add (tag);
        return timbres.joinIntoString (", ");
    };

    juce::String text;
    // Folders are kept in the order in which the recipes first name them, which becomes the order
    // of the sections.
    juce::StringArray folders;
    for (const auto& r : recipes)
        if (r.root == "FACTORY" && ! folders.contains (r.folder))
            folders.add (r.folder);

    for (const auto& folder : folders)
    {
        // Counted ahead of the rows because the number stands in the heading.
        int count = 0;
        for (const auto& r : recipes)
            count += r.root == "FACTORY" && r.folder == folder ? 1 : 0;
        text << ".ne 8v\n.SH 2\n" << roff (folder) << " (" << count << " presets)\n.PP\n";
        if (const auto it = folder_intro.find (folder); it != folder_intro.end())
            text << roff (it->second) << "\n";
        text << ".TS\nlw(2.0i) lw(0.9i) lx.\n_\n\\fBPreset\\fR\t\\fBTYPE\\fR\t\\fBTIMBRE\\fR\n_\n";
        // These cells are plain, without T{ and T}, so each preset is a single line of the table
        // source and its tabs part the columns.
        for (const auto& r : recipes)
            if (r.root == "FACTORY" && r.folder == folder)
                text << roff (r.name) << "\t" << roff (type_of (r)) << "\t" << roff (timbres_of (r)) << "\n";
        text << "_\n.TE\n";
    }

    text << ".ne 8v\n.SH 2\nThe tutorials\n.PP\nThe folder TUTORIALS holds one preset for each main area of the instrument, "
            "each named for the one or two controls that make its area plain: hold a note and turn them.\n";
    for (const auto& r : recipes)
        if (r.root == "TUTORIALS")
        {
            text << ".IP \"" << roff (r.name) << "\" 4\n";
            // A tutorial without a comment above its header shows its tags instead, so its entry
            // is not left bare.
            const auto it = tutorial_note.find (r.name);
            text << roff (it != tutorial_note.end() ? it->second : r.tags.joinIntoString (", ")) << "\n";
        }

    text << ".ne 8v\n.SH 2\nThe wavetables\n.PP\nThe wavetable menu holds the factory tables in families, one sub-menu each. "
            "Every table morphs from its first frame to its last, so that a scan through it is a journey; the number "
            "after a name is the table's count of frames.\n";
    // The recipes are a flat list. The families are gathered first, by first appearance, and then
    // each collects its tables, so a family whose tables are scattered still gets one entry.
    juce::StringArray families;
    for (const auto& w : wavetable_recipes())
        if (! families.contains (w.family))
            families.add (w.family);
    for (const auto& family : families)
    {
        juce::StringArray names;
        for (const auto& w : wavetable_recipes())
            if (family == w.family)
                names.add (juce::String (w.name) + " (" + juce::String (w.frames) + ")");
        text << ".IP \"" << roff (family) << "\" 4\n" << roff (names.joinIntoString (", ")) << "\n";
    }

    text << ".ne 8v\n.SH 2\nThe resonator bodies\n.PP\nThe resonator's menu lists the factory bodies. Each is the recording "
            "of a body's own modes, struck (every mode rings down from the hit) or bowed (the modes rise and sustain, "
            "then ring out); the resonator finds those modes in it and lets the voice play them.\n"
            ".TS\nlw(2.4i) l r.\n_\n\\fBBody\\fR\t\\fBPlayed\\fR\t\\fBFirst mode\\fR\n_\n";
    for (const auto& body : resonator_recipes())
        text << roff (juce::String (body.name).toUpperCase()) << "\t"
             << (body.excitation == ResonatorRecipe::Excitation::struck ? "struck" : "bowed") << "\t"
             << juce::String (body.fundamental_hz, 0) << " Hz\n";
    text << "_\n.TE\n";

    std::cerr << "manual: " << recipes.size() << " factory sounds\n";
    return text;
}

/** The presets the guide's pictures show: the start patch with the universal sources of each
    kind, and the effect row with every module kind, five to a row. */
int write_manual_presets (TheModel& model, const juce::File& start_patch, const juce::File& folder)
{
    folder.createDirectory();
    int failures = 0;
    // Each picture's preset starts from the start patch loaded anew, so changes made for one do
    // not reach the next. A failed load is counted and skips only that preset; the others are
    // still tried.
    const auto save = [&] (const juce::String& name, const std::function<void()>& change) {
        if (! model.state->set_plugin_state_from_file (start_patch, {}))
        {
            std::cerr << "tessaron-factory: cannot read " << start_patch.getFullPathName() << "\n";
            ++failures;
            return;
        }
        change();
        if (! model.state->save_to_file (folder.getChildFile (name + preset_file_extension)))
            ++failures;
    };
    // Takes the value in the parameter's own units, not 0 to 1. An id the registry does not know
    // is passed over without a message and does not count as a failure.
    const auto set = [&] (const juce::String& id, float plain) {
        if (auto p = model.param_registry->get_param (id))
            p->set_value (plain);
    };

    // Gives the five sources the types 0 to 4, one each. Type 5 has no source left in this patch
    // and gets the next preset to itself.
    save ("sources", [&] {
        for (int n = 1; n <= 5; ++n)
            set ("uni" + juce::String (n) + "_type", (float) (n - 1));
    });
    save ("function", [&] { set ("uni1_type", 5.0f); });

    // Taken once, before the rows are made; the shared pointers keep the blocks alive while the
    // strip is emptied and filled again.
    const auto blocks = first_instances (model);
    // Row n starts at block n * 5, so 12 kinds make modules_1 and modules_2 with five each and
    // modules_3 with two. Without blocks no file is written.
    for (size_t row = 0; row * 5 < blocks.size(); ++row)
        save ("modules_" + juce::String ((int) row + 1), [&] {
            // The start patch brings its own modules, which would otherwise stand in front of the
            // row's five.
            model.fx_strip->remove_all_modules();
            for (size_t i = row * 5; i < std::min (blocks.size(), row * 5 + 5); ++i)
                model.fx_strip->add_module (*blocks[i]);
            // Set outright, so the row is on whatever the start patch holds.
            set ("fx1_on", 1.0f);
        });

    std::cout << "manual presets in " << folder.getFullPathName() << "\n";
    return failures == 0 ? 0 : 1;
}

} // namespace

int write_manual_sources (TheModel& model, const juce::File& root, const juce::File& folder)
{
    folder.createDirectory();
    // Gives 0 or 1 so that the results can be added up. Line ends are written as a bare newline on
    // every platform.
    const auto write = [&] (const juce::String& name, const juce::String& text) {
        return folder.getChildFile (name).replaceWithText (text, false, false, "\n") ? 0 : 1;
    };
    // A failed write does not stop the others; the sum decides the exit code at the end.
    int failures = 0;
    failures += write ("controls.ms", control_reference (root.getChildFile ("resources/ui/Layout.cpp"), model));
    failures += write ("modules.ms", module_reference (model));
    failures += write ("content.ms", content_lists (root.getChildFile ("resources/recipes"), model));
    failures += write ("sounds.ms", sound_chapter (root.getChildFile ("tools/factory/recipes")));
    // Kept last because it loads the start patch into the model and refills its effect strip,
    // while the texts above only read from the model.
    failures +=
        write_manual_presets (model, root.getChildFile ("resources/factory/FACTORY/Quorvale Sound Design/RANDOM ROLLER.tessaron"),
                              folder.getChildFile ("presets"));
    return failures == 0 ? 0 : 1;
}

} // namespace tessaron::factory

namespace tessaron::factory
{

// Packs the pixels first, because the image object has to state their packed length, then builds
// the whole document in memory, noting where each object begins for the table at the end. The file
// is written only once all of it is complete.
int write_picture_pdf (const juce::File& png, const juce::File& pdf)
{
    const auto image = juce::ImageFileFormat::loadFrom (png);
    if (! image.isValid())
    {
        std::cerr << "tessaron-factory: no picture in " << png.getFullPathName() << "\n";
        return 1;
    }

    const int w = image.getWidth(), h = image.getHeight();
    juce::MemoryBlock pixels;
    {
        // The streams live in a block of their own. At its end the compressor goes first and
        // writes out its last bytes, then the memory stream trims the block to what was written.
        // Before that, the size of pixels is not the length of the data.
        juce::MemoryOutputStream raw (pixels, false);
        // Writes the zlib form by default, which is what FlateDecode names in the image object; a
        // gzip header here would make the picture unreadable.
        juce::GZIPCompressorOutputStream zipped (raw, 9);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        // One line of the picture as red, green and blue bytes without padding, as 8-bit DeviceRGB
        // expects: 640 pixels take 1920 bytes. It is used again for each line. Transparency is not
        // carried over.
        std::vector<juce::uint8> row ((size_t) w * 3);
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const auto c = data.getPixelColour (x, y);
                row[(size_t) x * 3] = c.getRed();
                row[(size_t) x * 3 + 1] = c.getGreen();
                row[(size_t) x * 3 + 2] = c.getBlue();
            }
            zipped.write (row.data(), row.size());
        }
    }

    // A plain PDF 1.4 of one page the size of the picture, in points, with a classic cross
    // reference table: the form every PDF reader, groff's own among them, takes.
    juce::MemoryOutputStream out;
    // Byte position of each object; object n is at index n - 1.
    juce::Array<juce::int64> offsets;
    // The number comes from the count of offsets after adding this one. The references in the
    // bodies, such as 2 0 R, are fixed text, so the calls must stay in the order catalogue, pages,
    // page, content, or they point to the wrong object.
    const auto object = [&] (const juce::String& body) {
        offsets.add (out.getPosition());
        out << juce::String (offsets.size()) << " 0 obj\n" << body << "\nendobj\n";
    };
    // PDF draws an image into a square of one unit; this matrix scales it to w by h points, the
    // same as the page's MediaBox, so it fills the page exactly.
    const auto content = "q " + juce::String (w) + " 0 0 " + juce::String (h) + " 0 0 cm /Im1 Do Q";

    out << "%PDF-1.4\n";
    object ("<< /Type /Catalog /Pages 2 0 R >>");
    object ("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + juce::String (w) + " " + juce::String (h)
            + "] /Resources << /XObject << /Im1 5 0 R >> >> /Contents 4 0 R >>");
    // The length counts only the stream's own bytes, not the line ends around it. The content is
    // plain ASCII, so its characters and bytes are the same number.
    object ("<< /Length " + juce::String (content.length()) + " >>\nstream\n" + content + "\nendstream");
    // Written out by hand because the body of object() is text and this stream is binary. Its
    // offset must be noted all the same, as the fifth.
    offsets.add (out.getPosition());
    out << "5 0 obj\n<< /Type /XObject /Subtype /Image /Width " << w << " /Height " << h
        << " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " << (int) pixels.getSize()
        << " >>\nstream\n";
    out.write (pixels.getData(), pixels.getSize());
    out << "\nendstream\nendobj\n";

    // Taken before the table is written, as startxref has to give the position of the word xref
    // itself.
    const auto xref = out.getPosition();
    // Five objects give six entries, since number 0 is the head of the free list and is always
    // there. The trailer's Size is the same 6.
    out << "xref\n0 " << (offsets.size() + 1) << "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, which is why the offset is filled to ten digits and a
    // space stands before the newline. The first object follows the 9 bytes of the header line, so
    // its entry begins 0000000009.
    for (auto offset : offsets)
        out << juce::String (offset).paddedLeft ('0', 10) << " 00000 n \n";
    out << "trailer\n<< /Size " << (offsets.size() + 1) << " /Root 1 0 R >>\nstartxref\n" << juce::String (xref) << "\n%%EOF\n";

    if (! pdf.replaceWithData (out.getData(), out.getDataSize()))
    {
        std::cerr << "tessaron-factory: cannot write " << pdf.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}

} // namespace tessaron::factory
