/*
 * Computes the s-plane poles and zeros of analogue prototype filters, low-pass or equaliser, for a
 * chosen type and order. Setters store a parameter and mark the design stale; design() then picks
 * a routine by mode and type, which fills the two arrays and calls finish() to record the counts
 * and clear the mark. getPolesZeros() runs that step when needed and copies the arrays out. A
 * conjugate pair takes one slot with one of its members, and the real root of an odd order takes
 * the last slot. The elliptic designs rest on Jacobi functions evaluated by Landen steps.
 */
#include "IIRDesigner.h"
#include "TarnMath.h"

#include <cmath>
#include <limits>

namespace tarn
{

namespace
{
    constexpr double halfPi = pi / 2.0;
    // Stands for a zero at infinity in the designs, and is the value of the elliptic integrals at
    // their singular end.
    const double infinity = std::numeric_limits<double>::infinity();
    const std::complex<double> j (0.0, 1.0);

    // Remainder of x by period y with the sign of x, moved by one period towards
    // zero when its magnitude exceeds half the period.
    double symmetricRemainder (double x, double y)
    {
        auto z = std::fmod (x, y);

        // fmod keeps the sign of x, so z is already within one period of zero. With y = 4, x = 3
        // becomes -1 and x = -3 becomes 1, while 2 stays 2 because the test is strict.
        if (std::abs (z) > y / 2.0)
            z -= std::copysign (y, z);

        return z;
    }

    // Minus infinity dB gives 0, which is why the equaliser designs catch that reference level
    // before they divide by it.
    double dBToGain (double dB)      { return std::pow (10.0, dB / 20.0); }

