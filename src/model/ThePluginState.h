#pragma once

#include "foundation/signals/Signal.h"
#include "foundation/signals/ValueTreeSignals.h"
#include "state/TheState.h"
#include "state/VoskUndoManager.h"

#include <functional>

namespace tessaron
{

/** The instrument's own values in the state: author, tags, macro names, wavetable, recorded mouse
    path, resonator data of both channels and the preset name last loaded into each module. Owns
    the QX4_SPECIFIC_STATE child of PARTS; every change goes through the undo manager and is
    announced on one signal per key. Message thread only. */
class ThePluginState : public TheState::Part, public Receiver
{
public:
    static constexpr const char* default_author = "UNKNOWN HEROINE";
    static constexpr const char* sanitized_author_fallback = "UNKNOWN HERO";
    static constexpr const char* default_module_preset_name = "DEFAULT";
    static constexpr const char* module_preset_prefix = "module_preset_name_for_";

    /** The wavetable lock is asked while a state loads: when it answers true the live wavetable
        is kept. */
    ThePluginState (VoskUndoManager* undo_manager, std::function<bool()> is_wave_table_locked);
    ~ThePluginState() override;

    // Readers of the live tree; each returns a copy.
    juce::String get_author_name() const;
    juce::StringArray get_tags() const;
    juce::StringArray get_macro_names() const;
    juce::var get_wave_table() const;
    juce::var get_mouse_path() const;
    juce::var get_modal_coeffs_left() const;
    juce::var get_modal_coeffs_right() const;
    juce::String get_module_preset_name (const juce::String& module) const;

    // The same for any tree of this type (a preset's part tree); an invalid tree reads defaults.
    static juce::StringArray read_tags (const juce::ValueTree& tree);
    static juce::StringArray read_macro_names (const juce::ValueTree& tree);
    static juce::String read_author_name (const juce::ValueTree& tree);
    static juce::var read_wave_table (const juce::ValueTree& tree);

    // Defaults of a fresh patch, each built anew.
    static juce::var make_default_wave_table();
    static juce::var make_default_mouse_path();
    static juce::var make_default_modal_coeffs();

    // Writers. Each change passes through the undo manager; "undoable" only decides whether the
    // writer opens a transaction of its own or joins the one the caller has open.
    void set_author_name (const juce::String& name, bool undoable);
    void set_tags (const juce::StringArray& tags);
    void add_tag (const juce::String& tag);
    void remove_tag (const juce::String& tag);
    void remove_tags (const juce::StringArray& tags);
    void set_macro_name (int index, const juce::String& name);
    void set_wave_table (const juce::var& wave_table);
    void set_mouse_path (const juce::var& path, bool undoable);
    void set_modal_coeffs (const juce::var& left, const juce::var& right, bool undoable);
    void set_module_preset_name (const juce::String& module, const juce::String& name, bool undoable);

    // TheState::Part
    void on_state_set() override { loading = false; }
    void on_before_set_state() override { loading = true; }
    bool may_update_property (juce::ValueTree& tree, const juce::Identifier& property) override;
    void on_before_copy (juce::ValueTree new_tree, juce::ValueTree live_tree) override;
    juce::ValueTree get_tree() override { return tree; }
    bool sanitize (juce::ValueTree& tree) override;

    juce::ValueTree tree;
    ValueTreeSignals tree_signals;
    VoskUndoManager* undo_manager;
    bool loading = false;
    std::function<bool()> is_wave_table_locked;

    Signal<> _on_author_name_changed;
    Signal<> _on_tags_changed;
    Signal<> _on_macro_names_changed;
    Signal<> _on_wave_table_changed;
    Signal<> _on_module_preset_name_changed;
    Signal<> _on_mouse_path_changed;
    Signal<> _on_modal_coeffs_left_changed;
    Signal<> _on_modal_coeffs_right_changed;

private:
    void on_property_changed_in_tree (const juce::Identifier& property);
    void write (const juce::Identifier& key, const juce::var& value, const juce::String& transaction);
    void store_tags (const juce::StringArray& tags);

    JUCE_DECLARE_NON_COPYABLE (ThePluginState)
};

} // namespace tessaron
