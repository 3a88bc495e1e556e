/*
 * Holds one part of the state as properties of a single ValueTree: author, tags, macro names, wave
 * table, mouse path, modal coefficients and a preset name per module. Setters write through the
 * undo manager, some of them inside a named transaction. A change in the tree comes back through
 * tree_signals to on_property_changed_in_tree, which emits the signal for that property, so
 * setters need not notify anyone themselves. For incoming state, sanitize checks the tree and
 * updates its wave table, may_update_property can refuse a property, and on_before_copy carries
 * the module preset names over.
 */
#include "model/ThePluginState.h"

#include "engine/filter/ModalBank.h"
#include "engine/wavetable/TessaronWaveTable.h"
#include "foundation/text/ArrayHelper.h"
#include "foundation/files/FileHelper.h"
#include "modulation/path/PathData.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"

namespace tessaron
{

namespace
{
// Module names are not a fixed set, so a preset key can only be told by its prefix.
bool is_module_preset_key (const juce::Identifier& key)
{
    return key.toString().startsWith (ThePluginState::module_preset_prefix);
}

// The transaction is opened only when a name is given; the write itself always goes through
// the undo manager so that it joins whatever transaction is open.
struct OptionalTransaction
{
    OptionalTransaction (VoskUndoManager* um, const juce::String& name)
        : undo_manager (name.isNotEmpty() ? um : nullptr)
    {
        if (undo_manager != nullptr)
            undo_manager->begin_transaction (name);
    }

    ~OptionalTransaction()
    {
        if (undo_manager != nullptr)
            undo_manager->end_transaction();
    }

