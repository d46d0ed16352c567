#pragma once

#include "editing/actions/ZoneActions.h"

/*  Converts one zone's sample data to a new sample rate (tarn::SincResampler,
    the "Extreme" windowed-sinc kernel) and stores the new rate, so that the zone
    holds the same sound in a different number of frames: round (frames x new /
    old) + 1. Loop points and slices are scaled with the audio, so they stay on
    the same sound; the selection and view are fractions and stay as they are.

    The old sample data and settings are kept for undo (the buffers moved, not
    copied), so the edit holds the old and the new sample and nothing else.
*/
class ActionResampleZone final : public ActionGenericZone
{
public:
    ActionResampleZone (Zorna& processor, int programIndex, int zoneIndex, double newSampleRate)
        : ActionGenericZone (processor, programIndex, zoneIndex), newRate (newSampleRate) {}

    /** The rate a request stores: rounded to nearest, ties to even. */
    static double roundRate (double rate) noexcept;

protected:
    bool apply() override;
    bool revert() override;
    int getHeldUnits() const override;

private:
    Zone* getZone() const;

    double newRate;
    int channelsAfter = 0, framesAfter = 0;
};
