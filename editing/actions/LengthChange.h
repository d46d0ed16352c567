#pragma once

#include "editing/actions/WaveChangeActions.h"
#include "editing/actions/ZoneMarkers.h"

#include <functional>

/*  Base of the edits that give a zone a new number of frames (cut, paste, trim,
    insert silence). The new buffers are built whole in a scratch zone (on the
    progress window's thread for a large edit) and only then taken into the
    zone, so the zone never holds a half-built sample. The markers, selection and
    view are kept for undo, and undo first checks that the zone still has the
    shape the edit left; otherwise it refuses (the zone was replaced since) and
    the undo manager drops the history. */
class ActionLengthChange : public ActionWaveChange
{
public:
    using ActionWaveChange::ActionWaveChange;

protected:
    /** Fills one channel of the new sample: fill (source, channel, destination),
        reading the zone's frames from source only. */
    using ChannelFill = std::function<void (const Zone& source, int channel, float* destination)>;

    /** Builds channels x frames new buffers in scratch, filled from source;
        false when the shape is refused, memory ran out or the progress
        window's thread was asked to exit. */
    static bool buildSamples (Zone& scratch, const Zone& source, int channels, juce::int64 frames, const ChannelFill& fill,
                              juce::ThreadWithProgressWindow* progress = nullptr);

    /** buildSamples on the calling thread for an undo, from the zone itself. */
    static bool rebuildSamples (Zone& scratch, const Zone& target, int channels, juce::int64 frames, const ChannelFill& fill);

    /** The prepared edit's new shape: what the work builds into scratch. */
    juce::int64 getEditSize() const override                     { return (juce::int64) plannedChannels * plannedFrames; }
    editing::ZoneReading getEditReading() const override         { return editing::ZoneReading::readsSamples; }
    void dropEdit() override;

    /** Takes the scratch buffers into the zone and notes the shape undo expects. */
    void takeSamples (Zone& target, Zone& scratch);

    /** True when the zone still has the shape this edit left. */
    bool hasShapeLeftByEdit (const Zone& target) const noexcept;

    /** Keeps the slices for which keep (position) holds, in their order, each
        moved to move (position) limited to 0..frames. */
    static void editCues (Zone& target, const std::function<bool (int)>& keep,
                          const std::function<juce::int64 (int)>& move, int frames);

    /** Puts the kept markers back and tells the views. */
    void finishUndo (Zone& target);

    /** For the edits that keep the old sample whole for undo (trim, paste): keeps
        the markers, moves the zone's buffers into previousSamples (not copied)
        and takes the scratch ones in. */
    void takeSamplesKeepingPrevious (Zone& target, Zone& scratch);

    /** Their undo: the kept sample back, when the zone still has the shape the edit left. */
    bool givePreviousSamplesBack();

    /** What their kept sample holds, in units. */
    int getPreviousSamplesUnits() const noexcept;

    ZoneMarkers markers;
    int channelsAfter = 0, framesAfter = 0;
    Zone previousSamples;

    // What prepareEdit worked out and computeEdit builds, until the commit takes it.
    int plannedChannels = 0, framesBefore = 0;
    juce::int64 plannedFrames = 0;
    Zone scratch;
};

/** Copies a range of frames between two float arrays (count may be 0). */
void copyFrames (float* destination, const float* source, juce::int64 count) noexcept;

/** The undo history's units (frames x channels / 1000) of a kept sample, at most INT_MAX / 2. */
int heldUnitsOf (juce::int64 channels, juce::int64 frames) noexcept;
