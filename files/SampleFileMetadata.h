#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/*  What a WAV (RIFF or RF64) or AIFF/AIFC file says about its own mapping:
    the sampler chunks "smpl", "inst" and "cue " of a WAV, "INST" and "MARK" of
    an AIFF, read by walking the chunks here.

    The framework's AIFF reader gives loops only as marker identifiers, never as
    positions, and its WAV reader allocates a metadata chunk at whatever size
    the chunk claims; so both containers are parsed here, every read checked
    against the chunk and the stream: a chunk that claims more than the stream
    holds makes the file incomplete, and records that do not fit inside their
    chunk are not read.

    Plain value type; the parse reads the stream on the caller's thread.
*/
class SampleFileMetadata
{
public:
    enum class Container { none, wave, aiff };

    /** The instrument chunk: "inst" of a WAV, "INST" of an AIFF. */
    struct Instrument
    {
        int rootKey = 60;
        int detune = 0;             // cents
        int gain = 0;               // dB
        int lowNote = 0, highNote = 127;
        int lowVelocity = 1, highVelocity = 127;
    };

    /** A loop in frames of the file. The end is what the file stores: a WAV's
        "smpl" end as written, an AIFF's end marker position. */
    struct Loop
    {
        int type = 0;               // WAV: 0 forward, 1 alternating, 2 backward; AIFF: 1 forward, 2 forward-backward
        juce::int64 start = 0;
        juce::int64 end = 0;
        juce::int64 playCount = 0;  // WAV only; 0 is endless
    };

    /** A cue point (WAV) or marker (AIFF) position in frames of the file. */
    struct Cue
    {
        juce::int64 identifier = 0;
        juce::int64 offset = 0;
    };

    /** Parses the stream from its start and leaves it at position 0. A stream that
        is neither a WAV nor an AIFF gives Container::none and nothing else. */
    static SampleFileMetadata read (juce::InputStream& stream);

    /** The same for a file; a file that cannot be opened gives Container::none. */
    static SampleFileMetadata read (const juce::File& file);

    /** The values under the names the framework's readers use: "MidiUnityNote",
        "MidiPitchFraction", "Detune", "Gain", "LowNote", "HighNote",
        "LowVelocity", "HighVelocity", "NumSampleLoops", "Loop<i>Type",
        "Loop<i>Start", "Loop<i>End", "Loop<i>PlayCount", "NumCuePoints",
        "Cue<i>Identifier", "Cue<i>Offset" (i from 0). Only what the file holds
        is present; an AIFF's loops count only those that play and whose markers
        exist. */
    juce::StringPairArray toMetadataValues() const;

    Container container = Container::none;

    /** False when a chunk claims more bytes than the stream holds after it. */
    bool complete = true;

    /** The root key of whichever chunk came first ("smpl" or "inst"), -1 for none. */
    int rootKey = -1;
    juce::int64 pitchFraction = 0;

    bool hasSamplerChunk = false;   // "smpl", or an AIFF "INST"
    bool hasInstrument = false;
    Instrument instrument;
    std::vector<Loop> loops;
    std::vector<Cue> cues;

    /** Loops and cues beyond these are ignored: a file claiming more is damaged. */
    static constexpr int maxLoops = 256;
    static constexpr int maxCues = 4096;
};
