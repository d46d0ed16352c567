#pragma once

#include "editing/actions/BackgroundEdit.h"
#include "editing/actions/ZoneActions.h"

/*  Converts one zone's sample data to a new sample rate (tarn::SincResampler,
    the "Extreme" windowed-sinc kernel) and stores the new rate, so that the zone
    holds the same sound in a different number of frames: round (frames x new /
    old) + 1. Loop points and slices are scaled with the audio, so they stay on
    the same sound; the selection and view are fractions and stay as they are.

    The old sample data and settings are kept for undo (the buffers moved, not
    copied), so the edit holds the old and the new sample and nothing else; a
    redo converts anew. A large conversion started with an editor open runs
    behind the progress window (see BackgroundEdit.h).
*/
class ActionResampleZone final : public ActionGenericZone,
                                 private editing::ZoneEditSteps
{
public:
    ActionResampleZone (Zorna& processor, int programIndex, int zoneIndex, double newSampleRate)
        : ActionGenericZone (processor, programIndex, zoneIndex), newRate (newSampleRate) {}

    /** The rate a request stores: rounded to nearest, ties to even. */
    static double roundRate (double rate) noexcept;

    /** A large conversion with an editor open: computed behind the progress window. */
    void stage (std::function<void (bool)> ready) override;

protected:
    bool apply() override;
    bool revert() override;
    int getHeldUnits() const override;

private:
    Zone* getZone() const;

    bool prepareEdit (Zone& target, bool forWorker) override;
    juce::int64 getEditSize() const override        { return (juce::int64) plannedChannels * plannedFrames; }
    editing::ZoneReading getEditReading() const override     { return editing::ZoneReading::readsSamples; }
    bool computeEdit (const Zone& source, juce::ThreadWithProgressWindow* progress) override;
    void commitEdit (Zone& target) override;
    void dropEdit() override;

    double newRate;
    int channelsAfter = 0, framesAfter = 0;

    // What prepareEdit worked out and computeEdit converts, until the commit takes it.
    double rate = 0.0, factor = 1.0;
    int oldRate = 0, plannedChannels = 0, plannedFrames = 0;
    Zone converted;

    editing::StagedZoneEdit staged;
};
