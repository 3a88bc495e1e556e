/*
 * Tests the preset dialog as a whole, first by behaviour and then by its pixels. The first group
 * fills the user folder with presets of known authors and tags, drives filter lists, table and
 * mouse, and compares the resulting counts and selections. The second group takes snapshots of an
 * editor of fixed size and measures colours in them, comparing pictures from before and after a
 * dialog opens. A timing run over a very large library comes last. In each group the presets have
 * to be on disk before open() is called.
 */
#include "PresetDialogsTestSupport.h"
#include "support/BuildPaths.h"
#include "ui/widgets/WidgetMouse.h"

#include "presets/PresetCollection.h"

#include <iostream>

namespace tessaron
{
namespace
{

using namespace test;

/** An instance whose user folder holds presets by two authors and of several tags. */
struct PresetBrowsing : DialogInstance
{
    void SetUp() override
    {
        // The numbers behind the expected counts: the 69 even presets are by ANNA and the 68 odd
        // ones by BERT. The 46 multiples of three are BASS and WARM, the other 91 PAD and DARK.
        // The first 100 lie in LEADS, the rest directly in the user folder.
        for (int i = 0; i < 137; ++i)
        {
            PresetContent content;
            content.author = i % 2 == 0 ? "ANNA" : "BERT";
            content.tags = i % 3 == 0 ? juce::StringArray { "BASS", "WARM" } : juce::StringArray { "PAD", "DARK" };
            user_preset ((i < 100 ? "LEADS/" : "") + juce::String ("PRESET ") + juce::String (i).paddedLeft ('0', 3), content);
        }
        open();
    }

    TagListWidget& slot (int i) { return *in_dialog<TagListWidget> ("preset_slot_" + juce::String (i)); }

    /** A click on a choice of a filter list, as the list reports it. */
    void click_choice (int list, const juce::String& text, juce::ModifierKeys mods = {})
    {
        auto& l = slot (list);
        for (int row = 0; row < l.item_count(); ++row)
            if (l.item_text (row) == text)
            {
                // The signal carries only the row, so the modifier keys reach the handler through
                // JUCE's global state. It is cleared right after the emit, so that a later plain
                // click isn't taken for a modified one.
                juce::ModifierKeys::currentModifiers = mods;
                l._on_row_clicked.emit (row);
                juce::ModifierKeys::currentModifiers = {};
                return;
            }
        // Reports a missing choice without ending the test; the checks that follow then run on an
        // unchanged selection.
        ADD_FAILURE() << "no choice " << text;
    }

    // The texts come in the order of the rows, not of the clicks, so expected lists have to be
    // written in row order.
    juce::StringArray selected (int list)
    {
        juce::StringArray result;
        for (int row = 0; row < slot (list).item_count(); ++row)
            if (slot (list).is_selected (row))
                result.add (slot (list).item_text (row));
        return result;
    }

