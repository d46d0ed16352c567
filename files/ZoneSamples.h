#pragma once

#include "engine/records/Zone.h"
#include "files/FileLimits.h"

#include <juce_audio_formats/juce_audio_formats.h>

/*  A zone's sample data as FLAC, and the reading of sample data into a zone.

    The FLAC encoder converts the zone's floats to integers itself, with the exact
    inverse of the scale the framework's readers use, so a sample read from a
    16- or 24-bit file and saved again comes back bit for bit. Data that lies on
    the 16-bit grid is written with 16 bits; anything finer (24-bit sources,
    edited or resampled data) with 24 bits, the most FLAC holds. It drives the
    FLAC library itself, with the settings of the framework's FLAC writer at
    level 5 (so the bytes are those files were always written with), straight
    into a block the caller may keep for the next zone.
*/

/** 16 when every sample of the zone is exactly a 16-bit value, else 24. */
int chooseFlacBitDepth (const Zone& zone) noexcept;

/** Encodes the zone's sample data (num_samples frames of every channel, no guard
    samples, no metadata, compression level 5) at that bit depth (16 or 24) into
    the block from its start; bytesWritten gets the length of the FLAC stream.
    The block is grown when too small, never shrunk: handing the same block in
    again writes where its pages already are. A zone without sample data writes
    nothing and succeeds. Fails when the encoder cannot be set up for the zone's
    shape and rate, or memory runs out. */
juce::Result encodeZoneFlac (const Zone& zone, int bits, juce::MemoryBlock& block, size_t& bytesWritten);

/** Encodes the zone's sample data (num_samples frames of every channel, no guard
    samples, no metadata, compression level 5) into the stream, which stays the
    caller's. A zone without sample data writes nothing and succeeds. Fails when
    the encoder cannot be set up for the zone's shape and rate or a write fails. */
juce::Result writeZoneFlac (const Zone& zone, juce::OutputStream& target);

/** The same with the bit depth chooseFlacBitDepth gave for the zone (16 or 24). */
juce::Result writeZoneFlac (const Zone& zone, juce::OutputStream& target, int bits);

/** Bytes the FLAC data of the zone at that bit depth can take at most: the samples
    as plain integers (the encoder falls back to them where prediction does not
    pay), the side channel's extra bit and the frame headers, and the stream header. */
size_t flacSizeBound (const Zone& zone, int bits) noexcept;

/** Decodes a sample stream into the zone: at most two channels (the first two),
    every frame. The zone keeps its sample rate unless takeRateFromStream is set
    (then the stream's rate, limited to 20 .. 192000). sizeInBytes bounds how
    many frames the stream may plausibly claim, and the load's budget (or, with
    none, the allowance of one load) how much memory its buffers may take; a
    successful read takes its buffers from the budget. FLAC is decoded by
    FlacSampleDecoder and must hold every frame its header claims; Ogg Vorbis by
    OggVorbisSampleDecoder, and must hold every page up to its last; a WAV or
    AIFF stream must hold every chunk it declares. Errors: "Cannot read sample data",
    "No channels found in sample data", "No samples found in sample data",
    "Sample data too long" (a claim beyond the zone limits, the stream's size or
    the memory allowed) and "Sample data incomplete or damaged". */
juce::Result readZoneSamples (Zone& zone, std::unique_ptr<juce::InputStream> stream, juce::int64 sizeInBytes,
                              juce::AudioFormatManager& formats, bool takeRateFromStream,
                              filelimits::LoadBudget* budget = nullptr);

/** How many bytes to look at before reading an embedded sample whole. */
constexpr size_t sampleStreamHeadBytes = 1 << 16;

/** The largest a sample stream that begins with these bytes can be, from what
    its header declares: a FLAC stream its metadata and its stated frames x
    channels x bytes per sample (with room for any encoder's framing), a WAV or
    AIFF stream the size of its container. Where the header states no size (Ogg
    Vorbis, a FLAC stream of unstated length, a header beyond the bytes given),
    the most a sample file may hold (filelimits::maxSampleBytes). 0 when the
    bytes start no stream any reader here takes. headSize is the number of
    bytes given: the stream's first sampleStreamHeadBytes, or all of a shorter one. */
juce::int64 maxSampleStreamBytes (const void* head, size_t headSize) noexcept;

/** Loads the sample file at the zone's path into the zone, keeping every
    setting the zone already has except the sample data and its rate, which
    come from the file; nothing is taken from the file's metadata. Errors are
    the sample loader's: "Cannot read sample file" and those of readZoneSamples. */
juce::Result readZoneSampleFile (Zone& zone, const juce::File& file, juce::AudioFormatManager& formats,
                                 filelimits::LoadBudget* budget = nullptr);
