#pragma once

#include "editing/ActionBase.h"
#include "editing/actions/BackgroundEdit.h"
#include "editing/actions/SampleRegion.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>
#include <memory>

class Program;

/*  The sample editor's in-place edits of one zone's sample data: reverse,
    invert, normalise, remove DC, mute, fades, swap channels and baking the loop
    crossfade. None of them changes the sample's length.

    perform takes the region (the selection, or the whole sample when nothing is
    selected), copies it into the action's rows and edits the rows, never
    touching the zone; only then are the edited rows exchanged with the region
    in the zone. The rows then hold the frames as they were, which is all undo
    needs: undo exchanges them back, and the rows then hold the edited frames,
    which a redo exchanges in again (it computes nothing anew, so a mix paste
    redoes what it pasted, whatever the clipboard holds by then). So a large
    edit holds one copy of its region, and the edit can run on the progress
    window's thread while the views go on reading a zone that stays whole.
    Undo and redo first check that the region still lies inside the zone (it
    may have been replaced since).

    The first perform's work is split in the steps of editing::ZoneEditSteps:
    a large edit started with an editor open computes in its stage, behind the
    progress window, and the perform only commits (see BackgroundEdit.h). The
    edits that change the length (ActionLengthChange) use the same steps.

    Message thread only; perform and undo suspend processing throughout.
*/
class ActionWaveChange : public ActionBase,
                         protected editing::ZoneEditSteps
{
public:
    ActionWaveChange (Zorna& processor, int programIndex, int zoneIndex);

    /** A large edit with an editor open: computed behind the progress window. */
    void stage (std::function<void (bool)> ready) override;

protected:
    bool apply() override;
    bool revert() override;
    int getHeldUnits() const override;

    // The first perform's steps. The base copies the region into the rows,
    // edits them with processSelection and exchanges them with the zone.
    bool prepareEdit (Zone& target, bool forWorker) override;
    juce::int64 getEditSize() const override;
    editing::ZoneReading getEditReading() const override    { return editing::ZoneReading::readsNothing; }
    bool computeEdit (const Zone& source, juce::ThreadWithProgressWindow* progress) override;
    void commitEdit (Zone& target) override;
    void dropEdit() override;

    /** The zone the action addresses, or null when the program or zone is missing. */
    Zone* getZone() const;

    /** The zone, when it has sample data and a selection, with that selection
        taken into region (the whole sample when nothing is selected and
        wholeIfNone is set); otherwise null. */
    Zone* getZoneWithSelection (bool wholeIfNone);

    /** The region to edit; the selection, or the whole sample when nothing is selected. */
    virtual SampleRegion chooseRegion (Zone& zone);

    /** True when an empty region is still an edit (the markers change); otherwise
        an empty region makes perform fail. */
    virtual bool acceptsEmptyRegion() const                     { return false; }

    /** Fills the rows (one per channel row of the region, region.length frames)
        from the zone, before the edit runs; the base copies the region's frames. */
    virtual void copyRegion (juce::AudioBuffer<float>& rows, const Zone& source);

    /** Edits the rows, possibly on a progress window's thread: reads nothing of
        the zone. Calls processChannel per row in the base. */
    virtual void processSelection (juce::AudioBuffer<float>& rows);

    /** Edits one channel's part of the region. */
    virtual void processChannel (float* /*samples*/, int /*count*/) {}

    /** After the edited rows went into the zone (markers an edit moves). */
    virtual void afterPerform (Zone&) {}

    /** After undo wrote the region back. */
    virtual void afterUndo (Zone&) {}

    /** The undo description while the edit runs in the background. */
    virtual juce::String getTitle() const                       { return "Editing Sample"; }

    int program, zone;
    SampleRegion region;
    juce::AudioBuffer<float> backup;     // the edited rows, then the frames as they were

private:
    /** Exchanges the backup rows with the region's frames in the zone. */
    void exchangeWithZone (Zone& target);

    /** A redo: the rows that undo took out hold the edit as first made; they go back. */
    bool redoFromRows();

    bool holdsEditedRows = false;        // after an undo: backup holds the edited frames
    editing::StagedZoneEdit staged;
};

//==============================================================================
/** The edits that run one function over each channel's part of the region. */
namespace channeledits
{
    void reverse (float* samples, int count) noexcept;
    void invert (float* samples, int count) noexcept;
    void normalise (float* samples, int count) noexcept;
    void removeDC (float* samples, int count) noexcept;
    void mute (float* samples, int count) noexcept;
}

