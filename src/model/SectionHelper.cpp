/*
 * Saves, reads, compares and restores the presets of one section of the plugin, such as an
 * oscillator or an effect chain. SectionData is the common form: it is collected from the live
 * state or read from a file, with numbered names turned into "$" placeholders so that twin
 * sections can share presets. Restoring turns the placeholders back into the section's digit,
 * edits a copy of the state and hands that copy to the model. SectionHelper adds the folders, the
 * menu and the stepping. It finds the current preset by comparing the live section with the files,
 * not by remembering a name.
 */
#include "model/SectionHelper.h"

#include "foundation/files/UserFile.h"
#include "foundation/files/FileHelper.h"
#include "foundation/app/TheLog.h"
#include "foundation/text/ToString.h"
#include "foundation/files/DataFolders.h"
#include "params/ParamRegistry.h"
#include "state/StateFile.h"
#include "state/StateIds.h"
#include "state/TreeEquivalence.h"
#include "state/VoskUndoManager.h"

namespace tessaron
{

// Replaces each occurrence of the prefix: for OSC2, "osc2_x" becomes "osc$_x". A section without a
// rename has an empty prefix and keeps its names.
juce::String SectionRename::to_placeholder (const juce::String& name) const
{
    return prefix.isEmpty() ? name : name.replace (prefix, placeholder);
}

// The way back from to_placeholder. The same "osc$_x" becomes "osc1_x" for OSC1 and "osc2_x" for
// OSC2, which is how one file serves both.
juce::String SectionRename::to_concrete (const juce::String& name) const
{
    return placeholder.isEmpty() ? name : name.replace (placeholder, prefix);
}

// Sections not listed here get empty strings, which both conversions take as "leave the name
// alone".
SectionRename get_section_rename (const juce::String& section)
{
    if (section == "OSC1")
        return { "osc1", "osc$" };
    if (section == "OSC2")
        return { "osc2", "osc$" };
    if (section == "FX1")
        return { "fx1", "fx$" };
    if (section == "FX2")
        return { "fx2", "fx$" };
    return {};
}

// OSC1 and OSC2 both give "OSC$". Files are written with this root type and refused when it
// differs, so twins accept each other's files and other sections do not.
juce::String section_tree_type (const juce::String& section)
{
    return section.replace ("1", "$").replace ("2", "$");
}

// The type of the section's part inside a preset, for example "fx$" for FX2. In the live state the
// same part is called "fx2", see part_name.
juce::String section_part_type (const juce::String& section)
{
    return section_tree_type (section).toLowerCase();
}

// Compared in upper case, so the spelling of the title does not matter; titles without a special
// form are only upper-cased.
juce::String section_menu_title (const juce::String& title)
{
    const auto upper = title.toUpperCase();
    if (upper == "FIL")
        return "FILTER";
    if (upper == "FX1" || upper == "FX2")
        return "FX";
    if (upper == "SEQ")
        return "SEQUENCER";
    return upper;
}

namespace
{

juce::String part_name (const juce::String& section)
{
    return section.toLowerCase();
}

/** The child of PARTS that belongs to the section, or an invalid tree. */
juce::ValueTree find_section_part (const juce::ValueTree& state, const juce::String& section)
{
    // Without a PARTS child the first lookup gives an invalid tree, and a lookup in that is
    // invalid again, so callers need to test only the result.
    return state.getChildWithName (ids::PARTS).getChildWithName (juce::Identifier (part_name (section)));
}

juce::String name_before_last_dot (const juce::String& file_name)
{
    const int dot = file_name.lastIndexOfChar ('.');
    // Above 0 and not from 0, so a name that starts with its only dot is kept whole instead of
    // becoming empty. "a.b.c" gives "a.b".
    return dot > 0 ? file_name.substring (0, dot) : file_name;
}

// Keeps an empty id away from the registry; callers handle null for it as for an unknown id.
std::shared_ptr<PluginParam> lookup (const ParamRegistry& registry, const juce::String& id)
{
    return id.isEmpty() ? nullptr : registry.get_param (id);
}

} // namespace

// The names are for show: the extension is cut and the case lost. find_sub_preset_file leads from
// such a name back to its file.
juce::StringArray list_sub_preset_names (const juce::File& folder)
{
    juce::StringArray names;

    if (folder == juce::File())
        return names;

    // Searched with the same arguments as in find_sub_preset_file, so that each listed name can be
    // found again. Files that differ only in case or extension yield the same name twice.
    for (const auto& file : FileHelper::find_files (folder, false, true))
        names.add (name_before_last_dot (file.getFileName()).toUpperCase());

    return names;
}

juce::File find_sub_preset_file (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || name.isEmpty())
        return {};

