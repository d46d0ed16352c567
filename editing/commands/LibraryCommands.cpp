// The processor's file-side services: the library of bank files, the programs of
// a bank folder, the sorting of dropped files, the copy of imported programs into
// the bank and the recent-file lists.

#include "processor/Zorna.h"
#include "editing/commands/CommandRunner.h"
#include "engine/log/ActivityLog.h"

namespace
{
    /** The entries of a folder with the extension (any case), files and folders,
        hidden ones included, not descending; in name order, since the order of a
        listing is not stable on Linux. */
    juce::Array<juce::File> entriesWithExtension (const juce::File& folder, const juce::String& extension)
    {
        juce::Array<juce::File> entries;

        // Anything but a folder gives an empty list, so scanPrograms can be handed a bank that is
        // a plain file.
        if (! folder.isDirectory())
            return entries;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                                juce::File::findFilesAndDirectories))
            if (entry.getFile().getFileExtension().equalsIgnoreCase (extension))
                entries.add (entry.getFile());

        entries.sort();
        return entries;
    }

    // The limit is set on each call before the file goes in, so a list that held more entries is
    // cut to it first. It is kept at one or more, whatever maxRecentFiles says.
    void addRecent (juce::RecentlyOpenedFilesList& list, const juce::File& file)
    {
        list.setMaxNumberOfItems (juce::jmax (1, Zorna::maxRecentFiles));
        list.addFile (file);
    }
}

//==============================================================================
juce::Array<juce::File> Zorna::scanBanks()
{
    // The banks directory comes first and the locations from the settings follow in their stored
    // order. Entries are sorted within a folder only, so the result as a whole is not one sorted
    // list.
    juce::Array<juce::File> folders { getBanksDirectory() };

    for (int i = 0; i < settings.getBankLocations().getNumFiles(); ++i)
        folders.add (settings.getBankLocations().getFile (i));

    juce::Array<juce::File> banks;

    for (const auto& folder : folders)
    {
        for (const auto& bank : entriesWithExtension (folder, ".mqk"))
        {
            // A folder listed twice adds its banks once, though both passes write their log lines.
            banks.addIfNotAlreadyThere (bank);
            editing::logPlugin ("Scanning banks... " + bank.getFullPathName() + "...");

            // Listed for the log only: a bank folder's programs show up there.
            if (isLoggingEnabled())
                scanPrograms (bank);
        }
    }

    return banks;
}

juce::Array<juce::File> Zorna::scanPrograms (const juce::File& folder)
{
    juce::Array<juce::File> programFiles;

    for (const auto& program : entriesWithExtension (folder, ".mqr"))
    {
        programFiles.addIfNotAlreadyThere (program);
        editing::logPlugin ("Scanning programs... " + program.getFullPathName() + "...");
    }

    return programFiles;
}

// Each path ends in one list at most: the bank extension is tried first, then programs, then
// audio. The lists are added to, not cleared, so the caller decides whether they start empty.
void Zorna::sortFilesByKind (const juce::StringArray& paths, juce::Array<juce::File>& banks,
                             juce::Array<juce::File>& programFiles, juce::Array<juce::File>& samples)
{
    const auto scriptWildcards = scriptEngine.getFormatWildcards();
    juce::StringArray audioPatterns;
    audioPatterns.addTokens (formatManager.getWildcardForAllFormats(), ";", {});
    audioPatterns.trim();
    audioPatterns.removeEmptyStrings();

    std::unique_ptr<juce::WildcardFileFilter> scriptFilter;

    // Without script wildcards the filter stays null and .mqr alone marks a program.
    if (scriptWildcards.isNotEmpty())
        scriptFilter = std::make_unique<juce::WildcardFileFilter> (scriptWildcards, juce::String(), "Programs");

    for (const auto& path : paths)
    {
        // Checked before the juce::File is made, because its constructor expects an absolute path.
        if (path.isEmpty() || path.startsWith ("vstsound://") || ! juce::File::isAbsolutePath (path))
            continue;

        const juce::File file (path);

        // Folders are passed over even when named .mqk, whereas scanBanks lists them.
        if (! file.exists() || file.isDirectory())
            continue;

        // The extension keeps its dot: "Kick.WAV" yields ".WAV", looked up below as "*.WAV" among
        // the audio patterns without regard to case.
        const auto extension = file.getFileExtension();

        if (extension.equalsIgnoreCase (".mqk"))
            banks.addIfNotAlreadyThere (file);
        else if (extension.equalsIgnoreCase (".mqr") || (scriptFilter != nullptr && scriptFilter->isFileSuitable (file)))
            programFiles.addIfNotAlreadyThere (file);
        else if (extension.isNotEmpty() && audioPatterns.contains ("*" + extension, true))
            samples.addIfNotAlreadyThere (file);
    }
}

void Zorna::copyPrograms (Program* records, int first, int count)
{
    // count is checked before it is subtracted, and the subtraction stands in for first + count,
    // which could overflow. With count 4 the highest first accepted is numPrograms - 4. A bad
    // range changes nothing.
    if (records == nullptr || count <= 0 || count > numPrograms || first < 0 || first > numPrograms - count)
    {
        editing::logPlugin ("Error copying programs because of invalid indexes...");
        return;
    }

    {
        // The inner block bounds the suspension: sound is cut and the records are replaced while
        // it holds, and it ends before the views refresh.
        const SuspendProcessingGuard guard (*this);
        allSoundOff();

        // Records are handed over by move, so the caller should not rely on their contents
        // afterwards.
        for (int i = 0; i < count; ++i)
            programs[(size_t) (first + i)] = std::move (records[i]);
    }

    refreshViews();
}

//==============================================================================
void Zorna::addRecentSample (const juce::File& file)      { addRecent (settings.getRecentSamples(), file); }
void Zorna::addRecentProgram (const juce::File& file)     { addRecent (settings.getRecentPrograms(), file); }
void Zorna::addRecentBank (const juce::File& file)        { addRecent (settings.getRecentBanks(), file); }
void Zorna::addRecentInstrument (const juce::File& file)  { addRecent (settings.getRecentPlugins(), file); }
void Zorna::addRecentEffect (const juce::File& file)      { addRecent (settings.getRecentEffects(), file); }
