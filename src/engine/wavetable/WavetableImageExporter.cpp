/*
 * Renders a table's level 0 into a grey picture and saves it as a JPEG for dragging out. set_table
 * must run before each start_drag, since start_drag drops the picture once the file is written and
 * a second call would have nothing to write.
 */
#include "engine/wavetable/WavetableImageExporter.h"

#include "engine/wavetable/WavetableNames.h"
#include "foundation/app/TheLog.h"
#include "foundation/files/DataFolders.h"

#include <cmath>

namespace tessaron
{

void WavetableImageExporter::set_table (std::shared_ptr<const TessaronWaveTable> new_table)
{
    table = std::move (new_table);
    picture = {};
    if (table == nullptr)
        return;

    picture = juce::Image (juce::Image::ARGB, columns, rows, true);
    juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);

    for (int i = 0; i < columns; ++i)
    {
        const float position = (float) i / (float) (columns - 1);
        for (int j = 0; j < rows; ++j)
        {
            const float x = table->get_sample (1.0f - (float) j / (float) (rows - 1), position, 0.0f);
            // Maps -1..1 to 0..255: -1 gives 0, 1 gives 255, and 0 gives 127.5, which rounds to
            // the even 128.
            const auto grey = (juce::uint8) (int) std::nearbyint ((x + 1.0f) * 255.0f * 0.5f);
            pixels.setPixelColour (i, j, juce::Colour (grey, grey, grey, (juce::uint8) 255));
        }
    }
}

bool WavetableImageExporter::write_jpeg (const juce::File& file) const
{
    if (! picture.isValid())
        return false;

    // A JUCE file stream opened on an existing file continues after its end, so the path should be
    // a new one, as choose_export_file gives.
    juce::FileOutputStream out (file, 16384);
    if (! out.openedOk())
        return false;

    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (1.0f);
    return jpeg.writeImageToStream (picture, out);
}

juce::File WavetableImageExporter::start_drag (const juce::String& name)
{
    log_static (wavetable_names::try_export_drag);

    const auto folder = export_folder != juce::File() ? export_folder : get_rendered_wavetables_dir();
    const auto file = choose_export_file (folder, name, ".jpg");
    if (file != juce::File())
        write_jpeg (file);

    picture = {}; // the picture is only needed while the file is written
    // The "or" binds before the "?": a written file is returned even when no drag began.
    return drag_exported_file (file, drag) || file.existsAsFile() ? file : juce::File();
}

} // namespace tessaron