    // The literal name wins, which covers files saved without an extension.
    if (const auto exact = child_file_of (folder, name); exact.existsAsFile())
        return exact;

    // Only the file's side is upper-cased here, so the name has to arrive in upper case, as
    // list_sub_preset_names gives it. The first of several matches is taken.
    for (const auto& file : FileHelper::find_files (folder, false, true))
        if (name_before_last_dot (file.getFileName()).toUpperCase() == name)
            return file;

    return {};
}

juce::ValueTree make_named_values_tree (const juce::NamedValueSet& named_values)
{
    juce::ValueTree tree (ids::NAMED_VALUES);

    for (const auto& entry : named_values)
        tree.setProperty (entry.name, entry.value, nullptr);

    return tree;
}

// Builds the same form that section_data_from_tree makes from a file, so that the two can be
// compared directly.
SectionData collect_section_data (const juce::String& section, SectionModel& model)
{
    SectionData data (section);
    // A deep copy, so that nothing done to these trees can reach the live state.
    const auto copy = model.get_state_tree().createCopy();
    const auto& registry = model.get_param_registry();
    const auto rename = get_section_rename (section);
    juce::ValueTree root { juce::Identifier (section_tree_type (section)) };

    for (const auto& child : copy)
    {
        if (! child.hasType (ids::PARAM))
            continue;

        const auto id = child.getProperty (ids::id).toString();
        // The parameter's group decides what belongs to the section, not the spelling of its id.
        // Ids the registry does not know are left out.
        if (auto param = lookup (registry, id); param != nullptr && param->def.group == section)
            data.params.set (rename.to_placeholder (id), child.getProperty (ids::value));
    }

    if (const auto part = find_section_part (copy, section); part.isValid())
    {
        // The part is rebuilt under the placeholder type instead of being copied, since a tree's
        // type is fixed once it is made.
        juce::ValueTree section_part { juce::Identifier (section_part_type (section)) };

        for (int i = 0; i < part.getNumProperties(); ++i)
        {
            const auto name = part.getPropertyName (i);
            // Object ids are left out so that two sections with the same content compare equal
            // whatever ids their nodes carry.
            if (name != ids::object_id)
                section_part.setProperty (rename.to_placeholder (name.toString()), part.getProperty (name), nullptr);
        }

        for (const auto& child : part)
        {
            // Copied because a node can have only one parent, and this one still belongs to the
            // part.
            auto module = child.createCopy();
            module.removeProperty (ids::object_id, nullptr);
            section_part.appendChild (module, nullptr);
        }

        root.appendChild (section_part, nullptr);
    }

    data.tree = root;
    data.named_values = model.get_section_named_values (section);
    // Needs data.tree to be set already, because it edits that tree in place.
    tidy_section_tree (data, model);
    data.valid = true;
    return data;
}

void tidy_section_tree (SectionData& data, SectionModel& model)
{
    // The loop variables are handles to shared nodes, so removing a property here changes
    // data.tree itself. Two levels are covered: the section's part and the modules in it.
    for (auto child : data.tree)
    {
        child.removeProperty (ids::object_id, nullptr);
        for (auto grandchild : child)
            grandchild.removeProperty (ids::object_id, nullptr);
    }

    const auto live_part = find_section_part (model.get_state_tree(), data.section);

    if (! live_part.isValid() || live_part.getNumChildren() == 0 || data.tree.getNumChildren() == 0)
        return;

    const auto live_first = live_part.getChild (0);
    auto first = data.tree.getChild (0);

    // Counts down because removing a property moves the ones behind it forward.
    for (int i = first.getNumProperties(); --i >= 0;)
        if (const auto name = first.getPropertyName (i); ! live_first.hasProperty (name))
            first.removeProperty (name, nullptr);
}

