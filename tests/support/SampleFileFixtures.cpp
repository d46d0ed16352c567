/*
 * Builds audio files and zip archives in memory, byte by byte, so that tests know what a reader
 * should find in them. For WAV and AIFF, a recipe passes through the chunk writer: each chunk's
 * payload is built in its own buffer, appended to a body, and the body is wrapped in an outer
 * header that states its size. The sample values come from one stateless function, used both for
 * the bytes written and for the floats expected back, so the two agree without shared state. Ogg
 * Vorbis data comes from the real encoder and is then split into pages and damaged. The archive is
 * put together from separately deflated pieces, which keeps a very large entry cheap to make.
 */
#include "support/SampleFileFixtures.h"

#include <catch2/catch.hpp>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <zlib.h>

namespace
{
    using samplefiles::Encoding;

    // A byte writer whose numbers follow one byte order. A new one is little-endian, so AIFF code
    // must set big on each nested writer before its first number; tags and single bytes are the
    // same either way.
    struct Bytes
    {
        juce::MemoryOutputStream out;
        bool big = false;

        void tag (const char* t)              { out.write (t, 4); }
        void u8 (int v)                       { out.writeByte ((char) (juce::uint8) v); }
        void u16 (juce::uint32 v)             { big ? out.writeShortBigEndian ((short) v) : out.writeShort ((short) v); }
        void u32 (juce::uint32 v)             { big ? out.writeIntBigEndian ((int) v) : out.writeInt ((int) v); }

        // Writes id, size, payload and, after an odd payload, a zero byte that the size does not
        // count: 7 payload bytes give a size of 7 and take 16 bytes in total. A claimed size
        // changes the size field alone; the payload is still written whole.
        void chunk (const char* id, const juce::MemoryBlock& payload, std::optional<juce::uint32> claimedSize = {})
        {
            tag (id);
            u32 (claimedSize.value_or ((juce::uint32) payload.getSize()));
            out.write (payload.getData(), payload.getSize());

            if ((payload.getSize() & 1) != 0)
                u8 (0);
        }
    };

    /** Frames interleaved, in the container's byte order (WAV 8-bit is unsigned). */
    juce::MemoryBlock sampleData (const samplefiles::Recipe& recipe, bool bigEndian, bool unsigned8)
    {
        juce::MemoryOutputStream out;
        const int bits = samplefiles::bitsOf (recipe.encoding);

        for (int i = 0; i < recipe.frames; ++i)
        {
            for (int ch = 0; ch < recipe.channels; ++ch)
            {
                juce::uint32 word;

                if (recipe.encoding == Encoding::float32)
                {
                    const float f = samplefiles::expectedSample (recipe.encoding, ch, i);
                    std::memcpy (&word, &f, 4);
                }
                else
                {
                    // The cast keeps the low 32 bits of the two's complement value, and the loop
                    // below then writes just the lowest bytes / 8 bits the encoding needs, so
                    // negative values need no special case.
                    word = (juce::uint32) samplefiles::integerSample (bits, ch, i);

                    // Moves signed 8-bit values to the unsigned range: -128 becomes 0, 0 becomes
                    // 128 and 127 becomes 255.
                    if (bits == 8 && unsigned8)
                        word = (word + 128) & 0xff;
                }

                const int bytes = bits / 8;

                for (int b = 0; b < bytes; ++b)
                {
                    // Picks the byte to write next. For 24 bits the shifts run 16, 8, 0 in
                    // big-endian order and 0, 8, 16 in little-endian order.
                    const int shift = bigEndian ? 8 * (bytes - 1 - b) : 8 * b;
                    out.writeByte ((char) ((word >> shift) & 0xff));
                }
            }
        }

        return out.getMemoryBlock();
    }

    // Drops count bytes from the end of its own copy; a count beyond the size gives an empty
    // block, and 0 leaves the bytes as they are.
    juce::MemoryBlock cut (juce::MemoryBlock bytes, juce::int64 count)
    {
        bytes.setSize ((size_t) juce::jmax ((juce::int64) 0, (juce::int64) bytes.getSize() - count));
        return bytes;
    }

