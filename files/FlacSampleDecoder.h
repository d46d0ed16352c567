#pragma once

#include "files/SampleDecoder.h"

/*  Decodes FLAC sample data from outside into a zone, and refuses it unless the
    stream really holds what its header claims.

    The framework's FLAC reader trusts the header: it reports the claimed length,
    so a caller allocates it whole, and pads with zeros whatever the stream does
    not hold. A damaged or cut entry would then load as silence and report
    success. Here the claim is bounded first (the zone limits, the densest FLAC
    the stream's size allows and the load's memory allowance), then checked by
    seeking to the last claimed frame before anything is allocated, and after
    decoding every frame must have arrived intact (no lost sync, no checksum
    error), neither fewer nor more than claimed.

    Samples convert to floats exactly as the framework's readers convert them
    (an N-bit value s gives s / 2^(N-1)), so data read by either reads the same.
*/
class FlacSampleDecoder final : public SampleDecoder
{
public:
    /** The stream stays the caller's; it must be seekable. */
    explicit FlacSampleDecoder (juce::InputStream& source);
    ~FlacSampleDecoder() override;

    juce::Result readInto (Zone& zone, juce::int64 sizeInBytes, juce::int64 maxBytesToAllocate, bool takeRate) override;

private:
    struct Callbacks;

    bool startDecoder();
    juce::Result countFrames();
    juce::Result decodeAll (Zone& zone);

    juce::InputStream& input;
    void* decoder = nullptr;

    // What the stream says and what decoding found.
    bool haveStreamInfo = false, streamDamaged = false, ignoreFrames = false, countOnly = false;
    unsigned int channels = 0, bitsPerSample = 0, sampleRate = 0;
    juce::uint64 claimedFrames = 0, framesDecoded = 0;
    Zone* target = nullptr;
    int channelsToKeep = 0;

    JUCE_DECLARE_NON_COPYABLE (FlacSampleDecoder)
};