// The parameters lie flat under the root, followed by the section's part and the named values;
// section_data_from_tree expects this layout. The result is that of the file write.
bool write_section_file (const SectionData& data, const juce::File& file)
{
    juce::ValueTree root { juce::Identifier (section_tree_type (data.section)) };

    for (const auto& entry : data.params)
    {
        juce::ValueTree param { ids::PARAM };
        param.setProperty (ids::id, entry.name.toString(), nullptr);
        // Rounded to float first, because restore_section reads values back as float. 0.1 is
        // written as about 0.1000000015, the number the float really holds.
        param.setProperty (ids::value, static_cast<double> (static_cast<float> (entry.value)), nullptr);
        root.appendChild (param, nullptr);
    }

    if (data.tree.isValid())
        if (const auto part = data.tree.getChildWithName (juce::Identifier (section_part_type (data.section))); part.isValid())
            root.appendChild (part.createCopy(), nullptr);

    root.appendChild (make_named_values_tree (data.named_values), nullptr);
    return write_tree_to_file (root, file);
}

// Each failure is logged and gives data that holds only the section's name. Callers must test
// valid before using the rest.
SectionData read_section_file (const juce::String& section, const juce::File& file, SectionModel& model)
{
    // matches_sub_preset_file passes an empty File when a name has no file; that ends here too.
    if (file == juce::File() || ! file.existsAsFile())
    {
        log_static_error_parts ("Cant read section as the file", file.getFullPathName(), "does not exist");
        return SectionData (section);
    }

    bool ok = false;
    juce::String error;
    const auto tree = read_typed_tree_file (file, juce::Identifier (section_tree_type (section)), ok, error);

    if (! ok || ! tree.isValid())
    {
        log_static_error ("Cant read section as reading value tree failed. " + error);
        return SectionData (section);
    }

    return section_data_from_tree (section, tree, model);
}

// Accepts a tree with gaps or strangers in it: unknown parameters and named values are dropped,
// and missing ones are filled with defaults, so the result covers the whole section.
SectionData section_data_from_tree (const juce::String& section, const juce::ValueTree& file_tree, SectionModel& model)
{
    SectionData data (section);
    juce::ValueTree root { juce::Identifier (section_tree_type (section)) };

    // Leaves before valid is set, so a preset of another kind of section is refused.
    if (file_tree.getType().toString() != section_tree_type (section))
        return data;

    const auto& registry = model.get_param_registry();
    const auto rename = get_section_rename (section);
    const auto section_ids = registry.get_param_ids_in_group (section);
    // Starts as the whole group; each parameter found in the file is struck off, and what remains
    // gets its default.
    auto missing = section_ids;

    for (const auto& child : file_tree)
    {
        if (! child.hasType (ids::PARAM))
            continue;

        const auto id = rename.to_concrete (child.getProperty (ids::id).toString());
        // Tested on the concrete id, as the registry knows no placeholders. A file cannot set a
        // parameter outside its section.
        if (! section_ids.contains (id))
            continue;

        missing.removeString (id);
        data.params.set (rename.to_placeholder (id), child.getProperty (ids::value));
    }

    // Without this, restoring would leave the live values of missing parameters standing, and the
    // size test in section_params_equal would fail against a collected section.
    for (const auto& id : missing)
    {
        // Stays 0 when the registry lists an id but gives no parameter for it.
        double plain = 0.0;

        if (auto param = lookup (registry, id))
        {
            const auto& range = param->value->get_range();
            const float default01 = juce::jlimit (0.0f, 1.0f, param->value->get_default_value01());
            // The default is kept as a 0 to 1 position and stored as a plain value. On a linear
            // range of 0 to 10 in steps of 1, a default of 0.52 converts to 5.2 and snaps to 5.
            plain = range.snapToLegalValue (range.convertFrom0to1 (default01));
        }

        data.params.set (rename.to_placeholder (id), plain);
    }

    if (const auto part = file_tree.getChildWithName (juce::Identifier (section_part_type (section))); part.isValid())
        root.appendChild (part.createCopy(), nullptr);

    // The defaults also decide which names count: a stored value replaces the default of the same
    // name, and a name without a default is ignored.
    data.named_values = model.get_default_section_named_values (section);

    if (const auto stored = file_tree.getChildWithName (ids::NAMED_VALUES); stored.isValid())
        for (int i = 0; i < stored.getNumProperties(); ++i)
            if (const auto name = stored.getPropertyName (i); data.named_values.contains (name))
                data.named_values.set (name, stored.getProperty (name));

    data.tree = root;
    tidy_section_tree (data, model);
    // Set last, so that a caller who sees true has complete and tidied data.
    data.valid = true;
    return data;
}