    /** The sample rate as an 80-bit extended float, as AIFF stores it. */
    void writeExtended (Bytes& b, int rate)
    {
        // Finds the highest set bit of the rate, which must be positive and below 2^30 for the
        // shift to stay in range. For 44100 this is 15, since 32768 <= 44100 < 65536.
        int exponent = 0;

        while ((1 << (exponent + 1)) <= rate)
            ++exponent;

        b.u16 ((juce::uint32) (16383 + exponent));
        // The format stores its leading 1 bit explicitly, so the rate is shifted until that bit is
        // bit 63. 44100 gives the exponent field 16398 and a mantissa that starts with 0xAC44.
        const auto mantissa = (juce::uint64) rate << (63 - exponent);
        b.u32 ((juce::uint32) (mantissa >> 32));
        b.u32 ((juce::uint32) mantissa);
    }
}

//==============================================================================
int samplefiles::bitsOf (Encoding e) noexcept
{
    switch (e)
    {
        case Encoding::pcm8:    return 8;
        case Encoding::pcm16:   return 16;
        case Encoding::pcm24:   return 24;
        case Encoding::pcm32:   return 32;
        case Encoding::float32: return 32;
    }

    return 16;
}

// Depends on nothing but its arguments, so frames can be asked for in any order and again later.
// Frames 0 and 1 are the lowest and highest value of the width, so both extremes occur in any
// recording of two frames or more.
juce::int64 samplefiles::integerSample (int bits, int ch, int i) noexcept
{
    const juce::int64 low = -((juce::int64) 1 << (bits - 1));
    const juce::int64 high = ((juce::int64) 1 << (bits - 1)) - 1;

    if (i == 0)
        return low;

    if (i == 1)
        return high;

    const auto hash = (juce::uint64) (i * 2654435761u) ^ ((juce::uint64) ch * 0x9e3779b97f4a7c15ull);
    // The shift keeps the top bits of the product, a number from 0 to 2^bits - 1, so the sum stays
    // within low..high. For 8 bits that is 0..255 added to -128.
    return low + (juce::int64) ((hash * 0x2545f4914f6cdd1dull) >> (64 - bits));
}

float samplefiles::expectedSample (Encoding e, int ch, int i) noexcept
{
    if (e == Encoding::float32)
    {
        // Values beyond full scale and tiny ones too: floats are taken as they are.
        const auto v = integerSample (24, ch, i);
        // The 24-bit range divided by 3000000 reaches about -2.8 to 2.8. sampleData writes this
        // same float, so a reader can be held to the exact bits.
        return (float) v / 3000000.0f;
    }

    const int bits = bitsOf (e);
    // Scales by 2^(bits - 1): 16-bit -32768 becomes -1.0 and 32767 just under 1.0. At 32 bits the
    // conversion to float rounds the highest value up, so it becomes exactly 1.0.
    return (float) integerSample (bits, ch, i) * (1.0f / (float) ((juce::int64) 1 << (bits - 1)));
}

