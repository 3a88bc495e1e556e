// The design's assets against what the code and the layout text ask for: every colour name they
// use is in the colour table, every resource name they use is carried and decodes, nothing is
// carried that nothing asks for, the icons are white where the code recolours them, the raster
// images are large enough, and the design note's legibility table holds in both colour modes.

#include "ui/DrawnText.h"
#include "ui/pages/EditorPagesFixture.h"
#include "support/BuildPaths.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "blocks/framework/VoiceBlock.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/EmbeddedResourceTable.h"
#include "ui/framework/layout/LayoutReader.h"
#include "ui/framework/kit/ResourceImage.h"
#include "ui/framework/kit/Resources.h"
#include "ui/widgets/buttons/ActionButtons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <typeinfo>

namespace tessaron
{
namespace
{

juce::File repository_root()
{
    return tessaron::test::ui_resource_dir().getParentDirectory().getParentDirectory();
}

/** The program's source files (under src/, or one folder of it), each with its text. */
std::vector<std::pair<juce::String, std::string>> source_texts (const juce::String& folder = {})
{
    std::vector<std::pair<juce::String, std::string>> texts;
    const auto src = folder.isEmpty() ? repository_root().getChildFile ("src") : repository_root().getChildFile ("src/" + folder);

    for (const auto& entry : juce::RangedDirectoryIterator (src, true, "*.cpp;*.h"))
        texts.emplace_back (entry.getFile().getRelativePathFrom (src), entry.getFile().loadFileAsString().toStdString());

    return texts;
}

std::set<std::string> all_matches (const std::string& text, const std::regex& pattern, int group = 1)
{
    std::set<std::string> found;
    for (std::sregex_iterator it (text.begin(), text.end(), pattern), end; it != end; ++it)
        found.insert ((*it)[group].str());
    return found;
}

/** The layout text's lines as the editor reads them: macros expanded, one token list a line. */
juce::Array<LayoutLine> layout_lines (const juce::String& text)
{
    juce::MemoryInputStream input (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    return LayoutReader::read_description (input);
}

juce::String embedded_layout_text()
{
    int size = 0;
    const char* data = get_named_resource ("Layout_cpp", size);
    return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
}

/** Every attribute of a layout line: name and value, the value without its quotes. */
std::vector<std::pair<juce::String, juce::String>> attributes_of (const LayoutLine& line)
{
    std::vector<std::pair<juce::String, juce::String>> found;
    const auto& t = line.tokens;

    // The depth marker comes first; then every attribute stands as name, "=", value.
    for (int i = 2; i + 1 < t.size(); ++i)
        if (t[i] == "=")
            found.emplace_back (t[i - 1], t[i + 1].unquoted());

    return found;
}

/** The names code and layout text ask the colour table for, each with where it was asked. */
struct AskedColours
{
    /** Attribute names whose value is a colour name: those the widgets register for a
        NamedColour ("add_string_param ("frame_clr", &frame_clr.name)"). */
    std::set<std::string> colour_attributes;
    std::map<juce::String, juce::String> names;

    void from_code (const std::vector<std::pair<juce::String, std::string>>& sources)
    {
        static const std::regex attribute (R"re(add_string_param\s*\(\s*"(\w+)"\s*,\s*&[\w.\[\]>-]*\.name\s*\))re");
        for (const auto& [file, text] : sources)
            for (const auto& a : all_matches (text, attribute))
                colour_attributes.insert (a);

        // Where code names a colour: a NamedColour made or initialised with a name, the
        // registry's look-ups, the small "named" helpers over them, and a colour attribute set
        // to a name ("set_widget_param (id, "frame_clr", "shade0")").
        static const std::regex patterns[] = {
            std::regex (R"re(NamedColour\s*(?:\w+\s*(?:\[\s*\d*\s*\]\s*)?)?[({]\s*"(\w+)")re"),
            std::regex (R"re(ColourRegistry::(?:colour|get|get_or_default|get_high_contrast)\s*\(\s*"(\w+)")re"),
            std::regex (R"re(\bnamed\s*\(\s*"(\w+)"\s*\))re"),
            std::regex (R"re(\.name\s*=\s*"(\w+)")re"),
        };
        // Two string literals in a row, the first a colour attribute; each literal may be the
        // second of one pair and the first of the next. A literal that only begins a name
        // ("tint_clr_" + n) is not a name.
        const std::regex attribute_then_value (R"re("(\w+)"\s*,\s*"(\w+)"(?!\s*\+))re");

        for (const auto& [file, text] : sources)
        {
            for (const auto& p : patterns)
                for (const auto& name : all_matches (text, p))
                    names.emplace (name, file);

            // The same with a choice between two names: (..., "frame_clr", on ? "a" : "b").
            static const std::regex attribute_then_choice (R"re("(\w+)"\s*,\s*[^,;"]*\?\s*"(\w+)"\s*:\s*"(\w+)")re");
            for (std::sregex_iterator it (text.begin(), text.end(), attribute_then_choice), end; it != end; ++it)
                if (colour_attributes.count ((*it)[1].str()) == 1)
                    for (int group : { 2, 3 })
                        names.emplace ((*it)[group].str(), file);

            std::smatch m;
            for (auto from = text.cbegin(); std::regex_search (from, text.cend(), m, attribute_then_value); from = m[2].first - 1)
                if (colour_attributes.count (m[1].str()) == 1)
                    names.emplace (m[2].str(), file);
        }
    }

    void from_layout (const juce::Array<LayoutLine>& lines)
    {
        for (const auto& line : lines)
            for (const auto& [attribute, value] : attributes_of (line))
                if (colour_attributes.count (attribute.toStdString()) == 1 && ! value.startsWithChar ('$'))
                    names.emplace (value, "Layout.cpp line " + juce::String (line.line));
    }
};

TEST (DesignAssets, EveryColourNameThatCodeOrLayoutAsksForIsInTheTable)
{
    ColourRegistry::clear();
    ASSERT_TRUE (ColourRegistry::parse_embedded_colours());

    AskedColours asked;
    // Colours are named only by the interface.
    asked.from_code (source_texts ("ui"));
    asked.from_layout (layout_lines (embedded_layout_text()));

    // The scan finds the widgets' colour attributes and the names of the common places.
    for (const char* attribute : { "frame_clr", "back_clr", "text_clr", "on_clr", "sel_clr" })
        EXPECT_EQ (asked.colour_attributes.count (attribute), 1u) << attribute;
    for (const char* name : { "panel_back_clr", "gradient_top", "tab_back_non_sel", "preset_widget_scrollbar", "shade0" })
        EXPECT_EQ (asked.names.count (name), 1u) << name;

    for (const auto& [name, where] : asked.names)
        EXPECT_TRUE (ColourRegistry::contains (name)) << "'" << name << "' asked for in " << where;
}

TEST (DesignAssets, AColourNameMissingFromTheTableIsFound)
{
    ColourRegistry::clear();
    ASSERT_TRUE (ColourRegistry::parse_embedded_colours());

    // A layout text and a source of our own with one undefined name each: the scan reports both.
    AskedColours asked;
    asked.from_code ({ { "Widget.h", R"(NamedColour back { "no_such_back_clr" }; add_string_param ("rim_clr", &rim.name);
                                          set_widget_param ("box", "rim_clr", "rim_" + juce::String (2));
                                          set_widget_param ("box", "rim_clr", on ? "shade3" : "no_such_off_rim");)" } });
    asked.from_layout (layout_lines ("NL=kit\r\n    VL=box rim_clr=\"shade3\" back_clr=\"missing_rim\" tooltip=\"shade3\"\r\n"));

    juce::StringArray undefined;
    for (const auto& [name, where] : asked.names)
        if (! ColourRegistry::contains (name))
            undefined.add (name);

    EXPECT_EQ (undefined.joinIntoString (","), "no_such_back_clr,no_such_off_rim");
    EXPECT_EQ (asked.names.count ("shade3"), 1u);

    // "back_clr" is a colour attribute only where some widget registers it.
    asked.colour_attributes.insert ("back_clr");
    asked.from_layout (layout_lines ("NL=kit\r\n    VL=box back_clr=\"missing_rim\"\r\n"));
    EXPECT_EQ (asked.names.count ("missing_rim"), 1u);
}

/** Resource names the code and the layout text ask for. */
std::map<juce::String, juce::String> asked_resources()
{
    std::map<juce::String, juce::String> asked;
    const std::regex file_name (R"re("(\w+_(?:png|svg|jpg|jpeg))")re");

    for (const auto& [file, text] : source_texts())
        for (const auto& name : all_matches (text, file_name))
            asked.emplace (name, file);

    for (const auto& line : layout_lines (embedded_layout_text()))
        for (const auto& [attribute, value] : attributes_of (line))
            if (std::regex_match (value.toStdString(), std::regex (R"(\w+_(?:png|svg|jpg|jpeg))")))
                asked.emplace (value, "Layout.cpp line " + juce::String (line.line));

    // The texts and faces the framework loads through its own constants.
    for (const char* name : { "Layout_cpp", ColourRegistry::embedded_table_name, UI_FONT_REGULAR, UI_FONT_BOLD })
        asked.emplace (name, "framework");

    return asked;
}

TEST (DesignAssets, EveryResourceAskedForIsCarriedAndDecodesAndNothingElseIsCarried)
{
    const auto asked = asked_resources();
    ASSERT_EQ (asked.count ("trash_png"), 1u);
    ASSERT_EQ (asked.count ("fav_on_svg"), 1u);

    test::LogCapture log;

    for (const auto& [name, where] : asked)
    {
        int size = 0;
        ASSERT_NE (get_named_resource (name.toRawUTF8(), size), nullptr) << name << " asked for in " << where;

        if (name.endsWith ("_svg"))
        {
            EXPECT_NE (load_binary_svg (name), nullptr) << name;
        }
        else if (name.endsWith ("_png") || name.endsWith ("_jpg") || name.endsWith ("_jpeg"))
        {
            EXPECT_TRUE (load_binary_image (name).isValid()) << name;
        }
    }

    for (int i = 0; i < embedded::table_size; ++i)
        EXPECT_EQ (asked.count (embedded::table[i].name), 1u) << embedded::table[i].name << " is carried but nothing asks for it";

    EXPECT_EQ (log.count_containing ("Can't"), 0);
}

TEST (DesignAssets, IconsAreWhiteWhereTheWidgetsRecolourThem)
{
    int icons = 0;

    for (int i = 0; i < embedded::table_size; ++i)
    {
        const juce::String name (embedded::table[i].name);
        if (! name.endsWith ("_svg"))
            continue;

        ++icons;
        auto icon = load_binary_svg (name);
        ASSERT_NE (icon, nullptr) << name;

        // Recoloured as the widgets do it, every drawn pixel must take the new colour: a part
        // in any colour but white would keep its own.
        auto copy = icon->createCopy();
        copy->replaceColour (juce::Colours::white, juce::Colour (0xff00ff00));
        juce::Image image (juce::Image::ARGB, 96, 96, true);
        {
            juce::Graphics g (image);
            copy->drawWithin (g, { 0.0f, 0.0f, 96.0f, 96.0f }, juce::RectanglePlacement::centred, 1.0f);
        }

        int drawn = 0, other = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (p.getAlpha() == 0)
                    continue;
                ++drawn;
                if (p.getRed() > 8 || p.getBlue() > 8)
                    ++other;
            }

        EXPECT_GT (drawn, 200) << name << " draws almost nothing";
        EXPECT_EQ (other, 0) << name << " has parts that are not white";
    }

    EXPECT_GE (icons, 4);
}

TEST (DesignAssets, TheTrashCursorIsTwentyTimesItsCursorSize)
{
    const auto trash = load_binary_image ("trash_png");
    ASSERT_TRUE (trash.isValid());
    // Shown at a twentieth of its pixels: 24 to 40 px, the size of a cursor.
    EXPECT_GE (trash.getWidth(), 20 * 24);
    EXPECT_LE (trash.getWidth(), 20 * 40);
    EXPECT_EQ (trash.getWidth(), trash.getHeight());
}

using EditorImages = test::EditorPages;

TEST_F (EditorImages, NoImageButtonDrawsItsPictureAtMoreThanHalfItsSize)
{
    // At scale 2 every button's picture is drawn at twice its size here: it must not be enlarged.
    int buttons = 0;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if (auto* button = dynamic_cast<ImageActionButton*> (&c); button != nullptr && c.isShowing() && ! c.getBounds().isEmpty())
        {
            ++buttons;
            for (const auto& image : { button->image, button->on_image })
            {
                if (! image.isValid())
                    continue;
                // The button fits its picture into its box, keeping the picture's proportions.
                const auto drawn = std::min ((double) c.getWidth() / image.getWidth(),
                                             (double) c.getHeight() / image.getHeight());
                EXPECT_LE (drawn, 0.5) << typeid (c).name() << " " << c.getWidth() << " x " << c.getHeight()
                                       << " draws a picture of " << image.getWidth() << " x " << image.getHeight();
            }
        }

        for (auto* child : c.getChildren())
            visit (*child);
    };

    visit (*editor);
    EXPECT_GE (buttons, 3);
}

TEST_F (EditorImages, NoPictureALayoutNamesIsDrawnAtMoreThanHalfItsSize)
{
    // The pictures of slider and choice styles: the path mode's choice in the oscillator row, and
    // the ORBIT module's planet dial, shown in the FX tab.
    for (const auto& block : model().fx_strip->chain->instances)
        if (block->name == "ORBIT" && block->instance == 1)
            model().fx_strip->add_module (*block);
    click ("fx1_btn_click");
    test::pump_messages (100);

    const juce::StringArray keys { "image",  "image0", "image1", "image2", "image3",
                                   "image4", "image5", "image6", "file_a", "file_b" };
    std::set<juce::String> seen;

    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if (auto* layoutable = dynamic_cast<Layoutable*> (&c);
            layoutable != nullptr && c.isShowing() && ! c.getBounds().isEmpty())
        {
            for (const auto& key : keys)
            {
                if (! layoutable->string_params.contains (key) || layoutable->string_params[key]->isEmpty())
                    continue;

                const auto name = *layoutable->string_params[key];
                const auto image = load_binary_image (name);
                ASSERT_TRUE (image.isValid()) << name;
                seen.insert (name);
                // A style may stretch its picture over its whole box: neither side may be enlarged at scale 2.
                const auto drawn = std::max ((double) c.getWidth() / image.getWidth(),
                                             (double) c.getHeight() / image.getHeight());
                EXPECT_LE (drawn, 0.5) << name << " on " << typeid (c).name() << " " << c.getWidth() << " x " << c.getHeight();
            }
        }

        for (auto* child : c.getChildren())
            visit (*child);
    };