bool section_params_equal (const SectionData& a, const SectionData& b, const ParamRegistry& registry)
{
    // With equal sizes, finding each of a's names in b is enough to show that the names are the
    // same; b need not be walked.
    if (a.params.size() != b.params.size())
        return false;

    for (const auto& entry : a.params)
    {
        const auto* other = b.params.getVarPointer (entry.name);
        if (other == nullptr)
            return false;

        // A placeholder is no registry id, so the range is taken from the twin with number 1, also
        // when the data belongs to number 2.
        const auto id = entry.name.toString().replace ("$", "1");
        auto param = lookup (registry, id);

        if (param == nullptr)
        {
            report_assert_failure (__FILE__, __LINE__, id);
            // An unknown parameter is reported but does not make the sections differ.
            continue;
        }

        // Values that are this close need no range; only the others go through the conversion
        // below.
        if (vars_equivalent (entry.value, *other, 5e-5))
            continue;

        const auto& range = param->value->get_range();
        // Both values are snapped first, so 5.2 and 5 count as equal on a range with steps of 1.
        // The comparison is then made on the 0 to 1 scale, where one tolerance fits ranges of
        // different width.
        const double x = range.convertTo0to1 (range.snapToLegalValue (static_cast<float> (entry.value)));
        const double y = range.convertTo0to1 (range.snapToLegalValue (static_cast<float> (*other)));
        const double difference = std::abs (x - y);

        // On a linear, stepless range of 0 to 100, the values 50 and 50.05 differ by 0.0005 and
        // are equal, while 50 and 50.2 differ by 0.002 and are not. The condition is negated as a
        // whole so that NaN counts as different.
        if (! (x == y || difference < 0.001 || difference < 0.001 * std::max (std::abs (x), std::abs (y))))
            return false;
    }

    return true;
}

// Compares the content only; the section names and the valid flags are the caller's business.
bool section_data_equal (const SectionData& a, const SectionData& b, const ParamRegistry& registry)
{
    const bool params = section_params_equal (a, b, registry);
    const bool trees = trees_equivalent (a.tree, b.tree);
    const bool named = a.named_values == b.named_values;
    return params && trees && named;
}

// Properties the source does not have stay as they are in the destination, and so does the
// destination's own object id. The changes go in without an undo manager, so the destination
// should be a tree that is not live yet.
void copy_section_properties (const juce::ValueTree& source, juce::ValueTree& destination, const juce::String& placeholder,
                              const juce::String& digit)
{
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName (i);
        if (name == ids::object_id)
            continue;

        const auto target = placeholder.isEmpty() ? name.toString() : name.toString().replace (placeholder, digit);
        destination.setProperty (target, source.getProperty (name), nullptr);
    }
}