juce::MemoryBlock samplefiles::makeWav (const Recipe& recipe)
{
    const int bits = bitsOf (recipe.encoding);
    // Bytes per frame over all channels: 2 channels of 16 bits give 4, and at 44100 Hz a byte rate
    // of 176400.
    const int blockAlign = recipe.channels * bits / 8;

    Bytes body;
    body.tag ("WAVE");

    {
        Bytes fmt;
        // Format code 3 marks IEEE float samples and 1 marks integer PCM; the bit depth alone
        // could not tell float32 from pcm32.
        fmt.u16 (recipe.encoding == Encoding::float32 ? 3 : 1);
        fmt.u16 ((juce::uint32) recipe.channels);
        fmt.u32 ((juce::uint32) recipe.sampleRate);
        fmt.u32 ((juce::uint32) (recipe.sampleRate * blockAlign));
        fmt.u16 ((juce::uint32) blockAlign);
        fmt.u16 ((juce::uint32) bits);
        body.chunk ("fmt ", fmt.out.getMemoryBlock());
    }

    // Held in a lambda because the recipe decides whether these chunks come before or after the
    // audio data; exactly one of the two calls below runs.
    const auto writeMetadata = [&]
    {
        if (recipe.smplRootKey || ! recipe.loops.empty() || recipe.smplClaimedLoops)
        {
            Bytes smpl;
            smpl.u32 (0); smpl.u32 (0);
            // The sample period in nanoseconds, cut to a whole number: 22675 at 44100 Hz.
            smpl.u32 ((juce::uint32) (1000000000.0 / recipe.sampleRate));
            smpl.u32 ((juce::uint32) recipe.smplRootKey.value_or (60));
            smpl.u32 (0); smpl.u32 (0); smpl.u32 (0);
            // A claimed loop count goes into the header while the loops below are still the
            // recipe's own, so the count can promise more or fewer entries than follow.
            smpl.u32 (recipe.smplClaimedLoops.value_or ((juce::uint32) recipe.loops.size()));
            smpl.u32 (0);

            for (size_t i = 0; i < recipe.loops.size(); ++i)
            {
                smpl.u32 ((juce::uint32) i);
                smpl.u32 (recipe.loops[i].type);
                smpl.u32 (recipe.loops[i].start);
                smpl.u32 (recipe.loops[i].end);
                smpl.u32 (0);
                smpl.u32 (0);
            }

            body.chunk ("smpl", smpl.out.getMemoryBlock(), recipe.smplClaimedSize);
        }

        if (recipe.instrument)
        {
            const auto& in = *recipe.instrument;
            Bytes inst;
            // Seven single bytes in the order of the WAV chunk, with gain third; negative values
            // are stored as two's complement, so a detune of -5 becomes 251. The odd length makes
            // chunk add its padding byte.
            for (int v : { in.rootKey, in.detune, in.gain, in.lowNote, in.highNote, in.lowVelocity, in.highVelocity })
                inst.u8 (v);
            body.chunk ("inst", inst.out.getMemoryBlock());
        }

        if (! recipe.cues.empty())
        {
            Bytes cue;
            cue.u32 ((juce::uint32) recipe.cues.size());

            for (size_t i = 0; i < recipe.cues.size(); ++i)
            {
                // Cue ids start at 1. The position is written twice, as the play-order position
                // and as the sample offset within the data chunk.
                cue.u32 ((juce::uint32) i + 1);
                cue.u32 (recipe.cues[i]);
                cue.tag ("data");
                cue.u32 (0);
                cue.u32 (0);
                cue.u32 (recipe.cues[i]);
            }

            body.chunk ("cue ", cue.out.getMemoryBlock());
        }
    };

    if (! recipe.metadataAfterData)
        writeMetadata();

    body.chunk ("data", sampleData (recipe, false, true));

    if (recipe.metadataAfterData)
        writeMetadata();

    Bytes file;
    file.tag ("RIFF");
    // The size covers everything from the WAVE tag on, without the 8 bytes of RIFF header.
    file.u32 ((juce::uint32) body.out.getDataSize());
    file.out.write (body.out.getData(), body.out.getDataSize());
    // The cut comes last, after the sizes are written, so a shortened file still announces its
    // full length.
    return cut (file.out.getMemoryBlock(), recipe.cutBytes);
}

