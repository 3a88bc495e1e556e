#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaron
{

/** The voices that have started and not ended, in no particular order: entries 0 .. top - 1,
    -1 marks a free entry. The audio thread pushes and removes; a display reads without a lock
    and skips an entry of -1 that a removal freed meanwhile. A voice is held at most once, and a
    push onto a full stack is ignored. */
template <int capacity>
class VoiceStack
{
public:
    VoiceStack()
    {
        for (auto& e : entries)
            e.store (-1, std::memory_order_relaxed);
    }

    /** The entry is written before top grows, so a reader below top never meets a stale one. */
    void push (int v) noexcept
    {
        const int n = top.load (std::memory_order_relaxed);
        if (n >= capacity)
            return;
        for (int i = 0; i < n; ++i)
            if (entries[(std::size_t) i].load (std::memory_order_relaxed) == v)
                return;
        entries[(std::size_t) n].store (v, std::memory_order_relaxed);
        top.fetch_add (1, std::memory_order_release);
    }

    /** Takes every entry of v away; the top entry moves into a freed place. */
    void remove (int v) noexcept
    {
        for (int i = 0; i < top.load (std::memory_order_relaxed); ++i)
        {
            if (entries[(std::size_t) i].load (std::memory_order_relaxed) != v)
                continue;

            const int last = top.load (std::memory_order_relaxed) - 1;
            if (i == last)
            {
                top.fetch_sub (1, std::memory_order_release);
                entries[(std::size_t) i].store (-1, std::memory_order_relaxed);
                return;
            }

            entries[(std::size_t) i].store (entries[(std::size_t) last].load (std::memory_order_relaxed),
                                            std::memory_order_relaxed);
            entries[(std::size_t) last].store (-1, std::memory_order_relaxed);
            top.fetch_sub (1, std::memory_order_release);
        }
    }

    /** Entry i; -1 for a free entry or an index outside the stack. */
    int get (int i) const noexcept
    {
        return i >= 0 && i < capacity ? entries[(std::size_t) i].load (std::memory_order_relaxed) : -1;
    }

    int size() const noexcept { return top.load (std::memory_order_acquire); }

private:
    std::array<std::atomic<int>, (std::size_t) capacity> entries;
    std::atomic<int> top { 0 };
};

/** The voices' scan trails for the display: per voice a ring of its 1024 most recent scan
    positions as packed points, its activity level, and the stack of sounding voices. The voices
    write it on the audio thread; the display reads it on its own thread without a lock (a frame
    may mix old and new points of a row). Fixed size: nothing allocates after construction.

    A packed point is one 32-bit word: bits 0..15 x, bits 16..31 y, each 0..1 times 65535
    truncated, i.e. in memory the pair (x, y) of unsigned 16-bit values. */
struct ScanVisuData
{
    static constexpr int voice_count = 24;
    static constexpr int shift = 10;
    static constexpr int length = 1 << shift;
    static constexpr int mask = length - 1;

    static std::uint32_t pack (float x, float y) noexcept { return to_16_bits (x) | (to_16_bits (y) << 16); }
    static std::uint32_t to_16_bits (float v) noexcept
    {
        // NaN reads as 0.
        const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        return (std::uint32_t) (std::int32_t) (c * 65535.0f); // 0 .. 65535: the signed conversion is exact
    }

    /** A note starts on voice v: its level is 0 until it renders, and it joins the stack. */
    void push_voice (int v) noexcept;
    /** Voice v's note is cleared: it leaves the stack, and its level and point count are 0. */
    void remove_voice (int v) noexcept;
    /** Writes the next point of voice v's ring; x and y are clamped to 0..1. */
    void add_point (int v, float x, float y) noexcept;
    /** Writes every point i of x and y whose `counter++ & every` is 0, as add_point does. */
    void add_points (int v, const float* x, const float* y, int n, unsigned every, unsigned& counter) noexcept
    {
        // Nobody looks: the trails are left alone (a display that opens sees them fill). The test
        // is inlined where the voices feed; the writing is not.
        if (! is_voice (v) || watchers.load (std::memory_order_relaxed) <= 0)
            return;
        write_points (v, x, y, n, every, counter);
    }
    [[gnu::noinline]] void write_points (int v, const float* x, const float* y, int n, unsigned every, unsigned& counter) noexcept
    {
        auto& count = write_count[(std::size_t) v];
        int k = count.load (std::memory_order_relaxed);
        auto* row_start = points.data() + ((std::size_t) v << shift);
        // Packed a piece at a time in vector lanes, then stored.
        constexpr int piece = 32;
        std::uint32_t packed[piece];
        for (int done = 0; done < n; done += piece)
        {
            const int m = n - done < piece ? n - done : piece;
            int i = 0;
#if defined(__SSE2__)
            // max (v, 0) is v > 0 ? v : 0 (NaN gives 0), then min (c, 1) is c < 1 ? c : 1: to_16_bits.
            const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), scale = _mm_set1_ps (65535.0f);
            for (; i + 4 <= m; i += 4)
            {
                const __m128 cx = _mm_min_ps (_mm_max_ps (_mm_loadu_ps (x + done + i), zero), one);
                const __m128 cy = _mm_min_ps (_mm_max_ps (_mm_loadu_ps (y + done + i), zero), one);
                const __m128i lo = _mm_cvttps_epi32 (_mm_mul_ps (cx, scale));
                const __m128i hi = _mm_cvttps_epi32 (_mm_mul_ps (cy, scale));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (packed + i), _mm_or_si128 (lo, _mm_slli_epi32 (hi, 16)));
            }
#endif
            for (; i < m; ++i)
                packed[i] = pack (x[done + i], y[done + i]);
            for (int i = 0; i < m; ++i)
                if ((counter++ & every) == 0)
                {
                    row_start[k & mask].store (packed[i], std::memory_order_relaxed);
                    k = (int) ((unsigned) k + 1u);
                }
        }
        count.store (k, std::memory_order_relaxed);
    }
    void set_level (int v, float value) noexcept;

    /** A display that shows the trails says so while it has them (any thread); add_points
        writes only while one or more do. */
    void watch() noexcept
    {
        watchers.fetch_add (1, std::memory_order_relaxed);
    }
    void unwatch() noexcept
    {
        watchers.fetch_sub (1, std::memory_order_relaxed);
    }
    std::atomic<int> watchers { 0 };

    // Readers; a voice outside 0 .. voice_count - 1 reads as empty.
    std::uint32_t get_point (int v, int i) const noexcept;
    /** The first point of voice v's row (the vertex data the display uploads as it is). */
    const std::atomic<std::uint32_t>* row (int v) const noexcept;
    bool has_points (int v) const noexcept;
    /** How many points of the row hold this note's trail: at most `length`. */
    int point_count (int v) const noexcept;
    float get_level (int v) const noexcept;
    int stack_entry (int i) const noexcept
    {
        return stack.get (i);
    }
    int stack_size() const noexcept
    {
        return stack.size();
    }

    static bool is_voice (int v) noexcept
    {
        return v >= 0 && v < voice_count;
    }

    std::array<std::atomic<std::uint32_t>, (std::size_t) voice_count * length> points {};
    std::array<std::atomic<int>, voice_count> write_count {}; // since the last push or removal; not wrapped
    std::array<std::atomic<float>, voice_count> level {};
    VoiceStack<voice_count> stack;
};

} // namespace tessaron
