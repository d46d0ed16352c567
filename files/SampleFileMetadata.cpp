/*
 * Walks the chunks of a WAV or AIFF stream, gathers the key mapping, loops and cue points found
 * there, and turns them into string pairs on request. read() picks the container from the first 12
 * bytes, then walkChunks() steps from one chunk header to the next and hands each wanted payload
 * to the reader for its tag. Those readers see the bytes through ChunkBytes, which checks bounds
 * and applies the container's byte order. A chunk size that runs past the stream ends the walk,
 * and what was gathered before it is kept.
 */
#include "files/SampleFileMetadata.h"
#include "platform/Platform.h"

#include <cstring>
#include <map>

namespace
{
    // Both sides must have four readable bytes. Case counts, which is what tells a WAV "inst" from
    // an AIFF "INST".
    bool hasTag (const char* bytes, const char* tag) noexcept   { return std::memcmp (bytes, tag, 4) == 0; }

    /** A chunk's payload with reads that never leave it: a read past its end gives 0. */
    class ChunkBytes
    {
    public:
        // Holds the block by reference, so the block has to outlive this object.
        ChunkBytes (const juce::MemoryBlock& b, bool bigEndianData) : block (b), bigEndian (bigEndianData) {}

        size_t size() const noexcept                        { return block.getSize(); }
        // Subtracts instead of adding, since offset + count could wrap around. With 40 bytes,
        // offset 36 and count 24, only 4 bytes remain, so the read is refused.
        bool fits (size_t offset, size_t count) const noexcept { return offset <= size() && count <= size() - offset; }

        juce::uint32 u8 (size_t at) const noexcept          { return fits (at, 1) ? (juce::uint32) bytes()[at] : 0u; }
        // The cast through int8 brings back the sign: 0xfe reads as -2, not 254.
        int s8 (size_t at) const noexcept                   { return (int) (juce::int8) u8 (at); }

        juce::uint32 u16 (size_t at) const noexcept
        {
            if (! fits (at, 2))
                return 0;

            return bigEndian ? juce::ByteOrder::bigEndianShort (bytes() + at) : juce::ByteOrder::littleEndianShort (bytes() + at);
        }

        int s16 (size_t at) const noexcept                  { return (int) (juce::int16) u16 (at); }

        juce::uint32 u32 (size_t at) const noexcept
        {
            if (! fits (at, 4))
                return 0;

            return bigEndian ? juce::ByteOrder::bigEndianInt (bytes() + at) : juce::ByteOrder::littleEndianInt (bytes() + at);
        }

    private:
        const juce::uint8* bytes() const noexcept           { return static_cast<const juce::uint8*> (block.getData()); }

        const juce::MemoryBlock& block;
        bool bigEndian;
    };

    // The sampler chunks are small; a larger claim only makes us read their first part.
    constexpr size_t maxChunkBytesRead = 1 << 20;

    // Takes the fixed 36-byte part, then as many 24-byte loop records as are claimed, allowed by
    // maxLoops and present in full. A chunk shorter than the fixed part changes nothing.
    void readSmpl (SampleFileMetadata& m, const ChunkBytes& c)
    {
        constexpr size_t headerSize = 36, loopSize = 24;

        if (! c.fits (0, headerSize))
            return;

        m.hasSamplerChunk = true;

        // The first chunk that gives a root key wins. The cap keeps a huge unsigned value from
        // turning negative, which would read as no key at all.
        if (m.rootKey < 0)
            m.rootKey = (int) juce::jmin ((juce::uint32) 0x7fffffff, c.u32 (12));

        m.pitchFraction = c.u32 (16);
        const auto claimed = (size_t) c.u32 (28);

        for (size_t i = 0; i < claimed && (int) i < SampleFileMetadata::maxLoops; ++i)
        {
            const size_t at = headerSize + i * loopSize;

            if (! c.fits (at, loopSize))
                break;

            SampleFileMetadata::Loop loop;
            loop.type = (int) juce::jmin ((juce::uint32) 0x7fffffff, c.u32 (at + 4));
            loop.start = c.u32 (at + 8);
            loop.end = c.u32 (at + 12);
            loop.playCount = c.u32 (at + 20);
            m.loops.push_back (loop);
        }
    }

    void readInst (SampleFileMetadata& m, const ChunkBytes& c)
    {
        if (! c.fits (0, 7))
            return;

        m.hasInstrument = true;
        m.instrument.rootKey = (int) c.u8 (0);
        m.instrument.detune = c.s8 (1);
        m.instrument.gain = c.s8 (2);
        m.instrument.lowNote = (int) c.u8 (3);
        m.instrument.highNote = (int) c.u8 (4);
        m.instrument.lowVelocity = (int) c.u8 (5);
        m.instrument.highVelocity = (int) c.u8 (6);

        if (m.rootKey < 0)
            m.rootKey = m.instrument.rootKey;
    }

