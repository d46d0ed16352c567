#pragma once

#include <atomic>
#include <memory>

/**
    The program's plate reverb send: low-passed inputs, two six-tap early-reflection
    lines, a pre-delay and four input diffusers feeding a two-half all-pass/delay tank
    whose halves feed each other through damping filters and a decay gain. Each output
    is the sum of seven tank taps blended with the early reflections.

    The unit is designed for 44100 Hz whatever the host rate, so at other rates every
    time and frequency scales with the rate.
*/
class ReverbUnit
{
public:
    /** The settings that setParameter() accepts. */
    enum Parameter
    {
        damping = 0,
        density,
        inputFrequency,
        decay,
        preDelay,
        size,
        outputGain,
        mix,
        earlyReflections,
        numParameters
    };

    static constexpr int lineCapacity = 96000;
    static constexpr int numLines = 15;

    /** When the lines get their storage (5.8 MB): at construction, or only when
        allocateLines() is called (by an owner that runs the unit only once it is
        switched on, so a unit never switched on costs no memory). */
    enum class Lines { now, later };

    explicit ReverbUnit (Lines = Lines::now);

    /** Gives the lines their storage, zeroed, when they have none yet. Until then
        process() gives silence. Allocates: call it from the message thread or while
        the render is not running, never from the audio thread. */
    void allocateLines();

    bool hasLines() const noexcept          { return storageBase.load (std::memory_order_acquire) != nullptr; }

    /** Stores a setting (normalised 0..1, clamped here) when it differs from the one
        stored. A new size recomputes the tank and cuts the tail off. */
    void setParameter (int kind, float value) noexcept;

    /** Silences every line and filter and recomputes the line lengths. */
    void reset() noexcept;

    /** Processes n samples; input and output may be the same buffers. */
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;

private:
    static constexpr int maxTaps = 7;

    struct Line
    {
        float* data = nullptr;
        int length = 0;
        int writeIndex = 0;
        int numTaps = 0;
        int tapOffsets[maxTaps] {};
        int tapIndices[maxTaps] {};
        float coefficient = 0.0f;
        int usedExtent = 0;     // how much of the storage may hold sound

        void setLength (int newLength) noexcept;
        void setTaps (const double* fractions, int count, double scale) noexcept;
        void rewind() noexcept;
        void clear() noexcept;
        void advance() noexcept;
        void skip (int count) noexcept;     // count samples at once, without wrapping twice
        int effectiveLength() const noexcept    { return length > 0 ? length : 1; }

        float read() const noexcept             { return data[writeIndex]; }
        void write (float v) noexcept           { data[writeIndex] = v; advance(); }
    };

    /** Four identical state-variable low-passes run side by side, one per lane:
        the two input filters and the two damping filters of the tank. Each lane
        does exactly what a filter of its own would, but the four share every
        instruction, so the long chain of each pass is paid once. */
    struct FilterQuad
    {
        typedef float Lanes __attribute__ ((vector_size (16)));

        enum Lane { inputLeft = 0, inputRight, dampingLeft, dampingRight };

        Lanes low {}, band {}, k {};

        /** Lanes inputLeft/Right take the input cutoff, dampingLeft/Right the damping one. */
        void setCutoffs (float inputCutoffHz, float dampingCutoffHz) noexcept;
        Lanes process (Lanes input) noexcept;
        void clear() noexcept                   { low = band = Lanes {}; }
    };

    enum LineIndex
    {
        diffuser1 = 0, diffuser2, diffuser3, diffuser4,
        leftAllPass1, leftAllPass2, rightAllPass1, rightAllPass2,
        preDelayLine,
        leftDelay1, leftDelay2, rightDelay1, rightDelay2,
        earlyLeft, earlyRight
    };

    /** The longest stretch is bounded so that its scratch buffers fit on the stack. */
    static constexpr int maxStretch = 64;

    /** The per-sample steps of the smoothed settings during one call. */
    struct Ramps
    {
        float inputCutoffStep, dampingCutoffStep, preDelayStep, decayStep, mixStep;
    };

    /** The samples, up to limit, before a line index wraps or a tap would read a
        slot that the stretch writes. */
    int stretchLength (int limit) const noexcept;
    void processStretch (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                         int numSamples, const Ramps&) noexcept;

    /** Points the lines into the storage once it exists; false while it does not. */
    bool bindLines() noexcept;

    void computeFixedLines() noexcept;
    void computeTankLines() noexcept;
    void clearTank() noexcept;
    void updateFilterCoefficients() noexcept;

    std::unique_ptr<float[]> storage;       // written by allocateLines() only
    std::atomic<float*> storageBase { nullptr };
    float* boundBase = nullptr;             // the storage the lines point into
    Line lines[numLines];
    FilterQuad filters;

    float sampleRate = 44100.0f;
    float sizeFactor = 1.0f;
    float settings[numParameters];

    float smoothedInputCutoff = 0.0f, smoothedDampingCutoff = 0.0f, smoothedPreDelay = 0.0f,
          smoothedDecay = 0.0f, smoothedMix = 0.0f;
    int sampleCounter = 0;
    float feedbackFromLeft = 0.0f, feedbackFromRight = 0.0f;
};
