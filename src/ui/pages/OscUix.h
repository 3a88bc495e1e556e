#pragma once

#include "ui/widgets/uix/UixBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tessaron
{

/** The oscillator area of the editor: the wavetable (drop zone over the visualizer, the menu of
    the factory tables on the name label, previous and next, renaming, reload and automatic reload
    of a table converted from a picture), the scan and scale section controls, the position menu
    of "scan_x", the VIBE tint and the second oscillator's grey-outs. It owns no widget: every id
    comes from the editor's kit. Message thread only. */
class OscUix : public TheUixBase
{
public:
    explicit OscUix (PluginUi& editor);
    ~OscUix() override;

    void on_timer() override;
    void link_state() override;
    void link_widgets() override;
    void sync_widgets() override;

    /** Imports the file through the engine's checked import and makes it the state's wavetable
        (one undo step "Set wave table."); a picture is also linked as the table's source. A file
        that is neither audio nor picture loads nothing and answers true; a file the import
        refuses changes nothing, shows the reason on the message line and answers false. */
    bool load_wavetable_file (const juce::File& file);

    enum class Step { previous, next };

    /** Loads the browser's file after (or before) the named one, going on past files that do not
        load, for one pass over the list at most. */
    void step_wavetable (Step direction, const juce::String& name);

    /** "SUB/STEM" for a factory file, the file name for a file elsewhere, the stem of the name
        when the browser does not know the file. */
    juce::String wavetable_display_name (const juce::String& name);

    void refresh_wavetable_name();
    void refresh_visualizer();
    void refresh_auto_reload();
    void refresh_osc2_unison();
    void refresh_vibe_tint();

    // The drop zone's three functions.
    static bool is_wavetable_drop (const juce::StringArray& files);
    static juce::String wavetable_drop_text (const juce::StringArray& files);
    /** Starts the import as the model's background job (refused, with a message, while another
        runs); the table lands in the state when it is done. */
    void on_wavetable_drop (const juce::StringArray& files);
    /** While an import this page started runs, its progress in place of the table's name. */
    void show_job_progress();
    bool showing_progress = false;

    /** Lists the factory tables and reads their thumbnails as the model's job (hundreds of
        pictures), then shows the menu built from them. */
    void show_wavetable_menu();

    /** The factory tables by sub-folder with their thumbnails; any thread. */
    struct WavetableListing
    {
        struct Item
        {
            juce::File file;
            juce::Image thumbnail;
        };
        struct Folder
        {
            juce::String name;
            std::vector<Item> items;
        };
        std::vector<Folder> folders;
        std::vector<Item> files; // lying in the factory folder itself
    };
    static WavetableListing list_wavetables (const juce::File& root, const std::function<bool (double)>& keep_going = nullptr);

    /** RENAME and a separator, one sub-menu per factory sub-folder holding audio files, then the
        files lying in the factory folder itself. Pictures are never listed. */
    juce::PopupMenu build_wavetable_menu();
    juce::PopupMenu build_wavetable_menu (const WavetableListing& listing);
    juce::PopupMenu::Item make_wavetable_item (const juce::File& file, const juce::Image& thumbnail);

    /** The item text: the stem upper-cased, padded on the left with '_' to 28 characters. */
    static juce::String wavetable_item_text (const juce::File& file);
    /** The thumbnail beside the item: a blank 512 x 140 picture when "stem.thumb" cannot be
        opened, none when it is too large or not a picture. */
    static juce::Image read_thumbnail (const juce::File& wavetable_file);
    /** Thumbnail files larger than this are not read. */
    static constexpr juce::int64 max_thumbnail_bytes = 2 * 1024 * 1024;

    void ask_wavetable_name();
    void rename_wavetable (const juce::String& text);

    void show_scan_menu();
    void show_scan_x_menu();
    juce::PopupMenu build_scan_x_menu();
    void tick_scan_randomiser();

    /** The ids of the POSITION group that randomising the scan section leaves alone. */
    static const juce::StringArray& scan_position_ids();

    bool scan_random_held = false;
    /** "scan_random", found when the page links its widgets. */
    juce::Component::SafePointer<juce::Component> scan_random;
    int scan_random_countdown = -1;

private:
    /** Shows the menu at the target (or at the mouse moved by the offset when there is none) with
        the given item height; menus go through the page services' display seam when one is set. */
    void show_menu_at (const juce::PopupMenu& menu, juce::Component* target, int item_height, juce::Point<int> mouse_offset);
};

} // namespace tessaron
