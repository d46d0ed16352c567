#pragma once

#include "editing/actions/LengthChange.h"

/*  The sample editor's clipboard edits: copy, cut, paste and mix paste. The
    clipboard is the processor's (one per instance, shared by all programs and
    zones); copy and cut keep what it held before, so that their undo gives it
    back. */

/** What the clipboard held before a copy or cut. Its frames are moved out of
    the clipboard and back, never copied: a clipboard may hold a whole long
    sample, and the edit then fills the clipboard anew anyway. */
class KeptClipboard
{
public:
    void keep (Zorna& processor);
    void giveBack (Zorna& processor);
    int getUnits() const noexcept;

private:
    bool holding = false;     // keep ran and giveBack has not yet
    bool valid = false;       // the clipboard held frames
    juce::AudioBuffer<float> frames;
    int units = 0;
};

/** Copies the selection (the selected channels) to the clipboard. Without a
    selection it fails and the clipboard stays as it was. Changes no zone. */
class ActionEditCopy final : public ActionWaveChange
{
public:
    using ActionWaveChange::ActionWaveChange;

protected:
    Frame getFrame() const override          { return Frame::changesNamesOnly; }
    bool apply() override;
    bool revert() override;
    int getHeldUnits() const override        { return previous.getUnits(); }

private:
    KeptClipboard previous;
};

/** Copies the selection to the clipboard and removes its frames from every
    channel. Slices inside the cut go; later slices and loop points move back by
    the cut's length; a loop point inside the cut moves to the frame before it.
    A one-frame selection marks the cut point afterwards. */
class ActionEditCut final : public ActionLengthChange
{
public:
    using ActionLengthChange::ActionLengthChange;

protected:
    bool prepareEdit (Zone& target, bool forWorker) override;
    bool computeEdit (const Zone& source, juce::ThreadWithProgressWindow* progress) override;
    void commitEdit (Zone& target) override;
    bool revert() override;
    int getHeldUnits() const override;
    juce::String getTitle() const override   { return "Cutting"; }

private:
    KeptClipboard previous;
};

/** Replaces the selection (the whole sample when nothing is selected) by the
    clipboard on every channel; an empty zone becomes a copy of the clipboard.
    Markers after the replaced frames keep their place in the audio; markers
    inside them stay inside the pasted frames. The pasted frames are selected.
    Undo needs only the replaced frames: a short paste into a long sample keeps
    those (copied), a paste over the whole sample keeps the old buffers (moved,
    not copied). Undo takes the pasted frames out of the zone into the action
    (moved when they are the whole sample), and a redo pastes exactly those,
    whatever the clipboard holds by then; while done, the action holds no copy
    of them (they are in the zone). */
class ActionEditPaste final : public ActionLengthChange
{
public:
    using ActionLengthChange::ActionLengthChange;

protected:
    bool prepareEdit (Zone& target, bool forWorker) override;
    bool computeEdit (const Zone& source, juce::ThreadWithProgressWindow* progress) override;
    void commitEdit (Zone& target) override;
    void dropEdit() override;
    bool revert() override;
    int getHeldUnits() const override;
    juce::String getTitle() const override   { return "Pasting"; }

private:
    /** Channel ch of the frames to paste: the kept ones for a redo, else the clipboard or its copy. */
    const float* getPastedChannel (int ch) const;

    bool keptWhole = false;      // previousSamples holds the old sample (or nothing, for an empty zone)
    int pastedFrames = 0;
    Zone pasted;                 // after an undo: the frames this paste put into the zone

    // What prepareEdit worked out for the first perform or a redo.
    bool fromPasted = false, wasEmpty = false, replacesWhole = false, takenWhole = false;
    Zone clipCopy;               // the clipboard's frames, copied for a work on another thread
    Zone replaced;               // the replaced frames of a partial paste, for undo
};

/** Adds half the clipboard into every channel from the selection's first frame,
    over the shorter of the selection and the clipboard. Only those frames are
    kept for undo; no marker moves. A redo puts back the mixed frames of the
    first perform, whatever the clipboard holds by then. */
class ActionEditMixPaste final : public ActionWaveChange
{
public:
    using ActionWaveChange::ActionWaveChange;

protected:
    SampleRegion chooseRegion (Zone& zone) override;
    bool prepareEdit (Zone& target, bool forWorker) override;
    void processSelection (juce::AudioBuffer<float>& rows) override;
    void commitEdit (Zone& target) override;
    void dropEdit() override;
    juce::String getTitle() const override   { return "Mixing"; }

private:
    // The clipboard's frames to mix, copied for a work on another thread.
    juce::AudioBuffer<float> clipRows;
};
