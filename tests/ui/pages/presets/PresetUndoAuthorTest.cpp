/*
 * Works the controls of the editor's top row and checks what follows in the browser, the model,
 * the undo history, the settings and the pixels on screen. Most presses go through simulated mouse
 * input, while some tests call a page's handler or emit a label's signal directly. Presets written
 * to disk reach the browser's selection through a rescan, and loads, button states and repaints
 * arrive later through the message loop, so the tests pump messages before they look. Undo tests
 * first bring the history to a known state, because descriptions and enabled buttons depend on its
 * top step.
 */
#include "ui/pages/TopRowTestSupport.h"

#include "state/StateFile.h"
#include "state/StateIds.h"
#include "state/TheInstanceVals.h"
#include "state/VoskUndoManager.h"

namespace tessaron
{
namespace
{

using namespace test;

// A press on the name toggles the browser. A press elsewhere in the row closes it, except on the
// controls listed with true, which act on the current preset and leave the browser open.
TEST_F (TopRowWindow, TheNameOpensAndClosesTheBrowserAndTheRowClosesItUnlessAControlWasPressed)
{
    press ("patch_name");
    EXPECT_TRUE (browser_shown);
    press ("patch_name");
    EXPECT_FALSE (browser_shown);

    struct Case
    {
        const char* id;
        bool stays_open;
    } cases[] = {
        { "undo", true },          { "redo", true },        { "patch_prev", true }, { "patch_next", true },
        { "patch_random", true },  { "author", true },      { "fav_icon", true },   { "init", true },
        { "patch_burger", false }, { "save_patch", false }, { "", false },
    };

    for (const auto& c : cases)
    {
        // Set afresh for each case, since the case before may have closed it.
        browser_shown = true;
        // An empty id stands for a spot of the row without a control.
        const auto where = juce::String (c.id).isEmpty() ? empty_spot() : centre_of (c.id);
        mouse->down (where);
        mouse->up (where);
        // Some of these controls start a load; it has to end before the next press, or the cases
        // would mix.
        pump_until ([this] { return ! model->is_loading(); }, load_wait_ms);
        EXPECT_EQ (browser_shown, c.stays_open) << (*c.id != 0 ? c.id : "empty spot");
    }
}

TEST_F (TopRowWindow, TheNameAndSaveOpenTheEditorsOwnBrowserAndSaveDialog)
{
    // After this the presses reach the editor's real dialogs, and the test asks the editor itself
    // instead of reading browser_shown.
    reset_top_row_dialogs();

    press ("patch_name");
    ASSERT_TRUE (ui->is_preset_dialog_showing()) << "the real browser, in the editor's slot";
    EXPECT_TRUE (top_row_dialogs().is_preset_dialog_shown (*ui));
    press ("patch_name");
    EXPECT_FALSE (ui->is_preset_dialog_showing());

    press ("patch_name");
    ASSERT_TRUE (ui->is_preset_dialog_showing());
    // Pressed while the browser is open, so one press has to do both: close the browser and open
    // the save dialog.
    press ("save_patch");
    EXPECT_FALSE (ui->is_preset_dialog_showing()) << "SAVE closes the browser";
    EXPECT_NE (ui->save_preset_dialog, nullptr) << "and opens the save dialog";
}

// The second argument of press makes it a right click. The menu is recorded rather than shown, so
// its row is run by calling the action.
TEST_F (TopRowWindow, RightClickOnInitOffersOneItem)
{
    press ("init", true);
    ASSERT_NE (shown_menu, nullptr);
    EXPECT_EQ (menu_target, widget<juce::Component> ("init"));
    const auto rows = rows_of (*shown_menu);
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].text, "MAKE CURRENT PATCH THE INIT PRESET");

    rows[0].action();
    const auto init = get_user_presets_dir().getChildFile ("USER_INIT.tessaron");
    EXPECT_TRUE (init.existsAsFile());
    // The file and the setting have to agree: the setting holds the full path of the file just
    // written.
    EXPECT_EQ (processor->settings->getValue ("INIT_PATCH"), init.getFullPathName());
}

