/*
 * Samples a wavetable at level 0 into a fixed mono buffer, saves that buffer as a WAV and offers
 * the file to a drag. set_table has to come first, because write_wav saves only what it rendered;
 * start_drag picks the path and goes through write_wav.
 */
#include "engine/wavetable/WavetableWavExporter.h"

#include "engine/wavetable/WavetableNames.h"
#include "foundation/app/TheLog.h"
#include "foundation/text/ToString.h"
#include "foundation/files/DataFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tessaron
{

namespace names = wavetable_names;

WavetableWavExporter::WavetableWavExporter()
    : buffer (1, frame_length * frame_count)
{
    buffer.clear();
}

void WavetableWavExporter::set_table (std::shared_ptr<const TessaronWaveTable> new_table)
{
    table = std::move (new_table);
    // Null drops the table but leaves the last render in the buffer.
    if (table == nullptr)
        return;

    // Phase stops at 2047/2048, short of the wrap point, while frame position runs up to 255/255 =
    // 1, the last frame.
    auto* out = buffer.getWritePointer (0);
    for (int i = 0; i < frame_count; ++i)
        for (int j = 0; j < frame_length; ++j)
            out[j + frame_length * i] = table->get_sample ((float) j / (float) frame_length,
                                                           (float) i / (float) (frame_count - 1), 0.0f);
    buffer.setNotClear();
}

bool WavetableWavExporter::write_wav (const juce::File& file)
{
    if (table == nullptr)
    {
        log_static_error (names::no_table_to_write);
        return false;
    }

    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (! stream->openedOk())
        return false;
    // The stream opens an existing file at its end, so without these two steps the old content
    // would stay in front.
    stream->setPosition (0);
    stream->truncate();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sample_rate, 1, bits_per_sample, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    const bool written = writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    // Deleting the writer finishes the header and closes the file, which must happen before
    // start_drag hands it on.
    writer.reset();
    log_static (to_string (names::wrote_rendered, file.getFullPathName()));
    return written;
}

juce::File WavetableWavExporter::start_drag (const juce::String& name)
{
    log_static (names::try_export_drag);

    const auto folder = export_folder != juce::File() ? export_folder : get_rendered_wavetables_dir();
    const auto file = choose_export_file (folder, name, ".wav");
    if (file != juce::File())
        write_wav (file);

    return drag_exported_file (file, drag) || file.existsAsFile() ? file : juce::File();
}

} // namespace tessaron
