#pragma once

namespace tarn
{

//==============================================================================
/**
    One second-order section made of a first-order low shelf and a first-order
    high shelf, in double precision.

    The low shelf has the shelf gain at DC and unity at the Nyquist frequency;
    the high shelf unity at DC and its shelf gain at Nyquist. Each passes its
    corner level at its corner frequency. A shelf whose gains cannot describe a
    shelf (a gain within 1e-6 of unity or of the other, or the shelf gain not
    beyond the corner level on the same side of unity) is flat.

    Defaults: low corner 250 Hz at level 0.5 with shelf gain 0.25; high corner
    4000 Hz with shelf gain 0.25 and corner level 0.25 / 0.5; 44100 Hz.
*/
class TwoShelfSection
{
public:
    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    TwoShelfSection() noexcept;

    /** A rate above 0 is stored and the coefficients are recomputed for it. */
    void setSampleRate (double newRate) noexcept;
    double getSampleRate() const noexcept           { return sampleRate; }

    void reset() noexcept                           { x1 = x2 = y1 = y2 = 0.0; }

    inline double processSample (double x) noexcept
    {
        auto y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - (c.a1 * y1 + c.a2 * y2);
        y = (y + 0.10000000149011612) - 0.10000000149011612;    // keeps denormals out of the state
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    /** The section's coefficients, with the output gain included. */
    const Coefficients& getCoefficients() const noexcept  { return c; }

private:
    void updateCoefficients() noexcept;

    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    Coefficients c;
    double outputGain = 1.0;
    double lowFrequency = 250.0, lowCornerLevel = 0.5, lowShelfGain = 0.25;
    double highFrequency = 4000.0, highShelfGain = 0.25, highLevelRatio = 0.5;
    double sampleRate = 44100.0, samplePeriod = 1.0 / 44100.0;
};

} // namespace tarn
