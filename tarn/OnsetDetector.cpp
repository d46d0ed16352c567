/*
 * Turns successive blocks of audio into a yes/no onset decision. Each process() call windows and
 * transforms one frame, optionally whitens its magnitudes, reduces the spectrum to one number and
 * compares that number with the median of recent ones. The stages pass data through currentFrame
 * and history, which are slices of a single work block sized in the constructor, so they must run
 * in that order, once per frame. Peaks, per-bin history, the last post value and the gap countdown
 * carry over between calls, so a result depends on the frames before it.
 */
#include "OnsetDetector.h"
#include "TarnMath.h"

#include <algorithm>
#include <cmath>

namespace tarn
{

namespace
{
    constexpr double tiny = 1e-25;

    /** Brings a phase difference into (-pi, pi). */
    double wrapPhase (double d)
    {
        if (d > -pi && d < pi)
            return d;

        // Adds the whole number of turns that brings d back into range. For d = 4 the quotient is
        // about -1.14, its floor -2, plus 1 gives -1 turn, so the result is about -2.28.
        return d + (std::floor ((-pi - d) / twoPi) + 1.0) * twoPi;
    }

    // Rounds up by doubling from the minimum, so a request at or below the minimum gives the
    // minimum. Large requests return before the loop, which keeps the doubling from overflowing.
    int validFrameSize (int requested)
    {
        if (requested >= OnsetDetector::maximumFrameSize)
            return OnsetDetector::maximumFrameSize;

        int size = OnsetDetector::minimumFrameSize;

        while (size < requested)
            size *= 2;

        return size;
    }

    /** Integer part of value + 0.5 for a frame count, kept within lo .. hi
        (lo for NaN).
    */
    int roundedFrameCount (double value, int lo, int hi)
    {
        const double rounded = value + 0.5;

        // The negated test also catches NaN, which fails every comparison; converting NaN to int
        // would be undefined.
        if (! (rounded >= (double) lo))
            return lo;

        if (rounded >= (double) hi)
            return hi;

        return (int) rounded;
    }

