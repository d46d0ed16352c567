#pragma once

#include <array>
#include <cstddef>

namespace tarn
{

/*  Interpolation of sample data at fractional positions, one kernel per
    playback quality:

      "Normal"   6-point, 5th-order polynomials (interpolatePolynomial)
      "High"     64-tap windowed sinc from a 4096-phase table (interpolateSincTable)
      "Extreme"  513-tap windowed sinc whose cut-off follows the playback ratio
                 (WindowedSincInterpolator, interpolateWindowedSinc)

    All kernels read the caller's samples without bounds checks; sample buffers
    carry guard samples so that reads near the ends stay inside them. None of
    them allocates, locks or blocks, so they can run per sample on the audio
    thread.
*/

//==============================================================================
constexpr int sincTablePhases = 4096;
constexpr int sincTableTaps = 64;
constexpr int sincTableFirstTap = -31;    // taps -31 .. 32 around the integer position

/** Fills the process-wide 4096 x 64 sinc table: row i holds phase a = i / 4096,
    column j + 31 the coefficient sinc (d) * cos^2 (pi d / 64) at d = a - j.
    Normally reached through buildSincTableOnce().
*/
void buildSincTable();

/** Builds the sinc table once per process; concurrent first callers wait for
    the one build. Raises std::system_error if the call-once mechanism fails.
*/
void buildSincTableOnce();

/** Row of the sinc table (row clamped to 0 .. 4095): sincTableTaps floats for
    the taps -31 .. 32.
*/
const float* getSincTableRow (int row) noexcept;

/** The table row a fraction selects: trunc (fraction * 4096), kept inside the
    table for fractions outside 0 .. 1.
*/
int getSincTableRowIndex (float fraction) noexcept;

/** "High": the 64-tap table kernel at index + fraction, reading
    samples[index - 31] .. samples[index + 32]. The table must have been built.
*/
float interpolateSincTable (int index, float fraction, const float* samples) noexcept;

/** "High" for a run of reads: out[j] = interpolateSincTable (index[j],
    fraction[j], samples) for j < count, the same values, sharing the work of
    reads that lie close together.
*/
void interpolateSincTableRun (const int* index, const float* fraction, const float* samples,
                              float* out, int count) noexcept;

//==============================================================================
constexpr int windowedSincHalfWidth = 256;
constexpr int windowedSincTaps = 2 * windowedSincHalfWidth + 1;

/** "Extreme": a 513-tap Hann-windowed sinc at index + fraction, reading
    samples[index - 256] .. samples[index + 256]. For |ratio| above 1 the cut-off
    drops to 1 / |ratio| of the Nyquist frequency so that faster playback does
    not alias.

    The tap weights depend only on the fraction and the ratio, so prepare() them
    once per output sample and apply() them to each channel. The cut-off's sine
    and cosine taps are kept between calls and recomputed only when the ratio
    changes; nothing evaluates sin or cos per tap.
*/
class WindowedSincInterpolator
{
public:
    WindowedSincInterpolator() noexcept;

    /** Computes the 513 tap weights for this fraction and ratio. Repeating the
        previous fraction and ratio costs nothing.
    */
    void prepare (float fraction, float ratio) noexcept;

    /** Applies the prepared weights around samples[index]. */
    float apply (int index, const float* samples) const noexcept;

    /** prepare() followed by apply(). */
    float process (int index, float fraction, const float* samples, float ratio) noexcept
    {
        prepare (fraction, ratio);
        return apply (index, samples);
    }

    /** The weight of the tap at offset k (-256 .. 256) from the last prepare(). */
    double getWeight (int k) const noexcept        { return weights[(std::size_t) (k + windowedSincHalfWidth)]; }

private:
    void setCutoff (double newOmega) noexcept;

    double omega = -1.0;          // cut-off in radians per sample of the taps below
    float lastFraction = 0.0f, lastRatio = 0.0f;
    bool prepared = false;

