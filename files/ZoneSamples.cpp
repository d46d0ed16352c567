#include "files/ZoneSamples.h"
#include "files/FileLimits.h"
#include "files/FlacSampleDecoder.h"
#include "files/OggVorbisSampleDecoder.h"
#include "platform/Platform.h"

#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    constexpr int encodeBlockFrames = 8192;

    /** The framework's readers give an N-bit sample s as s / 2^(N-1) exactly; this
        is the inverse (nearest, ties to even, limited to the N-bit range; NaN is 0).
        The scale is a power of two, so the product is exact in float, and values
        that are already whole (any sample read from a file) need no rounding call. */
    int toInteger (float sample, float scale) noexcept
    {
        const float v = sample * scale;

        if (! (v >= -scale))
            return std::isnan (v) ? 0 : (int) -scale;

        if (v > scale - 1.0f)
            return (int) (scale - 1.0f);

        const int whole = (int) v;
        return (float) whole == v ? whole : (int) std::nearbyint (v);
    }

    /** Converts samples that are whole N-bit values inside the N-bit range (as every
        sample read from a file is) to those integers, and tells whether all of them
        were; dest is written only when store is set. The loop has no branch and no
        call, so the compiler converts several samples at a time: the range test is
        made on the float's bits, since float comparisons under strict IEEE rules
        keep it from doing so. Anything else (NaN, beyond full scale, a fraction)
        is left to toInteger. */
    template <bool store>
    bool convertWholeSamples (const float* source, FLAC__int32* dest, int count, float scale) noexcept
    {
        std::uint32_t notWhole = 0;

        for (int i = 0; i < count; ++i)
        {
            std::uint32_t bits, scaledBits, backBits;
            std::memcpy (&bits, source + i, sizeof (bits));

            // -1 <= x < 1 (NaN and infinities are beyond it); what is outside becomes 0 and is noted.
            const std::uint32_t inRange = (bits & 0x7fffffffu) <= 0x3f800000u && bits != 0x3f800000u ? 0xffffffffu : 0u;
            const std::uint32_t safeBits = bits & inRange;
            float safe;
            std::memcpy (&safe, &safeBits, sizeof (safe));

            const float scaled = safe * scale;
            const auto whole = (FLAC__int32) scaled;
            const auto back = (float) whole;
            std::memcpy (&scaledBits, &scaled, sizeof (scaledBits));
            std::memcpy (&backBits, &back, sizeof (backBits));
            notWhole |= ((scaledBits ^ backBits) & 0x7fffffffu) | (~inRange & 1u);   // -0 counts as 0

            if constexpr (store)
                dest[i] = whole;
        }

        return notWhole == 0;
    }

    /** The appending end of a FLAC stream in a block: grows it when the data does
        not fit (never shrinks it), so a block kept for the next zone is written
        again where its pages already are. */
    struct EncodeTarget
    {
        juce::MemoryBlock& block;
        size_t size = 0;
        bool failed = false;

        bool append (const void* data, size_t numBytes)
        {
            if (size + numBytes > block.getSize())
            {
                try
                {
                    const auto grown = juce::jmax (size + numBytes, block.getSize() + block.getSize() / 2);
                    block.ensureSize (grown);
                    platform::prefaultForWriting (static_cast<char*> (block.getData()) + size, block.getSize() - size);
                }
                catch (const std::bad_alloc&)
                {
                    failed = true;
                    return false;
                }
            }

            std::memcpy (static_cast<char*> (block.getData()) + size, data, numBytes);
            size += numBytes;
            return true;
        }

        static FLAC__StreamEncoderWriteStatus write (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                                     unsigned int, unsigned int, void* client)
        {
            return static_cast<EncodeTarget*> (client)->append (buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                                                : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }

        static FLAC__StreamEncoderTellStatus tell (const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client)
        {
            *offset = (FLAC__uint64) static_cast<EncodeTarget*> (client)->size;
            return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
        }

        /** The stream's header is final only at the end: its STREAMINFO block (after
            "fLaC" and the block's own 4-byte header) is written again in place. */
        static void metadata (const FLAC__StreamEncoder*, const FLAC__StreamMetadata* metadata, void* client)
        {
            auto& self = *static_cast<EncodeTarget*> (client);
            const auto& info = metadata->data.stream_info;
            constexpr size_t start = 4, length = FLAC__STREAM_METADATA_STREAMINFO_LENGTH;

            if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || self.size < start + 4 + length)
                return;

            auto* b = static_cast<unsigned char*> (self.block.getData()) + start;
            const auto put = [] (unsigned char* dest, juce::uint64 value, int bytes)
            {
                for (int i = bytes; --i >= 0; value >>= 8)
                    dest[i] = (unsigned char) (value & 0xff);
            };

            put (b, length, 4);   // the block header, rewritten as the framework's writer does
            b += 4;
            put (b, info.min_blocksize, 2);
            put (b + 2, info.max_blocksize, 2);
            put (b + 4, info.min_framesize, 3);
            put (b + 7, info.max_framesize, 3);
            b[10] = (unsigned char) ((info.sample_rate >> 12) & 0xff);
            b[11] = (unsigned char) ((info.sample_rate >> 4) & 0xff);
            b[12] = (unsigned char) (((info.sample_rate & 0x0f) << 4) | ((info.channels - 1) << 1) | ((info.bits_per_sample - 1) >> 4));
            b[13] = (unsigned char) ((((info.bits_per_sample - 1) & 0x0f) << 4) | (unsigned int) ((info.total_samples >> 32) & 0x0f));
            put (b + 14, (juce::uint32) info.total_samples, 4);
            std::memcpy (b + 18, info.md5sum, 16);
        }
    };
}

