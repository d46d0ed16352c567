// Analog prototype design: the elliptic decimation prototype against its
// reference table, and the other prototypes against closed forms computed here
// (pole formulas, characteristic-function responses, Bessel polynomial roots).
#include <catch2/catch.hpp>

#include "tarn/IIRDesigner.h"
#include "support/Tolerance.h"
#include "tarn/TarnMath.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
using Complex = std::complex<double>;
using tarn::IIRDesigner;

using tarn::pi;

// Working copy of one design for the checks. The vectors are rebuilt from the stored slots, while
// the two counts are what the designer itself reports, so a test can compare one against the
// other.
struct Design
{
    std::vector<Complex> poles, zeros;      // every pole and finite zero, conjugates included
    int numPoles = 0, numZeros = 0;
};

// Runs a design and expands the stored slots into the full sets.
Design expand (IIRDesigner& designer)
{
    // The buffers are sized from the slot count, not the pole count: one slot stands for a
    // conjugate pair or for a single real pole.
    const auto slots = designer.getNumSlots();
    std::vector<Complex> p ((size_t) slots), z ((size_t) slots);
    // This call runs the design when it is stale, so the pole and zero counts are read after it;
    // read earlier they could describe the previous design.
    designer.getPolesZeros (p.data(), z.data());

    Design d;
    d.numPoles = designer.getNumPoles();
    d.numZeros = designer.getNumZeros();

    for (int i = 0; i < slots; ++i)
    {
        // Pairs fill the leading slots and the real pole of an odd order comes last. Order 5 has 3
        // slots and 2 pairs, which expand to 2 * 2 + 1 = 5 poles. Adding a conjugate to the real
        // slot would count that pole twice.
        const bool isPair = i < designer.getNumPairs();

        d.poles.push_back (p[(size_t) i]);
        if (isPair)
            d.poles.push_back (std::conj (p[(size_t) i]));

        // A zero at infinity is stored as an infinite value. It is left out because it would turn
        // the product in shape() into infinity.
        if (! std::isinf (z[(size_t) i].real()) && ! std::isinf (z[(size_t) i].imag()))
        {
            d.zeros.push_back (z[(size_t) i]);
            if (isPair)
                d.zeros.push_back (std::conj (z[(size_t) i]));
        }
    }

    return d;
}

// Low-pass designer with both levels in dB; the mode stays at its default. The setters do no
// design work, so the returned object is normally stale until design() or getPolesZeros() is
// called.
IIRDesigner makeDesigner (int type, int order, double ripple, double attenuation)
{
    IIRDesigner d;
    d.setType (type);
    d.setOrder (order);
    d.setPassBandRipple (ripple);
    d.setStopBandAttenuation (attenuation);
    return d;
}

// Product of |s - zero| over |s - pole|: the response up to a constant.
double shape (const Design& d, Complex s)
{
    // An empty set contributes a factor of 1, so all-pole designs work too. The unknown constant
    // cancels when callers divide two results, as in shape (d, s) / shape (d, 0.0).
    double m = 1.0;

    for (auto z : d.zeros)  m *= std::abs (s - z);
    for (auto p : d.poles)  m /= std::abs (s - p);

    return m;
}

// Every expected value has a match in the actual set (greedy, nearest first).
void requireSameSet (std::vector<Complex> actual, const std::vector<Complex>& expected, double tolerance)
{
    // REQUIRE ends the test on a mismatch. With equal sizes, and one element erased per expected
    // value, the search below cannot run on an empty vector.
    REQUIRE (actual.size() == expected.size());

    for (auto e : expected)
    {
        auto best = std::min_element (actual.begin(), actual.end(),
                                      [e] (Complex a, Complex b) { return std::abs (a - e) < std::abs (b - e); });
        INFO ("expected " << e.real() << " + " << e.imag() << "j, nearest " << best->real() << " + " << best->imag() << "j");
        // The bound is relative for values larger than 1 and absolute for smaller ones, so far-out
        // zeros and values near 0 both get a sensible limit.
        CHECK (std::abs (*best - e) <= tolerance * std::max (1.0, std::abs (e)));
        // Removing the match makes the pairing one to one: a single computed pole cannot satisfy
        // two expected ones.
        actual.erase (best);
    }
}

// T_n(x) for real x, in its trigonometric form inside [-1, 1] and its hyperbolic form outside,
// since acos and acosh would return NaN on the other's range. For n = 3, x = 2 the second form
// gives cosh (3 acosh 2) = 26, the same as 4x^3 - 3x.
double chebyshevPolynomial (int n, double x)
{
    if (std::abs (x) <= 1.0)
        return std::cos (n * std::acos (x));

    // acosh needs a positive argument, so the magnitude is computed first and the sign restored
    // from the symmetry T_n(-x) = (-1)^n T_n(x). T_3(-2) is -26, T_2(-2) is +7.
    const auto sign = (x < 0.0 && n % 2 != 0) ? -1.0 : 1.0;
    return sign * std::cosh (n * std::acosh (std::abs (x)));
}

