#pragma once

#include <juce_core/juce_core.h>
#include <optional>

/*  Collects the entries of a program or bank archive in memory and writes the
    archive in one pass through the framework's zip builder.

    The builder has no zip64 and ignores write errors, so this class refuses an
    archive it cannot represent (more than 65535 entries, or more than 4 GiB)
    and checks every write to the target, so a failed save is reported instead
    of leaving a damaged archive that looks complete.
*/
class ArchiveWriter
{
public:
    ArchiveWriter() = default;

    /** Adds an entry holding a copy of the data; level 0 stores it, 9 deflates it. */
    void addEntry (const juce::String& name, const juce::MemoryBlock& data, int compressionLevel, juce::Time time);

    /** Adds an entry that takes the data over (no copy). */
    void addEntry (const juce::String& name, juce::MemoryBlock&& data, int compressionLevel, juce::Time time);

    /** From now on every entry carries this time instead of the one it is given:
        an archive written from the same data is then the same bytes whenever it
        is written (a host state that has not changed must read back the same). */
    void useTimeForEveryEntry (juce::Time time)     { fixedTime = time; }

    int getNumEntries() const noexcept      { return numEntries; }

    /** Writes the archive to the stream and flushes it. */
    juce::Result writeTo (juce::OutputStream& target);

    static constexpr int maxEntries = 65535;
    static constexpr juce::int64 maxArchiveBytes = 0xffffffffLL;

private:
    juce::ZipFile::Builder builder;
    int numEntries = 0;
    juce::int64 storedBytes = 0;
    std::optional<juce::Time> fixedTime;

    JUCE_DECLARE_NON_COPYABLE (ArchiveWriter)
};

/** Writes a file safely: the writer fills a temporary file next to the target,
    which replaces the target only after a complete, checked write. A failed
    write leaves the target as it was and returns the failure. */
juce::Result writeFileSafely (const juce::File& target, const std::function<juce::Result (juce::OutputStream&)>& writer);
