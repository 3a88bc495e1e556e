// The wavetable's trilinear read, written once over a lane type: ScalarLanes (one float at a time,
// WavetableReadKernel.h) or VectorLanes (a Highway vector, WavetableReadLanes-inl.h). A table is
// stored level-major: entry (phase, frame, level) sits at phase + frame_length x (frame + frames x
// level). Positions below 0 or NaN read as 0, positions beyond the end read the last entry; each
// lane does the same operations in the same order, so every lane type gives the same samples.
//
// Included inside the namespace that instantiates it rather than at file level: Highway's
// operations take their instruction set from the target region around the namespace, so the
// vector instantiations are compiled per target (inside each HWY_NAMESPACE) and the scalar one
// outside any (in reader_detail). No include guard of its own: each includer's guard holds it to
// once per namespace.

// A point's place on one axis: the entries either side and the weight of the upper one.
template <class Lanes>
struct TableAxis
{
    typename Lanes::I lower, upper;
    typename Lanes::F fraction;
};

// The lower neighbour is kept below the last entry so that the upper one always exists; a single
// entry is read with full weight; positions outside 0..count-1 are clamped into it. Inside: the
// position is known to lie in 0..count-1 already, where the clamp keeps it as it is. Several: the
// axis is known to have two entries or more.
template <bool Inside = false, bool Several = false, class Lanes>
[[gnu::always_inline]] inline TableAxis<Lanes> locate_on_axis (const Lanes& k, typename Lanes::F scaled, int count)
{
    if (! Several && count <= 1)
        return { k.index (0), k.index (0), k.value (0.0f) };
    auto x = scaled;
    if constexpr (! Inside)
        x = k.clamp (scaled, k.value ((float) (count - 1)));
    const auto i = k.min (k.truncate (x), k.index (count - 2));
    return { i, k.add (i, k.index (1)), k.sub (x, k.to_float (i)) };
}

// The bilinear read of one level: the phase's two neighbours in each of the frame's two rows.
// frame_lower and frame_upper are the rows' offsets in a level, level_row the level's offset.
// Several: the phase axis has two entries or more, so that its upper neighbour is the entry after
// the lower one and is read from the same index one entry on (which saves the upper index).
template <bool Several = false, class Lanes>
[[gnu::always_inline]] inline typename Lanes::F read_level (const Lanes& k, const float* data, const TableAxis<Lanes>& p,
                                                            const TableAxis<Lanes>& f, typename Lanes::I frame_lower,
                                                            typename Lanes::I frame_upper, typename Lanes::I level_row)
{
    const auto row_lower = k.add (frame_lower, level_row), row_upper = k.add (frame_upper, level_row);
    if constexpr (Several)
    {
        const auto lower_at = k.add (p.lower, row_lower), upper_at = k.add (p.lower, row_upper);
        const auto a = k.gather (data, lower_at), b = k.gather (data + 1, lower_at);
        const auto c = k.gather (data, upper_at), d = k.gather (data + 1, upper_at);
        return k.blend (k.blend (a, b, p.fraction), k.blend (c, d, p.fraction), f.fraction);
    }
    const auto a = k.gather (data, k.add (p.lower, row_lower));
    const auto b = k.gather (data, k.add (p.upper, row_lower));
    const auto c = k.gather (data, k.add (p.lower, row_upper));
    const auto d = k.gather (data, k.add (p.upper, row_upper));
    return k.blend (k.blend (a, b, p.fraction), k.blend (c, d, p.fraction), f.fraction);
}

// The read at n points' own phase, frame and level. A level weight of exactly 0 or 1 takes that
// level's value alone (the blend would give it too, but for the sign of a zero).
template <class Lanes>
[[gnu::always_inline]] inline typename Lanes::F read_table (const Lanes& k, const float* data, int frame_length, int frames,
                                                            int levels, typename Lanes::F phase, typename Lanes::F frame_position,
                                                            typename Lanes::F level)
{
    const auto p = locate_on_axis (k, k.mul (k.sanitize (phase), k.value ((float) (frame_length - 1))), frame_length);
    const auto f = locate_on_axis (k, k.mul (k.sanitize (frame_position), k.value ((float) (frames - 1))), frames);
    const auto l = locate_on_axis (k, k.sanitize (level), levels);
    const auto fl = k.index (frame_length), slab = k.index (frame_length * frames);
    const auto frame_lower = k.mul (f.lower, fl), frame_upper = k.mul (f.upper, fl);
    return k.pick_level (
        l.fraction, [&] { return read_level (k, data, p, f, frame_lower, frame_upper, k.mul (l.lower, slab)); },
        [&] { return read_level (k, data, p, f, frame_lower, frame_upper, k.mul (l.upper, slab)); });
}

// A level settled for a whole block, located once as read_table locates each point's: the offsets
// of its two levels' rows, their weight, and at a weight of 0 or 1 the one level taken alone.
template <class Lanes>
struct SettledLevel
{
    typename Lanes::I lower_row, upper_row, alone_row;
    typename Lanes::F fraction;
    bool one_level = false;
};

template <class Lanes>
[[gnu::always_inline]] inline SettledLevel<Lanes> settle_level (const Lanes& k, float level, int frame_length, int frames,
                                                                int levels)
{
    const reader_detail::ScalarLanes one {};
    const auto l = reader_detail::locate_on_axis (one, one.sanitize (level), levels);
    const int slab = frame_length * frames;
    const auto lower = k.index (slab * l.lower), upper = k.index (slab * l.upper);
    const bool alone = l.fraction == 0.0f || l.fraction == 1.0f;
    return { lower, upper, l.fraction == 1.0f ? upper : lower, k.value (l.fraction), alone };
}

// read_table with the level settled, the axes' scales and the frame length given in lanes (so that
// a loop keeps them in registers). Inside and Several as for locate_on_axis, for the phase and the
// frame: the caller has seen to it that every position lies in 0..1 or is NaN (which reads as 0),
// and that the table has two points a frame or more and two frames or more.
template <bool Inside = false, bool Several = false, class Lanes>
[[gnu::always_inline]] inline typename Lanes::F
read_table_at_level (const Lanes& k, const float* data, int frame_length, int frames, typename Lanes::F phase_scale,
                     typename Lanes::F frame_scale, typename Lanes::I fl, const SettledLevel<Lanes>& level,
                     typename Lanes::F phase, typename Lanes::F frame_position)
{
    const auto p = locate_on_axis<Inside, Several> (k, k.mul (k.sanitize (phase), phase_scale), frame_length);
    const auto f = locate_on_axis<Inside, Several> (k, k.mul (k.sanitize (frame_position), frame_scale), frames);
    // With two frames or more the upper row is the next one: one frame length on (the same
    // integer as fl x upper, with one multiply the fewer).
    const auto frame_lower = k.mul (fl, f.lower);
    const auto frame_upper = Several ? k.add (frame_lower, fl) : k.mul (fl, f.upper);
    if (level.one_level)
        return read_level<Several> (k, data, p, f, frame_lower, frame_upper, level.alone_row);
    return k.blend (read_level<Several> (k, data, p, f, frame_lower, frame_upper, level.lower_row),
                    read_level<Several> (k, data, p, f, frame_lower, frame_upper, level.upper_row), level.fraction);
}
