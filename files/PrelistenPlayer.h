#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

/*  The file browser's preview: plays one audio file, from its start, into the
    render.

    A read-ahead thread ("__ZornaPreloadThread__") decodes the file into a ring
    of two channels, at the host's rate (resampled when the file's rate
    differs); the render takes the decoded frames from the ring without waiting,
    allocating or touching a file. The ring is handed over through an atomic
    pointer: start and stop swap it and wait until the render has left the old
    one before they free it, so the render never takes a lock.

    start, stop and prepare: any thread but the audio thread (they are
    serialised among themselves). addNextBlock: the audio thread only.
*/
class PrelistenPlayer
{
public:
    PrelistenPlayer();
    ~PrelistenPlayer();

    /** The host's rate and block size; a preview started later plays at that rate
        and reads at least 20 blocks ahead. */
    void prepare (double sampleRate, int blockSize);

    /** Replaces what plays by the file; the first part is decoded before this
        returns, so the next block already hears it. A file that no format reads
        changes nothing and returns false. */
    bool start (const juce::File& file, juce::AudioFormatManager& formats);

    /** Stops what plays and the read-ahead thread (once it has finished the read
        it is in). Nothing happens when nothing plays. */
    void stop();

    /** True from start until stop, also after the file's end. */
    bool hasPreview() const noexcept                    { return live.load() != nullptr; }

    /** True while the read-ahead thread runs. */
    bool isReadAheadRunning() const                     { return readAhead.isThreadRunning(); }

    /** Adds the next numSamples frames of the preview, times gain, to the two
        channels (silence where the ring ran dry or the file ended). Audio thread. */
    void addNextBlock (float* left, float* right, int numSamples, float gain) noexcept;

private:
    class Stream;

    /** Makes next the stream the render reads and frees the old one. */
    void replaceStream (std::unique_ptr<Stream> next);

    juce::CriticalSection startStopLock;
    juce::TimeSliceThread readAhead { "__ZornaPreloadThread__" };
    std::unique_ptr<Stream> owned;
    std::atomic<Stream*> live { nullptr };
    std::atomic<bool> renderInside { false };
    double hostRate = 0.0;
    int hostBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE (PrelistenPlayer)
};
