// Sample data from files and archive entries that does not hold what its header
// says: it is refused before its claim is allocated, and never padded with zeros.
#include <catch2/catch.hpp>

#include "support/FilesFixture.h"
#include "support/SampleFileFixtures.h"
#include "files/ZoneSamples.h"

#include <ogg/ogg.h>
#include <cmath>

namespace
{
    constexpr int frames = 3000;

    // Two channels at 44100, the shape that encoded writes by fixed numbers, so a zone of another
    // shape must not be passed to it.
    Zone makeZone()
    {
        Zone zone;
        filesfixture::fillSamples (zone, 2, frames, 16, 7);
        zone.sample_rate = 44100;
        return zone;
    }

    using filesfixture::flacOf;

    // Overwrites the 36-bit frame count in the FLAC stream header: the low half of byte 21 and
    // bytes 22 to 25, highest byte first. The high half of byte 21 belongs to the sample width and
    // stays. A claim of 6000, 1770 in hex, puts 17 into byte 24 and 70 into byte 25; 0 is the
    // format's mark for an unknown length.
    juce::MemoryBlock withClaimedFrames (juce::MemoryBlock flac, juce::uint64 claimed)
    {
        auto* b = static_cast<juce::uint8*> (flac.getData());
        b[21] = (juce::uint8) ((b[21] & 0xf0) | ((claimed >> 32) & 0x0f));
        b[22] = (juce::uint8) (claimed >> 24);
        b[23] = (juce::uint8) (claimed >> 16);
        b[24] = (juce::uint8) (claimed >> 8);
        b[25] = (juce::uint8) claimed;
        return flac;
    }

    juce::MemoryBlock cut (const juce::MemoryBlock& data, size_t size)
    {
        return juce::MemoryBlock (data.getData(), juce::jmin (size, data.getSize()));
    }

    // Exclusive or with a value other than zero is sure to change the byte. The offset must lie
    // within the data.
    juce::MemoryBlock withByteChanged (juce::MemoryBlock data, size_t offset)
    {
        static_cast<char*> (data.getData())[offset] ^= 0x5a;
        return data;
    }

    template <typename Format>
    juce::MemoryBlock encoded (const Zone& zone)
    {
        juce::MemoryBlock data;
        Format format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (data, false),
                                                                                 44100.0, 2, 16, {}, 0));
        REQUIRE (writer != nullptr);
        const float* channels[] = { zone.get_channel_data (0), zone.get_channel_data (1) };
        REQUIRE (writer->writeFromFloatArrays (channels, 2, frames));
        // Closing the writer completes the header with the final sizes and closes the stream it
        // owns; data is not whole before that.
        writer.reset();
        return data;
    }

    /** A chunk inserted after the 12-byte RIFF or FORM header. */
    juce::MemoryBlock withChunk (const juce::MemoryBlock& file, const char* id, juce::uint32 statedSize, bool bigEndian)
    {
        juce::MemoryOutputStream out;
        out.write (file.getData(), 12);
        out.write (id, 4);

        // Chunk sizes are little-endian in WAV and big-endian in AIFF. The stated size is free to
        // differ from the 16 bytes that follow, which is how a case claims more than the file
        // holds.
        if (bigEndian)
            out.writeIntBigEndian ((int) statedSize);
        else
            out.writeInt ((int) statedSize);

        out.writeRepeatedByte ('x', 16);
        out.write (static_cast<const char*> (file.getData()) + 12, file.getSize() - 12);
        return out.getMemoryBlock();
    }

    // The stream refers to data without copying it, so the block must outlive the call. The
    // block's true size is passed along, whatever its header claims.
    juce::Result read (Zone& zone, const juce::MemoryBlock& data, filelimits::LoadBudget* budget = nullptr)
    {
        // One manager serves all reads. The formats are registered on the first call, since
        // registering them again would add them twice.
        static juce::AudioFormatManager formats;

        if (formats.getNumKnownFormats() == 0)
            formats.registerBasicFormats();

        return readZoneSamples (zone, std::make_unique<juce::MemoryInputStream> (data, false), (juce::int64) data.getSize(),
                                formats, true, budget);
    }

    /** An Ogg stream whose last page states another granule position, its checksum made good again. */
    juce::MemoryBlock withLastGranule (juce::MemoryBlock ogg, juce::int64 granule)
    {
        const auto pages = samplefiles::oggPagesOf (ogg);
        // The last page starts where the one before it ends, so there must be two.
        REQUIRE (pages.size() >= 2);
        auto* b = static_cast<unsigned char*> (ogg.getData());
        const auto start = pages[pages.size() - 2].end;
        // An Ogg page header is 27 bytes and one more per segment, whose number is its last fixed
        // byte: 17 segments make 44.
        const auto headerLength = 27 + (long) b[start + 26];

        // The granule position takes eight bytes from offset 6, lowest first.
        for (int i = 0; i < 8; ++i)
            b[start + 6 + (size_t) i] = (unsigned char) (granule >> (8 * i));

        // The checksum covers header and body and has to fit again: with a stale one the page
        // would be dropped for that, and the claim would not be put to the test.
        ogg_page page { b + start, headerLength, b + start + headerLength, (long) (pages.back().end - start) - headerLength };
        ogg_page_checksum_set (&page);
        return ogg;
    }

    /** Equal shapes and samples within the tolerance (0: bit for bit). */
    bool sameSamples (const Zone& a, const Zone& b, float tolerance)
    {
        if (a.num_channels != b.num_channels || a.num_samples != b.num_samples)
            return false;

        for (int ch = 0; ch < a.num_channels; ++ch)
            for (int i = 0; i < a.num_samples; ++i)
                if (std::abs (a.get_channel_data (ch)[i] - b.get_channel_data (ch)[i]) > tolerance)
                    return false;

        return true;
    }
}

