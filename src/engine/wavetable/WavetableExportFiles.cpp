/*
 * Turns a table's name into a free path directly inside an export folder, and hands a finished
 * file to the drag callback. An exporter asks for the path, writes the file itself, then passes
 * the same path on. Failure comes back as an empty file or as false.
 */
#include "engine/wavetable/WavetableExportFiles.h"

#include "engine/wavetable/WavetableNames.h"
#include "foundation/files/FileHelper.h"
#include "foundation/app/TheLog.h"
#include "foundation/text/ToString.h"

namespace tessaron
{

namespace names = wavetable_names;

juce::File choose_export_file (const juce::File& folder, const juce::String& name, const juce::String& suffix)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return {};

    // Names come from presets and downloaded packs: only a plain file name inside the folder.
    const auto stem = name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
    auto base = juce::File::createLegalFileName (sanitize_name (stem, names::export_fallback_name));
    // Leading dots go, so a name such as "..", whose stem is ".", cannot stay a dot name; if
    // nothing is left, the fallback stands in.
    base = base.trimCharactersAtStart (".").trim();
    if (base.isEmpty())
        base = names::export_fallback_name;

    const auto file = folder.getNonexistentChildFile (base, suffix, true);
    if (file.getParentDirectory() != folder)
    {
        log_static_error (to_string (names::unsafe_export_name, name));
        return {};
    }
    return file;
}

bool drag_exported_file (const juce::File& file, const ExportDragFunction& drag)
{
    if (file == juce::File() || ! file.existsAsFile())
    {
        log_static_error (to_string (names::drag_file_missing, file.getFullPathName()));
        return false;
    }
    // Calling an empty std::function throws, hence the test before the call.
    return drag != nullptr && drag (file);
}

} // namespace tessaron
