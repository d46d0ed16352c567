#include "editing/actions/ActionSliceOnset.h"
#include "editing/commands/CommandRunner.h"
#include "processor/Zorna.h"
#include "tarn/OnsetDetector.h"

#include <algorithm>
#include <memory>

namespace
{
    /** The mono mix the detector reads: per frame the sum over the channels of
        each sample times 1/(channel count), in single precision. */
    std::vector<float> monoMixOf (const juce::AudioBuffer<float>& samples)
    {
        const int channels = samples.getNumChannels();
        const float scale = 1.0f / (float) juce::jmax (1, channels);
        std::vector<float> mono ((size_t) samples.getNumSamples(), 0.0f);

        for (size_t i = 0; i < mono.size(); ++i)
        {
            float sum = 0.0f;

            for (int ch = 0; ch < channels; ++ch)
                sum += samples.getSample (ch, (int) i) * scale;

            mono[i] = sum;
        }

        return mono;
    }

    /** Feeds the detector one frame from frame p on; frames outside the sample are
        silent. The detector keeps its history between calls, so their order matters. */
    class FrameFeeder
    {
    public:
        FrameFeeder (const std::vector<float>& monoMix, int maximumFrameSize)
            : mono (monoMix), frame ((size_t) juce::jmax (1, maximumFrameSize)) {}

        bool detectAt (tarn::OnsetDetector& detector, juce::int64 p, int frameSize)
        {
            const auto n = (juce::int64) mono.size();

            for (int i = 0; i < frameSize; ++i)
            {
                const juce::int64 index = p + i;
                frame[(size_t) i] = index >= 0 && index < n ? mono[(size_t) index] : 0.0f;
            }

            return detector.process (frame.data(), frameSize);
        }

    private:
        const std::vector<float>& mono;
        std::vector<float> frame;
    };

    std::unique_ptr<tarn::OnsetDetector> makeDetector (double sampleRate, int frameSize, const ActionSliceOnset::Settings& s)
    {
        return std::make_unique<tarn::OnsetDetector> (sampleRate, frameSize, (double) s.relaxTime, (double) s.threshold,
                                                      (double) s.medianSpanTime, (double) s.minimumGapTime);
    }

    bool isZeroCrossing (const float* x, int i) noexcept
    {
        return x[i] == 0.0f || (x[i] < 0.0f && 0.0f < x[i + 1]) || (x[i] > 0.0f && 0.0f > x[i + 1]);
    }

    /** The detector tells in which frame an onset lies, which may put it up to a
        frame (over 10 ms) before the attack: slices would then start on the tail
        of the previous sound. Each onset moves to the strongest rise of energy
        (the energy of the next blockFrames minus that of the previous ones) near
        its frame, less a few frames of lead, so that the zero-crossing snap that
        follows lands just before the attack. */
    void placeOnAttacks (const std::vector<float>& mono, std::vector<int>& onsets, int frameSize)
    {
        constexpr int blockFrames = 32;
        constexpr int leadFrames = 16;
        const auto n = (juce::int64) mono.size();
        std::vector<double> energy;   // running sum of squares over one onset's search range

        juce::int64 previous = -1;

        for (size_t k = 0; k < onsets.size(); ++k)
        {
            const juce::int64 v = onsets[k];
            const juce::int64 next = k + 1 < onsets.size() ? (juce::int64) onsets[k + 1] : n;
            const auto from = juce::jmax ((juce::int64) 0, v - frameSize, previous + 1);
            const auto to = juce::jmin (n, v + 2 * (juce::int64) frameSize, next);

            // Sums from first on, so that energyOf (a, b) is the energy of frames a..b-1.
            const auto first = juce::jmax ((juce::int64) 0, from - blockFrames);
            const auto last = juce::jmin (n, to + blockFrames);
            energy.assign ((size_t) (last - first + 1), 0.0);

            for (auto i = first; i < last; ++i)
                energy[(size_t) (i - first + 1)] = energy[(size_t) (i - first)] + (double) mono[(size_t) i] * (double) mono[(size_t) i];

            const auto energyOf = [&] (juce::int64 a, juce::int64 b)
            {
                a = juce::jlimit (first, last, a);
                b = juce::jlimit (first, last, b);
                return energy[(size_t) (b - first)] - energy[(size_t) (a - first)];
            };

            juce::int64 best = v;
            double bestRise = 0.0;

            for (auto i = from; i < to; ++i)
            {
                const double rise = energyOf (i, i + blockFrames) - energyOf (i - blockFrames, i);

                if (rise > bestRise)
                {
                    bestRise = rise;
                    best = i;
                }
            }

            if (bestRise > 0.0)
                onsets[k] = (int) juce::jmax (from, best - leadFrames);

            previous = onsets[k];
        }
    }
}

//==============================================================================
ActionSliceOnset::Settings ActionSliceOnset::Settings::fromSensitivity (float s) noexcept
{
    Settings settings;
    settings.frameSize = 512;
    settings.medianSpanTime = 0.16f;
    settings.relaxTime = 0.4f + 0.6f * s;
    settings.threshold = 0.2f + 0.6f * (1.0f - s);
    settings.minimumGapTime = 0.06f + 0.06f * (1.0f - s);
    return settings;
}

