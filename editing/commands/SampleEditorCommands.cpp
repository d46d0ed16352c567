// The sample editor's commands of the processor: slices, loop points, the
// selection, the view and the sample data of one zone, each as an undoable
// action (the copy to the clipboard aside, which changes no zone).

#include "processor/Zorna.h"
#include "editing/actions/ActionSliceDestructivelyRenderSlices.h"
#include "editing/actions/ActionSliceOnset.h"
#include "editing/actions/ClipboardActions.h"
#include "editing/actions/LengthActions.h"
#include "editing/actions/LoopSelectionActions.h"
#include "editing/actions/ResampleActions.h"
#include "editing/actions/SliceActions.h"
#include "editing/actions/ViewActions.h"
#include "editing/actions/WaveChangeActions.h"
#include "editing/commands/GestureRunner.h"
#include "engine/records/Modes.h"

namespace
{
    /** The plain form: log, then a transaction of its own, after the action's
        stage (a large sample edit computes behind the progress window first). */
    void runPlain (Zorna& processor, const juce::String& logText, std::unique_ptr<ActionBase> action, const juce::String& transaction)
    {
        // The log line comes before the stage, so it is written even if the action later fails or
        // is dropped. Its text is built by the caller in any case, unlike the texts given to
        // runJoiningAction.
        editing::logSampleEditor (logText);
        // No onDone is given, so the failure texts of these commands are not passed on. The action
        // may still be waiting behind the window when this returns: callers must not count on the
        // edit being done.
        editing::runStagedAction (processor, std::move (action), transaction, {});
    }

    // Any number but 1 and 2 reads L+R, 0 and unknown modes included; the name goes into log texts
    // only.
    juce::String selectModeName (int mode)
    {
        return mode == 1 ? "L" : mode == 2 ? "R" : "L+R";
    }

    // Keeps a zoom position within 0 to 1: -0.2 becomes 0, 1.3 becomes 1 and 0.4 stays.
    double clampedPosition (double position) noexcept
    {
        return position < 0.0 ? 0.0 : position > 1.0 ? 1.0 : position;
    }

    // The joinable classes of each gesture.
    constexpr editing::JoinTest sliceDrag        = editing::isActionOf<ActionSliceSetPosition>;
    // The tests see the class of an action and nothing else: program, zone and position play no
    // part. A run therefore ends when an action of another class enters the transaction or a new
    // transaction is pending, not when the target changes.
    constexpr editing::JoinTest loopStartDrag    = editing::isActionOf<ActionSetLoopStart>;
    constexpr editing::JoinTest loopEndDrag      = editing::isActionOf<ActionSetLoopEnd>;
    // selectAll and selectNone perform this same class, so with undo on a changeSelection right
    // after one of them joins its step and keeps its name.
    constexpr editing::JoinTest selectionChange  = editing::isActionOf<ActionEditSelect>;
    // Three classes in one test: a dragged view followed by a step forward or backward is still
    // one undo step.
    constexpr editing::JoinTest viewMove         = editing::isActionOf<ActionViewChange, ActionViewForward, ActionViewBackward>;
    // Zooming in and zooming out are tested apart, so that a change of direction begins a new
    // step: two zooms in and one out make two steps.
    constexpr editing::JoinTest zoomInSteps      = editing::isActionOf<ActionZoomIn, ActionZoomInAtPosition>;
    constexpr editing::JoinTest zoomOutSteps     = editing::isActionOf<ActionZoomOut, ActionZoomOutAtPosition>;
}

//==============================================================================
void Zorna::removeSlice (int program, int zone, int cueIndex)
{
    // A plain command has a transaction of its own, so removing three slices takes three undos.
    runPlain (*this, "Remove slice " + juce::String (cueIndex) + "...",
              std::make_unique<ActionSliceRemove> (*this, program, zone, cueIndex), "remove slice");
}

void Zorna::insertSliceAt (int program, int zone, int samplePosition)
{
    runPlain (*this, "Insert slice at sample " + juce::String (samplePosition) + "...",
              std::make_unique<ActionSliceInsertAt> (*this, program, zone, samplePosition), "insert slice at");
}

void Zorna::setSlicePosition (int program, int zone, int cueIndex, int samplePosition)
{
    // With undo on, twenty calls in a row while a marker is dragged leave one log line and one
    // undo step, which takes the slice back to where the drag began.
    editing::runJoiningAction (*this, std::make_unique<ActionSliceSetPosition> (*this, program, zone, cueIndex, samplePosition),
                               "change slice position", sliceDrag, [] { return juce::String ("Change slice position..."); });
}