    juce::String count_text() { return label_text (dialog().kit, "preset_cnt"); }
};

TEST_F (PresetBrowsing, TheDialogOpensOnTheMasterLayoutWithItsFiltersAndTheNumberOfPresets)
{
    editor->show_preset_dialog();
    auto& d = dialog();
    EXPECT_TRUE (editor->is_preset_dialog_showing());
    EXPECT_EQ (d.getParentComponent(), editor->master);
    // The dialog leaves the top 6.9 percent of the master layout uncovered and reaches down to its
    // lower edge.
    EXPECT_EQ (d.getY(), juce::roundToInt (editor->master->getHeight() * 0.069f));
    EXPECT_EQ (d.getBottom(), editor->master->getHeight());

    EXPECT_EQ (count_text(), "137 PRESETS");
    // The order here is also the list number used with slot() and click_choice(): 0 is the pack, 1
    // the type, 2 the timbre and 3 the author.
    const juce::StringArray names { "PACK", "TYPE", "TIMBRE", "AUTHOR" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (label_text (d.kit, "preset_slot_label_" + juce::String (i)), names[i]);
    EXPECT_EQ (slot (3).entries.size(), 2);
    EXPECT_EQ (in_dialog<PresetTableWidget> ("preset_table")->presets.size(), 137);

    // The patch name's press closes a shown dialog and releases it.
    editor->toggle_preset_dialog();
    // Closing this way destroys the dialog object, so references into it are dead afterwards. A
    // double click on a preset, tested further down, hides the dialog but keeps the object.
    EXPECT_EQ (editor->preset_dialog, nullptr);
    editor->toggle_preset_dialog();
    EXPECT_TRUE (editor->is_preset_dialog_showing());
}

TEST_F (PresetBrowsing, PlainClicksSelectOneChoiceAndClearItModifiedClicksToggle)
{
    editor->show_preset_dialog();

    click_choice (3, "ANNA");
    EXPECT_EQ (selected (3), juce::StringArray { "ANNA" });
    EXPECT_EQ (count_text(), "69 PRESETS");

    // BERT replaces ANNA without a second click on ANNA; clicking the sole selected choice again
    // then empties the list and lifts the filter.
    click_choice (3, "BERT");
    EXPECT_EQ (selected (3), juce::StringArray { "BERT" });
    click_choice (3, "BERT");
    EXPECT_TRUE (selected (3).isEmpty());
    EXPECT_EQ (count_text(), "137 PRESETS");

    // Each of the four modifiers goes through the same steps: two choices add up, and a second
    // click removes just its own. The round ends with nothing selected, so the next modifier
    // starts from the same state.
    for (auto mods :
         { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), juce::ModifierKeys (juce::ModifierKeys::shiftModifier),
           juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), juce::ModifierKeys (juce::ModifierKeys::altModifier) })
    {
        click_choice (1, "BASS", mods);
        click_choice (1, "PAD", mods);
        EXPECT_EQ (selected (1), (juce::StringArray { "BASS", "PAD" })) << mods.getRawFlags();
        click_choice (1, "BASS", mods);
        EXPECT_EQ (selected (1), juce::StringArray { "PAD" }) << mods.getRawFlags();
        click_choice (1, "PAD", mods);
        EXPECT_TRUE (selected (1).isEmpty()) << mods.getRawFlags();
    }
}

TEST_F (PresetBrowsing, TheFavouritesSwitchTwiceRestoresTheListAndResetClearsEverything)
{
    auto& d = dialog();
    d.attach();
    auto* fav = in_dialog<juce::Button> ("preset_fav");
    auto* fav_label = in_dialog<TextLabel> ("preset_fav_label");
    ASSERT_NE (fav, nullptr);
    ASSERT_NE (fav_label, nullptr);

    // The switch and its label are of different widget classes; the signal is reached through
    // their common Layoutable part, so one helper presses either of them.
    auto press_fav = [&] (Layoutable& target) { target.observer._on_mouse_up.emit(); };

    press_fav (*dynamic_cast<Layoutable*> (fav));
    EXPECT_TRUE (fav->getToggleState());
    EXPECT_EQ (count_text(), ""); // no favourites yet: an empty list shows no number
    EXPECT_EQ (fav_label->text_clr.name, "fav_icon");

    press_fav (*fav_label);
    EXPECT_FALSE (fav->getToggleState());
    EXPECT_EQ (count_text(), "137 PRESETS");
    EXPECT_EQ (fav_label->text_clr.name, "text_off");

    // Presets whose number is a multiple of six, such as 006, are by ANNA and tagged BASS and
    // WARM, and all are user presets. The four choices therefore have presets in common.
    click_choice (3, "ANNA");
    click_choice (1, "BASS");
    click_choice (2, "WARM");
    click_choice (0, "USER");
    press_fav (*fav_label);
    ASSERT_TRUE (fav->getToggleState());

    // Reset reacts to the press, unlike the favourites switch, which reacts to the release. One
    // press has to clear all four lists and the switch together.
    in_dialog<TextLabel> ("reset")->observer._on_mouse_down.emit();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (selected (i).isEmpty()) << i;
    EXPECT_FALSE (fav->getToggleState());
    EXPECT_EQ (count_text(), "137 PRESETS");
}

TEST_F (PresetBrowsing, ALoadedPresetIsMarkedAndScrolledIntoViewAndADoubleClickLoadsAndCloses)
{
    editor->show_preset_dialog();
    auto* table = in_dialog<PresetTableWidget> ("preset_table");
    const int index = 120;
    const auto entry = table->presets[index];

    table->_on_preset_clicked.emit (entry, index);
    // The mark follows only when the load has finished, so the test pumps messages until the table
    // has taken over the index or the time runs out.
    ASSERT_TRUE (pump_until ([&] { return table->selected_index == index; }, load_wait_ms));
    // With 24 presets to a column, index 120 lies in column 120 / 24 = 5. Three columns are in
    // view, so the first of them is 5 + 1 - 3 = 3, and the preset's column is the last one shown.
    EXPECT_EQ (table->first_column, index / 24 + 1 - 3);
    EXPECT_EQ (log.count_containing ("has been imported from " + entry->file.getFullPathName()), 1);
    EXPECT_EQ (model->UiState.preset_folder.get(), entry->file.getParentDirectory());

    table->_on_preset_double_clicked.emit (entry, index);
    EXPECT_FALSE (editor->is_preset_dialog_showing());
    // The dialog is only hidden here and its object stays, unlike after toggle_preset_dialog().
    EXPECT_NE (editor->preset_dialog, nullptr);
}

TEST_F (PresetBrowsing, APressOnTheDarkAreaClosesTheDialogAPressOnAWidgetDoesNot)
{
    editor->show_preset_dialog();
    WindowMouse mouse (*editor, editor->getBounds().withPosition (0, 0));
    editor->show_preset_dialog();
    auto& d = dialog();
    auto* table = in_dialog<PresetTableWidget> ("preset_table");
    ASSERT_TRUE (d.isShowing());

    const auto cell = table->get_cell_component (0);
    ASSERT_NE (cell, nullptr);
    // Mouse positions are given in the editor's coordinates, so a point near the cell's top right
    // corner is converted from the cell's own.
    const auto on_cell = editor->getLocalPoint (cell, juce::Point<int> (cell->getWidth() - 5, 5)).toFloat();
    mouse.down (on_cell, true); // a right press opens the menu, which the test only records
    mouse.up (on_cell);
    EXPECT_TRUE (editor->is_preset_dialog_showing());
    // The recorded menu proves that the press reached the cell; without it, a press that hit
    // nothing would also leave the dialog open.
    EXPECT_EQ (menus_shown, 1);

    // Three pixels above the lower edge, in the middle, the point belongs to the dialog's own dark
    // surface and to no widget.
    const auto dark = editor->getLocalPoint (&d, juce::Point<int> (d.getWidth() / 2, d.getHeight() - 3)).toFloat();
    mouse.click (dark);
    EXPECT_FALSE (editor->is_preset_dialog_showing());
}

TEST_F (PresetBrowsing, AKitRebuildWhileShownClosesAndReopensAndLeavesAClosedDialogClosed)
{
    const auto embedded = tessaron::test::ui_resource_dir().getChildFile ("Layout.cpp").loadFileAsString();
    auto reload = [&] {
        // The stream reads the string's memory without copying it, so the text has to outlive the
        // reload; it does, as a local of the test.
        juce::MemoryInputStream text (embedded.toRawUTF8(), embedded.getNumBytesAsUTF8(), false);
        // The lambda returns nothing, as ASSERT demands, and a failure here leaves the lambda but
        // not the test.
        ASSERT_TRUE (editor->layout_reader->reload (text, "test"));
    };

    editor->show_preset_dialog();
    auto& d = dialog();
    juce::StringArray seen;
    Receiver watcher;
    // Notes the dialog's state at the moment its kit starts to build. It has to be detached by
    // then, since the rebuild replaces the widgets that would otherwise be on screen.
    d.kit._on_build_begin.connect (&watcher, [&] { seen.add (d.is_attached() ? "begin shown" : "begin hidden"); });
    reload();
    EXPECT_EQ (seen, juce::StringArray { "begin hidden" });
    // The same dialog object is attached again after the rebuild, so the reference taken before
    // the reload is still good.
    EXPECT_TRUE (d.is_attached());
    EXPECT_EQ (count_text(), "137 PRESETS");
    EXPECT_EQ (label_text (d.kit, "preset_slot_label_2"), "TIMBRE");

    // Reopening depends on the dialog having been shown when the reload began; a closed one gets
    // its new widgets and stays closed.
    d.close();
    reload();
    EXPECT_FALSE (d.is_attached());
}

} // namespace
} // namespace tessaron

