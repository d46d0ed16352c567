#include "scripting/instrument/SamplePaths.h"

namespace scripting::instrument
{

namespace
{
    juce::String fromBytes (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    bool isSeparator (juce::juce_wchar c)   { return c == '/' || c == '\\'; }

    /** The folder part: the text before the last separator, the root alone when
        that is the first character, the whole text when there is none. */
    juce::String folderOf (const juce::String& path)
    {
        const int last = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));

        if (last < 0)
            return path;

        return last == 0 ? path.substring (0, 1) : path.substring (0, last);
    }

    /** The parts of a relative text that stay inside the folder they are added to. */
    juce::StringArray partsInside (const juce::String& text)
    {
        juce::StringArray parts;
        parts.addTokens (text.replaceCharacter ('\\', '/'), "/", {});
        parts.trim();

        for (int i = parts.size(); --i >= 0;)
        {
            const auto& part = parts[i];

            // A drive ("C:") can only come first, and so leads out of the folder too.
            if (part.isEmpty() || part == "." || part == ".." || (i == 0 && part.length() == 2 && part[1] == ':'))
                parts.remove (i);
        }

        return parts;
    }

    void appendSeparator (juce::String& path)
    {
        if (path.isEmpty() || ! isSeparator (path.getLastCharacter()))
            path << "/";
    }

    constexpr int maxFilesSearched = 200000;
}

juce::String getSamplePath (const OptionalText& programPath, const OptionalText& folder, const OptionalText& name)
{
    if (! programPath)
        return {};

    auto path = folderOf (fromBytes (*programPath));
    appendSeparator (path);

    if (folder)
    {
        const auto parts = partsInside (fromBytes (*folder));

        if (! parts.isEmpty())
        {
            path << parts.joinIntoString ("/");
            appendSeparator (path);
        }
    }

    if (name)
        path << partsInside (fromBytes (*name)).joinIntoString ("/");

    return path.replaceCharacter ('\\', '/');
}

juce::String findSamplePath (const OptionalText& programPath, const OptionalText& folder, const OptionalText& name)
{
    if (! programPath)
        return {};

    const auto path = getSamplePath (programPath, folder, name);
    const auto file = fileFromScriptPath (path.toStdString());

    if (file.existsAsFile())
        return file.getFullPathName();

    const auto slash = path.lastIndexOfChar ('/');
    const auto pattern = path.substring (slash + 1);
    const auto base = fileFromScriptPath (path.substring (0, juce::jmax (slash, 0)).toStdString());

    if (pattern.isEmpty() || slash < 0 || ! base.isDirectory())
        return path;

    // Without following links into loops, and not for ever under a folder near the root.
    int searched = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (base, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
    {
        if (++searched > maxFilesSearched)
            break;

        if (entry.getFile().getFileName().matchesWildcard (pattern, true))
            return entry.getFile().getFullPathName();
    }

    return path;
}

juce::String extractName (const OptionalText& path)
{
    auto text = path ? fromBytes (*path) : juce::String();
    text = text.fromLastOccurrenceOf ("\\", false, false);
    text = text.fromLastOccurrenceOf ("/", false, false);
    const int dot = text.lastIndexOfChar ('.');
    return dot >= 0 ? text.substring (0, dot) : text;
}

juce::File fileFromScriptPath (const std::string& path)
{
    auto text = fromBytes (path);

    if (! juce::File::isAbsolutePath (text))
        text = text.replaceCharacter ('\\', '/');

    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

} // namespace scripting::instrument