// Roots of the reverse Bessel polynomial of order n, scaled by the n-th root of
// its constant term: Aberth iteration in long double on the monic polynomial
// q(x) = p(rho x) / p(0), whose constant term is 1.
std::vector<Complex> besselReferencePoles (int n)
{
    using LC = std::complex<long double>;

    // Entry m is the coefficient of s^m. Order 2 gives 3, 3, 1, the polynomial s^2 + 3s + 3.
    std::vector<long double> a ((size_t) n + 1);
    for (int m = 0; m <= n; ++m)
    {
        // (2n - m)! / (2^(n - m) m! (n - m)!)
        long double v = 1.0L;
        // For n = 2, m = 0 this yields 3 * 4 = 12; the next loops make it 24 and then 12, and the
        // division by 2^2 leaves 3. At m = n the range is empty and the final value is 1, so the
        // polynomial is monic.
        for (int f = n + 1; f <= 2 * n - m; ++f)  v *= (long double) f;      // (2n-m)! / n!
        for (int f = 2; f <= n; ++f)              v *= (long double) f;      // times n!
        for (int f = 2; f <= m; ++f)              v /= (long double) f;
        for (int f = 2; f <= n - m; ++f)          v /= (long double) f;
        v /= std::pow (2.0L, (long double) (n - m));
        a[(size_t) m] = v;
    }

    // Scaling by rho makes both the constant and the leading coefficient 1, which puts the
    // geometric mean of the root magnitudes at 1. For order 2, rho = sqrt (3) and q is x^2 +
    // 1.7320508x + 1, with roots -0.8660254 +/- 0.5j.
    const auto rho = std::pow (a[0], 1.0L / n);
    std::vector<long double> q ((size_t) n + 1);
    for (int m = 0; m <= n; ++m)
        q[(size_t) m] = a[(size_t) m] * std::pow (rho, (long double) m) / a[0];

    // Horner's scheme for q and its derivative in one pass.
    auto evaluate = [&q, n] (LC x, LC& derivative)
    {
        LC value = q[(size_t) n];
        derivative = 0.0L;
        for (int m = n - 1; m >= 0; --m)
        {
            // The derivative has to be updated first because it uses the value from before this
            // step.
            derivative = derivative * x + value;
            value = value * x + q[(size_t) m];
        }
        return value;
    };

    // The starting points lie just outside the unit circle at distinct angles, 0.375 pi and 0.875
    // pi for order 2. They must differ, as the correction below divides by their differences. The
    // double precision of pi affects the first guess, not the converged roots.
    std::vector<LC> roots ((size_t) n);
    for (int i = 0; i < n; ++i)
        roots[(size_t) i] = std::polar (1.0L, (long double) (pi * (2 * i + 1.5) / (2 * n))) * 1.1L;

    // The iteration normally ends through the step test. Where long double is no wider than
    // double, rounding may keep the steps above 1e-17, and the cap of 500 then ends the loop.
    for (int iteration = 0; iteration < 500; ++iteration)
    {
        long double largestStep = 0.0L;

        for (int i = 0; i < n; ++i)
        {
            LC derivative;
            const auto value = evaluate (roots[(size_t) i], derivative);
            const auto ratio = value / derivative;

            // The reciprocals of the distances to the other estimates act as a repulsion that
            // keeps two estimates from settling on the same root. For order 1 the sum is 0 and the
            // step is plain Newton.
            LC sum = 0.0L;
            for (int k = 0; k < n; ++k)
                if (k != i)
                    sum += 1.0L / (roots[(size_t) i] - roots[(size_t) k]);

            const auto step = ratio / (1.0L - ratio * sum);
            // The estimate is replaced in place, so later roots in the same sweep already use the
            // new position.
            roots[(size_t) i] -= step;
            largestStep = std::max (largestStep, std::abs (step));
        }

        if (largestStep < 1e-17L)
            break;
    }

    // The roots come out in no useful order and their conjugates are rounded separately, so
    // callers compare them with requireSameSet() and a tolerance.
    std::vector<Complex> result;
    for (auto r : roots)
        result.emplace_back ((double) r.real(), (double) r.imag());

    return result;
}
} // namespace