    // Roots of the reverse Bessel polynomials of orders 1 .. 25, divided by the
    // N-th root of the constant coefficient, so that the asymptote at high
    // frequencies equals the Butterworth one. One member of each conjugate pair,
    // highest imaginary part first, then the real root of odd orders.
    const double besselRoots[][2] =
    {
        // order 1
        { -1.0, 0.0 },
        // order 2
        { -0.8660254037844386, -0.5 },
        // order 3
        { -0.7456403858480767, 0.7113666249728353 },
        { -0.9416000265332067, 0.0 },
        // order 4
        { -0.6572111716718829, 0.8301614350048734 },
        { -0.904758796788245, 0.27091873300387465 },
        // order 5
        { -0.5905759446119192, 0.907206756457455 },
        { -0.8515536193688396, 0.4427174639443327 },
        { -0.9264420773877602, 0.0 },
        // order 6
        { -0.5385526816693109, 0.9616876881954277 },
        { -0.7996541858328289, 0.5621717346937318 },
        { -0.9093906830472271, 0.1856964396793047 },
        // order 7
        { -0.4966917256672317, 1.0025085084544203 },
        { -0.7527355434093215, 0.650469630552255 },
        { -0.8800029341523374, 0.32166527623077396 },
        { -0.919487155649029, 0.0 },
        // order 8
        { -0.4621740412532122, 1.034388681126901 },
        { -0.71113818084854, 0.7186517314108402 },
        { -0.8473250802359334, 0.4259017538272935 },
        { -0.909683154665291, 0.1412437976671423 },
        // order 9
        { -0.4331415561553619, 1.0600736701359297 },
        { -0.6743622686854762, 0.7730546212691184 },
        { -0.8148021112269013, 0.50858156896315 },
        { -0.8911217017079759, 0.25265809345821644 },
        { -0.9154957797499038, 0.0 },
        // order 10
        { -0.40832207328688613, 1.0812748428191246 },
        { -0.6417513866988316, 0.8175836167191017 },
        { -0.7837694413101441, 0.5759147538499947 },
        { -0.8688459641284765, 0.343000823376631 },
        { -0.9091347320900502, 0.11395831373355111 },
        // order 11
        { -0.3868149510055091, 1.099117466763121 },
        { -0.6126871554915194, 0.8547813893314765 },
        { -0.7546938934722303, 0.6319150050721847 },
        { -0.8453044014712963, 0.41786969178012484 },
        { -0.8963656705721166, 0.20804803750710318 },
        { -0.9129067244518982, 0.0 },
        // order 12
        { -0.3679640085526313, 1.1143735756415463 },
        { -0.5866369321861478, 0.8863772751320727 },
        { -0.727668161539516, 0.6792961178764694 },
        { -0.8217296939939077, 0.48102121151006766 },
        { -0.8802534342016827, 0.28717795035242266 },
        { -0.9084478234140683, 0.09550636521345039 },
        // order 13
        { -0.3512792323389822, 1.1275915483177057 },
        { -0.5631559842430199, 0.9135900338325109 },
        { -0.7026234675721276, 0.7199611890171305 },
        { -0.7987460692470972, 0.5350752120696802 },
        { -0.8625094198260549, 0.3547413731172989 },
        { -0.8991314665475196, 0.17683429561610436 },
        { -0.9110914665984183, 0.0 },
        // order 14
        { -0.33638682249020374, 1.13917229783986 },
        { -0.5418766775112297, 0.937304368351692 },
        { -0.6794256425119233, 0.7552857305042033 },
        { -0.7766591387063624, 0.5819170677377609 },
        { -0.8441199160909851, 0.41316538251026924 },
        { -0.8869506674916445, 0.2470079178765333 },
        { -0.9077932138396487, 0.0821963994194015 },
        // order 15
        { -0.3229963059766444, 1.1494161545836294 },
        { -0.5224954069658331, 0.9581787261092527 },
        { -0.6579196593110999, 0.7862895503722516 },
        { -0.7556027168970728, 0.6229396358758267 },
        { -0.8256631452587146, 0.46423487527343255 },
        { -0.8731264620834985, 0.30823524705642674 },
        { -0.9006981694176979, 0.15376811972784393 },
        { -0.9097482363849064, 0.0 },
        // order 16
        { -0.3108782755645388, 1.1585528411993304 },
        { -0.5047606444424767, 0.976713747779909 },
        { -0.6379502514039067, 0.8137453537108762 },
        { -0.7356166304713116, 0.6591950877860394 },
        { -0.8074790293236004, 0.50929337511718 },
        { -0.858426423152133, 0.36216972718020657 },
        { -0.8911723070323647, 0.21670896599005765 },
        { -0.9072099595087001, 0.07214211304111733 },
        // order 17
        { -0.2998489459990082, 1.166761272925669 },
        { -0.4884629337672704, 0.9932971956316782 },
        { -0.6193710717342145, 0.8382497252826993 },
        { -0.7166893842372349, 0.6914936286393609 },
        { -0.7897644147799708, 0.5493724405281089 },
        { -0.8433414495836129, 0.41007592829100215 },
        { -0.8801100704438627, 0.2725347156478804 },
        { -0.9016273850787286, 0.13602679951730245 },
        { -0.9087141161336397, 0.0 },
        // order 18
        { -0.28975920298804897, 1.174183010600059 },
        { -0.47342680699161516, 1.008234300314801 },
        { -0.6020482668090644, 0.8602708961893665 },
        { -0.6987821445005273, 0.720469650972663 },
        { -0.7726285030739559, 0.585277816208664 },
        { -0.8281885016242837, 0.4529385697815917 },
        { -0.868109550362883, 0.32242049251632576 },
        { -0.8939764278132456, 0.19303746408947586 },
        { -0.9067004324162775, 0.0642792410639307 },
        // order 19
        { -0.280486685143937, 1.1809316284532918 },
        { -0.45950434497309883, 1.0217687769126713 },
        { -0.5858613321217833, 0.8801817131014567 },
        { -0.6818424412912442, 0.7466272357947761 },
        { -0.7561260971541629, 0.6176483917970179 },
        { -0.8131725551578197, 0.4915365035562459 },
        { -0.8555768765618421, 0.36729258963998723 },
        { -0.8849290585034385, 0.24425907575498182 },
        { -0.902193763939066, 0.12195683818720265 },
        { -0.9078934217899405, 0.0 },
        // order 20
        { -0.2719299580251653, 1.187099379810886 },
        { -0.44657006982051495, 1.0340977025608429 },
        { -0.5707026806915714, 0.8982829066468255 },
        { -0.6658120544829934, 0.7703721701100763 },
        { -0.7402780309646769, 0.6469975237605229 },
        { -0.7984251191290607, 0.5264942388817132 },
        { -0.8427907479956671, 0.4078917326291934 },
        { -0.8749560316673333, 0.2905559296567908 },
        { -0.8959150941925769, 0.1740317175918705 },
        { -0.9062570115576771, 0.05796178027784952 },
        // order 21
        { -0.2640041595834031, 1.1927620319480525 },
        { -0.43451689068152716, 1.0453822558569865 },
        { -0.5564766488918562, 0.9148198405846724 },
        { -0.6506315378609463, 0.7920349342629491 },
        { -0.7250839687106613, 0.6737426063024382 },
        { -0.7840287980408341, 0.5583186348022855 },
        { -0.8299435470674444, 0.44481777394079564 },
        { -0.8643915813643205, 0.3326258512522187 },
        { -0.888380810666445, 0.22130692150843503 },
        { -0.9025428073192696, 0.11052525727898564 },
        { -0.9072262653142957, 0.0 },
        // order 22
        { -0.2566376987939318, 1.197982433555213 },
        { -0.42325287456426286, 1.0557556052275459 },
        { -0.5430983056306303, 0.9299947824439873 },
        { -0.6362427683267827, 0.8118875040246347 },
        { -0.7105305456418786, 0.6982266265924524 },
        { -0.7700332930556817, 0.5874255426351154 },
        { -0.8171682088462721, 0.4785619492202781 },
        { -0.8534754036851687, 0.371038931948232 },
        { -0.8799661455640176, 0.2644363039201535 },
        { -0.8972983138153531, 0.15843519122898655 },
        { -0.9058702269930873, 0.05277490828999905 },
        // order 23
        { -0.2497697202208956, 1.2028131878706978 },
        { -0.4126986617510149, 1.0653287944755137 },
        { -0.5304922463810192, 0.94397603640183 },
        { -0.6225903228771342, 0.830155830281298 },
        { -0.6965966033912705, 0.7207341374753047 },
        { -0.756466014682988, 0.6141594859476032 },
        { -0.8045561642053176, 0.5095305912227258 },
        { -0.8423805948021127, 0.4062657948237603 },
        { -0.8709469395587416, 0.3039581993950042 },
        { -0.8909283242471251, 0.20230246993812234 },
        { -0.9027564979912505, 0.1010534335314045 },
        { -0.9066732476324988, 0.0 },
        // order 24
        { -0.24334813375248696, 1.2072986837319726 },
        { -0.4027853855197518, 1.0741951965186747 },
        { -0.5185914574820317, 0.9569048385259055 },
        { -0.6096221567378336, 0.8470292433077202 },
        { -0.6832565803536521, 0.7415032695091651 },
        { -0.7433392285088529, 0.6388084216222568 },
        { -0.7921695462343492, 0.5380628490968017 },
        { -0.831232646681324, 0.43869859335973055 },
        { -0.8615278304016354, 0.34032021126186246 },
        { -0.8837358034555707, 0.2426335234401383 },
        { -0.8983105104397873, 0.14540561338736102 },
        { -0.9055312363372774, 0.0484400665404787 },
        // order 25
        { -0.2373280669322029, 1.2114766583825654 },
        { -0.393452987819108, 1.0824339271738317 },
        { -0.5073362861078469, 0.9689006305344868 },
        { -0.5972898661335557, 0.8626676330388029 },
        { -0.6704827128029559, 0.760734885816784 },
        { -0.7306549271849968, 0.6616149647357749 },
        { -0.7800496278186497, 0.564444121034971 },
        { -0.820122604393688, 0.46866685746569664 },
        { -0.851861688655402, 0.3738977875907595 },
        { -0.8759497989677858, 0.2798521321771409 },
        { -0.8928551459883549, 0.18630689698043007 },
        { -0.902883339022802, 0.09307713118510297 },
        { -0.9062073871811709, 0.0 },
    };

