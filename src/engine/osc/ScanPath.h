#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/core/LastResult.h"
#include "dsp/core/Smoother.h"
#include "modulation/path/PathReader.h"

namespace tessaron
{

/** The recorded path's share of one scanline: per sample of a block, the path offset (x, y)
    that the scan position moves by. Either the voice's own reader plays the path ("POLY") or
    the synthesiser's global reader's block is taken ("GLOBAL"); either is scaled by
    2^(2 x path scale). Audio thread, except `set_enabled`. */
class ScanPath
{
public:
    /** The path controls as read for the voice once per block. */
    struct Controls
    {
        bool on = false, poly = false;
        int mode = PathReader::loop;
        float rate = 0.0f; // octaves: the reader's speed is 2^rate
        float scale = 0.0f;
    };

    /** The synthesiser's block of global path values (one x and one y per sample; null for
        none). The reader's source is the published path the voice plays itself. */
    void set_global (const float* x_values, const float* y_values) noexcept { global_x = x_values, global_y = y_values; }
    void set_enabled (bool on) noexcept { reader.set_enabled (on); }

    void prepare (double rate) noexcept;
    /** The voice's reader restarts from the beginning of the path; the smoothers jump. */
    void start_note() noexcept;

    /** Fills x and y for n samples (at most one block); zeros when the path is off. */
    void fill (const Controls& controls, int n) noexcept;

    /** Whether x and y hold zeros throughout: the path was off at the last fill. */
    bool is_cleared() const noexcept { return cleared; }

    float x[kSubBlockSize] {}, y[kSubBlockSize] {};
    PathReader reader;

private:
    Smoother rate_smoother { 0.02f }, scale_smoother { 0.02f };
    LastResult rate_speed; // 2^rate
    const float* global_x = nullptr;
    const float* global_y = nullptr;
    bool cleared = false; // x and y hold zeros throughout
};

} // namespace tessaron
