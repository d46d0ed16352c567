/*
 * Builds a zip archive on an output stream and replaces files through a temporary one. Added
 * entries wait in a list until writeEntriesSoFar() compresses them where asked, writes them and
 * frees their data, while writeStoredEntry() puts a caller's block straight on the stream. Both
 * leave one record per entry with its checksum, sizes and position, from which writeTo() finally
 * writes the directory. The two lists run in parallel, so entries must reach the stream in the
 * order they were added. Limits and write failures are carried from call to call, so a later call
 * cannot succeed after an earlier one failed.
 */
#include "files/ArchiveWriter.h"
#include "files/ZipArchiveReader.h"

namespace
{
    /** Passes writes on to the target and notes whether any failed and how much went out. */
    class CheckedOutputStream final : public juce::OutputStream
    {
    public:
        CheckedOutputStream (juce::OutputStream& t, juce::int64 archiveStart) : target (t), start (archiveStart) {}

        void flush() override                                 { target.flush(); }
        // Positions count from the archive's first byte, as the directory's offsets must: with a
        // start of 100, stream position 150 reads as 50.
        bool setPosition (juce::int64 position) override      { return target.setPosition (start + position); }
        juce::int64 getPosition() override                    { return target.getPosition() - start; }

        bool write (const void* data, size_t numBytes) override
        {
            const bool ok = target.write (data, numBytes);
            failed = failed || ! ok;
            return ok;
        }

        bool failed = false;

    private:
        juce::OutputStream& target;
        const juce::int64 start;
    };

    /** What an entry adds to the archive: its bytes, its local header and its directory record. */
    juce::int64 archiveBytesOf (const juce::String& name, juce::int64 size)
    {
        // The local header takes 30 bytes and the directory record 46, and each repeats the name:
        // 1000 bytes under "bank.xml" count as 1000 + 76 + 16 = 1092. Entries to be deflated count
        // with their uncompressed size.
        return size + 30 + 46 + 2 * (juce::int64) name.getNumBytesAsUTF8();
    }
}

void ArchiveWriter::addEntry (const juce::String& name, const juce::MemoryBlock& data, int compressionLevel, juce::Time time)
{
    addEntry (name, juce::MemoryBlock (data), compressionLevel, time);
}

void ArchiveWriter::addEntry (const juce::String& name, juce::MemoryBlock&& data, int compressionLevel, juce::Time time)
{
    // Read before the move below empties the block.
    const auto size = (juce::int64) data.getSize();
    entries.push_back ({ name, std::move (data), compressionLevel, fixedTime.value_or (time), {} });
    storedBytes += archiveBytesOf (name, size);
}

void ArchiveWriter::addStoredEntry (const juce::String& name, juce::MemoryBlock&& data, juce::uint32 checksum, juce::Time time)
{
    addEntry (name, std::move (data), 0, time);
    entries.back().checksum = checksum;
}

namespace
{
    void writeTimeAndDate (juce::OutputStream& out, juce::Time t)
    {
        out.writeShort ((short) (t.getSeconds() + (t.getMinutes() << 5) + (t.getHours() << 11)));
        // Day in the low 5 bits, then the month, then years since 1980. The framework counts
        // months from 0, hence the + 1: 1 January 2000 gives 1 + 32 + 10240 = 10273.
        out.writeShort ((short) (t.getDayOfMonth() + ((t.getMonth() + 1) << 5) + ((t.getYear() - 1980) << 9)));
    }

    /** The fields the local header and the directory record share. */
    void writeFlagsAndSizes (juce::OutputStream& out, bool deflated, juce::Time time, juce::uint32 crc,
                             juce::int64 compressedSize, juce::int64 size, const juce::String& name)
    {
        out.writeShort (10);                  // version needed
        out.writeShort ((short) (1 << 11));   // UTF-8 names
        out.writeShort (deflated ? (short) 8 : (short) 0);
        writeTimeAndDate (out, time);
        out.writeInt ((int) crc);
        // Going through 32 unsigned bits keeps the bit pattern of sizes from 2 GiB up, which a
        // signed int cannot hold as a value.
        out.writeInt ((int) (juce::uint32) compressedSize);
        out.writeInt ((int) (juce::uint32) size);
        out.writeShort ((short) name.getNumBytesAsUTF8());
        out.writeShort (0);                   // extra field length
    }
}

juce::Result ArchiveWriter::checkLimits (juce::OutputStream& target)
{
    if (getNumEntries() > maxEntries)
        return juce::Result::fail ("Too many entries for an archive");

    // The 22 bytes are the end record that closes the archive. Neither total ever shrinks, so once
    // a limit is passed every later write is refused too.
    if (storedBytes + 22 > maxArchiveBytes)
        return juce::Result::fail ("Archive too large");

    // Only the first call sets the start; later calls find the stream further on.
    if (! archiveStart.has_value())
        archiveStart = target.getPosition();

    return juce::Result::ok();
}

void ArchiveWriter::writeEntry (juce::OutputStream& out, const Entry& entry, const void* bytes, juce::int64 numBytes,
                                juce::int64 size, juce::uint32 crc)
{
    const bool deflated = entry.compressionLevel > 0;
    // Noted before the signature goes out, so the position is that of the header itself, which the
    // directory has to point to.
    written.push_back ({ crc, size, numBytes, out.getPosition() });
    out.writeInt (0x04034b50);
    writeFlagsAndSizes (out, deflated, entry.time, crc, numBytes, size, entry.name);
    out << entry.name;
    out.write (bytes, (size_t) numBytes);
}