void Zorna::insertSliceAtSelection (int program, int zone)
{
    runPlain (*this, "Insert slice at selection...",
              std::make_unique<ActionSliceInsertAtSelection> (*this, program, zone), "insert slice at selection");
}

void Zorna::removeSlicesInSelection (int program, int zone)
{
    runPlain (*this, "Remove slices from selection...",
              std::make_unique<ActionSliceRemoveFromSelection> (*this, program, zone), "remove slices from selection");
}

void Zorna::removeAllSlices (int program, int zone)
{
    runPlain (*this, "Remove all sample slices...",
              std::make_unique<ActionSliceRemoveAll> (*this, program, zone), "remove all slices");
}

void Zorna::sliceByOnsets (int program, int zone, float sensitivity)
{
    // The sensitivity is turned into detection settings while the action is built, so the action
    // receives settings and not the raw value.
    runPlain (*this, "Slice sample with onset detection...",
              std::make_unique<ActionSliceOnset> (*this, program, zone, ActionSliceOnset::Settings::fromSensitivity (sensitivity)),
              "slice sample onset");
}

void Zorna::sliceFixed (int program, int zone)
{
    runPlain (*this, "Slice sample with fixed spread...",
              std::make_unique<ActionSliceFixed> (*this, program, zone), "slice sample fixed");
}

void Zorna::renderSlicesToZones (int program, int zone)
{
    // Runs through the stage like the other plain edits, so the zones may not have changed yet
    // when this returns.
    runPlain (*this, "Destructively render slices to zones...",
              std::make_unique<ActionSliceDestructivelyRenderSlices> (*this, program, zone), "destructively render slices");
}

//==============================================================================
void Zorna::setLoopStart (int program, int zone, int samplePosition)
{
    // Joins loop start moves only: after moveLoop the open transaction also holds an end move, and
    // this call then begins a step of its own.
    editing::runJoiningAction (*this, std::make_unique<ActionSetLoopStart> (*this, program, zone, samplePosition),
                               "change loop start", loopStartDrag, [] { return juce::String ("Change loop start position..."); });
}

void Zorna::setLoopEnd (int program, int zone, int samplePosition)
{
    // The mirror of setLoopStart; alternating between these two methods makes a new step at each
    // change of marker.
    editing::runJoiningAction (*this, std::make_unique<ActionSetLoopEnd> (*this, program, zone, samplePosition),
                               "change loop end", loopEndDrag, [] { return juce::String ("Change loop end position..."); });
}

void Zorna::moveLoop (int program, int zone, int loopStart, int loopEnd)
{
    // Both markers dragged together: the whole run of start and end moves is one step.
    constexpr editing::JoinTest loopDrag = editing::isActionOf<ActionSetLoopStart, ActionSetLoopEnd>;
    // On a fresh drag this call begins "move loop" and the next one joins it; ten calls of
    // moveLoop put twenty moves into one step.
    editing::runJoiningAction (*this, std::make_unique<ActionSetLoopStart> (*this, program, zone, loopStart),
                               "move loop", loopDrag, [] { return juce::String ("Move loop..."); });
    // Must use the same test as the start move. With loopEndDrag the start action just performed
    // would fail it, and each half of the move would need its own undo.
    editing::runJoiningAction (*this, std::make_unique<ActionSetLoopEnd> (*this, program, zone, loopEnd),
                               "move loop", loopDrag, [] { return juce::String ("Move loop..."); });
}

void Zorna::loopSelection (int program, int zone)
{
    runPlain (*this, "Loop selection...", std::make_unique<ActionLoopSelection> (*this, program, zone), "loop selection");
}

//==============================================================================
void Zorna::changeSelection (int program, int zone, double offset, double length, int selectMode)
{
    // The text lambda holds the arguments by reference, which works because runJoiningAction calls
    // it, if at all, before returning.
    editing::runJoiningAction (*this, std::make_unique<ActionEditSelect> (*this, program, zone, offset, length, selectMode),
                               "change selection", selectionChange, [&]
                               {
                                   return "Change " + selectModeName (selectMode) + " selection to offset " + juce::String (offset)
                                          + " length " + juce::String (length) + "...";
                               });
}

void Zorna::selectAll (int program, int zone, int selectMode)
{
    // Offset 0 with length 1 covers the whole sample, so both are fractions of its length and not
    // sample positions.
    runPlain (*this, "Select all " + selectModeName (selectMode) + "...",
              std::make_unique<ActionEditSelect> (*this, program, zone, 0.0, 1.0, selectMode), "select all");
}

