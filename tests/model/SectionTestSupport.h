/*
 * Gives section tests a full set of instrument parameters and a section model on top of them that
 * runs on plain in-memory data. Edits made through the registry reach the state's tree only when
 * the parameter state writes them there, so get_state_tree runs the message loop until the tree
 * has caught up before it hands the tree out. State replacements, named-value changes and the
 * before and after signals of a sound change are logged in one list, so a test can check their
 * order as well as their effect.
 */
#pragma once

#include "support/SilentProcessor.h"
#include "params/HostParameterLayout.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"
#include "model/SectionHelper.h"
#include "state/StateIds.h"
#include "state/VoskUndoManager.h"
#include "support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessaron::test
{

using ParamHolder = SilentProcessor;

/** The instrument's full set of parameters with an undo manager, as an instance holds them. */
struct InstrumentParams
{
    // The definitions must exist before the layout is built from them.
    const bool defined = (define_all_params(), true);
    // Members are built in the order they are declared and destroyed in reverse. The state refers
    // to the holder and the undo manager, and the registry to both the state and the undo manager,
    // so this order must stay.
    ParamHolder holder;
    VoskUndoManager undo { 0, 100, 10 };
    juce::AudioProcessorValueTreeState state { holder, &undo, "qx4_Plugin", build_parameter_layout (nullptr) };
    ParamRegistry registry { state, &undo, 24, nullptr };

    /** Runs the message loop until the parameter state has written every parameter's value into
        its tree (it does so on its timer, recording the edits in the open undo transaction). */
    void settle()
    {
        // Returns as soon as the tree matches, or after 3 s at the latest, and does not tell the
        // caller which of the two happened.
        pump_until ([this] { return tree_is_current(); }, 3000);
    }

    bool tree_is_current()
    {
        for (const auto& child : state.state)
        {
            // Subtrees such as PARTS hold no parameter value and do not count.
            if (! child.hasType (ids::PARAM))
                continue;
            // Both sides are compared as plain values. The tolerance is absolute: from 16 upwards
            // neighbouring floats lie more than 1e-6 apart, so there the two must be equal.
            auto* parameter = state.getParameter (child.getProperty (ids::id).toString());
            if (parameter != nullptr
                && std::abs (parameter->convertFrom0to1 (parameter->getValue())
                             - static_cast<float> (child.getProperty (ids::value)))
                       > 1e-6f)
                return false;
        }
        return true;
    }
};

/** The instrument's parameters with a PARTS subtree and the named values of "FIL" and "PATH". */
struct FakeSectionModel : SectionModel
{
    FakeSectionModel()
    {
        // Appended without the undo manager, so the set-up is not a step that a test could undo.
        instrument.state.state.appendChild (juce::ValueTree (ids::PARTS), nullptr);
        modal = get_default_section_named_values ("FIL");
        path = get_default_section_named_values ("PATH");
    }

    juce::ValueTree get_state_tree() override
    {
        instrument.settle();
        return instrument.state.state;
    }

    ParamRegistry& get_param_registry() override { return instrument.registry; }

    juce::NamedValueSet get_section_named_values (const juce::String& section) override
    {
        return section == "FIL" ? modal : section == "PATH" ? path : juce::NamedValueSet();
    }

    juce::NamedValueSet get_default_section_named_values (const juce::String& section) override
    {
        juce::NamedValueSet defaults;
        if (section == "FIL")
        {
            defaults.set (ids::MODAL_COEFFS_LEFT, juce::var());
            defaults.set (ids::MODAL_COEFFS_RIGHT, juce::var());
        }
        if (section == "PATH")
            defaults.set (ids::RECORDED_MOUSE_PATH, juce::var());
        return defaults;
    }

    juce::ValueTree add_part (const juce::String& type)
    {
        juce::ValueTree part { juce::Identifier (type) };
        instrument.state.state.getChildWithName (ids::PARTS).appendChild (part, nullptr);
        // A ValueTree is a handle to shared data, so children the caller adds to the returned part
        // appear in the live state.
        return part;
    }

    void set_section_named_values (const juce::String& section, const juce::NamedValueSet& values) override
    {
        events.add ("named values " + section);
        (section == "FIL" ? modal : path) = values;
    }

    VoskUndoManager& get_undo_manager() override { return instrument.undo; }
    juce::String get_patch_name() override { return patch_name; }

    /** Sets the parameters that changed and replaces the parts, in one transaction. */
    void set_plugin_state (juce::ValueTree new_state, const juce::String& transaction_name) override
    {
        events.add ("state " + transaction_name);
        instrument.undo.begin_transaction (transaction_name);

        for (const auto& child : new_state)
        {
            if (! child.hasType (ids::PARAM))
                continue;
            auto live = instrument.state.state.getChildWithProperty (ids::id, child.getProperty (ids::id));
            // Only values that differ are written, and a parameter missing from either tree keeps
            // its live value.
            if (live.isValid() && ! (live.getProperty (ids::value) == child.getProperty (ids::value)))
                live.setProperty (ids::value, child.getProperty (ids::value), &instrument.undo);
        }

        // This settles while the transaction is open, so edits still on their way to the tree are
        // recorded in it.
        auto live_parts = get_state_tree().getChildWithName (ids::PARTS);
        // Parts are matched by type. A part found in only one of the two trees is neither added
        // nor removed.
        for (const auto& part : new_state.getChildWithName (ids::PARTS))
            if (auto live = live_parts.getChildWithName (part.getType()); live.isValid())
                live.copyPropertiesAndChildrenFrom (part, &instrument.undo);

        instrument.undo.end_transaction();
    }

    void emit_before_sound_change() override { events.add ("before"); }
    void emit_sound_changed() override { events.add ("changed"); }

    bool has_block_strip (const juce::String& strip) override
    {
        return get_state_tree().getChildWithName (ids::PARTS).getChildWithName (juce::Identifier (strip)).isValid();
    }

    void remove_all_modules (const juce::String& strip) override
    {
        // No transaction is opened here, so the caller decides which one the removal joins. A
        // strip that does not exist gives an invalid tree, on which this does nothing.
        get_state_tree()
            .getChildWithName (ids::PARTS)
            .getChildWithName (juce::Identifier (strip))
            .removeAllChildren (&instrument.undo);
    }

    void set (const juce::String& id, float plain) { instrument.registry.get_param (id)->set_value (plain); }

    test::InstrumentParams instrument;
    juce::NamedValueSet modal, path;
    juce::String patch_name { "Init" };
    juce::StringArray events;
};

} // namespace tessaron::test
