#include "Interpolation.h"
#include "TarnMath.h"
#include "CpuFeatures.h"

#include <algorithm>
#include <cmath>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
#endif
#include <mutex>
#include <system_error>

namespace tarn
{

namespace
{
    // Adding and removing the single-precision value of 0.1 in double precision
    // flushes values below about 1e-17 to zero.
    constexpr double flushConstant = 0.10000000149011612;

    float sincTable[sincTablePhases][sincTableTaps];
    std::once_flag sincTableFlag;

    /** Tables of the "Extreme" kernel that do not depend on the call: the tap
        offsets times pi and half the Hann window's cosine and sine at each
        offset.
    */
    struct WindowTables
    {
        WindowTables()
        {
            for (int i = 0; i < windowedSincTaps; ++i)
            {
                const int k = i - windowedSincHalfWidth;
                piOffsets[(std::size_t) i] = (double) k * pi;
                halfWindowCos[(std::size_t) i] = 0.5 * std::cos ((double) k * (1.0 / 256.0) * pi);
                halfWindowSin[(std::size_t) i] = 0.5 * std::sin ((double) k * (1.0 / 256.0) * pi);
            }

            // Exact values where the window's quarter and end points fall.
            for (int k : { -256, 0, 256 })
                halfWindowSin[(std::size_t) (k + windowedSincHalfWidth)] = 0.0;

            for (int k : { -128, 128 })
                halfWindowCos[(std::size_t) (k + windowedSincHalfWidth)] = 0.0;
        }

        alignas (16) std::array<double, windowedSincTaps> piOffsets;
        alignas (16) std::array<double, windowedSincTaps> halfWindowCos;
        alignas (16) std::array<double, windowedSincTaps> halfWindowSin;
    };

    const WindowTables& getWindowTables()
    {
        static const WindowTables tables;
        return tables;
    }

    /*  The hot loops below get a second, AVX2 build where the compiler and
        platform can pick one at load time; results are the same either way,
        as every lane does the same IEEE operations in the same order.
        ThreadSanitizer builds take the default build only: the load-time
        chooser would run instrumented before the sanitizer has started.
    */
   #if defined (__GNUC__) && ! defined (__clang__) && defined (__ELF__) && (defined (__x86_64__) || defined (__i386__)) \
        && ! defined (__SANITIZE_THREAD__)
    #define TARN_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
   #else
    #define TARN_VECTOR_CLONES
   #endif

    /** Sum of weights[i] * samples[i]. Eight independent partial sums let the
        compiler use vector registers without reassociating one running sum.
    */
    template <typename WeightType, typename SampleType = float>
    inline double dotProduct (const WeightType* weights, const SampleType* samples, int numTaps) noexcept
    {
        double partial[8] = {};
        int i = 0;

        for (; i + 8 <= numTaps; i += 8)
            for (int lane = 0; lane < 8; ++lane)
                partial[lane] += (double) weights[i + lane] * (double) samples[i + lane];

        double sum = 0.0;

        for (; i < numTaps; ++i)
            sum += (double) weights[i] * (double) samples[i];

        return sum + ((partial[0] + partial[4]) + (partial[1] + partial[5]))
                   + ((partial[2] + partial[6]) + (partial[3] + partial[7]));
    }

    TARN_VECTOR_CLONES
    double dotProductTable (const float* row, const float* samples) noexcept
    {
        return dotProduct (row, samples, sincTableTaps);
    }

    /** The same sum over samples already widened to double (exactly the same
        values, so the same result), sparing the conversions when many reads
        share their samples. */
    TARN_VECTOR_CLONES
    double dotProductTableWide (const float* row, const double* samples) noexcept
    {
        return dotProduct (row, samples, sincTableTaps);
    }

    TARN_VECTOR_CLONES
    double dotProductWindowedSinc (const double* weights, const float* samples) noexcept
    {
        return dotProduct (weights, samples, windowedSincTaps);
    }

