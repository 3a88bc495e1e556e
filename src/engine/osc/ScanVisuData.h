#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tessaron
{

/** What the scan display draws: per voice a ring of recent scan points, how present the voice
    is, and the list of voices that sound. The voices write it on the audio thread; the display
    reads it on its own thread. Every entry is an atomic word, so a reader sees whole points
    (frames may tear across points, which the display tolerates). */
struct ScanVisuData
{
    static constexpr int rows = 24;
    static constexpr int count = 10;
    static constexpr int points_per_row = 1024;
    static constexpr int column_mask = points_per_row - 1;

    ScanVisuData()
    {
        for (auto& entry : display_list)
            entry.store (-1, std::memory_order_relaxed);
    }

    /** A point: low 16 bits the frame coordinate, high 16 bits the phase coordinate. */
    static std::uint32_t pack (float phase, float frame) noexcept
    {
        const auto p = (std::uint32_t) (phase * 65535.0f), f = (std::uint32_t) (frame * 65535.0f);
        return (p << 16) | (f & 0xFFFFu);
    }

    void write_point (int voice, float phase, float frame) noexcept
    {
        if (voice < 0 || voice >= rows)
            return;
        const int column = write_counter[(size_t) voice].fetch_add (1, std::memory_order_relaxed) & column_mask;
        points[(size_t) (voice * points_per_row + column)].store (pack (phase, frame), std::memory_order_relaxed);
    }

    /** Appends the voice to the display list (once) and clears its value. */
    void add_voice (int voice) noexcept
    {
        if (voice < 0 || voice >= rows)
            return;
        value[(size_t) voice].store (0.0f, std::memory_order_relaxed);
        const int n = list_count.load (std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
            if (display_list[(size_t) i].load (std::memory_order_relaxed) == voice)
                return;
        if (n >= rows)
            return;
        display_list[(size_t) n].store (voice, std::memory_order_relaxed);
        list_count.fetch_add (1, std::memory_order_release);
    }

    /** Takes the voice off the display list (the last entry moves into its place) and zeroes
        its write counter and value. */
    void remove_voice (int voice) noexcept
    {
        if (voice < 0 || voice >= rows)
            return;
        const int n = list_count.load (std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
        {
            if (display_list[(size_t) i].load (std::memory_order_relaxed) != voice)
                continue;
            display_list[(size_t) i].store (display_list[(size_t) n - 1].load (std::memory_order_relaxed), std::memory_order_relaxed);
            display_list[(size_t) n - 1].store (-1, std::memory_order_relaxed);
            list_count.fetch_sub (1, std::memory_order_release);
            break;
        }
        write_counter[(size_t) voice].store (0, std::memory_order_relaxed);
        value[(size_t) voice].store (0.0f, std::memory_order_relaxed);
    }

    std::array<std::atomic<std::uint32_t>, (size_t) rows * points_per_row> points {};
    std::array<std::atomic<int>, rows> write_counter {};
    std::array<std::atomic<float>, rows> value {};        // 0.1..1 while the voice renders
    std::array<std::atomic<int>, rows> display_list;      // voice indices, -1 past the count
    std::atomic<int> list_count { 0 };
};

/** One voice's feed into the scan display: every (mask + 1)-th scan point of the block that
    feeds, so that the trail covers about the same time at every sample rate. */
class ScanDisplayFeed
{
public:
    void set_data (ScanVisuData* d, int voice_index) noexcept { data = d, voice = voice_index; }
    void prepare (double rate) noexcept { mask = rate > 192000.0 ? 7u : rate > 96000.0 ? 3u : rate > 48000.0 ? 1u : 0u; }
    void start_note() noexcept
    {
        if (data != nullptr)
            data->add_voice (voice);
    }
    void stop() noexcept
    {
        if (data != nullptr)
            data->remove_voice (voice);
    }
    void feed (const float* phase, const float* frame, int n) noexcept
    {
        if (data == nullptr)
            return;
        for (int i = 0; i < n; ++i)
            if ((counter++ & mask) == 0)
                data->write_point (voice, phase[i], frame[i]);
    }

private:
    ScanVisuData* data = nullptr;
    int voice = -1;
    unsigned mask = 0, counter = 0;
};

} // namespace tessaron