// Prepares the whole change on a copy of the state and hands it over in one call, so the model is
// not given a half-restored section. switch_on_ids comes by value because the list is used up
// below.
void restore_section (const SectionData& data, SectionModel& model, const juce::String& name, juce::StringArray switch_on_ids,
                      const SectionCallback& callback, const juce::StringArray& kept_ids)
{
    // "OSC2" gives "2" and the placeholder "$". "FIL" gives "L", which is no section number, so
    // its names are used as they stand.
    const auto digit = data.section.getLastCharacters (1);
    const juce::String placeholder = (digit == "1" || digit == "2") ? "$" : "";
    const auto concrete = [&] (const juce::String& text) {
        return placeholder.isEmpty() ? text : text.replace (placeholder, digit);
    };
    const auto& registry = model.get_param_registry();

    auto new_state = model.get_state_tree().createCopy();
    copy_section_properties (data.tree, new_state, placeholder, digit);

    juce::StringArray param_ids;
    juce::Array<float> values;

    for (const auto& entry : data.params)
    {
        const auto id = concrete (entry.name.toString());
        float value = static_cast<float> (entry.value);

        // Left out of the list, so the copied state keeps the live value of this parameter.
        if (kept_ids.contains (id))
            continue;

        // These parameters are forced to 1 whatever the preset holds. The id is then struck off,
        // so that the loop below adds only those the preset did not mention.
        if (switch_on_ids.contains (id))
        {
            switch_on_ids.removeString (id);
            if (registry.has_param (id))
                value = 1.0f;
        }

        param_ids.add (id);
        values.add (value);
    }

    // What is left was not in the preset. A kept id stays untouched here as well, so keeping wins
    // over switching on.
    for (const auto& id : switch_on_ids)
    {
        if (registry.has_param (id) && ! kept_ids.contains (id))
        {
            param_ids.add (id);
            values.add (1.0f);
        }
    }

    // Only parameters that already have a node in the state are written; no nodes are added for
    // others.
    for (auto child : new_state)
        if (child.hasType (ids::PARAM))
            if (const int index = param_ids.indexOf (child.getProperty (ids::id).toString()); index >= 0)
                child.setProperty (ids::value, static_cast<double> (values[index]), nullptr);

    // A handle to the node inside new_state, so what is written through it lands in the copy that
    // is handed to the model.
    auto parts = new_state.getChildWithName (ids::PARTS);

    for (const auto& section_child : data.tree)
    {
        if (section_child.hasType (ids::PARAM) || section_child.hasType (ids::NAMED_VALUES))
            continue;

        // The type "osc$" becomes "osc2" for OSC2, the name the live part has. A part the state
        // does not have is skipped and not created.
        auto part = parts.getChildWithName (juce::Identifier (concrete (section_child.getType().toString())));
        if (! part.isValid())
            continue;

        copy_section_properties (section_child, part, placeholder, digit);
        // The modules are replaced as a whole; without this the restored ones would be added
        // behind the present ones. Appending copies leaves data intact.
        part.removeAllChildren (nullptr);
        for (const auto& module : section_child)
            part.appendChild (module.createCopy(), nullptr);
    }

    // The two signals enclose the whole change. The named values go in before the second one, so
    // that whoever reacts to it meets the complete section.
    model.emit_before_sound_change();
    model.set_plugin_state (new_state, "Restored section " + data.section + " with " + name);
    model.set_section_named_values (data.section, data.named_values);
    model.emit_sound_changed();

    // Runs last, when the model already holds the restored section.
    if (callback)
        callback (name);
}

// Finds the current preset by asking matches for one index at a time, factory list first, and
// stops at the first hit. matches may be costly, as it can read a file.
SubPresetStep step_sub_preset (const juce::StringArray& factory, const juce::StringArray& user,
                               const std::function<bool (bool, int)>& matches, bool forward)
{
    const auto pick = [] (bool is_factory, const juce::String& name) { return SubPresetStep { true, is_factory, name }; };

    // Without a preset in either list the default result goes back, and the caller tests found.
    if (factory.isEmpty() && user.isEmpty())
        return {};

    // Within one list, then over to the other list's far end, or round the same list.
    const auto step_in = [&] (bool is_factory, int index) -> SubPresetStep {
        const auto& own = is_factory ? factory : user;
        const auto& other = is_factory ? user : factory;

        // With the factory list A, B and the user list C, stepping forward from B gives C and from
        // C gives A. Stepping back from A gives C.
        if (forward)
        {
            if (index + 1 < own.size())
                return pick (is_factory, own[index + 1]);
            // own has at least one entry here, since index points into it, so wrapping round to
            // own[0] is valid when the other list is empty.
            return other.isEmpty() ? pick (is_factory, own[0]) : pick (! is_factory, other[0]);
        }

        if (index > 0)
            return pick (is_factory, own[index - 1]);
        return other.isEmpty() ? pick (is_factory, own[own.size() - 1]) : pick (! is_factory, other[other.size() - 1]);
    };

    for (int i = 0; i < factory.size(); ++i)
        if (matches (true, i))
            return step_in (true, i);

    for (int i = 0; i < user.size(); ++i)
        if (matches (false, i))
            return step_in (false, i);

    // The section matches no preset, for instance after an edit. Both directions then start at the
    // first factory preset, or at the first user preset when there are no factory ones.
    return factory.isEmpty() ? pick (false, user[0]) : pick (true, factory[0]);
}

void log_static_error_parts (const juce::String& before, const juce::String& text, const juce::String& after)
{
    log_static_error (before + " " + text + " " + after);
}

