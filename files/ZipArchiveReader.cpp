/*
 * Finds a zip archive's central directory near the end of a seekable stream, then hands out single
 * entries whole, by their first bytes, or as a pointer into the archive's memory. The constructor
 * does the directory work once and fills the entry list and the name index; the read calls then
 * refer to entries by index. Each read first goes through findData, which checks the record and
 * works out where the data starts, and then copies or inflates from there. The reads share the
 * stream's position and the byte counter, so they must not overlap between threads, but each seeks
 * for itself and they may come in any order. checksumMatches touches neither.
 */
#include "files/ZipArchiveReader.h"

#include <zlib.h>

namespace
{
    // The signatures are compared as little-endian numbers, so 0x06054b50 stands in the stream as
    // the bytes 50 4b 05 06.
    constexpr juce::uint32 endOfDirectorySignature = 0x06054b50;
    constexpr juce::uint32 directoryEntrySignature = 0x02014b50;
    constexpr juce::uint32 localHeaderSignature = 0x04034b50;
    // The three sizes cover only the fixed part of each record; names, extra fields and comments
    // of variable length follow it.
    constexpr int endOfDirectorySize = 22;
    constexpr int directoryEntrySize = 46;
    constexpr int localHeaderSize = 30;
    // 65535 is the longest comment a 16-bit length can state; the other 4096 bytes leave room for
    // data appended after the archive.
    constexpr juce::int64 maxCommentAndTrailer = 65535 + 4096;

    juce::uint16 readShort (const char* p) noexcept   { return juce::ByteOrder::littleEndianShort (p); }
    juce::uint32 readInt (const char* p) noexcept     { return juce::ByteOrder::littleEndianInt (p); }

    // Seeks, then fills dest completely or returns false; a short read counts as failure, and dest
    // may then be partly written. A size of 0 succeeds if the seek does.
    bool readExactly (juce::InputStream& in, juce::int64 position, void* dest, size_t size)
    {
        if (! in.setPosition (position))
            return false;

        auto* d = static_cast<char*> (dest);

        while (size > 0)
        {
            // InputStream::read takes an int count, so larger sizes go in pieces of at most 1 GiB.
            const auto chunk = (int) juce::jmin (size, (size_t) 1 << 30);
            const auto got = in.read (d, chunk);

            if (got != chunk)
                return false;

            d += got;
            size -= (size_t) got;
        }

        return true;
    }

    /** Inflates the raw deflate data at [start, start + length) of the stream into
        dest, reading the stream in small pieces. With wholeEntry the data must end
        exactly when dest is full; without, inflating simply stops there. Returns the
        bytes written to dest; ok is false when the data is damaged, cut short or
        longer than dest. */
    juce::int64 inflateRange (juce::InputStream& in, juce::int64 start, juce::int64 length,
                              char* dest, size_t destSize, bool wholeEntry, bool& ok)
    {
        ok = false;
        z_stream stream {};

        // Negative window bits tell zlib to expect raw deflate data without the zlib header and
        // trailer, which is how zip stores it. The seek comes first, so a failed one leaves no
        // zlib state to release.
        if (! in.setPosition (start) || inflateInit2 (&stream, -MAX_WBITS) != Z_OK)
            return 0;

        std::vector<char> buffer ((size_t) 1 << 16);
        juce::int64 inLeft = length;
        size_t made = 0;
        char spare = 0;   // where data beyond a full dest would go: finding any is an error
        bool failed = false, ended = false;

        while (! ended && ! failed && (wholeEntry || made < destSize))
        {
            // Refill only once zlib has used up the buffer: next_in points into it, and reading
            // earlier would overwrite input still waiting.
            if (stream.avail_in == 0 && inLeft > 0)
            {
                const auto want = (int) juce::jmin (inLeft, (juce::int64) buffer.size());

                if (in.read (buffer.data(), want) != want)
                {
                    failed = true;
                    break;
                }

                inLeft -= want;
                stream.next_in = reinterpret_cast<Bytef*> (buffer.data());
                stream.avail_in = (uInt) want;
            }

            // With wholeEntry the loop goes on after dest is full, because the end marker may not
            // have been consumed yet. inflate then gets one spare byte of room, so it can reach
            // the end or reveal surplus data. For a 10-byte entry, an 11th byte lands in spare and
            // fails the entry.
            const bool full = made == destSize;
            const auto outChunk = full ? (uInt) 1 : (uInt) juce::jmin (destSize - made, (size_t) 1 << 30);
            stream.next_out = reinterpret_cast<Bytef*> (full ? &spare : dest + made);
            stream.avail_out = outChunk;

            const auto status = inflate (&stream, Z_NO_FLUSH);
            const auto produced = (size_t) (outChunk - stream.avail_out);

            if (full && produced > 0)
                failed = true;   // more data than the entry's size
            else
                made += produced;

            ended = status == Z_STREAM_END;

            // Z_BUF_ERROR only means no progress: fatal once the input is used up.
            if (status != Z_OK && status != Z_STREAM_END
                 && ! (status == Z_BUF_ERROR && (stream.avail_in > 0 || inLeft > 0)))
                failed = true;
        }

        // Read errors leave the loop by break instead of returning, so that zlib's state is
        // released here.
        inflateEnd (&stream);
        ok = ! failed && (! wholeEntry || (ended && made == destSize));
        return (juce::int64) made;
    }
}

