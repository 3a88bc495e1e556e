/*
 * Compile-time constants shared by the wavetable code that stores, imports and exports tables: two
 * integer ids for the stored form, the rest plain text. Being inline constexpr, each has one
 * definition however many sources include it, so a wording is changed here alone. The texts hold
 * no values of their own; the WAV exporter, for one, joins the file's path to its message when it
 * logs.
 */
#pragma once

// Texts the wavetable code logs, shows or stores, kept in one place.

namespace tessaron::wavetable_names
{

// Stored form
inline constexpr int format_id = 268712888;     // level 0 only, levels rebuilt on reading
// Must stay different from format_id, since the number tells the two layouts apart: under this id
// the higher levels are already in the data.
inline constexpr int old_format_id = 268712999; // every level stored
inline constexpr const char* none_name = "None";

// Band-limited tables
inline constexpr const char* generated_synth_waves = "Generated synth waves:";

// State and preset data
inline constexpr const char* update_format = "Update wavetable format from v0 to v1 ";
inline constexpr const char* invalid_stored_table = "Invalid wavetable data, using None:";

// Import
inline constexpr const char* pitch_found = "Pitch estimation found";
inline constexpr const char* many_peaks = "many peaks";
inline constexpr const char* candidate_hz = "Candidate hz=";
inline constexpr const char* candidate_score = "   score=";
inline constexpr const char* detected_wave_table = "Detected wave_table - optimal slice size=";
inline constexpr const char* detected_pitch = "Detected wav with pitch f0 =";
inline constexpr const char* and_sr = "and sr =";
inline constexpr const char* resample_with_target = "Resample with target_sr=";
inline constexpr const char* optimal_slice = "optimal slice size=";
inline constexpr const char* no_clear_pitch = "Detected wav without clear pitch - optimal slice size=";
inline constexpr const char* import_with_slice = "Import wavetable with slice_len=";
// The leading space is part of the text and keeps this label apart from what precedes it.
inline constexpr const char* import_sr = " sr=";
inline constexpr const char* resample_with_target_colon = "Resample with target_sr:";
inline constexpr const char* smooth_slice_jumps = "Smooth slice jumps.";
inline constexpr const char* import_capped = "Wavetable import keeps only the first frames:";

// Export
inline constexpr const char* try_export_drag = "Try to Initiate Wavetable export drag";
inline constexpr const char* drag_file_missing = "Cant initiate drag as file does not exist";
inline constexpr const char* no_table_to_write = "Can't write wavetable to file as it does not exist!";
inline constexpr const char* wrote_rendered = "Wrote last rendered sound to";
inline constexpr const char* unsafe_export_name = "Wavetable export name leaves the export folder:";
inline constexpr const char* export_fallback_name = "Wavetable";

} // namespace tessaron::wavetable_names
