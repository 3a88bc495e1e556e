/*
 * Builds a running instrument and editor in a temporary folder tree, for tests to act on and then
 * read back what the pages asked for. The environment variables are redirected first, then the
 * processor is made, the process-wide hooks are replaced by lambdas writing into the fixture's
 * fields, and the editor is opened last. Tests write presets, report them to the browser, load
 * them and inspect the recorded dialogs, menus, file choices and opened items. The derived fixture
 * adds a mouse that works in editor coordinates. Teardown runs the other way, because the hooks
 * capture the fixture.
 */
#pragma once

#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/pages/presets/MenuRows.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/WidgetMouse.h"

#include "foundation/files/DataFolders.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "ui/framework/layout/FileDropLayout.h"
#include "ui/pages/presets/AuthorUix.h"
#include "ui/pages/presets/PageFileChooser.h"
#include "ui/pages/presets/PresetUix.h"
#include "ui/pages/presets/SaveUix.h"
#include "ui/pages/TheUi.h"
#include "ui/pages/TopRowDialogs.h"
#include "ui/pages/UndoUix.h"
#include "ui/widgets/buttons/ActionButtons.h"
#include "ui/widgets/TextLabel.h"

#include <gtest/gtest.h>

#include <deque>

namespace tessaron::test
{

/** An instance of the instrument with every folder of its own (home, XDG, user, shared content,
    downloads), its editor open in software drawing, and the dialogs, choosers, menus and openers
    replaced by recorders. */
struct TopRowFixture : ::testing::Test
{
    TopRowFixture()
    {
        // The environment members already point into these folders, so they have to exist before
        // the processor is made below.
        for (auto* name : { "home", "home/Desktop", "xdg-data", "xdg-config", "user", "shared", "downloads", "work" })
            (root / name).createDirectory();

        processor = std::make_unique<TheProcessor>();
        // Set before open_editor() runs, so the editor is built with software drawing.
        processor->settings->setValue ("DISABLE_OPEN_GL", true);
        model = dynamic_cast<TheModel*> (processor->get_model().get());

        auto& dialogs = top_row_dialogs();
        dialogs.open_save_dialog = [this] (TheUi&, const juce::File& file, std::function<void (const juce::File&)> done) {
            // The callback is kept, not called: the save stays pending until a test calls
            // save_dialog_done with a file.
            save_dialog_file = file;
            save_dialog_done = std::move (done);
            ++save_dialog_openings;
        };
        dialogs.is_preset_dialog_shown = [this] (TheUi&) { return browser_shown; };
        dialogs.open_preset_dialog = [this] (TheUi&) { browser_shown = true; };
        dialogs.close_preset_dialog = [this] (TheUi&) { browser_shown = false; };
        dialogs.update_preset_dialog_header = [this] (TheUi&) { ++header_updates; };

        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component* target, int) {
            // The menu arrives by reference, so a copy is kept for the test to read after the call
            // returns.
            shown_menu = std::make_shared<juce::PopupMenu> (menu);
            menu_target = target;
        };
        PageFileChooser::seam() = [this] (const FileChoice& choice, PageFileChooser::Callback callback) {
            choices.push_back (choice);
            // Answers are used in order, one per request, and the callback runs before the request
            // returns. With one queued file, the first request gets it and the second gets an
            // empty juce::File, as if nothing was chosen.
            juce::File answer;
            if (! answers.empty())
            {
                answer = answers.front();
                answers.pop_front();
            }
            callback (answer);
        };
        // Unlike the two seams above, which go back to null, the openers have earlier values that
        // the destructor puts back.
        saved_file_opener = UixBase::file_opener();
        UixBase::file_opener() = [this] (const juce::File& f) {
            opened.add (f.getFullPathName());
            return true;
        };
        saved_address_opener = UixBase::address_opener();
        UixBase::address_opener() = [this] (const juce::String& a) {
            opened.add (a);
            return true;
        };

        open_editor();
    }

    ~TopRowFixture() override
    {
        // JUCE needs an editor deleted before its processor. Both go while the hooks are still
        // installed, so a call made during their destruction still finds live fields.
        editor.reset();
        processor.reset();
        reset_top_row_dialogs();
        UixBase::menu_display_seam() = nullptr;
        PageFileChooser::seam() = nullptr;
        UixBase::file_opener() = saved_file_opener;
        UixBase::address_opener() = saved_address_opener;
    }

    // ASSERT_NE returns from the enclosing function, which a constructor does not allow, so the
    // check sits in a void method.
    void open_editor()
    {
        editor.reset (processor->createEditor());
        ui = dynamic_cast<TheUi*> (editor.get());
        ASSERT_NE (ui, nullptr);
    }

    template <typename Page>
    Page& page()
    {
        for (const auto& p : ui->uix_set->pages)
            if (auto* found = dynamic_cast<Page*> (p.get()))
                return *found;
        // A reference cannot be null, so a page that is not there ends the test with an exception.
        throw std::runtime_error ("page missing");
    }

    template <typename T>
    T* widget (const juce::String& id)
    {
        // Gives null when the component is not a T, so callers check the result before using it.
        return dynamic_cast<T*> (ui->kit->find_component (id));
    }

    TextActionButton& save_button() { return *widget<TextActionButton> ("save_patch"); }