    void readCue (SampleFileMetadata& m, const ChunkBytes& c)
    {
        constexpr size_t pointSize = 24;
        // A chunk too short for the count reads as 0 here, so the loop does not start.
        const auto claimed = (size_t) c.u32 (0);

        for (size_t i = 0; i < claimed && (int) i < SampleFileMetadata::maxCues; ++i)
        {
            // Records follow the 4-byte count: the third one starts at 4 + 2 * 24 = 52.
            const size_t at = 4 + i * pointSize;

            if (! c.fits (at, pointSize))
                break;

            m.cues.push_back ({ (juce::int64) c.u32 (at), (juce::int64) c.u32 (at + 20) });
        }
    }

    /** The AIFF instrument chunk; its loops name markers, resolved once every chunk is read. */
    struct AiffLoop { int playMode; juce::uint32 begin, end; };

    // The marker identifiers go to the caller's list and not to m.loops, since the chunk holding
    // the marker positions may follow this one in the file.
    void readAiffInst (SampleFileMetadata& m, const ChunkBytes& c, std::vector<AiffLoop>& loops)
    {
        if (! c.fits (0, 20))
            return;

        m.hasSamplerChunk = m.hasInstrument = true;
        m.instrument.rootKey = c.s8 (0);
        m.instrument.detune = c.s8 (1);
        m.instrument.lowNote = c.s8 (2);
        m.instrument.highNote = c.s8 (3);
        m.instrument.lowVelocity = c.s8 (4);
        m.instrument.highVelocity = c.s8 (5);
        m.instrument.gain = c.s16 (6);

        // A negative key byte becomes 0, because a value below 0 means that no root key was found.
        if (m.rootKey < 0)
            m.rootKey = juce::jmax (0, m.instrument.rootKey);

        // Sustain loop, then release loop.
        for (size_t at : { (size_t) 8, (size_t) 14 })
            loops.push_back ({ c.s16 (at), c.u16 (at + 2), c.u16 (at + 4) });
    }

    void readAiffMarkers (SampleFileMetadata& m, const ChunkBytes& c, std::map<juce::uint32, juce::int64>& positions)
    {
        const auto claimed = (size_t) c.u16 (0);
        size_t at = 2;

        for (size_t i = 0; i < claimed && (int) i < SampleFileMetadata::maxCues; ++i)
        {
            // id, position, then a Pascal string padded to an even total length.
            if (! c.fits (at, 7))
                break;

            const auto id = c.u16 (at);
            const auto position = (juce::int64) c.u32 (at + 2);
            // The length byte counts as part of the name. A 4-letter name makes nameBytes 5,
            // padded to 6, so the record takes 12 bytes; a 3-letter name makes 4 and the record
            // takes 10.
            const size_t nameBytes = 1 + c.u8 (at + 6);
            const size_t recordSize = 6 + nameBytes + (nameBytes & 1);

            if (! c.fits (at, recordSize))
                break;

            m.cues.push_back ({ (juce::int64) id, position });
            // emplace keeps the first position when an identifier repeats, while cues lists both.
            positions.emplace (id, position);
            at += recordSize;
        }
    }

    // Reads from where the stream stands, so the caller has to position it first. The cap bounds
    // the allocation and keeps the cast to int within range; a length of 0 succeeds with an empty
    // block.
    bool readPayload (juce::InputStream& in, juce::int64 length, juce::MemoryBlock& out)
    {
        const auto toRead = (size_t) juce::jmin ((juce::int64) maxChunkBytesRead, length);
        out.setSize (toRead, true);
        return toRead == 0 || in.read (out.getData(), (int) toRead) == (int) toRead;
    }