//==============================================================================
TEST_CASE ("IIRDesigner elliptic prototype of the decimation filter", "[tarn]")
{
    auto designer = makeDesigner (IIRDesigner::elliptic, 12, 0.1, 96.0);
    // Setting the parameters has to leave the design pending; the getPolesZeros() call below is
    // what brings it up to date.
    REQUIRE (designer.isStale());

    // Order 12 is even, so six conjugate pairs fill six slots and there is no real pole.
    std::vector<Complex> poles (6), zeros (6);
    designer.getPolesZeros (poles.data(), zeros.data());

    CHECK_FALSE (designer.isStale());
    CHECK (designer.getNumPoles() == 12);
    CHECK (designer.getNumZeros() == 12);
    CHECK (designer.getNumPairs() == 6);
    CHECK (designer.getNumRealPoles() == 0);

    // The stored zeros are the upper members of their pairs, ordered outward from the stop-band
    // edge at 1 / 0.87988014 = 1.1365. The poles run from the one nearest the imaginary axis to
    // the most damped.
    const double expectedZeros[6] = { 1.1408919, 1.1798412, 1.2832565, 1.5338571, 2.2463241, 6.2544044 };
    const Complex expectedPoles[6] = { { -0.012144074, 1.0066868 },  { -0.041275486, 0.97780957 },
                                       { -0.085147269, 0.90806023 }, { -0.15149602, 0.77245403 },
                                       { -0.23469510, 0.53871281 },  { -0.29982609, 0.19667754 } };

    for (int i = 0; i < 6; ++i)
    {
        INFO ("slot " << i);
        // The zeros belong on the imaginary axis. The expected real part is 0, which a relative
        // comparison cannot handle, so this one is absolute.
        CHECK (std::abs (zeros[(size_t) i].real()) < 1e-12);
        CHECK (closeRelative (zeros[(size_t) i].imag(), expectedZeros[i], 2e-6));
        CHECK (closeRelative (poles[(size_t) i].real(), expectedPoles[i].real(), 2e-6));
        CHECK (closeRelative (poles[(size_t) i].imag(), expectedPoles[i].imag(), 2e-6));
    }

    SECTION ("the design parameters")
    {
        // Ripple and attenuation in dB become the factors in |H|^2 = 1 / (1 + e^2) at the two band
        // edges. Here ep is about 0.1526 and es about 63096, so k1 is about 2.42e-6.
        const auto ep = std::sqrt (std::pow (10.0, 0.1 / 10.0) - 1.0);
        const auto es = std::sqrt (std::pow (10.0, 96.0 / 10.0) - 1.0);
        const auto k1 = ep / es;
        // The degree equation ties order, k1 and k together: once order and levels are fixed, the
        // edge ratio k follows and the stop band starts at 1 / k.
        const auto k = tarn::elliptic::solveDegreeEquation (12, k1);
        // Shifting by a quarter period turns cd into sn and changes the real part alone, so the
        // imaginary part of acd gives the pole offset up to sign. Dividing by the order spreads it
        // over the degree.
        const auto mu = -tarn::elliptic::acd (Complex (0.0, 1.0 / ep), k1).imag() / 12.0;

        CHECK (closeRelative (k1, 2.4188706e-6, 2e-6));
        CHECK (closeRelative (k, 0.87988014, 2e-6));
        CHECK (closeRelative (mu, 0.13680543, 2e-6));
    }

    SECTION ("normalised to unity at DC the response meets the ripple and the stop band")
    {
        // An even order starts at the bottom of the ripple, so relative to DC the
        // pass band lies between 0 and +Ap; the stop band is As below the peak.
        const auto d = expand (designer);
        const auto dc = shape (d, 0.0);
        // The reference for the stop-band limit is the peak, which lies 0.1 dB above DC at this
        // even order; measured from DC the limit would be 0.1 dB off.
        const auto peak = dc * std::pow (10.0, 0.1 / 20.0);
        const auto stopEdge = 1.0 / 0.87988014;

        for (int i = 0; i <= 2000; ++i)
        {
            const auto w = i / 2000.0;
            const auto dB = 20.0 * std::log10 (shape (d, Complex (0.0, w)) / dc);
            INFO ("w = " << w);
            // The ripple returns to the DC level inside the band, so rounding can push a sample
            // slightly below 0 dB. The small allowance at both limits covers that.
            CHECK (dB >= -1e-7);
            CHECK (dB <= 0.1 + 1e-7);
        }

        // The fixed number of Landen steps leaves the stop band a few 1e-5 dB short of As.
        for (int i = 0; i <= 4000; ++i)
        {
            // Logarithmic sweep over two decades from the edge: i = 0 is the edge, i = 2000 ten
            // times it. A sample landing exactly on a zero gives -infinity dB and still passes.
            const auto w = stopEdge * std::pow (100.0, i / 4000.0);
            INFO ("w = " << w);
            CHECK (20.0 * std::log10 (shape (d, Complex (0.0, w)) / peak) <= -96.0 + 1e-3);
        }
    }
}

TEST_CASE ("IIRDesigner elliptic prototypes of other orders meet their limits", "[tarn]")
{
    struct Case { int order; double ripple, attenuation; };
    // Order 1 has no finite zero and a single real pole; the others cover odd and even orders,
    // which differ at DC and at infinity.
    const Case cases[] = { { 1, 1.0, 40.0 }, { 3, 0.5, 50.0 }, { 4, 1.0, 60.0 }, { 5, 0.2, 70.0 }, { 8, 0.05, 80.0 } };

    for (auto c : cases)
    {
        INFO ("order " << c.order << ", ripple " << c.ripple << ", attenuation " << c.attenuation);
        auto designer = makeDesigner (IIRDesigner::elliptic, c.order, c.ripple, c.attenuation);
        const auto d = expand (designer);

        CHECK (designer.getNumPoles() == c.order);
        // An odd order has one zero at infinity, so order 5 reports 4 finite zeros and order 1
        // reports none.
        CHECK (designer.getNumZeros() == c.order - c.order % 2);
        CHECK ((int) d.poles.size() == c.order);

        for (auto p : d.poles)
            CHECK (p.real() < 0.0);

        // The real pole of an odd order sits in the last slot, index order / 2: slot 2 for order
        // 5.
        if (c.order % 2 != 0)
            CHECK (std::abs (designer.getStoredPoles()[c.order / 2].imag()) < 1e-12);

        // The peak of the pass band is unity; the ripple stays within Ap.
        double peak = 0.0;
        // The peak has to be searched for, because DC is the maximum for odd orders and the bottom
        // of the ripple for even ones. A coarser grid would underestimate it and shift the dB
        // values checked below.
        for (int i = 0; i <= 1000; ++i)
            peak = std::max (peak, shape (d, Complex (0.0, i / 1000.0)));

        for (int i = 0; i <= 1000; ++i)
            CHECK (20.0 * std::log10 (shape (d, Complex (0.0, i / 1000.0)) / peak) >= -c.ripple - 1e-6);

        // The pass-band edge is normalised to 1 rad/s, where the response has dropped by exactly
        // the ripple.
        CHECK (20.0 * std::log10 (shape (d, Complex (0.0, 1.0)) / peak) == Approx (-c.ripple).margin (1e-6));

        const auto ep = std::sqrt (std::pow (10.0, c.ripple / 10.0) - 1.0);
        const auto es = std::sqrt (std::pow (10.0, c.attenuation / 10.0) - 1.0);
        const auto k = tarn::elliptic::solveDegreeEquation (c.order, ep / es);

        for (int i = 0; i <= 1000; ++i)
        {
            // The sweep starts at the edge 1 / k. In the order 1 case k equals ep / es = 0.00509,
            // so its stop band begins near 196.5 rad/s.
            const auto w = std::pow (100.0, i / 1000.0) / k;
            CHECK (20.0 * std::log10 (shape (d, Complex (0.0, w)) / peak) <= -c.attenuation + 1e-3);
        }
    }
}

