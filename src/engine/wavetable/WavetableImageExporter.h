#pragma once

#include "engine/wavetable/TessaronWaveTable.h"
#include "engine/wavetable/WavetableExportFiles.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace tessaron
{

/** Renders the current wavetable as a grey picture (one column per position along the frames,
    one row per phase step, the top row phase 1) and writes it as a JPEG for the editor to drag
    out. The picture (60 MB) exists only while an export runs. Message thread. */
class WavetableImageExporter
{
public:
    static constexpr int rows = 2048;
    static constexpr int columns = 7500;

    /** Stores the table and renders the picture; a null table drops both. */
    void set_table (std::shared_ptr<const TessaronWaveTable> table);

    /** Writes the picture as "<name>.jpg" into the export folder and hands it to the drag; the
        picture is released afterwards. Returns the written file, or an empty one. */
    juce::File start_drag (const juce::String& name);

    /** Writes the rendered picture as a JPEG of quality 1.0. */
    bool write_jpeg (const juce::File& file) const;

    const juce::Image& get_picture() const noexcept { return picture; }

    /** Where exports go: the user's "RENDERED WAVETABLES" folder unless set. */
    juce::File export_folder;
    ExportDragFunction drag;

private:
    std::shared_ptr<const TessaronWaveTable> table;
    juce::Image picture;
};

} // namespace tessaron
