#pragma once

/** A voice's multimode filter: a state-variable filter with a saturating first
    integrator and an optional drive stage, two channels, double precision.

    design() caches its inputs and recomputes the coefficients only when one of
    them changes, so it can be called every sample.
*/
class VoiceFilter
{
public:
    enum Type { off = 0, lowPass = 1, highPass = 2, bandPass1 = 3, bandPass2 = 4, notch = 5, peak = 6 };

    VoiceFilter() noexcept = default;

    void design (int type, double cutoffHz, double rate, double resonance, double drive, bool compensate) noexcept;

    /** One sample of one channel (0 left, 1 right), rounded to single precision. */
    float process (float x, int channel) noexcept;

    /** Zeroes the four integrator states. */
    void reset() noexcept;

    /** True when both channels hold the same state: fed the same input, they
        give the same output, so one channel can stand for both. */
    bool channelsMatch() const noexcept
    {
        return integrator1[0] == integrator1[1] && integrator2[0] == integrator2[1];
    }

    /** Gives the right channel the left one's state. */
    void copyLeftToRight() noexcept
    {
        integrator1[1] = integrator1[0];
        integrator2[1] = integrator2[0];
    }

    /** True when every state is a finite number. */
    bool hasFiniteState() const noexcept;

    /** The drive curve: grows like 0.596227 x near 0 and tends to +-1. */
    static double driveCurve (double x) noexcept;

    int type = lowPass;
    double cutoff = 0.0, rate = 0.0, resonance = 0.0, drive = 0.0;
    bool compensate = false;
    double g = 0.0, a1 = 0.0, k = 0.0, gain = 0.0;
    double lowPassWeight = 0.0, bandPassWeight = 0.0, highPassWeight = 0.0;
    double integrator1[2] = { 0.0, 0.0 };
    double integrator2[2] = { 0.0, 0.0 };
    double driveCache = 0.0;
    double driveGain = 1.0;
    double outputGain = 1.0;

private:
    bool designed = false;
};