TEST_CASE ("IIRDesigner elliptic helper functions", "[tarn]")
{
    using namespace tarn::elliptic;

    SECTION ("complete integrals agree with the arithmetic-geometric mean")
    {
        for (double k : { 0.0, 1e-3, 0.3, 0.7, 0.87988014, 0.99, 0.9999 })
        {
            // K(k) = pi / (2 agm (1, sqrt (1 - k^2))), a route independent of the code under test.
            // At k = 0 both means start at 1 and the result is pi / 2.
            double a = 1.0, b = std::sqrt (1.0 - k * k);
            for (int i = 0; i < 40; ++i)
            {
                // The new arithmetic mean is held back because the geometric mean still needs the
                // old a. Convergence is quadratic, so 40 rounds are ample even for k = 0.9999.
                const auto next = (a + b) / 2.0;
                b = std::sqrt (a * b);
                a = next;
            }

            INFO ("k = " << k);
            CHECK (closeRelative (completeIntegral (k), pi / (2.0 * a), 1e-10));
        }

        CHECK (std::isinf (completeIntegral (1.0)));
        CHECK (std::isinf (complementaryIntegral (0.0)));
        // 0.6 and 0.8 are complementary moduli, since 0.36 + 0.64 = 1.
        CHECK (closeRelative (complementaryIntegral (0.6), completeIntegral (0.8), 1e-12));
        // For small k the complementary integral approaches ln (4 / k), here about 17.5. Going
        // through sqrt (1 - k^2) would fail this check: 1 - 1e-14 keeps about two digits of k^2 in
        // double precision.
        CHECK (closeRelative (complementaryIntegral (1e-7), std::log (4.0 / 1e-7), 1e-9));
    }

    SECTION ("sn and cd are a quarter period apart and acd inverts cd")
    {
        for (double k : { 0.2, 0.6, 0.95 })
        {
            // Arguments are in units of the quarter period K. Real parts between 0 and 1 stay on
            // the branch the inverse functions return, so the round trip gives back x itself and
            // not an equivalent point.
            for (double u : { 0.1, 0.35, 0.8 })
            {
                // The tightest case is k = 0.95, where K'/K is about 0.62; the reduced range is
                // then +/-0.62 and still holds -0.3.
                for (double v : { 0.0, 0.2, -0.3 })
                {
                    const Complex x (u, v);
                    INFO ("k = " << k << ", u = " << x);
                    CHECK (std::abs (cd (x, k) - sn (x + 1.0, k)) < 1e-12);

                    // The imaginary period is 2 K'/K, so small v lies inside the reduced range.
                    const auto back = acd (cd (x, k), k);
                    // The inverses get a looser bound than the forward identity, because rounding
                    // is magnified where cd and sn are flat.
                    CHECK (std::abs (back - x) < 1e-9);
                    CHECK (std::abs (asn (sn (x, k), k) - x) < 1e-9);
                }
            }
        }

        // Two exact zeros: K is infinite at k = 1, so an argument measured in units of K collapses
        // to 0, and cd (0) = 1 makes the inverse of 1 equal to 0.
        CHECK (acd (Complex (0.3, 0.1), 1.0) == Complex());
        CHECK (acd (Complex (1.0, 0.0), 0.5) == Complex());
    }

    SECTION ("the two forms of the degree equation agree")
    {
        for (int order : { 2, 5, 12 })
        {
            for (double k1 : { 1.1e-6, 1e-4, 1e-2 })
            {
                INFO ("order " << order << ", k1 = " << k1);
                // The nome form takes the reciprocal of the order as its exponent, while the other
                // form takes the order itself.
                CHECK (closeRelative (solveDegreeEquation (order, k1), degreeFromNome (k1, 1.0 / order), 1e-9));
            }
        }

        // Order 1 keeps the modulus.
        CHECK (closeRelative (solveDegreeEquation (1, 0.3), 0.3, 1e-12));
    }
}

