#pragma once

#include "engine/wavetable/TessaronWaveTable.h"
#include "engine/wavetable/WavetableExportFiles.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace tessaron
{

/** Renders the current wavetable as 256 frames of 2048 samples, one after another, and writes
    them as a mono 24-bit WAV at 88000 Hz for the editor to drag out. Message thread. */
class WavetableWavExporter
{
public:
    static constexpr int frame_length = 2048;
    static constexpr int frame_count = 256;
    static constexpr double sample_rate = 88000.0;
    static constexpr int bits_per_sample = 24;

    WavetableWavExporter();

    /** Stores the table and renders it into the buffer. */
    void set_table (std::shared_ptr<const TessaronWaveTable> table);

    /** Writes the buffer as a WAV file; false (with an error line) without a table. */
    bool write_wav (const juce::File& file);

    /** Writes "<name>.wav" into the export folder and hands it to the drag. Returns the written
        file, or an empty one. */
    juce::File start_drag (const juce::String& name);

    const juce::AudioBuffer<float>& get_buffer() const noexcept { return buffer; }

    /** Where exports go: the user's "RENDERED WAVETABLES" folder unless set. */
    juce::File export_folder;
    ExportDragFunction drag;

private:
    std::shared_ptr<const TessaronWaveTable> table;
    juce::AudioBuffer<float> buffer;
};

} // namespace tessaron