void Zorna::selectNone (int program, int zone)
{
    // An empty selection is length 0 at offset 0; mode 0 is among those named L+R.
    runPlain (*this, "Select none...", std::make_unique<ActionEditSelect> (*this, program, zone, 0.0, 0.0, 0), "select none");
}

//==============================================================================
void Zorna::changeView (int program, int zone, double offset, double length)
{
    // Shares its test and transaction name with the forward and backward steps, so mixed runs read
    // as one "view change".
    editing::runJoiningAction (*this, std::make_unique<ActionViewChange> (*this, program, zone, offset, length),
                               "view change", viewMove, [&]
                               {
                                   return "Change view to offset " + juce::String (offset) + " length " + juce::String (length) + "...";
                               });
}

void Zorna::moveViewForward (int program, int zone, bool smooth)
{
    editing::runJoiningAction (*this, std::make_unique<ActionViewForward> (*this, program, zone, smooth),
                               "view change", viewMove, [smooth]
                               {
                                   return juce::String ("Move offset forward") + (smooth ? " smooth" : "") + "...";
                               });
}

void Zorna::moveViewBackward (int program, int zone, bool smooth)
{
    // Forward and backward steps join each other too: one undo after a step out and back returns
    // to the view before both.
    editing::runJoiningAction (*this, std::make_unique<ActionViewBackward> (*this, program, zone, smooth),
                               "view change", viewMove, [smooth]
                               {
                                   return juce::String ("Move offset backward") + (smooth ? " smooth" : "") + "...";
                               });
}

void Zorna::scrollViewToStart (int program, int zone)
{
    // A jump begins its own step even while a run of view moves is open. It carries the same
    // transaction name, but names play no part in joining.
    runPlain (*this, "Move view to start...", std::make_unique<ActionScrollToStart> (*this, program, zone), "view change");
}

void Zorna::scrollViewToEnd (int program, int zone)
{
    runPlain (*this, "Move view to end...", std::make_unique<ActionScrollToEnd> (*this, program, zone), "view change");
}

void Zorna::zoomIn (int program, int zone)
{
    editing::runJoiningAction (*this, std::make_unique<ActionZoomIn> (*this, program, zone),
                               "zoom in", zoomInSteps, [] { return juce::String ("Zoom in..."); });
}

void Zorna::zoomInAtPosition (int program, int zone, double position)
{
    // The action gets the clamped position, the log the one passed in: 1.3 zooms at 1 and is
    // logged as 1.3.
    editing::runJoiningAction (*this, std::make_unique<ActionZoomInAtPosition> (*this, program, zone, clampedPosition (position)),
                               "zoom in", zoomInSteps, [position]
                               {
                                   return "Zoom in at absolute position " + juce::String (position) + "...";
                               });
}

void Zorna::zoomOut (int program, int zone)
{
    editing::runJoiningAction (*this, std::make_unique<ActionZoomOut> (*this, program, zone),
                               "zoom out", zoomOutSteps, [] { return juce::String ("Zoom out..."); });
}

void Zorna::zoomOutAtPosition (int program, int zone, double position)
{
    // Joins with zoomOut, so steps with and without a position mix in one undo step; the clamping
    // is that of zoomInAtPosition.
    editing::runJoiningAction (*this, std::make_unique<ActionZoomOutAtPosition> (*this, program, zone, clampedPosition (position)),
                               "zoom out", zoomOutSteps, [position]
                               {
                                   return "Zoom out at absolute position " + juce::String (position) + "...";
                               });
}

void Zorna::zoomToSelection (int program, int zone)
{
    // Not part of a zoom run: one undo returns to the view held just before, whatever zoom steps
    // led there.
    runPlain (*this, "Zoom selection full...", std::make_unique<ActionZoomSelection> (*this, program, zone), "zoom selection");
}

void Zorna::zoomOutFull (int program, int zone)
{
    runPlain (*this, "Zoom out full...", std::make_unique<ActionZoomOutFull> (*this, program, zone), "zoom out full");
}

//==============================================================================
void Zorna::cutSelection (int program, int zone)
{
    runPlain (*this, "Cut sample...", std::make_unique<ActionEditCut> (*this, program, zone), "cut selection");
}

