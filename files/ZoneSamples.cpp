#include "files/ZoneSamples.h"
#include "files/FileLimits.h"
#include "files/FlacSampleDecoder.h"
#include "files/OggVorbisSampleDecoder.h"

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace
{
    constexpr int encodeBlockFrames = 8192;

    /** Hands the encoder's writes to a stream it does not own, noting any failure. */
    class ForwardingOutputStream final : public juce::OutputStream
    {
    public:
        ForwardingOutputStream (juce::OutputStream& t, bool& failedFlag) : target (t), failed (failedFlag) {}

        void flush() override                                 { target.flush(); }
        bool setPosition (juce::int64 position) override      { return target.setPosition (position); }
        juce::int64 getPosition() override                    { return target.getPosition(); }

        bool write (const void* data, size_t numBytes) override
        {
            const bool ok = target.write (data, numBytes);
            failed = failed || ! ok;
            return ok;
        }

    private:
        juce::OutputStream& target;
        bool& failed;
    };

    /** The framework's readers give an N-bit sample s as s / 2^(N-1) exactly; this is the inverse. */
    int toInteger (float sample, int bits) noexcept
    {
        if (std::isnan (sample))
            return 0;

        const double scale = (double) (1 << (bits - 1));
        const double v = std::nearbyint ((double) sample * scale);
        return (int) juce::jlimit (-scale, scale - 1.0, v);
    }

    bool isOn16BitGrid (float sample) noexcept
    {
        const float scaled = sample * 32768.0f;
        return scaled >= -32768.0f && scaled <= 32767.0f && scaled == std::floor (scaled);
    }
}

//==============================================================================
int chooseFlacBitDepth (const Zone& zone) noexcept
{
    for (int ch = 0; ch < zone.num_channels; ++ch)
    {
        if (const auto* data = zone.get_channel_data (ch))
        {
            for (int i = 0; i < zone.num_samples; ++i)
                if (! isOn16BitGrid (data[i]))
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

juce::Result writeZoneFlac (const Zone& zone, juce::OutputStream& target)
{
    return writeZoneFlac (zone, target, zone.has_samples() && zone.num_samples > 0 ? chooseFlacBitDepth (zone) : 16);
}

juce::Result writeZoneFlac (const Zone& zone, juce::OutputStream& target, int bits)
{
    const int channels = zone.has_samples() ? zone.num_channels : 0;
    const int frames = zone.num_samples;

    if (channels <= 0 || frames <= 0)
        return juce::Result::ok();

    bool writeFailed = false;
    auto forwarder = std::make_unique<ForwardingOutputStream> (target, writeFailed);

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (forwarder.get(), (double) zone.sample_rate,
                                                                          (unsigned int) channels, bits, {}, 5));
    if (writer == nullptr)
        return juce::Result::fail ("Cannot encode sample data");

    forwarder.release();   // the writer deletes it

    // Integer samples, left-justified in 32 bits as the framework's writers take them.
    const int shift = 1 << (32 - bits);
    std::vector<std::vector<int>> block ((size_t) channels, std::vector<int> ((size_t) encodeBlockFrames));
    std::vector<const int*> pointers ((size_t) channels + 1, nullptr);

    for (int start = 0; start < frames && ! writeFailed; start += encodeBlockFrames)
    {
        const int count = juce::jmin (encodeBlockFrames, frames - start);

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* source = zone.get_channel_data (ch) + start;
            auto& dest = block[(size_t) ch];

            for (int i = 0; i < count; ++i)
                dest[(size_t) i] = toInteger (source[i], bits) * shift;

            pointers[(size_t) ch] = dest.data();
        }

        if (! writer->write (pointers.data(), count))
            writeFailed = true;
    }

    writer.reset();   // finishes the stream and rewrites its header
    target.flush();

    return writeFailed ? juce::Result::fail ("Cannot write sample data") : juce::Result::ok();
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
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return juce::Result::fail ("Cannot read sample file");

    std::unique_ptr<juce::InputStream> in (file.createInputStream());

    if (in == nullptr)
        return juce::Result::fail ("Cannot read sample file");

    const auto size = in->getTotalLength();
    return readZoneSamples (zone, std::move (in), size, formats, true, budget);
}
