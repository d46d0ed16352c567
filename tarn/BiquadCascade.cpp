#include "BiquadCascade.h"
#include "CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <utility>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace tarn
{

BiquadCascade::BiquadCascade() noexcept
{
    setPassThrough();
    reset();
}

void BiquadCascade::setPassThrough() noexcept
{
    for (auto& s : sections)
    {
        s.b0 = 1.0;
        s.b1 = s.b2 = 0.0;
        s.a1 = s.a2 = 0.0;
    }
}

void BiquadCascade::reset() noexcept
{
    for (auto& s : sections)
        s.x1 = s.x2 = s.y1 = s.y2 = 0.0;
}

void BiquadCascade::setSampleRate (double newRate) noexcept
{
    if (newRate > 0.0)
        sampleRate = newRate;

    samplePeriod = 1.0 / sampleRate;
}

void BiquadCascade::setNumSections (int numSections) noexcept
{
    numSectionsInUse = numSections < 0 ? 0 : (numSections > capacity ? capacity : numSections);
}

void BiquadCascade::setSection (int index, double b0, double b1, double b2, double a1, double a2) noexcept
{
    if (index < 0 || index >= capacity)
        return;

    auto& s = sections[(size_t) index];
    s.b0 = b0;
    s.b1 = b1;
    s.b2 = b2;
    s.a1 = a1;
    s.a2 = a2;
}

BiquadCascade::Coefficients BiquadCascade::getSection (int index) const noexcept
{
    Coefficients c;

    if (index >= 0 && index < capacity)
    {
        const auto& s = sections[(size_t) index];
        c.b0 = s.b0;
        c.b1 = s.b1;
        c.b2 = s.b2;
        c.a1 = s.a1;
        c.a2 = s.a2;
    }

    return c;
}

//==============================================================================
void BiquadCascade::setSectionsFromPolesZeros (const std::complex<double>* zPoles,
                                               const std::complex<double>* zZeros, int count) noexcept
{
    for (int i = 0; i < count && i < capacity; ++i)
        setSection (i,
                    1.0, -2.0 * zZeros[i].real(), std::norm (zZeros[i]),
                    -2.0 * zPoles[i].real(), std::norm (zPoles[i]));
}

double BiquadCascade::getSectionGain (int index, double w) const noexcept
{
    const auto c = getSection (index);
    const auto cw = std::cos (w);
    const auto c2w = std::cos (2.0 * w);

    const auto numerator = c.b0 * c.b0 + c.b1 * c.b1 + c.b2 * c.b2
                         + 2.0 * cw * (c.b0 * c.b1 + c.b1 * c.b2)
                         + 2.0 * c2w * c.b0 * c.b2;

    const auto denominator = 1.0 + c.a1 * c.a1 + c.a2 * c.a2
                           + 2.0 * cw * (c.a1 * c.a2 + c.a1)
                           + 2.0 * c2w * c.a2;

    return std::sqrt (numerator / denominator);
}

void BiquadCascade::normaliseSections (int count, double targetGain, double w) noexcept
{
    for (int i = 0; i < count && i < capacity; ++i)
    {
        const auto gainNow = getSectionGain (i, w);
        auto& s = sections[(size_t) i];
        s.b0 = s.b0 / gainNow * targetGain;
        s.b1 = s.b1 / gainNow * targetGain;
        s.b2 = s.b2 / gainNow * targetGain;
    }
}

void BiquadCascade::scalePolesZeros (std::complex<double>* poles, std::complex<double>* zeros,
                                     int count, double factor) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        poles[i] *= factor;
        zeros[i] *= factor;
    }
}

std::complex<double> BiquadCascade::bilinear (std::complex<double> s, double rate) noexcept
{
    if (std::isinf (s.real()) || std::isinf (s.imag()))
        return { -1.0, 0.0 };

    const auto t = s / (2.0 * rate);
    return (1.0 + t) / (1.0 - t);
}

//==============================================================================
void BiquadCascade::decimate (const float* input, float* output, int numOutputSamples, int factor) noexcept
{
    // Output j is written only after inputs j x factor .. j x factor + factor - 1
    // were read, and later groups start beyond j, so in-place use is safe.
    for (int i = 0; i < numOutputSamples; ++i)
        output[i] = (float) processGroup (input + (size_t) i * (size_t) factor, factor);
}