//==============================================================================
juce::uint32 zipChecksum (const void* data, size_t size) noexcept
{
    // A null buffer makes crc32 return its starting value, 0, which is therefore the checksum of
    // empty data.
    auto crc = crc32 (0L, Z_NULL, 0);
    auto* bytes = static_cast<const Bytef*> (data);

    while (size > 0)
    {
        const auto chunk = (uInt) juce::jmin (size, (size_t) 1 << 30);
        crc = crc32 (crc, bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }

    return (juce::uint32) crc;
}

ZipArchiveReader::ZipArchiveReader (juce::InputStream& source)
    : input (source)
{
    totalLength = input.getTotalLength();
    valid = totalLength >= endOfDirectorySize && readDirectory();

    // A host's state is handed over in memory: its stored sample entries are read where they lie.
    if (auto* inMemory = dynamic_cast<juce::MemoryInputStream*> (&input))
        if ((juce::int64) inMemory->getDataSize() == totalLength)
            memory = static_cast<const char*> (inMemory->getData());

    if (! valid)
        entries.clear();

    indexByName.reserve (entries.size());

    // emplace leaves an existing key alone, which is what makes the first of equal names win.
    for (size_t i = 0; i < entries.size(); ++i)
        indexByName.emplace (entries[i].name, (int) i);
}

// Searches the tail of the stream backwards for an end record whose directory parses completely. A
// candidate that fails any test is skipped and the search goes on, since the signature's bytes can
// also occur by chance in a comment or in entry data.
bool ZipArchiveReader::readDirectory()
{
    // A stream of 1,000,000 bytes is searched from 930,347 on (22 + 69,631 bytes before its end);
    // one shorter than that span is searched from 0.
    const auto tailStart = juce::jmax ((juce::int64) 0, totalLength - endOfDirectorySize - maxCommentAndTrailer);
    juce::MemoryBlock tail ((size_t) (totalLength - tailStart));

    if (! readExactly (input, tailStart, tail.getData(), tail.getSize()))
        return false;

    const auto* t = static_cast<const char*> (tail.getData());

    // Newest candidate first: a stream may carry a host's trailer after the archive.
    for (auto i = (juce::int64) tail.getSize() - endOfDirectorySize; i >= 0; --i)
    {
        if (readInt (t + i) != endOfDirectorySignature)
            continue;

        const auto endPosition = tailStart + i;
        const auto numEntries = (int) readShort (t + i + 10);
        // Both 32-bit fields are widened before they are added, so their sum cannot wrap round and
        // slip past the next test.
        const auto directorySize = (juce::int64) readInt (t + i + 12);
        const auto directoryOffset = (juce::int64) readInt (t + i + 16);

        // The directory must end at or before its end record and have room for the fixed part of
        // its entries: 3 entries need at least 138 bytes. This also keeps the allocation below
        // from exceeding the stream's length.
        if (directoryOffset + directorySize > endPosition || directorySize < (juce::int64) numEntries * directoryEntrySize)
            continue;

        juce::MemoryBlock directory ((size_t) directorySize);

        if (! readExactly (input, directoryOffset, directory.getData(), directory.getSize()))
            continue;

        const auto* d = static_cast<const char*> (directory.getData());
        std::vector<Entry> found;
        juce::int64 pos = 0;
        bool complete = true;

        for (int n = 0; n < numEntries; ++n)
        {
            // The lengths added at the end of the previous round may have carried pos past the
            // directory, so the room is tested before the signature is read.
            if (pos + directoryEntrySize > directorySize || readInt (d + pos) != directoryEntrySignature)
            {
                complete = false;
                break;
            }

            const auto* e = d + pos;
            const auto nameLength = (juce::int64) readShort (e + 28);
            const auto extraLength = (juce::int64) readShort (e + 30);
            const auto commentLength = (juce::int64) readShort (e + 32);

            if (pos + directoryEntrySize + nameLength > directorySize)
            {
                complete = false;
                break;
            }

            Entry entry;
            entry.flags = readShort (e + 8);
            entry.method = readShort (e + 10);
            entry.crc = readInt (e + 16);
            entry.compressedSize = (juce::int64) readInt (e + 20);
            entry.size = (juce::int64) readInt (e + 24);
            entry.headerOffset = (juce::int64) readInt (e + 42);
            entry.name = juce::String::fromUTF8 (e + directoryEntrySize, (int) nameLength);
            found.push_back (std::move (entry));

            // An entry with an 8-byte name, no extra field and no comment moves pos on by 54.
            pos += directoryEntrySize + nameLength + extraLength + commentLength;
        }

        if (complete)
        {
            // The list is stored only once the whole directory has parsed, so a rejected candidate
            // leaves no entries behind. An archive with 0 entries is valid too.
            entries = std::move (found);
            return true;
        }
    }

    return false;
}

juce::String ZipArchiveReader::getEntryName (int index) const
{
    return juce::isPositiveAndBelow (index, getNumEntries()) ? entries[(size_t) index].name : juce::String();
}

int ZipArchiveReader::indexOf (const juce::String& name) const
{
    const auto found = indexByName.find (name);
    return found != indexByName.end() ? found->second : -1;
}

juce::int64 ZipArchiveReader::getUncompressedSize (int index) const
{
    return juce::isPositiveAndBelow (index, getNumEntries()) ? entries[(size_t) index].size : -1;
}

// Checks the entry's record and sets dataStart to its first data byte. Although const, it moves
// the shared stream's position. Use dataStart only when the result is ok.
juce::Result ZipArchiveReader::findData (int index, juce::int64& dataStart) const
{
    if (! juce::isPositiveAndBelow (index, getNumEntries()))
        return juce::Result::fail ("No such entry");

    const auto& entry = entries[(size_t) index];

    // Flag bit 0 marks an encrypted entry; method 0 is stored and 8 is deflated.
    if ((entry.flags & 1) != 0 || (entry.method != 0 && entry.method != 8))
        return juce::Result::fail ("Unsupported entry");

    // Deflate cannot expand beyond about 1032:1; a directory claiming more is damaged.
    if (entry.method == 8 && entry.size > entry.compressedSize * 1040 + 1024)
        return juce::Result::fail ("Damaged entry");

    if (entry.method == 0 && entry.compressedSize != entry.size)
        return juce::Result::fail ("Damaged entry");

    char header[localHeaderSize];

    if (! readExactly (input, entry.headerOffset, header, sizeof (header)) || readInt (header) != localHeaderSignature)
        return juce::Result::fail ("Damaged entry");

    // The name and extra lengths come from the local header, as its extra field may differ in
    // length from the directory's. A header at 100 with an 8-byte name and 4 extra bytes puts the
    // data at 142.
    dataStart = entry.headerOffset + localHeaderSize + readShort (header + 26) + readShort (header + 28);

    if (dataStart + entry.compressedSize > totalLength)
        return juce::Result::fail ("Truncated entry");

    return juce::Result::ok();
}

juce::Result ZipArchiveReader::findData (int index, juce::int64 maxBytes, juce::int64& dataStart) const
{
    const auto found = findData (index, dataStart);

    if (found.wasOk() && entries[(size_t) index].size > maxBytes)
        return juce::Result::fail ("Entry too large");

    return found;
}

juce::Result ZipArchiveReader::readEntry (int index, juce::MemoryBlock& dest, juce::int64 maxBytes)
{
    dest.reset();
    juce::int64 dataStart = 0;
    const auto found = findData (index, maxBytes, dataStart);

    if (found.failed())
        return found;

    const auto& entry = entries[(size_t) index];

    // Both the destination and inflateRange's buffer may fail to allocate; either is reported as a
    // failed result instead of an exception.
    try
    {
        dest.setSize ((size_t) entry.size);

        if (entry.method == 0)
        {
            if (! readExactly (input, dataStart, dest.getData(), dest.getSize()))
                return juce::Result::fail ("Truncated entry");

            bytesRead += entry.size;
        }
        else if (entry.size > 0)
        {
            bool ok = false;
            // Bytes produced before an error are counted as well, so damaged entries also add to
            // the total.
            bytesRead += inflateRange (input, dataStart, entry.compressedSize, static_cast<char*> (dest.getData()),
                                       dest.getSize(), true, ok);
            if (! ok)
            {
                dest.reset();
                return juce::Result::fail ("Damaged entry");
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        dest.reset();
        return juce::Result::fail ("Entry too large");
    }

    // A deflated entry of size 0 skips inflating and arrives here empty, so it passes only if its
    // recorded CRC is 0.
    if (zipChecksum (dest.getData(), dest.getSize()) != entry.crc)
    {
        dest.reset();
        return juce::Result::fail ("Damaged entry");
    }

    return juce::Result::ok();
}

juce::Result ZipArchiveReader::findStoredEntry (int index, juce::int64 maxBytes, const char*& data, size_t& size)
{
    data = nullptr;
    size = 0;

    // An index out of range also succeeds with null data here, whereas readEntry reports it as an
    // error.
    if (memory == nullptr || ! juce::isPositiveAndBelow (index, getNumEntries()) || entries[(size_t) index].method != 0)
        return juce::Result::ok();

    juce::int64 dataStart = 0;
    const auto found = findData (index, maxBytes, dataStart);

    if (found.failed())
        return found;

    const auto& entry = entries[(size_t) index];
    // The pointer refers to the source stream's own memory and is good only as long as that memory
    // is. findData has made sure that the entry ends within it.
    data = memory + dataStart;
    size = (size_t) entry.size;
    bytesRead += entry.size;
    return juce::Result::ok();
}

bool ZipArchiveReader::checksumMatches (int index, const void* data, size_t size) const
{
    // The size is compared first, so data of the wrong length is refused without computing a
    // checksum.
    return juce::isPositiveAndBelow (index, getNumEntries()) && (juce::int64) size == entries[(size_t) index].size
        && zipChecksum (data, size) == entries[(size_t) index].crc;
}

juce::Result ZipArchiveReader::readEntryHead (int index, juce::MemoryBlock& dest, size_t maxBytes)
{
    dest.reset();
    juce::int64 dataStart = 0;
    const auto found = findData (index, dataStart);

    if (found.failed())
        return found;

    const auto& entry = entries[(size_t) index];
    const auto wanted = (size_t) juce::jmin ((juce::int64) maxBytes, entry.size);
    dest.setSize (wanted);

    if (wanted == 0)
        return juce::Result::ok();

    bool ok = true;

    if (entry.method == 0)
    {
        ok = readExactly (input, dataStart, dest.getData(), wanted);
        bytesRead += ok ? (juce::int64) wanted : 0;
    }
    else
    {
        const auto made = inflateRange (input, dataStart, entry.compressedSize, static_cast<char*> (dest.getData()),
                                        wanted, false, ok);
        bytesRead += made;
        // inflateRange without wholeEntry also reports ok when the deflate data ends early, so the
        // count has to be compared: 40 bytes made where 64 were wanted is damage.
        ok = ok && made == (juce::int64) wanted;
    }

    if (! ok)
    {
        dest.reset();
        return juce::Result::fail ("Damaged entry");
    }

    return juce::Result::ok();
}
