/*
 * Decodes FLAC data through libFLAC's callbacks into the float channels of a zone. readInto drives
 * the work: it opens the decoder, settles the frame count, bounds it, probes the end of large
 * streams and only then lets decodeAll allocate and fill the zone. The callbacks receive the
 * decoder object as their client pointer and share its flags and counters with that sequence, so
 * ignoreFrames and countOnly decide what write does with a frame. Every further pass over the
 * audio needs a decoder reset and a fresh run through the metadata first.
 */
#include "files/FlacSampleDecoder.h"
#include "files/FileLimits.h"

#include <FLAC/stream_decoder.h>
#include <cmath>
#include <limits>

namespace
{
    FLAC__StreamDecoder* asDecoder (void* d) noexcept    { return static_cast<FLAC__StreamDecoder*> (d); }

    using namespace sampledecodefailures;

    // 1 MiB of floats, guard samples included: 262144 frames in mono or 131072 in stereo.
    constexpr juce::int64 smallestLengthToCheck = 1 << 20;   // bytes of decoded samples
}

struct FlacSampleDecoder::Callbacks
{
    static FlacSampleDecoder& self (void* client) noexcept    { return *static_cast<FlacSampleDecoder*> (client); }

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
    {
        if (*bytes == 0)
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;

        // The cap of 1 MiB keeps the size within int; libFLAC asks again for whatever is still
        // missing.
        const auto got = self (client).input.read (buffer, (int) juce::jmin (*bytes, (size_t) 1 << 20));

        // A failed read counts as the end of the stream too; decodeAll then notices that frames
        // are missing.
        if (got <= 0)
        {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        *bytes = (size_t) got;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
    {
        auto& in = self (client).input;

        // An unknown length of -1 becomes the largest unsigned value here, which leaves the
        // decision to setPosition.
        if (offset > (FLAC__uint64) in.getTotalLength() || ! in.setPosition ((juce::int64) offset))
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;

        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }

    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
    {
        *offset = (FLAC__uint64) juce::jmax ((juce::int64) 0, self (client).input.getPosition());
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* size, void* client)
    {
        const auto total = self (client).input.getTotalLength();

        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;

        *size = (FLAC__uint64) total;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eof (const FLAC__StreamDecoder*, void* client)
    {
        return self (client).input.isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* client)
    {
        auto& d = self (client);

        // A seek hands its target frame to this callback. That frame must neither advance
        // framesDecoded nor reach the copy below, since target is still null during the probe.
        if (d.ignoreFrames)
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;

        // Adding the block size before comparing with claimedFrames also keeps the copy inside the
        // zone, which was allocated for exactly that many frames.
        const auto n = (juce::uint64) frame->header.blocksize;

        // A frame that does not match the stream's own description is damage.
        if (frame->header.channels != d.channels || frame->header.bits_per_sample != d.bitsPerSample
             || d.framesDecoded + n > d.claimedFrames)
        {
            d.streamDamaged = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        if (! d.countOnly)
        {
            // For 16 bits the scale is 2^-15, so -32768 becomes -1.0 and 16384 becomes 0.5.
            const float scale = std::ldexp (1.0f, 1 - (int) d.bitsPerSample);

            for (int ch = 0; ch < d.channelsToKeep; ++ch)
            {
                // Blocks arrive in order, so the running frame count is also the write position in
                // each channel.
                auto* dest = d.target->get_channel_data (ch) + d.framesDecoded;
                const auto* source = buffer[ch];

                for (juce::uint64 i = 0; i < n; ++i)
                    dest[i] = (float) source[i] * scale;
            }
        }

        d.framesDecoded += n;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        auto& d = self (client);

        // A reset makes libFLAC deliver the metadata again. Taking only the first STREAMINFO keeps
        // the total found by countFrames from being overwritten with the header's 0.
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO || d.haveStreamInfo)
            return;

        const auto& info = block->data.stream_info;
        d.haveStreamInfo = true;
        d.channels = info.channels;
        d.bitsPerSample = info.bits_per_sample;
        d.sampleRate = info.sample_rate;
        d.claimedFrames = info.total_samples;
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
    {
        // libFLAC can resynchronise after an error and carry on with success, so the flag is what
        // remembers the damage.
        self (client).streamDamaged = true;
    }
};

//==============================================================================
FlacSampleDecoder::FlacSampleDecoder (juce::InputStream& source)
    : input (source)
{
}

FlacSampleDecoder::~FlacSampleDecoder()
{
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (asDecoder (decoder));
}

bool FlacSampleDecoder::startDecoder()
{
    decoder = FLAC__stream_decoder_new();

    if (decoder == nullptr || ! input.setPosition (0))
        return false;

    // The order matters: metadata can only be processed once the callbacks are installed, and
    // haveStreamInfo is set by the metadata callback during that step.
    return FLAC__stream_decoder_init_stream (asDecoder (decoder), Callbacks::read, Callbacks::seek, Callbacks::tell,
                                             Callbacks::length, Callbacks::eof, Callbacks::write, Callbacks::metadata,
                                             Callbacks::error, this) == FLAC__STREAM_DECODER_INIT_STATUS_OK
        && FLAC__stream_decoder_process_until_end_of_metadata (asDecoder (decoder))
        && haveStreamInfo;
}

juce::Result FlacSampleDecoder::countFrames()
{
    // A stream that does not state its length: count its frames (nothing is kept),
    // then start again from the top.
    countOnly = true;
    // With the largest possible claim, the length check in write cannot stop the counting pass.
    claimedFrames = std::numeric_limits<juce::uint64>::max();
    const bool decoded = FLAC__stream_decoder_process_until_end_of_stream (asDecoder (decoder));
    countOnly = false;

    if (! decoded || streamDamaged)
        return incomplete;

    // The counted total takes the place of the claim, so the later checks and decodeAll treat both
    // kinds of stream alike.
    claimedFrames = framesDecoded;
    framesDecoded = 0;

    // The reset rewinds the input through the seek callback, and the metadata must be passed again
    // before audio frames can be decoded.
    if (! FLAC__stream_decoder_reset (asDecoder (decoder))
         || ! FLAC__stream_decoder_process_until_end_of_metadata (asDecoder (decoder)))
        return cannotRead;

    return juce::Result::ok();
}

juce::Result FlacSampleDecoder::readInto (Zone& zone, juce::int64 sizeInBytes, juce::int64 maxBytesToAllocate, bool takeRate)
{
    bytesAllocated = 0;

    if (! startDecoder())
        return cannotRead;

    if (channels < 1)
        return juce::Result::fail ("No channels found in sample data");

    // In STREAMINFO a total of 0 means that the length is unknown, not that the stream is empty.
    const bool lengthStated = claimedFrames > 0;

    if (! lengthStated)
    {
        const auto counted = countFrames();

        if (counted.failed())
            return counted;
    }

    if (claimedFrames == 0)
        return juce::Result::fail ("No samples found in sample data");

    channelsToKeep = (int) juce::jmin (2u, channels);
    // An entry of 1000 bytes may claim at most 8192000 frames; a negative size allows none.
    const auto maxFromSize = (juce::uint64) juce::jmax ((juce::int64) 0, sizeInBytes) * (juce::uint64) filelimits::maxFramesPerByte;
    const auto bytesNeeded = (juce::int64) (claimedFrames + 2 * Zone::numGuardSamples) * channelsToKeep * (juce::int64) sizeof (float);

    if (claimedFrames > (juce::uint64) Zone::maxFrames || claimedFrames > maxFromSize || bytesNeeded > maxBytesToAllocate)
        return tooLong;

    // Before trusting a large stated length with memory: the stream must reach
    // its last frame. A small one costs less to allocate than to seek, and the
    // decode below refuses it all the same when the stream ends early.
    if (lengthStated && bytesNeeded > smallestLengthToCheck)
    {
        ignoreFrames = true;
        // Frames are numbered from zero, so the last one is claimedFrames - 1.
        const bool reached = FLAC__stream_decoder_seek_absolute (asDecoder (decoder), claimedFrames - 1);
        ignoreFrames = false;

        if (! reached)
            return incomplete;

        // The search for a seek target may land inside a frame and report errors that are no
        // damage, so the flag is cleared before the real pass.
        streamDamaged = false;

        if (! FLAC__stream_decoder_reset (asDecoder (decoder))
             || ! FLAC__stream_decoder_process_until_end_of_metadata (asDecoder (decoder)))
            return cannotRead;
    }

    const auto decoded = decodeAll (zone);

    if (decoded.failed())
        return decoded;

    // Without takeRate, a rate the zone already has is kept. The inner minimum comes before the
    // cast to int so that a huge unsigned rate cannot turn negative; a rate of 0 ends up as 20.
    if (takeRate || zone.sample_rate <= 0)
        zone.sample_rate = juce::jlimit (20, 192000, (int) juce::jmin (sampleRate, 192000u));

    return juce::Result::ok();
}

juce::Result FlacSampleDecoder::decodeAll (Zone& zone)
{
    // Allocation can fail by returning false or by throwing, and both give the same result.
    try
    {
        if (! zone.allocate_samples (channelsToKeep, (int) claimedFrames, false))
            return tooLong;
    }
    catch (const std::bad_alloc&)
    {
        return tooLong;
    }

    // The same sum as bytesNeeded in readInto, recorded only once the memory exists.
    bytesAllocated = (juce::int64) (claimedFrames + 2 * Zone::numGuardSamples) * channelsToKeep * (juce::int64) sizeof (float);
    target = &zone;
    framesDecoded = 0;
    streamDamaged = false;

    const bool decoded = FLAC__stream_decoder_process_until_end_of_stream (asDecoder (decoder));
    target = nullptr;

    // Success from libFLAC is not enough: input that ends early between frames can still return
    // true, and only the frame count shows the gap.
    if (! decoded || streamDamaged || framesDecoded != claimedFrames
         || FLAC__stream_decoder_get_state (asDecoder (decoder)) != FLAC__STREAM_DECODER_END_OF_STREAM)
    {
        // A failed decode leaves no partly filled zone behind, and the byte count returns to 0
        // with it.
        zone.free_samples();
        bytesAllocated = 0;
        return incomplete;
    }

    return juce::Result::ok();
}
