#pragma once

#include "ui/widgets/uix/UixBase.h"
#include "ui/pages/presets/PageFileChooser.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

class TheUi;
class TextActionButton;
class TheModel;

/** The patch bar of the top row: the preset's name, previous and next, INIT, SAVE with its
    unsaved shading, the main menu "PRESETS & PACKS", and presets and packs dropped anywhere on
    the window. Also the file operations the menu reaches. */
class SaveUix : public TheUixBase
{
public:
    SaveUix (TheUi& editor, TheModel& model);
    ~SaveUix() override;

    void on_timer() override;
    void link_state() override;
    void link_signals() override {}
    void link_widgets() override;
    void sync_widgets() override;

    // ---- the patch bar ----
    void save_preset();
    void on_preset_saved (const juce::File& file);
    void on_init_clicked();
    void load_previous_preset();
    void load_next_preset();
    void load_preset_path (const juce::String& path);

    /** The neighbour of the current file in the list (paths compared without regard to case):
        the one before or after it, wrapping round; the last (previous) or first (next) when the
        current file is not listed; empty for an empty list. */
    static juce::String neighbour_path (const juce::StringArray& list, const juce::String& current, bool next);

    // ---- files ----
    void load_preset_dialog (const juce::StringArray& skip_list);
    bool import_preset (const juce::File& file, const juce::StringArray& skip_list);
    void export_state();
    void install_pack_file (const juce::File& file);
    void choose_and_install_pack();
    void create_pack();
    /** The end of pack making: the pack file in the renders folder goes to the chosen target. */
    void store_pack (const juce::File& pack, const juce::File& target);

    // ---- drops on the window ----
    static bool is_drop_interesting (const juce::StringArray& paths);
    static juce::String drop_text (const juce::StringArray& paths);
    void on_files_dropped (const juce::StringArray& paths);

    // ---- the main menu ----
    void show_presets_menu();
    juce::PopupMenu build_presets_menu();
    juce::PopupMenu build_folder_menu (const juce::File& folder);
    juce::PopupMenu build_subfolder_menu (const juce::File& folder);
    void add_preset_items (juce::PopupMenu& menu, const juce::File& folder, bool recursive);
    void open_user_guide();
    /** Opens a document of the factory folder; a missing one does nothing. */
    void open_document (const juce::String& name);
    /** Shows the folder, or the folder holding the file, in the desktop's file browser. */
    void reveal (const juce::File& target);
    void toggle_autoscan (bool was_ticked);
    void toggle_remember_dimensions (bool was_ticked);
    void toggle_opengl (bool was_ticked);
    /** True while "ogl_master" draws with OpenGL exactly when the setting wants it. */
    bool is_opengl_as_set();
    /** OpenGL as the user chose it, or where not chosen, whether the driver is used by default. */
    bool is_opengl_wanted();

    /** The address of the maker's community page and of the maker's site. */
    static juce::String community_address();
    static juce::String website_address();

    /** The remembered preset folder when it exists, else the documents folder. */
    juce::File chooser_start_folder() const;
    void remember_folder_of (const juce::File& file);

    /** The function runs on the page only while the page lives (a menu item, a later call). */
    static std::function<void()> on_page (SaveUix& page, std::function<void (SaveUix&)> function);

    TheUi& ui;
    TheModel& the_model;
    PageFileChooser chooser;
    /** The chooser, set to open inside the editor's drawn area (which OpenGL draws too). */
    PageFileChooser& chooser_in_editor();
    /** "save_patch", found when the page links its widgets; the tick recolours it. */
    juce::Component::SafePointer<TextActionButton> save_button;
};

} // namespace tessaron