    void walkChunks (SampleFileMetadata& m, juce::InputStream& in, juce::int64 total, bool rf64)
    {
        const bool big = m.container == SampleFileMetadata::Container::aiff;
        juce::int64 rf64DataSize = -1;
        std::vector<AiffLoop> aiffLoops;
        std::map<juce::uint32, juce::int64> markerPositions;

        // Starts behind the 12-byte container header. Fewer than 8 bytes at the end cannot hold a
        // chunk header, so they end the walk without marking the file incomplete.
        for (juce::int64 position = 12; position + 8 <= total;)
        {
            char header[8];

            if (! in.setPosition (position) || in.read (header, 8) != 8)
            {
                m.complete = false;
                break;
            }

            auto length = (juce::int64) (big ? juce::ByteOrder::bigEndianInt (header + 4)
                                              : juce::ByteOrder::littleEndianInt (header + 4));
            juce::MemoryBlock payload;

            // The stream stands at the payload already, right behind the header just read. The
            // 64-bit size of the data chunk is taken from byte 8 of it.
            if (rf64 && hasTag (header, "ds64") && length >= 16 && readPayload (in, 16, payload))
                rf64DataSize = (juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (payload.getData()) + 8);

            // The 32-bit field cannot express a larger size, so 0xffffffff refers to the value
            // from "ds64". If no such chunk came earlier, that value is still -1 and the next
            // check stops the walk.
            if (rf64 && hasTag (header, "data") && length == 0xffffffff)
                length = rf64DataSize;

            if (length < 0 || length > total - position - 8)
            {
                m.complete = false;
                break;
            }

            const bool wanted = big ? (hasTag (header, "INST") || hasTag (header, "MARK"))
                                    : (hasTag (header, "smpl") || hasTag (header, "inst") || hasTag (header, "cue "));

            if (wanted && in.setPosition (position + 8) && readPayload (in, length, payload))
            {
                const ChunkBytes chunk (payload, big);

                if (hasTag (header, "smpl"))       readSmpl (m, chunk);
                else if (hasTag (header, "inst"))  readInst (m, chunk);
                else if (hasTag (header, "cue "))  readCue (m, chunk);
                else if (hasTag (header, "INST"))  readAiffInst (m, chunk, aiffLoops);
                else if (hasTag (header, "MARK"))  readAiffMarkers (m, chunk, markerPositions);
            }

            // The pad byte after an odd payload is not part of the stored size: length 5 advances
            // by 8 + 5 + 1 = 14. As length cannot be negative here, each step moves forward and
            // the loop ends.
            position += 8 + length + (length & 1);
        }

        // An AIFF loop plays when its mode is not "no looping" and both markers exist.
        for (const auto& loop : aiffLoops)
        {
            const auto begin = markerPositions.find (loop.begin);
            const auto end = markerPositions.find (loop.end);

            if (loop.playMode != 0 && begin != markerPositions.end() && end != markerPositions.end())
                m.loops.push_back ({ loop.playMode, begin->second, end->second, 0 });
        }
    }
}

//==============================================================================
SampleFileMetadata SampleFileMetadata::read (juce::InputStream& in)
{
    SampleFileMetadata m;
    char header[12] = {};

    if (in.setPosition (0) && in.read (header, 12) == 12)
    {
        const bool wave = hasTag (header + 8, "WAVE");
        const bool rf64 = hasTag (header, "RF64") && wave;

        if ((hasTag (header, "RIFF") && wave) || rf64)
            m.container = Container::wave;
        else if (hasTag (header, "FORM") && (hasTag (header + 8, "AIFF") || hasTag (header + 8, "AIFC")))
            m.container = Container::aiff;

        if (m.container != Container::none)
            walkChunks (m, in, in.getTotalLength(), rf64);
    }

    // Also reached after a short or unknown header, so the caller gets the stream rewound in those
    // cases too.
    in.setPosition (0);
    return m;
}

SampleFileMetadata SampleFileMetadata::read (const juce::File& file)
{
    // Tested before opening, so a path that isRegularFile() turns down is not opened at all.
    if (! platform::isRegularFile (file))
        return {};

    juce::FileInputStream in (file);
    return in.openedOk() ? read (in) : SampleFileMetadata {};
}

juce::StringPairArray SampleFileMetadata::toMetadataValues() const
{
    juce::StringPairArray values;

    if (container == Container::none)
        return values;

    const auto set = [&] (const juce::String& key, juce::int64 value) { values.set (key, juce::String (value)); };

    if (rootKey >= 0)
        set ("MidiUnityNote", rootKey);

    // An AIFF "INST" sets hasSamplerChunk as well but supplies no pitch fraction, hence the test
    // of the container.
    if (hasSamplerChunk && container == Container::wave)
        set ("MidiPitchFraction", pitchFraction);

    if (hasInstrument)
    {
        set ("Detune", instrument.detune);
        set ("Gain", instrument.gain);
        set ("LowNote", instrument.lowNote);
        set ("HighNote", instrument.highNote);
        set ("LowVelocity", instrument.lowVelocity);
        set ("HighVelocity", instrument.highVelocity);
    }

    // Written even when it is 0, so a sampler chunk without loops can be told from a file with no
    // sampler chunk.
    if (hasSamplerChunk)
        set ("NumSampleLoops", (juce::int64) loops.size());

    for (size_t i = 0; i < loops.size(); ++i)
    {
        const auto prefix = "Loop" + juce::String ((int) i);
        set (prefix + "Type", loops[i].type);
        set (prefix + "Start", loops[i].start);
        set (prefix + "End", loops[i].end);
        set (prefix + "PlayCount", loops[i].playCount);
    }

    if (! cues.empty())
    {
        set ("NumCuePoints", (juce::int64) cues.size());

        for (size_t i = 0; i < cues.size(); ++i)
        {
            const auto prefix = "Cue" + juce::String ((int) i);
            set (prefix + "Identifier", cues[i].identifier);
            set (prefix + "Offset", cues[i].offset);
        }
    }

    return values;
}