    // Null when no transaction was opened here, so the destructor leaves one opened further out
    // alone.
    VoskUndoManager* undo_manager;
};
} // namespace

// The lock callback may be empty; may_update_property then takes the wave table as unlocked.
ThePluginState::ThePluginState (VoskUndoManager* undo_manager_, std::function<bool()> locked)
    : TheState::Part (ids::QX4_SPECIFIC_STATE.toString()),
      tree (make_object_tree (ids::QX4_SPECIFIC_STATE)),
      tree_signals (tree),
      undo_manager (undo_manager_),
      is_wave_table_locked (std::move (locked))
{
    // Defaults go in without undo: they are what DEFAULT_STATE records for this part.
    tree.setProperty (ids::AUTHOR_NAME, default_author, nullptr);
    tree.setProperty (ids::TAG_LIST, juce::Array<juce::var>(), nullptr);
    tree.setProperty (ids::MACRO_NAMES, string_array_to_var ({ "MACRO 1", "MACRO 2", "MACRO 3" }), nullptr);
    tree.setProperty (ids::QX4_WAVE_TABLE, make_default_wave_table(), nullptr);
    tree.setProperty (ids::RECORDED_MOUSE_PATH, make_default_mouse_path(), nullptr);
    tree.setProperty (ids::MODAL_COEFFS_LEFT, make_default_modal_coeffs(), nullptr);
    tree.setProperty (ids::MODAL_COEFFS_RIGHT, make_default_modal_coeffs(), nullptr);

    // Connected after the defaults are in, so setting them emits none of this part's signals.
    tree_signals._on_type_property_changed.connect (this, [this] (juce::ValueTree&, const juce::Identifier& property) {
        on_property_changed_in_tree (property);
    });
}

ThePluginState::~ThePluginState()
{
    // The connected lambda holds this, so the link is cut before the members it uses are
    // destroyed.
    Receiver::disconnect();
}

juce::var ThePluginState::make_default_wave_table()
{
    return TessaronWaveTable().to_var();
}
juce::var ThePluginState::make_default_mouse_path()
{
    return PathData::make_default()->to_var();
}
juce::var ThePluginState::make_default_modal_coeffs()
{
    return ModalBank::make_default()->to_var();
}

//==============================================================================
juce::String ThePluginState::get_author_name() const
{
    return read_author_name (tree);
}
juce::StringArray ThePluginState::get_tags() const
{
    return read_tags (tree);
}
juce::StringArray ThePluginState::get_macro_names() const
{
    return read_macro_names (tree);
}
juce::var ThePluginState::get_wave_table() const
{
    return read_wave_table (tree);
}
juce::var ThePluginState::get_mouse_path() const
{
    return tree.getProperty (ids::RECORDED_MOUSE_PATH);
}
juce::var ThePluginState::get_modal_coeffs_left() const
{
    return tree.getProperty (ids::MODAL_COEFFS_LEFT);
}
juce::var ThePluginState::get_modal_coeffs_right() const
{
    return tree.getProperty (ids::MODAL_COEFFS_RIGHT);
}

// A module with no stored name gets default_module_preset_name; reading does not add the property
// to the tree.
juce::String ThePluginState::get_module_preset_name (const juce::String& module) const
{
    return tree.getProperty (juce::Identifier (module_preset_prefix + module), default_module_preset_name).toString();
}

// Takes the tree as an argument, so a tree other than the live one can be read too; an invalid
// tree gives an empty list.
juce::StringArray ThePluginState::read_tags (const juce::ValueTree& t)
{
    return t.isValid() ? var_to_string_array (t.getProperty (ids::TAG_LIST)) : juce::StringArray();
}

juce::StringArray ThePluginState::read_macro_names (const juce::ValueTree& t)
{
    return t.isValid() ? var_to_string_array (t.getProperty (ids::MACRO_NAMES)) : juce::StringArray();
}

// The default stands in for an invalid tree or a missing property; a stored empty name is returned
// as it is.
juce::String ThePluginState::read_author_name (const juce::ValueTree& t)
{
    return t.isValid() ? t.getProperty (ids::AUTHOR_NAME, default_author).toString() : juce::String (default_author);
}

juce::var ThePluginState::read_wave_table (const juce::ValueTree& t)
{
    return t.isValid() ? t.getProperty (ids::QX4_WAVE_TABLE) : juce::var();
}

//==============================================================================
void ThePluginState::write (const juce::Identifier& key, const juce::var& value, const juce::String& transaction)
{
    // Has to live until the write below is done, as its destructor ends the transaction.
    const OptionalTransaction scope (undo_manager, transaction);
    tree.setProperty (key, value, undo_manager);
}

// With undoable false only the named transaction is left out: the change is still handed to the
// undo manager.
void ThePluginState::set_author_name (const juce::String& name, bool undoable)
{
    write (ids::AUTHOR_NAME, sanitize_name (name, sanitized_author_fallback), undoable ? "Set author name." : "");
}

// Opens no transaction of its own. add_tag and remove_tag open one around it, while set_tags and
// remove_tags join whatever is open.
void ThePluginState::store_tags (const juce::StringArray& tags)
{
    tree.setProperty (ids::TAG_LIST, string_array_to_var (tags), undo_manager);
}

void ThePluginState::set_tags (const juce::StringArray& tags)
{
    store_tags (tags);
}

void ThePluginState::add_tag (const juce::String& tag)
{
    // This is a copy; the tree keeps its old list until store_tags.
    auto tags = get_tags();
    if (tags.contains (tag)) // exact, case-sensitive
        return;

    tags.add (tag);
    const OptionalTransaction scope (undo_manager, "Add tag " + tag + " to tags");
    store_tags (tags);
}

void ThePluginState::remove_tag (const juce::String& tag)
{
    auto tags = get_tags();
    // Leaving before the transaction opens keeps an empty step out of the undo history.
    if (! tags.contains (tag))
        return;

    tags.removeString (tag);
    const OptionalTransaction scope (undo_manager, "Remove tag " + tag + " from tags");
    store_tags (tags);
}

void ThePluginState::remove_tags (const juce::StringArray& to_remove)
{
    const auto stored = get_tags();
    auto tags = stored;

    // Walks backwards because a removal shifts the later tags down. With a, b, b and b to remove,
    // index 2 goes, then index 1, leaving a; a forward walk would step over the second b.
    for (const auto& tag : to_remove)
        for (int i = tags.size(); --i >= 0;)
            if (tags[i] == tag)
                tags.remove (i);

    if (tags != stored)
        store_tags (tags);
}

// A blank name is ignored, so the earlier one stays. The index counts from 0 but the transaction
// text from 1: index 0 is M1. With three names, index 2 replaces the last and index 3 adds a
// fourth.
void ThePluginState::set_macro_name (int index, const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return;

    auto names = get_macro_names();
    if (index >= 0 && index < names.size())
        names.set (index, trimmed);
    else if (index >= names.size())
        names.add (trimmed);

    write (ids::MACRO_NAMES, string_array_to_var (names),
           "Change macro-name for M" + juce::String (index + 1) + " to " + trimmed);
}

void ThePluginState::set_wave_table (const juce::var& wave_table)
{
    write (ids::QX4_WAVE_TABLE, wave_table, "Set wave table.");
}

void ThePluginState::set_mouse_path (const juce::var& path, bool undoable)
{
    write (ids::RECORDED_MOUSE_PATH, path, undoable ? "Set Mouse Path" : "");
}

void ThePluginState::set_modal_coeffs (const juce::var& left, const juce::var& right, bool undoable)
{
    // One transaction spans both writes, so a single undo takes back left and right together.
    const OptionalTransaction scope (undo_manager, undoable ? "Set modal resonator source" : "");
    tree.setProperty (ids::MODAL_COEFFS_LEFT, left, undo_manager);
    tree.setProperty (ids::MODAL_COEFFS_RIGHT, right, undo_manager);
}

void ThePluginState::set_module_preset_name (const juce::String& module, const juce::String& name, bool undoable)
{
    write (juce::Identifier (module_preset_prefix + module), name,
           undoable ? "Set module preset name for module " + module + " to " + name : juce::String());
}

//==============================================================================
bool ThePluginState::may_update_property (juce::ValueTree&, const juce::Identifier& property)
{
    // The lock counts only during a load: a locked wave table then keeps its live value, while the
    // same write outside a load is let through.
    const bool locked = is_wave_table_locked != nullptr && is_wave_table_locked();
    return ! (loading && locked && property == ids::QX4_WAVE_TABLE);
}

void ThePluginState::on_before_copy (juce::ValueTree new_tree, juce::ValueTree live_tree)
{
    // Module preset names are not in DEFAULT_STATE, so the generic copy never sees them; a name
    // the incoming tree lacks keeps its live value.
    for (int i = 0; i < new_tree.getNumProperties(); ++i)
    {
        const auto key = new_tree.getPropertyName (i);
        if (is_module_preset_key (key))
            live_tree.setProperty (key, new_tree.getProperty (key), undo_manager);
    }
}

// Works on the incoming tree in place, and leaves an invalid tree or one of another type
// untouched. The live tree is not involved, so the write needs no undo.
bool ThePluginState::sanitize (juce::ValueTree& incoming)
{
    if (! incoming.isValid() || incoming.getType() != ids::QX4_SPECIFIC_STATE)
        return false;

    const auto stored = incoming.getProperty (ids::QX4_WAVE_TABLE);
    // Written even when the incoming tree had no wave table, so the property exists afterwards,
    // holding whatever the conversion makes of an empty var.
    incoming.setProperty (ids::QX4_WAVE_TABLE, TessaronWaveTable::update_wavetable_format (stored), nullptr);
    return true;
}

// Runs for undo and redo as well as for setters, since both change the tree. All module preset
// names share one signal that carries no module, so a listener has to read back the name it shows.
// A property matched by no branch emits nothing.
void ThePluginState::on_property_changed_in_tree (const juce::Identifier& property)
{
    const EmitScope scope;

    if (property == ids::AUTHOR_NAME)
        _on_author_name_changed.emit();
    else if (property == ids::TAG_LIST)
        _on_tags_changed.emit();
    else if (property == ids::MACRO_NAMES)
        _on_macro_names_changed.emit();
    else if (property == ids::QX4_WAVE_TABLE)
        _on_wave_table_changed.emit();
    else if (is_module_preset_key (property))
        _on_module_preset_name_changed.emit();
    else if (property == ids::RECORDED_MOUSE_PATH)
        _on_mouse_path_changed.emit();
    else if (property == ids::MODAL_COEFFS_LEFT)
        _on_modal_coeffs_left_changed.emit();
    else if (property == ids::MODAL_COEFFS_RIGHT)
        _on_modal_coeffs_right_changed.emit();
}

} // namespace tessaron
