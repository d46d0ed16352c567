#pragma once

#include "editing/actions/LengthChange.h"

/*  Trimming a sample to its selection or to its audible part, and inserting
    silence. */

/** Keeps only the selected frames of every channel. Slices outside the
    selection go, the rest move with the audio; loop points outside it move to
    its first or last frame. The whole trimmed sample is shown and selected. The
    old sample data is kept whole for undo (moved, not copied). */
class ActionEditTrim : public ActionLengthChange
{
public:
    using ActionLengthChange::ActionLengthChange;

protected:
    bool prepareEdit (Zone& target, bool forWorker) override;
    bool computeEdit (const Zone& source, juce::ThreadWithProgressWindow* progress) override;
    void commitEdit (Zone& target) override;
    bool revert() override;
    int getHeldUnits() const override;
    juce::String getTitle() const override   { return "Trimming"; }
};

/** Selects the frames from the first to the last audible one (a magnitude of
    at least 5/32768 in any channel) and trims to them. A sample without an
    audible frame is left as it is, with nothing selected. */
class ActionTrimSilence final : public ActionEditTrim
{
public:
    using ActionEditTrim::ActionEditTrim;

    static constexpr float silenceThreshold = 5.0f / 32768.0f;

protected:
    bool prepareEdit (Zone& target, bool forWorker) override;
};

/** Inserts a number of seconds of silence (at the zone's rate) before the first
    selected frame; slices and loop points from there on move with the audio. The
    silence is selected. */
class ActionInsertSilence final : public ActionLengthChange
{
public:
    ActionInsertSilence (Zorna& processor, int programIndex, int zoneIndex, double secondsOfSilence)
        : ActionLengthChange (processor, programIndex, zoneIndex), seconds (secondsOfSilence) {}

protected:
    bool prepareEdit (Zone& target, bool forWorker) override;
    bool computeEdit (const Zone& source, juce::ThreadWithProgressWindow* progress) override;
    void commitEdit (Zone& target) override;
    bool revert() override;
    juce::String getTitle() const override   { return "Inserting Silence"; }

private:
    double seconds;
    int insertOffset = 0, insertCount = 0;
};
