/*
 * Turns arbitrary names into legal file names and hands them out so that no two files of one
 * export share a name. A candidate is checked against the names already given or reserved, the
 * folder listing taken at construction and the disk itself, so one UniqueNames object has to serve
 * the whole export.
 */
#include "files/export/ExportFileNames.h"

juce::String exportnames::cleanFileName (const juce::String& name)
{
    juce::String cleaned;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool refused = c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c);
        cleaned += refused ? (juce::juce_wchar) '_' : c;
    }

    cleaned = cleaned.trim();

    if (cleaned.isEmpty())
        return "Untitled";

    if (cleaned.containsOnly ("."))
        return "_";

    // Long names are cut (at whole characters) well below the file systems' limit
    // of 255 bytes, leaving room for a number and an extension.
    while (cleaned.getNumBytesAsUTF8() > 200)
        cleaned = cleaned.dropLastCharacters (1);

    return cleaned;
}

exportnames::UniqueNames::UniqueNames (const Destination& destination)
    : folder (destination.folder)
{
    // Dangling links and folders count as well: writing the name would replace them.
    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                    juce::File::FollowSymlinks::no))
        inFolder.add (entry.getFileName());

    // A replaceable file in another folder, or one that does not exist, gives no exemption.
    if (destination.replaceable.getParentDirectory() == folder && destination.replaceable.existsAsFile())
        replaceable = destination.replaceable.getFileName();
}

bool exportnames::UniqueNames::isTaken (const juce::String& fileName) const
{
    // Comes before the exemption below, so the replaceable file's name is given out once only; a
    // second request for it gets a number.
    if (used.contains (fileName, true))
        return true;

    if (folder == juce::File() || (replaceable.isNotEmpty() && fileName == replaceable))
        return false;

    const auto file = folder.getChildFile (fileName);
    return inFolder.contains (fileName, true) || file.exists() || file.isSymbolicLink();
}

juce::String exportnames::UniqueNames::take (const juce::String& name, const juce::String& extension)
{
    const auto base = cleanFileName (name);
    auto candidate = base + extension;

    // With "Pad.wav" and "Pad 2.wav" taken, the result is "Pad 3.wav".
    for (int n = 2; isTaken (candidate); ++n)
        candidate = base + " " + juce::String (n) + extension;

    used.add (candidate);
    return candidate;
}

void exportnames::UniqueNames::reserve (const juce::String& fileName)
{
    used.addIfNotAlreadyThere (fileName, true);
}