namespace tessaron
{
namespace
{

using namespace test;

/** The share of pixels of the area that are within the tolerance of the colour. */
float share_of (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12)
{
    int hits = 0, all = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x, ++all)
        {
            // Each channel is compared by itself and alpha is ignored. The channel values are
            // bytes that widen to int before the subtraction, so a negative difference comes out
            // right for std::abs.
            const auto p = image.getPixelAt (x, y);
            hits += std::abs (p.getRed() - colour.getRed()) <= tolerance
                         && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                         && std::abs (p.getBlue() - colour.getBlue()) <= tolerance
                      ? 1
                      : 0;
        }
    // An empty area has a share of 0 instead of dividing by zero, so a check for "more than" fails
    // on it, while a check for exactly 0 passes.
    return all > 0 ? (float) hits / (float) all : 0.0f;
}

void expect_colour_near (juce::Colour seen, juce::Colour wanted, const char* what)
{
    SCOPED_TRACE (what);
    SCOPED_TRACE (seen.toDisplayString (true) + " seen, wanted " + wanted.toDisplayString (true));
    // Blending rounds each channel, so a difference of up to 3 of 255 is accepted. The trace above
    // adds both colours to a failure's message.
    EXPECT_NEAR (seen.getRed(), wanted.getRed(), 3);
    EXPECT_NEAR (seen.getGreen(), wanted.getGreen(), 3);
    EXPECT_NEAR (seen.getBlue(), wanted.getBlue(), 3);
}

// Base for the picture tests, with 40 presets, of which numbers 00 to 19 lie in BASS and the
// others directly in the user folder.
struct DialogPictures : DialogInstance
{
    void SetUp() override
    {
        for (int i = 0; i < 40; ++i)
        {
            PresetContent content;
            content.author = i % 2 == 0 ? "ANNA" : "BERT";
            user_preset ((i < 20 ? "BASS/" : "") + juce::String ("SOUND ") + juce::String (i).paddedLeft ('0', 2), content);
        }
        open();
        // The fixed size makes the pixel positions written into the tests below valid.
        editor->setSize (1080, 800);
        // Widgets that prepare their pictures on the message loop have them before the first look.
        picture();
        pump_messages (300);
    }