//==============================================================================
int chooseFlacBitDepth (const Zone& zone) noexcept
{
    constexpr int step = 4096;   // stop soon after the first sample off the grid

    for (int ch = 0; ch < zone.num_channels; ++ch)
    {
        if (const auto* data = zone.get_channel_data (ch))
        {
            for (int start = 0; start < zone.num_samples; start += step)
                if (! convertWholeSamples<false> (data + start, nullptr, juce::jmin (step, zone.num_samples - start), 32768.0f))
                    return 24;
        }
    }

    return 16;
}

size_t flacSizeBound (const Zone& zone, int bits) noexcept
{
    const int channels = zone.has_samples() ? zone.num_channels : 0;
    const auto frames = (size_t) juce::jmax (0, zone.num_samples);
    return frames * (size_t) juce::jmax (0, channels) * (size_t) (bits / 8) + frames / 4 + 65536;
}

juce::Result encodeZoneFlac (const Zone& zone, int bits, juce::MemoryBlock& block, size_t& bytesWritten)
{
    bytesWritten = 0;
    const int channels = zone.has_samples() ? zone.num_channels : 0;
    const int frames = zone.num_samples;

    if (channels <= 0 || frames <= 0)
        return juce::Result::ok();

    if (bits != 16 && bits != 24)
        return juce::Result::fail ("Cannot encode sample data");

    // The settings of the framework's FLAC writer at level 5, so the bytes are
    // the same as those files written before always had.
    std::unique_ptr<FLAC__StreamEncoder, decltype (&FLAC__stream_encoder_delete)> encoder (FLAC__stream_encoder_new(),
                                                                                          &FLAC__stream_encoder_delete);
    if (encoder == nullptr)
        return juce::Result::fail ("Cannot encode sample data");

    auto* e = encoder.get();
    FLAC__stream_encoder_set_compression_level (e, 5);
    FLAC__stream_encoder_set_do_mid_side_stereo (e, channels == 2);
    FLAC__stream_encoder_set_loose_mid_side_stereo (e, channels == 2);
    FLAC__stream_encoder_set_channels (e, (unsigned int) channels);
    FLAC__stream_encoder_set_bits_per_sample (e, (unsigned int) bits);
    FLAC__stream_encoder_set_sample_rate (e, (unsigned int) juce::jmax (0, zone.sample_rate));
    FLAC__stream_encoder_set_blocksize (e, 0);
    FLAC__stream_encoder_set_do_escape_coding (e, true);

    if (const auto bound = flacSizeBound (zone, bits); block.getSize() < bound)
    {
        // Room for all of it at once, the pages mapped in one call: no copies as it
        // grows. What a smaller block held is of no use: it is not carried over.
        block.reset();
        block.setSize (bound);
        platform::prefaultForWriting (block.getData(), block.getSize());
    }

    EncodeTarget target { block };

    if (FLAC__stream_encoder_init_stream (e, &EncodeTarget::write, nullptr, &EncodeTarget::tell, &EncodeTarget::metadata,
                                          &target) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return juce::Result::fail ("Cannot encode sample data");

    const float scale = (float) (1 << (bits - 1));
    std::vector<FLAC__int32> integers ((size_t) channels * encodeBlockFrames);
    std::vector<const FLAC__int32*> pointers ((size_t) channels);
    bool ok = true;

    for (int start = 0; start < frames && ok; start += encodeBlockFrames)
    {
        const int count = juce::jmin (encodeBlockFrames, frames - start);

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* source = zone.get_channel_data (ch) + start;
            auto* dest = integers.data() + (size_t) ch * encodeBlockFrames;

            if (! convertWholeSamples<true> (source, dest, count, scale))
                for (int i = 0; i < count; ++i)
                    dest[i] = toInteger (source[i], scale);

            pointers[(size_t) ch] = dest;
        }

        ok = FLAC__stream_encoder_process (e, pointers.data(), (unsigned int) count) != 0;
    }

    ok = FLAC__stream_encoder_finish (e) != 0 && ok && ! target.failed;

    if (! ok)
        return juce::Result::fail (target.failed ? "Not enough memory to encode the samples" : "Cannot encode sample data");

    bytesWritten = target.size;
    return juce::Result::ok();
}

