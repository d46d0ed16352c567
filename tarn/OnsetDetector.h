#pragma once

#include "Fft.h"

#include <vector>

namespace tarn
{

/**
    Frame-by-frame onset detection by adaptive spectral whitening, a spectral
    detection function and peak picking over its running median.

    Each process() call takes one frame of mono samples (the caller chooses the
    hop between frames) and tells whether an onset starts in it. The detection
    function is selectable (default: rectified complex-domain deviation).
    All memory is allocated by the constructor; one thread at a time.
*/
class OnsetDetector
{
public:
    enum DetectionFunction
    {
        power = 0,
        magnitudeSum = 1,
        complexDomain = 2,
        rectifiedComplexDomain = 3,
        phaseDeviation = 4,
        weightedPhaseDeviation = 5,
        modifiedKullbackLeibler = 6
    };

    enum Whitening
    {
        noWhitening = 0,
        adaptiveWhitening = 1
    };

    static constexpr int minimumFrameSize = 4;
    static constexpr int maximumFrameSize = 65536;
    static constexpr int maximumMedianSpan = 1024;

    /** Times are in seconds. The frame size must be a power of two of at least
        4: any other value is raised to the next power of two (and kept within
        4 .. 65536); getFrameSize() reports the size in use.
    */
    OnsetDetector (double sampleRate, int frameSize, double relaxTime, double threshold,
                   double medianSpanTime, double minimumGapTime,
                   int detectionFunctionType = rectifiedComplexDomain,
                   int whiteningType = adaptiveWhitening,
                   bool useLogMagnitudes = false);

    ~OnsetDetector();

    OnsetDetector (const OnsetDetector&) = delete;
    OnsetDetector& operator= (const OnsetDetector&) = delete;

    /** Analyses one frame of count samples (at most the frame size; more are
        ignored, fewer are zero-padded) and returns true when an onset starts.
    */
    bool process (const float* samples, int count);

    /** The steps of process(), in this order. */
    void loadFrame (const float* samples, int count);
    void whiten();
    void computeDetectionFunction();
    bool detect();

    /** Sets the time in which a whitening peak decays to a tenth, for the given
        hop in samples between frames.
    */
    void setRelaxTime (double relaxTime, int hop);

    /** Bytes of the work block (frame, peaks, histories) for the current type. */
    int getMemorySize() const noexcept;

    /** Number of frames over which the running median is taken (at least 3). */
    int getMedianSpan() const noexcept                 { return medianSpan; }

    int getMinimumGap() const noexcept                 { return minimumGap; }
    int getFrameSize() const noexcept                  { return frameSize; }
    int getDetectionFunctionType() const noexcept      { return detectionFunctionType; }
    double getRelaxCoefficient() const noexcept        { return relaxCoefficient; }
    double getThreshold() const noexcept               { return threshold; }
    double getNormalisationFactor() const noexcept     { return normalisationFactor; }

    /** The newest detection value and its distance above the running median. */
    double getDetectionValue() const noexcept          { return history[0]; }
    double getPostValue() const noexcept               { return postValue; }
    bool hasDetected() const noexcept                  { return detected; }

    /** Current (whitened, once whiten() ran) magnitude of bin 0 .. N/2 - 2,
        which is spectrum bin 1 .. N/2 - 1.
    */
    double getBinMagnitude (int bin) const noexcept    { return currentFrame[2 + 2 * bin]; }

private:
    int getTypeHistorySize() const noexcept;

    double sampleRate;
    double relaxTime;
    double relaxCoefficient = 0.0;
    double whiteningFloor = 0.1;       // smallest divisor of the whitening
    double normalisationFactor = 1.0;
    double threshold;
    int medianSpan = 3;
    int minimumGap = 0;
    int gapCountdown = 0;
    int frameSize;
    int numBins;
    double magnitudeFloor = 0.01;
    double postValue = 0.0;
    double previousPostValue = 0.0;
    int detectionFunctionType;
    int whiteningType;
    bool detected = false;
    bool logMagnitudes;
    bool medianSpanIsOdd = true;

    std::vector<double> workBlock;
    std::vector<double> window;          // Hann window of the frame size
    std::vector<double> windowedFrame;
    std::vector<double> magnitudes;
    std::vector<double> phases;
    RealFFT fft;

    // Views into the work block.
    double* currentFrame = nullptr;      // DC, Nyquist, then (magnitude, phase) per bin
    double* peakValues = nullptr;        // DC, bins, Nyquist
    double* history = nullptr;           // detection values, newest first
    double* sortBuffer = nullptr;
    double* typeHistory = nullptr;
};

} // namespace tarn
