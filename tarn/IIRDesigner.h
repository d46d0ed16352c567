#pragma once

#include <complex>
#include <vector>

namespace tarn
{

//==============================================================================
/** Complex and elliptic-function helpers used by the filter designs.

    Everything works on std::complex<double> with principal branches. The
    elliptic functions use descending Landen transformations with a fixed
    number of steps, which is accurate to well below 1e-12 for the moduli that
    practical filter designs produce.
*/
namespace complexmath
{
    using Complex = std::complex<double>;

    Complex sqrt (Complex w);                 // square root of the modulus, half the argument
    Complex log (Complex w);                  // natural logarithm
    Complex exp (Complex w);
    Complex acos (Complex w);                 // -j ln (w + j sqrt (1 - w^2))
    double arg (Complex w);                   // 0 for 0
    double abs (Complex w);
    bool isInfinite (Complex w);              // real or imaginary part is +-infinity
}

namespace elliptic
{
    using Complex = std::complex<double>;

    /** Number of descending Landen steps of every elliptic routine. */
    constexpr int landenSteps = 7;

    /** The Landen sequence v_1 .. v_7 of modulus k; all zero for k = 0 and k = 1. */
    void landen (double k, double* v);

    /** Complete elliptic integral K(k); infinite for k = 1. */
    double completeIntegral (double k);

    /** Complementary complete integral K'(k) = K(sqrt (1 - k^2)); infinite for k = 0. */
    double complementaryIntegral (double k);

    /** Jacobi sn and cd at u times the quarter period K. */
    Complex sn (Complex u, double k);
    Complex cd (Complex u, double k);

    /** Inverse of cd (in units of K), reduced to the fundamental period rectangle. */
    Complex acd (Complex w, double k);

    /** Inverse of sn (in units of K): 1 - acd. */
    Complex asn (Complex w, double k);

    /** Solves the degree equation N K'/K = K1'/K1 for the modulus k, given the
        order N and the modulus k1.
    */
    double solveDegreeEquation (int order, double k1);

    /** The nome form of the degree equation: q = exp (-pi K'/K) of k1 raised to
        the given exponent, then k from the theta series.
    */
    double degreeFromNome (double k1, double exponent);
}

//==============================================================================
/**
    Computes the poles and zeros of analog (s-plane) filter prototypes.

    Mode 1 gives low-pass prototypes (Butterworth, Chebyshev I and II, elliptic,
    Bessel); mode 2 gives the prototypes of a high-order parametric equaliser
    specified by gains (Butterworth, Chebyshev I and II, elliptic), whose
    response is the band gain at DC and the reference gain far away from it.

    The result holds one member of each conjugate pair (slots 0 .. L-1) plus,
    for odd orders, the real pole and zero in slot L. A zero at infinity is
    stored as (+infinity, 0). Designing allocates nothing; changing the order
    does, so set the order at set-up time only.
*/
class IIRDesigner
{
public:
    enum Type
    {
        butterworth = 1,
        chebyshev1  = 2,
        chebyshev2  = 3,
        elliptic    = 4,
        bessel      = 5
    };

    enum Mode
    {
        lowPass   = 1,
        equaliser = 2
    };

    /** Highest order for which Bessel poles are available. */
    static constexpr int maxBesselOrder = 25;

    IIRDesigner();

    //==============================================================================
    /** Sets the number of poles. Orders below 1 are ignored (they have no
        prototype and would give arrays of negative size).
    */
    void setOrder (int newOrder);
    void setType (int newType);
    void setMode (int newMode);

    /** The level settings. Each marks the design stale when its value changes. */
    void setPassBandRipple (double dB);
    void setStopBandAttenuation (double dB);
    void setGain (double dB);
    void setReferenceGain (double dB);
    void setBandEdgeFraction (double fraction);
    void setStopBandFraction (double fraction);

    /** Forces the next design() to recompute. */
    void markStale() noexcept                       { stale = true; }

    //==============================================================================
    /** Recomputes the stored design when it is stale. Combinations of mode and
        type that have no prototype, and Bessel orders above maxBesselOrder,
        leave everything unchanged (and stale).
    */
    void design();

    /** Designs when stale, then copies the getNumSlots() poles and zeros. */
    void getPolesZeros (std::complex<double>* polesOut, std::complex<double>* zerosOut);

    //==============================================================================
    int getOrder() const noexcept                   { return order; }
    int getType() const noexcept                    { return type; }
    int getMode() const noexcept                    { return mode; }
    double getPassBandRipple() const noexcept       { return passBandRipple; }
    double getStopBandAttenuation() const noexcept  { return stopBandAttenuation; }
    double getGain() const noexcept                 { return gain; }
    double getReferenceGain() const noexcept        { return referenceGain; }
    double getBandEdgeFraction() const noexcept     { return bandEdgeFraction; }
    double getStopBandFraction() const noexcept     { return stopBandFraction; }

    /** L: the number of conjugate pairs. */
    int getNumPairs() const noexcept                { return numPairs; }
    /** r: 1 for odd orders (one real pole), else 0. */
    int getNumRealPoles() const noexcept            { return numRealPoles; }
    /** L + r: the number of stored poles, and of stored zeros. */
    int getNumSlots() const noexcept                { return numPairs + numRealPoles; }

    /** Poles and finite zeros of the last design (0 and 0 for a flat mode-2 design). */
    int getNumPoles() const noexcept                { return numPoles; }
    int getNumZeros() const noexcept                { return numZeros; }

    bool isStale() const noexcept                   { return stale; }

    /** The stored arrays, as they are (no design is run). */
    const std::complex<double>* getStoredPoles() const noexcept   { return poles.data(); }
    const std::complex<double>* getStoredZeros() const noexcept   { return zeros.data(); }

private:
    //==============================================================================
    using Complex = std::complex<double>;

    void designButterworth();
    void designChebyshev1();
    void designChebyshev2();
    void designElliptic();
    void designBessel();

    void designEqualiserButterworth();
    void designEqualiserChebyshev1();
    void designEqualiserChebyshev2();
    void designEqualiserElliptic();

    double u (int slot) const noexcept              { return (2.0 * slot + 1.0) / order; }
    void finish (int newNumPoles, int newNumZeros) noexcept;
    void setFlat() noexcept;
    template <typename Value>
    void setLevel (Value& field, Value newValue) noexcept;

    //==============================================================================
    int order = 2;
    int type = butterworth;
    int mode = lowPass;
    double passBandRipple = 3.0102999566398121;    // 20 log10 (sqrt 2): the half-power point
    double stopBandAttenuation = 60.0;
    double gain = 0.0;
    double referenceGain = 0.0;
    double bandEdgeFraction = 0.95;
    double stopBandFraction = 0.05;
    int numPairs = 1;
    int numRealPoles = 0;
    int numPoles = 0;
    int numZeros = 0;
    std::vector<Complex> zeros, poles;
    bool stale = true;
};

} // namespace tarn