juce::Result writeZoneFlac (const Zone& zone, juce::OutputStream& target)
{
    return writeZoneFlac (zone, target, zone.has_samples() && zone.num_samples > 0 ? chooseFlacBitDepth (zone) : 16);
}

juce::Result writeZoneFlac (const Zone& zone, juce::OutputStream& target, int bits)
{
    juce::MemoryBlock block;
    size_t size = 0;
    const auto encoded = encodeZoneFlac (zone, bits, block, size);

    if (encoded.failed())
        return encoded;

    if (size > 0 && ! target.write (block.getData(), size))
        return juce::Result::fail ("Cannot write sample data");

    target.flush();
    return juce::Result::ok();
}

//==============================================================================
namespace
{
    const char* const damagedData = "Sample data incomplete or damaged";

    bool startsWith (const char* bytes, const char* tag) noexcept   { return std::memcmp (bytes, tag, 4) == 0; }

    /** Every chunk of a WAV (RIFF, RF64) or AIFF (FORM) stream must end inside the
        stream: the framework's readers allocate a metadata chunk at its stated
        size, and pad a data chunk that ends early with zeros. Other streams pass. */
    juce::Result checkChunkSizes (juce::InputStream& in, juce::int64 size)
    {
        char header[12] = {};

        if (! in.setPosition (0) || in.read (header, 12) != 12)
            return juce::Result::ok();

        const bool wave = startsWith (header + 8, "WAVE");
        const bool riff = startsWith (header, "RIFF") && wave;
        const bool rf64 = startsWith (header, "RF64") && wave;
        const bool aiff = startsWith (header, "FORM") && (startsWith (header + 8, "AIFF") || startsWith (header + 8, "AIFC"));

        // Other formats are recognised from their first bytes: hand them over from the start.
        if (! (riff || rf64 || aiff))
            return in.setPosition (0) ? juce::Result::ok() : juce::Result::fail ("Cannot read sample data");

        juce::int64 rf64DataSize = -1;

        for (juce::int64 position = 12; position + 8 <= size;)
        {
            char chunk[8];

            if (! in.setPosition (position) || in.read (chunk, 8) != 8)
                return juce::Result::fail (damagedData);

            auto length = (juce::int64) (aiff ? juce::ByteOrder::bigEndianInt (chunk + 4)
                                              : juce::ByteOrder::littleEndianInt (chunk + 4));

            if (rf64 && startsWith (chunk, "ds64") && length >= 16)
            {
                char sizes[16];

                if (in.read (sizes, 16) != 16)
                    return juce::Result::fail (damagedData);

                rf64DataSize = (juce::int64) juce::ByteOrder::littleEndianInt64 (sizes + 8);
            }

            if (rf64 && startsWith (chunk, "data") && length == 0xffffffff)
                length = rf64DataSize;

            if (length < 0 || length > size - position - 8)
                return juce::Result::fail (damagedData);

            position += 8 + length + (length & 1);
        }

        return in.setPosition (0) ? juce::Result::ok() : juce::Result::fail ("Cannot read sample data");
    }

