#pragma once

// Writes WAV and AIFF/AIFC files byte by byte, with the sampler chunks a test
// asks for ("smpl", "inst", "cue " of a WAV; "INST" and "MARK" of an AIFF), at
// 8, 16, 24 and 32 bits and as 32-bit float, and damaged on request (cut short,
// chunks that claim more than they hold). Written independently of the readers
// under test, from the container layouts themselves.

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace samplefiles
{
    enum class Encoding { pcm8, pcm16, pcm24, pcm32, float32 };

    int bitsOf (Encoding e) noexcept;

    struct Loop
    {
        juce::uint32 start = 0, end = 0;
        juce::uint32 type = 0;          // WAV loop type; AIFF play mode is 1 (forward) when 0 is given
    };

    struct Instrument
    {
        int rootKey = 60, detune = 0, gain = 0;
        int lowNote = 0, highNote = 127, lowVelocity = 1, highVelocity = 127;
    };

    struct Recipe
    {
        int channels = 1;
        int frames = 1000;
        int sampleRate = 44100;
        Encoding encoding = Encoding::pcm16;

        std::optional<int> smplRootKey;         // WAV: writes a "smpl" chunk (also when only loops are given)
        std::vector<Loop> loops;                // WAV "smpl" loops; AIFF: the first is the sustain loop
        std::optional<Instrument> instrument;   // WAV "inst", AIFF "INST"
        std::vector<juce::uint32> cues;         // WAV "cue " points; AIFF markers after the loop's two

        bool metadataAfterData = false;
        juce::int64 cutBytes = 0;               // bytes cut off the end of the finished file
        std::optional<juce::uint32> smplClaimedLoops;  // a loop count the "smpl" chunk does not hold
        std::optional<juce::uint32> smplClaimedSize;   // a chunk size beyond what is written
    };

    /** The integer of frame i of channel ch at the bit depth: covers the whole range,
        frame 0 the lowest value, frame 1 the highest. */
    juce::int64 integerSample (int bits, int ch, int i) noexcept;

    /** What a reader must give for frame i of channel ch, as the framework
        converts: an N-bit integer s gives s / 2^(N-1); floats are kept. */
    float expectedSample (Encoding e, int ch, int i) noexcept;

    juce::MemoryBlock makeWav (const Recipe& recipe);
    juce::MemoryBlock makeAiff (const Recipe& recipe);

    /** An Ogg Vorbis stream written by the framework's writer (quality 5): a tone
        of a different pitch in each channel, with some noise. */
    juce::MemoryBlock makeOggVorbis (int channels, int frames, int sampleRate = 44100);

    /** The pages of an Ogg stream, in order: where each ends, and its granule
        position (0 on the header pages). Read from the page headers alone. */
    struct OggPage { size_t end = 0; juce::int64 granule = 0; };
    std::vector<OggPage> oggPagesOf (const juce::MemoryBlock& ogg);

    /** An Ogg Vorbis stream damaged in the ways a file or entry is: cut in half,
        cut to its header pages, without its last page, without a page from the
        middle, and with a byte changed inside an audio page. */
    struct DamagedData { juce::String what; juce::MemoryBlock bytes; };
    std::vector<DamagedData> damagedOggVorbis (const juce::MemoryBlock& ogg);

    /** An archive as the state's reader takes it: the XML text stored as
        "bank.xml", and an entry of that name whose data is the prefix followed
        by zeros up to inflatedSize bytes (a whole number of MiB), deflated, its
        sizes and checksum honest. Made without ever holding the inflated data:
        a gigabyte takes about a megabyte. */
    juce::MemoryBlock makeInflatingArchive (const juce::String& bankXml, const juce::String& entryName,
                                            const juce::MemoryBlock& prefix, juce::int64 inflatedSize);

    /** Writes the bytes to the file (replacing it) and returns it. */
    juce::File writeFile (const juce::File& file, const juce::MemoryBlock& bytes);
}
