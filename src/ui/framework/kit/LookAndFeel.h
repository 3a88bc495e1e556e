#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tessaron
{

/** What the markers of a pop-up menu item's text ask for. "%" announces tick markers: "§" gives
    the item a tick box and "$" draws its tick as enabled; without "%" there is no tick box and
    a tick is enabled. A leading "_" draws the item's icon at full opacity. None of the markers
    is shown. */
struct PopupItemMarkers
{
    juce::String text;
    bool tick_box = false;
    bool tick_enabled = true;
    float icon_opacity = 0.6f;
};

PopupItemMarkers read_popup_item_markers (const juce::String& item_text);

namespace vosk
{

/** The one drawing policy of the framework's stock components (pop-up menus, alert boxes, table
    headers, combo-box pop-ups, text-button fonts, the cursor while a module is dragged out of its
    strip). Colours are named colours, looked up when drawing. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    juce::MouseCursor getMouseCursorFor (juce::Component&) override;

    juce::Font getTextButtonFont (juce::TextButton&, int button_height) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& text_area, juce::TextLayout&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool is_separator, bool is_active,
                            bool is_highlighted, bool is_ticked, bool has_sub_menu, const juce::String& text,
                            const juce::String& shortcut_text, const juce::Drawable* icon,
                            const juce::Colour* text_colour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& section_name) override;
    juce::Font getPopupMenuFont() override;

    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    /** A menu opens as a child of the outermost component above its target that holds the
        property `menu_parent_property` (the editor's master layout): the framework then keeps it
        and its submenus within that component's bounds, whatever the screen around the host's
        window, and the OpenGL context draws it with the rest. A menu aimed at the editor itself
        opens in its child that holds the property. Without such a component, or with a parent the
        options name, the framework's choice stands. */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    /** The component property that marks where the menus of the components inside it open. */
    static constexpr const char* menu_parent_property = "menus_open_here";

    void drawCornerResizer (juce::Graphics&, int w, int h, bool is_mouse_over, bool is_mouse_dragging) override;

    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& column_name, int column_id,
                                int width, int height, bool is_mouse_over, bool is_mouse_down, int column_flags) override;

    /** A column property flag of our own: its header title is centred. */
    static constexpr int centred_title_flag = 0x100;

    /** The trash cursor's image scale for a display of scale 1. */
    static constexpr float trash_cursor_image_scale = 20.0f;

    float popup_font_height = 20.0f;
    bool drag_active = false;
    std::shared_ptr<juce::MouseCursor> trash_cursor;

    /** Where the trash cursor's image comes from: the embedded "trash_png" unless replaced. An
        invalid image leaves the cursor unmade, to be tried again on the next call. */
    std::function<juce::Image()> load_trash_image;
    /** The image scale the trash cursor was made with; 0 while it is not made. */
    float trash_cursor_scale = 0.0f;
};

} // namespace vosk

/** The process's one look and feel, made by the first editor and installed as the framework's
    default; every editor keeps the plain pointer it is given. */
vosk::LookAndFeel* acquire_shared_look_and_feel();

/** The last editor's release uninstalls and deletes the shared look and feel. */
void release_shared_look_and_feel();

/** Sets drag_active of the look and feel the component draws with, when that is ours. */
void set_look_and_feel_drag_state (juce::Component& component, bool active);

/** The pop-up font height for an editor of that height: height / 40 within [14, 40]. */
float popup_font_height_for_editor (int editor_height);

/** Sets the default look and feel's pop-up font height for the editor's height, when it is ours. */
void update_popup_font_height (int editor_height);

/** Gives the framework colours of buttons, combo boxes and text editors their named colours. */
void apply_editor_colours (juce::LookAndFeel& look_and_feel);

} // namespace tessaron