juce::MemoryBlock samplefiles::makeAiff (const Recipe& recipe)
{
    // Plain AIFF holds integer PCM, so float samples need the AIFC form, with its version chunk
    // and a compression type in COMM.
    const bool aifc = recipe.encoding == Encoding::float32;
    const int bits = bitsOf (recipe.encoding);

    Bytes body;
    body.big = true;
    body.tag (aifc ? "AIFC" : "AIFF");

    if (aifc)
    {
        Bytes fver;
        fver.big = true;
        fver.u32 (0xa2805140);
        body.chunk ("FVER", fver.out.getMemoryBlock());
    }

    {
        Bytes comm;
        comm.big = true;
        comm.u16 ((juce::uint32) recipe.channels);
        comm.u32 ((juce::uint32) recipe.frames);
        comm.u16 ((juce::uint32) bits);
        writeExtended (comm, recipe.sampleRate);

        if (aifc)
        {
            comm.tag ("fl32");
            // An empty compression name: a length byte of 0 and one byte that makes the string's
            // total length even.
            comm.u8 (0);
            comm.u8 (0);
        }

        body.chunk ("COMM", comm.out.getMemoryBlock());
    }

    const auto writeMetadata = [&]
    {
        // Markers 1 and 2 bound the sustain loop; the cues follow from id 3.
        std::vector<std::pair<int, juce::uint32>> markers;

        if (! recipe.loops.empty())
        {
            markers.push_back ({ 1, recipe.loops[0].start });
            markers.push_back ({ 2, recipe.loops[0].end });
        }

        for (size_t i = 0; i < recipe.cues.size(); ++i)
            markers.push_back ({ 3 + (int) i, recipe.cues[i] });

        if (! markers.empty())
        {
            Bytes mark;
            mark.big = true;
            mark.u16 ((juce::uint32) markers.size());

            for (const auto& [id, position] : markers)
            {
                mark.u16 ((juce::uint32) id);
                mark.u32 (position);
                const juce::String name ("m" + juce::String (id));
                mark.u8 (name.length());
                mark.out.write (name.toRawUTF8(), (size_t) name.length());

                // A name and its length byte together must take an even number of bytes: "m1"
                // takes 3 and gets a zero, "m10" takes 4 and gets none.
                if (((1 + name.length()) & 1) != 0)
                    mark.u8 (0);
            }

            body.chunk ("MARK", mark.out.getMemoryBlock());
        }

        // Loops need this chunk even without instrument settings, because it is what names markers
        // 1 and 2 as the sustain loop; the other fields then take the Instrument defaults.
        if (recipe.instrument || ! recipe.loops.empty())
        {
            const auto in = recipe.instrument.value_or (Instrument {});
            Bytes inst;
            inst.big = true;
            for (int v : { in.rootKey, in.detune, in.lowNote, in.highNote, in.lowVelocity, in.highVelocity })
                inst.u8 (v);
            // Unlike in the WAV chunk, gain comes after the velocities here and takes 16 bits.
            inst.u16 ((juce::uint32) (juce::uint16) in.gain);
            const bool looped = ! recipe.loops.empty();
            // Play mode 0 means no looping in AIFF, so a loop of type 0 is written as 1, while
            // type 2 stays 2. The next two values are marker ids, not frame positions.
            inst.u16 (looped ? juce::jmax ((juce::uint32) 1, recipe.loops[0].type) : 0);
            inst.u16 (looped ? 1 : 0);
            inst.u16 (looped ? 2 : 0);
            inst.u16 (0); inst.u16 (0); inst.u16 (0);
            body.chunk ("INST", inst.out.getMemoryBlock());
        }
    };

    if (! recipe.metadataAfterData)
        writeMetadata();

    {
        Bytes ssnd;
        ssnd.big = true;
        // Offset and block size are both 0, so the samples start directly after these 8 bytes.
        ssnd.u32 (0);
        ssnd.u32 (0);
        const auto data = sampleData (recipe, true, false);
        ssnd.out.write (data.getData(), data.getSize());
        body.chunk ("SSND", ssnd.out.getMemoryBlock());
    }

    if (recipe.metadataAfterData)
        writeMetadata();

    Bytes file;
    file.big = true;
    file.tag ("FORM");
    file.u32 ((juce::uint32) body.out.getDataSize());
    file.out.write (body.out.getData(), body.out.getDataSize());
    return cut (file.out.getMemoryBlock(), recipe.cutBytes);
}

juce::File samplefiles::writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

juce::MemoryBlock samplefiles::makeOggVorbis (int channels, int frames, int sampleRate)
{
    juce::AudioBuffer<float> tone (channels, frames);
    // Seeding with the frame count makes the noise repeatable from one run to the next.
    juce::Random noise (frames);

    // Noise keeps the encoder busy, so that the stream spans many pages.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            tone.setSample (ch, i, 0.5f * std::sin (0.01f * (float) ((ch + 1) * i)) + 0.2f * (noise.nextFloat() - 0.5f));

    juce::MemoryBlock data;
    {
        // The inner scope destroys the writer, and with it the stream it owns, before data is
        // returned; the encoder finishes its last pages at that point.
        juce::OggVorbisAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (data, false),
                                                                                 (double) sampleRate, (unsigned int) channels,
                                                                                 16, {}, 5));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (tone, 0, frames))
            return {};
    }
    return data;
}

// Walks the pages by their headers: 27 fixed bytes, the last of them the number of segments, then
// one size byte per segment, then the data. Segments of 255 and 10 bytes make a page of 27 + 2 +
// 265 = 294 bytes. The walk stops where no page header follows; if the data is cut within a page,
// that page's end lies beyond the block.
std::vector<samplefiles::OggPage> samplefiles::oggPagesOf (const juce::MemoryBlock& ogg)
{
    const auto* b = static_cast<const juce::uint8*> (ogg.getData());
    std::vector<OggPage> pages;

    for (size_t at = 0; at + 27 <= ogg.getSize() && std::memcmp (b + at, "OggS", 4) == 0;)
    {
        const size_t segments = b[at + 26];
        size_t end = at + 27 + segments;

        for (size_t s = 0; s < segments && at + 27 + s < ogg.getSize(); ++s)
            end += b[at + 27 + s];

        pages.push_back ({ end, (juce::int64) juce::ByteOrder::littleEndianInt64 (b + at + 6) });
        at = end;
    }

    return pages;
}