    /** The FLAC bound of maxSampleStreamBytes. */
    juce::int64 maxFlacStreamBytes (const unsigned char* b, size_t size) noexcept
    {
        // "fLaC", then metadata blocks: a 4-byte header (last-block flag, type,
        // 24-bit length) each, STREAMINFO first.
        constexpr size_t streamInfoStart = 8, streamInfoSize = 34;

        if (size < streamInfoStart + streamInfoSize || (b[4] & 0x7f) != 0)
            return 0;

        const auto* info = b + streamInfoStart;
        const auto channels = (juce::int64) ((info[12] >> 1) & 7) + 1;
        const auto bits = (juce::int64) (((info[12] & 1) << 4) | (info[13] >> 4)) + 1;
        const auto frames = ((juce::int64) (info[13] & 0x0f) << 32) | (juce::int64) juce::ByteOrder::bigEndianInt (info + 14);

        size_t audioStart = 4;

        for (bool last = false; ! last;)
        {
            if (audioStart + 4 > size)
                return filelimits::maxSampleBytes;   // metadata beyond what was read

            last = (b[audioStart] & 0x80) != 0;
            audioStart += 4 + (((size_t) b[audioStart + 1] << 16) | ((size_t) b[audioStart + 2] << 8) | b[audioStart + 3]);
        }

        if (frames == 0)
            return filelimits::maxSampleBytes;

        // An encoder falls back to verbatim samples (one bit more on a side channel)
        // when nothing smaller exists; twice that, and a frame header, CRC and
        // subframe headers for every 16 frames (the shortest block), is more than
        // any encoder writes.
        const auto verbatimBytes = (frames * channels * (bits + 1) + 7) / 8;
        const auto framing = (frames / 16 + 1) * (20 + 5 * channels);
        return juce::jmin (filelimits::maxSampleBytes, (juce::int64) audioStart + 2 * verbatimBytes + framing);
    }

    juce::Result readWithFramework (Zone& zone, std::unique_ptr<juce::InputStream> stream, juce::int64 sizeInBytes,
                                    juce::int64 maxBytesToAllocate, juce::AudioFormatManager& formats,
                                    bool takeRateFromStream, juce::int64& bytesAllocated)
    {
        const auto chunks = checkChunkSizes (*stream, sizeInBytes);

        if (chunks.failed())
            return chunks;

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

        if (reader == nullptr)
            return juce::Result::fail ("Cannot read sample data");

        if (reader->numChannels < 1)
            return juce::Result::fail ("No channels found in sample data");

        const auto length = reader->lengthInSamples;

        if (length <= 0)
            return juce::Result::fail ("No samples found in sample data");

        const int channels = (int) juce::jmin (2u, reader->numChannels);
        const auto bytesNeeded = (length + 2 * Zone::numGuardSamples) * channels * (juce::int64) sizeof (float);

        if (length > Zone::maxFrames
             || length * channels > Zone::maxTotalFrames
             || length > juce::jmax ((juce::int64) 0, sizeInBytes) * filelimits::maxFramesPerByte
             || bytesNeeded > maxBytesToAllocate)
            return juce::Result::fail ("Sample data too long");

        try
        {
            if (! zone.allocate_samples (channels, (int) length, false))
                return juce::Result::fail ("Sample data too long");
        }
        catch (const std::bad_alloc&)
        {
            return juce::Result::fail ("Sample data too long");
        }

        float* dest[2] = { zone.get_channel_data (0), zone.get_channel_data (1) };

        if (! reader->read (dest, channels, 0, (int) length))
        {
            zone.free_samples();
            return juce::Result::fail ("Cannot read sample data");
        }

        bytesAllocated = bytesNeeded;

        // A rate the file cannot have played at is no use either: take the stream's.
        if (takeRateFromStream || zone.sample_rate <= 0)
            zone.sample_rate = juce::jlimit (20, 192000, juce::roundToInt (reader->sampleRate));

        return juce::Result::ok();
    }
}