    /** The 513 weights sin (omega t) / (pi t) * (cos (pi t / 256) / 2 + 1/2) at
        t = k - f, with sin (omega t) and cos (pi t / 256) by angle subtraction
        from per-tap tables and the shift's sines and cosines.
    */
    TARN_VECTOR_CLONES
    void computeWindowedSincWeights (const WindowTables& tables, const double* __restrict sinTaps,
                                     const double* __restrict cosTaps, double* __restrict weights,
                                     double piFraction, double sinShift, double cosShift,
                                     double sinWindowShift, double cosWindowShift) noexcept
    {
        const double* __restrict piOffsets = tables.piOffsets.data();
        const double* __restrict halfWindowCos = tables.halfWindowCos.data();
        const double* __restrict halfWindowSin = tables.halfWindowSin.data();

        for (int i = 0; i < windowedSincTaps; ++i)
        {
            const double sinc = (sinTaps[i] * cosShift - cosTaps[i] * sinShift) / (piOffsets[i] - piFraction);
            const double window = halfWindowCos[i] * cosWindowShift + halfWindowSin[i] * sinWindowShift + 0.5;
            weights[i] = sinc * window;
        }
    }
}

//==============================================================================
void buildSincTable()
{
    for (int row = 0; row < sincTablePhases; ++row)
    {
        const double a = row * (1.0 / 4096.0);

        for (int j = sincTableFirstTap; j < sincTableFirstTap + sincTableTaps; ++j)
        {
            const double d = a - j;
            double v = 1.0;

            if (d != 0.0)
            {
                const double w = std::cos (d * 0.04908738521234052);
                const double s = std::sin (pi * d) / (pi * d);
                v = s * w * w;
                v = (v + flushConstant) - flushConstant;
            }

            sincTable[row][j - sincTableFirstTap] = (float) v;
        }
    }
}

void buildSincTableOnce()
{
    // std::call_once itself raises std::system_error when it cannot run.
    std::call_once (sincTableFlag, []
    {
        buildSincTable();
        getWindowTables();
    });
}

const float* getSincTableRow (int row) noexcept
{
    row = row < 0 ? 0 : (row >= sincTablePhases ? sincTablePhases - 1 : row);
    return sincTable[row];
}

int getSincTableRowIndex (float fraction) noexcept
{
    const float scaled = fraction * (float) sincTablePhases;

    if (! (scaled > 0.0f))
        return 0;

    if (scaled >= (float) (sincTablePhases - 1))
        return sincTablePhases - 1;

    return (int) scaled;
}

float interpolateSincTable (int index, float fraction, const float* samples) noexcept
{
    const float* row = sincTable[getSincTableRowIndex (fraction)];
    return (float) dotProductTable (row, samples + index + sincTableFirstTap);
}

void interpolateSincTableRun (const int* index, const float* fraction, const float* samples,
                              float* out, int count) noexcept
{
    if (count <= 0)
        return;

    int lowest = index[0], highest = index[0];

    for (int j = 1; j < count; ++j)
    {
        lowest = std::min (lowest, index[j]);
        highest = std::max (highest, index[j]);
    }

    // Reads close together share one widened copy of their samples; reads
    // spread wider (fast playback) go one by one.
    constexpr int maxSpread = 1024;

    if (highest - lowest > maxSpread)
    {
        for (int j = 0; j < count; ++j)
            out[j] = interpolateSincTable (index[j], fraction[j], samples);

        return;
    }

    double wide[maxSpread + sincTableTaps];
    const float* first = samples + lowest + sincTableFirstTap;
    const int numWide = highest - lowest + sincTableTaps;

    for (int k = 0; k < numWide; ++k)
        wide[k] = (double) first[k];

    // The rows fall anywhere in a table larger than most caches: fetch each a
    // few reads ahead of its use.
    constexpr int ahead = 8;
    const auto prefetchRow = [] (float fraction)
    {
        const auto* row = reinterpret_cast<const char*> (sincTable[getSincTableRowIndex (fraction)]);

        for (int line = 0; line < (int) sizeof (float) * sincTableTaps; line += 64)
            __builtin_prefetch (row + line);
    };

    for (int j = 0; j < std::min (ahead, count); ++j)
        prefetchRow (fraction[j]);

    for (int j = 0; j < count; ++j)
    {
        if (j + ahead < count)
            prefetchRow (fraction[j + ahead]);

        const float* row = sincTable[getSincTableRowIndex (fraction[j])];
        out[j] = (float) dotProductTableWide (row, wide + (index[j] - lowest));
    }
}

//==============================================================================
WindowedSincInterpolator::WindowedSincInterpolator() noexcept
{
    setCutoff (pi);
}

void WindowedSincInterpolator::setCutoff (double newOmega) noexcept
{
    omega = newOmega;
    constexpr int half = windowedSincHalfWidth;

    if (newOmega == pi)
    {
        // Full band: the sine vanishes and the cosine alternates at every tap.
        for (int k = 0; k <= half; ++k)
        {
            const double c = (k & 1) != 0 ? -1.0 : 1.0;
            sinTaps[(std::size_t) (half + k)] = sinTaps[(std::size_t) (half - k)] = 0.0;
            cosTaps[(std::size_t) (half + k)] = cosTaps[(std::size_t) (half - k)] = c;
        }

        return;
    }

    // Rotations by omega: a short sequential run for the first block of eight
    // angles, then each block is the previous one rotated by 8 omega (eight
    // independent rotations, which vectorise). The error grows by a few ulps
    // per block, far below what the output can show.
    constexpr int blockSize = 8;
    constexpr int numAngles = (half / blockSize + 1) * blockSize;     // covers k = 0 .. half

    alignas (16) double re[numAngles], im[numAngles];
    const double stepRe = std::cos (newOmega), stepIm = std::sin (newOmega);
    re[0] = 1.0;
    im[0] = 0.0;

    for (int k = 1; k < blockSize; ++k)
    {
        re[k] = re[k - 1] * stepRe - im[k - 1] * stepIm;
        im[k] = re[k - 1] * stepIm + im[k - 1] * stepRe;
    }

    const double blockRe = std::cos (blockSize * newOmega), blockIm = std::sin (blockSize * newOmega);

    for (int k = blockSize; k < numAngles; ++k)
    {
        re[k] = re[k - blockSize] * blockRe - im[k - blockSize] * blockIm;
        im[k] = re[k - blockSize] * blockIm + im[k - blockSize] * blockRe;
    }

    for (int k = 0; k <= half; ++k)
    {
        sinTaps[(std::size_t) (half + k)] = im[k];
        cosTaps[(std::size_t) (half + k)] = re[k];
        sinTaps[(std::size_t) (half - k)] = -im[k];
        cosTaps[(std::size_t) (half - k)] = re[k];
    }
}

void WindowedSincInterpolator::prepare (float fraction, float ratio) noexcept
{
    if (prepared && fraction == lastFraction && ratio == lastRatio)
        return;

    prepared = true;
    lastFraction = fraction;
    lastRatio = ratio;

    // Cut-off relative to Nyquist: full band up to |ratio| 1, else 1 / |ratio|.
    const double magnitude = std::abs ((double) ratio);
    const double cutoff = magnitude > 1.0 ? 1.0 / magnitude : 1.0;
    const double newOmega = cutoff * pi;

    if (newOmega != omega)
        setCutoff (newOmega);

    // The tap at the integer position must not divide by zero.
    double f = (double) fraction;

    if (! (f > 1e-25))
        f = 1e-25;

    const double windowShift = f * (1.0 / 256.0) * pi;

    computeWindowedSincWeights (getWindowTables(), sinTaps.data(), cosTaps.data(), weights.data(),
                                f * pi, std::sin (omega * f), std::cos (omega * f),
                                std::sin (windowShift), std::cos (windowShift));

    // A whole-number fraction (a position that rounded up to 1.0f) puts a tap
    // exactly on the interpolation point, where 0/0 stands for the limit
    // omega / pi, the cut-off, with a window of 1.
    if (f == std::floor (f) && f <= (double) windowedSincHalfWidth)
        weights[(std::size_t) (windowedSincHalfWidth + (int) f)] = cutoff;
}

float WindowedSincInterpolator::apply (int index, const float* samples) const noexcept
{
    return (float) dotProductWindowedSinc (weights.data(), samples + index - windowedSincHalfWidth);
}

float interpolateWindowedSinc (int index, float fraction, const float* samples, float ratio) noexcept
{
    WindowedSincInterpolator interpolator;
    return interpolator.process (index, fraction, samples, ratio);
}

float interpolateWindowedSincDirect (int index, float fraction, const float* samples, float ratio) noexcept
{
    double c = 1.0 / std::fmax (std::abs ((double) ratio), 1e-25);
    c = std::fmin (c, 1.0);
    const double w0 = c * pi;
    const double f = std::fmax ((double) fraction, 1e-25);

    double sum = 0.0;

    for (int k = -windowedSincHalfWidth; k <= windowedSincHalfWidth; ++k)
    {
        const double t = k - f;
        const double sinc = t != 0.0 ? std::sin (w0 * t) / (t * pi) : c;
        const double term = sinc * (double) samples[index + k];
        const double window = std::cos (t * (1.0 / 256.0) * pi) * 0.5 + 0.5;
        sum = sum + term * window;
    }

    return (float) sum;
}

//==============================================================================
#if TARN_CPU_DISPATCH
// The kernel is always inlined into the AVX function: no vector crosses a call.
// The vector instances never cross a call that is not inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    typedef double Double4 __attribute__ ((vector_size (32)));

