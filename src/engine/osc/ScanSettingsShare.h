#pragma once

#include "engine/osc/ScanGenerator.h"

#include <cstdint>
#include <memory>

namespace tessaron
{

// The scan settings of one sub-block, read once for all the voices of a synthesiser: the first
// scanline that reads in a sub-block reads every parameter, the others copy that reading and read
// for themselves only the parameters that a voice's modulation may move. A parameter whose voice
// offsets are all zero gives every voice the same value, so the copy is what each would read.
class ScanSettingsShare
{
public:
    explicit ScanSettingsShare (ParamRegistry* registry);

    // A new sub-block: the values read before may have changed.
    void next_sub_block() noexcept { fresh = false; }
    // Fills `out` with the voice's settings (without the mono angle_brute); false without the
    // parameters, and the scanline reads them itself. `seen` is the reading `out` was last filled
    // from (0: none); when nothing has changed since and no value varies between voices, `out`
    // is left as it is and `unchanged` set.
    bool read (int voice, ScanGenerator::Settings& out, uint32_t& seen, bool& unchanged) noexcept;

private:
    void read_common() noexcept;

    struct VoiceField
    {
        std::shared_ptr<PluginParam> param;
        float ScanGenerator::Settings::*member = nullptr; // none: a field converted on its own
    };
    enum { fm_amount_field = 8, reduce_field = 19, path_mode_field = 21, voice_field_count = 22 };

    VoiceField fields[voice_field_count];
    std::shared_ptr<PluginParam> smooth_x, wrap_y, fm_stabilize, rose_stabilize, rose_inharmonic, rot, rot_retrig,
        crush_grid_mode, osc_phi, bit8_on, path_on, path_poly;
    bool bound = false, fresh = false;
    uint32_t offsets_seen = 0;
    uint32_t varying = 0; // bit i: fields[i] may differ between voices
    ScanGenerator::Settings common;
    // Counts the readings that differed from the one before (never 0).
    uint32_t generation = 1;
    float path_mode_value = 1.0f;
};

} // namespace tessaron