    // Index of the first root of an order in the table above.
    int besselTableOffset (int order)
    {
        // Order n takes (n + 1) / 2 rows in integer division: one per conjugate pair, plus one for
        // the real root of an odd order. For order 4 the sum is 1 + 1 + 2 = 4, the row just after
        // the two of order 3. Any order added to the table has to keep this row count.
        int offset = 0;

        for (int n = 1; n < order; ++n)
            offset += (n + 1) / 2;

        return offset;
    }
}

//==============================================================================
namespace complexmath
{
    Complex sqrt (Complex w)     { return std::sqrt (w); }
    Complex log (Complex w)      { return std::log (w); }
    Complex exp (Complex w)      { return std::exp (w); }
    // The principal square root and logarithm select the branch. For w = 0 the logarithm is that
    // of j, so the result is pi/2. For w = j x with x > 0 it is pi/2 - j asinh (x); the elliptic
    // designs negate the imaginary part of acd() because of that minus sign.
    Complex acos (Complex w)     { return -j * log (w + j * sqrt (1.0 - w * w)); }
    // Negative zero compares equal to 0.0, so a zero whose real part is -0.0 also gives 0 here,
    // where atan2 would give plus or minus pi.
    double arg (Complex w)       { return (w.real() == 0.0 && w.imag() == 0.0) ? 0.0 : std::arg (w); }
    double abs (Complex w)       { return std::abs (w); }

    bool isInfinite (Complex w)
    {
        // One infinite part is enough: the designs write a zero at infinity as an infinite real
        // part and a zero imaginary part.
        return std::isinf (w.real()) || std::isinf (w.imag());
    }
}

//==============================================================================
namespace elliptic
{
    void landen (double k, double* v)
    {
        // These two moduli are fixed points of the recursion below, so they skip it.
        // completeIntegral() and acd() deal with k = 1 themselves before they call this.
        if (k == 0.0 || k == 1.0)
        {
            for (int n = 0; n < landenSteps; ++n)
                v[n] = 0.0;

            return;
        }

        auto previous = k;

        for (int n = 0; n < landenSteps; ++n)
        {
            // One descending Landen step: the next modulus is (k / (1 + k'))^2 with k' = sqrt (1 -
            // k^2). For k = 0.8, k' is 0.6, the ratio 0.8 / 1.6 = 0.5 and the new modulus 0.25;
            // the step after that gives about 0.016. The moduli shrink so fast that a fixed number
            // of steps is enough for moduli not too close to 1.
            const auto ratio = previous / (1.0 + std::sqrt (1.0 - previous * previous));
            v[n] = ratio * ratio;
            previous = v[n];
        }
    }