void log_static_error_text (const juce::String& text)
{
    log_static_error (text);
}

SectionHelper::SectionHelper (SectionModel& m, juce::Component* e, juce::StringArray g, juce::StringArray s)
    : model (m),
      editor (e),
      groups (std::move (g)),
      switch_on_ids (std::move (s))
{
}

// The first group the section's name starts with gives the folder: with a group "OSC", both OSC1
// and OSC2 use the folder OSC. A section outside the groups gets an empty File, which the
// functions that list and find presets accept.
juce::File SectionHelper::get_section_folder (const juce::File& base, const juce::String& section) const
{
    for (const auto& group : groups)
    {
        if (! section.startsWith (group))
            continue;

        const auto folder = base.getChildFile (group);
        // The folder is made on demand, so merely listing presets can create it.
        if (folder != juce::File() && ! folder.isDirectory())
            folder.createDirectory();
        return folder;
    }

    return {};
}

juce::File SectionHelper::get_factory_section_folder (const juce::String& section) const
{
    return get_section_folder (get_factory_section_presets_dir(), section);
}

juce::File SectionHelper::get_user_section_folder (const juce::String& section) const
{
    return get_section_folder (get_user_section_presets_dir(), section);
}

juce::StringArray SectionHelper::list_factory_sub_presets (const juce::String& section) const
{
    return list_sub_preset_names (get_factory_section_folder (section));
}

juce::StringArray SectionHelper::list_user_sub_presets (const juce::String& section) const
{
    return list_sub_preset_names (get_user_section_folder (section));
}

// Reads and parses the file on each call, so the cost of a menu or a step grows with the number of
// presets. A file that cannot be read counts as no match.
bool SectionHelper::matches_sub_preset_file (const SectionData& current, const juce::File& folder, const juce::String& section,
                                             const juce::String& name) const
{
    const auto stored = read_section_file (section, find_sub_preset_file (folder, name), model);
    return stored.valid && section_data_equal (current, stored, model.get_param_registry());
}

// On a failure the state stays as it was and the callback is not called; the log holds the reason.
void SectionHelper::apply_sub_preset (const juce::File& folder, const juce::String& section, const juce::String& name,
                                      const SectionCallback& callback, const juce::StringArray& more_kept_ids)
{
    // The menus list names cut and upper-cased: find the file the name stands for.
    const auto file = find_sub_preset_file (folder, name);

    if (file == juce::File() || ! file.existsAsFile())
    {
        log_static_error_parts ("Cant read section as the file",
                                folder == juce::File() ? name : folder.getChildFile (name).getFullPathName(), "does not exist");
        return;
    }

    const auto data = read_section_file (section, file, model);
    if (! data.valid)
    {
        log_static_error ("Cant read section as reading value tree failed.");
        return;
    }

    // The helper's own kept ids are joined with the caller's, so both lists are spared.
    restore_section (data, model, name, switch_on_ids, callback, all_kept_ids (more_kept_ids));
}

bool SectionHelper::save_sub_preset (const juce::String& section, const juce::String& name, const SectionCallback& callback)
{
    const auto data = collect_section_data (section, model);
    const auto folder = get_user_section_folder (section);
    const auto file = child_file_of (folder, name);
    // An empty File stops before the write. The callback below runs only for a preset that was
    // written.
    const bool ok = file != juce::File() && write_section_file (data, file);

    if (ok)
    {
        if (callback)
            callback (name);
    }
    else
        log_static_error ("Could not save the current state");

    return ok;
}

juce::String SectionHelper::suggest_sub_preset_name (const juce::String& section) const
{
    const auto prefix = model.get_patch_name().toUpperCase();
    // When the patch name is already taken in the folder, JUCE adds a number in brackets, so the
    // suggestion does not overwrite a preset.
    const auto file = get_user_section_folder (section).getNonexistentChildFile (prefix, {}, true);
    // Cut and upper-cased like the listed names, so a patch called "PAD 1.5" is suggested as "PAD
    // 1".
    return name_before_last_dot (file.getFileName()).toUpperCase();
}

