#include "BiquadCascade.h"

#include <cmath>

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

void BiquadCascade::decimateStereo (BiquadCascade& left, BiquadCascade& right,
                                    const float* inputLeft, const float* inputRight,
                                    float* outputLeft, float* outputRight,
                                    int numOutputSamples, int factor) noexcept
{
   #if defined (__SSE2__)
    // Both channels side by side in one register: the same operations in the
    // same order as processSample, so the results are identical.
    if (left.numSectionsInUse == right.numSectionsInUse)
    {
        struct PairedSection
        {
            __m128d b0, b1, b2, a1, a2, x1, x2, y1, y2;
        };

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

        const auto guard = _mm_set1_pd (denormalGuard);
        const auto gain = _mm_set_pd (right.outputGain, left.outputGain);

        for (int i = 0; i < numOutputSamples; ++i)
        {
            const auto offset = (size_t) i * (size_t) factor;
            auto y = _mm_setzero_pd();

            for (int n = 0; n < factor; ++n)
            {
                auto x = _mm_set_pd ((double) inputRight[offset + (size_t) n], (double) inputLeft[offset + (size_t) n]);

                for (int k = 0; k < numSections; ++k)
                {
                    auto& s = paired[k];
                    auto out = _mm_sub_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (s.b0, x), _mm_mul_pd (s.b1, s.x1)),
                                                       _mm_mul_pd (s.b2, s.x2)),
                                           _mm_add_pd (_mm_mul_pd (s.a1, s.y1), _mm_mul_pd (s.a2, s.y2)));
                    out = _mm_sub_pd (_mm_add_pd (out, guard), guard);
                    s.x2 = s.x1;
                    s.x1 = x;
                    s.y2 = s.y1;
                    s.y1 = out;
                    x = out;
                }

                y = _mm_mul_pd (x, gain);
            }

            double both[2];
            _mm_storeu_pd (both, y);
            outputLeft[i] = (float) both[0];
            outputRight[i] = (float) both[1];
        }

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