    /** exp (hop * ln 0.1 / (rate * time)), or 0 when that is not a decay
        factor (a relax time of 0, or nonsensical times and rates).
    */
    double relaxFactor (double hop, double rate, double time)
    {
        if (time == 0.0)
            return 0.0;

        // A peak falls to a tenth after time seconds. With hop 256, rate 44100 and time 1 the
        // factor per frame is about 0.987.
        const double factor = std::exp (hop * -2.30258509 / (rate * time));
        return (factor >= 0.0 && factor <= 1.0) ? factor : 0.0;
    }
}

//==============================================================================
OnsetDetector::OnsetDetector (double rate, int requestedFrameSize, double relax, double thresholdToUse,
                              double medianSpanTime, double minimumGapTime,
                              int detectionType, int whitening, bool useLogMagnitudes)
    : sampleRate (rate),
      relaxTime (relax),
      threshold (thresholdToUse),
      frameSize (validFrameSize (requestedFrameSize)),
      numBins (frameSize / 2 - 1),
      detectionFunctionType (detectionType >= power && detectionType <= modifiedKullbackLeibler
                                 ? detectionType : rectifiedComplexDomain),
      whiteningType (whitening),
      logMagnitudes (useLogMagnitudes)
{
    const int n = frameSize;

    fft.setSize (n);
    fft.setDirection (RealFFT::forward);
    fft.resetTables();

    window.resize ((std::size_t) n);

    for (int i = 0; i < n; ++i)
        window[(std::size_t) i] = (1.0 - std::cos (twoPi * i / (n - 1))) * 0.5;

    windowedFrame.assign ((std::size_t) n, 0.0);
    magnitudes.assign ((std::size_t) (n / 2 + 1), 0.0);
    phases.assign ((std::size_t) (n / 2 + 1), 0.0);

    // Assumes frames overlap by half; callers with another hop pass it to setRelaxTime().
    relaxCoefficient = relaxFactor ((double) (n / 2), sampleRate, relaxTime);
    // The span is counted in whole frame lengths, not hops: 0.15 s at 44100 Hz with n = 512 gives
    // 12.92, rounded to 13. At least 3 entries are kept.
    medianSpan = roundedFrameCount (medianSpanTime * sampleRate / n, 3, maximumMedianSpan);
    minimumGap = roundedFrameCount (sampleRate * minimumGapTime / n, 0, 1 << 30);
    medianSpanIsOdd = (medianSpan % 2) != 0;

    // getMemorySize() reads the frame size, bin count, detection type and medianSpan, so all must
    // be final here. The pointers below are carved out of this block in the same order as its sum,
    // and resizing workBlock later would leave them dangling.
    workBlock.assign ((std::size_t) (getMemorySize() / (int) sizeof (double)), 0.0);
    currentFrame = workBlock.data();
    peakValues = currentFrame + n;
    history = peakValues + numBins + 2;
    sortBuffer = history + medianSpan;
    typeHistory = sortBuffer + medianSpan;

    const double dn = (double) n;
    const double halfPlusOne = (double) (n / 2 + 1);

    switch (detectionFunctionType)
    {
        case power:                   normalisationFactor = 2560.0 / (dn * halfPlusOne); break;
        case magnitudeSum:            normalisationFactor = 113.137085 / (std::sqrt (dn) * halfPlusOne); break;
        case complexDomain:
        case rectifiedComplexDomain:  normalisationFactor = 231.70475 / std::pow (dn, 1.5); break;
        case phaseDeviation:          normalisationFactor = 5.12 / dn; break;
        case weightedPhaseDeviation:  normalisationFactor = 115.852375 / std::pow (dn, 1.5); break;
        case modifiedKullbackLeibler: normalisationFactor = 1.92 / dn; break;
        default: break;
    }

    // Serves two purposes: the gate below which a bin is ignored in the phase-based types, and the
    // term that keeps the modifiedKullbackLeibler divisor above zero.
    magnitudeFloor = detectionFunctionType == weightedPhaseDeviation ? 0.0001 : 0.01;
}

OnsetDetector::~OnsetDetector() = default;

// Counted in doubles. The per-bin sizes 3, 2 and 1 must match the strides
// computeDetectionFunction() uses on typeHistory, or it would run past the work block.
int OnsetDetector::getTypeHistorySize() const noexcept
{
    switch (detectionFunctionType)
    {
        case complexDomain:
        case rectifiedComplexDomain:  return 3 * numBins;
        case phaseDeviation:
        case weightedPhaseDeviation:  return 2 * numBins;
        case modifiedKullbackLeibler: return numBins;
        default:                      return 0;
    }
}

// In bytes. For n = 512, a median span of 11 and a complex-domain type: 512 + 257 + 22 + 765 =
// 1556 doubles.
int OnsetDetector::getMemorySize() const noexcept
{
    const int values = frameSize + (numBins + 2) + 2 * medianSpan + getTypeHistorySize();
    return values * (int) sizeof (double);
}

void OnsetDetector::setRelaxTime (double newRelaxTime, int hop)
{
    relaxTime = newRelaxTime;
    relaxCoefficient = relaxFactor ((double) hop, sampleRate, relaxTime);
}

//==============================================================================
bool OnsetDetector::process (const float* samples, int count)
{
    loadFrame (samples, count);

    if (whiteningType != noWhitening)
        whiten();

    computeDetectionFunction();
    return detect();
}

void OnsetDetector::loadFrame (const float* samples, int count)
{
    const int n = frameSize;

    // A null pointer or negative count is treated as an empty block, so the frame becomes silence
    // and the detector's state still advances.
    if (samples == nullptr || count < 0)
        count = 0;

    count = std::min (count, n);

    for (int i = 0; i < count; ++i)
    {
        double w = window[(std::size_t) i] * (double) samples[i] + tiny;

        if (std::abs (w) < 1e-12)
            w = 0.0;

        windowedFrame[(std::size_t) i] = w;
    }

    // Clears what a longer earlier block may have left behind a short one.
    std::fill (windowedFrame.begin() + count, windowedFrame.end(), 0.0);

    fft.getMagnitudeAndPhase (windowedFrame.data(), magnitudes.data(), phases.data());

    currentFrame[0] = magnitudes[0] + tiny;
    currentFrame[1] = phases[0] + tiny;

    // Bins are stored as magnitude and phase pairs from slot 2, so numBins pairs plus the first
    // two slots fill exactly n values.
    for (int j = 0; j < numBins; ++j)
    {
        currentFrame[2 + 2 * j] = magnitudes[(std::size_t) (j + 1)] + tiny;
        currentFrame[3 + 2 * j] = phases[(std::size_t) (j + 1)] + tiny;
    }

    if (logMagnitudes)
    {
        // ln 2e-42 = -96.0154267: the scale starts at 0 and reaches 1 near magnitude 1.
        auto toLog = [] (double m) { return (std::log (std::max (m, 2e-42)) + 96.0154267) * 0.010414993; };

        currentFrame[0] = toLog (std::abs (currentFrame[0]));
        currentFrame[1] = toLog (std::abs (currentFrame[1]));

        // Only magnitudes are rescaled; the phases in the odd slots stay in radians. A magnitude
        // of 0 arrives here as 1e-25 and maps to about 0.40.
        for (int j = 0; j < numBins; ++j)
            currentFrame[2 + 2 * j] = toLog (currentFrame[2 + 2 * j]);
    }
}

void OnsetDetector::whiten()
{
    auto follow = [this] (double& value, double& peak)
    {
        double v = std::abs (value);

        // A rise is followed at once, a fall only gradually. With peak 1, value 0.2 and
        // coefficient 0.9 the new peak is 0.92, so the value becomes about 0.22.
        if (v < peak)
            v = v + (peak - v) * relaxCoefficient;

        peak = v;
        // The floor limits the gain on near-silent bins. Dividing the original value, not v, keeps
        // its sign.
        value /= std::max (peak, whiteningFloor);
    };

    follow (currentFrame[0], peakValues[0]);

    for (int j = 0; j < numBins; ++j)
        follow (currentFrame[2 + 2 * j], peakValues[1 + j]);

    follow (currentFrame[1], peakValues[numBins + 1]);
}

void OnsetDetector::computeDetectionFunction()
{
    // Runs from the oldest entry down so that nothing is overwritten before it is copied. Slot 0
    // is then free for this frame's value, written at the end.
    for (int i = medianSpan - 1; i > 0; --i)
        history[i] = history[i - 1];

    double sum = 0.0;
    const double* frame = currentFrame;

    switch (detectionFunctionType)
    {
        case power:
            sum = frame[0] * frame[0] + frame[1] * frame[1];

            for (int j = 0; j < numBins; ++j)
                sum += frame[2 + 2 * j] * frame[2 + 2 * j];

            break;

        case magnitudeSum:
            for (int j = 0; j < numBins; ++j)
                sum += std::abs (frame[2 + 2 * j]);

            break;

        case complexDomain:
        case rectifiedComplexDomain:
        {
            const bool rectified = detectionFunctionType == rectifiedComplexDomain;

            for (int j = 0; j < numBins; ++j)
            {
                const double m = std::abs (frame[2 + 2 * j]);
                const double p = frame[3 + 2 * j];
                double* previous = typeHistory + 3 * j;     // magnitude, phase, phase increment

                if (m > magnitudeFloor && ! (rectified && previous[0] > m))
                {
                    // The expected phase is the last phase plus the last increment, which a steady
                    // sinusoid would reach; d is the departure from it.
                    const double d = wrapPhase (previous[1] + previous[2] - p);
                    sum += std::sqrt (previous[0] * previous[0] + m * m - previous[0] * m * std::cos (d));
                }

                // Updated even for bins skipped above, so the next prediction starts from the
                // latest frame. The increment must be computed before previous[1] is replaced.
                previous[0] = m;
                previous[2] = wrapPhase (p - previous[1]);
                previous[1] = p;
            }

            break;
        }

        case phaseDeviation:
        case weightedPhaseDeviation:
        {
            const bool weighted = detectionFunctionType == weightedPhaseDeviation;

            for (int j = 0; j < numBins; ++j)
            {
                const double m = std::abs (frame[2 + 2 * j]);
                const double p = frame[3 + 2 * j];
                double* previous = typeHistory + 2 * j;     // phase, phase increment

                if (m > magnitudeFloor)
                {
                    // Second difference of the phase: after 0.5 and 1.0, a phase of 1.7 gives 0.2,
                    // and a constant advance gives 0.
                    const double d = wrapPhase (p - previous[0] - previous[1]);
                    sum += weighted ? std::abs (m * d) : std::abs (d);
                }

                previous[1] = wrapPhase (p - previous[0]);
                previous[0] = p;
            }

            break;
        }

        case modifiedKullbackLeibler:
            for (int j = 0; j < numBins; ++j)
            {
                const double m = std::abs (frame[2 + 2 * j]);
                const double previous = (double) (float) std::abs (typeHistory[j]);
                // Grows with the rise over the last frame: m = 0.5 after 0.09 gives ln (0.5 / 0.1
                // + 1), about 1.79. The added 1 keeps each term from going negative.
                sum += std::log (m / (previous + magnitudeFloor) + 1.0);
                typeHistory[j] = m;
            }

            break;

        default:
            break;
    }

    history[0] = sum * normalisationFactor;
}

bool OnsetDetector::detect()
{
    previousPostValue = postValue;

    // Sorting works on a copy because history must stay in time order for the next shift.
    std::copy (history, history + medianSpan, sortBuffer);

    // Selection sort, largest remaining value to the end.
    for (int end = medianSpan - 1; end > 0; --end)
    {
        int largest = 0;

        for (int i = 1; i <= end; ++i)
            if (sortBuffer[i] > sortBuffer[largest])
                largest = i;

        std::swap (sortBuffer[largest], sortBuffer[end]);
    }

    // An even span averages the two middle values: 1, 2, 4, 9 gives 3.
    const int middle = medianSpan / 2;
    const double median = medianSpanIsOdd ? sortBuffer[middle]
                                          : (sortBuffer[middle - 1] + sortBuffer[middle]) * 0.5;

    postValue = history[0] - median;

    // During the gap postValue is still tracked but crossings are dropped. A signal that stays
    // above the threshold past the gap does not fire until it has dropped to the threshold and
    // risen again.
    if (gapCountdown > 0)
    {
        detected = false;
        --gapCountdown;
    }
    else
    {
        detected = postValue > threshold && previousPostValue <= threshold;

        // With a gap of 2, a detection on call 5 silences calls 6 and 7, and call 8 can fire
        // again.
        if (detected)
            gapCountdown = minimumGap;
    }

    return detected;
}

} // namespace tarn
