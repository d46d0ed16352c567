#pragma once

#include "editing/ActionGeneric.h"
#include "editing/actions/SampleRegion.h"
#include "engine/records/Zone.h"

#include <functional>

/*  Edits of a zone's slice positions (cue_pos, num_cues): by hand, at the
    selection, in equal steps. Each keeps the positions, their count, the key
    tracking and the loop mode afresh at every perform, and its undo writes them
    back. Voices keep the slice positions they started with, so these edits only
    suspend processing.

    The "key rule": a zone with more than one slice plays every slice
    untransposed (midi_keycents 0); a zone left with at most one slice gets its
    key tracking back (100) when it had none.
*/
class ActionGenericSlice : public ActionGeneric
{
public:
    using ActionGeneric::ActionGeneric;

protected:
    Frame getFrame() const override             { return Frame::changesMarkersOnly; }

    /** Copies the four kept fields from the zone. */
    void keepSlices (const Zone& z) noexcept;

    /** Writes the kept fields back and tells the views. */
    bool revert() override;

    /** An edit at the zone's selection: fails without the zone or a selection,
        else keeps the slices, runs the edit and tells the views. */
    bool editAtSelection (const std::function<void (Zone&, const SampleRegion&)>& edit);

    /** The whole key rule, and its first half (more than one slice: keycents 0). */
    static void applyKeyRule (Zone& z) noexcept;
    static void applyKeyRuleForInsertion (Zone& z) noexcept;

private:
    int keptPositions[Zone::maxCues] = {};
    int keptCount = 0;
    int keptKeyCents = 100;
    int keptLoopMode = 0;
};

/** Moves one slice (not reordered); a slice index outside the list fails. */
class ActionSliceSetPosition final : public ActionGenericSlice
{
public:
    ActionSliceSetPosition (Zorna& processor, int programIndex, int zoneIndex, int sliceIndex, int newPosition)
        : ActionGenericSlice (processor, programIndex, zoneIndex), slice (sliceIndex), position (newPosition) {}

protected:
    bool apply() override;

private:
    const int slice;
    const int position;
};

/** Inserts a slice at a frame. */
class ActionSliceInsertAt final : public ActionGenericSlice
{
public:
    ActionSliceInsertAt (Zorna& processor, int programIndex, int zoneIndex, int framePosition)
        : ActionGenericSlice (processor, programIndex, zoneIndex), position (framePosition) {}

protected:
    bool apply() override;

private:
    const int position;
};

/** Inserts a slice at the start of the selection; fails without a selection. */
class ActionSliceInsertAtSelection final : public ActionGenericSlice
{
public:
    using ActionGenericSlice::ActionGenericSlice;

protected:
    bool apply() override;
};

/** Removes one slice; a slice index outside the list fails. */
class ActionSliceRemove final : public ActionGenericSlice
{
public:
    ActionSliceRemove (Zorna& processor, int programIndex, int zoneIndex, int sliceIndex)
        : ActionGenericSlice (processor, programIndex, zoneIndex), slice (sliceIndex) {}

protected:
    bool apply() override;

private:
    const int slice;
};

/** Removes the slices from the selection's first frame to the frame just after
    it (both included); fails without a selection. */
class ActionSliceRemoveFromSelection final : public ActionGenericSlice
{
public:
    using ActionGenericSlice::ActionGenericSlice;

protected:
    bool apply() override;
};

/** Removes every slice. */
class ActionSliceRemoveAll final : public ActionGenericSlice
{
public:
    using ActionGenericSlice::ActionGenericSlice;

protected:
    bool apply() override;
};

/** Spreads mp_num_ticks slices (at most maxCues) in equal integer steps from frame 0. */
class ActionSliceFixed final : public ActionGenericSlice
{
public:
    using ActionGenericSlice::ActionGenericSlice;

protected:
    bool apply() override;
};