    /** A preset file of the current sound at the path below the folder. */
    juce::File write_preset (const juce::File& folder, const juce::String& relative)
    {
        auto file = folder.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        // The state is saved on the first call only; later calls copy that file. Presets written
        // in one test therefore share the sound of the first call, even if the model has changed
        // since.
        if (! template_preset.existsAsFile())
        {
            template_preset = (root / "work").getChildFile ("TEMPLATE.tessaron");
            EXPECT_TRUE (model->state->save_to_file (template_preset));
        }
        EXPECT_TRUE (template_preset.copyFileTo (file));
        // Remembered once per path, so overwriting a preset does not make rescan_presets() report
        // it twice.
        written.addIfNotAlreadyThere (file);
        return file;
    }

    void rescan_presets()
    {
        // As the browser's folder observer reports them, without waiting for it.
        auto& all = model->preset_browser->all_presets;
        // Files stay in the list after deletion, so a preset the test has deleted is reported as
        // removed on the next call, and one still on disk is reported as added again.
        for (const auto& file : written)
            if (file.existsAsFile())
                all.on_file_added (file);
            else
                all.on_file_removed (file);
        model->preset_browser->update_presets();
    }

    juce::StringArray shown_paths()
    {
        juce::StringArray paths;
        for (const auto& info : model->preset_browser->get_shown())
            paths.add (info->file.getFullPathName());
        return paths;
    }

    /** Loads and waits for the load to end. */
    void load (const juce::File& file)
    {
        // The load finishes through the message loop, so messages are pumped until the model is no
        // longer loading or the wait runs out.
        ASSERT_TRUE (model->load_patch_file (file, {}, [] {}));
        pump_until ([this] { return ! model->is_loading(); }, load_wait_ms);
    }

    UserMessage& message_line() { return *processor->get_user_message(); }

    /** The text of the editor's message line: the error when one is shown, else the message. */
    juce::String message_text()
    {
        auto& line = message_line();
        return line.error.isNotEmpty() ? line.error : line.message;
    }

    LogCapture log;
    // Members are initialised in declaration order: the folder comes before the variables whose
    // paths it supplies, and all of them before the constructor body. They are also destroyed
    // after the destructor body, so the processor never outlives its folders.
    TempFolder root;
    ScopedEnvironment home { "HOME", (root / "home").getFullPathName() };
    ScopedEnvironment xdg_data { "XDG_DATA_HOME", (root / "xdg-data").getFullPathName() };
    ScopedEnvironment xdg_config { "XDG_CONFIG_HOME", (root / "xdg-config").getFullPathName() };
    ScopedEnvironment user_dir { "TESSARON_USER_DATA_DIR", (root / "user").getFullPathName() };
    ScopedEnvironment shared_dir { "TESSARON_SHARED_DATA_DIR", (root / "shared").getFullPathName() };
    ScopedEnvironment downloads_dir { "TESSARON_DOWNLOADS_DIR", (root / "downloads").getFullPathName() };

    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // Points into the editor and is not owned; open_editor() sets it again for each new editor.
    TheUi* ui = nullptr;
    TheModel* model = nullptr;
    juce::File template_preset;
    juce::Array<juce::File> written;

    // What the pages asked for.
    juce::File save_dialog_file;
    std::function<void (const juce::File&)> save_dialog_done;
    int save_dialog_openings = 0;
    bool browser_shown = false;
    int header_updates = 0;
    std::shared_ptr<juce::PopupMenu> shown_menu;
    juce::Component* menu_target = nullptr;
    std::vector<FileChoice> choices;
    std::deque<juce::File> answers;
    juce::StringArray opened;
    std::function<bool (const juce::File&)> saved_file_opener;
    std::function<bool (const juce::String&)> saved_address_opener;
};

/** The editor on the screen, pressed through its window as a user presses it. */
struct TopRowWindow : TopRowFixture
{
    // The base constructor has already opened the editor, which the mouse needs.
    TopRowWindow() { mouse = std::make_unique<WindowMouse> (*editor, juce::Rectangle<int> (0, 0, 1080, 800)); }
    ~TopRowWindow() override { mouse.reset(); }

    juce::Point<float> centre_of (const juce::String& id)
    {
        auto* c = widget<juce::Component> (id);
        EXPECT_NE (c, nullptr) << id;
        // A missing widget is a non-fatal failure, and the point falls back to (0, 0), so the test
        // carries on.
        return c != nullptr ? ui->getLocalArea (c, c->getLocalBounds()).getCentre().toFloat() : juce::Point<float>();
    }

    void press (const juce::String& id, bool right = false)
    {
        // The pages ask the framework which buttons are held, which only the windowing system
        // sets; the test holds the button there too.
        const auto p = centre_of (id);
        if (right)
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
        mouse->down (p, right);
        mouse->up (p);
        // This state is global to JUCE, so it is cleared after the release; otherwise the next
        // left press would still look like a right one.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    /** The label "BY:" in front of the author: a spot of the top row that is no control. */
    juce::Point<float> empty_spot()
    {
        auto* author = widget<juce::Component> ("author");
        auto area = ui->getLocalArea (author, author->getLocalBounds());
        // Four pixels left of the author field, at half its height: a field at x 300, y 10, 20
        // high gives (296, 20).
        return { (float) area.getX() - 4.0f, (float) area.getCentreY() };
    }

    std::unique_ptr<WindowMouse> mouse;
};

} // namespace tessaron::test
