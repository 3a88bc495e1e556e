/*
 * Moves a file into the user's trash as a pair: the file under "files" and a record of its old
 * path and deletion time under "info". One name is chosen that is free in both folders, then the
 * record is written, and the file is moved last. A failed move takes the record back, so that none
 * is left pointing at nothing.
 */
#include "foundation/files/Trash.h"

#include "foundation/files/UserFile.h"

namespace tessaron
{

namespace
{
/** The percent-encoded path of a trash record: unreserved characters and "/" stay. */
juce::String trash_info_path (const juce::String& path)
{
    // Works on UTF-8 bytes, not characters: a space becomes %20 and "é" becomes %C3%A9.
    juce::String result;
    const auto* bytes = path.toRawUTF8();
    for (size_t i = 0; bytes[i] != 0; ++i)
    {
        const auto c = (unsigned char) bytes[i];
        // The limit of 128 keeps bytes of multi-byte characters from passing as letters.
        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 128)
            result << (char) c;
        else if (c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            result << (char) c;
        else
            result << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return result;
}

// An empty or relative variable is passed over; with neither usable the result is an empty File,
// on which the caller gives up.
juce::File trash_folder()
{
    const auto data_home = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (data_home.isNotEmpty() && juce::File::isAbsolutePath (data_home))
        return juce::File (data_home).getChildFile ("Trash");

    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    if (home.isNotEmpty() && juce::File::isAbsolutePath (home))
        return juce::File (home).getChildFile (".local/share/Trash");

    return {};
}
} // namespace

bool move_file_to_trash (const juce::File& file)
{
    if (! file.exists())
        return true;

    const auto trash = trash_folder();
    if (trash == juce::File())
        return false;

    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");
    if (! files.createDirectory() || ! info.createDirectory())
        return false;

    // A name free in both folders: the record and the file go together.
    // A name the folders could not hold as it is (a leading tilde) is stored with a stand-in.
    auto stem = file.getFileNameWithoutExtension();
    // child_file_of refuses a leading tilde, so "~notes.txt" is stored as "_notes.txt"; the record
    // still holds the true path.
    if (stem.startsWithChar ('~'))
        stem = "_" + stem.substring (1);

    auto name = stem + file.getFileExtension();
    // A taken "take.wav" is tried next as "take 2.wav". A name that child_file_of refuses gives an
    // empty File, which doesn't exist, so the loop ends and the check below catches it.
    for (int n = 2; child_file_of (files, name).exists() || child_file_of (info, name + ".trashinfo").exists(); ++n)
        name = stem + " " + juce::String (n) + file.getFileExtension();

    const auto record = child_file_of (info, name + ".trashinfo");
    if (record == juce::File() || child_file_of (files, name) == juce::File())
        return false;

    // Local time, written without a zone.
    const auto when = juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S");
    if (! record.replaceWithText ("[Trash Info]\nPath=" + trash_info_path (file.getFullPathName()) + "\nDeletionDate=" + when
                                  + "\n"))
        return false;

    if (! file.moveFileTo (child_file_of (files, name)))
    {
        record.deleteFile();
        return false;
    }
    return true;
}

} // namespace tessaron
