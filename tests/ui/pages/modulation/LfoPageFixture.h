/*
 * Gives each test a processor, its editor and the LFO pages it asks for, all working on temporary
 * folders. Member order carries the setup: folders and environment variables come before the
 * processor, so it is constructed with the redirected directories in place. The constructor then
 * makes the editor, and lfo_page() builds a new switcher per call and returns the page inside it.
 * uni_tree(), param() and undo() reach the model state behind that page.
 */
#pragma once

#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/pages/presets/MenuRows.h"
#include "ui/UiTestSupport.h"

#include "model/TheModel.h"
#include "modulation/curves/MSEG.h"
#include "modulation/sources/ModSrcCFO.h"
#include "modulation/sources/ModSrcUniversal.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "plugin/TheProcessor.h"
#include "state/StateIds.h"
#include "state/VoskUndoManager.h"
#include "ui/pages/modulation/MSEGDisplay.h"
#include "ui/pages/modulation/ModSrcCfoWidget.h"
#include "ui/pages/modulation/ModSrcUniWidget.h"
#include "ui/pages/TheUi.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

/** An instance with data folders of its own and its editor (software drawing), and the LFO pages
    of its universal sources as the source switcher makes them. */
struct LfoPageFixture : ::testing::Test
{
    LfoPageFixture()
    {
        // Set before createEditor(), so the editor is made with it in place.
        processor.settings->setValue ("DISABLE_OPEN_GL", true);
        editor.reset (dynamic_cast<TheUi*> (processor.createEditor()));
        model = get_the_model (*editor);
    }

    ~LfoPageFixture() override
    {
        // A menu callback left by a test would outlive the locals it captured. The switchers go
        // before the editor they were built with.
        UixBase::menu_display_seam() = nullptr;
        switchers.clear();
        editor.reset();
    }

    juce::ValueTree uni_tree (int n)
    {
        return model->mod_strip->tree.getChildWithProperty (ids::object_id, "UNI_" + juce::String (n));
    }

    /** The LFO page of source n, in a switcher made for it. */
    ModSrcCfoWidget& lfo_page (int n)
    {
        switchers.push_back (std::make_unique<ModSrcUniWidget> (*editor, uni_tree (n), model->modulation_registry));
        auto& made = *switchers.back();
        made.setSize (700, 300);
        auto* page = dynamic_cast<ModSrcCfoWidget*> (made.kit->find_component ("cfo_page"));
        EXPECT_NE (page, nullptr);
        return *page;
    }

    std::shared_ptr<ModSrcCFO> lfo_of (int n)
    {
        auto uni = std::dynamic_pointer_cast<ModSrcUniversal> (model->get_mod_src_for_tree (uni_tree (n)));
        return uni != nullptr ? std::dynamic_pointer_cast<ModSrcCFO> (uni->parts[ModSrcUniversal::kind_lfo]) : nullptr;
    }

    std::shared_ptr<PluginParam> param (const juce::String& id) { return model->param_registry->get_param (id); }
    VoskUndoManager& undo() { return model->get_undo_manager(); }

    static MSEGPoints points_of (const juce::ValueTree& tree) { return from_var (tree[ids::MSEG]); }

    TempFolder user;
    TempFolder shared;
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    ScopedEnvironment shared_environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
    TheProcessor processor;
    std::unique_ptr<TheUi> editor;
    std::shared_ptr<TheModel> model;
    // Owns the switchers behind the references lfo_page() returned; growth of the vector does not
    // move the widgets themselves.
    std::vector<std::unique_ptr<ModSrcUniWidget>> switchers;
};

/** Runs the action of the item with that text; false when there is none. */
inline bool choose_item (const juce::PopupMenu& menu, const juce::String& text)
{
    // Submenus are searched too, and the first item with both that text and an action wins.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text && it.getItem().action != nullptr)
        {
            it.getItem().action();
            return true;
        }
    return false;
}

} // namespace tessaron::test
