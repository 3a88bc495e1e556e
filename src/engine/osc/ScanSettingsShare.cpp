/*
 * Reads the scan parameters once per sub-block into one common set of settings and hands each
 * voice a copy. The constructor ties each parameter to the settings member it fills. The first
 * read() after next_sub_block() runs read_common(), which refreshes the common set, marks in a bit
 * mask the fields that may differ between voices, and advances a generation number if a value
 * changed. Each read() then skips the copy, copies, or copies and rereads the marked fields for
 * its voice.
 */
#include "engine/osc/ScanSettingsShare.h"
#include "params/ParamIds.h"
#include "params/ParamRegistry.h"

#include <algorithm>
#include <utility>

namespace tessaron
{

//==============================================================================
ScanSettingsShare::ScanSettingsShare (ParamRegistry* registry)
{
    // Without a registry `bound` stays false, so read() returns false before it touches a
    // parameter pointer.
    if (registry == nullptr)
        return;
    using S = ScanGenerator::Settings;
    ParamLookup get (*registry);
    // A row's position is its index in `fields` and its bit in `varying`, so the order must agree
    // with the enum: scan_fm_amt at 8, reduce at 19, path_mode at 21. A null member marks a value
    // that needs conversion instead of a plain store.
    const std::pair<const char*, float S::*> voiced[voice_field_count] {
        { param_ids::scan_x, &S::scan_x },
        { param_ids::scan_y, &S::scan_y },
        { param_ids::scan_size, &S::size },
        { param_ids::scan_form, &S::form },
        { param_ids::scan_circle, &S::circle },
        { param_ids::scan_angle, &S::angle },
        { param_ids::scan_fm_semi, &S::fm_semi },
        { param_ids::noise_amt, &S::noise_amount },
        { param_ids::scan_fm_amt, nullptr },
        { param_ids::noise_frq, &S::noise_density },
        { param_ids::scan_square, &S::square },
        { param_ids::scan_bio, &S::bio },
        { param_ids::rose, &S::rose },
        { param_ids::rose_amt, &S::rose_amount },
        { param_ids::rose_sq, &S::rose_shape },
        { param_ids::rot, &S::rot },
        { param_ids::osc_sync, &S::sync },
        { param_ids::scan_pwm, &S::pwm },
        { param_ids::path_rate, &S::path_rate },
        { param_ids::reduce, &S::reduce },
        { param_ids::path_scale, &S::path_scale },
        { param_ids::path_mode, nullptr },
    };
    for (int i = 0; i < voice_field_count; ++i)
        fields[i] = { get (voiced[i].first), voiced[i].second };
    smooth_x = get (param_ids::smooth_x);
    wrap_y = get (param_ids::wrap_y);
    fm_stabilize = get (param_ids::fm_stabilize);
    rose_stabilize = get (param_ids::rose_stabilize);
    rose_inharmonic = get (param_ids::rose_inharmonic);
    rot_retrig = get (param_ids::rot_retrig);
    crush_grid_mode = get (param_ids::crush_grid_mode);
    osc_phi = get (param_ids::osc_phi);
    bit8_on = get (param_ids::bit8_on);
    path_on = get (param_ids::path_on);
    path_poly = get (param_ids::path_poly);
    bound = get.all_found();
}

void ScanSettingsShare::read_common() noexcept
{
    // Taken before the parameters' flags: an offset that appears after this reading shows in
    // the count at the next voice's reading, which then reads everything again.
    offsets_seen = ModValueOffsets::first_offsets_seen();
    varying = 0;
    // Kept so that a sub-block which reads the same values leaves the generation alone, and voices
    // already filled from it can skip the copy.
    const ScanGenerator::Settings before = common;
    auto& s = common;
    for (int i = 0; i < voice_field_count; ++i)
    {
        auto& f = *fields[i].param;
        if (f.offsets.may_have_voice_offsets())
            varying |= 1u << i;
        // With every voice's offset at zero any voice reads the same value; voice 0 stands for all.
        const float v = f.get_voice_modulated_value (0);
        if (fields[i].member != nullptr)
            s.*(fields[i].member) = v;
        else if (i == fm_amount_field)
            s.fm_amount01 = std::clamp (f.to_value01 (v), 0.0f, 1.0f);
        else
            path_mode_value = v;
        if (i == reduce_field)
            s.reduce01 = std::clamp (f.to_value01 (v), 0.0f, 1.0f);
    }
    s.path_mode = (int) path_mode_value;
    // The switches are read only here, so every voice gets the common value of each.
    s.smooth_x = smooth_x->get_bool();
    s.wrap_y = wrap_y->get_bool();
    s.fm_stabilize = fm_stabilize->get_bool();
    s.rose_stabilize = rose_stabilize->get_bool();
    s.rose_inharmonic = rose_inharmonic->get_bool();
    s.rot_retrig = rot_retrig->get_bool();
    s.grid = crush_grid_mode->get_bool();
    s.phi = osc_phi->get_bool();
    s.bit8 = bit8_on->get_bool();
    s.path_on = path_on->get_bool();
    s.path_poly = path_poly->get_bool();
    fresh = true;
    // On overflow the count goes from 0xffffffff to 1, because a `seen` of 0 means that nothing
    // usable was read.
    if (! ScanGenerator::Settings::same (before, common))
        generation = generation + 1 == 0 ? 1 : generation + 1;
}

bool ScanSettingsShare::read (int voice, ScanGenerator::Settings& out, uint32_t& seen, bool& unchanged) noexcept
{
    unchanged = false;
    if (! bound)
        return false;
    if (! fresh || offsets_seen != ModValueOffsets::first_offsets_seen())
        read_common();
    if (varying == 0 && seen == generation)
    {
        unchanged = true;
        return true;
    }
    // With varying fields `out` becomes this voice's own mix, so 0 forces a full copy next time,
    // even if the generation has not moved.
    seen = varying == 0 ? generation : 0;
    out = common;
    // Visits just the set bits, lowest first: 0x80100 gives field 8, then 0x80000 gives field 19,
    // then 0 ends the loop before __builtin_ctz could see a zero.
    for (uint32_t rest = varying; rest != 0; rest &= rest - 1)
    {
        const int i = __builtin_ctz (rest);
        auto& f = *fields[i].param;
        const float v = f.get_voice_modulated_value (voice);
        if (fields[i].member != nullptr)
            out.*(fields[i].member) = v;
        else if (i == fm_amount_field)
            out.fm_amount01 = std::clamp (f.to_value01 (v), 0.0f, 1.0f);
        else
            out.path_mode = (int) v;
        if (i == reduce_field)
            out.reduce01 = std::clamp (f.to_value01 (v), 0.0f, 1.0f);
    }
    return true;
}

} // namespace tessaron
