#pragma once

namespace tessaron::setup_ids
{

// Tree types of the two setups carried in the host state.
inline constexpr const char* synth_setup_type = "VoskSynthSetup";
inline constexpr const char* instance_vals_type = "OrluInstanceVals";

// Keys of the synth setup, in the order a new setup holds them.
inline constexpr const char* SetupName = "SetupName";
inline constexpr const char* MasterTune = "MasterTune";
inline constexpr const char* PBRange = "PBRange";
inline constexpr const char* GlideRange = "GlideRange";
inline constexpr const char* CpuMode = "CpuMode";
inline constexpr const char* E1Mode = "E1Mode";
inline constexpr const char* E2Mode = "E2Mode";
inline constexpr const char* E3Mode = "E3Mode";
inline constexpr const char* E1CC = "E1CC";
inline constexpr const char* E2CC = "E2CC";
inline constexpr const char* E3CC = "E3CC";
inline constexpr const char* E1Curve = "E1Curve";
inline constexpr const char* E2Curve = "E2Curve";
inline constexpr const char* E3Curve = "E3Curve";
inline constexpr const char* Microtuning = "Microtuning";

// Instance values.
inline constexpr const char* PolyCap = "PolyCap";
// Carried with the instance values in a host chunk only: the processor's bypass.
inline constexpr const char* Bypass = "Bypass";

// Global settings read and written here.
inline constexpr const char* LAST_SET_CAP_VALUE = "LAST_SET_CAP_VALUE";
inline constexpr const char* NAME = "NAME";

inline constexpr const char* setup_file_extension = ".synsetup";
inline constexpr const char* linear_curve_marker = "LINEAR_CURVE_ID";
inline constexpr const char* unknown_author = "UNKNOWN HERO";

} // namespace tessaron::setup_ids