TEST_F (TopRowWindow, TheDiceOnAnEmptySelectionLoadsNothingAndLogsOneError)
{
    rescan_presets();
    ASSERT_TRUE (shown_paths().isEmpty());
    const auto before = model->state->get_patch_filename();
    // Counted beforehand, so that earlier lines with the same mark do not disturb the check for
    // exactly one new error.
    const auto errors = log.count_containing ("####");

    press ("patch_random");
    EXPECT_FALSE (model->is_loading());
    EXPECT_EQ (model->state->get_patch_filename(), before);
    EXPECT_EQ (log.count_containing ("####"), errors + 1) << "one error line";
    EXPECT_EQ (log.count_containing ("Cant pick random preset - as there is no preset in the selection list!"), 1);

    // One preset in the selection: that one, every time.
    const auto only = write_preset (get_user_presets_dir(), "ONLY.tessaron");
    rescan_presets();
    for (int i = 0; i < 2; ++i)
    {
        // Cleared before each press; otherwise the second round would pass on the path left by the
        // first.
        model->state->set_patch_filename ({});
        press ("patch_random");
        pump_until ([this] { return ! model->is_loading(); }, load_wait_ms);
        EXPECT_EQ (model->state->get_patch_filename(), only.getFullPathName());
    }
}

TEST_F (TopRowWindow, TheHeartWritesTheFavouriteRefreshesTheBrowserAndFollowsLoads)
{
    const auto user = get_user_presets_dir();
    const auto liked = write_preset (user, "LIKED.tessaron");
    const auto other = write_preset (user, "OTHER.tessaron");
    // The two new files enter the browser's list here, before the first load.
    rescan_presets();
    load (liked);

    auto* heart = widget<juce::Button> ("fav_icon");
    ASSERT_NE (heart, nullptr);
    // The preset has to start as no favourite, or the press below would take the mark away instead
    // of setting it.
    ASSERT_FALSE (heart->getToggleState());

    browser_shown = true;
    press ("fav_icon");
    EXPECT_TRUE (heart->getToggleState());
    // Checked twice: in the text of the file on disk and in the collection held in memory.
    auto favourites = model->collections->get_favourites();
    EXPECT_TRUE (favourites->file.loadFileAsString().contains ("LIKED"));
    EXPECT_TRUE (favourites->contains (liked, true));
    EXPECT_TRUE (pump_until ([this] { return header_updates > 0; }, 3000)) << "the open browser's header";

    // The heart belongs to the loaded preset: loading another one turns it off, loading the liked
    // one again turns it on without a press.
    load (other);
    // The result of the wait is not used; the expectation after it reports a heart that did not
    // change in time.
    pump_until ([heart] { return ! heart->getToggleState(); }, 2000);
    EXPECT_FALSE (heart->getToggleState());
    load (liked);
    pump_until ([heart] { return heart->getToggleState(); }, 2000);
    EXPECT_TRUE (heart->getToggleState());

    // Off again: the key leaves the file.
    press ("fav_icon");
    EXPECT_FALSE (heart->getToggleState());
    EXPECT_FALSE (favourites->contains (liked, true));
}

TEST_F (TopRowWindow, TheNameShowsThePatchNameAndIsNotEditedInPlace)
{
    auto* name = widget<TextLabel> ("patch_name");
    ASSERT_NE (name, nullptr);
    // The label shows capitals although the name is given in lower case.
    model->state->set_patch_name ("warm pad", true);
    EXPECT_EQ (name->text, "WARM PAD");

    press ("patch_name");
    // A label that was being edited would have a text editor here.
    EXPECT_EQ (name->getCurrentTextEditor(), nullptr);
}

//==============================================================================
struct UndoBar : TopRowWindow
{
    // The id must name an existing button, as the pointer is used without a check.
    juce::Button& button (const juce::String& id) { return *widget<juce::Button> (id); }
    juce::String tooltip (const juce::String& id)
    {
        // Layoutable is reached by a cast across the widget's base classes; a widget that is
        // absent or has no such base gives the marker text, which matches no expected tooltip.
        auto* layoutable = dynamic_cast<Layoutable*> (widget<juce::Component> (id));
        return layoutable != nullptr ? layoutable->get_tooltip() : juce::String ("(missing)");
    }

    // Button states and tooltips follow the history through the message loop, not within the call
    // that changed it.
    void settle() { pump_messages (50); }
};