// Needs a stream of at least two pages, whose middle page is longer than 100 bytes, since the
// cases index into the page list and into that page.
std::vector<samplefiles::DamagedData> samplefiles::damagedOggVorbis (const juce::MemoryBlock& ogg)
{
    const auto pages = oggPagesOf (ogg);
    size_t headerEnd = 0;

    // Vorbis header pages carry granule position 0, so the last such page marks where the headers
    // end.
    for (const auto& page : pages)
        if (page.granule == 0)
            headerEnd = page.end;

    const auto* bytes = static_cast<const char*> (ogg.getData());
    const auto middle = pages.size() / 2;
    const auto pageStart = [&] (size_t index) { return index == 0 ? (size_t) 0 : pages[index - 1].end; };

    juce::MemoryOutputStream withoutMiddlePage;
    withoutMiddlePage.write (bytes, pageStart (middle));
    withoutMiddlePage.write (bytes + pages[middle].end, ogg.getSize() - pages[middle].end);

    juce::MemoryBlock byteChanged (ogg);
    // The length stays the same, but the page's stored checksum no longer matches its contents.
    static_cast<char*> (byteChanged.getData())[pageStart (middle) + 100] ^= 0x5a;

    return {
        { "Ogg Vorbis cut in half", juce::MemoryBlock (bytes, ogg.getSize() / 2) },
        { "Ogg Vorbis cut to its headers", juce::MemoryBlock (bytes, headerEnd) },
        { "Ogg Vorbis without its last page", juce::MemoryBlock (bytes, pages[pages.size() - 2].end) },
        { "Ogg Vorbis without a page in the middle", withoutMiddlePage.getMemoryBlock() },
        { "Ogg Vorbis with a byte changed in a page", byteChanged },
    };
}

namespace
{
    /** Raw deflate data of the bytes that ends on a byte boundary with nothing
        carried over (a full flush), so such pieces can follow one another; with
        last, the piece closes the stream instead. */
    juce::MemoryBlock deflatePiece (const void* data, size_t size, bool last)
    {
        z_stream stream {};
        // Negative window bits select raw deflate without a zlib header or trailer, which is the
        // form zip entries hold.
        REQUIRE (deflateInit2 (&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) == Z_OK);
        // The extra 64 bytes leave room for the flush marker, as the whole piece must come out of
        // a single deflate call.
        juce::MemoryBlock out (deflateBound (&stream, (uLong) size) + 64);
        stream.next_in = static_cast<Bytef*> (const_cast<void*> (data));
        stream.avail_in = (uInt) size;
        stream.next_out = static_cast<Bytef*> (out.getData());
        stream.avail_out = (uInt) out.getSize();
        // A full flush also resets the history, so no piece refers back to bytes of the one before
        // it; this is what allows one compressed piece to be repeated.
        const auto status = deflate (&stream, last ? Z_FINISH : Z_FULL_FLUSH);
        REQUIRE (status == (last ? Z_STREAM_END : Z_OK));
        REQUIRE (stream.avail_in == 0);
        out.setSize (out.getSize() - stream.avail_out);
        deflateEnd (&stream);
        return out;
    }

    // Writes the local header of an entry or, with central, its directory record; they share the
    // fields from "needed to extract" to the name. headerOffset is used in the directory record
    // alone. Sizes are stored in 32 bits, so they must stay below 4 GiB.
    void writeEntryRecord (juce::MemoryOutputStream& out, bool central, const juce::String& name, int method,
                           juce::uint32 crc, juce::int64 compressedSize, juce::int64 size, juce::uint32 headerOffset)
    {
        out.writeInt (central ? 0x02014b50 : 0x04034b50);

        if (central)
            out.writeShort (20);   // made by

        out.writeShort (20);       // needed to extract
        out.writeShort (0);        // flags
        out.writeShort ((short) method);
        out.writeInt (0);          // time and date
        out.writeInt ((int) crc);
        out.writeInt ((int) (juce::uint32) compressedSize);
        out.writeInt ((int) (juce::uint32) size);
        out.writeShort ((short) name.getNumBytesAsUTF8());
        out.writeShort (0);        // extra field

        if (central)
        {
            out.writeShort (0);    // comment
            out.writeShort (0);    // disk
            out.writeShort (0);    // internal attributes
            out.writeInt (0);      // external attributes
            out.writeInt ((int) headerOffset);
        }

        out.write (name.toRawUTF8(), name.getNumBytesAsUTF8());
    }
}

