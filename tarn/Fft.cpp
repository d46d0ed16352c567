#include "Fft.h"
#include "TarnMath.h"

#include <cmath>
#include <utility>

namespace tarn
{

namespace
{
    /*  Table layout for a real transform of length n (m = n/2 complex points):
          w[0 .. n/2)        cos and sin of 2 pi k / m, k = 0 .. m/2 - 1 (butterflies)
          w[n/2 .. n + 2)    cos and sin of 2 pi k / n, k = 0 .. n/4 (real split)
        ip[0] and ip[1] remember n/4 for the two parts; 0 means "build first".
    */
    void makeTwiddles (int n, int* ip, double* w)
    {
        const int m = n / 2;
        ip[0] = n / 4;

        for (int k = 0; k < m / 2; ++k)
        {
            const double angle = twoPi * k / m;
            w[2 * k] = std::cos (angle);
            w[2 * k + 1] = std::sin (angle);
        }
    }

    void makeSplitTable (int n, int* ip, double* c)
    {
        ip[1] = n / 4;

        for (int k = 0; k <= n / 4; ++k)
        {
            const double angle = twoPi * k / n;
            c[2 * k] = std::cos (angle);
            c[2 * k + 1] = std::sin (angle);
        }
    }

    /** In-place forward complex FFT (e^-i) of m interleaved points, radix 2. */
    void complexForward (int m, double* a, const double* w)
    {
        for (int i = 1, j = 0; i < m; ++i)
        {
            int bit = m >> 1;

            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;

            j ^= bit;

            if (i < j)
            {
                std::swap (a[2 * i], a[2 * j]);
                std::swap (a[2 * i + 1], a[2 * j + 1]);
            }
        }

        for (int span = 1; span < m; span *= 2)
        {
            const int stride = m / (2 * span);

            for (int k = 0; k < span; ++k)
            {
                const double wr = w[2 * k * stride];
                const double wi = -w[2 * k * stride + 1];

                for (int start = k; start < m; start += 2 * span)
                {
                    double* u = a + 2 * start;
                    double* v = a + 2 * (start + span);
                    const double vr = v[0] * wr - v[1] * wi;
                    const double vi = v[0] * wi + v[1] * wr;
                    v[0] = u[0] - vr;
                    v[1] = u[1] - vi;
                    u[0] += vr;
                    u[1] += vi;
                }
            }
        }
    }

    /** Real forward DFT of n values in place. On return a[0] is the DC sum,
        a[1] the alternating sum, and a[2k], a[2k + 1] hold the sums of
        x_j cos (2 pi j k / n) and x_j sin (2 pi j k / n) for k = 1 .. n/2 - 1.
    */
    void realForward (int n, double* a, int* ip, double* w)
    {
        if (n < 2)
            return;

        const int m = n / 2;

        if (ip[0] == 0 || n != 4 * ip[0])
            makeTwiddles (n, ip, w);

        double* c = w + n / 2;

        if (ip[1] == 0 || n != 4 * ip[1])
            makeSplitTable (n, ip, c);

        // The even and odd samples as the real and imaginary parts of m points.
        complexForward (m, a, w);

        // Split the m-point spectrum Z into the spectrum X of the n reals:
        // X_k = E - i W^k O with E, O the even and odd parts of Z_k and
        // conj (Z_(m-k)), W = e^(-2 pi i / n). Bin m/2 needs no change.
        for (int k = 1; k < m - k; ++k)
        {
            const int l = m - k;
            const double evenRe = 0.5 * (a[2 * k] + a[2 * l]);
            const double evenIm = 0.5 * (a[2 * k + 1] - a[2 * l + 1]);
            const double oddRe = 0.5 * (a[2 * k] - a[2 * l]);
            const double oddIm = 0.5 * (a[2 * k + 1] + a[2 * l + 1]);
            const double cs = c[2 * k], sn = c[2 * k + 1];
            const double p = cs * oddIm - sn * oddRe;
            const double q = cs * oddRe + sn * oddIm;

            a[2 * k] = evenRe + p;
            a[2 * k + 1] = q - evenIm;
            a[2 * l] = evenRe - p;
            a[2 * l + 1] = evenIm + q;
        }

        const double nyquist = a[0] - a[1];
        a[0] += a[1];
        a[1] = nyquist;
    }
}

//==============================================================================
RealFFT::RealFFT()
{
    setSize (256);
}

RealFFT::~RealFFT() = default;

void RealFFT::setSize (int newSize)
{
    if (newSize <= 1 || ! isPowerOfTwo ((std::uint64_t) newSize) || newSize == size)
        return;

    size = newSize;
    log2Size = (int) std::floor (std::log (size + 0.5) * 1.4426950408889634);
    computeScale();

    table.clear();
    workArea.clear();
    spectrum.clear();

    table.assign ((std::size_t) (2 * size), 0.0);
    workArea.assign ((std::size_t) std::ceil (std::sqrt ((double) size) + 4.0), 0);
    spectrum.assign ((std::size_t) size, std::complex<double>());
}

void RealFFT::setDirection (unsigned int newDirection)
{
    if (newDirection > inverse || (int) newDirection == direction)
        return;

    direction = (int) newDirection;
    computeScale();
}

void RealFFT::setNormalisationMode (int newMode)
{
    normalisationMode = newMode;
    computeScale();
}

void RealFFT::resetTables()
{
    if (! workArea.empty())
        workArea[0] = 0;
}

double RealFFT::computeScale()
{
    if ((normalisationMode == scaleForward && direction == forward)
         || (normalisationMode == scaleInverse && direction == inverse))
        scale = 1.0 / size;
    else if (normalisationMode == scaleSymmetric)
        scale = 1.0 / std::sqrt ((double) size);
    else
        scale = 1.0;

    return scale;
}

void RealFFT::performForward (const double* input, double* output)
{
    if (direction != forward)
        setDirection (forward);

    if (scale != 1.0)
    {
        for (int i = 0; i < size; ++i)
            output[i] = input[i] * scale;
    }
    else if (input != output)
    {
        for (int i = 0; i < size; ++i)
            output[i] = input[i];
    }

    realForward (size, output, workArea.data(), table.data());

    // The transform's sines give +sin; the usual e^-i convention wants -sin.
    for (int i = 3; i < size; i += 2)
        output[i] = -output[i];
}

void RealFFT::getMagnitudeAndPhase (const double* input, double* magnitudes, double* phases)
{
    auto* values = reinterpret_cast<double*> (spectrum.data());
    performForward (input, values);

    magnitudes[0] = values[0];
    phases[0] = values[1];

    for (int k = 1; k < size / 2; ++k)
    {
        const double re = values[2 * k];
        const double im = values[2 * k + 1];
        magnitudes[k] = std::sqrt (re * re + im * im);
        phases[k] = (re == 0.0 && im == 0.0) ? 0.0 : std::atan2 (im, re);
    }
}

} // namespace tarn