TEST_CASE ("IIRDesigner Butterworth prototype", "[tarn]")
{
    for (int order = 1; order <= 9; ++order)
    {
        INFO ("order " << order);
        auto designer = makeDesigner (IIRDesigner::butterworth, order, 3.0, 60.0);
        const auto d = expand (designer);

        std::vector<Complex> expected;
        // The expected poles are equally spaced on the left half of the unit circle. Order 3 gives
        // 120, 180 and 240 degrees, that is -0.5 +/- 0.866j and -1. The radius stays 1 although
        // the ripple passed in is 3.0 dB and not the 3.0103 dB of half power.
        for (int m = 0; m < order; ++m)
            expected.push_back (std::polar (1.0, pi * (2.0 * m + order + 1.0) / (2.0 * order)));

        requireSameSet (d.poles, expected, 1e-12);
        CHECK (designer.getNumPoles() == order);
        CHECK (designer.getNumZeros() == 0);
        CHECK (d.zeros.empty());

        // Exact comparison, as this is the marker for a zero at infinity that expand() filters on.
        for (int i = 0; i < designer.getNumSlots(); ++i)
            CHECK ((designer.getStoredZeros()[i] == Complex (std::numeric_limits<double>::infinity(), 0.0)));
    }

    // Order 3 also fixes the slot layout: the pair's upper pole first, the real pole last and
    // exactly real, with no rounding residue in its imaginary part.
    auto designer = makeDesigner (IIRDesigner::butterworth, 3, 3.0, 60.0);
    Complex poles[2], zeros[2];
    designer.getPolesZeros (poles, zeros);
    CHECK (poles[0].real() == Approx (-0.5).epsilon (1e-9));
    CHECK (poles[0].imag() == Approx (0.8660254).epsilon (1e-7));
    CHECK (poles[1] == Complex (-1.0, 0.0));
}

TEST_CASE ("IIRDesigner Chebyshev prototypes", "[tarn]")
{
    SECTION ("type I: closed-form poles and the equiripple response")
    {
        for (int order = 1; order <= 8; ++order)
        {
            for (double ripple : { 0.1, 1.0, 3.0 })
            {
                INFO ("order " << order << ", ripple " << ripple);
                auto designer = makeDesigner (IIRDesigner::chebyshev1, order, ripple, 60.0);
                const auto d = expand (designer);

                const auto eps = std::sqrt (std::pow (10.0, ripple / 10.0) - 1.0);
                // The poles lie on an ellipse with semi-axes sinh (a) and cosh (a). For order 1
                // and 1 dB, eps = 0.5088 and the single pole is -1 / eps = -1.965.
                const auto a = std::asinh (1.0 / eps) / order;

                std::vector<Complex> expected;
                for (int m = 1; m <= order; ++m)
                {
                    const auto theta = (2.0 * m - 1.0) * pi / (2.0 * order);
                    expected.emplace_back (-std::sinh (a) * std::sin (theta), std::cosh (a) * std::cos (theta));
                }

                requireSameSet (d.poles, expected, 1e-10);
                CHECK (designer.getNumZeros() == 0);

                // |H|^2 (1 + eps^2 T_N(w)^2) is constant.
                const auto reference = std::pow (shape (d, 0.0), 2.0) * (1.0 + std::pow (eps * chebyshevPolynomial (order, 0.0), 2.0));
                for (double w : { 0.1, 0.5, 0.9, 1.0, 1.3, 3.0 })
                {
                    const auto value = std::pow (shape (d, Complex (0.0, w)), 2.0) * (1.0 + std::pow (eps * chebyshevPolynomial (order, w), 2.0));
                    CHECK (closeRelative (value, reference, 1e-9));
                }
            }
        }
    }

    SECTION ("type II: closed-form poles and zeros, half power at 1 rad/s")
    {
        for (int order = 1; order <= 8; ++order)
        {
            for (double attenuation : { 20.0, 40.0, 80.0 })
            {
                INFO ("order " << order << ", attenuation " << attenuation);
                auto designer = makeDesigner (IIRDesigner::chebyshev2, order, 1.0, attenuation);
                const auto d = expand (designer);

                const auto es = std::sqrt (std::pow (10.0, attenuation / 10.0) - 1.0);
                const auto a = std::asinh (es) / order;
                // w0 is chosen so that T_N(w0) = es, which makes |H|^2 = es^2 / (2 es^2) = 0.5 at
                // 1 rad/s. The acosh needs es >= 1, which holds from the 20 dB case upwards (es =
                // 9.95).
                const auto w0 = std::cosh (std::acosh (es) / order);

                std::vector<Complex> expectedPoles, expectedZeros;
                for (int m = 1; m <= order; ++m)
                {
                    const auto theta = (2.0 * m - 1.0) * pi / (2.0 * order);
                    expectedPoles.push_back (w0 / Complex (-std::sinh (a) * std::sin (theta), std::cosh (a) * std::cos (theta)));

                    // In the middle term of an odd order theta is pi / 2, the cosine vanishes and
                    // the zero lies at infinity. For order 3 that is m = 2.
                    if (2 * m - 1 != order)
                        expectedZeros.emplace_back (0.0, w0 / std::cos (theta));
                }

                requireSameSet (d.poles, expectedPoles, 1e-10);
                requireSameSet (d.zeros, expectedZeros, 1e-10);
                CHECK (designer.getNumZeros() == order - order % 2);

                // |H|^2 = T^2 / (T^2 + es^2), T = T_N(w0 / w), unity at DC.
                const auto dc = shape (d, 0.0);
                for (double w : { 0.2, 0.7, 1.0, 1.05, 2.0, 10.0 })
                {
                    const auto t = chebyshevPolynomial (order, w0 / w);
                    const auto h2 = std::pow (shape (d, Complex (0.0, w)) / dc, 2.0);
                    // Multiplied out so that nothing is divided by t, which vanishes at the
                    // stop-band zeros. The margin corresponds to an error of 1e-9 in |H|^2.
                    CHECK (h2 * (t * t + es * es) == Approx (t * t).margin (1e-9 * (t * t + es * es)));
                }

                CHECK (std::pow (shape (d, Complex (0.0, 1.0)) / dc, 2.0) == Approx (0.5).epsilon (1e-9));
            }
        }
    }
}

