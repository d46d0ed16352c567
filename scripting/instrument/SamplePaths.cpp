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

    void appendSeparator (juce::String& path)
    {
        if (path.isEmpty() || ! isSeparator (path.getLastCharacter()))
            path << "/";
    }

    /** A folder or name part after the path so far; one from the root replaces it. */
    void appendPart (juce::String& path, const juce::String& part)
    {
        if (isSeparator (part[0]))
            path = part;
        else
            path << part;
    }

    /** "." and ".." parts resolved in the text, as far as the path reaches up. */
    juce::String withoutDots (const juce::String& absolutePath)
    {
        juce::StringArray parts;
        parts.addTokens (absolutePath, "/", {});
        juce::StringArray kept;

        for (const auto& part : parts)
        {
            if (part.isEmpty() || part == ".")
                continue;

            if (part == "..")
                kept.remove (kept.size() - 1);   // nothing above the root
            else
                kept.add (part);
        }

        return "/" + kept.joinIntoString ("/");
    }

    // Without following links into loops, and not for ever under a folder near the root.
    constexpr int maxFilesSearched = 200000;

    /** The first file below the folder (any depth) whose name matches the pattern,
        ignoring case, outside the folders searched before. */
    std::optional<juce::File> searchBelow (const juce::File& folder, const juce::String& pattern,
                                           const juce::Array<juce::File>& searchedBefore)
    {
        auto isCovered = [&] (const juce::File& file)
        {
            for (const auto& searched : searchedBefore)
                if (file == searched || file.isAChildOf (searched))
                    return true;

            return false;
        };

        if (! folder.isDirectory() || isCovered (folder))
            return std::nullopt;

        int searched = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::noCycles))
        {
            if (++searched > maxFilesSearched)
                break;

            const auto& file = entry.getFile();

            if (file.getFileName().matchesWildcard (pattern, true) && ! isCovered (file))
                return file;
        }

        return std::nullopt;
    }
}

juce::String getSamplePath (const OptionalText& programPath, const OptionalText& folder, const OptionalText& name)
{
    if (! programPath)
        return {};

    auto path = folderOf (fromBytes (*programPath));
    appendSeparator (path);

    if (folder)
    {
        const auto part = fromBytes (*folder).trim();

        if (part.isNotEmpty())
        {
            appendPart (path, part);
            appendSeparator (path);
        }
    }

    if (name)
        appendPart (path, fromBytes (*name).trim());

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

    const auto pattern = path.fromLastOccurrenceOf ("/", false, false);

    if (pattern.isEmpty())
        return path;

    // Where it was said to be, then where a moved library or a path from another
    // machine most likely left it: beside the program file or one folder up.
    const auto programFolder = fileFromScriptPath (folderOf (fromBytes (*programPath)).toStdString());
    const juce::File places[] = { file.getParentDirectory(), programFolder, programFolder.getParentDirectory() };
    juce::Array<juce::File> searched;

    for (const auto& place : places)
    {
        if (const auto found = searchBelow (place, pattern, searched))
            return found->getFullPathName();

        searched.add (place);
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
        text = juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + text.replaceCharacter ('\\', '/');
    else if (text.startsWithChar ('~'))
        text = juce::File (text).getFullPathName();

    return juce::File (withoutDots (text));
}

} // namespace scripting::instrument