    visit (*editor);

    for (const char* name : { "one_shot_png", "loop_png", "ping_pong_png", "planet_png" })
        EXPECT_EQ (seen.count (name), 1u) << name;
}

/** One row of the design note's legibility table. */
struct LegibilityRow
{
    juce::String element, state, foreground, background, kind;
};

std::vector<LegibilityRow> legibility_table (const juce::String& note)
{
    std::vector<LegibilityRow> rows;
    const auto table = note.fromFirstOccurrenceOf ("<!-- legibility table: begin -->", false, false)
                           .upToFirstOccurrenceOf ("<!-- legibility table: end -->", false, false);
    juce::StringArray lines;
    lines.addLines (table);

    for (const auto& line : lines)
    {
        if (! line.trim().startsWithChar ('|') || line.contains ("---") || line.contains ("| Foreground |"))
            continue;

        juce::StringArray cells;
        cells.addTokens (line.trim().substring (1, line.trim().length() - 1), "|", {});
        cells.trim();
        if (cells.size() == 5)
            rows.push_back ({ cells[0], cells[1], cells[2], cells[3], cells[4] });
    }

    return rows;
}

/** The contrast ratio of a colour drawn over a background, both over the black window ground. */
double contrast (juce::Colour foreground, juce::Colour background)
{
    const auto ground = juce::Colours::black;
    const auto back = ground.overlaidWith (background);
    const auto front = back.overlaidWith (foreground);
    return test::contrast_ratio (front, back);
}

double needed_ratio (const juce::String& kind)
{
    return kind == "text" ? 4.5 : 3.0;
}

TEST (DesignAssets, ContrastRatiosFollowTheWebFormula)
{
    EXPECT_NEAR (contrast (juce::Colours::white, juce::Colours::black), 21.0, 1e-9);
    EXPECT_NEAR (contrast (juce::Colour (0xff777777), juce::Colours::white), 4.48, 0.01);
    EXPECT_NEAR (contrast (juce::Colour (0xff909090), juce::Colours::black), 6.58, 0.01);
    // A half-transparent white over black is a mid grey.
    EXPECT_NEAR (contrast (juce::Colour (0x80ffffff), juce::Colours::black),
                 contrast (juce::Colour (0xff808080), juce::Colours::black), 0.05);
}

TEST (DesignAssets, TheLegibilityTableHoldsInBothColourModes)
{
    const auto rows = legibility_table (repository_root().getChildFile ("docs/design.md").loadFileAsString());
    ASSERT_GE (rows.size(), 40u);

    ColourRegistry::clear();
    ASSERT_TRUE (ColourRegistry::parse_embedded_colours());

    std::set<juce::String> kinds;

    for (const auto& row : rows)
    {
        SCOPED_TRACE ((row.element + " / " + row.state + ": " + row.foreground + " on " + row.background).toStdString());
        kinds.insert (row.kind);
        ASSERT_TRUE (row.kind == "text" || row.kind == "large" || row.kind == "icon" || row.kind == "disabled") << row.kind;
        ASSERT_TRUE (ColourRegistry::contains (row.foreground));
        ASSERT_TRUE (ColourRegistry::contains (row.background));

        ColourRegistry::set_high_contrast (false);
        const auto normal = contrast (ColourRegistry::colour (row.foreground), ColourRegistry::colour (row.background));
        ColourRegistry::set_high_contrast (true);
        const auto high = contrast (ColourRegistry::colour (row.foreground), ColourRegistry::colour (row.background));
        ColourRegistry::set_high_contrast (false);

        EXPECT_GE (normal, needed_ratio (row.kind));
        EXPECT_GE (high, needed_ratio (row.kind)) << "in high-contrast mode";
        EXPECT_GE (high, normal - 1e-9) << "high-contrast mode makes it less legible";
    }

    EXPECT_EQ (kinds.size(), 4u);
}

TEST (DesignAssets, TheLegibilityTableReaderTakesEachRowAndIgnoresTheRest)
{
    const auto rows = legibility_table ("| a | b | c | d | e |\r\n"
                                        "<!-- legibility table: begin -->\n"
                                        "| Element | State | Foreground | Background | Kind |\n"
                                        "|---|---|---|---|---|\n"
                                        "| label | normal | text_normal | osc_back | text |\n"
                                        "| short | row |\n"
                                        "|  icon  | on | symb_on | mod_back | icon |\r\n"
                                        "<!-- legibility table: end -->\n"
                                        "| x | y | shade0 | shade0 | text |\n");
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (rows[0].foreground, "text_normal");
    EXPECT_EQ (rows[1].element, "icon");
    EXPECT_EQ (rows[1].kind, "icon");
}

} // namespace
} // namespace tessaron