TEST_F (UndoBar, AnEmptyHistoryDisablesBothButtons)
{
    model->undo_manager->clearUndoHistory();
    settle();

    EXPECT_FALSE (button ("undo").isEnabled());
    EXPECT_FALSE (button ("redo").isEnabled());
    EXPECT_EQ (tooltip ("undo"), "There is no UNDO possible.");
    EXPECT_EQ (tooltip ("redo"), "There is no REDO possible.");

    // A press on a disabled button's page handler does nothing.
    page<UndoUix>().undo();
    // A completed undo would have left its text in the message line.
    EXPECT_TRUE (message_line().message.isEmpty());
}

TEST_F (UndoBar, ARenameIsUndoneAndRedoneByName)
{
    // With an empty history the rename is the only step, so undoing it must also disable the undo
    // button.
    model->undo_manager->clearUndoHistory();
    page<SaveUix>().set_patch_name ("NEW NAME");
    settle();

    EXPECT_TRUE (button ("undo").isEnabled());
    EXPECT_FALSE (button ("redo").isEnabled());
    EXPECT_EQ (tooltip ("undo"), "Click to UNDO the last action: Change patchname");

    // Pressed as a screen reader presses it: the same as a mouse press.
    auto* handler = button ("undo").getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    ASSERT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    settle();

    EXPECT_EQ (message_line().message, "Performed UNDO: Change patchname");
    EXPECT_NE (model->state->get_patch_name(), "NEW NAME");
    EXPECT_FALSE (button ("undo").isEnabled());
    EXPECT_TRUE (button ("redo").isEnabled());
    EXPECT_EQ (tooltip ("redo"), "Click to REDO the last undone action: Change patchname");
    // Exactly one line: the press through the accessibility handler must not undo twice.
    EXPECT_EQ (log.count_containing ("undo: Change patchname DONE =============="), 1);

    page<UndoUix>().redo();
    settle();
    EXPECT_EQ (model->state->get_patch_name(), "NEW NAME");
    EXPECT_EQ (message_line().message, "Performed REDO: Change patchname");
}

/** Watches the engine reset request while the state changes: the flag is taken back at each
    look, as the audio thread would take it. */
struct ResetProbe : juce::ValueTree::Listener
{
    explicit ResetProbe (TheModel& m)
        : model (m)
    {
        // The destructor takes the listener off again, so a probe has to be destroyed before its
        // model.
        model.parameter_state->state.addListener (this);
    }
    ~ResetProbe() override { model.parameter_state->state.removeListener (this); }

    // Reads and clears the flag in one step, so a request raised at the same moment by another
    // thread is not lost.
    bool take() { return model.engine_reset_requested.exchange (false); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
    {
        // Only the first change looks at the flag. A request seen here was raised before the state
        // began to change, and since it is cleared, a request found after the undo must be a
        // second one, raised later.
        if (! seen_change)
            raised_before = take();
        seen_change = true;
    }

    TheModel& model;
    bool seen_change = false;
    bool raised_before = false;
};

TEST_F (UndoBar, UndoingASoundSwitchResetsTheEngineBeforeAndAfter)
{
    const auto a = write_preset (get_user_presets_dir(), "A.tessaron");
    model->state->set_patch_name ("BEFORE", false);
    load (a);
    // The load has to be the top step of the history, as the first case undoes it without
    // preparing anything.
    ASSERT_EQ (model->undo_manager->getUndoDescription(), "switch sound");

    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        bool resets;
    } cases[] = {
        { "switch sound", [] {}, true },
        { "a rename", [this] { page<SaveUix>().set_patch_name ("RENAMED"); }, false },
    };

    for (const auto& c : cases)
    {
        c.prepare();
        ResetProbe probe (*model);
        // Drops a request left over from the load or from an earlier case.
        probe.take();
        page<UndoUix>().undo();
        EXPECT_TRUE (probe.seen_change) << c.what;
        EXPECT_EQ (probe.raised_before, c.resets) << c.what;
        EXPECT_EQ (probe.take(), c.resets) << c.what << ": after";
        // Puts the undone step back, so the next case starts from the same sound; the request this
        // may raise is dropped.
        page<UndoUix>().redo();
        probe.take();
    }
}

