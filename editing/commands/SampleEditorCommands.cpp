// The sample editor's commands of the processor: slices, loop points, the
// selection and the view of one zone, each as an undoable action.

#include "engine/processor/Zorna.h"
#include "editing/actions/ActionSliceDestructivelyRenderSlices.h"
#include "editing/actions/ActionSliceOnset.h"
#include "editing/actions/LoopSelectionActions.h"
#include "editing/actions/SliceActions.h"
#include "editing/actions/ViewActions.h"
#include "editing/commands/GestureRunner.h"

namespace
{
    /** The plain form: log, then a transaction of its own. */
    void runPlain (Zorna& processor, const juce::String& logText, std::unique_ptr<ActionBase> action, const juce::String& transaction)
    {
        editing::logSampleEditor (logText);
        editing::runAction (processor, std::move (action), transaction);
    }

    juce::String selectModeName (int mode)
    {
        return mode == 1 ? "L" : mode == 2 ? "R" : "L+R";
    }

    double clampedPosition (double position) noexcept
    {
        return position < 0.0 ? 0.0 : position > 1.0 ? 1.0 : position;
    }

    // The joinable classes of each gesture.
    constexpr editing::JoinTest sliceDrag        = editing::isActionOf<ActionSliceSetPosition>;
    constexpr editing::JoinTest loopStartDrag    = editing::isActionOf<ActionSetLoopStart>;
    constexpr editing::JoinTest loopEndDrag      = editing::isActionOf<ActionSetLoopEnd>;
    constexpr editing::JoinTest selectionChange  = editing::isActionOf<ActionEditSelect>;
    constexpr editing::JoinTest viewMove         = editing::isActionOf<ActionViewChange, ActionViewForward, ActionViewBackward>;
    constexpr editing::JoinTest zoomInSteps      = editing::isActionOf<ActionZoomIn, ActionZoomInAtPosition>;
    constexpr editing::JoinTest zoomOutSteps     = editing::isActionOf<ActionZoomOut, ActionZoomOutAtPosition>;
}

//==============================================================================
void Zorna::removeSlice (int program, int zone, int cueIndex)
{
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
    runPlain (*this, "Destructively render slices to zones...",
              std::make_unique<ActionSliceDestructivelyRenderSlices> (*this, program, zone), "destructively render slices");
}

//==============================================================================
void Zorna::setLoopStart (int program, int zone, int samplePosition)
{
    editing::runJoiningAction (*this, std::make_unique<ActionSetLoopStart> (*this, program, zone, samplePosition),
                               "change loop start", loopStartDrag, [] { return juce::String ("Change loop start position..."); });
}

void Zorna::setLoopEnd (int program, int zone, int samplePosition)
{
    editing::runJoiningAction (*this, std::make_unique<ActionSetLoopEnd> (*this, program, zone, samplePosition),
                               "change loop end", loopEndDrag, [] { return juce::String ("Change loop end position..."); });
}

void Zorna::loopSelection (int program, int zone)
{
    runPlain (*this, "Loop selection...", std::make_unique<ActionLoopSelection> (*this, program, zone), "loop selection");
}

//==============================================================================
void Zorna::changeSelection (int program, int zone, double offset, double length, int selectMode)
{
    editing::runJoiningAction (*this, std::make_unique<ActionEditSelect> (*this, program, zone, offset, length, selectMode),
                               "change selection", selectionChange, [&]
                               {
                                   return "Change " + selectModeName (selectMode) + " selection to offset " + juce::String (offset)
                                          + " length " + juce::String (length) + "...";
                               });
}

void Zorna::selectAll (int program, int zone, int selectMode)
{
    runPlain (*this, "Select all " + selectModeName (selectMode) + "...",
              std::make_unique<ActionEditSelect> (*this, program, zone, 0.0, 1.0, selectMode), "select all");
}

void Zorna::selectNone (int program, int zone)
{
    runPlain (*this, "Select none...", std::make_unique<ActionEditSelect> (*this, program, zone, 0.0, 0.0, 0), "select none");
}

//==============================================================================
void Zorna::changeView (int program, int zone, double offset, double length)
{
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
    editing::runJoiningAction (*this, std::make_unique<ActionViewBackward> (*this, program, zone, smooth),
                               "view change", viewMove, [smooth]
                               {
                                   return juce::String ("Move offset backward") + (smooth ? " smooth" : "") + "...";
                               });
}

void Zorna::scrollViewToStart (int program, int zone)
{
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
    editing::runJoiningAction (*this, std::make_unique<ActionZoomOutAtPosition> (*this, program, zone, clampedPosition (position)),
                               "zoom out", zoomOutSteps, [position]
                               {
                                   return "Zoom out at absolute position " + juce::String (position) + "...";
                               });
}

void Zorna::zoomToSelection (int program, int zone)
{
    runPlain (*this, "Zoom selection full...", std::make_unique<ActionZoomSelection> (*this, program, zone), "zoom selection");
}

void Zorna::zoomOutFull (int program, int zone)
{
    runPlain (*this, "Zoom out full...", std::make_unique<ActionZoomOutFull> (*this, program, zone), "zoom out full");
}
