#pragma once

#include "BiquadCascade.h"

#include <array>
#include <complex>

namespace tarn
{

//==============================================================================
/**
    The anti-alias low-pass that brings an oversampled voice back to the host
    rate: a 12th-order elliptic low-pass (0.1 dB ripple, 96 dB stop band) in six
    sections, whose pass band ends at 0.94 of the host rate's Nyquist frequency,
    with unity gain at DC. At factor 1 it passes the signal through.

    The prototype is designed once at construction; setOversampling() only maps
    it to the z-plane, so it allocates nothing. Feed every internal-rate sample
    through processSample() (or use decimate()) and keep every factor-th output.
*/
class DecimationFilter : public BiquadCascade
{
public:
    static constexpr int numSections = 6;

    DecimationFilter();

    /** Designs the sections for an oversampling factor above 1; a factor of 1 or
        less gives pass-through coefficients and keeps the stored factor. Only the
        factor matters: the sample rate cancels out of the design.
    */
    void setOversampling (double factor) noexcept;

    /** The factor of the last design (greater than 1). */
    double getOversampling() const noexcept     { return oversampling; }

    const std::array<std::complex<double>, numSections>& getPrototypePoles() const noexcept  { return prototypePoles; }
    const std::array<std::complex<double>, numSections>& getPrototypeZeros() const noexcept  { return prototypeZeros; }

private:
    double oversampling = 2.0;
    std::array<std::complex<double>, numSections> prototypePoles {};
    std::array<std::complex<double>, numSections> prototypeZeros {};
};

} // namespace tarn
