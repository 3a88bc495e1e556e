#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/core/Smoother.h"
#include "dsp/shaping/SwitchableStage.h"
#include "engine/filter/DriveStage.h"
#include "engine/filter/FilterChain.h"
#include "engine/filter/SilentPartners.h"
#include "engine/filter/FrequencyShifter.h"
#include "engine/filter/ModalBank.h"
#include "engine/filter/ModalBankPlayer.h"
#include "dsp/shaping/OrbModState.h"
#include "engine/filter/StageSelector.h"
#include "dsp/filters/DCBlocker.h"
#include "dsp/core/LastResult.h"
#include "foundation/threads/LockedSharedPtr.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

namespace tessaron
{

class ParamRegistry;
class PluginParam;

// A filter section's parameter values for one block, as read for its voice.
struct FilterSectionSettings
{
    bool on = false;
    float inharm = 0.0f, inharm_fine = 0.0f;
    bool inharm_on = true;
    float drive = 1.902f;
    bool drive_on = true;
    int drive_type = 0;
    float hpf_cutoff = 20.0f;
    bool hpf_tracking = false, hpf_on = false;
    int cut_mode = 0;
    float notch_cutoff = 1000.0f;
    bool a_on = true;
    float cutoff_a = 22000.0f, resonance_a = 0.0f;
    int type_a = 0;
    float tracking = 0.0f;
    float cutoff_b = 20500.0f, resonance_b = 0.0f;
    bool b_on = false, serial = false, linked = false;
    bool res_on = false;
    float res_trans = 0.0f, res_reso = 0.2f, res_amount = 0.5f, res_gain = 0.0f;
    float chainsaw = 0.0f;
    int chainsaw_mode = 0;
    bool chainsaw_on = true;
    float drive_two = 1.902f;
    bool drive_on_two = true;
    int drive_type_two = 0;
};

// The filter section's parameter values of one sub-block, read once for all the voices of a
// synthesiser: the first section that reads in a sub-block reads every parameter, the others copy
// that reading and read for themselves only the parameters that a voice's modulation may move (a
// parameter whose voice offsets are all zero gives every voice the same value). Switches and
// choices are read without a voice, the same for all; the resonator's input gain, which follows
// the global modulation, at every reading.
class FilterSettingsShare
{
public:
    explicit FilterSettingsShare (ParamRegistry* registry);

    // A new sub-block: the values read before may have changed.
    void next_sub_block() noexcept { fresh = false; }
    // Fills `out` with the voice's values; false without the parameters. A voice outside the
    // modulation offsets (none: -1) reads every voice value for itself.
    bool read (int voice, FilterSectionSettings& out) noexcept;

private:
    using S = FilterSectionSettings;
    struct VoiceField
    {
        std::shared_ptr<PluginParam> param;
        float S::*value = nullptr; // or, a choice's index (its plain value cut to an integer):
        int S::*index = nullptr;
    };
    struct Switch
    {
        std::shared_ptr<PluginParam> param;
        bool S::*member = nullptr;
    };
    enum { voice_field_count = 18, switch_count = 12 };

    void read_common() noexcept;
    // The voice's reading of the voice fields whose bits `which` holds.
    void read_voice_fields (int voice, uint32_t which, S& out) const noexcept;

    VoiceField fields[voice_field_count];
    Switch switches[switch_count];
    std::shared_ptr<PluginParam> cut_mode, type_a, res_gain;
    bool bound = false, fresh = false;
    uint32_t offsets_seen = 0;
    uint32_t varying = 0; // bit i: fields[i] may differ between voices
    int voices = 0;
    S common;
};

// A voice's filter section, the voice's whole filter chain: drive, cut filter (high-pass or
// notch), filters A and B, modal resonator, inharmonic shift, chainsaw, second drive and DC
// blocker. Each stage fades in and out with its switch. Filters A and B are its FilterChain,
// which despite its name holds only those two models.
class FilterSection
{
public:
    using Settings = FilterSectionSettings;

    // With a registry the section reads its parameters for voice `voiceIndex` every block;
    // without one the caller fills `settings`.
    explicit FilterSection (ParamRegistry* registry = nullptr, int voiceIndex = -1);
    FilterSection (const FilterSection&) = delete;
    FilterSection& operator= (const FilterSection&) = delete;

