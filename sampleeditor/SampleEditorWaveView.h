#pragma once

/*  The sample editor's waveform: one lane per channel of the shown zone, with the
    selection, the tempo grid, the loop and slice flags, a cursor for every voice
    that plays the zone, and a scroll bar along the bottom. The visible part and the
    selection live in the zone record; the view maps them to pixels and changes
    them only through the processor's undoable commands.

    The view holds program and zone indices, never a zone pointer: edits replace the
    zone arrays, so the zone is looked up again on every use. It reads the sample
    through a min/max summary (WaveSummary), so a redraw costs the same for any
    length and no single-frame peak is lost; a long sample is summarised on a
    worker thread, which reads the frames under the message manager's lock a
    piece at a time. Message thread only, but for that worker.
*/

#include "sampleeditor/WaveSummary.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Zorna;
class Zone;
class ZornaEditor;
class SampleEditorContentComponent;

class SampleEditorWaveView : public juce::Component,
                             private juce::AsyncUpdater,
                             private juce::Timer,
                             private juce::ScrollBar::Listener
{
public:
    /** The mouse gesture under way. */
    enum class DragMode
    {
        idle, newSelection, moveSelection, selectionStart, selectionEnd,
        loopStart, loopEnd, slice, sliceInsertArmed, hand
    };

    /** Samples with more frames than this (over all channels) are summarised on a
        worker thread. */
    static constexpr juce::int64 backgroundSummaryFrames = 1 << 22;

    /** owner may be null (no key forwarding). */
    SampleEditorWaveView (SampleEditorContentComponent* owner, ZornaEditor& editor);
    ~SampleEditorWaveView() override;

    void setProgramAndZone (int program, int zone);
    /** The view or the selection changed: moves the scroll bar and redraws once. */
    void refresh();
    /** The frames were rewritten without a new sample id (a zone filled directly):
        the summary is built again, then the view redraws. Edits need not call
        this: a new sample id, length or channel count is noticed by itself. */
    void sampleChanged();

    int getProgramIndex() const noexcept   { return programIndex; }
    int getZoneIndex() const noexcept      { return zoneIndex; }
    DragMode getDragMode() const noexcept  { return dragMode; }

    /** The shown zone, looked up now; null when there is none. */
    Zone* getZone() const noexcept;

    // Geometry of the shown zone (the view's sanitised reading of its fields).
    double getSamplesPerPixel() const noexcept;
    double sampleAtX (double x) const noexcept;
    double xOfSample (double sample) const noexcept;
    int getStripHeight() const noexcept;
    int getWaveHeight() const noexcept     { return getHeight() - getStripHeight(); }
    /** Channel mode of a row: 0 both, 1 the first, 2 the second. */
    int getSelectModeAtY (int y) const noexcept;

    /** True once the summary of the shown sample is ready. */
    bool isSummaryReady() const noexcept;
    /** How many summaries the view has built or started building, for tests. */
    int getNumSummaryBuilds() const noexcept { return summaryRequest; }
    const WaveSummary& getSummary() const noexcept { return summary; }

    /** The play cursor column of each voice, -1 when none is shown. */
    const juce::Array<int>& getPlayColumns() const noexcept { return playColumns; }
    /** The 40 ms cursor step, also for tests. */
    void updatePlayCursors();

    /** Offered to the next external drop of a slice drag; empties the offer. */
    bool getExternalDragFiles (juce::StringArray& files, bool& canMoveFiles);
    const juce::StringArray& getTemporaryFiles() const noexcept { return temporaryFiles; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void focusGained (FocusChangeType) override   { repaint(); }
    void focusLost (FocusChangeType) override     { repaint(); }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

private:
    struct Geometry;
    class SummaryBuilder;

    Geometry geometry() const noexcept;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    void ensureSummary();
    void summaryBuilt (int request);
    void updatePeaks();
    void drawWaveform (juce::Graphics&, const Zone&, const Geometry&);
    /** Background, guide lines, selection and bars; the bars go straight into the
        target's pixels when there is one (the graphics then draws into it too). */
    void drawLanes (juce::Graphics&, const Zone&, const Geometry&, juce::Image* target);
    void drawGrid (juce::Graphics&, const Zone&, const Geometry&);
    void drawLoop (juce::Graphics&, const Zone&, const Geometry&);
    void drawSlices (juce::Graphics&, const Zone&, const Geometry&);
    void drawFocusCorners (juce::Graphics&);

    // Places under the pointer.
    bool onLoopStartFlag (const Zone&, int x, int y) const noexcept;
    bool onLoopEndFlag (const Zone&, int x, int y) const noexcept;
    int sliceFlagAt (const Zone&, int x, int y, bool highestFirst) const noexcept;
    struct SelectionPlaces { bool leftEdge = false, rightEdge = false, inside = false; };
    SelectionPlaces selectionPlacesAt (const Zone&, int x, int y) const noexcept;

    void issueSelection (double start, double length, int selectMode);
    void startSliceDragOut (const Zone&, const juce::MouseEvent&);
    void updateCursor (const juce::ModifierKeys&, const Zone*, int x, int y);

    SampleEditorContentComponent* owner;
    ZornaEditor& editor;
    Zorna& processor;
    int programIndex = -1, zoneIndex = -1;

    juce::ScrollBar scrollBar { false };
    DragMode dragMode = DragMode::idle;
    int dragSelectMode = 0;
    int lastMouseX = -1, lastMouseY = -1;
    int dragCueIndex = -1;
    int selectionAnchor = 0;

    // The summary of the shown sample and what it was built from.
    WaveSummary summary;
    // Only new sample data make a new summary: view, selection, loop and slice
    // changes redraw from the one there is.
    struct SummaryKey
    {
        juce::uint64 sampleId = 0;
        int frames = 0, channels = 0, program = -1, zone = -1;
        // The place (program, zone) is not compared: a moved zone keeps its frames.
        bool operator== (const SummaryKey& o) const noexcept
        { return sampleId == o.sampleId && frames == o.frames && channels == o.channels; }
    };
    SummaryKey keyOf (const Zone&) const noexcept;
    /** The summary there is may stand in for the shown frames while their own is built. */
    bool canStandIn (const Zone&) const noexcept;
    SummaryKey summaryKey, pendingKey;
    bool summaryStale = false;
    int summaryRequest = 0;
    std::unique_ptr<SummaryBuilder> builder;

    // One min/max per column and channel; columns past the sample's end are empty.
    std::vector<std::vector<float>> columnLow, columnHigh;
    std::vector<bool> columnShown;
    bool peaksDirty = true;

    juce::Array<int> playColumns;
    juce::Image waveImage;   // what drawLanes drew, at the view's size
    juce::Image dragImage;
    juce::StringArray pendingDragFiles, temporaryFiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleEditorWaveView)
};
