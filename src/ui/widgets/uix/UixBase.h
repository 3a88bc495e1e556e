#pragma once

#include "ui/framework/Uix.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tessaron
{

class ComponentObserver;
class IModSrc;
class LabeledSlider;
class PluginParam;
class PluginUi;
class SectionHelper;
class TheModel;

/** The base of every page: widget look-ups by id and the services pages call. It sits above the
    widgets, whose labels, toggles and sliders its services reach; the page model it implements
    (`Uix`) is the framework's. */
class UixBase : public Uix, public Receiver
{
public:
    explicit UixBase (PluginUi& editor);
    ~UixBase() override;

    UiKit& get_kit() override;

    // Look-ups in the page's kit.
    juce::Component* find (const juce::String& id);
    juce::Component* get_component (const juce::String& id);
    Layoutable* get_layoutable (const juce::String& id);
    Syncable* get_syncable (const juce::String& id);
    TabbedLayout* get_tabbed_layout (const juce::String& id);
    juce::Button* get_button (const juce::String& id);

    /** The component under the id as T; null with "UixSet failed" when it is missing or of
        another class. */
    template <typename T>
    T* get_typed (const juce::String& id)
    {
        auto* found = dynamic_cast<T*> (get_kit().get_component (id));
        if (found == nullptr)
            report_lookup_failure();
        return found;
    }

    static void report_lookup_failure();

    /** The miss report of a service: the line number of the service and the id. */
    static void report_miss (int line, const juce::String& id);

    // Parameters.
    std::shared_ptr<PluginParam> get_param (const juce::String& id) const;
    juce::StringArray get_host_param_ids() const;
    float get_param_value (const juce::String& id);
    float get_param_normalized (const juce::String& id);
    int get_param_int (const juce::String& id);
    juce::String get_param_choice_text (const juce::String& id);
    bool is_param_on (const juce::String& id);
    bool is_param_off (const juce::String& id);
    void set_param_value (const juce::String& id, float value);
    void set_param_normalized (const juce::String& id, float value01);
    void switch_param_on (const juce::String& id);
    void cycle_param_choice (const juce::String& id);

    /** The handler gets the normalised value on the message thread. A change made on the message
        thread arrives at once; changes from other threads are picked up by the editor's tick. */
    void on_param_change (const juce::String& id, std::function<void (float)> handler);

    // Undo.
    void begin_undo_transaction (const juce::String& name);
    void end_undo_transaction();

    // Widgets.
    void set_widget_param (const juce::String& id, const juce::String& key, const juce::String& text);
    void set_tooltip (const juce::String& id, const juce::String& text) { set_widget_param (id, "tooltip", text); }
    void set_widget_visible (const juce::String& id, bool visible);
    void set_widget_greyed_out (const juce::String& id, bool greyed_out);
    void set_toggle_state (const juce::String& id, bool on);

    // Mouse handlers on the widget's observer, in the message-thread form.
    ComponentObserver* get_observer (const juce::String& id);
    void on_mouse_down (const juce::String& id, std::function<void()> handler);
    void on_mouse_up (const juce::String& id, std::function<void()> handler);
    void on_left_mouse_down (const juce::String& id, std::function<void()> handler);
    void on_right_mouse_down (const juce::String& id, std::function<void()> handler);
    void on_left_mouse_up_without_dragging (const juce::String& id, std::function<void()> handler);
    void clear_mouse_down_handlers (const juce::String& id);

    /** A click on any of the widgets switches on those of the parameters that are off. */
    void on_mouse_down_for_all (const juce::StringArray& widget_ids, const juce::StringArray& param_ids);

    void link_greyed_out_to_param (const juce::String& param_id, const juce::String& widget_id);
    void apply_greyed_out (const juce::String& param_id, const juce::String& widget_id);

    // Logging.
    void log (const juce::String& text);
    void log_error (const juce::String& text);

    // Messages on the processor's message line, logged first.
    void show_message (const juce::String& text);
    void show_error (const juce::String& text);

    // The mouse buttons and modifier keys held now.
    static bool is_right_button_down();
    static bool is_modifier_key_down();
    static bool is_right_click_or_modifier();

    /** The keyboard and mouse as the pages see them: the modifier keys and buttons of the press
        that led to the running action, and whether a component is held down. Tests replace both;
        an empty function falls back to the framework's own state. */
    struct InputSeam
    {
        std::function<juce::ModifierKeys()> modifiers;
        std::function<bool (const juce::Component&)> is_held;
    };
    static InputSeam& input_seam();
    static juce::ModifierKeys current_modifiers();
    static bool is_held_down (const juce::Component& component);

    /** The message thread's generator for the pages' random draws; tests seed it. */
    static juce::Random& page_random();

    // The global settings file: written, then saved when it has unsaved changes.
    bool are_tooltips_shown();
    void set_tooltips_shown (bool shown);
    void set_setting (const juce::String& key, const juce::var& value);
    void save_settings_if_needed();

    // The state's patch name and preset file.
    void set_patch_name (const juce::String& name);
    juce::String get_patch_name();

    /** The modulation source a tree of the modulation strip names; empty when none. */
    std::shared_ptr<IModSrc> get_mod_src (const juce::ValueTree& tree);

    /** Syncs the widget with the model's parameter of that id and the model's undo manager. */
    void link_syncable (const juce::String& widget_id, const juce::String& param_id);
    void link_syncable_source (const juce::String& widget_id, std::shared_ptr<PluginParam> param);

    // Labels, toggles and the editor's message and tooltip lines (defined with the widgets).
    void set_label_text (const juce::String& id, const juce::String& text);
    juce::String get_label_text (const juce::String& id);
    void set_label_not_editable (const juce::String& id);
    void set_label_text_colour (const juce::String& id, const juce::String& colour_name);
    void set_label_allowed_chars (const juce::String& id, const juce::String& chars);
    void on_text_entered (const juce::String& id, std::function<void (const juce::String&)> handler);
    void on_toggle_state (const juce::String& id, Receiver* receiver, std::function<void (bool)> handler);
    void set_toggle_off_colour (const juce::String& id, const juce::String& colour_name);
    void link_user_message_widget (const juce::String& id);
    void refresh_tooltip();
    /** The editor's name alert, over the editor and closed with it (nothing is called then). */
    void ask_for_name (const juce::String& title, const juce::String& message, const juce::String& suggested,
                       std::function<void (const juce::String&)> on_name);
    std::shared_ptr<PluginParam> get_slider_param (const juce::String& slider_id);

    /** Shows the division nearest the slider's plain value in the label when it changed since
        the cached value. */
    void update_sync_rate_label (const juce::String& slider_id, const juce::String& label_id, float& cached);
    /** Shows the tempo (the host's while synced, else the tempo parameter's) rounded, when it
        changed since the cached value. */
    void update_bpm_label (const juce::String& sync_id, const juce::String& tempo_id, const juce::String& label_id,
                           float& cached);
    /** The rate menu of the labelled slider's parameter, shown at the widget. */
    void show_sync_rate_menu (const juce::String& widget_id, const juce::String& slider_id, const juce::String& undo_name,
                              bool short_list);
    /** A right click on the slider offers the texts; each sets its value in one undo step. */
    void bind_value_menu (const juce::String& slider_id, juce::Component* target, const juce::StringArray& texts,
                          const juce::Array<float>& values);

    // Menus.
    void show_popup_menu (const juce::PopupMenu& menu, juce::Component* target, int min_columns);
    void show_popup_menu_at (const juce::PopupMenu& menu, const juce::String& widget_id, int min_columns);
    void show_bpm_menu (const juce::String& widget_id, const juce::String& sync_id, const juce::String& tempo_id,
                        const juce::String& undo_name, std::function<float (int)> tempo_function);

    /** The rate menu of a tempo-synchronised parameter (the full list of divisions, or the
        short one for effect modules); each item sets its division in one undo step. */
    juce::PopupMenu make_sync_rate_menu (std::shared_ptr<PluginParam> param, const juce::String& undo_name, bool short_list);

    /** 15 generated preset names, a separator and an item that keeps the name. */
    juce::PopupMenu make_name_suggestion_menu (std::function<void (const juce::String&)> callback);
    juce::String suggest_preset_name();

    /** Opens an existing document (a manual, a change log, a licence) with the desktop's opener;
        when that fails, opens its folder. Anything else is refused with a log line: nothing is
        ever run. The parameters are not passed on. */
    void open_file (const juce::File& file, const juce::String& parameters);

    /** The desktop's opener: one path, no shell. Tests replace it. */
    static std::function<bool (const juce::File&)>& file_opener();

    /** Opens an https address in the desktop's web browser: the address is one argument of the
        desktop's opener, no shell sees it. An empty address, another scheme or a malformed one
        opens nothing and is logged. */
    void open_web_address (const juce::String& address);

    /** The desktop's opener of web addresses. Tests replace it. */
    static std::function<bool (const juce::String&)>& address_opener();

    /** Replaces the display of menus (tests list a menu's items and run their actions). */
    static std::function<void (const juce::PopupMenu&, juce::Component* target, int min_columns)>& menu_display_seam();

    /** The options (their target already set) opening the menu towards the larger space the
        editor has above or below the target, in as many columns as it needs to fit that space:
        the framework keeps a menu only within the screen, so a long list would run past the
        window. Each item is measured as the look and feel sizes it. */
    static juce::PopupMenu::Options fit_menu_in (juce::PopupMenu::Options options, const juce::PopupMenu& menu,
                                                 const juce::Component& editor);

    // Label bindings of labelled sliders (defined with the widgets).
    /** The labelled slider under the id; null with "UixSet failed" when missing. */
    LabeledSlider* get_labeled_slider (const juce::String& id);
    /** While pressed or dragged the label shows the value text with unit, on release the short
        name. */
    void bind_slider_sync (const juce::String& id);
    /** While pressed or dragged the label shows the function's text of the plain value, on
        release the short name. */
    void bind_slider_callback (const juce::String& id, std::function<juce::String (float)> value_text);

    PluginUi* editor = nullptr;
    TheModel* model = nullptr;
};

/** The base of the editor's own pages: adds the section helper. */
class TheUixBase : public UixBase
{
public:
    TheUixBase (PluginUi& editor, TheModel& model);
    explicit TheUixBase (PluginUi& editor);
    ~TheUixBase() override;

    /** The label always shows the signed value text with prefix and suffix (defined with the
        widgets). */
    void bind_slider_text (const juce::String& id, const juce::String& prefix, const juce::String& suffix);

    /** Ids that this page's section applies and resets leave at their live values. It only
        grows, and holds each id once. */
    juce::StringArray section_keep_ids;
    void add_section_keep_ids (const juce::StringArray& ids);

    // Section operations. The callbacks given to the section helper do nothing.
    void show_section_menu (const juce::String& section, juce::Component* at);
    void show_section_menu_keeping (const juce::String& section, juce::Component* at, const juce::StringArray& kept_ids);
    /** Changes each of the section's parameters but the excluded ones with probability 0.2, by the
        amount the held keys and buttons give (randomize_amount). */
    void randomize_section (const juce::String& section, const juce::StringArray& excluded_ids);
    /** 0.1 while shift, ctrl or alt is held, else 0.7 while the right button is, else 0.3. */
    static float randomize_amount();

    std::unique_ptr<SectionHelper> sections;

private:
    void make_sections();

public:
    /** Flags kept on the model for the life of the instance (a panel built again shows the state
        it had); a name never set is false. */
    void set_instance_value (const juce::String& name, bool value);
    bool get_instance_value (const juce::String& name);
};

} // namespace tessaron
