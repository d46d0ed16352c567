#pragma once

#include <juce_core/juce_core.h>
#include <unordered_map>

/*  Reads the entries of a program or bank archive from a seekable stream.

    Entries are looked up by their exact name (the first of equal names wins) and
    read whole into memory, stored or deflated; every entry is checked against
    the size and CRC-32 its directory record gives, so a truncated or damaged
    archive is refused instead of handing damaged XML or samples to the readers.
    Nothing is ever extracted to disk. Zip64 and encrypted entries are not
    supported (the instrument writes neither).
*/
class ZipArchiveReader
{
public:
    /** Reads the central directory; the stream stays the caller's and must
        outlive the reader. */
    explicit ZipArchiveReader (juce::InputStream& source);

    /** False when no complete central directory was found. */
    bool isValid() const noexcept                   { return valid; }

    int getNumEntries() const noexcept              { return (int) entries.size(); }
    juce::String getEntryName (int index) const;

    /** The index of the first entry of exactly that name, or -1. */
    int indexOf (const juce::String& name) const;

    /** The size the directory gives for the entry once uncompressed, or -1. */
    juce::int64 getUncompressedSize (int index) const;

    /** Reads the whole entry into dest. Fails when it is larger than maxBytes,
        cannot be read or inflated, or does not match its size and checksum. */
    juce::Result readEntry (int index, juce::MemoryBlock& dest, juce::int64 maxBytes);

    /** Reads the first maxBytes of the entry (all of it when shorter) into dest,
        inflating no further: enough to see what an entry holds, and so how large
        it may be, before reading it whole. The checksum is not checked. */
    juce::Result readEntryHead (int index, juce::MemoryBlock& dest, size_t maxBytes);

    /** For an archive read from a juce::MemoryInputStream: a stored entry's bytes
        where they lie in that memory, with the checks of readEntry except the
        checksum, which checksumMatches makes (so that it may run outside whatever
        keeps threads from sharing the reader). Gives data nullptr and succeeds
        when the entry is deflated or the archive is not in memory. */
    juce::Result findStoredEntry (int index, juce::int64 maxBytes, const char*& data, size_t& size);

    /** True when the bytes match the entry's size and CRC-32. */
    bool checksumMatches (int index, const void* data, size_t size) const;

    /** The bytes this reader has copied or inflated out of its entries so far. */
    juce::int64 getBytesRead() const noexcept       { return bytesRead; }

private:
    struct Entry
    {
        juce::String name;
        juce::uint16 flags = 0, method = 0;
        juce::uint32 crc = 0;
        juce::int64 compressedSize = 0, size = 0, headerOffset = 0;
    };

    bool readDirectory();
    juce::Result findData (int index, juce::int64& dataStart) const;
    /** The same, refusing an entry larger than maxBytes once uncompressed. */
    juce::Result findData (int index, juce::int64 maxBytes, juce::int64& dataStart) const;

    juce::InputStream& input;
    const char* memory = nullptr;                        // the archive's bytes, when it is read from memory
    juce::int64 totalLength = 0;
    std::vector<Entry> entries;
    std::unordered_map<juce::String, int> indexByName;   // first of equal names; a load looks up every zone
    bool valid = false;
    juce::int64 bytesRead = 0;

    JUCE_DECLARE_NON_COPYABLE (ZipArchiveReader)
};

/** The CRC-32 of a zip entry's data, as its directory record gives it. */
juce::uint32 zipChecksum (const void* data, size_t size) noexcept;
