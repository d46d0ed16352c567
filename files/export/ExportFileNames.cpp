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

juce::String exportnames::UniqueNames::take (const juce::String& name, const juce::String& extension)
{
    const auto base = cleanFileName (name);
    auto candidate = base + extension;

    for (int n = 2; used.contains (candidate, true); ++n)
        candidate = base + " " + juce::String (n) + extension;

    used.add (candidate);
    return candidate;
}

void exportnames::UniqueNames::reserve (const juce::String& fileName)
{
    used.addIfNotAlreadyThere (fileName, true);
}