void SectionHelper::clear_block_strip_section (const juce::String& section, const SectionCallback& callback)
{
    const auto strip = section.toLowerCase();
    // A section that is no block strip is left alone, and the callback is not called.
    if (! model.has_block_strip (strip))
        return;

    auto& undo = model.get_undo_manager();
    // The transaction encloses the removal so that it can be undone as one step.
    undo.begin_transaction ("Reset section " + section);
    model.remove_all_modules (strip);
    undo.end_transaction();

    if (callback)
        callback ("DEFAULT");
}

void SectionHelper::load_prev_sub_preset (const juce::String& section, const SectionCallback& callback)
{
    step_and_apply (section, callback, false);
}

void SectionHelper::load_next_sub_preset (const juce::String& section, const SectionCallback& callback)
{
    step_and_apply (section, callback, true);
}

// Collects the live section once and compares the preset files with that, until one matches. The
// lists and the folders must belong together, since an index from a list is looked up in its own
// folder.
void SectionHelper::step_and_apply (const juce::String& section, const SectionCallback& callback, bool forward)
{
    const auto current = collect_section_data (section, model);
    const auto factory = list_factory_sub_presets (section);
    const auto user = list_user_sub_presets (section);
    const auto factory_folder = get_factory_section_folder (section);
    const auto user_folder = get_user_section_folder (section);

    const auto step = step_sub_preset (
        factory, user,
        [&] (bool is_factory, int index) {
        // The index belongs to the list that is_factory names, so the folder has to be chosen by
        // the same flag.
        return is_factory ? matches_sub_preset_file (current, factory_folder, section, factory[index])
                          : matches_sub_preset_file (current, user_folder, section, user[index]);
        },
        forward);

    if (! step.found)
    {
        log_static ("Cant skip to " + juce::String (forward ? "next" : "prev") + " sub-preset for section " + section
                    + " as nothing has been found.");
        return;
    }

    apply_sub_preset (step.factory ? factory_folder : user_folder, section, step.name, callback);
}

// A name that is in both lists counts once in the draw and loads the factory file.
void SectionHelper::load_random_sub_preset (const juce::String& section, const SectionCallback& callback)
{
    const auto factory = list_factory_sub_presets (section);
    auto candidates = factory;
    for (const auto& name : list_user_sub_presets (section))
        if (! candidates.contains (name))
            candidates.add (name);

    // nextInt needs a range above 0, so empty lists must leave before the draw.
    if (candidates.isEmpty())
        return;

    const auto name = candidates[juce::Random::getSystemRandom().nextInt (candidates.size())];
    apply_sub_preset (factory.contains (name) ? get_factory_section_folder (section) : get_user_section_folder (section), section,
                      name, callback);
}

// Each parameter that is not excluded gets its own draw, and amount is passed on to the ones that
// are chosen.
void SectionHelper::randomize_section_params (const juce::String& section, float probability, float amount,
                                              const juce::StringArray& excluded_ids)
{
    const auto& registry = model.get_param_registry();

    for (const auto& id : registry.get_param_ids_in_group (section))
    {
        if (excluded_ids.contains (id))
            continue;

        auto param = registry.get_param (id);
        // The same source serves the choice and the new value, so a generator set in random
        // governs both.
        auto& draws = random != nullptr ? *random : juce::Random::getSystemRandom();
        const float r = draws.nextFloat();
        // r lies from 0 up to but not including 1, so a probability of 0 changes nothing and 1
        // changes every parameter drawn for. At 0.3 about three in ten are changed.
        if (param != nullptr && probability > r)
            param->randomize (amount, draws);
    }
}

void SectionHelper::reset_section (const juce::String& section, const SectionCallback& callback,
                                   const juce::StringArray& given_kept_ids)
{
    // Joined with the helper's own list first, so that list too decides which way of resetting is
    // taken below.
    const auto kept_ids = all_kept_ids (given_kept_ids);
    auto& undo = model.get_undo_manager();
    const auto& registry = model.get_param_registry();
    // One transaction for the whole loop; parameters are passed over with continue, so that
    // end_transaction is reached.
    undo.begin_transaction ("Reset section " + section);

    for (const auto& id : registry.get_param_ids_in_group (section))
    {
        auto param = registry.get_param (id);
        if (param == nullptr || kept_ids.contains (id))
            continue;

        if (kept_ids.isEmpty())
            param->value->reset_to_default();
        else
        {
            // With kept ids, each default is set at once inside a gesture of its own; begin and
            // end have to stay paired around the one change.
            param->value->begin_gesture();
            param->value->set_value01_now (param->value->get_default_value01());
            param->value->end_gesture();
        }
    }

    undo.end_transaction();

    if (callback)
        callback ("DEFAULT");
}

