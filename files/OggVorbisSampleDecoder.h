#pragma once

#include "files/SampleDecoder.h"

/*  Decodes Ogg Vorbis sample data from outside into a zone, and refuses it unless
    the stream really holds all it claims.

    An Ogg stream states its length only in the position of its last page, so a
    stream cut at a page boundary claims a shorter length and reads "whole"; the
    framework's reader, for its part, pads with zeros whatever a missing or
    damaged page keeps it from decoding. Here every page is walked first: each
    must follow the one before it (no bytes skipped, no checksum error, no page
    number missing), the stream must end exactly where its last page ends, and
    every logical stream in it must close with its end-of-stream page. Only then
    is the claimed length bounded (the zone limits, the densest stream its size
    allows, the load's memory allowance) and allocated, and decoding must deliver
    exactly that many frames, without a hole.

    Samples are the decoder's floats, as the framework's reader gives them.
*/
class OggVorbisSampleDecoder final : public SampleDecoder
{
public:
    /** The stream stays the caller's; it must be seekable. */
    explicit OggVorbisSampleDecoder (juce::InputStream& source);
    ~OggVorbisSampleDecoder() override;

    /** "Cannot read sample data" also for an Ogg stream that is not Vorbis, or
        chained Vorbis streams that differ in their channels. */
    juce::Result readInto (Zone& zone, juce::int64 sizeInBytes, juce::int64 maxBytesToAllocate, bool takeRate) override;

private:
    struct Callbacks;
    struct VorbisFile;

    juce::Result checkPages();
    juce::Result decodeAll (Zone& zone, juce::int64 frames, int channelsToKeep);

    juce::InputStream& input;
    std::unique_ptr<VorbisFile> file;

    JUCE_DECLARE_NON_COPYABLE (OggVorbisSampleDecoder)
};
