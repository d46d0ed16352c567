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

    /** The coefficients that move with the cutoff and resonance. */
    struct Tuning
    {
        int type = lowPass;
        double g = 0.0, k = 0.0, a1 = 0.0, gain = 0.0, bandPassWeight = 0.0;

        /** Between two designs of the same type, at fraction t (0..1). */
        static Tuning between (const Tuning& from, const Tuning& to, double t) noexcept
        {
            Tuning x = to;
            x.g = from.g + (to.g - from.g) * t;
            x.k = from.k + (to.k - from.k) * t;
            x.gain = from.gain + (to.gain - from.gain) * t;
            x.bandPassWeight = from.bandPassWeight + (to.bandPassWeight - from.bandPassWeight) * t;
            x.a1 = 1.0 / (1.0 + x.g * x.k + x.g * x.g);
            return x;
        }

        /** Worth moving towards: same type, and something differs. */
        bool canGlideTo (const Tuning& to) const noexcept
        {
            return type == to.type && (g != to.g || k != to.k || gain != to.gain || bandPassWeight != to.bandPassWeight);
        }
    };

    Tuning getTuning() const noexcept       { return { type, g, k, a1, gain, bandPassWeight }; }

    /** Takes over a tuning between two designs. The caller ends on the last
        design's own tuning, so that design()'s cache of its inputs stays true. */
    void setTuning (const Tuning& t) noexcept
    {
        g = t.g;
        k = t.k;
        a1 = t.a1;
        gain = t.gain;
        bandPassWeight = t.bandPassWeight;
    }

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