TEST_CASE ("IIRDesigner Bessel prototype", "[tarn]")
{
    // Order 1 reduces to x + 1 and a pole at -1. The table's last order is included, so raising
    // maxBesselOrder extends this check as well.
    for (int order = 1; order <= IIRDesigner::maxBesselOrder; ++order)
    {
        INFO ("order " << order);
        auto designer = makeDesigner (IIRDesigner::bessel, order, 3.0, 60.0);
        const auto d = expand (designer);

        requireSameSet (d.poles, besselReferencePoles (order), 1e-6);
        CHECK (designer.getNumPoles() == order);
        CHECK (designer.getNumZeros() == 0);
        CHECK (d.zeros.empty());
    }

    SECTION ("the listed low orders")
    {
        // Two slots serve both designs: order 2 fills the first, order 3 both.
        Complex p[2], z[2];
        auto second = makeDesigner (IIRDesigner::bessel, 2, 3.0, 60.0);
        second.getPolesZeros (p, z);
        CHECK (p[0].real() == Approx (-0.8660254).epsilon (1e-7));
        // The stored member of this pair is the lower one, whereas order 3 below stores the upper
        // one. Code using the slots must not assume a positive imaginary part.
        CHECK (p[0].imag() == Approx (-0.5).epsilon (1e-9));

        auto third = makeDesigner (IIRDesigner::bessel, 3, 3.0, 60.0);
        third.getPolesZeros (p, z);
        CHECK (p[0].real() == Approx (-0.7456404).epsilon (1e-7));
        CHECK (p[0].imag() == Approx (0.7113666).epsilon (1e-7));
        CHECK (p[1].real() == Approx (-0.9416000).epsilon (1e-7));
        CHECK (p[1].imag() == 0.0);
        CHECK (std::isinf (z[0].real()));
        CHECK (std::isinf (z[1].real()));
    }

    SECTION ("orders above the table leave the design stale and unchanged")
    {
        auto designer = makeDesigner (IIRDesigner::butterworth, 26, 3.0, 60.0);
        designer.design();
        // A copy, since the pointer refers to the designer's own storage and would follow later
        // changes.
        const auto before = std::vector<Complex> (designer.getStoredPoles(), designer.getStoredPoles() + 13);

        // The new type marks the design stale, and the design attempt inside getPolesZeros() then
        // refuses order 26. What it hands out are the Butterworth poles still stored.
        designer.setType (IIRDesigner::bessel);
        std::vector<Complex> p (13), z (13);
        designer.getPolesZeros (p.data(), z.data());

        CHECK (designer.isStale());
        CHECK (p == before);
        CHECK (designer.getNumPoles() == 26);
    }
}

TEST_CASE ("IIRDesigner settings and lifecycle", "[tarn]")
{
    // Catch runs the test case afresh for each section, so a section starts from a newly
    // constructed designer and cannot see another's changes.
    IIRDesigner designer;

    SECTION ("defaults: a designed second-order Butterworth")
    {
        CHECK (designer.getOrder() == 2);
        CHECK (designer.getType() == IIRDesigner::butterworth);
        CHECK (designer.getMode() == IIRDesigner::lowPass);
        // 3.0103 dB is 10 log10 (2), the half-power level.
        CHECK (designer.getPassBandRipple() == Approx (3.0103).epsilon (1e-5));
        CHECK (designer.getStopBandAttenuation() == 60.0);
        CHECK (designer.getBandEdgeFraction() == 0.95);
        CHECK (designer.getStopBandFraction() == 0.05);
        CHECK (designer.getNumPairs() == 1);
        CHECK (designer.getNumRealPoles() == 0);
        CHECK_FALSE (designer.isStale());
        CHECK (std::abs (designer.getStoredPoles()[0] - Complex (-std::sqrt (0.5), std::sqrt (0.5))) < 1e-15);
    }

    SECTION ("setting the current order keeps the arrays and the design")
    {
        // Comparing the pointer shows that the arrays were not reallocated, so pointers callers
        // hold survive a redundant setOrder().
        const auto* storage = designer.getStoredPoles();
        designer.setOrder (2);
        CHECK (designer.getStoredPoles() == storage);
        CHECK_FALSE (designer.isStale());
    }

    SECTION ("orders below 1 are refused")
    {
        for (int bad : { 0, -1, -7 })
        {
            designer.setOrder (bad);
            CHECK (designer.getOrder() == 2);
            CHECK (designer.getNumSlots() == 1);
            CHECK_FALSE (designer.isStale());
        }
    }

    SECTION ("a new order gives zeroed arrays of L + r slots and a stale design")
    {
        // Order 7 needs 3 pairs and 1 real pole, so 4 slots. They must read as zero until the next
        // design, not as leftovers of the second-order one.
        designer.setOrder (7);
        CHECK (designer.getNumPairs() == 3);
        CHECK (designer.getNumRealPoles() == 1);
        CHECK (designer.isStale());
        for (int i = 0; i < 4; ++i)
            CHECK (designer.getStoredPoles()[i] == Complex());
    }

    SECTION ("type and level changes mark the design stale")
    {
        // Setting the type already in use must not trigger a new design.
        designer.setType (IIRDesigner::butterworth);
        CHECK_FALSE (designer.isStale());
        designer.setType (IIRDesigner::chebyshev1);
        CHECK (designer.isStale());
        // Designing between the setters clears the flag, so the later checks see the effect of one
        // setter at a time.
        designer.design();
        designer.setPassBandRipple (0.5);
        CHECK (designer.isStale());
        designer.design();
        designer.setStopBandAttenuation (70.0);
        CHECK (designer.isStale());
    }

    SECTION ("combinations without a prototype change nothing")
    {
        const auto pole = designer.getStoredPoles()[0];

        // The first number is the mode, the second the type.
        const std::pair<int, int> combinations[] = { { 1, 6 }, { 1, 0 }, { 2, 5 }, { 3, 1 } };

        for (auto [mode, type] : combinations)
        {
            INFO ("mode " << mode << ", type " << type);
            IIRDesigner other;
            other.setMode (mode);
            other.setType (type);
            other.design();
            // design() gives no result here; the stale flag that stays set is how a caller can
            // tell that nothing was designed. The pole from construction remains readable.
            CHECK (other.isStale());
            CHECK (other.getStoredPoles()[0] == pole);
        }
    }
}