juce::int64 maxSampleStreamBytes (const void* head, size_t headSize) noexcept
{
    const auto* b = static_cast<const unsigned char*> (head);
    const auto* c = static_cast<const char*> (head);

    if (headSize < 4)
        return 0;

    if (startsWith (c, "fLaC"))
        return maxFlacStreamBytes (b, headSize);

    if (startsWith (c, "OggS") || std::memcmp (c, "ID3", 3) == 0)
        return filelimits::maxSampleBytes;

    if (headSize < 12)
        return 0;

    const bool wave = startsWith (c + 8, "WAVE");

    if (startsWith (c, "RIFF") && wave)
        return juce::jmin (filelimits::maxSampleBytes, (juce::int64) juce::ByteOrder::littleEndianInt (c + 4) + 9);

    if (startsWith (c, "FORM") && (startsWith (c + 8, "AIFF") || startsWith (c + 8, "AIFC")))
        return juce::jmin (filelimits::maxSampleBytes, (juce::int64) juce::ByteOrder::bigEndianInt (c + 4) + 9);

    if (startsWith (c, "RF64") && wave)
    {
        // The container's size is in the "ds64" chunk that must come first.
        if (headSize < 28 || ! startsWith (c + 12, "ds64"))
            return filelimits::maxSampleBytes;

        const auto riffSize = (juce::uint64) juce::ByteOrder::littleEndianInt64 (c + 20);
        return (juce::int64) juce::jmin ((juce::uint64) filelimits::maxSampleBytes, riffSize + 9);
    }

    return 0;
}

juce::Result readZoneSamples (Zone& zone, std::unique_ptr<juce::InputStream> stream, juce::int64 sizeInBytes,
                              juce::AudioFormatManager& formats, bool takeRateFromStream, filelimits::LoadBudget* budget)
{
    if (stream == nullptr)
        return juce::Result::fail ("Cannot read sample data");

    const auto allowance = budget != nullptr ? budget->sampleBytesLeft : filelimits::getSampleMemoryAllowance();
    juce::int64 bytesAllocated = 0;
    auto result = juce::Result::ok();
    char magic[4] = {};

    // FLAC (also behind an ID3 tag) and Ogg Vorbis are decoded here, so that a cut
    // or damaged stream is refused instead of padded; the rest goes to the framework's readers.
    const bool haveMagic = stream->read (magic, 4) == 4;
    std::unique_ptr<SampleDecoder> decoder;

    if (haveMagic && (startsWith (magic, "fLaC") || std::memcmp (magic, "ID3", 3) == 0))
        decoder = std::make_unique<FlacSampleDecoder> (*stream);
    else if (haveMagic && startsWith (magic, "OggS"))
        decoder = std::make_unique<OggVorbisSampleDecoder> (*stream);

    if (decoder != nullptr)
    {
        result = decoder->readInto (zone, sizeInBytes, allowance, takeRateFromStream);
        bytesAllocated = decoder->getBytesAllocated();
    }
    else if (stream->setPosition (0))
    {
        result = readWithFramework (zone, std::move (stream), sizeInBytes, allowance, formats, takeRateFromStream, bytesAllocated);
    }
    else
    {
        result = juce::Result::fail ("Cannot read sample data");
    }

    if (budget != nullptr && result.wasOk())
        budget->takeSampleBytes (bytesAllocated);

    return result;
}

juce::Result readZoneSampleFile (Zone& zone, const juce::File& file, juce::AudioFormatManager& formats,
                                 filelimits::LoadBudget* budget)
{
    // Only regular files: a device or a pipe named by a damaged path would block or never end.
    if (! platform::isRegularFile (file))
        return juce::Result::fail ("Cannot read sample file");

    std::unique_ptr<juce::InputStream> in (file.createInputStream());

    if (in == nullptr)
        return juce::Result::fail ("Cannot read sample file");

    const auto size = in->getTotalLength();
    return readZoneSamples (zone, std::move (in), size, formats, true, budget);
}