    double completeIntegral (double k)
    {
        // The integral diverges at k = 1, where kc below would be 0 and its logarithm infinite.
        if (k == 1.0)
            return infinity;

        // Here kc is below 1e-6 and the Landen moduli start close to 1 and fall slowly, so the
        // logarithmic expansion in kc takes over. At kc = 1e-6 the leading term l is ln (4e6),
        // about 15.2.
        if (k > std::sqrt (0.999999999999))
        {
            const auto kc = std::sqrt (1.0 - k * k);
            const auto l = -std::log (kc / 4.0);
            return l + (l - 1.0) * kc * kc / 4.0;
        }

        double v[landenSteps];
        landen (k, v);

        // K is pi/2 times the product of (1 + v[n]). For k = 0.8 the factors 1.25, 1.0161 and
        // 1.00007 give about 1.2702, so K is about 1.9953.
        auto product = 1.0;

        for (auto vn : v)
            product *= 1.0 + vn;

        return product * halfPi;
    }

    double complementaryIntegral (double k)
    {
        if (k == 0.0)
            return infinity;

        // Forming 1 - k * k would lose a small k: at 1e-9 it rounds to 1 and the integral would
        // come out infinite. The expansion uses k directly and is the same one that
        // completeIntegral() applies near 1.
        if (k < 1e-6)
        {
            const auto l = -std::log (k / 4.0);
            return l + (l - 1.0) * k * k / 4.0;
        }

        return completeIntegral (std::sqrt (1.0 - k * k));
    }

    static Complex descend (Complex w, double k)
    {
        double v[landenSteps];
        landen (k, v);

        // Starts from the plain sine or cosine, which is the function at modulus 0, and climbs
        // back to modulus k. The moduli have to be taken from the last to the first, since each
        // step undoes one Landen step. A value of 1 stays 1 throughout, because (1 + v) / (1 + v)
        // = 1.
        for (int n = landenSteps; --n >= 0;)
            w = (1.0 + v[n]) * w / (1.0 + v[n] * w * w);

        return w;
    }

    // The argument is measured in quarter periods K, not in radians, so sn (1, k) = 1 and cd (0,
    // k) = 1 for any modulus. acd() and asn() return their results in the same unit.
    Complex sn (Complex u, double k)     { return descend (std::sin (u * halfPi), k); }
    Complex cd (Complex u, double k)     { return descend (std::cos (u * halfPi), k); }

    Complex acd (Complex w, double k)
    {
        // The quarter period is infinite at this modulus, so the normalised argument is 0 and the
        // ratio of integrals below is not needed.
        if (k == 1.0)
            return {};

        double v[landenSteps];
        landen (k, v);

        auto previous = k;

        // Runs the steps of descend() backwards, from modulus k down to nearly 0, where cd is the
        // plain cosine and acos can finish the job. The square root needs the modulus before the
        // step and the last factor the one after it, so previous is updated last. For w = 1 and k
        // = 0.8 the first step gives 1 / 1.6 * 2 / 1.25 = 1.
        for (int n = 0; n < landenSteps; ++n)
        {
            w = w / (1.0 + complexmath::sqrt (1.0 - w * w * previous * previous)) * 2.0 / (1.0 + v[n]);
            previous = v[n];
        }

        // An exact 1 maps straight to 0. Dividing by pi/2 turns radians into quarter periods.
        const Complex u = (w == Complex (1.0, 0.0)) ? Complex() : complexmath::acos (w) / halfPi;

        const auto ratio = complementaryIntegral (k) / completeIntegral (k);

        // cd repeats every 4 quarter periods along the real axis and every 2 K'/K along the
        // imaginary one, so the result is reduced to the representative nearest zero in both
        // directions.
        return { symmetricRemainder (u.real(), 4.0),
                 symmetricRemainder (u.imag(), 2.0 * ratio) };
    }

    // Follows from sn (u) = cd (1 - u), with u in quarter periods.
    Complex asn (Complex w, double k)    { return 1.0 - acd (w, k); }

