#pragma once

#include "editing/ActionGeneric.h"

/*  Changes of the visible part of a zone's waveform: zooming, scrolling and
    dragging the view. The view (view_offset, view_length) is fractions of the
    sample's length; it never gets shorter than one frame nor leaves 0..1, and a
    change that changes nothing, or a zone without samples, returns false and
    leaves no undo step. The audio thread never reads the view, so these run
    without suspending processing.
*/
class ActionViewEdit : public ActionGeneric
{
public:
    using ActionGeneric::ActionGeneric;

    struct View
    {
        double offset = 0.0;
        double length = 1.0;
    };

protected:
    Frame getFrame() const override             { return Frame::viewOnly; }

    /** The new view from the present one (both finite, within 0..1) and one frame
        as a fraction; false when this edit cannot apply. */
    virtual bool computeView (const Zone& zone, View present, double oneFrame, View& next) const = 0;

    /** Scrolling keeps the length: its undo writes back only the offset. */
    virtual bool changesLengthToo() const       { return true; }

    /** The offset limited so that the view ends inside the sample. */
    static double placeOffset (double offset, double length) noexcept;

    bool apply() override;
    bool revert() override;

private:
    View kept;
};

/** Moves and sizes the view as dragged (the length at least one frame). */
class ActionViewChange final : public ActionViewEdit
{
public:
    ActionViewChange (Zorna& processor, int programIndex, int zoneIndex, double newOffset, double newLength)
        : ActionViewEdit (processor, programIndex, zoneIndex), offset (newOffset), length (newLength) {}

protected:
    bool computeView (const Zone&, View, double, View&) const override;

private:
    const double offset, length;
};

/** Halves the view, centred on the selection's start when there is a selection,
    else on the view's centre. */
class ActionZoomIn final : public ActionViewEdit
{
public:
    using ActionViewEdit::ActionViewEdit;

protected:
    bool computeView (const Zone&, View, double, View&) const override;
};

/** Halves the view, keeping the point at position (0..1 of the visible width) in place. */
class ActionZoomInAtPosition final : public ActionViewEdit
{
public:
    ActionZoomInAtPosition (Zorna& processor, int programIndex, int zoneIndex, double atPosition)
        : ActionViewEdit (processor, programIndex, zoneIndex), position (atPosition) {}

protected:
    bool computeView (const Zone&, View, double, View&) const override;

private:
    const double position;
};

/** Doubles the view around the selection's centre, or the view's centre. */
class ActionZoomOut final : public ActionViewEdit
{
public:
    using ActionViewEdit::ActionViewEdit;

protected:
    bool computeView (const Zone&, View, double, View&) const override;
};

/** Doubles the view, keeping the point at position (0..1 of the visible width) in place. */
class ActionZoomOutAtPosition final : public ActionViewEdit
{
public:
    ActionZoomOutAtPosition (Zorna& processor, int programIndex, int zoneIndex, double atPosition)
        : ActionViewEdit (processor, programIndex, zoneIndex), position (atPosition) {}

protected:
    bool computeView (const Zone&, View, double, View&) const override;

private:
    const double position;
};

/** Shows the whole sample. */
class ActionZoomOutFull final : public ActionViewEdit
{
public:
    using ActionViewEdit::ActionViewEdit;

protected:
    bool computeView (const Zone&, View, double, View&) const override;
};

/** Shows exactly the selection; false without one. */
class ActionZoomSelection final : public ActionViewEdit
{
public:
    using ActionViewEdit::ActionViewEdit;

protected:
    bool computeView (const Zone&, View, double, View&) const override;
};

/** Base of the four scrolling edits, which keep the view's length. */
class ActionViewScroll : public ActionViewEdit
{
public:
    using ActionViewEdit::ActionViewEdit;

protected:
    bool changesLengthToo() const override      { return false; }
};

class ActionScrollToStart final : public ActionViewScroll
{
public:
    using ActionViewScroll::ActionViewScroll;

protected:
    bool computeView (const Zone&, View, double, View&) const override;
};

class ActionScrollToEnd final : public ActionViewScroll
{
public:
    using ActionViewScroll::ActionViewScroll;

protected:
    bool computeView (const Zone&, View, double, View&) const override;
};

/** Moves the view on by 1/32 of its length, or 1/128 when smooth. */
class ActionViewForward final : public ActionViewScroll
{
public:
    ActionViewForward (Zorna& processor, int programIndex, int zoneIndex, bool smoothStep)
        : ActionViewScroll (processor, programIndex, zoneIndex), smooth (smoothStep) {}

protected:
    bool computeView (const Zone&, View, double, View&) const override;

private:
    const bool smooth;
};

/** Moves the view back by 1/32 of its length, or 1/128 when smooth. */
class ActionViewBackward final : public ActionViewScroll
{
public:
    ActionViewBackward (Zorna& processor, int programIndex, int zoneIndex, bool smoothStep)
        : ActionViewScroll (processor, programIndex, zoneIndex), smooth (smoothStep) {}

protected:
    bool computeView (const Zone&, View, double, View&) const override;

private:
    const bool smooth;
};
