#pragma once

/** Quantises both channels of the main bus to a grid of 1 to 16 bits. */
class BitReducer
{
public:
    /** The bit depth a normalised amount setting gives: trunc(15 x amount + 1), 1..16. */
    static int bitsForAmount (float amount) noexcept;

    /** Quantises both channels in place; bits are limited to 1..16. */
    void process (float* left, float* right, int numSamples, int bits) noexcept;

    int getBits() const noexcept    { return bits; }
    float getStep() const noexcept  { return step; }

private:
    float quantise (float x) const noexcept;
    void quantiseFour (float* samples) const noexcept;

    float step = 0.0f;
    int bits = 0;
};

//==============================================================================
/**
    Drives both channels into a rational soft clipper, colours the result with two
    short feed-forward taps, smooths it with a four-stage low-pass and removes the
    lowest frequencies with a one-pole high-pass.
*/
class SoftSaturation
{
public:
    /** Processes both channels in place.
        @param drive       the normalised drive setting (clamped to 0..1)
        @param sampleRate  the host sample rate
    */
    void process (float* left, float* right, int numSamples, float drive, float sampleRate) noexcept;

    /** Clears the history and both channels' filter states. */
    void clear() noexcept;

    float getInputGain() const noexcept         { return inputGain; }
    float getCompensation() const noexcept      { return compensation; }
    float getSmoothingCoefficient() const noexcept { return a; }
    float getHighPassCoefficient() const noexcept  { return b; }
    int getTap1() const noexcept                { return tap1; }
    int getTap2() const noexcept                { return tap2; }

private:
    static constexpr int historySize = 1024;
    static constexpr int historyUsed = 1000;

    struct ChannelState
    {
        float y1 = 0.0f, y2 = 0.0f, y3 = 0.0f, y4 = 0.0f, h = 0.0f;
        bool silentInput = true;    // the filters received only zeros in this block

        void clear() noexcept  { y1 = y2 = y3 = y4 = h = 0.0f; }
        bool isFinite() const noexcept;
    };

    static constexpr int maxChunk = 64;

    void processChunk (float* left, float* right, int numSamples, float K) noexcept;
    void updateDrive (float drive) noexcept;
    void updateRate (float sampleRate) noexcept;

    float driveKey = 0.0f;
    bool hasDrive = false;
    float rate = 0.0f;          // 0 until the first call, so any real rate designs the filters
    float inputGain = 1.0f;
    float compensation = 1.0f;
    float a = 0.0f;
    float b = 0.0f;
    ChannelState leftState, rightState;
    float history[2][historySize] {};
    int position = 0;
    int tap1 = 0, tap2 = 0;
};
