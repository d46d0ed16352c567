#pragma once

#include <juce_core/juce_core.h>

/**
    A ring of floats whose length is a power of two, so that every index can be
    wrapped with a mask. Resized only outside the audio thread.
*/
class PowerOfTwoRing
{
public:
    /** Makes room for at least n samples and clears the ring; does nothing when n is
        the length already requested. A size of 0 frees the storage. */
    void setSize (int n);

    /** Silences the ring and rewinds the write position. */
    void clear() noexcept;

    int getLength() const noexcept            { return samples.size(); }
    int getMask() const noexcept              { return mask; }

    int mask = 0;
    int requestedLength = 0;
    juce::Array<float> samples;
    int writePosition = 0;
};

//==============================================================================
/**
    The program's stereo chorus send: two modulated delay lines read with cubic
    interpolation and fed back into themselves, swept by two sine oscillators whose
    phases differ by the stereo phase setting.
*/
class ChorusUnit
{
public:
    ChorusUnit();

    /** Sizes the rings for the host rate and restarts the oscillators.
        Allocates when the ring length changes: call it outside the audio thread. */
    void prepare (double hostSampleRate);

    /** LFO phase 0, rings silent. */
    void reset() noexcept;

    /** Re-initialises both oscillators; -1 keeps the current LFO phase, any other
        value sets it to 2 pi x phase. */
    void setLfoPhase (float phase) noexcept;

    /** Processes the send pair in place. The settings are the normalised program
        values (clamped to 0..1 here); mix is the wet share of the output. */
    void process (float* left, float* right, int numSamples,
                  float delaySetting, float rateSetting, float depthSetting,
                  float feedbackSetting, float phaseSetting, float mixSetting) noexcept;

    float getRateHz() const noexcept          { return rate; }
    float getFeedback() const noexcept        { return feedback; }
    float getDelayMs() const noexcept         { return delay; }
    int getRingLength() const noexcept        { return leftRing.getLength(); }

private:
    struct Oscillator
    {
        double w = 0.0, startPhase = 0.0, y2 = 0.0, y1 = 0.0, y0 = 0.0, coefficient = 2.0;

        void start (double phase, double increment) noexcept;
        double next() noexcept;
    };

    static constexpr int maxStretch = 64;

    void processStretch (const double* oscillator, PowerOfTwoRing&, float* samples, int numSamples, double base) noexcept;

    float sampleRate = 44100.0f;
    float rate = 0.1f;
    float stereoOffset = 0.0f;
    float depth = 1.0f;
    float feedback = 0.0f;
    float delay = 0.0f;
    float mix = 1.0f;
    double modulationScale = 256.0;
    double lfoPhase = 0.0;
    Oscillator leftOscillator, rightOscillator;
    PowerOfTwoRing leftRing, rightRing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusUnit)
};