void Zorna::copySelection (int program, int zone)
{
    editing::logSampleEditor ("Copy sample...");

    // Outside the undo history: a copy changes no zone, and a gesture step that
    // is open (or a transaction that was asked for) must stay as it is.
    ActionEditCopy copy (*this, program, zone);
    // Performed on a local object and finished on return, without stage or undo manager; the
    // result of perform is not passed on.
    copy.perform();
}

void Zorna::pasteSelection (int program, int zone)
{
    // Unlike the copy, a paste changes the zone and so goes through runPlain as a step of its own.
    runPlain (*this, "Paste sample...", std::make_unique<ActionEditPaste> (*this, program, zone), "paste selection");
}

void Zorna::mixPasteSelection (int program, int zone)
{
    runPlain (*this, "Mix paste sample...", std::make_unique<ActionEditMixPaste> (*this, program, zone), "mix paste selection");
}

void Zorna::trimToSelection (int program, int zone)
{
    runPlain (*this, "Trim sample...", std::make_unique<ActionEditTrim> (*this, program, zone), "trim selection");
}

void Zorna::trimSilence (int program, int zone)
{
    runPlain (*this, "Trim Silence...", std::make_unique<ActionTrimSilence> (*this, program, zone), "trim Silence");
}

void Zorna::insertSilence (int program, int zone, double seconds)
{
    // The length in seconds is handed on as it comes: no limit is applied here.
    runPlain (*this, "Insert silence of " + juce::String (seconds) + "s...",
              std::make_unique<ActionInsertSilence> (*this, program, zone, seconds), "insert silence");
}

//==============================================================================
void Zorna::reverseSelection (int program, int zone)
{
    // This and the sample edits after it stay separate steps even when repeated: reversing twice
    // leaves two entries to undo.
    runPlain (*this, "Reverse sample...", std::make_unique<ActionReverse> (*this, program, zone), "reverse selection");
}

void Zorna::invertSelection (int program, int zone)
{
    runPlain (*this, "Invert sample polarity...", std::make_unique<ActionInvert> (*this, program, zone), "invert selection");
}

void Zorna::swapChannels (int program, int zone)
{
    runPlain (*this, "Swap sample channels...", std::make_unique<ActionSwapChannels> (*this, program, zone), "swap channels");
}

void Zorna::removeDcOffset (int program, int zone)
{
    runPlain (*this, "Remove DC offset...", std::make_unique<ActionRemoveDC> (*this, program, zone), "remove DC");
}

void Zorna::muteSelection (int program, int zone)
{
    runPlain (*this, "Mute sample...", std::make_unique<ActionMute> (*this, program, zone), "mute selection");
}

void Zorna::normalizeSelection (int program, int zone)
{
    // The command takes no level, so what normalizing aims at is up to the action.
    runPlain (*this, "Volume normalization...", std::make_unique<ActionNormalize> (*this, program, zone), "normalize selection");
}

void Zorna::fadeInSelection (int program, int zone, double shape)
{
    runPlain (*this, "Volume fade in with shape " + juce::String (shape) + "...",
              std::make_unique<ActionFadeIn> (*this, program, zone, shape), "fade in selection");
}

void Zorna::fadeOutSelection (int program, int zone, double shape)
{
    runPlain (*this, "Volume fade out with shape " + juce::String (shape) + "...",
              std::make_unique<ActionFadeOut> (*this, program, zone, shape), "fade out selection");
}

void Zorna::resampleZone (int program, int zone, double newSampleRate)
{
    // The log line leaves out the new rate, which is handed to the action without a range check.
    runPlain (*this, "Resample...", std::make_unique<ActionResampleZone> (*this, program, zone, newSampleRate), "resample");
}

void Zorna::applyLoopCrossfade (int program, int zone)
{
    // The property panel calls this for every selected zone: only those that loop
    // with a crossfade are baked, the others leave no trace. Negative indices name
    // nothing (compared unsigned).
    const auto* record = getProgramRecord (program);
    // A zone that does not exist is null here and is passed over like one that does not crossfade.
    const auto* target = record != nullptr ? record->get_zone (zone) : nullptr;

    // loop_mode is compared as an int, hence the cast. Leaving before runPlain also keeps an open
    // gesture transaction joinable.
    if (target == nullptr || target->loop_mode != (int) LoopMode::Crossfade)
        return;

    // Each zone gets its own transaction: with undo on, a run over three crossfaded zones leaves
    // three undo steps.
    runPlain (*this, "Apply Crossfade...", std::make_unique<ActionBurnCrosssfade> (*this, program, zone), "Apply Crossfade");
}
