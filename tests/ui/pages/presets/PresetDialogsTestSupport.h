#pragma once

#include "MenuRows.h"
#include "ui/UiTestSupport.h"
#include "presets/PresetTestSupport.h"
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"

#include "foundation/files/DataFolders.h"
#include "foundation/files/Settings.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "ui/widgets/uix/UixBase.h"
#include "ui/pages/presets/FileExistsDialog.h"
#include "ui/pages/presets/PresetDialog.h"
#include "ui/pages/presets/PresetTableWidget.h"
#include "ui/pages/presets/SavePresetDialog.h"
#include "ui/pages/presets/TagListWidget.h"
#include "ui/pages/TheUi.h"
#include "ui/widgets/TextLabel.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

/** Runs the action of the menu item with that text; false when there is none. */
inline bool choose (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action)
        {
            it.getItem().action();
            return true;
        }
    return false;
}

/** A whole instance with its editor over data folders of the test's own: the user and shared
    data, and a home whose XDG data folder receives the trash. The presets are written before
    the instance starts, so its browser finds them at once. */
struct DialogInstance : ::testing::Test
{
    DialogInstance()
    {
        fill_test_colours();
        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component* target, int) {
            last_menu = menu;
            last_menu_target = target;
            ++menus_shown;
        };
    }

    ~DialogInstance() override
    {
        UixBase::menu_display_seam() = nullptr;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        editor.reset();
        // The processor holds the model's last lasting reference: it goes with the processor.
        model.reset();
        processor.reset();
    }

    static juce::File user_presets() { return get_user_presets_dir(); }
    static juce::File factory_presets() { return get_factory_presets_dir(); }

    /** A preset file in the user folder (relative path without the extension). */
    static juce::File user_preset (const juce::String& relative, const PresetContent& content = {})
    {
        auto file = user_presets().getChildFile (relative + ".tessaron");
        write_preset (file, content);
        return file;
    }

    void open()
    {
        processor = std::make_unique<TheProcessor>();
        processor->settings->setValue ("DISABLE_OPEN_GL", true);
        editor.reset (dynamic_cast<TheUi*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        model = std::dynamic_pointer_cast<TheModel> (processor->get_model());
        ASSERT_NE (model, nullptr);
    }

    /** The browser's list again from the disk, at once (the folder observer waits seconds). */
    void rescan()
    {
        auto& all = model->preset_browser->all_presets;
        const auto listed = all.get_presets();
        for (const auto& gone : listed)
            if (! gone->file.existsAsFile())
                all.on_file_removed (gone->file);
        for (const auto& entry : juce::RangedDirectoryIterator (user_presets(), true, "*.tessaron"))
            all.on_file_added (entry.getFile());
        model->preset_browser->update_presets();
    }

    /** The index of the file's entry in the list, or -1. */
    static int index_in (const juce::Array<PresetInfo>& list, const juce::File& file)
    {
        for (int i = 0; i < list.size(); ++i)
            if (list.getReference (i)->file == file)
                return i;
        return -1;
    }

    PresetDialog& dialog()
    {
        if (editor->preset_dialog == nullptr)
            editor->show_preset_dialog();
        return *editor->preset_dialog;
    }

    template <typename T>
    T* in_dialog (const juce::String& id)
    {
        return dynamic_cast<T*> (dialog().kit.find_component (id));
    }

    juce::String label_text (UiKit& kit, const juce::String& id)
    {
        auto* label = dynamic_cast<TextLabel*> (kit.find_component (id));
        return label != nullptr ? label->text : juce::String ("<missing>");
    }

    juce::String last_error() const
    {
        return processor->user_message != nullptr ? processor->user_message->error : juce::String();
    }

    LogCapture log;
    TempFolder user, shared, home;
    ScopedEnvironment user_env { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    ScopedEnvironment shared_env { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
    ScopedEnvironment home_env { "HOME", home.folder.getFullPathName() };
    ScopedEnvironment xdg_env { "XDG_DATA_HOME", (home / ".local/share").getFullPathName() };
    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<TheUi> editor;
    std::shared_ptr<TheModel> model;
    juce::PopupMenu last_menu;
    juce::Component* last_menu_target = nullptr;
    int menus_shown = 0;
};

} // namespace tessaron::test