namespace
{
   #if defined (__SSE2__)
    /** One section of both channels side by side in one register. */
    struct PairedSection
    {
        __m128d b0, b1, b2, a1, a2, x1, x2, y1, y2;

        /** The steps of BiquadCascade::processSample for one section, in its order. */
        inline __m128d process (__m128d x, __m128d guard) noexcept
        {
            auto out = _mm_sub_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (b0, x), _mm_mul_pd (b1, x1)),
                                               _mm_mul_pd (b2, x2)),
                                   _mm_add_pd (_mm_mul_pd (a1, y1), _mm_mul_pd (a2, y2)));
            out = _mm_sub_pd (_mm_add_pd (out, guard), guard);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = out;
            return out;
        }
    };

    /** Decimates both channels through numSections paired sections.

        A sample passes the sections one after another, and each section waits
        for its own previous output, so running every section on one sample
        before the next leaves the processor waiting on one long chain. Here the
        sections run skewed instead: in step t, section k works on sample t - k,
        taking what section k - 1 gave in step t - 1. The sections of one step
        do not depend on each other and overlap, while each section still sees
        exactly the inputs, in exactly the order, of the plain loop.
    */
    template <int numSections>
    [[gnu::always_inline]] inline void decimateSkewed (PairedSection* sections, double gainLeft, double gainRight,
                         const float* inputLeft, const float* inputRight,
                         float* outputLeft, float* outputRight,
                         int numOutputSamples, int factor) noexcept
    {
        static_assert (numSections >= 1);
        const int count = numOutputSamples * factor;
        const auto gain = _mm_set_pd (gainRight, gainLeft);
        const auto guard = _mm_set1_pd (BiquadCascade::denormalGuard);

        // carry[k]: what section k gave in the previous step, for section k + 1.
        __m128d carry[numSections] {};
        int groupPosition = 0, nextOutput = 0;

        auto finishSample = [&] (__m128d y) noexcept
        {
            if (++groupPosition < factor)
                return;

            groupPosition = 0;
            double both[2];
            _mm_storeu_pd (both, _mm_mul_pd (y, gain));
            outputLeft[nextOutput] = (float) both[0];
            outputRight[nextOutput] = (float) both[1];
            ++nextOutput;
        };

        auto input = [&] (int n) noexcept
        {
            return _mm_set_pd ((double) inputRight[n], (double) inputLeft[n]);
        };

        // Sections from the last down, so that each reads its predecessor's
        // carry before that predecessor overwrites it. An output is written
        // only after every input up to its own index has been read, so the
        // output may be the input buffer.
        auto partialStep = [&] (int t) noexcept
        {
            const int lowest = std::max (0, t - count + 1);
            const int highest = std::min (numSections - 1, t);

            for (int k = highest; k >= lowest; --k)
            {
                const auto x = k == 0 ? input (t) : carry[k - 1];
                const auto y = sections[k].process (x, guard);

                if (k == numSections - 1)
                    finishSample (y);
                else
                    carry[k] = y;
            }
        };

        const int steadyFrom = numSections - 1;
        const int steadyTo = count;          // steps in which every section has a sample
        const int lastStep = count + numSections - 1;

        int t = 0;

        for (; t < std::min (steadyFrom, lastStep); ++t)
            partialStep (t);

        if (t < steadyTo)
        {
            // Local copies indexed only by constants, so that the compiler keeps
            // every state in a register rather than storing and reloading it
            // each step (which would lengthen each section's own chain).
            PairedSection local[numSections];
            __m128d localCarry[numSections];

            for (int k = 0; k < numSections; ++k)
                local[k] = sections[k];

            for (int k = 0; k < numSections - 1; ++k)
                localCarry[k] = carry[k];

            for (; t < steadyTo; ++t)
            {
                if constexpr (numSections == 1)
                {
                    finishSample (local[0].process (input (t), guard));
                }
                else
                {
                    finishSample (local[numSections - 1].process (localCarry[numSections - 2], guard));

                    for (int k = numSections - 2; k >= 1; --k)
                        localCarry[k] = local[k].process (localCarry[k - 1], guard);

                    localCarry[0] = local[0].process (input (t), guard);
                }
            }

            for (int k = 0; k < numSections; ++k)
                sections[k] = local[k];

            for (int k = 0; k < numSections - 1; ++k)
                carry[k] = localCarry[k];
        }

        for (; t < lastStep; ++t)
            partialStep (t);
    }

    using SkewedKernel = void (*) (PairedSection*, double, double, const float*, const float*, float*, float*, int, int) noexcept;

    template <int numSections>
    void decimateSkewedDefault (PairedSection* sections, double gainLeft, double gainRight, const float* inputLeft, const float* inputRight,
                                float* outputLeft, float* outputRight, int numOutputSamples, int factor) noexcept
    {
        decimateSkewed<numSections> (sections, gainLeft, gainRight, inputLeft, inputRight, outputLeft, outputRight, numOutputSamples, factor);
    }

   #if TARN_CPU_DISPATCH
    // The same steps with twice the registers: the sections' states stay in
    // them instead of going through memory.
    template <int numSections>
    __attribute__ ((target ("avx512f,avx512vl")))
    void decimateSkewedAvx512 (PairedSection* sections, double gainLeft, double gainRight, const float* inputLeft, const float* inputRight,
                               float* outputLeft, float* outputRight, int numOutputSamples, int factor) noexcept
    {
        decimateSkewed<numSections> (sections, gainLeft, gainRight, inputLeft, inputRight, outputLeft, outputRight, numOutputSamples, factor);
    }
   #endif

    template <size_t... counts>
    std::array<SkewedKernel, sizeof... (counts)> makeSkewedKernels (std::index_sequence<counts...>) noexcept
    {
       #if TARN_CPU_DISPATCH
        if (cpuHasAvx512())
            return { { &decimateSkewedAvx512<(int) counts + 1>... } };
       #endif

        return { { &decimateSkewedDefault<(int) counts + 1>... } };
    }

    const std::array<SkewedKernel, BiquadCascade::capacity>& skewedKernels() noexcept
    {
        static const auto kernels = makeSkewedKernels (std::make_index_sequence<BiquadCascade::capacity>());
        return kernels;
    }
   #endif
}

