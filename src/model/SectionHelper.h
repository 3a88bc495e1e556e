#pragma once

#include "model/NameRequest.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessaron
{

class ParamRegistry;
class VoskUndoManager;

/** What the section code needs of the instrument's model: the live state, the parameters and the
    named values a section carries. */
struct SectionModel
{
    virtual ~SectionModel() = default;

    /** The live plug-in state tree (root of the parameter state). */
    virtual juce::ValueTree get_state_tree() = 0;
    virtual ParamRegistry& get_param_registry() = 0;

    /** The section's present named values ("PATH": the recorded mouse path, "FIL": the modal data). */
    virtual juce::NamedValueSet get_section_named_values (const juce::String& section) = 0;
    virtual juce::NamedValueSet get_default_section_named_values (const juce::String& section) = 0;

    /** Hands a restored section's named values to the model. */
    virtual void set_section_named_values (const juce::String& section, const juce::NamedValueSet& values) = 0;

    virtual VoskUndoManager& get_undo_manager() = 0;
    virtual juce::String get_patch_name() = 0;

    /** Applies a whole new state as one undoable, unsaved-marking step under the name. */
    virtual void set_plugin_state (juce::ValueTree new_state, const juce::String& transaction_name) = 0;

    virtual void emit_before_sound_change() = 0;
    virtual void emit_sound_changed() = 0;

    /** Whether the model has a block strip of that name, and emptying it (inside the caller's
        transaction). */
    virtual bool has_block_strip (const juce::String& strip) = 0;
    virtual void remove_all_modules (const juce::String& strip) = 0;
};

/** Takes the name of the sub-preset now in effect ("DEFAULT" after a reset). */
using SectionCallback = std::function<void (const juce::String&)>;

/** The content of one section: its parameters (ids in placeholder form), the copy of its part and
    its named values. */
struct SectionData
{
    SectionData() = default;
    explicit SectionData (juce::String name)
        : section (std::move (name))
    {
    }

    SectionData (SectionData&&) = default;
    SectionData& operator= (SectionData&&) = default;
    SectionData (const SectionData&) = delete;
    SectionData& operator= (const SectionData&) = delete;

    juce::String section;
    juce::NamedValueSet params;
    juce::ValueTree tree;
    juce::NamedValueSet named_values;
    bool valid = false;
};

/** The concrete id prefix of a section that shares files with its twin, and the placeholder that
    stands for it in files; both empty for every other section. */
struct SectionRename
{
    juce::String prefix;
    juce::String placeholder;

    juce::String to_placeholder (const juce::String& name) const;
    juce::String to_concrete (const juce::String& name) const;
};

SectionRename get_section_rename (const juce::String& section);

/** The root type of a section file: "1" and "2" become "$", so twins share files. */
juce::String section_tree_type (const juce::String& section);

/** The type of the part copy in a section file: the tree type in lower case. */
juce::String section_part_type (const juce::String& section);

/** The heading of a section menu's title: "FIL" reads "FILTER", "FX1" and "FX2" "FX", "SEQ" "SEQUENCER". */
juce::String section_menu_title (const juce::String& title);

/** Sub-preset names of a folder: its non-hidden files, not recursive, natural order, each name cut
    before its last "." and upper-cased. */
juce::StringArray list_sub_preset_names (const juce::File& folder);

/** The file a listed sub-preset name stands for: the file of exactly that name, else the first
    file of the listing whose cut, upper-cased name it is ("bass" for "BASS", "pad.v2" for "PAD").
    A nonexistent file when there is none. */
juce::File find_sub_preset_file (const juce::File& folder, const juce::String& name);

juce::ValueTree make_named_values_tree (const juce::NamedValueSet& named_values);

SectionData collect_section_data (const juce::String& section, SectionModel& model);
void tidy_section_tree (SectionData& data, SectionModel& model);
bool write_section_file (const SectionData& data, const juce::File& file);
SectionData read_section_file (const juce::String& section, const juce::File& file, SectionModel& model);
SectionData section_data_from_tree (const juce::String& section, const juce::ValueTree& file_tree, SectionModel& model);

bool section_params_equal (const SectionData& a, const SectionData& b, const ParamRegistry& registry);
bool section_data_equal (const SectionData& a, const SectionData& b, const ParamRegistry& registry);

/** Sets every property of the source but object_id on the destination, the placeholder in each
    name replaced by the digit, without undo. */
void copy_section_properties (const juce::ValueTree& source, juce::ValueTree& destination, const juce::String& placeholder,
                              const juce::String& digit);

/** Applies the record to the live state as one undoable step named after the section and the
    sub-preset; switch-on ids present in the registry are set to 1, kept ids keep their live values.
    Then calls back with the name. */
void restore_section (const SectionData& data, SectionModel& model, const juce::String& name, juce::StringArray switch_on_ids,
                      const SectionCallback& callback, const juce::StringArray& kept_ids = {});

/** Where a step from the current sub-preset leads: the list (factory or user) and the name. */
struct SubPresetStep
{
    bool found = false;
    bool factory = true;
    juce::String name;
};

/** Previous or next around the ring of factory then user names; matches (factory, index) tells
    whether that file holds the present state, and the first match counts. */
SubPresetStep step_sub_preset (const juce::StringArray& factory, const juce::StringArray& user,
                               const std::function<bool (bool, int)>& matches, bool forward);

void log_static_error_parts (const juce::String& before, const juce::String& text, const juce::String& after);
void log_static_error_text (const juce::String& text);

/** One page's access to the sub-presets of its sections. */
class SectionHelper
{
public:
    SectionHelper (SectionModel& model, juce::Component* editor, juce::StringArray groups, juce::StringArray switch_on_ids);

    /** base/g for the first group g the section name begins with, created when missing; the empty
        path when no group matches. */
    juce::File get_section_folder (const juce::File& base, const juce::String& section) const;
    juce::File get_factory_section_folder (const juce::String& section) const;
    juce::File get_user_section_folder (const juce::String& section) const;

    juce::StringArray list_factory_sub_presets (const juce::String& section) const;
    juce::StringArray list_user_sub_presets (const juce::String& section) const;

    bool matches_sub_preset_file (const SectionData& current, const juce::File& folder, const juce::String& section,
                                  const juce::String& name) const;

    /** Applies the named sub-preset; the page's kept ids and the further ones given keep their
        live values. */
    void apply_sub_preset (const juce::File& folder, const juce::String& section, const juce::String& name,
                           const SectionCallback& callback, const juce::StringArray& more_kept_ids = {});
    bool save_sub_preset (const juce::String& section, const juce::String& name, const SectionCallback& callback);
    juce::String suggest_sub_preset_name (const juce::String& section) const;
    void clear_block_strip_section (const juce::String& section, const SectionCallback& callback);

    void load_prev_sub_preset (const juce::String& section, const SectionCallback& callback);
    void load_next_sub_preset (const juce::String& section, const SectionCallback& callback);
    void load_random_sub_preset (const juce::String& section, const SectionCallback& callback);
    void randomize_section_params (const juce::String& section, float probability, float amount,
                                   const juce::StringArray& excluded_ids);
    void reset_section (const juce::String& section, const SectionCallback& callback, const juce::StringArray& kept_ids);

    juce::PopupMenu create_section_menu (const juce::String& section, const juce::String& title, const SectionCallback& callback);
    juce::PopupMenu create_section_menu_keeping (const juce::String& section, const juce::String& title,
                                                 const juce::StringArray& kept_ids, const SectionCallback& callback);

    /** Save, reset (or empty the section's block strip), the factory and user sub-presets with the
        present one ticked, and the folder. */
    juce::PopupMenu build_section_menu (const juce::String& section, const juce::String& title, const juce::StringArray& kept_ids,
                                        const SectionCallback& callback, std::function<void()> after_reset);

    /** Adds each id not yet present; the list is never emptied. */
    void merge_switch_on_ids (const juce::StringArray& ids);

private:
    void step_and_apply (const juce::String& section, const SectionCallback& callback, bool forward);

    /** The page's kept ids joined with the ones given. */
    juce::StringArray all_kept_ids (const juce::StringArray& more) const;

public:
    SectionModel& model;
    juce::Component* editor;
    const juce::StringArray groups;
    juce::StringArray switch_on_ids;

    /** The page's list of ids that every apply and reset of this helper leaves at their live
        values; none when null. */
    const juce::StringArray* kept_ids = nullptr;

    /** The generator of the random draws; the system's when null. */
    juce::Random* random = nullptr;

    /** Shows a folder to the user; the menu's "REVEAL DIR" does nothing without it. */
    std::function<void (const juce::File&)> reveal_folder;

    /** Asks for the name of a sub-preset to save; the menu's "SAVE" logs and does nothing
        without it. A name that arrives after the helper has gone is dropped. */
    NameRequest ask_name;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SectionHelper)
};

} // namespace tessaron