TEST_F (UndoBar, UndoLeavesTheUnsavedFlagAlone)
{
    // A knob moved as one undo step, then the sound counted as saved (without an undo step of
    // its own): undoing the move must not mark it unsaved again.
    auto& bar = page<UndoUix>();
    // Reads the value in the state tree, not the parameter: a parameter's change reaches the tree
    // a little later, and the undo step is made of tree changes.
    const auto stored = [this] {
        return (double) model->parameter_state->state.getChildWithProperty ("id", "fil_cutoff_a").getProperty ("value");
    };
    const auto before = stored();
    bar.begin_undo_transaction ("Move knob");
    // Goes to the far side of the range, so the value changes wherever it starts: 0.7 goes to 0.1,
    // 0.3 goes to 0.9.
    bar.set_param_normalized ("fil_cutoff_a", bar.get_param_normalized ("fil_cutoff_a") > 0.5f ? 0.1f : 0.9f);
    bar.end_undo_transaction();
    ASSERT_TRUE (pump_until ([&] { return stored() != before; }, 3000));
    // The unsaved state is held in two places, an atomic flag and a tree property, and both are
    // reset. The null undo manager keeps the property change out of the history.
    model->state->unsaved.store (false);
    model->state->parts.setProperty (ids::dirty, false, nullptr);

    bar.undo();
    // Leaves time for a late update from the parameter, which could mark the sound as unsaved.
    pump_messages (100);
    // Shows that the undo took place; without this the flag check could pass because nothing
    // happened.
    EXPECT_EQ (model->undo_manager->getRedoDescription(), "Move knob");
    EXPECT_FALSE (model->state->is_unsaved());
}

//==============================================================================
struct AuthorPage : TopRowFixture
{
    TextLabel& label() { return *widget<TextLabel> ("author"); }
    juce::String setting() { return get_author_name (*model->author_file); }
    // Sends the label's signal as if the text had been entered, without opening an editor.
    void type (const juce::String& text) { label()._on_new_text_entered.emit (text); }
};

// One entry goes to two places, the preset's state and the user's own setting, and both must hold
// the cleaned text. Colons and slashes are dropped, 41 characters are cut to 40, and a text with
// nothing left after cleaning becomes the default name.
TEST_F (AuthorPage, ATypedNameIsCleanedIntoThePresetAndTheUsersName)
{
    const juce::String forty_one ("ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJK");
    struct Case
    {
        juce::String typed, stored;
    } cases[] = {
        { "A:B/C", "ABC" },
        { forty_one, forty_one.substring (0, 40) },
        { "  ::  ", "UNKNOWN HERO" },
    };

    for (const auto& c : cases)
    {
        type (c.typed);
        EXPECT_EQ (model->plugin_state->get_author_name(), c.stored) << c.typed;
        EXPECT_EQ (setting(), c.stored) << c.typed;
        EXPECT_EQ (label().text, c.stored.toUpperCase()) << c.typed;
    }
}

// Two entries make two undo steps, so one undo leads back to FIRST in the preset. The user's
// setting is kept in a file outside the undo history and stays at SECOND.
TEST_F (AuthorPage, UndoRestoresTheLabelButNotTheSetting)
{
    type ("FIRST");
    type ("SECOND");
    page<UndoUix>().undo();

    EXPECT_EQ (label().text, "FIRST");
    EXPECT_EQ (setting(), "SECOND");
}

TEST_F (AuthorPage, APresetWithoutAuthorShowsTheDefault)
{
    const auto file = write_preset (root / "work", "NOBODY.tessaron");
    bool ok = false;
    juce::String error;
    auto tree = read_typed_tree_file (file, model->parameter_state->state.getType(), ok, error);
    ASSERT_TRUE (ok) << error;

    // A std::function rather than auto, because the lambda calls itself for the children. A
    // ValueTree passed by value still refers to the same shared data, so the removal changes the
    // tree that is written back.
    std::function<void (juce::ValueTree)> strip = [&] (juce::ValueTree t) {
        t.removeProperty (ids::AUTHOR_NAME, nullptr);
        for (auto child : t)
            strip (child);
    };
    strip (tree);
    ASSERT_TRUE (write_tree_to_file (tree, file));

    // Gives the label another text first, so that the default seen below can only come from the
    // load.
    type ("SOMEONE");
    load (file);
    EXPECT_EQ (label().text, "UNKNOWN HEROINE");
}

