#pragma once

#include "files/FileLimits.h"
#include "files/SampleFileImport.h"

#include <map>
#include <memory>

/*  The samples one import script loads into zones.

    Program files often name one sample in many regions, so each file is read
    once an import: later loads of the same frames copy that read (the file's
    size and time belong to the key, so a file rewritten meanwhile is read
    again). Reads are kept while they are small; a large one is read each time.

    Everything the import's loads give to zones counts against the memory one
    load may take (filelimits), so that a program naming a sample a hundred
    thousand times is refused with an error instead of filling the host's
    memory. clear() starts the next import afresh.
*/
class ImportSamples
{
public:
    /** bound: the bytes of sample memory one import may give to zones. */
    explicit ImportSamples (juce::int64 bound = filelimits::getSampleMemoryAllowance());

    /** load_sample: the file's frames first..last (both inclusive, negative last:
        the end) with what the file says, read or copied; the loader's error texts,
        or the import's bound. */
    juce::String loadFile (Zone& zone, const juce::File& file, int first, int last, juce::AudioFormatManager& formats);

    /** load_sample_buffer: audio data that names no file, read every time. */
    juce::String loadStream (Zone& zone, std::unique_ptr<juce::InputStream> stream, int first, int last,
                             juce::AudioFormatManager& formats);

    /** Frames a script writes itself take this memory from the bound: the
        bound's error text when they do not fit (nothing is taken then), else empty. */
    juce::String takeBytes (juce::int64 bytes);

    /** Forgets every read and gives the whole bound back. */
    void clear() noexcept;

    /** The text an import gets when its samples would pass the bound. */
    juce::String getBoundError() const;

private:
    struct Read
    {
        int first = 0, last = 0;
        juce::int64 size = 0, modified = 0;
        sampleimport::DecodedSample sample;
    };

    juce::String decode (sampleimport::DecodedSample& out, const juce::String& path, int first, int last,
                         juce::AudioFormatManager& formats);
    juce::String give (Zone& zone, const sampleimport::DecodedSample& sample);

    static constexpr juce::int64 maxKeptBytes = (juce::int64) 64 << 20;

    const juce::int64 bound;
    filelimits::LoadBudget budget;
    std::multimap<juce::String, std::unique_ptr<Read>> reads;   // by full path
    juce::int64 keptBytes = 0;
};
