#pragma once

#include "editing/actions/SliceActions.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

/*  Sets a zone's slices at the onsets that the spectral onset detector finds:
    a first pass in frames of the full frame size, refinement passes at half the
    size that move each onset (the first excepted) by one frame where the finer
    detector agrees better, and a snap of each onset to the zero crossing just
    after it, so that a slice starts without a click. At most maxCues onsets.

    The detection runs inside perform on the message thread, with processing
    suspended; it reads a mono mix of the zone into a scratch buffer first.
*/
class ActionSliceOnset final : public ActionGenericSlice
{
public:
    /** The detector's settings; times in seconds. */
    struct Settings
    {
        int frameSize = 512;
        float medianSpanTime = 0.16f;
        float relaxTime = 0.7f;
        float threshold = 0.5f;
        float minimumGapTime = 0.09f;

        /** The settings of the slicing command for a sensitivity of 0..1 (higher
            finds more onsets), computed in single precision. */
        static Settings fromSensitivity (float sensitivity) noexcept;
    };

    ActionSliceOnset (Zorna& processor, int programIndex, int zoneIndex, const Settings& detectorSettings)
        : ActionGenericSlice (processor, programIndex, zoneIndex), settings (detectorSettings) {}

    const Settings& getSettings() const noexcept   { return settings; }

    /** The onset positions in frames, ascending, at most Zone::maxCues. */
    static std::vector<int> findOnsets (const juce::AudioBuffer<float>& samples, double sampleRate, const Settings& settings);

protected:
    bool apply() override;

private:
    const Settings settings;
};