TEST_CASE ("Sample data that holds less or other than its header says is refused", "[files]")
{
    const auto zone = makeZone();
    const auto flac = flacOf (zone);
    const auto wav = encoded<juce::WavAudioFormat> (zone);
    const auto aiff = encoded<juce::AiffAudioFormat> (zone);

    // An empty error asks for a failure with any message.
    struct Case { const char* what; juce::MemoryBlock data; const char* error; };
    // 42 bytes are the FLAC mark, a block header and the 34-byte stream information, so nothing of
    // the sound is left. Stating too few frames is refused like stating too many: 1500 or 6000 for
    // the 3000 there are.
    const Case cases[] = {
        { "FLAC header only", cut (flac, 42), "" },
        { "FLAC cut in half", cut (flac, flac.getSize() / 2), "Sample data incomplete or damaged" },
        { "FLAC without its last byte", cut (flac, flac.getSize() - 1), "Sample data incomplete or damaged" },
        { "FLAC claiming 2^30 frames", withClaimedFrames (flac, (juce::uint64) 1 << 30), "Sample data too long" },
        { "FLAC claiming 2^30 - 1 frames, header only", cut (withClaimedFrames (flac, ((juce::uint64) 1 << 30) - 1), 42), "" },
        { "FLAC claiming twice its frames", withClaimedFrames (flac, 2 * frames), "Sample data incomplete or damaged" },
        { "FLAC claiming half its frames", withClaimedFrames (flac, frames / 2), "Sample data incomplete or damaged" },
        { "FLAC with a damaged frame", withByteChanged (flac, flac.getSize() - 100), "Sample data incomplete or damaged" },
        { "WAV with a bext chunk larger than the file", withChunk (wav, "bext", 0xfffffff0u, false), "Sample data incomplete or damaged" },
        { "WAV with a list chunk larger than the file", withChunk (wav, "LIST", 0x7fffffffu, false), "Sample data incomplete or damaged" },
        { "WAV cut short", cut (wav, wav.getSize() - 10), "Sample data incomplete or damaged" },
        { "AIFF cut short", cut (aiff, aiff.getSize() / 2), "Sample data incomplete or damaged" },
        { "AIFF with a comment chunk larger than the file", withChunk (aiff, "COMT", 0x40000000u, true), "Sample data incomplete or damaged" },
    };

    for (const auto& c : cases)
    {
        INFO (c.what);
        Zone target;
        const auto result = read (target, c.data);
        CHECK (result.failed());

        if (juce::String (c.error).isNotEmpty())
            CHECK (result.getErrorMessage() == c.error);

        CHECK (! target.has_samples());
    }
}