TEST_F (AuthorPage, TheMenuOffersTheUsersNameOnlyWhenItDiffers)
{
    set_author_name (*model->author_file, "ME MYSELF");

    // The preset's author now differs from the user's name, which is the condition for the menu's
    // single row.
    model->plugin_state->set_author_name ("SOMEONE ELSE", false);
    auto rows = rows_of (page<AuthorUix>().build_author_menu());
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].text, "CHANGE TO: ME MYSELF");

    rows[0].action();
    EXPECT_EQ (label().text, "ME MYSELF");
    EXPECT_EQ (model->undo_manager->getUndoDescription(), "Set author name.");
    // After the action both names are equal, so there is nothing left to offer.
    EXPECT_TRUE (rows_of (page<AuthorUix>().build_author_menu()).empty());
}

} // namespace
} // namespace tessaron

namespace tessaron
{
namespace
{

using namespace test;

// Alpha is set to opaque on both sides, so colours are compared by red, green and blue alone. The
// match is exact: pixels blended by smoothing at an edge do not count.
int count_pixels (const juce::Image& image, juce::Colour colour)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).withAlpha (1.0f) == colour.withAlpha (1.0f) ? 1 : 0;
    return n;
}

using TopRowPictures = TopRowWindow;

TEST_F (TopRowPictures, TheTopRowCleanAndUnsavedAndTheOpenMenu)
{
    auto* row = widget<juce::Component> ("top_row");
    auto* save = widget<juce::Component> ("save_patch");
    ASSERT_NE (row, nullptr);
    ASSERT_NE (save, nullptr);
    // Both areas are in the editor's coordinates, because the pictures are taken of the editor and
    // cut to the area.
    const auto row_area = ui->getLocalArea (row, row->getLocalBounds());
    const auto save_area = ui->getLocalArea (save, save->getLocalBounds());
    const auto alert = NamedColour ("save_alert").colour();
    const auto plain = NamedColour ("shade5").colour();
    // With equal colours the counts below could not tell the two states apart.
    ASSERT_NE (alert, plain);

    model->state->set_unsaved (false);
    // Called directly, so the button takes up the new state without waiting for the timer.
    ui->on_ui_timer();
    pump_messages (50);
    keep_artefact (ui->createComponentSnapshot (row_area), "top_row_clean");
    const auto clean = ui->createComponentSnapshot (save_area);
    EXPECT_GT (count_pixels (clean, plain), 20);
    EXPECT_EQ (count_pixels (clean, alert), 0);

    model->state->set_unsaved (true);
    ui->on_ui_timer();
    pump_messages (50);
    keep_artefact (ui->createComponentSnapshot (row_area), "top_row_unsaved");
    const auto dirty = ui->createComponentSnapshot (save_area);
    EXPECT_GT (count_pixels (dirty, alert), count_pixels (clean, plain)) << "the heavier border in the alert colour";
    EXPECT_LT (count_pixels (dirty, plain), 10) << "no border in the plain colour (a few edge pixels of the text may match)";

    // The real menu, inside the editor.
    UixBase::menu_display_seam() = nullptr;
    // Searches the editor's components depth first, children before siblings. A menu opened in a
    // window of its own would not be found, so a hit also shows that it opened inside the editor.
    const auto find_menu = [this]() -> juce::Component* {
        std::function<juce::Component*(juce::Component&)> look = [&] (juce::Component& c) -> juce::Component* {
            for (auto* child : c.getChildren())
            {
                if (child->getName() == "menu")
                    return child;
                if (auto* found = look (*child))
                    return found;
            }
            return nullptr;
        };
        return look (*ui);
    };
    page<SaveUix>().show_presets_menu();
    ASSERT_TRUE (pump_until ([&] { return find_menu() != nullptr; }, 3000)) << "the menu opens";
    // The menu deletes itself when it is dismissed; this pointer then turns null instead of
    // dangling.
    juce::Component::SafePointer<juce::Component> menu (find_menu());
    ASSERT_NE (menu, nullptr);
    const auto picture = menu->createComponentSnapshot (menu->getLocalBounds());
    keep_artefact (picture, "presets_menu");
    EXPECT_GT (picture.getHeight(), 300);
    juce::PopupMenu::dismissAllActiveMenus();
    // Lets the menu finish closing before the editor is taken down.
    pump_messages (100);
}

} // namespace
} // namespace tessaron
