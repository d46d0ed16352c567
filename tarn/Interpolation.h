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
/** "Normal": a 6-point, 5th-order polynomial through samples[index] ..
    samples[index + 5], interpolating between samples[index + 2] and
    samples[index + 3] at the fraction. The oversampling factor picks the
    polynomial: 2 and 4 use the ones optimised for twofold and fourfold
    oversampled input, anything else the B-spline.
*/
float interpolatePolynomial (int index, float fraction, const float* samples, int oversampling) noexcept;

} // namespace tarn
