#include "files/PrelistenPlayer.h"
#include "platform/Platform.h"

#include <cmath>

namespace
{
    constexpr int minimumRingFrames = 65536;
    constexpr int chunkFrames = 4096;
}

/** One previewed file: its decoder on the read-ahead thread and the ring the
    render reads. Only the read-ahead thread (or start, before the render can
    see it) writes the ring; only the render reads it. */
class PrelistenPlayer::Stream final : public juce::TimeSliceClient
{
public:
    Stream (std::unique_ptr<juce::AudioFormatReader> reader, double hostRate, int ringFrames)
        : fifo (ringFrames), ring (2, ringFrames), chunk (2, chunkFrames)
    {
        const double fileRate = reader->sampleRate;
        const auto length = reader->lengthInSamples;
        fileSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
        source = fileSource.get();

        // The file plays at its own pitch: resampled to the host's rate when they differ.
        if (hostRate > 0.0 && fileRate > 0.0 && std::abs (hostRate - fileRate) > 1.0e-6)
        {
            resampler = std::make_unique<juce::ResamplingAudioSource> (fileSource.get(), false, 2);
            resampler->setResamplingRatio (fileRate / hostRate);
            source = resampler.get();
            framesToProduce = (juce::int64) std::ceil ((double) length * hostRate / fileRate);
        }
        else
        {
            framesToProduce = length;
        }

        source->prepareToPlay (chunkFrames, hostRate > 0.0 ? hostRate : fileRate);
    }

    ~Stream() override
    {
        source->releaseResources();
    }

    /** Decodes into the ring until it is full or the file ends. */
    void fill()
    {
        while (produced < framesToProduce)
        {
            const int count = (int) juce::jmin ((juce::int64) juce::jmin (chunkFrames, fifo.getFreeSpace()),
                                                framesToProduce - produced);

            if (count <= 0)
                return;

            const juce::AudioSourceChannelInfo info (&chunk, 0, count);
            source->getNextAudioBlock (info);

            const auto scope = fifo.write (count);

            for (int ch = 0; ch < 2; ++ch)
            {
                if (scope.blockSize1 > 0)
                    ring.copyFrom (ch, scope.startIndex1, chunk, ch, 0, scope.blockSize1);

                if (scope.blockSize2 > 0)
                    ring.copyFrom (ch, scope.startIndex2, chunk, ch, scope.blockSize1, scope.blockSize2);
            }

            produced += count;
        }
    }

    int useTimeSlice() override
    {
        fill();
        return produced >= framesToProduce ? 200 : 5;
    }

    void addTo (float* left, float* right, int numSamples, float gain) noexcept
    {
        const auto scope = fifo.read (juce::jmin (numSamples, fifo.getNumReady()));
        float* out[2] = { left, right };

        for (int ch = 0; ch < 2; ++ch)
        {
            if (scope.blockSize1 > 0)
                juce::FloatVectorOperations::addWithMultiply (out[ch], ring.getReadPointer (ch, scope.startIndex1), gain, scope.blockSize1);

            if (scope.blockSize2 > 0)
                juce::FloatVectorOperations::addWithMultiply (out[ch] + scope.blockSize1, ring.getReadPointer (ch, scope.startIndex2), gain, scope.blockSize2);
        }
    }

private:
    juce::AbstractFifo fifo;
    juce::AudioBuffer<float> ring, chunk;
    std::unique_ptr<juce::AudioFormatReaderSource> fileSource;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    juce::AudioSource* source = nullptr;
    juce::int64 framesToProduce = 0;
    juce::int64 produced = 0;
};

//==============================================================================
PrelistenPlayer::PrelistenPlayer() = default;

PrelistenPlayer::~PrelistenPlayer()
{
    stop();
}

void PrelistenPlayer::prepare (double sampleRate, int blockSize)
{
    const juce::ScopedLock sl (startStopLock);
    hostRate = sampleRate;
    hostBlockSize = blockSize;
}

bool PrelistenPlayer::start (const juce::File& file, juce::AudioFormatManager& formats)
{
    // A pipe clicked in the browser would hold the message thread waiting for a writer.
    if (! platform::isRegularFile (file))
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < 0)
        return false;

    const juce::ScopedLock sl (startStopLock);
    const int ringFrames = juce::jmax (minimumRingFrames, 20 * hostBlockSize);
    auto next = std::make_unique<Stream> (std::move (reader), hostRate, ringFrames);
    next->fill();

    // The old stream leaves the thread first, so it is never read while it goes.
    replaceStream (std::move (next));

    if (! readAhead.isThreadRunning())
        readAhead.startThread();

    readAhead.addTimeSliceClient (owned.get());
    return true;
}

void PrelistenPlayer::stop()
{
    const juce::ScopedLock sl (startStopLock);

    if (owned == nullptr)
        return;

    replaceStream (nullptr);

    // Idle now: the stop waits for nothing but the thread's own exit.
    readAhead.stopThread (4000);
}

void PrelistenPlayer::replaceStream (std::unique_ptr<Stream> next)
{
    if (owned != nullptr)
        readAhead.removeTimeSliceClient (owned.get());

    live.store (next.get());

    // The render may still be reading the old stream in the block it is in.
    while (renderInside.load())
        juce::Thread::yield();

    owned = std::move (next);
}

void PrelistenPlayer::addNextBlock (float* left, float* right, int numSamples, float gain) noexcept
{
    renderInside.store (true);

    if (auto* stream = live.load())
        stream->addTo (left, right, numSamples, gain);

    renderInside.store (false);
}