    // At scale 1 a pixel of the picture is a point of the editor, so component bounds can be used
    // as pixel areas without conversion.
    juce::Image picture() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }
};

TEST_F (DialogPictures, ThePresetDialogDarkensTheEditorAndMarksTheCurrentPreset)
{
    const auto current = user_presets().getChildFile ("BASS/SOUND 07.tessaron");
    ASSERT_TRUE (model->load_patch_file (current, {}, {}));
    pump_until ([&] { return ! model->is_loading(); }, load_wait_ms);

    // Taken after the load and before the dialog opens, so the overlay is the only difference
    // expected at the corner pixel.
    const auto before = picture();
    editor->show_preset_dialog();
    const auto after = picture();
    keep_artefact (after, "preset-dialog");

    auto& d = dialog();
    const auto corner = editor->getLocalArea (&d, d.getLocalBounds()).getTopLeft() + juce::Point<int> (4, 4);
    // The expected colour is computed from the uncovered picture: its pixel with the
    // half-transparent overlay colour blended on top.
    expect_colour_near (after.getPixelAt (corner.x, corner.y),
                        before.getPixelAt (corner.x, corner.y).overlaidWith (ColourRegistry::colour ("trans_dark")), "overlay");

    auto* table = in_dialog<PresetTableWidget> ("preset_table");
    // Opening the dialog after the load has to mark the loaded preset by itself; nothing was
    // clicked in the table.
    ASSERT_EQ (table->presets[table->selected_index]->file, current);
    auto* marked = table->get_cell_component (table->selected_index);
    // The neighbour serves as the unmarked cell; the remainder wraps to the first preset if the
    // marked one is the last.
    auto* plain = table->get_cell_component ((table->selected_index + 1) % table->presets.size());
    ASSERT_NE (marked, nullptr);
    ASSERT_NE (plain, nullptr);
    const auto sel = ColourRegistry::colour ("preset_item_selected");
    const auto area_of = [&] (juce::Component* c) { return editor->getLocalArea (c, c->getLocalBounds()); };
    // The marking colour needs to cover only a small part of the marked cell, but not a single
    // pixel of its neighbour.
    EXPECT_GT (share_of (after, area_of (marked), sel), 0.02f);
    EXPECT_EQ (share_of (after, area_of (plain), sel), 0.0f);
    EXPECT_GT (share_of (after, area_of (plain), ColourRegistry::colour ("shade0")), 0.5f);
}