void BiquadCascade::decimateStereo (BiquadCascade& left, BiquadCascade& right,
                                    const float* inputLeft, const float* inputRight,
                                    float* outputLeft, float* outputRight,
                                    int numOutputSamples, int factor) noexcept
{
   #if defined (__SSE2__)
    // Both channels side by side in one register: the same operations in the
    // same order as processSample, so the results are identical.
    if (left.numSectionsInUse == right.numSectionsInUse && left.numSectionsInUse > 0
         && numOutputSamples > 0 && factor > 0)
    {
        const int numSections = left.numSectionsInUse;
        PairedSection paired[capacity];

        for (int k = 0; k < numSections; ++k)
        {
            const auto& l = left.sections[(size_t) k];
            const auto& r = right.sections[(size_t) k];
            paired[k] = { _mm_set_pd (r.b0, l.b0), _mm_set_pd (r.b1, l.b1), _mm_set_pd (r.b2, l.b2),
                          _mm_set_pd (r.a1, l.a1), _mm_set_pd (r.a2, l.a2),
                          _mm_set_pd (r.x1, l.x1), _mm_set_pd (r.x2, l.x2),
                          _mm_set_pd (r.y1, l.y1), _mm_set_pd (r.y2, l.y2) };
        }

        skewedKernels()[(size_t) numSections - 1] (paired, left.outputGain, right.outputGain,
                                                 inputLeft, inputRight, outputLeft, outputRight,
                                                 numOutputSamples, factor);

        for (int k = 0; k < numSections; ++k)
        {
            double values[2];
            auto& l = left.sections[(size_t) k];
            auto& r = right.sections[(size_t) k];
            _mm_storeu_pd (values, paired[k].x1);  l.x1 = values[0];  r.x1 = values[1];
            _mm_storeu_pd (values, paired[k].x2);  l.x2 = values[0];  r.x2 = values[1];
            _mm_storeu_pd (values, paired[k].y1);  l.y1 = values[0];  r.y1 = values[1];
            _mm_storeu_pd (values, paired[k].y2);  l.y2 = values[0];  r.y2 = values[1];
        }

        return;
    }
   #endif

    for (int i = 0; i < numOutputSamples; ++i)
    {
        const auto offset = (size_t) i * (size_t) factor;
        double l = 0.0, r = 0.0;

        for (int n = 0; n < factor; ++n)
        {
            l = left.processSample ((double) inputLeft[offset + (size_t) n]);
            r = right.processSample ((double) inputRight[offset + (size_t) n]);
        }

        outputLeft[i] = (float) l;
        outputRight[i] = (float) r;
    }
}

} // namespace tarn