// Builds an archive of two entries, a deflated one that inflates to inflatedSize and a stored
// bank.xml. The size must be a whole number of MiB, at least one, and the prefix must fit in the
// first.
juce::MemoryBlock samplefiles::makeInflatingArchive (const juce::String& bankXml, const juce::String& entryName,
                                                     const juce::MemoryBlock& prefix, juce::int64 inflatedSize)
{
    constexpr size_t piece = 1 << 20;
    REQUIRE (inflatedSize % (juce::int64) piece == 0);
    REQUIRE (prefix.getSize() <= piece);

    // The first MiB holds the prefix; every later MiB is zeros and deflates to the same bytes.
    juce::MemoryBlock first (piece, true);
    first.copyFrom (prefix.getData(), 0, prefix.getSize());
    const juce::MemoryBlock zeros (piece, true);
    const auto firstPiece = deflatePiece (first.getData(), piece, false);
    const auto zeroPiece = deflatePiece (zeros.getData(), piece, false);
    const auto closing = deflatePiece (nullptr, 0, true);
    // The first MiB is a piece of its own, so 64 MiB need 63 repeats of the zero piece.
    const auto repeats = inflatedSize / (juce::int64) piece - 1;

    auto crc = crc32 (0L, static_cast<const Bytef*> (first.getData()), (uInt) piece);
    const auto zeroCrc = crc32 (0L, static_cast<const Bytef*> (zeros.getData()), (uInt) piece);

    // Extends the checksum by one MiB of zeros per step from the two checksums alone, without
    // reading the zeros again.
    for (juce::int64 i = 0; i < repeats; ++i)
        crc = crc32_combine (crc, zeroCrc, (z_off_t) piece);

    // The local header comes before the data and already states the compressed size, so the size
    // is added up before anything is written.
    const auto compressedSize = (juce::int64) firstPiece.getSize() + repeats * (juce::int64) zeroPiece.getSize()
                                  + (juce::int64) closing.getSize();
    const auto xmlSize = (juce::int64) bankXml.getNumBytesAsUTF8();
    const auto xmlCrc = crc32 (0L, reinterpret_cast<const Bytef*> (bankXml.toRawUTF8()), (uInt) xmlSize);

    juce::MemoryOutputStream out;
    writeEntryRecord (out, false, entryName, 8, (juce::uint32) crc, compressedSize, inflatedSize, 0);
    out << firstPiece;

    for (juce::int64 i = 0; i < repeats; ++i)
        out << zeroPiece;

    out << closing;

    // Taken before the local header is written, because the directory must point at that header
    // and not at the entry's data.
    const auto xmlOffset = (juce::uint32) out.getPosition();
    writeEntryRecord (out, false, "bank.xml", 0, (juce::uint32) xmlCrc, xmlSize, xmlSize, 0);
    out.write (bankXml.toRawUTF8(), (size_t) xmlSize);

    const auto directoryOffset = (juce::uint32) out.getPosition();
    writeEntryRecord (out, true, entryName, 8, (juce::uint32) crc, compressedSize, inflatedSize, 0);
    writeEntryRecord (out, true, "bank.xml", 0, (juce::uint32) xmlCrc, xmlSize, xmlSize, xmlOffset);
    // Must be measured before the end record is written, which is not part of the directory.
    const auto directorySize = (juce::uint32) out.getPosition() - directoryOffset;

    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    // The number of entries, once for this disk and once in total; it must match the two directory
    // records above.
    out.writeShort (2);
    out.writeShort (2);
    out.writeInt ((int) directorySize);
    out.writeInt ((int) directoryOffset);
    out.writeShort (0);
    return out.getMemoryBlock();
}
