#pragma once

/**
    One channel of the fixed tone-and-level master stage: a high shelf, a low shelf and
    a peaking band, then a leveller with fast attack and slow release, make-up gain and
    a soft knee on the peaks, so that no output sample exceeds 1.0 in magnitude.
*/
class EqualiserDynamics
{
public:
    enum BandKind
    {
        peaking = 6,
        lowShelf = 7,
        highShelf = 8
    };

    struct Band
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        double process (double x) noexcept;
        void clear() noexcept       { x1 = x2 = y1 = y2 = 0.0; }
    };

    EqualiserDynamics();

    /** Designs one biquad of the published equaliser-cookbook kind. An unknown kind
        leaves the band passing its input unchanged. */
    static void designBand (Band& band, int kind, double frequency, double sampleRate, double q, double gainDb) noexcept;

    /** Designs the three bands and the leveller for the host rate; keeps the states. */
    void prepare (double sampleRate) noexcept;

    /** Processes one channel in place. */
    void process (float* samples, int numSamples) noexcept;

    /** Processes both channels in place, each with its own stage: the same
        samples as two process() calls, with the two channels' steps side by side. */
    static void processPair (EqualiserDynamics& left, EqualiserDynamics& right, float* leftSamples,
                             float* rightSamples, int numSamples) noexcept;

    /** Clears the band memories and the leveller. */
    void reset() noexcept;

    float getLevellerGain() const noexcept      { return gain; }
    const Band& getBand (int index) const noexcept  { return bands[index]; }

private:
    template <int numChannels>
    static void processChannels (EqualiserDynamics* const* stages, float* const* samples, int numSamples) noexcept;

    static void processInLanes (EqualiserDynamics& left, EqualiserDynamics& right, float* leftSamples,
                                float* rightSamples, int numSamples) noexcept;

    float gain = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;
    Band bands[3];      // peaking 100 Hz, low shelf 1 kHz, high shelf 10 kHz
};

//==============================================================================
/** Turns the stereo image: a rotation of the (left, right) pair by up to 90 degrees
    either way. */
class StereoRotation
{
public:
    /** Sets the angle in degrees (-90..90, clamped); the cosine and sine are computed
        only when the angle changes. */
    void setAngle (double degrees) noexcept;

    void process (float* left, float* right, int numSamples) const noexcept;

    double getAngle() const noexcept    { return angle; }

private:
    // The first setting always computes, whatever its value; until then the
    // rotation leaves the pair as it is.
    double angle = -1.0;
    double cosine = 1.0;
    double negativeSine = 0.0;
    bool hasAngle = false;
};
