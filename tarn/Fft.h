#pragma once

#include <complex>
#include <vector>

namespace tarn
{

/**
    Forward real FFT of power-of-two length in double precision.

    performForward() writes N values: [0] the DC value, [1] the value at
    Nyquist, then for k = 1 .. N/2 - 1 the real part at [2k] and the imaginary
    part at [2k + 1] of X_k = sum_j x_j e^(-2 pi i j k / N), all multiplied by
    the scale of the current normalisation mode and direction.

    Work tables are allocated by setSize() and built on the first transform
    after it (or after resetTables()); a transform allocates nothing. One
    thread at a time.
*/
class RealFFT
{
public:
    enum Direction
    {
        forward = 0,
        inverse = 1
    };

    /** Normalisation modes: 0 scales forward transforms by 1/N, 1 scales
        inverse ones by 1/N, 2 scales both by 1/sqrt N; other values never scale.
    */
    enum NormalisationMode
    {
        scaleForward = 0,
        scaleInverse = 1,
        scaleSymmetric = 2
    };

    RealFFT();
    ~RealFFT();

    RealFFT (const RealFFT&) = delete;
    RealFFT& operator= (const RealFFT&) = delete;

    /** Ignored unless newSize is a power of two above 1 that differs from the
        current size.
    */
    void setSize (int newSize);

    /** Accepts only 0 (forward) or 1 (inverse); only the scale depends on it. */
    void setDirection (unsigned int newDirection);

    void setNormalisationMode (int newMode);

    /** The next transform rebuilds the work tables. */
    void resetTables();

    /** Recomputes and returns the scale of the current mode and direction. */
    double computeScale();

    /** Transforms size values from input into output (which may be the same
        array), in the layout described above.
    */
    void performForward (const double* input, double* output);

    /** magnitudes[0] receives the signed DC value and phases[0] the signed
        Nyquist value; for k = 1 .. N/2 - 1 the magnitude and phase (atan2,
        0 for an exact zero) of bin k. Both arrays need N/2 elements.
    */
    void getMagnitudeAndPhase (const double* input, double* magnitudes, double* phases);

    int getSize() const noexcept                    { return size; }
    int getLog2Size() const noexcept                { return log2Size; }
    int getDirection() const noexcept               { return direction; }
    int getNormalisationMode() const noexcept       { return normalisationMode; }
    double getScale() const noexcept                { return scale; }

private:
    int size = 0;
    int log2Size = 0;
    int direction = forward;
    int normalisationMode = scaleInverse;
    double scale = 1.0;

    std::vector<double> table;                      // twiddle and cosine tables, 2N
    std::vector<int> workArea;                      // [0], [1]: lengths of the built tables
    std::vector<std::complex<double>> spectrum;     // N values, used as 2N doubles
};

} // namespace tarn