TEST_CASE ("Whole sample data reads exactly, also FLAC that does not state its length", "[files]")
{
    const auto zone = makeZone();
    const auto flac = flacOf (zone);

    // The framework's WAV and AIFF writers round floats their own way: within a step.
    struct Case { const char* what; juce::MemoryBlock data; float tolerance; };
    // FLAC is lossless, so it must match bit for bit, also with the count set to 0, when the
    // length has to come from the frames themselves. One 16-bit step is 1/32768, so the others may
    // be off by one and a half steps.
    const Case cases[] = {
        { "FLAC", flac, 0.0f },
        { "FLAC without a stated length", withClaimedFrames (flac, 0), 0.0f },
        { "WAV", encoded<juce::WavAudioFormat> (zone), 1.5f / 32768.0f },
        { "AIFF", encoded<juce::AiffAudioFormat> (zone), 1.5f / 32768.0f },
    };

    for (const auto& [what, data, tolerance] : cases)
    {
        INFO (what);
        Zone target;
        filelimits::LoadBudget budget;
        const auto before = budget.sampleBytesLeft;
        REQUIRE (read (target, data, &budget).wasOk());
        CHECK (sameSamples (target, zone, tolerance));
        CHECK (target.sample_rate == 44100);
        CHECK (budget.sampleBytesLeft < before);   // what a load holds counts against its allowance
    }
}

TEST_CASE ("Ogg Vorbis sample data loads whole and is refused, never padded, when cut short or damaged", "[files]")
{
    constexpr int oggFrames = 88200;
    const auto ogg = samplefiles::makeOggVorbis (2, oggFrames);
    const auto pages = samplefiles::oggPagesOf (ogg);
    REQUIRE (pages.size() >= 8);
    REQUIRE (pages.back().end == ogg.getSize());

    {
        INFO ("the whole stream");
        Zone target;
        filelimits::LoadBudget budget;
        const auto before = budget.sampleBytesLeft;
        REQUIRE (read (target, ogg, &budget).wasOk());
        CHECK (target.num_channels == 2);
        CHECK (target.num_samples == oggFrames);
        CHECK (target.sample_rate == 44100);
        CHECK (budget.sampleBytesLeft < before);

        // The tone reaches the last frame: nothing at the end stands in for lost data.
        float tail = 0.0f;

        for (int i = oggFrames - 1000; i < oggFrames; ++i)
            tail = juce::jmax (tail, std::abs (target.get_channel_data (1)[i]));

        CHECK (tail > 0.3f);
    }

    auto cases = samplefiles::damagedOggVorbis (ogg);
    // The granule position of an Ogg Vorbis page counts the frames up to its end, so the last one
    // states the length of the whole stream. These three cases leave the sound alone and change
    // that statement: far too much, 5000 more and half.
    cases.push_back ({ "Ogg Vorbis whose last page claims 2^40 frames", withLastGranule (ogg, (juce::int64) 1 << 40) });
    cases.push_back ({ "Ogg Vorbis whose last page claims 5000 frames more", withLastGranule (ogg, pages.back().granule + 5000) });
    cases.push_back ({ "Ogg Vorbis whose last page claims half its frames", withLastGranule (ogg, pages.back().granule / 2) });

    for (const auto& [what, data] : cases)
    {
        INFO (what);
        Zone target;
        const auto result = read (target, data);
        // The case's name selects the expected error, so the text 2^40 has to stay in it.
        CHECK (result.getErrorMessage() == (what.contains ("2^40") ? "Sample data too long" : "Sample data incomplete or damaged"));
        CHECK (! target.has_samples());
    }
}

TEST_CASE ("Sample data beyond the memory a load may take is refused before it is allocated", "[files]")
{
    const auto zone = makeZone();

    // The length is stated in another place in each format: stream header, data chunk and last
    // page. The limit has to hold for all three.
    for (const auto& data : { flacOf (zone), encoded<juce::WavAudioFormat> (zone), samplefiles::makeOggVorbis (2, frames) })
    {
        filelimits::LoadBudget budget;
        // 2 * 3000 * 4 = 24000 bytes, exactly the bare sound of two channels. It is still too
        // little, so a load has to count more for a zone than its frames.
        budget.sampleBytesLeft = 2 * frames * (juce::int64) sizeof (float);   // less than two channels need
        Zone target;
        const auto result = read (target, data, &budget);
        CHECK (result.getErrorMessage() == "Sample data too long");
        CHECK (! target.has_samples());
    }
}
