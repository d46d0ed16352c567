/*
 * Turns a voice's filter settings into coefficients and runs samples through them, one channel at
 * a time. Until design() has run, the coefficients are zero and process() gives silence. Both
 * channels share one set of coefficients, while each keeps its own two integrator states. A new
 * design leaves those states alone, so settings can change while sound passes.
 */
#include "engine/voices/VoiceFilter.h"
#include "tarn/TarnMath.h"

#include <cmath>

double VoiceFilter::driveCurve (double x) noexcept
{
    const double a = std::abs (0.596227 * x);
    const double y = (x * x + a) / (x * x + 2.0 * a + 1.0);
    // NaN fails both comparisons and gives 0.
    return x > 0.0 ? y : (x < 0.0 ? -y : 0.0);
}

void VoiceFilter::design (int newType, double cutoffHz, double newRate, double newResonance,
                          double newDrive, bool newCompensate) noexcept
{
    if (designed && newType == type && cutoffHz == cutoff && newRate == rate
         && newResonance == resonance && newDrive == drive && newCompensate == compensate)
        return;

    // Settings are cached as passed, before the limits below, so repeating an out-of-range request
    // still matches.
    designed = true;
    type = newType;
    cutoff = cutoffHz;
    rate = newRate;
    resonance = newResonance;
    drive = newDrive;
    compensate = newCompensate;

    if (newDrive != driveCache)
    {
        driveCache = newDrive;

        if (newDrive > 0.0)
        {
            // At drive 1, t is 25 and d about 0.976, making outputGain about 0.256: a sample of 1
            // leaves process() at 4^-1 = 0.25.
            const double t = (newDrive * 0.5 * 10.0) * (newDrive * 0.5 * 10.0);
            const double d = driveCurve (t);
            driveGain = t;
            outputGain = d > 0.0 ? std::pow (4.0, -newDrive) / d : 1.0;
        }
        else
        {
            driveGain = 1.0;
            outputGain = 1.0;
        }
    }

    if (! (newRate > 0.0))
        newRate = 44100.0;

    // At 44100 Hz the upper limit is 18000 Hz, short of half the rate, where the tangent below has
    // its pole.
    double fc = cutoffHz < 20.0 ? 20.0 : std::fmin (cutoffHz, newRate * 0.5 / 1.225);

    if (! (fc >= 20.0))    // NaN
        fc = 20.0;

    g = std::tan (fc * tarn::pi / newRate);
    lowPassWeight = bandPassWeight = highPassWeight = 0.0;

    switch (newType)
    {
        case peak:
        {
            const double q = 1.0 + newResonance * newResonance * 127.0;
            k = 1.0 / q;
            lowPassWeight = bandPassWeight = highPassWeight = 1.0;
            gain = newCompensate ? 1.0 / (1.0 + (q - 1.0) * 0.03125) : 1.0;
            break;
        }

        case notch:
        {
            // b falls from 16 to 0.075 as resonance goes from 0 to 1, so k rises and the notch
            // widens.
            const double b = (1.0 - newResonance) * (1.0 - newResonance) * 15.925 + 0.075;
            k = 1.0 / b;
            lowPassWeight = highPassWeight = 1.0;
            gain = 1.0;
            break;
        }

        case bandPass2:
        {
            const double b = (1.0 - newResonance) * (1.0 - newResonance) * 15.925 + 0.075;
            const double g2 = std::tan (fc * std::exp2 (-b * 0.5) * tarn::pi / newRate);
            const double v = g2 / g;
            // Equals (1 - v * v) / v, so v = 0.5 gives k = 1.5. Weighting the band by k as well
            // holds its centre at unity gain for small signals.
            k = 2.0 * std::sqrt ((1.0 - v * v) * (1.0 - v * v) / (4.0 * v * v));
            bandPassWeight = k;
            gain = 1.0;
            break;
        }

        // Also takes off and unknown types, which become low pass.
        default:
        {
            const double q = newResonance * newResonance * 63.65 + 0.35;
            k = 1.0 / q;

            if (newType == highPass)        highPassWeight = 1.0;
            else if (newType == bandPass1)  bandPassWeight = 1.0;
            else                            lowPassWeight = 1.0;

            const double compensation = 1.0 / (1.0 + (q - 0.7) * 0.03125);
            gain = newCompensate ? (newType == bandPass1 ? 2.0 * compensation : compensation) : 1.0;
            break;
        }
    }

    a1 = 1.0 / (1.0 + g * k + g * g);
}

float VoiceFilter::process (float input, int channel) noexcept
{
    double& s1 = integrator1[channel];
    double& s2 = integrator2[channel];
    const double x = (double) input;

    // Solves the feedback loop from the old states, so it must precede their updates.
    // FilterLanes::process repeats these steps in this order and must change with them.
    const double hp = tarn::flush ((x - k * s1 - g * s1 - s2) * a1);
    const double bp = tarn::flush (g * hp + s1);

    // Rational saturation: close to bp for small values, tends to +-8.
    const double a = std::abs (bp) / 4.0;
    const double p = ((a + 6.0) * a + 12.0) * a + 24.0;
    // A bp of 4 gives about 3.78.
    const double sat = 2.0 * bp * p / (p * a + 48.0);

    s1 = g * hp + sat;
    const double lp = tarn::flush (g * bp + s2);
    s2 = g * sat + lp;

    double y = (bp * bandPassWeight + lp * lowPassWeight + hp * highPassWeight) * gain;

    if (driveCache > 0.0)
        y = driveCurve (y * driveGain) * outputGain;

    return (float) y;
}

void VoiceFilter::reset() noexcept
{
    integrator1[0] = integrator1[1] = 0.0;
    integrator2[0] = integrator2[1] = 0.0;
}

bool VoiceFilter::hasFiniteState() const noexcept
{
    // A non-finite state feeds back into later samples until the states are replaced, as reset()
    // does.
    return std::isfinite (integrator1[0]) && std::isfinite (integrator1[1])
        && std::isfinite (integrator2[0]) && std::isfinite (integrator2[1]);
}