    /** Four reads at once: the six points of each read transposed into lanes,
        widened to double, then the scalar formula lane by lane (AVX without
        FMA, so every result equals the scalar one). */
    __attribute__ ((target ("avx")))
    void interpolatePolynomialRunAvx (const int* index, const float* fraction, const float* samples,
                                      int oversampling, float* out, int count) noexcept
    {
        int j = 0;

        for (; j + 4 <= count; j += 4)
        {
            const float* xa = samples + index[j];
            const float* xb = samples + index[j + 1];
            const float* xc = samples + index[j + 2];
            const float* xd = samples + index[j + 3];

            __m128 a = _mm_loadu_ps (xa), b = _mm_loadu_ps (xb), c = _mm_loadu_ps (xc), d = _mm_loadu_ps (xd);
            _MM_TRANSPOSE4_PS (a, b, c, d);

            const __m128 ea = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (xa + 4));
            const __m128 eb = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (xb + 4));
            const __m128 ec = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (xc + 4));
            const __m128 ed = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (xd + 4));
            const __m128 ab = _mm_unpacklo_ps (ea, eb);     // a4 b4 a5 b5
            const __m128 cd = _mm_unpacklo_ps (ec, ed);     // c4 d4 c5 d5
            const __m128 e = _mm_movelh_ps (ab, cd);        // a4 b4 c4 d4
            const __m128 f = _mm_movehl_ps (cd, ab);        // a5 b5 c5 d5

            const Double4 y = detail::polynomialKernel<Double4> (oversampling,
                                                                 (Double4) _mm256_cvtps_pd (a), (Double4) _mm256_cvtps_pd (b),
                                                                 (Double4) _mm256_cvtps_pd (c), (Double4) _mm256_cvtps_pd (d),
                                                                 (Double4) _mm256_cvtps_pd (e), (Double4) _mm256_cvtps_pd (f),
                                                                 (Double4) _mm256_cvtps_pd (_mm_loadu_ps (fraction + j)));
            _mm_storeu_ps (out + j, _mm256_cvtpd_ps ((__m256d) y));
        }

        for (; j < count; ++j)
            out[j] = interpolatePolynomial (index[j], fraction[j], samples, oversampling);
    }

    typedef double Double8 __attribute__ ((vector_size (64)));

    /** Eight reads at once where the processor has 512-bit registers: the six
        points of each read (loaded with a mask, so nothing past them is
        touched) transposed into lanes, then the same scalar formula per lane. */
    __attribute__ ((target ("avx512f")))
    void interpolatePolynomialRunAvx512 (const int* index, const float* fraction, const float* samples,
                                         int oversampling, float* out, int count) noexcept
    {
        const __m256i firstSix = _mm256_setr_epi32 (-1, -1, -1, -1, -1, -1, 0, 0);
        int j = 0;

        for (; j + 8 <= count; j += 8)
        {
            __m256 r[8];

            for (int l = 0; l < 8; ++l)
                r[l] = _mm256_maskload_ps (samples + index[j + l], firstSix);

            const __m256 t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
            const __m256 t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
            const __m256 t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
            const __m256 t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);

            // Points 0|4, 1|5, 2|6 and 3|7 of the first four reads, then of the last four.
            const __m256 s0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
            const __m256 s1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
            const __m256 s2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
            const __m256 s3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
            const __m256 s4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
            const __m256 s5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
            const __m256 s6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
            const __m256 s7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));

            const Double8 y = detail::polynomialKernel<Double8> (oversampling,
                                                                 (Double8) _mm512_cvtps_pd (_mm256_permute2f128_ps (s0, s4, 0x20)),
                                                                 (Double8) _mm512_cvtps_pd (_mm256_permute2f128_ps (s1, s5, 0x20)),
                                                                 (Double8) _mm512_cvtps_pd (_mm256_permute2f128_ps (s2, s6, 0x20)),
                                                                 (Double8) _mm512_cvtps_pd (_mm256_permute2f128_ps (s3, s7, 0x20)),
                                                                 (Double8) _mm512_cvtps_pd (_mm256_permute2f128_ps (s0, s4, 0x31)),
                                                                 (Double8) _mm512_cvtps_pd (_mm256_permute2f128_ps (s1, s5, 0x31)),
                                                                 (Double8) _mm512_cvtps_pd (_mm256_loadu_ps (fraction + j)));
            _mm256_storeu_ps (out + j, _mm512_cvtpd_ps ((__m512d) y));
        }

        if (j < count)
            interpolatePolynomialRunAvx (index + j, fraction + j, samples, oversampling, out + j, count - j);
    }
}

#endif

void interpolatePolynomialRun (const int* index, const float* fraction, const float* samples,
                               int oversampling, float* out, int count) noexcept
{
   #if TARN_CPU_DISPATCH
    if (cpuHasAvx512())
    {
        interpolatePolynomialRunAvx512 (index, fraction, samples, oversampling, out, count);
        return;
    }

    if (cpuHasAvx())
    {
        interpolatePolynomialRunAvx (index, fraction, samples, oversampling, out, count);
        return;
    }
   #endif

    for (int j = 0; j < count; ++j)
        out[j] = interpolatePolynomial (index[j], fraction[j], samples, oversampling);
}

} // namespace tarn

#undef TARN_VECTOR_CLONES