    double solveDegreeEquation (int order, double k1)
    {
        // For so small a k1 the complement k1c is 1 to within rounding, and the product formula
        // would lose its accuracy. The series in the nome works on k1 itself.
        if (k1 < 1e-6)
            return degreeFromNome (k1, 1.0 / order);

        const auto k1c = std::sqrt (1.0 - k1 * k1);
        const auto numPairs = order / 2;

        // The degree equation in its complementary form: k' = k1'^N times the fourth power of the
        // product of sn ((2i - 1) / N, k1'). For order 1 the loop does not run, so kc equals k1c
        // and the result is k1 again.
        auto product = 1.0;

        for (int i = 1; i <= numPairs; ++i)
            product *= sn ((2.0 * i - 1.0) / order, k1c).real();

        const auto kc = std::pow (k1c, order) * std::pow (product, 4.0);
        return std::sqrt (1.0 - kc * kc);
    }

    double degreeFromNome (double k1, double exponent)
    {
        // The nome of k1 is exp (-pi K'/K), and the degree equation becomes a power of it: an
        // exponent of 1/N leads from k1 to k. For small k1 the nome is close to k1^2 / 16, so k1 =
        // 1e-8 gives 6.25e-18 and, for order 12, q is about 0.0368.
        const auto q = std::pow (std::exp (-pi * complementaryIntegral (k1) / completeIntegral (k1)), exponent);

        double sumA = 0.0, sumB = 0.0;

        // Seven terms suffice because the exponents grow with the square of m: the first one left
        // out of sumB is q^64.
        for (int m = 1; m <= 7; ++m)
        {
            sumA += std::pow (q, m * (m + 1));
            sumB += std::pow (q, m * m);
        }

        const auto ratio = (1.0 + sumA) / (1.0 + 2.0 * sumB);
        // Recovers the modulus from its nome by theta series. Continuing with q = 0.0368, the
        // ratio is about 0.933 and the result about 0.668.
        return 4.0 * std::sqrt (q) * ratio * ratio;
    }
}

//==============================================================================
IIRDesigner::IIRDesigner()
    : zeros ((size_t) (numPairs + numRealPoles)),
      poles ((size_t) (numPairs + numRealPoles))
{
    // Both arrays were sized above from numPairs and numRealPoles, so those two have to be
    // declared before the arrays in the class: members are initialised in declaration order.
    design();
}

void IIRDesigner::setOrder (int newOrder)
{
    // Orders below 1 are ignored, and an unchanged order keeps the finished design.
    if (newOrder < 1 || newOrder == order)
        return;

    order = newOrder;
    // Order 5 gives one real pole and two pairs, hence three slots. The arrays are resized here,
    // because the design routines write into existing slots and do not change the length.
    numRealPoles = order % 2;
    numPairs = (order - numRealPoles) / 2;

    zeros.assign ((size_t) (numPairs + numRealPoles), Complex());
    poles.assign ((size_t) (numPairs + numRealPoles), Complex());
    stale = true;
}

void IIRDesigner::setType (int newType)
{
    if (newType != type)
    {
        type = newType;
        // The setters do no design work, so several parameters can change at the cost of one
        // design.
        stale = true;
    }
}

void IIRDesigner::setMode (int newMode)
{
    if (newMode != mode)
    {
        mode = newMode;
        stale = true;
    }
}

template <typename Value>
void IIRDesigner::setLevel (Value& field, Value newValue) noexcept
{
    // Written as a negated equality so that NaN, which equals nothing, still marks the design
    // stale.
    if (! (field == newValue))
    {
        field = newValue;
        stale = true;
    }
}

void IIRDesigner::setPassBandRipple (double dB)         { setLevel (passBandRipple, dB); }
void IIRDesigner::setStopBandAttenuation (double dB)    { setLevel (stopBandAttenuation, dB); }
void IIRDesigner::setGain (double dB)                   { setLevel (gain, dB); }
void IIRDesigner::setReferenceGain (double dB)          { setLevel (referenceGain, dB); }
void IIRDesigner::setBandEdgeFraction (double fraction) { setLevel (bandEdgeFraction, fraction); }
void IIRDesigner::setStopBandFraction (double fraction) { setLevel (stopBandFraction, fraction); }

//==============================================================================
void IIRDesigner::design()
{
    if (! stale)
        return;

    // A type or mode without a case, such as bessel as an equaliser, runs no routine: poles, zeros
    // and the stale mark stay as they were.
    if (mode == lowPass)
    {
        switch (type)
        {
            case butterworth:  designButterworth(); break;
            case chebyshev1:   designChebyshev1();  break;
            case chebyshev2:   designChebyshev2();  break;
            case elliptic:     designElliptic();    break;
            case bessel:       designBessel();      break;
            default:           break;
        }
    }
    else if (mode == equaliser)
    {
        switch (type)
        {
            case butterworth:  designEqualiserButterworth(); break;
            case chebyshev1:   designEqualiserChebyshev1();  break;
            case chebyshev2:   designEqualiserChebyshev2();  break;
            case elliptic:     designEqualiserElliptic();    break;
            default:           break;
        }
    }
}

void IIRDesigner::getPolesZeros (std::complex<double>* polesOut, std::complex<double>* zerosOut)
{
    if (stale)
        design();

    // Both output arrays need room for getNumSlots() elements. Zeros at infinity are copied as
    // they are, so the caller has to handle an infinite real part.
    for (int i = 0; i < getNumSlots(); ++i)
    {
        polesOut[i] = poles[(size_t) i];
        zerosOut[i] = zeros[(size_t) i];
    }
}

void IIRDesigner::finish (int newNumPoles, int newNumZeros) noexcept
{
    // These counts include both members of a conjugate pair, unlike the array length, and leave
    // out zeros at infinity.
    numPoles = newNumPoles;
    numZeros = newNumZeros;
    stale = false;
}

void IIRDesigner::setFlat() noexcept
{
    // Coincident poles and zeros, so that a caller ignoring the counts still
    // builds a flat response.
    for (size_t i = 0; i < poles.size(); ++i)
    {
        poles[i] = Complex (-1.0, 0.0);
        zeros[i] = Complex (-1.0, 0.0);
    }

    // Zero counts tell a caller that does read them that the response has no poles or zeros.
    finish (0, 0);
}

//==============================================================================
void IIRDesigner::designButterworth()
{
    // epsilon = 1 puts the half-power point at 1 rad/s, so the radius is 1.
    const double radius = 1.0;

    for (int i = 0; i < numPairs; ++i)
    {
        const auto angle = u (i) * halfPi;
        // The angle is measured from the imaginary axis, so anything between 0 and pi gives a
        // negative real part and a stable pole.
        poles[(size_t) i] = radius * Complex (-std::sin (angle), std::cos (angle));
        zeros[(size_t) i] = Complex (infinity, 0.0);
    }

    if (numRealPoles != 0)
    {
        poles[(size_t) numPairs] = Complex (-radius, 0.0);
        zeros[(size_t) numPairs] = Complex (infinity, 0.0);
    }

    finish (order, 0);
}

void IIRDesigner::designChebyshev1()
{
    // Ripple sets the level at the band edge: ep is chosen so that the squared gain at 1 rad/s is
    // 1 / (1 + ep^2). For 0.1 dB, gp is about 0.9886 and ep about 0.1526. The edge of this type is
    // therefore the ripple level, not the half-power point.
    const auto gp = std::pow (10.0, -passBandRipple / 20.0);
    const auto ep = std::sqrt (1.0 / (gp * gp) - 1.0);
    // asinh (1 / ep) written out, divided by the order and expressed in units of pi/2.
    const auto mu = std::log (1.0 / ep + std::sqrt (1.0 / (ep * ep) + 1.0)) / (order * halfPi);

    for (int i = 0; i < numPairs; ++i)
    {
        // With m = mu * pi/2 and an angle t, j cos (t - j m) equals -sin (t) sinh (m) + j cos (t)
        // cosh (m): the poles lie on an ellipse in the left half-plane. The real pole below is the
        // same expression at t = pi/2.
        poles[(size_t) i] = j * std::cos ((u (i) - j * mu) * halfPi);
        zeros[(size_t) i] = Complex (infinity, 0.0);
    }

    if (numRealPoles != 0)
    {
        poles[(size_t) numPairs] = Complex (-std::sinh (mu * halfPi), 0.0);
        zeros[(size_t) numPairs] = Complex (infinity, 0.0);
    }

    finish (order, 0);
}

void IIRDesigner::designChebyshev2()
{
    const auto gs = std::pow (10.0, -stopBandAttenuation / 20.0);
    const auto es = std::sqrt (1.0 / (gs * gs) - 1.0);
    const auto mu = std::log (es + std::sqrt (es * es + 1.0)) / (order * halfPi);

    // Moves the half-power point to 1 rad/s.
    const auto scale = es >= 1.0 ? std::cosh (std::acosh (es) / order) : 1.0;

    for (int i = 0; i < numPairs; ++i)
    {
        // The reciprocal of an imaginary number is imaginary, so these zeros lie on the frequency
        // axis and make the notches of the stop band. The poles are reciprocals of left half-plane
        // points, which stay in the left half-plane.
        zeros[(size_t) i] = scale / (j * std::cos (u (i) * halfPi));
        poles[(size_t) i] = scale / (j * std::cos ((u (i) - j * mu) * halfPi));
    }

    if (numRealPoles != 0)
    {
        poles[(size_t) numPairs] = Complex (-scale / std::sinh (mu * halfPi), 0.0);
        zeros[(size_t) numPairs] = Complex (infinity, 0.0);
    }

    // An odd order has one zero at infinity, which is not counted: order 5 reports 5 poles and 4
    // zeros.
    finish (order, order - numRealPoles);
}

void IIRDesigner::designElliptic()
{
    const auto gp = std::pow (10.0, -passBandRipple / 20.0);
    const auto gs = std::pow (10.0, -stopBandAttenuation / 20.0);
    const auto ep = std::sqrt (1.0 / (gp * gp) - 1.0);
    const auto es = std::sqrt (1.0 / (gs * gs) - 1.0);

    // k1 compares the ripple with the attenuation, and k is the pass-band edge divided by the
    // stop-band edge. For 0.1 dB and 96 dB, ep is about 0.1526 and es about 63096, so k1 is about
    // 2.42e-6, just above the limit where solveDegreeEquation() changes to the nome series.
    const auto k1 = ep / es;
    // Before :: the compiler looks up only namespaces, types and templates, so elliptic means the
    // namespace here although the switch in design() uses the same name for a filter type.
    const auto k = elliptic::solveDegreeEquation (order, k1);
    const auto mu = -elliptic::acd (j / ep, k1).imag() / order;

    for (int i = 0; i < numPairs; ++i)
    {
        // For a real argument cd stays within -1 and 1, so the zeros lie on the imaginary axis at
        // 1/k or beyond, inside the stop band.
        zeros[(size_t) i] = j / (k * elliptic::cd (u (i), k));
        poles[(size_t) i] = j * elliptic::cd (u (i) - j * mu, k);
    }

    if (numRealPoles != 0)
    {
        // sn of an imaginary argument is imaginary, so the product with j is real, and negative
        // for a positive mu.
        poles[(size_t) numPairs] = j * elliptic::sn (j * mu, k);
        zeros[(size_t) numPairs] = Complex (infinity, 0.0);
    }

    finish (order, order - numRealPoles);
}

void IIRDesigner::designBessel()
{
    // An order beyond the table leaves poles, zeros and the stale mark as they are. The limit must
    // not exceed the 25 orders stored in besselRoots.
    if (order > maxBesselOrder)
        return;

    for (auto& z : zeros)
        z = Complex (infinity, 0.0);

    const auto* roots = besselRoots + besselTableOffset (order);

    for (int i = 0; i < getNumSlots(); ++i)
        poles[(size_t) i] = Complex (roots[i][0], roots[i][1]);

    finish (order, 0);
}

//==============================================================================
// Equaliser prototypes: |H|^2 = (G^2 + G0^2 e^2 F^2) / (1 + e^2 F^2), where F is
// the characteristic function of the type (Omega^N, a Chebyshev polynomial, its
// inverse form, an elliptic rational function). The response is G at DC, G0 far
// away, and passes the band-edge level at 1 rad/s. A reference of -infinity dB
// falls back to the low-pass prototype; equal gains give a flat design.

void IIRDesigner::designEqualiserButterworth()
{
    if (std::isinf (referenceGain) && referenceGain < 0.0)
        return designButterworth();

    // Equal gains would make both differences in eps vanish and give 0 / 0.
    if (std::abs (gain - referenceGain) < 0.001)
        return setFlat();

    const auto g0 = dBToGain (referenceGain);
    const auto g = dBToGain (gain);
    // The geometric mean is the midpoint in dB, and bandEdgeFraction plays no part in this type.
    // With it, eps reduces to sqrt (g / g0): for 12 dB over 0 dB, g is about 3.98 and both gb and
    // eps about 2.0.
    const auto gb = std::sqrt (g * g0);

    const auto eps = std::sqrt ((g * g - gb * gb) / (gb * gb - g0 * g0));
    const auto beta = std::pow (eps, -1.0 / order);
    // Zeros share the angles of the poles and differ in radius only. In the 12 dB example at order
    // 2, beta is about 0.708 and the zero radius about 1.413; the squared ratio, 3.98, is the gain
    // at DC relative to the far end.
    const auto zeroScale = std::pow (g, 1.0 / order) / std::pow (g0, 1.0 / order);

    for (int i = 0; i < numPairs; ++i)
    {
        const auto t = (2.0 * (i + 1) - 1.0) * pi / (2.0 * order);
        poles[(size_t) i] = beta * Complex (-std::sin (t), std::cos (t));
        zeros[(size_t) i] = zeroScale * poles[(size_t) i];
    }

    if (numRealPoles != 0)
    {
        poles[(size_t) numPairs] = Complex (-beta, 0.0);
        zeros[(size_t) numPairs] = Complex (-beta * zeroScale, 0.0);
    }

    finish (order, order);
}

void IIRDesigner::designEqualiserChebyshev1()
{
    if (std::isinf (referenceGain) && referenceGain < 0.0)
        return designChebyshev1();

    if (std::abs (gain - referenceGain) < 0.001)
        return setFlat();

    const auto g0 = dBToGain (referenceGain);
    const auto g = dBToGain (gain);
    // The band edge lies at the given fraction of the way from the reference to the gain.
    const auto gb = dBToGain (referenceGain + bandEdgeFraction * (gain - referenceGain));

    // The fraction has to lie strictly between 0 and 1: at 0 the denominator vanishes, at 1 eps is
    // 0 and the next line divides by it. Numerator and denominator change sign together, so a cut
    // works like a boost.
    const auto eps = std::sqrt ((g * g - gb * gb) / (gb * gb - g0 * g0));
    // Poles are where F = +-j / eps and zeros where F = +-j g / (g0 eps), hence two offsets on the
    // same angles. For 12 dB over 0 dB, a fraction of 0.5 and order 2, a is about 0.241 and b
    // about 0.721.
    const auto a = std::asinh (1.0 / eps) / order;
    const auto b = std::asinh (g / (g0 * eps)) / order;

    for (int i = 0; i < numPairs; ++i)
    {
        const auto angle = u (i) * halfPi;
        poles[(size_t) i] = j * std::cos (angle - j * a);
        zeros[(size_t) i] = j * std::cos (angle - j * b);
    }

    if (numRealPoles != 0)
    {
        poles[(size_t) numPairs] = Complex (-std::sinh (a), 0.0);
        zeros[(size_t) numPairs] = Complex (-std::sinh (b), 0.0);
    }

    // All zeros are finite, for odd orders too, since the response tends to the reference gain and
    // not to 0.
    finish (order, order);
}

void IIRDesigner::designEqualiserChebyshev2()
{
    if (std::isinf (referenceGain) && referenceGain < 0.0)
        return designChebyshev2();

    if (std::abs (gain - referenceGain) < 0.001)
        return setFlat();

    const auto g0 = dBToGain (referenceGain);
    const auto g = dBToGain (gain);
    // The ripple level outside the band; the response reaches it at 1 rad/s.
    const auto gs = dBToGain (referenceGain + stopBandFraction * (gain - referenceGain));

    const auto eps = std::sqrt ((g * g - gs * gs) / (gs * gs - g0 * g0));
    // F is the reciprocal of a Chebyshev polynomial in 1 / Omega here, so the arguments of asinh
    // are the reciprocals of those in the first Chebyshev form. A boost therefore gives b below a,
    // the reverse of that form.
    const auto a = std::asinh (eps) / order;
    const auto b = std::asinh (g0 * eps / g) / order;

    for (int i = 0; i < numPairs; ++i)
    {
        const auto angle = u (i) * halfPi;
        poles[(size_t) i] = 1.0 / (j * std::cos (angle - j * a));
        zeros[(size_t) i] = 1.0 / (j * std::cos (angle - j * b));
    }

    if (numRealPoles != 0)
    {
        poles[(size_t) numPairs] = Complex (-1.0 / std::sinh (a), 0.0);
        zeros[(size_t) numPairs] = Complex (-1.0 / std::sinh (b), 0.0);
    }

    finish (order, order);
}

void IIRDesigner::designEqualiserElliptic()
{
    if (std::isinf (referenceGain) && referenceGain < 0.0)
        return designElliptic();

    if (std::abs (gain - referenceGain) < 0.001)
        return setFlat();

    const auto g0 = dBToGain (referenceGain);
    const auto g = dBToGain (gain);
    const auto gb = dBToGain (referenceGain + bandEdgeFraction * (gain - referenceGain));
    const auto gs = dBToGain (referenceGain + stopBandFraction * (gain - referenceGain));

    const auto eps = std::sqrt ((g * g - gb * gb) / (gb * gb - g0 * g0));
    const auto epsStop = std::sqrt ((g * g - gs * gs) / (gs * gs - g0 * g0));

    // The modulus has to stay below 1, which needs stopBandFraction below bandEdgeFraction, with
    // both strictly between 0 and 1. The band-edge level then lies nearer to the gain and eps is
    // the smaller of the two.
    const auto k1 = eps / epsStop;
    const auto k = elliptic::solveDegreeEquation (order, k1);
    // Poles and zeros use the same moduli k1 and k and differ in the value of F they solve for, as
    // in the Chebyshev forms. acd() has a negative imaginary part for these arguments, and the
    // minus sign makes both offsets positive.
    const auto muPoles = -elliptic::acd (j / eps, k1).imag() / order;
    const auto muZeros = -elliptic::acd (j * g / (g0 * eps), k1).imag() / order;

    for (int i = 0; i < numPairs; ++i)
    {
        poles[(size_t) i] = j * elliptic::cd (u (i) - j * muPoles, k);
        zeros[(size_t) i] = j * elliptic::cd (u (i) - j * muZeros, k);
    }

    if (numRealPoles != 0)
    {
        poles[(size_t) numPairs] = j * elliptic::sn (j * muPoles, k);
        zeros[(size_t) numPairs] = j * elliptic::sn (j * muZeros, k);
    }

    finish (order, order);
}

} // namespace tarn
