#include "files/ZipArchiveReader.h"

#include <zlib.h>

namespace
{
    constexpr juce::uint32 endOfDirectorySignature = 0x06054b50;
    constexpr juce::uint32 directoryEntrySignature = 0x02014b50;
    constexpr juce::uint32 localHeaderSignature = 0x04034b50;
    constexpr int endOfDirectorySize = 22;
    constexpr int directoryEntrySize = 46;
    constexpr int localHeaderSize = 30;
    constexpr juce::int64 maxCommentAndTrailer = 65535 + 4096;

    juce::uint16 readShort (const char* p) noexcept   { return juce::ByteOrder::littleEndianShort (p); }
    juce::uint32 readInt (const char* p) noexcept     { return juce::ByteOrder::littleEndianInt (p); }

    juce::uint32 checksumOf (const void* data, size_t size) noexcept
    {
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

    bool readExactly (juce::InputStream& in, juce::int64 position, void* dest, size_t size)
    {
        if (! in.setPosition (position))
            return false;

        auto* d = static_cast<char*> (dest);

        while (size > 0)
        {
            const auto chunk = (int) juce::jmin (size, (size_t) 1 << 30);
            const auto got = in.read (d, chunk);

            if (got != chunk)
                return false;

            d += got;
            size -= (size_t) got;
        }

        return true;
    }

    bool inflateRaw (const juce::MemoryBlock& compressed, juce::MemoryBlock& dest)
    {
        z_stream stream {};

        if (inflateInit2 (&stream, -MAX_WBITS) != Z_OK)
            return false;

        auto* in = static_cast<Bytef*> (const_cast<void*> (compressed.getData()));
        auto* out = static_cast<Bytef*> (dest.getData());
        size_t inLeft = compressed.getSize(), outLeft = dest.getSize();
        int status = Z_OK;

        while (status == Z_OK)
        {
            const auto inChunk = (uInt) juce::jmin (inLeft, (size_t) 1 << 30);
            const auto outChunk = (uInt) juce::jmin (outLeft, (size_t) 1 << 30);
            stream.next_in = in;
            stream.avail_in = inChunk;
            stream.next_out = out;
            stream.avail_out = outChunk;

            status = inflate (&stream, Z_NO_FLUSH);

            const auto usedIn = inChunk - stream.avail_in;
            const auto madeOut = outChunk - stream.avail_out;
            in += usedIn;  inLeft -= usedIn;
            out += madeOut; outLeft -= madeOut;

            if (status == Z_OK && usedIn == 0 && madeOut == 0)
                break;   // no progress: the data ends early or would overflow the entry's size
        }

        inflateEnd (&stream);
        return status == Z_STREAM_END && outLeft == 0;
    }
}

//==============================================================================
ZipArchiveReader::ZipArchiveReader (juce::InputStream& source)
    : input (source)
{
    totalLength = input.getTotalLength();
    valid = totalLength >= endOfDirectorySize && readDirectory();

    if (! valid)
        entries.clear();

    indexByName.reserve (entries.size());

    for (size_t i = 0; i < entries.size(); ++i)
        indexByName.emplace (entries[i].name, (int) i);
}

bool ZipArchiveReader::readDirectory()
{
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
        const auto directorySize = (juce::int64) readInt (t + i + 12);
        const auto directoryOffset = (juce::int64) readInt (t + i + 16);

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

            pos += directoryEntrySize + nameLength + extraLength + commentLength;
        }

        if (complete)
        {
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

juce::Result ZipArchiveReader::readEntry (int index, juce::MemoryBlock& dest, juce::int64 maxBytes)
{
    dest.reset();

    if (! juce::isPositiveAndBelow (index, getNumEntries()))
        return juce::Result::fail ("No such entry");

    const auto& entry = entries[(size_t) index];

    if ((entry.flags & 1) != 0 || (entry.method != 0 && entry.method != 8))
        return juce::Result::fail ("Unsupported entry");

    if (entry.size > maxBytes)
        return juce::Result::fail ("Entry too large");

    // Deflate cannot expand beyond about 1032:1; a directory claiming more is damaged.
    if (entry.method == 8 && entry.size > entry.compressedSize * 1040 + 1024)
        return juce::Result::fail ("Damaged entry");

    char header[localHeaderSize];

    if (! readExactly (input, entry.headerOffset, header, sizeof (header)) || readInt (header) != localHeaderSignature)
        return juce::Result::fail ("Damaged entry");

    const auto dataStart = entry.headerOffset + localHeaderSize + readShort (header + 26) + readShort (header + 28);

    if (dataStart + entry.compressedSize > totalLength)
        return juce::Result::fail ("Truncated entry");

    try
    {
        if (entry.method == 0)
        {
            if (entry.compressedSize != entry.size)
                return juce::Result::fail ("Damaged entry");

            dest.setSize ((size_t) entry.size);

            if (! readExactly (input, dataStart, dest.getData(), dest.getSize()))
                return juce::Result::fail ("Truncated entry");
        }
        else
        {
            juce::MemoryBlock compressed ((size_t) entry.compressedSize);

            if (! readExactly (input, dataStart, compressed.getData(), compressed.getSize()))
                return juce::Result::fail ("Truncated entry");

            dest.setSize ((size_t) entry.size);

            if (entry.size > 0 && ! inflateRaw (compressed, dest))
                return juce::Result::fail ("Damaged entry");
        }
    }
    catch (const std::bad_alloc&)
    {
        dest.reset();
        return juce::Result::fail ("Entry too large");
    }

    if (checksumOf (dest.getData(), dest.getSize()) != entry.crc)
    {
        dest.reset();
        return juce::Result::fail ("Damaged entry");
    }

    return juce::Result::ok();
}