std::vector<int> ActionSliceOnset::findOnsets (const juce::AudioBuffer<float>& samples, double sampleRate, const Settings& settings)
{
    std::vector<int> onsets;
    const int n = samples.getNumSamples();
    int frameSize = juce::jlimit (tarn::OnsetDetector::minimumFrameSize, tarn::OnsetDetector::maximumFrameSize, settings.frameSize);

    if (n <= 0 || samples.getNumChannels() <= 0)
        return onsets;

    const auto mono = monoMixOf (samples);
    FrameFeeder feeder (mono, frameSize);

    const auto firstPass = [&] (juce::int64 start)
    {
        std::vector<int> found;
        auto detector = makeDetector (sampleRate, frameSize, settings);

        for (juce::int64 p = start; p < n && (int) found.size() < Zone::maxCues; p += frameSize)
            if (feeder.detectAt (*detector, p, frameSize))
                found.push_back ((int) p);

        return found;
    };

    onsets = firstPass (0);

    // The frames do not overlap and their window fades to nothing at both ends, so
    // a short attack near a frame boundary goes unseen: a second pass with frames
    // shifted by half a frame adds what the first missed. Onsets closer than the
    // detector's minimum gap (or a frame) to one already found are the same onset.
    {
        const auto shifted = firstPass (frameSize / 2);
        const auto gapFrames = (juce::int64) juce::jmax (1, makeDetector (sampleRate, frameSize, settings)->getMinimumGap()) * frameSize;
        const auto found = onsets;

        for (int b : shifted)
            if (std::none_of (found.begin(), found.end(), [&] (int a) { return std::abs ((juce::int64) a - b) < gapFrames; }))
                onsets.push_back (b);

        std::sort (onsets.begin(), onsets.end());

        if ((int) onsets.size() > Zone::maxCues)
            onsets.resize ((size_t) Zone::maxCues);
    }

    std::unique_ptr<tarn::OnsetDetector> detector;

    // Each pass at half the frame size moves an onset by one finer frame where the
    // finer detector sees it there and not at the onset itself.
    while (frameSize >= 384)
    {
        frameSize /= 2;
        detector = makeDetector (sampleRate, frameSize, settings);
        const juce::int64 span = detector->getMedianSpan();
        juce::int64 resume = 0;

        for (size_t k = 1; k < onsets.size(); ++k)
        {
            const juce::int64 w = onsets[k];

            // Fill the detector's history with the frames before the onset.
            for (auto p = juce::jmax (resume, w - span * frameSize); p < w - frameSize; p += frameSize)
                feeder.detectAt (*detector, p, frameSize);

            const bool before = feeder.detectAt (*detector, w - frameSize, frameSize);
            const bool at     = feeder.detectAt (*detector, w, frameSize);
            const bool after  = feeder.detectAt (*detector, w + frameSize, frameSize);

            if (! at)
            {
                if (before)
                    onsets[k] = (int) (w - frameSize);
                else if (after)
                    onsets[k] = (int) juce::jmin ((juce::int64) n, w + frameSize);
            }

            resume = w + 3 * frameSize;
        }
    }

    placeOnAttacks (mono, onsets, juce::jlimit (tarn::OnsetDetector::minimumFrameSize,
                                                tarn::OnsetDetector::maximumFrameSize, settings.frameSize));

    // Start each slice on the zero crossing at or just after its onset.
    const float* x = samples.getReadPointer (0);

    for (auto& v : onsets)
    {
        for (int i = v; i < n - 3 && i < v + 128; ++i)
        {
            if (isZeroCrossing (x, i))
            {
                v = i + 1;
                break;
            }
        }
    }

    return onsets;
}

bool ActionSliceOnset::apply()
{
    auto* z = findZone();

    if (z == nullptr || z->num_samples <= 0 || z->num_channels <= 0)
        return false;

    keepSlices (*z);
    std::fill (std::begin (z->cue_pos), std::end (z->cue_pos), 0);
    z->num_cues = 0;

    juce::AudioBuffer<float> scratch (z->num_channels, z->num_samples);

    for (int ch = 0; ch < z->num_channels; ++ch)
        scratch.copyFrom (ch, 0, z->get_channel_data (ch), z->num_samples);

    // The rate goes through single precision, as the detector's callers always passed it.
    const auto onsets = findOnsets (scratch, (double) (float) z->sample_rate, settings);
    const int count = juce::jmin ((int) onsets.size(), Zone::maxCues);
    z->num_cues = count;

    for (int i = 0; i < count; ++i)
    {
        editing::logLine ("SampleEditor", "Found onset at " + juce::String (onsets[(size_t) i]));
        z->cue_pos[i] = juce::jlimit (0, z->num_samples, onsets[(size_t) i]);
    }

    applyKeyRule (*z);
    notifyZoneChanged();
    return true;
}
