#pragma once

#include <juce_core/juce_core.h>

namespace tessaron::ids
{

// The one declaration of every tree type and property name of the state tree. Trees are
// compared with these by pooled identity, so the texts are binding, case included: they are
// stored in host chunks, preset files and section files.

// Root and host-chunk-only trees.
inline const juce::Identifier qx4_Plugin { "qx4_Plugin" };
inline const juce::Identifier VoskSynthSetup { "VoskSynthSetup" };
inline const juce::Identifier OrluInstanceVals { "OrluInstanceVals" };

// Preset header properties of the root.
inline const juce::Identifier Q_TAGS { "Q_TAGS" };
inline const juce::Identifier Q_AUTHOR { "Q_AUTHOR" };
inline const juce::Identifier Q_NOTES { "Q_NOTES" };

// Host parameters in the framework's parameter-state form.
inline const juce::Identifier PARAM { "PARAM" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier value { "value" };
// The host's normalised value beside the plain one: a plain float cannot tell apart the values
// near the low end of a steep range. Readers without it use "value".
inline const juce::Identifier value01 { "value01" };

// The parts container and its bookkeeping.
inline const juce::Identifier PARTS { "PARTS" };
inline const juce::Identifier DEFAULT_STATE { "DEFAULT_STATE" };
inline const juce::Identifier object_id { "object_id" };
inline const juce::Identifier dirty { "dirty" };
inline const juce::Identifier PATCH_NAME { "PATCH_NAME" };
inline const juce::Identifier PATCH_FILENAME { "PATCH_FILENAME" };

// Run-time parameters that live in the tree.
inline const juce::Identifier DYN_PARAM { "DYN_PARAM" };
inline const juce::Identifier type_id { "type_id" };

// Block strips: the strip's name is its tree type.
inline const juce::Identifier fx1 { "fx1" };
inline const juce::Identifier exp1 { "exp1" };
inline const juce::Identifier exp2 { "exp2" };
inline const juce::Identifier exp3 { "exp3" };
inline const juce::Identifier BLOCK_VT { "BLOCK_VT" };
inline const juce::Identifier BLOCK_IID { "BLOCK_IID" };
inline const juce::Identifier BLOCK_TID { "BLOCK_TID" };
inline const juce::Identifier BLOCK_NAME { "BLOCK_NAME" };
inline const juce::Identifier SHORT_NAME { "SHORT_NAME" };
inline const juce::Identifier INSTANCE { "INSTANCE" };

// Modulation strip, modulation sources and modulations.
inline const juce::Identifier mod_strip { "mod_strip" };
inline const juce::Identifier MODS { "MODS" };
inline const juce::Identifier MOD { "MOD" };
inline const juce::Identifier mod_src_uuid { "mod_src_uuid" };
inline const juce::Identifier mod_dest_uuid { "mod_dest_uuid" };
inline const juce::Identifier MOD_SRC_INDEX { "MOD_SRC_INDEX" };
inline const juce::Identifier MAIN_ADSR { "MAIN_ADSR" };
inline const juce::Identifier ADSR { "ADSR" };
inline const juce::Identifier LFO { "LFO" };
inline const juce::Identifier MSEG { "MSEG" };
inline const juce::Identifier SNAP { "SNAP" };
inline const juce::Identifier VSNAP { "VSNAP" };
inline const juce::Identifier EXP { "EXP" };
inline const juce::Identifier MAC { "MAC" };
inline const juce::Identifier UNI { "UNI" };
inline const juce::Identifier MIDI_SRC { "MIDI_SRC" };
inline const juce::Identifier CC_NUM { "CC_NUM" };
inline const juce::Identifier LINEAR_CURVE { "LINEAR_CURVE" };
inline const juce::Identifier UNI_KBD_CURVE { "UNI_KBD_CURVE" };
inline const juce::Identifier UNI_MIDI_CURVE { "UNI_MIDI_CURVE" };
inline const juce::Identifier UNI_FUN_CURVE { "UNI_FUN_CURVE" };

// The instrument's own part.
inline const juce::Identifier QX4_SPECIFIC_STATE { "QX4_SPECIFIC_STATE" };
inline const juce::Identifier AUTHOR_NAME { "AUTHOR_NAME" };
inline const juce::Identifier TAG_LIST { "TAG_LIST" };
inline const juce::Identifier MACRO_NAMES { "MACRO_NAMES" };
inline const juce::Identifier QX4_WAVE_TABLE { "QX4_WAVE_TABLE" };
inline const juce::Identifier RECORDED_MOUSE_PATH { "RECORDED_MOUSE_PATH" };
inline const juce::Identifier MODAL_COEFFS_LEFT { "MODAL_COEFFS_LEFT" };
inline const juce::Identifier MODAL_COEFFS_RIGHT { "MODAL_COEFFS_RIGHT" };

// Section files.
inline const juce::Identifier NAMED_VALUES { "NAMED_VALUES" };

} // namespace tessaron::ids
