#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/dynamics/MultibandDynamics.h"
#include "dsp/core/Smoother.h"
#include "dsp/dynamics/StageTremolo.h"
#include "dsp/shaping/SwitchableStage.h"
#include "engine/filter/FrequencyShifter.h"
#include "engine/filter/StageSelector.h"
#include "engine/VoiceSwitches.h"
#include "dsp/filters/Diffuser.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace tessaron
{

class ParamRegistry;
class PluginParam;

// The voice's character stages between the oscillators and the filter section: VIBE (one of
// four colourings), BITE (a heavy compressor into a sine clipper) and FAT (two frequency
// shifters at half the note frequency). Each switches with a crossfade.
class VoiceStages
{
public:
    enum Vibe { none = 0, warm, modern, console, digital };

    // The stages' parameter values; read every block when bound to a registry (the vibe's mode
    // and amount only while a vibe is on or still running).
    struct Settings
    {
        bool vibe_on = false;
        int vibe_mode = 0; // 0 WARM .. 3 DIGITAL
        float vibe_amt = 0.2f;
        bool bite_on = false, phat_on = false;
    };

    // Without a registry the caller fills `settings`.
    explicit VoiceStages (ParamRegistry* registry = nullptr);
    VoiceStages (const VoiceStages&) = delete;
    VoiceStages& operator= (const VoiceStages&) = delete;

    void prepare (double rate);
    void reset() noexcept;
    void start_note (float noteHz) noexcept;
    void set_note_frequency (float noteHz) noexcept;

    // Caches the amount; 0 for no vibe, else the vibe mode + 1.
    int get_vibe_selection() noexcept;

    // VIBE, then BITE, then FAT on the voice's buffer, in place.
    void process (StereoBuffer& io, int n) noexcept;
    // Whether the calls that follow end a cell of the 32-sample grid: the phat shifters' guards
    // against denormals run at the end of such a call only (FrequencyShifter::set_ends_cell).
    void set_ends_cell (bool ends) noexcept
    {
        phat_left.set_ends_cell (ends);
        phat_right.set_ends_cell (ends);
    }

    void vibe_warm (StereoBuffer& io, int n) noexcept;
    void vibe_modern (StereoBuffer& io, int n) noexcept;
    void vibe_console (StereoBuffer& io, int n) noexcept;
    void vibe_digital (StereoBuffer& io, int n) noexcept;
    void phat_process (StereoBuffer& io, int n) noexcept;

    void read_parameters() noexcept;
    // The switches read from now on (the synthesiser's, held while it renders); they outlive
    // the stages. Until then the stages read their own on every call.
    void set_switches (const VoiceSwitches* s) noexcept { switches = s; }

    Settings settings;
    float amount = 0.2f;

    StageSelector vibe;
    MultibandDynamics bite;
    SwitchableStage bite_switch;
    FrequencyShifter phat_left, phat_right;
    SwitchableStage phat_switch;

    const StageTremolo& get_digital_tremolo (int channel) const noexcept { return digital_tremolo[channel & 1]; }

private:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // A second-order section with its coefficients beside its state: the framework IIR
    // filter's per-sample arithmetic, in the same order, without the three heap blocks (the
    // coefficients object, their array, the state) that each clearing would touch.
    struct Section
    {
        void reset() noexcept { s1 = s2 = 0.0f; }
        void run (float* x, int n) noexcept;

        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    };

    static void make (Section (&sections)[2], const Coefficients::Ptr& c) noexcept;

    struct Params
    {
        std::shared_ptr<PluginParam> vibe_mode, vibe_amt;
    };

    Params params;
    VoiceSwitches own_switches;
    const VoiceSwitches* switches = &own_switches;
    bool bound = false;
    double sample_rate = -1.0;

    // Which stages have processed since their memories were last cleared: a clearing skips the
    // others, whose memories are as a clearing leaves them.
    struct Processed
    {
        bool warm = true, modern = true, digital = true, bite = true, phat = true;
    };
    Processed processed;

    Section warm_peak[2];
    float warm_makeup = -1.0f;

    // The note frequency set_note_frequency last set up (its bits), while nothing has touched
    // what it sets since (a preparation or clearing): the same frequency again changes nothing.
    std::uint32_t note_frequency_bits = 0;
    bool note_frequency_held = false;

    static constexpr float modern_warm_up_ms = 50.0f;
    int modern_warm_up_length = 0, modern_warm_up_counter = 0;
    StereoDiffuser diffuser { 2, 50.0f, 27855552 };
    Smoother modern_wet { 0.2f };
    Buffer modern_dry[2] { Buffer (kSubBlockSize), Buffer (kSubBlockSize) };
    Section modern_peak[2];

    StageTremolo digital_tremolo[2];
    Section digital_low_shelf[2], digital_high_shelf[2];

    Section phat_peak[2];
};

} // namespace tessaron
