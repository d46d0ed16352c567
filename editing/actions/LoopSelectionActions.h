#pragma once

#include "editing/ActionGeneric.h"

/*  The loop points and the selection of a zone, set from the sample editor's
    markers. Each action keeps the fields it changes afresh at every perform and
    writes them back (limited to the sample as it is then) on undo. A perform
    that would leave the zone as it is, or that finds a zone without samples,
    returns false and leaves no undo step.

    Loop points are frames (loop_start 0..n-1, loop_end 1..n, the frame after the
    loop); the selection is fractions of the sample's length.
*/

/** Base of the three loop edits: the kept loop start, end and mode. */
class ActionGenericLoop : public ActionGeneric
{
public:
    using ActionGeneric::ActionGeneric;

protected:
    Frame getFrame() const override             { return Frame::changesMarkersOnly; }

    /** Keeps the loop, lets a one-shot zone loop forward, sets the points through
        set (zone), orders and limits them; false when nothing changed. */
    template <typename SetPoints>
    bool editLoop (Zone& z, SetPoints&& set);

    bool revert() override;

private:
    int keptStart = 0;
    int keptEnd = 0;
    int keptMode = 0;
};

/** Moves the loop start (limited to 0..n-1). */
class ActionSetLoopStart final : public ActionGenericLoop
{
public:
    ActionSetLoopStart (Zorna& processor, int programIndex, int zoneIndex, int newStart)
        : ActionGenericLoop (processor, programIndex, zoneIndex), position (newStart) {}

protected:
    bool apply() override;

private:
    const int position;
};

/** Moves the loop end (1 when not positive, else at most n). */
class ActionSetLoopEnd final : public ActionGenericLoop
{
public:
    ActionSetLoopEnd (Zorna& processor, int programIndex, int zoneIndex, int newEnd)
        : ActionGenericLoop (processor, programIndex, zoneIndex), position (newEnd) {}

protected:
    bool apply() override;

private:
    const int position;
};

/** Loops the selected frames: the loop ends on the frame just after the selection. */
class ActionLoopSelection final : public ActionGenericLoop
{
public:
    using ActionGenericLoop::ActionGenericLoop;

protected:
    bool apply() override;

private:
    int regionOffset = 0;
    int regionLength = 0;
    int regionMode = 0;
};

/** Sets the selection: offset and length as fractions (limited so that the
    selection ends inside the sample) and the channels (0 both, 1 first, 2 second). */
class ActionEditSelect final : public ActionGeneric
{
public:
    ActionEditSelect (Zorna& processor, int programIndex, int zoneIndex, double newOffset, double newLength, int newMode)
        : ActionGeneric (processor, programIndex, zoneIndex), offset (newOffset), length (newLength), mode (newMode) {}

protected:
    Frame getFrame() const override             { return Frame::changesMarkersOnly; }
    bool apply() override;
    bool revert() override;

private:
    double keptOffset = 0.0;
    double keptLength = 0.0;
    int keptMode = 0;
    const double offset;
    const double length;
    const int mode;
};
