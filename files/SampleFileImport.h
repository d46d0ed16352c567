#pragma once

#include "engine/records/Zone.h"
#include "files/FileLimits.h"

#include <juce_audio_formats/juce_audio_formats.h>

/*  Audio files into a zone's sample data, with what the file says about its
    own mapping: root key, key and velocity range, tuning, gain, loop and slice
    points; without that, the root key and a velocity range come from the
    file's name ("Piano_C4_64_127").

    Every reader decodes into a buffer of its own and gives it to the zone only
    after the whole read succeeded, so a failure leaves the zone as it was. None
    suspends processing or logs: the callers do (they run where the render
    cannot read the zone at the same time).

    Error texts: "Cannot read sample file", "Cannot read sample stream", "No
    channels in sample file", "No sample data in sample file", "Sample file too
    long" (more frames or memory than a zone may take), "Sample file incomplete
    or damaged" (a chunk or FLAC stream holds less than its header claims, an
    Ogg Vorbis stream is cut or lacks a page) and,
    for raw files, "Cannot read from file !".
*/
namespace sampleimport
{
    /** The name part of a path: after the last separator ('/' or '\'), up to the
        last dot when it comes later. Used for zone and program names. */
    juce::String fileNameOfPath (const juce::String& path);

    /** The extension of a path from its last dot on (dot included), when that dot
        comes after the last separator; otherwise empty. */
    juce::String extensionOfPath (const juce::String& path);

    /** True when the path's extension ends in "raw", in any letter case: such a
        file that no audio format reads is read as raw samples. */
    bool isRawPath (const juce::String& path);

    /** Decodes the stream into the zone: at most two channels (the first two), the
        frames first..last of the file (inclusive; a negative first is the first
        frame, a negative last the last), the file's rate (limited to 20 ..
        192000). Always sets the root key and velocity range: from the file's
        mapping when readMetadata is set and the file has one, else from the name
        (48 and 0..127 when it names no key). With readMetadata it also takes the
        key range, fine tune, gain, loop (frames counted from first) and slice
        points. Loop and slices are then kept inside the new length and the slices
        in order; every other field keeps its value. */
    juce::String readSampleStream (Zone& zone, std::unique_ptr<juce::InputStream> stream, int first, int last,
                                   bool readMetadata, const juce::String& name, juce::AudioFormatManager& formats);

    /** Picks the audio format by the path's extension, then readSampleStream with
        the file's name without extension. Only regular files are read. */
    juce::String loadSampleFile (Zone& zone, const juce::String& path, int first, int last,
                                 bool readMetadata, juce::AudioFormatManager& formats);

    /** A read sample before any zone has it: its frames (first..last of the file)
        and rate, what the file says about its mapping, and the name a root key
        may come from. Several zones can be given one read. */
    struct DecodedSample
    {
        Zone samples;
        juce::StringPairArray metadata;
        int first = 0;
        juce::String name;

        /** The memory its frames take in a zone. */
        juce::int64 getBytes() const noexcept;
    };

    /** The reading half of readSampleStream, with its errors. With a budget, the
        frames may take at most what is left of it, and a successful read takes
        them from it. */
    juce::String decodeSampleStream (DecodedSample& out, std::unique_ptr<juce::InputStream> stream, int first, int last,
                                     const juce::String& name, juce::AudioFormatManager& formats,
                                     filelimits::LoadBudget* budget = nullptr);

    /** The reading half of loadSampleFile, with its errors and the budget of decodeSampleStream. */
    juce::String decodeSampleFile (DecodedSample& out, const juce::String& path, int first, int last,
                                   juce::AudioFormatManager& formats, filelimits::LoadBudget* budget = nullptr);

    /** The other half: the zone takes the frames (the decoded sample is left
        without them) and what the file says, as readSampleStream describes. */
    void takeDecodedSample (Zone& zone, DecodedSample& decoded, bool readMetadata);

    /** The same with a copy of the frames; false, the zone unchanged, when memory ran out. */
    bool copyDecodedSample (Zone& zone, const DecodedSample& decoded, bool readMetadata);

    /** The whole file as headerless little-endian signed 16-bit samples into one
        channel (an odd last byte is ignored); the rate and every other field keep
        their values. */
    juce::String loadRawSampleFile (Zone& zone, const juce::String& path);

    /** The root key named by a file name's tokens (split at '_', '-' and ' '),
        with the two numbers after that token as the velocity range when both are
        0..127; -1 for what the name does not give. */
    struct NameMapping { int rootKey = -1, lowVelocity = -1, highVelocity = -1; };
    NameMapping mappingFromName (const juce::String& name);
}