TEST_CASE ("IIRDesigner equaliser prototypes", "[tarn]")
{
    // Both gains are in dB. The band-edge and stop-band fractions keep their defaults of 0.95 and
    // 0.05, which the expected levels further down rely on.
    auto makeEqualiser = [] (int type, int order, double gain, double reference)
    {
        IIRDesigner d;
        d.setMode (IIRDesigner::equaliser);
        d.setType (type);
        d.setOrder (order);
        d.setGain (gain);
        d.setReferenceGain (reference);
        return d;
    };

    auto gainOf = [] (double dB) { return std::pow (10.0, dB / 20.0); };

    SECTION ("Butterworth: closed-form poles and zeros")
    {
        for (int order : { 1, 2, 3, 6 })
        {
            auto designer = makeEqualiser (IIRDesigner::butterworth, order, 9.0, -3.0);
            std::vector<Complex> p ((size_t) designer.getNumSlots()), z ((size_t) designer.getNumSlots());
            designer.getPolesZeros (p.data(), z.data());

            const auto g = gainOf (9.0), g0 = gainOf (-3.0);
            const auto beta = std::pow (std::sqrt (g / g0), -1.0 / order);      // eps = sqrt (G / G0) for GB = sqrt (G G0)
            // Poles and zeros share their angles and differ in radius. At order 1 the 12 dB span
            // gives g / g0 = 3.981, a pole at -0.501 and a zero at -1.995; their ratio is the gain
            // step from infinity to DC.
            const auto zeroScale = std::pow (g / g0, 1.0 / order);

            INFO ("order " << order);
            CHECK (designer.getNumPoles() == order);
            CHECK (designer.getNumZeros() == order);

            for (int i = 0; i < order / 2; ++i)
            {
                const auto t = (2.0 * i + 1.0) * pi / (2.0 * order);
                CHECK (std::abs (p[(size_t) i] - beta * Complex (-std::sin (t), std::cos (t))) < 1e-12);
                CHECK (std::abs (z[(size_t) i] - zeroScale * beta * Complex (-std::sin (t), std::cos (t))) < 1e-12);
            }

            if (order % 2 != 0)
            {
                CHECK (std::abs (p.back() - Complex (-beta, 0.0)) < 1e-12);
                CHECK (std::abs (z.back() - Complex (-beta * zeroScale, 0.0)) < 1e-12);
            }
        }
    }

    SECTION ("every type: gain in the band, reference outside, band-edge level at 1 rad/s")
    {
        struct Case { int type; int order; double gain, reference; };
        // Boosts and cuts, odd and even orders, and references other than 0 dB, so that sign,
        // parity or offset errors show up.
        const Case cases[] = {
            { IIRDesigner::butterworth, 3, 12.0, 0.0 },  { IIRDesigner::butterworth, 4, -12.0, 0.0 },
            { IIRDesigner::chebyshev1,  3, 12.0, 0.0 },  { IIRDesigner::chebyshev1,  4, -9.0, -1.0 },
            { IIRDesigner::chebyshev1,  5, 6.0, -6.0 },  { IIRDesigner::chebyshev2,  3, 12.0, 0.0 },
            { IIRDesigner::chebyshev2,  4, -12.0, 0.0 }, { IIRDesigner::chebyshev2,  5, 6.0, -6.0 },
            { IIRDesigner::elliptic,    3, 12.0, 0.0 },  { IIRDesigner::elliptic,    4, -12.0, 0.0 },
            { IIRDesigner::elliptic,    5, 6.0, -6.0 },
        };

        for (auto c : cases)
        {
            INFO ("type " << c.type << ", order " << c.order << ", gain " << c.gain << ", reference " << c.reference);
            auto designer = makeEqualiser (c.type, c.order, c.gain, c.reference);
            const auto d = expand (designer);
            REQUIRE (designer.getNumPoles() == c.order);
            // Unlike the low-pass prototypes, an equaliser has as many finite zeros as poles,
            // because its response settles at the reference gain and not at zero.
            REQUIRE (designer.getNumZeros() == c.order);

            const auto g = gainOf (c.gain), g0 = gainOf (c.reference);
            // Negative for a cut, so the fractions below still land between reference and gain. A
            // 12 dB boost over 0 dB puts the band edge at 6 dB for Butterworth, 0.6 dB for
            // Chebyshev II and 11.4 dB for the other two.
            const auto span = c.gain - c.reference;
            const auto gb = c.type == IIRDesigner::butterworth ? std::sqrt (g * g0)
                          : c.type == IIRDesigner::chebyshev2  ? gainOf (c.reference + 0.05 * span)
                                                               : gainOf (c.reference + 0.95 * span);
            // Solved from |H|^2 = (G^2 + G0^2 eps^2) / (1 + eps^2) = GB^2 at 1 rad/s. For a cut
            // both differences are negative, so the ratio stays positive.
            const auto eps = std::sqrt ((g * g - gb * gb) / (gb * gb - g0 * g0));

            // The closed-form squared response for the types that have one; the
            // constant of the pole/zero product is fixed at one frequency.
            auto closedForm = [&] (double w)
            {
                const auto f = c.type == IIRDesigner::butterworth ? std::pow (w, c.order)
                                                                  : chebyshevPolynomial (c.order, w);
                if (c.type == IIRDesigner::chebyshev2)
                {
                    // The inverse form divides by w, so this function must not be called at DC;
                    // the frequencies used start at 0.05.
                    const auto t = chebyshevPolynomial (c.order, 1.0 / w);
                    return (g * g * t * t + g0 * g0 * eps * eps) / (t * t + eps * eps);
                }
                return (g * g + g0 * g0 * eps * eps * f * f) / (1.0 + eps * eps * f * f);
            };

            if (c.type != IIRDesigner::elliptic)
            {
                const auto scale = std::sqrt (closedForm (0.3)) / shape (d, Complex (0.0, 0.3));
                for (double w : { 0.05, 0.5, 0.95, 1.0, 1.2, 3.0, 30.0 })
                {
                    INFO ("w = " << w);
                    CHECK (closeRelative (scale * shape (d, Complex (0.0, w)), std::sqrt (closedForm (w)), 1e-8));
                }
            }
            else
            {
                // Equiripple between G and GB up to 1 rad/s, between the stop level and G0 beyond
                // the stop edge. Odd orders reach G at DC and G0 at infinity, even ones GB and the stop level.
                const bool odd = c.order % 2 != 0;
                const auto gs = gainOf (c.reference + 0.05 * span);
                // 1e7 rad/s stands in for infinity. With equally many poles and zeros the product
                // tends to 1 there, so the level expected at infinity sets the scale.
                const auto scale = (odd ? g0 : gs) / shape (d, Complex (0.0, 1e7));
                const auto epsStop = std::sqrt ((g * g - gs * gs) / (gs * gs - g0 * g0));
                // eps / epsStop plays the part of k1 in the low-pass designs, and 1 / k is again
                // the stop edge.
                const auto k = tarn::elliptic::solveDegreeEquation (c.order, eps / epsStop);

                CHECK (closeRelative (scale * shape (d, Complex (0.0, 1.0)), gb, 1e-8));
                CHECK (closeRelative (scale * shape (d, 0.0), odd ? g : gb, 1e-6));

                for (int i = 0; i <= 200; ++i)
                {
                    const auto inBand = scale * shape (d, Complex (0.0, i / 200.0));
                    // min and max make the limits hold for cuts too, where the band gain lies
                    // below the band-edge level.
                    CHECK (inBand >= std::min (g, gb) * (1.0 - 1e-8));
                    CHECK (inBand <= std::max (g, gb) * (1.0 + 1e-8));

                    // Logarithmic sweep from the stop edge to 50 times the edge.
                    const auto outside = scale * shape (d, Complex (0.0, std::pow (50.0, i / 200.0) / k));
                    CHECK (outside >= std::min (g0, gs) * (1.0 - 1e-8));
                    CHECK (outside <= std::max (g0, gs) * (1.0 + 1e-8));
                }
            }
        }
    }

    SECTION ("equal gains give a flat design")
    {
        for (int type : { 1, 2, 3, 4 })
        {
            // The gains differ by 0.0005 dB, which still has to count as equal. The design is
            // complete, not refused: the stale flag clears and both counts are 0.
            auto designer = makeEqualiser (type, 4, 3.0, 3.0005);
            designer.design();
            CHECK_FALSE (designer.isStale());
            CHECK (designer.getNumPoles() == 0);
            CHECK (designer.getNumZeros() == 0);
        }
    }

    SECTION ("a reference of -infinity dB falls back to the low-pass prototype")
    {
        for (int type : { 1, 2, 3, 4 })
        {
            INFO ("type " << type);
            // -infinity dB is a linear reference of 0, for which G / G0 has no finite value. The 6
            // dB gain must leave no trace, since the low-pass designer it is compared with is not
            // given it.
            auto equaliser = makeEqualiser (type, 5, 6.0, -std::numeric_limits<double>::infinity());
            // Passing on the equaliser's own ripple and attenuation leaves the mode and the gains
            // as the differences between the two designers.
            auto lowPass = makeDesigner (type, 5, equaliser.getPassBandRipple(), equaliser.getStopBandAttenuation());

            Complex p1[3], z1[3], p2[3], z2[3];
            equaliser.getPolesZeros (p1, z1);
            lowPass.getPolesZeros (p2, z2);

            for (int i = 0; i < 3; ++i)
            {
                // Exact equality is intended, and it also copes with zeros at infinity, where a
                // difference-based comparison would produce NaN.
                CHECK (p1[i] == p2[i]);
                CHECK (z1[i] == z2[i]);
            }
        }
    }
}