    alignas (16) std::array<double, windowedSincTaps> sinTaps {};    // sin (omega k), k = -256 .. 256
    alignas (16) std::array<double, windowedSincTaps> cosTaps {};    // cos (omega k)
    alignas (16) std::array<double, windowedSincTaps> weights {};
};

/** "Extreme" as a single call (uses a WindowedSincInterpolator on the stack;
    prefer a kept instance when calling per sample).
*/
float interpolateWindowedSinc (int index, float fraction, const float* samples, float ratio) noexcept;

/** The same kernel evaluated tap by tap with a sine and a cosine per tap, in
    the original order of operations. Tens of times slower: a reference
    for checks and measurements, not for the audio path.
*/
float interpolateWindowedSincDirect (int index, float fraction, const float* samples, float ratio) noexcept;

//==============================================================================
#if defined (__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"    // vector instances are always inlined
#endif

namespace detail
{
    /** The "Normal" polynomials on six points and a fraction. A template so
        that one formula serves both the scalar read and the several-at-once
        run below: each lane does the same IEEE operations in the same order. */
    template <typename Real>
   #if defined (__GNUC__)
    __attribute__ ((always_inline))
   #endif
    inline Real polynomialKernel (int oversampling, Real ym2, Real ym1, Real y0, Real y1, Real y2, Real y3,
                                  Real fraction) noexcept
    {
        if (oversampling == 2 || oversampling == 4)
        {
            const Real z = fraction - 0.5;
            const Real e1 = y0 + y1, e2 = ym1 + y2, e3 = ym2 + y3;
            const Real o1 = y1 - y0, o2 = y2 - ym1, o3 = y3 - ym2;
            Real c0, c1, c2, c3, c4, c5;

            if (oversampling == 2)
            {
                c0 = 0.40513396007145713 * e1 + 0.09251794438424393 * e2 + 0.0023480660357067 * e3;
                c1 = 0.2834280633890669 * o1 + 0.217032770240549 * o2 + 0.01309294748731515 * o3;
                c2 = -0.19133768254035194 * e1 + 0.16187844487943592 * e2 + 0.02946017143111912 * e3;
                c3 = -0.16471626190554542 * o1 - 0.00154547203542499 * o2 + 0.03399271444851909 * o3;
                c4 = 0.03845798729588149 * e1 - 0.05712936104242644 * e2 + 0.0186675092992107 * e3;
                c5 = 0.04317950185225609 * o1 - 0.01802814255926417 * o2 + 0.00152170021558204 * o3;
            }
            else
            {
                c0 = 0.41496902959240894 * e1 + 0.08343081932889224 * e2 + 0.00160015038681571 * e3;
                c1 = 0.31625515004859783 * o1 + 0.21197848565176958 * o2 + 0.00956166668408054 * o3;
                c2 = -0.20327189654887537 * e1 + 0.1798990843224928 * e2 + 0.02337283412161328 * e3;
                c3 = -0.20209241069835732 * o1 + 0.01760734419526 * o2 + 0.02985927012435252 * o3;
                c4 = 0.0410094885876191 * e1 - 0.06147760875085254 * e2 + 0.02046802954581191 * e3;
                c5 = 0.06607747864416924 * o1 - 0.0325507921195362 * o2 + 0.00628989632244913 * o3;
            }

            return ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0;
        }

        // Reciprocals rather than divisions: this runs once per voice and sample.
        constexpr double r6 = 1.0 / 6.0, r12 = 1.0 / 12.0, r24 = 1.0 / 24.0, r120 = 1.0 / 120.0;
        const Real t = fraction;
        const Real c0 = (ym1 + y1) * (13.0 / 60.0) + (ym2 + y2) * r120 + y0 * (11.0 / 20.0);
        const Real c1 = (y1 - ym1) * (5.0 / 12.0) + (y2 - ym2) * r24;
        const Real c2 = (ym2 + y2) * r12 + (ym1 + y1) * r6 - y0 * 0.5;
        const Real c3 = (y2 - ym2) * r12 - (y1 - ym1) * r6;
        const Real c4 = (ym2 + y2) * r24 - (ym1 + y1) * r6 + y0 * 0.25;
        const Real c5 = (y3 - ym2) * r120 + (ym1 - y2) * r24 + (y1 - y0) * r12;

        return ((((c5 * t + c4) * t + c3) * t + c2) * t + c1) * t + c0;
    }
}

#if defined (__GNUC__)
 #pragma GCC diagnostic pop
#endif

/** "Normal": a 6-point, 5th-order polynomial through samples[index] ..
    samples[index + 5], interpolating between samples[index + 2] and
    samples[index + 3] at the fraction. The oversampling factor picks the
    polynomial: 2 and 4 use the ones optimised for twofold and fourfold
    oversampled input, anything else the B-spline.
*/
inline float interpolatePolynomial (int index, float fraction, const float* samples, int oversampling) noexcept
{
    const float* x = samples + index;
    return (float) detail::polynomialKernel<double> (oversampling, x[0], x[1], x[2], x[3], x[4], x[5],
                                                     (double) fraction);
}

/** "Normal" for a run of reads: out[j] = interpolatePolynomial (index[j],
    fraction[j], samples, oversampling) for j < count, the same values, several
    at a time where the CPU allows. Reads up to samples[index[j] + 7].
*/
void interpolatePolynomialRun (const int* index, const float* fraction, const float* samples,
                               int oversampling, float* out, int count) noexcept;

} // namespace tarn
