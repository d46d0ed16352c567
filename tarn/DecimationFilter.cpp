/*
 * Turns one stored elliptic prototype into biquad coefficients for a chosen oversampling factor.
 * The constructor designs the prototype, and setOversampling() works on copies of it, scaled to
 * the warped band edge and moved to the z-plane.
 */
#include "DecimationFilter.h"
#include "IIRDesigner.h"

#include <cmath>

namespace tarn
{

DecimationFilter::DecimationFilter()
{
    setPassThrough();
    reset();
    setNumSections (numSections);

    IIRDesigner designer;
    designer.setType (IIRDesigner::elliptic);
    designer.setOrder (2 * numSections);
    designer.setPassBandRipple (0.1);
    designer.setStopBandAttenuation (96.0);
    designer.setMode (IIRDesigner::lowPass);
    designer.getPolesZeros (prototypePoles.data(), prototypeZeros.data());

    setOversampling (2.0);
}

void DecimationFilter::setOversampling (double factor) noexcept
{
    // The negated test also sends a NaN factor to pass-through.
    if (! (factor > 1.0))
    {
        setPassThrough();
        return;
    }

    oversampling = factor;

    // 0.94 pi: the pass band ends at 94 % of the host rate's Nyquist frequency.
    constexpr double passBandEdge = 2.9530970943744053;
    const auto fs = getSampleRate();
    // At factor 2 the tangent is about 0.91, so warp is about 1.82 fs; bilinear() must get the
    // same fs for the rate to cancel.
    const auto warp = std::tan (passBandEdge / factor * 0.5) * 2.0 * fs;

    auto poles = prototypePoles;
    auto zeros = prototypeZeros;
    scalePolesZeros (poles.data(), zeros.data(), numSections, warp);

    for (int i = 0; i < numSections; ++i)
    {
        poles[(size_t) i] = bilinear (poles[(size_t) i], fs);
        zeros[(size_t) i] = bilinear (zeros[(size_t) i], fs);
    }

    setSectionsFromPolesZeros (poles.data(), zeros.data(), numSections);
    normaliseSections (numSections, 1.0, 0.0);
    setOutputGain (1.0);
}

} // namespace tarn
