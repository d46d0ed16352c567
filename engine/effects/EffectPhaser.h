#pragma once

/**
    One channel of the master phaser: eight first-order all-pass sections whose common
    corner is swept between 880 Hz and 4400 Hz by a sine LFO, with feedback from the
    chain's output to its input, added to the dry signal.

    The processor keeps one stage per channel; the right one runs its LFO at 0.7 times
    the rate and with less feedback, so the two channels sweep apart.
*/
class PhaserStage
{
public:
    explicit PhaserStage (bool isRightChannel = false) noexcept;

    /** Recomputes the sweep limits and the LFO increment.
        @param rateValue   the normalised rate setting (0..1, clamped)
        @param sampleRate  the host sample rate
    */
    void updateCoefficients (float rateValue, double sampleRate) noexcept;

    /** Processes one channel in place. */
    void process (float* samples, int numSamples) noexcept;

    /** Processes both channels in place, each with its own stage: the same
        samples as two process() calls, but the two sections' chains run side by
        side instead of one after the other. */
    static void processPair (PhaserStage& left, PhaserStage& right, float* leftSamples,
                             float* rightSamples, int numSamples) noexcept;

    /** Clears the section memory and the feedback; the LFO keeps its phase. */
    void reset() noexcept;

    /** The LFO rate in Hz that a normalised rate setting gives (0.0135 .. 220.5 Hz). */
    static float rateInHz (float rateValue) noexcept;

    double getLfoIncrement() const noexcept     { return increment; }
    double getLowestCorner() const noexcept     { return lowest; }
    double getHighestCorner() const noexcept    { return highest; }

private:
    template <int numChannels>
    static void processChannels (PhaserStage* const* stages, float* const* samples, int numSamples) noexcept;

    static constexpr int numSections = 8;

    bool rightChannel;
    double states[numSections] {};
    double lowest = 0.0, highest = 0.0;
    double feedback = 0.0;
    double phase = 0.0;
    double increment = 0.0;
    double depth = 1.0;
    double lastOutput = 0.0;
};
