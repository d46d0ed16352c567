#pragma once

#include <atomic>
#include <memory>

/** Thickens one channel into up to eight slowly detuned copies: a delay line read
    by taps whose delays drift up and down, summed with alternating polarity and
    scaled by 1 / sqrt (taps). The output replaces the input.

    prepare() sizes the line (one second) and, unless told to leave that for later,
    allocates it; allocateLine() gives a line left for later its storage (an owner
    does so only once a zone may play unison, so a bank without it costs no
    memory). configure() and process() never allocate; without a line process()
    leaves the signal as it is.
*/
class UnisonModulator
{
public:
    static constexpr int maxVoices = 8;

    UnisonModulator();

    /** When prepare() allocates the line: at once, or only at allocateLine(). */
    enum class Line { now, later };

    /** Frees a line of another length. Call it only while the render is not running. */
    void prepare (double sampleRate, int blockSize, Line = Line::now);

    /** Allocates the line, zeroed, when there is none. Never on the audio thread; the
        render may be running. */
    void allocateLine();
    bool hasLine() const noexcept           { return lineData.load (std::memory_order_acquire) != nullptr; }
    void configure (int numVoices, float driftSpeed, float detuneCents) noexcept;

    /** In place is allowed (in == out). */
    void process (const float* in, float* out, int count) noexcept;

    int getNumVoices() const noexcept       { return voices; }
    int getLineLength() const noexcept      { return lineLength; }
    float getDepth() const noexcept         { return depth; }
    float getGain() const noexcept          { return gain; }
    int getControlInterval() const noexcept { return controlInterval; }

    /** The current delay of a tap in samples (between control updates it moves
        from the previous to the current value). */
    float getTapDelay (int tap) const noexcept { return taps[tap].currentDelay; }

private:
    struct Tap
    {
        float increment = 0.0f;
        float phase = 0.0f;
        float previousDelay = 0.0f;
        float currentDelay = 0.0f;
        float depthFactor = 1.0f;
    };

    void randomise() noexcept;
    void updateControl() noexcept;
    void clearLine() noexcept;

    Tap taps[maxVoices];
    int voices = 1;
    float speed = 1.0f;
    double rate = 44100.0;
    bool firstUpdate = false;
    float detune = 10.0f;
    int controlInterval = 0;
    int sampleCounter = 0;
    int lineLength = -1;
    int writeIndex = 0;
    float gain = 1.0f;
    float intervalStep = 0.0f;
    std::unique_ptr<float[]> line;         // the storage; lineData is what the render reads
    std::atomic<float*> lineData { nullptr };
    float depth = 0.0f;

    // Set by process(); lets configure() skip clearing a line that is still silent.
    bool lineDirty = false;
};
