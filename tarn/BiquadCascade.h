#pragma once

#include <array>
#include <complex>

namespace tarn
{

//==============================================================================
/**
    A cascade of up to 12 second-order sections in direct form I, in double
    precision.

    Each section computes y = b0 x + b1 x1 + b2 x2 - (a1 y1 + a2 y2) and passes
    its output through (y + 0.1f) - 0.1f, which keeps denormal values out of the
    state. The result is the last section's output times the output gain.

    All storage is inside the object: nothing here allocates, locks or calls the
    system, so processing and reset are safe on the audio thread.
*/
class BiquadCascade
{
public:
    static constexpr int capacity = 12;

    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0;
        double a0 = 1.0, a1 = 0.0, a2 = 0.0;    // a0 stays 1: processing does not read it
    };

    BiquadCascade() noexcept;

    //==============================================================================
    /** Sets every section up to the capacity to b0 = 1 and all other coefficients to 0. */
    void setPassThrough() noexcept;

    /** Clears the state of every section up to the capacity, not only those in use. */
    void reset() noexcept;

    /** A rate above 0 is stored; the period follows the stored rate. */
    void setSampleRate (double newRate) noexcept;
    double getSampleRate() const noexcept               { return sampleRate; }
    double getSamplePeriod() const noexcept             { return samplePeriod; }

    /** Number of sections that processing runs, limited to 0 .. capacity. */
    void setNumSections (int numSections) noexcept;
    int getNumSections() const noexcept                 { return numSectionsInUse; }

    void setOutputGain (double newGain) noexcept        { outputGain = newGain; }
    double getOutputGain() const noexcept               { return outputGain; }

    /** Sets one section's coefficients (a0 is kept at 1). Indices outside the capacity are ignored. */
    void setSection (int index, double b0, double b1, double b2, double a1, double a2) noexcept;
    Coefficients getSection (int index) const noexcept;

    //==============================================================================
    /** Sets sections 0 .. count-1 from z-plane zero/pole pairs: b0 = 1,
        b1 = -2 Re(zero), b2 = |zero|^2, a1 = -2 Re(pole), a2 = |pole|^2.
    */
    void setSectionsFromPolesZeros (const std::complex<double>* zPoles,
                                    const std::complex<double>* zZeros, int count) noexcept;

    /** Magnitude of one section's response at w radians per sample. */
    double getSectionGain (int index, double w) const noexcept;

    /** Scales b0, b1, b2 of sections 0 .. count-1 so that each has the target gain at w. */
    void normaliseSections (int count, double targetGain, double w) noexcept;

    /** Multiplies count poles and count zeros by one factor. */
    static void scalePolesZeros (std::complex<double>* poles, std::complex<double>* zeros,
                                 int count, double factor) noexcept;

    /** Bilinear transform of an s-plane point for a given sample rate; a point
        with an infinite part goes to z = -1.
    */
    static std::complex<double> bilinear (std::complex<double> s, double rate) noexcept;

    //==============================================================================
    /** Runs one sample through the sections in use and returns the output. */
    inline double processSample (double x) noexcept
    {
        for (int k = 0; k < numSectionsInUse; ++k)
        {
            auto& s = sections[(size_t) k];
            auto y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - (s.a1 * s.y1 + s.a2 * s.y2);
            y = (y + denormalGuard) - denormalGuard;
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y;
            x = y;
        }

        return x * outputGain;
    }

    /** Runs count samples through the cascade and returns the output for the last
        one (0 for a count of 0): the others only advance the state.
    */
    inline double processGroup (const float* input, int count) noexcept
    {
        double y = 0.0;

        for (int i = 0; i < count; ++i)
            y = processSample ((double) input[i]);

        return y;
    }

    /** Decimates by factor: each output sample is the cascade's output for the last
        input of its group of factor inputs. Reads numOutputSamples x factor
        inputs. The output may be the input buffer itself (processing in place).
    */
    void decimate (const float* input, float* output, int numOutputSamples, int factor) noexcept;

    /** The same for two channels with their own cascades, with the same results.
        Where the machine has two-lane double vectors, both channels run in one
        register, which halves the cost of a stereo voice.
    */
    static void decimateStereo (BiquadCascade& left, BiquadCascade& right,
                                const float* inputLeft, const float* inputRight,
                                float* outputLeft, float* outputRight,
                                int numOutputSamples, int factor) noexcept;

    /** True when every section's stored inputs and outputs are 0: fed silence,
        the cascade gives silence. */
    bool isSilent() const noexcept
    {
        for (int k = 0; k < numSectionsInUse; ++k)
        {
            const auto& s = sections[(size_t) k];

            if (s.x1 != 0.0 || s.x2 != 0.0 || s.y1 != 0.0 || s.y2 != 0.0)
                return false;
        }

        return true;
    }

    /** The single-precision value of 0.1, as a double. */
    static constexpr double denormalGuard = 0.10000000149011612;

private:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    std::array<Section, capacity> sections;
    int numSectionsInUse = capacity;
    double outputGain = 1.0;
    double sampleRate = 44100.0;
    double samplePeriod = 1.0 / 44100.0;
};

} // namespace tarn
