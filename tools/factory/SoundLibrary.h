#pragma once

// The factory sound library: the wavetables of the oscillator page's menu and the resonator
// bodies of the filter page's menu. Every file is computed here from the recipes in
// SoundLibraryRecipes.cpp; nothing is copied from elsewhere.
//
// Installed, relative to the factory folder:
//   WAVETABLES/<family>/<name>.wav     frames of 2048 samples, mono, 24-bit, 88000 Hz
//   WAVETABLES/<family>/<name>.thumb   the menu's picture of the table (PNG, 512 x 140)
//   RESONATORS/<name>.wav              a struck or bowed body, stereo, 24-bit, 48000 Hz

#include "Spectra.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace tessaron::factory
{

struct WavetableRecipe
{
    const char* family; // the sub-folder: one sub-menu of the wavetable menu
    const char* name;   // the file's stem
    int frames;
    /** The frame at position x along the table, 0 the first frame, 1 the last. */
    std::function<Spectrum (double x)> frame;
};

const std::vector<WavetableRecipe>& wavetable_recipes();

/** One mode of a body: its frequency as a ratio of the body's first mode, its level at the left
    and at the right pickup, and the time it takes to fall by 60 dB. */
struct Mode
{
    double ratio;
    double left;
    double right;
    double decay_seconds;
};

struct ResonatorRecipe
{
    enum class Excitation {
        struck, // an impulse through a short, soft mallet: every mode rings down from the hit
        bowed   // a steady drive: the modes rise and sustain, then ring out
    };

    const char* name; // the file's stem, shown upper-cased in the resonator menu
    double fundamental_hz;
    Excitation excitation;
    std::function<std::vector<Mode>()> modes;
};

const std::vector<ResonatorRecipe>& resonator_recipes();

// Paths relative to the factory folder.
juce::String wavetable_path (const WavetableRecipe& recipe);
juce::String thumbnail_path (const WavetableRecipe& recipe);
juce::String resonator_path (const ResonatorRecipe& recipe);

constexpr double wavetable_file_rate = 88000.0;
constexpr double resonator_file_rate = 48000.0;
constexpr double resonator_seconds = 4.0;
constexpr float frame_peak = 0.95f;
constexpr int thumbnail_width = 512;
constexpr int thumbnail_height = 140;

/** The table's frames, one after another, each 2048 samples. */
std::vector<float> render_wavetable (const WavetableRecipe& recipe);

/** The body's recording: two channels, resonator_seconds at resonator_file_rate. */
juce::AudioBuffer<float> render_resonator (const ResonatorRecipe& recipe);

/** The menu's picture of a table: a few of its frames drawn one behind the other. */
juce::Image draw_thumbnail (const std::vector<float>& frames);

struct InstallReport
{
    int written = 0;        // new or changed files
    int unchanged = 0;      // already as the recipes make them
    juce::StringArray kept; // files of the same name that the library did not write: left alone
    juce::StringArray failed;
    bool ok() const { return failed.isEmpty(); }
};

/** Writes the library into the factory folder. Every file goes through a temporary file and a
    rename; a file already as the recipes make it is left untouched, and a file the library did
    not write (no record of it in the folder's manifest) is never replaced. Files of other names
    are never touched. */
InstallReport install_sound_library (const juce::File& factory_folder);

} // namespace tessaron::factory