TEST_F (DialogPictures, TheTagListsShowTheirTagsAsTextOnThePanelGround)
{
    editor->show_preset_dialog();
    const auto image = picture();
    keep_artefact (image, "preset-dialog-tags");

    // Each list's box is the dialog's black ground (no shape filled behind the tags) and its
    // first row carries its tag's text in a tag colour.
    const auto ground = ColourRegistry::colour ("panel_back_clr");
    const auto item = ColourRegistry::colour ("preset_tag_item");
    const auto selected = ColourRegistry::colour ("preset_tag_item_selected");
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        auto* list = in_dialog<TagListWidget> ("preset_slot_" + juce::String (i));
        ASSERT_NE (list, nullptr);
        ASSERT_GT (list->item_count(), 0);
        const auto area = editor->getLocalArea (list, list->getLocalBounds());
        // With a tolerance of 3 nearly only pure ground counts. The letters may take up less than
        // a tenth of the box; a filled shape behind the tags would push the share below that.
        EXPECT_GT (share_of (image, area, ground, 3), 0.9f);

        // A thirteenth of the list's height is taken as the first row.
        const auto first_row = area.withHeight (area.getHeight() / 13);
        // The two tag colours are added, because the row may be selected or not. The limit is low
        // since letters are thin, and their smoothed edges blend with the ground and don't count.
        EXPECT_GT (share_of (image, first_row, item, 3) + share_of (image, first_row, selected, 3), 0.002f);
    }
}

TEST_F (DialogPictures, TheFileExistsAndSaveDialogsCoverTheEditorWithTheirPanels)
{
    // Number 30 is past the first 20, so this file lies directly in the user folder and not in
    // BASS.
    const auto existing = user_presets().getChildFile ("SOUND 30.tessaron");
    const auto before = picture();
    editor->show_file_exists_dialog (existing, [] (juce::File) {});
    const auto asking = picture();
    keep_artefact (asking, "file-exists-dialog");

    expect_colour_near (asking.getPixelAt (100, 300),
                        before.getPixelAt (100, 300).overlaidWith (ColourRegistry::colour ("trans_dark")), "overlay");
    // The panel's centre line, below the texts and above the buttons.
    EXPECT_GT (share_of (asking, { 520, 460, 40, 20 }, ColourRegistry::colour ("panel_back_clr"), 3), 0.9f);

    // The question goes before the save dialog comes, so that only one overlay lies on the editor;
    // the comparison below darkens the first picture just once.
    editor->file_exists_dialog->close();
    editor->show_save_preset_dialog();
    const auto saving = picture();
    keep_artefact (saving, "save-preset-dialog");
    expect_colour_near (saving.getPixelAt (100, 300),
                        before.getPixelAt (100, 300).overlaidWith (ColourRegistry::colour ("trans_dark")), "overlay");
}

/** Not part of the suite: how long the browser takes to open over 20,000 presets. */
TEST_F (DialogInstance, DISABLED_OpeningTheBrowserOverTwentyThousandPresets)
{
    // Makes 40 folders, F0 to F39, with 500 presets in each. The DISABLED_ prefix keeps GoogleTest
    // from running this unless disabled tests are asked for.
    for (int i = 0; i < 20000; ++i)
        user_preset ("F" + juce::String (i / 500) + "/P " + juce::String (i));
    open();
    ASSERT_EQ (model->preset_browser->get_shown().size(), 20000);

    // Three rounds separate the cost of the first opening from that of later ones; closing at the
    // end makes each round open the dialog again.
    for (int round = 0; round < 3; ++round)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        editor->show_preset_dialog();
        const auto opened = juce::Time::getMillisecondCounterHiRes();
        // A snapshot paints at once, whereas showing the dialog only requests a repaint. Without
        // it the second time span would contain no drawing.
        const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
        const auto painted = juce::Time::getMillisecondCounterHiRes();
        std::cout << "open " << (opened - start) << " ms, first paint " << (painted - opened) << " ms\n";
        editor->close_preset_dialog();
    }
}

} // namespace
} // namespace tessaron