juce::PopupMenu SectionHelper::create_section_menu (const juce::String& section, const juce::String& title,
                                                    const SectionCallback& callback)
{
    return create_section_menu_keeping (section, title, {}, callback);
}

juce::PopupMenu SectionHelper::create_section_menu_keeping (const juce::String& section, const juce::String& title,
                                                            const juce::StringArray& kept_ids, const SectionCallback& callback)
{
    return build_section_menu (section, title, kept_ids, callback, [] {});
}

// The section is compared with the files while the menu is built, and the actions run later, when
// an item is chosen. They hold this helper by pointer, so the menu must not be used after the
// helper is gone.
juce::PopupMenu SectionHelper::build_section_menu (const juce::String& section, const juce::String& title,
                                                   const juce::StringArray& kept_ids, const SectionCallback& callback,
                                                   std::function<void()> after_reset)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("SUBPRESETS FOR " + section_menu_title (title));

    menu.addItem ("SAVE  ... ", [this, section, callback] {
        if (ask_name == nullptr)
            return log_static_error_text ("No name entry for saving the sub-preset " + section);

        // The name comes in after this action has returned, and the helper may have been deleted
        // by then. The weak reference turns null in that case and nothing is saved.
        juce::WeakReference<SectionHelper> weak (this);
        ask_name (section, "ENTER THE NAME:", suggest_sub_preset_name (section),
                  [weak, section, callback] (const juce::String& name) {
            if (auto* helper = weak.get())
                helper->save_sub_preset (section, name.toUpperCase(), callback);
        });
    });

    menu.addSeparator();

    // A block strip is reset by removing its modules, other sections by their parameter defaults.
    // kept_ids and after_reset matter only for the second kind.
    if (model.has_block_strip (section.toLowerCase()))
        menu.addItem ("REMOVE ALL MODULES", [this, section, callback] { clear_block_strip_section (section, callback); });
    else
        menu.addItem ("RESET TO DEFAULTS", [this, section, callback, kept_ids, after_reset] {
            reset_section (section, callback, kept_ids);
            if (after_reset)
                after_reset();
        });

    // Collected once for both lists. The ticks show the state at this moment, and more than one
    // name is ticked when several files match it.
    const auto current = collect_section_data (section, model);

    const auto add_list = [&] (const juce::String& header, const juce::StringArray& names, const juce::File& folder) {
        if (names.isEmpty())
            return;

        menu.addSectionHeader (header);
        for (const auto& name : names)
        {
            juce::PopupMenu::Item item (name);
            item.setTicked (matches_sub_preset_file (current, folder, section, name));
            // Captures copies, since folder, name and the lists belong to this call and are gone
            // when the item is chosen.
            item.setAction ([this, folder, section, name, callback, kept_ids] {
                apply_sub_preset (folder, section, name, callback, kept_ids);
            });
            menu.addItem (std::move (item));
        }
    };

    add_list ("FACTORY:", list_factory_sub_presets (section), get_factory_section_folder (section));
    add_list ("USER:", list_user_sub_presets (section), get_user_section_folder (section));

    menu.addSeparator();
    menu.addItem ("REVEAL DIR", [this, section] {
        // The folder is looked up only when the item is chosen, which also creates it if it is not
        // there yet.
        if (reveal_folder)
            reveal_folder (get_user_section_folder (section));
    });
    return menu;
}

// The member is a pointer and may be null, which counts as an empty list. It is copied, so the
// caller's ids are added for this one call and not to the shared list.
juce::StringArray SectionHelper::all_kept_ids (const juce::StringArray& more) const
{
    auto all = kept_ids != nullptr ? *kept_ids : juce::StringArray();
    for (const auto& id : more)
        all.addIfNotAlreadyThere (id);
    return all;
}

// Ids only accumulate here, and one that is already listed is not added twice. The next restore
// through this helper uses the longer list.
void SectionHelper::merge_switch_on_ids (const juce::StringArray& ids)
{
    for (const auto& id : ids)
        switch_on_ids.addIfNotAlreadyThere (id);
}

} // namespace tessaron