juce::Result ArchiveWriter::writeEntriesSoFar (juce::OutputStream& target)
{
    if (const auto limits = checkLimits (target); limits.failed())
        return limits;

    CheckedOutputStream out (target, *archiveStart);

    // One record exists per written entry, so the number of records is also the index of the first
    // entry still waiting.
    for (size_t i = written.size(); i < entries.size(); ++i)
    {
        auto& entry = entries[i];
        const bool deflated = entry.compressionLevel > 0;
        const auto size = (juce::int64) entry.data.getSize();
        juce::MemoryBlock compressed;

        if (deflated)
        {
            juce::MemoryOutputStream compressedOut (compressed, false);
            compressedOut.preallocate (entry.data.getSize() / 4 + 4096);

            {
                // The inner block ends the compressor first, which pushes out its last bytes, and
                // the outer one then ends the memory stream, which trims the block to what was
                // written. Raw window bits leave out the zlib header, which zip entries do not
                // have.
                juce::GZIPCompressorOutputStream compressor (compressedOut, entry.compressionLevel,
                                                             juce::GZIPCompressorOutputStream::windowBitsRaw);
                compressor.write (entry.data.getData(), entry.data.getSize());
            }
        }

        const auto& bytes = deflated ? compressed : entry.data;
        // The checksum covers the uncompressed data, also for a deflated entry. One supplied with
        // a stored entry is used as it is.
        const auto crc = entry.checksum.has_value() && ! deflated ? *entry.checksum
                                                                 : zipChecksum (entry.data.getData(), entry.data.getSize());
        writeEntry (out, entry, bytes.getData(), (juce::int64) bytes.getSize(), size, crc);
        entry.data.reset();   // written: its memory may go
    }

    // The wrapper is new in each call, so its failure is kept in the member.
    writeFailed = writeFailed || out.failed;
    return writeFailed ? juce::Result::fail ("Cannot write archive") : juce::Result::ok();
}

juce::Result ArchiveWriter::writeStoredEntry (juce::OutputStream& target, const juce::String& name, const void* data,
                                              size_t size, juce::uint32 checksum, juce::Time time)
{
    // Anything still waiting goes out first; otherwise the record made below would be paired with
    // an earlier entry.
    if (const auto before = writeEntriesSoFar (target); before.failed())
        return before;

    // The entry keeps no data, only what the directory needs. Its record is added by writeEntry(),
    // so writeEntriesSoFar() passes over it later.
    entries.push_back ({ name, {}, 0, fixedTime.value_or (time), checksum });
    storedBytes += archiveBytesOf (name, (juce::int64) size);

    if (const auto limits = checkLimits (target); limits.failed())
        return limits;

    CheckedOutputStream out (target, *archiveStart);
    writeEntry (out, entries.back(), data, (juce::int64) size, (juce::int64) size, checksum);
    writeFailed = writeFailed || out.failed;
    return writeFailed ? juce::Result::fail ("Cannot write archive") : juce::Result::ok();
}

juce::Result ArchiveWriter::writeTo (juce::OutputStream& target)
{
    if (const auto entriesWritten = writeEntriesSoFar (target); entriesWritten.failed())
        return entriesWritten;

    // The entries' data is gone by now; the directory needs only names, times, levels and the
    // records.
    CheckedOutputStream out (target, *archiveStart);
    const auto directoryStart = out.getPosition();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        out.writeInt (0x02014b50);
        out.writeShort (0x0014);
        writeFlagsAndSizes (out, entry.compressionLevel > 0, entry.time, written[i].crc, written[i].compressedSize,
                            written[i].size, entry.name);
        out.writeShort (0);   // comment length
        out.writeShort (0);   // start disk number
        out.writeShort (0);   // internal attributes
        out.writeInt (0);     // external attributes
        out.writeInt ((int) (juce::uint32) written[i].headerStart);
        out << entry.name;
    }

    const auto directoryEnd = out.getPosition();
    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    // The counts are 16-bit fields, which is why maxEntries is 65535.
    out.writeShort ((short) entries.size());
    out.writeShort ((short) entries.size());
    out.writeInt ((int) (directoryEnd - directoryStart));
    out.writeInt ((int) directoryStart);
    out.writeShort (0);
    out.flush();

    if (out.failed)
        return juce::Result::fail ("Cannot write archive");

    // A file stream buffers, so a write can report success and the disk still fail at the flush;
    // only the status shows that.
    if (auto* file = dynamic_cast<juce::FileOutputStream*> (&target))
        if (file->getStatus().failed())
            return juce::Result::fail ("Cannot write archive: " + file->getStatus().getErrorMessage());

    return juce::Result::ok();
}

//==============================================================================
juce::Result writeFileSafely (const juce::File& target, const std::function<juce::Result (juce::OutputStream&)>& writer)
{
    juce::TemporaryFile temporary (target);
    juce::Result result = juce::Result::ok();

    {
        // The block closes the file before it is moved over the target.
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen())
            return juce::Result::fail ("Cannot create " + temporary.getFile().getFullPathName());

        result = writer (out);
        out.flush();

        // A failure the writer reported itself is kept, not overwritten by the stream's message.
        if (result.wasOk() && out.getStatus().failed())
            result = juce::Result::fail (out.getStatus().getErrorMessage());
    }

    if (result.wasOk() && ! temporary.overwriteTargetFileWithTemporary())
        result = juce::Result::fail ("Cannot replace " + target.getFullPathName());

    return result;   // the temporary file is deleted with its object
}