    void prepare (double rate);
    void start_note (float noteHz) noexcept;
    void set_note_frequency (float hz) noexcept;
    void set_left_modal_bank (std::shared_ptr<ModalBank> bank);
    void set_right_modal_bank (std::shared_ptr<ModalBank> bank);
    void reset() noexcept;
    void process (StereoBuffer& io, int n) noexcept;
    /** Where the next process call starts in its 32-sample grid cell (the voice's piece); a call
        without it is a cell of its own. What steps once per cell steps at the cell's first
        piece and holds for its later ones, however the host's blocks cut the cell. */
    void set_grid_phase (int phase) noexcept { piece_phase = phase; }
    // process on io and other.process on otherIo (another voice's section), their filter chains
    // together (FilterChain::process_two); each voice's samples as process alone gives them.
    void process_two (FilterSection& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept;
    // process of sections[v] on io[v], four voices: their filter chains together
    // (FilterChain::process_four), the other stages in pairs as process_two runs them; each
    // voice's samples as process alone gives them.
    static void process_four (FilterSection* const (&sections)[4], StereoBuffer* const (&io)[4], int n) noexcept;
    int get_latency_samples() const noexcept;

    // Fills `settings` from the bound parameters (no-op without a registry).
    void read_parameters() noexcept;
    // The next block plays at the same moment as the last one read (a start's discarded
    // pre-roll): it keeps those settings instead of reading them again. false takes it back.
    void keep_settings (bool keep = true) noexcept { settings_kept = keep; }
    // The synthesiser's reading of the values its voices share (it outlives the section); none:
    // the section reads alone.
    void set_share (FilterSettingsShare* s) noexcept { share = s != nullptr ? s : &own_reading; }
    // The silent partners a lone voice's first model and drive stages run beside, shared with the
    // synthesiser's other voices; a section prepared without a set makes its own.
    void set_silent_partners (std::shared_ptr<SilentPartners> set);

    // The resonator's input gain in dB from `gain`, sample by sample while it ramps; `settled`
    // keeps the factor of a settled gain from block to block.
    static void apply_resonator_gain (Smoother& gain, float* l, float* r, int n, LastResult* settled = nullptr) noexcept;

    // The frequency shift of the inharm stage for amount I, fine amount F and note f0.
    static float inharm_shift (float I, float F, float f0) noexcept;

    Settings settings;

    LockedSharedPtr<ModalBank> left_bank_slot, right_bank_slot;

    const FilterChain& get_chain() const noexcept { return chain; }
    float get_inharm_shift() const noexcept { return shifters[0].get_shift(); }

private:
    // The parameters a note start's reset and the latency read outside the block's reading.
    struct Params
    {
        std::shared_ptr<PluginParam> on, inharm_on, drive_on, cut_mode, cutoff_a, resonance_a, type_a, tracking, cutoff_b,
            resonance_b, chainsaw_on, drive_on_two, a_on;
    };

    // Fills the settings the reset uses (the cut mode and filters A and B) from the bound parameters.
    void read_reset_parameters() noexcept;
    void reset_now() noexcept;
    void finish_start() noexcept;
    // process in its parts: the block's settings (both drives set), from after drive 1 up to the
    // filter chain (which it sets), and after the chain up to drive 2.
    void begin_block() noexcept;
    void process_front (StereoBuffer& io, int n) noexcept;
    void process_back (StereoBuffer& io, int n) noexcept;
    // process_back of this section and `other`, each voice's samples as alone.
    void process_back_two (FilterSection& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept;
    // Steps 4 to 6: the dry copy, the resonator and its amount.
    void process_resonator (StereoBuffer& io, int n) noexcept;
    // process_resonator in its parts: the dry copy and the resonator's settings; the amount.
    void open_resonator (StereoBuffer& io, int n) noexcept;
    void mix_resonator (StereoBuffer& io, int n) noexcept;
    // process_resonator of four sections, their banks' last steps in the lanes of one vector where
    // all four resonators play alone (ModalBankPlayer::process_four).
    static void process_resonators_four (FilterSection* const (&sections)[4], StereoBuffer* const (&io)[4], int n) noexcept;
    // Steps 7 and 8 (the inharm shift and the chainsaw) of this section and `other`.
    void process_shifts_two (FilterSection& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept;
    void set_inharm() noexcept;
    void set_chainsaw() noexcept;
    // Two voices' drive stages behind their switches: one loop where both play alone.
    static void run_drives (SwitchableStage& switchA, DriveStage& a, SwitchableStage& switchB, DriveStage& b, StereoBuffer& io,
                            StereoBuffer& otherIo, int n) noexcept;
    // One voice's drive stage behind its switch: playing alone, beside the silent stage.
    void run_drive (SwitchableStage& s, DriveStage& drive, StereoBuffer& io, int n) noexcept;
    void cut_step (int channel, int mode, float* x, int n) noexcept;
    // Takes the call's place in the grid (set_grid_phase) and hands it to the chain.
    void open_piece (int n) noexcept;
    // Filter A's cutoff, held below 20 kHz at rates up to 44.1 kHz.
    float limited_cutoff_a() const noexcept;
    void reset_chain() noexcept;
    // Clears the stages' memories that do not depend on the settings.
    void clear_memories() noexcept;
    const Settings& current_settings() const noexcept { return settings; }

    int voice_index;
    double sample_rate = -1.0;
    Params params;
    bool bound = false;
    bool settings_kept = false;
    // The block's reading: the section's own, renewed every block, or the synthesiser's.
    FilterSettingsShare own_reading;
    FilterSettingsShare* share = &own_reading;

    SwitchableStage inharm_switch;
    FrequencyShifter shifters[2];
    float note_frequency = -1.0f;

    DriveStage drive1;
    SwitchableStage drive1_switch;

    Smoother hpf_cutoff_smoother { 0.02f }, notch_cutoff_smoother { 0.02f };
    float cut_cutoffs[2][2] {}; // [channel][mode]: the cell's cutoffs
    // The next call's phase in its cell (-1: a cell of its own), where the last call ended (-1:
    // nowhere), whether this call continues the cell the last one opened and whether it ends its
    // cell.
    int piece_phase = -1, piece_end = -1;
    bool piece_continues = false, piece_ends_cell = true;
    int piece_cell_length = 0;
    SwitchableStage cut_switch;
    ChannelStageSelector cut_selectors[2];
    juce::dsp::IIR::Filter<float> cut_filters[2][2]; // [channel][0 high-pass, 1 notch]

    FilterChain chain;

    ModalBankPlayer player;
    Buffer dry_left { kSubBlockSize }, dry_right { kSubBlockSize };
    SwitchableStage res_switch;
    Smoother res_amount_smoother { 0.02f }, res_gain_smoother { 0.02f };
    LastResult res_gain_factor, inharm_power;

    OrbModState chainsaw_state;
    SwitchableStage chainsaw_switch;

    DriveStage drive2;
    SwitchableStage drive2_switch;
    // The silent partner of a drive stage run alone (DriveStage::process_beside), the chain's too.
    std::shared_ptr<SilentPartners> partners;

    DCBlocker dc_blockers[2] { DCBlocker (0.995f), DCBlocker (0.995f) };

    std::atomic<int> chain_latency { 0 };

    // A note start's reset waits for the section's next block, so a start with the section
    // unheard (the filter off) touches none of it. It resets from what the start read.
    struct PendingStart
    {
        float hz = 0.0f, cutoff_a = 0.0f, resonance_a = 0.0f, tracking = 0.0f, cutoff_b = 0.0f, resonance_b = 0.0f;
        int cut_mode = 0, type_a = 0;
    };
    PendingStart pending;
    bool start_pending = false;
    // Whether process has run since the memories were last cleared.
    bool processed = true;
    // Whether the cut selectors were set to cut_selectors_mode by a reset since they were prepared.
    bool cut_selectors_set = false;
    int cut_selectors_mode = 0;
};

// The name of the bank last published to the section's left slot.
juce::String get_modal_bank_name (const FilterSection& section);

} // namespace tessaron
