#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <vector>

/*  Collects the entries of a program or bank archive in memory and writes the
    archive in one pass, in the layout of the framework's zip builder (the same
    bytes for the same entries). The builder copied every entry once more into a
    buffer that grew a megabyte at a time; stored entries are written here
    straight from their blocks.

    There is no zip64, so an archive that cannot be represented (more than 65535
    entries, or more than 4 GiB) is refused, and every write to the target is
    checked, so a failed save is reported instead of leaving a damaged archive
    that looks complete.
*/
class ArchiveWriter
{
public:
    ArchiveWriter() = default;

    /** Adds an entry holding a copy of the data; level 0 stores it, 9 deflates it. */
    void addEntry (const juce::String& name, const juce::MemoryBlock& data, int compressionLevel, juce::Time time);

    /** Adds an entry that takes the data over (no copy). */
    void addEntry (const juce::String& name, juce::MemoryBlock&& data, int compressionLevel, juce::Time time);

    /** Adds a stored entry that takes the data over, with its checksum (zipChecksum
        of the data) already worked out, so writing it is only the write. */
    void addStoredEntry (const juce::String& name, juce::MemoryBlock&& data, juce::uint32 checksum, juce::Time time);

    /** Writes a stored entry to the stream at once, after the entries added before
        it, from data that stays the caller's (it may be reused as soon as this
        returns): the save's encoders hand their blocks over without a copy. The
        checksum is zipChecksum of the data. The stream is the one every other
        write of this archive gets. */
    juce::Result writeStoredEntry (juce::OutputStream& target, const juce::String& name, const void* data, size_t size,
                                   juce::uint32 checksum, juce::Time time);

    /** From now on every entry carries this time instead of the one it is given:
        an archive written from the same data is then the same bytes whenever it
        is written (a host state that has not changed must read back the same). */
    void useTimeForEveryEntry (juce::Time time)     { fixedTime = time; }

    int getNumEntries() const noexcept      { return (int) entries.size(); }

    /** Writes the entries added since the last call to the stream now and lets
        their data go, so that a save can write while it is still encoding; the
        archive's start is where the stream stood at the first call. Every call
        and the closing writeTo must be given the same stream. */
    juce::Result writeEntriesSoFar (juce::OutputStream& target);

    /** Writes the entries not written yet and the directory to the stream, and flushes it. */
    juce::Result writeTo (juce::OutputStream& target);

    static constexpr int maxEntries = 65535;
    static constexpr juce::int64 maxArchiveBytes = 0xffffffffLL;

private:
    struct Entry
    {
        juce::String name;
        juce::MemoryBlock data;
        int compressionLevel = 0;
        juce::Time time;
        std::optional<juce::uint32> checksum;
    };

    /** Where an entry went: for the directory. */
    struct Written
    {
        juce::uint32 crc;
        juce::int64 size, compressedSize, headerStart;
    };

    /** Notes where the stream starts and refuses what no archive without zip64 holds. */
    juce::Result checkLimits (juce::OutputStream& target);

    /** One entry's local header and bytes, at the stream's position. */
    void writeEntry (juce::OutputStream& out, const Entry& entry, const void* bytes, juce::int64 numBytes,
                     juce::int64 size, juce::uint32 crc);

    std::vector<Entry> entries;
    std::vector<Written> written;       // one per entry written, in order
    juce::int64 storedBytes = 0;
    std::optional<juce::int64> archiveStart;
    bool writeFailed = false;
    std::optional<juce::Time> fixedTime;

    JUCE_DECLARE_NON_COPYABLE (ArchiveWriter)
};

/** Writes a file safely: the writer fills a temporary file next to the target,
    which replaces the target only after a complete, checked write. A failed
    write leaves the target as it was and returns the failure. */
juce::Result writeFileSafely (const juce::File& target, const std::function<juce::Result (juce::OutputStream&)>& writer);
