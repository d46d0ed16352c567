#pragma once

#include "engine/records/Zone.h"

#include <juce_core/juce_core.h>

/*  A decoder of sample data from outside (FLAC, Ogg Vorbis) that refuses a
    stream unless it really holds what it claims, instead of padding what is
    missing with zeros, and bounds the claim before allocating it.
*/
class SampleDecoder
{
public:
    virtual ~SampleDecoder() = default;

    /** Reads at most two channels (the first two) of every frame into the zone.
        sizeInBytes bounds the frames the stream may claim; maxBytesToAllocate
        bounds the zone's buffers. The zone's rate becomes the stream's when
        takeRate is set (limited to 20 .. 192000). The errors are those of the
        sample readers: "Cannot read sample data", "No channels found in sample
        data", "No samples found in sample data", "Sample data too long" and
        "Sample data incomplete or damaged". */
    virtual juce::Result readInto (Zone& zone, juce::int64 sizeInBytes, juce::int64 maxBytesToAllocate, bool takeRate) = 0;

    /** The bytes readInto allocated for the zone's buffers (0 before or on failure). */
    juce::int64 getBytesAllocated() const noexcept    { return bytesAllocated; }

protected:
    juce::int64 bytesAllocated = 0;
};

/** The failures every decoder reports alike. */
namespace sampledecodefailures
{
    inline const juce::Result cannotRead = juce::Result::fail ("Cannot read sample data");
    inline const juce::Result tooLong    = juce::Result::fail ("Sample data too long");
    inline const juce::Result incomplete = juce::Result::fail ("Sample data incomplete or damaged");
}