template <void (*edit) (float* samples, int count)>
class ActionEachChannel : public ActionWaveChange
{
public:
    using ActionWaveChange::ActionWaveChange;

protected:
    void processChannel (float* samples, int count) override    { edit (samples, count); }
};

class ActionReverse final : public ActionEachChannel<channeledits::reverse>      { using ActionEachChannel::ActionEachChannel; };

/** Negates every sample (0 becomes -0). */
class ActionInvert final : public ActionEachChannel<channeledits::invert>        { using ActionEachChannel::ActionEachChannel; };

/** Scales each channel by 1 / its own peak; a silent channel stays as it is. */
class ActionNormalize final : public ActionEachChannel<channeledits::normalise>  { using ActionEachChannel::ActionEachChannel; };

/** Subtracts the mean, summed in single precision in index order. */
class ActionRemoveDC final : public ActionEachChannel<channeledits::removeDC>    { using ActionEachChannel::ActionEachChannel; };

class ActionMute final : public ActionEachChannel<channeledits::mute>            { using ActionEachChannel::ActionEachChannel; };

/** The gain curve of a fade with a shape 0..1 (0.5 a straight line) over a
    number of frames N: with q = the shape (1 - the shape for a fade-out)
    limited to 0.025..0.975 and m = (1 - q) / q, frame k (from 1) of a fade-in
    gets (m^(2k/N) - 1) / (m^2 - 1) and of a fade-out (m^2 - m^(2k/N)) / (m^2 - 1);
    the straight line k/N and 1 - k/N. Each gain is worked out on its own, in
    double precision: a running product in single precision drifts so far on
    long regions with steep shapes that a fade-out ends at full level. One frame
    at shape 0.5 gets 0, in and out. */
struct FadeCurve
{
    static FadeCurve make (double shape, int frames, bool fadeIn) noexcept;

    /** The gain of frame k (1..frames), limited to 0..1. */
    float gainAt (int k) const noexcept;

    double m = 1.0, exponentStep = 0.0;    // m, and 2/N, the exponent's step per frame
    double lineStep = 0.0;                 // 1/N for a straight line, else 0
    bool fadeIn = true, silent = false;
};

/** What both fades share: the curve's shape 0..1, kept for a repeat. Shapes
    come from a slider; one that is not a number draws a straight line. */
template <typename Fade>
class ActionFade : public ActionWaveChange
{
public:
    ActionFade (Zorna& processor, int programIndex, int zoneIndex, double fadeShape)
        : ActionWaveChange (processor, programIndex, zoneIndex),
          shape (std::isnan (fadeShape) ? 0.5 : juce::jlimit (0.0, 1.0, fadeShape)) {}

    std::unique_ptr<ActionBase> createRepeatAction() override
    {
        return std::make_unique<Fade> (processor, program, zone, shape);
    }

protected:
    const double shape;
};

/** Multiplies by a rising curve that reaches full level at the region's last frame. */
class ActionFadeIn final : public ActionFade<ActionFadeIn>
{
public:
    using ActionFade::ActionFade;

protected:
    void processChannel (float* samples, int count) override;
};

/** Multiplies by a falling curve that reaches silence at the region's last frame. */
class ActionFadeOut final : public ActionFade<ActionFadeOut>
{
public:
    using ActionFade::ActionFade;

protected:
    void processChannel (float* samples, int count) override;
};

/** Exchanges the first two channels over the region; with one channel (or a
    select mode naming one) it changes nothing and still succeeds. */
class ActionSwapChannels final : public ActionWaveChange
{
public:
    using ActionWaveChange::ActionWaveChange;

protected:
    void processSelection (juce::AudioBuffer<float>& rows) override;
};

/** Bakes the loop crossfade of loop mode 5 into the sample, then plays the loop
    forward from loop start + crossfade length: the frames before the loop end
    now lead seamlessly into the new loop start. Only the blended frames are kept
    for undo. In any other loop mode nothing changes and it still succeeds. */
class ActionBurnCrosssfade final : public ActionWaveChange
{
public:
    using ActionWaveChange::ActionWaveChange;

protected:
    SampleRegion chooseRegion (Zone& zone) override;
    bool acceptsEmptyRegion() const override                    { return true; }
    void copyRegion (juce::AudioBuffer<float>& rows, const Zone& source) override;
    void afterPerform (Zone& zone) override;
    void afterUndo (Zone& zone) override;

private:
    bool burned = false;
    int savedLoopStart = 0;
    int crossfadeLength = 0;
};
