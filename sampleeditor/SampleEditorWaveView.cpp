/*
 * Draws the shown zone's waveform with its grid, loop, slices and play cursors, and turns mouse,
 * wheel and key input into calls on the processor. Nothing here writes to the zone: a gesture asks
 * the processor for the change, and the next read of the zone picks it up. Drawing and gestures
 * share the scale computed by geometry(). A refresh marks the peaks dirty; the next paint brings
 * the summary up to date, on a worker thread for long samples, and reduces it to a low and a high
 * per pixel column. dragMode carries a gesture from press to release.
 */
#include "sampleeditor/SampleEditorWaveView.h"
#include "sampleeditor/SampleEditorContentComponent.h"
#include "sampleeditor/SampleEditorColours.h"
#include "editor/ZornaEditor.h"
#include "editing/export/SlicesMidiFile.h"
#include "engine/log/ActivityLog.h"
#include "processor/Zorna.h"
#include "widgets/lookandfeel/ThemeColours.h"
#include "widgets/resources/SharedUIResources.h"

#include <cmath>

namespace
{
    using namespace sampleeditorcolours;

    // Side in pixels of the square flags at the foot of the loop and slice markers. Drawing and
    // hit tests both use it; the boxes of the flag letters (14 wide, starting 15 left of the loop
    // end) are fitted to it by hand and must change with it.
    constexpr int flagSize = 16;
    // About 25 cursor steps a second.
    constexpr int cursorIntervalMs = 40;
    // Far markers of a deeply zoomed view stay far outside without overflowing an int.
    constexpr double pixelLimit = 1.0e7;

    int toPixel (double x) noexcept
    {
        // An infinity goes to its own side. A NaN fails the comparison and lands at the far left,
        // because converting it to an int would be undefined.
        if (! std::isfinite (x))
            return x > 0 ? (int) pixelLimit : -(int) pixelLimit;

        return (int) juce::jlimit (-pixelLimit, pixelLimit, x);
    }

    bool isButtonDown (const juce::ModifierKeys& m) noexcept
    {
        return m.isLeftButtonDown() || m.isRightButtonDown() || m.isMiddleButtonDown();
    }

    bool isDragOutCombination (const juce::ModifierKeys& m, const Zone& zone) noexcept
    {
        // Needs at least two cues. mouseDrag asks this again, so that the moves following such a
        // press do not also drag a marker or a selection.
        return m.isLeftButtonDown() && m.isCtrlDown() && m.isShiftDown() && zone.num_cues > 1;
    }

    /** Blends one bar (rows top to top + length of column x) into the pixels as
        the framework's fill of a rectangle with a vertical gradient from c1 to c2
        does, without building a gradient and its colour table for every column. */
    template <class Pixel>
    void blendBar (const juce::Image::BitmapData& bits, int x, int top, int length, juce::Colour c1, juce::Colour c2) noexcept
    {
        // Inclusive, so a bar of length 0 still paints one row: with top 40 and length 0, row 40
        // alone. The vector path gets the same rows by filling length + 1.
        const int last = juce::jmin (bits.height - 1, top + length);

        // The last test drops a bar that starts below the image. A negative top is not clipped but
        // rejected; drawLanes has already raised it to 0.
        if (x < 0 || x >= bits.width || top < 0 || top > last)
            return;

        if (c1 == c2 || length == 0)
        {
            // One colour serves all rows here, which also keeps length 0 away from the division by
            // length below.
            const auto pixel = c1.getPixelARGB();

            for (int y = top; y <= last; ++y)
                reinterpret_cast<Pixel*> (bits.getPixelPointer (x, y))->blend (pixel);

            return;
        }

        // The framework's table holds min(3 x length, 256) colours from c1 to c2
        // (the last one c2), read in 12-bit fixed point from half a pixel above
        // the bar's top, as its renderer places gradients.
        const int entries = juce::jlimit (1, 256, 3 * length);
        const int highest = entries - 1;
        // Table entries per row, times 4096. A bar of length 100 has 256 entries and a scale of
        // 10445: its first row reads entry 1 (5222 >> 12), and its last, 100 rows down, works out
        // at 256, is held at 255 and so gets c2.
        const int scale = juce::roundToInt ((double) ((juce::int64) highest << 12) / (double) length);
        const int start = juce::roundToInt (((float) top - 0.5f) * (float) scale);
        const auto p1 = c1.getPixelARGB(), p2 = c2.getPixelARGB();

        for (int y = top; y <= last; ++y)
        {
            const int index = juce::jlimit (0, highest, (y * scale - start) >> 12);
            auto colour = p1;

            // The highest entry takes c2 outright, as the tween amount of the others stays below
            // 256 and never quite reaches it. The length is at least 1 here, so highest is at
            // least 2 and can be divided by.
            if (index >= highest)
                colour = p2;
            else
                colour.tween (p2, (juce::uint32) ((index << 8) / highest));

            reinterpret_cast<Pixel*> (bits.getPixelPointer (x, y))->blend (colour);
        }
    }

    int numSlicesOf (const Zone& zone) noexcept
    {
        // Held to maxCues, so that the loops over cue_pos stop there whatever count is stored.
        return juce::jlimit (0, Zone::maxCues, zone.num_cues);
    }
}

//==============================================================================
/** Everything the drawing and the gestures compute from the zone and the size, with
    stored fields read safely (a view field out of range is read within range). */
struct SampleEditorWaveView::Geometry
{
    // frames stays 0 when there is no zone or no samples, and callers test it before they use the
    // scale or divide by the frame count.
    int frames = 0, channels = 0, width = 0, waveHeight = 0;
    // viewOffset and viewLength are fractions of the sample; firstSample is in frames and may fall
    // between two; spp is frames per pixel, below 1 when zoomed in past single frames.
    double viewOffset = 0.0, viewLength = 1.0, spp = 1.0, firstSample = 0.0;
    bool hasSelection = false;
    // Whole frames, with start + length held within the sample.
    int selectionStart = 0, selectionLength = 0;

    // The two are inverse to each other. With spp 100 and firstSample 5000, pixel 20 is frame
    // 7000, and frame 7000 is pixel 20.
    double sampleAt (double x) const noexcept   { return x * spp + firstSample; }
    double xOf (double s) const noexcept        { return (s - firstSample) / spp; }
};

SampleEditorWaveView::Geometry SampleEditorWaveView::geometry() const noexcept
{
    // Worked out afresh from the zone on each call. A caller that has just changed the view must
    // ask again to see the new scale, as mouseDrag does before it scrolls.
    Geometry g;
    g.width = getWidth();
    g.waveHeight = getWaveHeight();

    const Zone* zone = getZone();

    if (zone == nullptr || ! zone->has_samples() || zone->num_samples <= 0)
        return g;

    g.frames = zone->num_samples;
    g.channels = juce::jmax (1, zone->num_channels);
    const double n = (double) g.frames;

    // The length is limited first because the limit of the offset depends on it: a length of 0.25
    // allows offsets up to 0.75. The shortest view is one frame, 1 / n, which also keeps spp above
    // zero.
    g.viewLength = std::isfinite (zone->view_length) ? juce::jlimit (1.0 / n, 1.0, zone->view_length) : 1.0;
    g.viewOffset = std::isfinite (zone->view_offset) ? juce::jlimit (0.0, 1.0 - g.viewLength, zone->view_offset) : 0.0;
    g.firstSample = n * g.viewOffset;
    // Divided by width - 1, so that the last pixel column falls on the end of the view. With 10000
    // frames, a view length of 0.5 and a width of 501, spp is 10 and pixel 500 lies 5000 frames
    // after the first.
    g.spp = g.width > 1 ? n * g.viewLength / (double) (g.width - 1) : 1.0;

    // A stored length under one frame counts as no selection.
    if (std::isfinite (zone->select_length) && std::isfinite (zone->select_offset) && zone->select_length >= 1.0 / n)
    {
        g.hasSelection = true;
        // Fractions become frames here: of 1000 frames, offset 0.25 and length 0.1 give start 250
        // and length 100. An offset of 1.0 is held at frame 999, which leaves room for a length of
        // 1.
        g.selectionStart = juce::jlimit (0, g.frames - 1, (int) std::lround (juce::jlimit (0.0, 1.0, zone->select_offset) * n));
        g.selectionLength = juce::jlimit (0, g.frames - g.selectionStart, (int) std::lround (juce::jlimit (0.0, 1.0, zone->select_length) * n));
    }

    return g;
}

//==============================================================================
/** Summarises a long sample on a thread of its own. It reads the zone's frames a
    piece at a time while holding the message manager's lock, so no edit (they run
    on the message thread) can replace them meanwhile, and it gives up as soon as
    the view shows other frames or goes. */
class SampleEditorWaveView::SummaryBuilder : private juce::Thread
{
public:
    SummaryBuilder (SampleEditorWaveView& v, int requestNumber, SummaryKey k)
        : juce::Thread ("Zorna wave summary"), request (requestNumber), view (&v), key (k)
    {
        // Last in the constructor, since run() reads key and view as soon as the thread is going.
        startThread();
    }

    ~SummaryBuilder() override
    {
        // A wait for the lock ends with the exit signal.
        stopThread (10000);
    }

    // Written by run() alone until its callback reaches summaryBuilt, which moves it out. Sending
    // that callback is the last thing run() does, so the two do not overlap.
    WaveSummary result;
    // Lets summaryBuilt tell this worker's callback from one queued by a worker it replaced.
    const int request;

private:
    void run() override
    {
        // Without room for the blocks the thread ends and sends no callback.
        if (! result.prepare (juce::jmax (1, key.channels), key.frames))
            return;

        // About four million frames, two milliseconds or so, per hold of the lock.
        constexpr int blocksPerStep = 16384;

        for (int c = 0; c < juce::jmax (1, key.channels); ++c)
        {
            for (int b = 0; b < result.getNumFineBlocks(); b += blocksPerStep)
            {
                const juce::MessageManagerLock lock (this);

                if (! lock.lockWasGained() || threadShouldExit())
                    return;

                auto* v = view.getComponent();
                const Zone* zone = v != nullptr ? v->getZone() : nullptr;

                // The zone may have been edited or replaced while the lock was free, so it is
                // looked up and compared again on each step. The channel pointer is likewise taken
                // anew below and not kept after the lock is released.
                if (zone == nullptr || ! (v->keyOf (*zone) == key))
                    return;

                result.summariseFineBlocks (c, zone->get_channel_data (c), b, b + blocksPerStep);
            }
        }

        // Given no frames from the zone, so it runs without the lock and the message thread is not
        // held up.
        result.summariseCoarseBlocks();

        // Captures a copy of the guarded view pointer and the number, not this: the builder may be
        // gone by the time the message thread runs the call.
        if (! threadShouldExit())
            juce::MessageManager::callAsync ([v = view, r = request] { if (v != nullptr) v->summaryBuilt (r); });
    }

    juce::Component::SafePointer<SampleEditorWaveView> view;
    // A copy taken on the message thread, so the worker can size its work without reading the zone
    // before it holds the lock.
    const SummaryKey key;
};

//==============================================================================
SampleEditorWaveView::SampleEditorWaveView (SampleEditorContentComponent* o, ZornaEditor& e)
    : owner (o), editor (e), processor (e.getProcessor())
{
    // Drawn once here and handed to each drag of slices.
    dragImage = juce::Image (juce::Image::ARGB, 48, 48, true);
    {
        juce::Graphics g (dragImage);
        g.setColour (juce::Colour (0xe6ffffffu));
        g.setFont (editor.getSharedUIResources().getIconFont().withHeight (50.0f));
        g.drawFittedText (juce::String::charToString ((juce::juce_wchar) 0xf012), 0, 0, 48, 48, juce::Justification::centred, 1, 1.0f);
    }

    setOpaque (true);
    setWantsKeyboardFocus (true);

    // Entry i belongs to voice i and holds the column of its cursor, or -1 for none.
    // updatePlayCursors reads and writes by voice number without a bounds check, so the array must
    // keep this size.
    for (int i = 0; i < Zorna::numVoices; ++i)
        playColumns.add (-1);

    addAndMakeVisible (scrollBar);
    // The bar runs in the units of view_offset and view_length, so values pass between them
    // without conversion.
    scrollBar.setRangeLimits (0.0, 1.0, juce::dontSendNotification);
    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);
}

SampleEditorWaveView::~SampleEditorWaveView()
{
    // First, because the worker looks at this view through getZone and keyOf: its thread must have
    // ended before any of the view is taken down.
    builder.reset();

    // A drop target may have moved a file away: only what is still there goes.
    for (auto& path : temporaryFiles)
    {
        const juce::File file (path);

        if (file.existsAsFile())
            file.deleteFile();
    }

    scrollBar.removeListener (this);
    stopTimer();
    cancelPendingUpdate();
}

// Looked up by index on each call rather than kept, because the zone can be removed or replaced
// between two events. The result must be tested for null.
Zone* SampleEditorWaveView::getZone() const noexcept
{
    if (auto* program = processor.getProgramRecord (programIndex))
        return program->get_zone (zoneIndex);

    return nullptr;
}

void SampleEditorWaveView::setProgramAndZone (int program, int zone)
{
    // An unknown program leaves the old indices in place. The first known one also starts the
    // cursor timer, which then runs until the view is destroyed.
    if (processor.getProgramRecord (program) != nullptr)
    {
        // A gesture begun on the old zone must not go on in the new one, where the same cue index
        // would move another slice.
        if (program != programIndex || zone != zoneIndex)
            dragMode = DragMode::idle;

        programIndex = program;
        zoneIndex = zone;

        if (! isTimerRunning())
            startTimer (cursorIntervalMs);
    }

    refresh();
}

void SampleEditorWaveView::refresh()
{
    const auto g = geometry();

    // Set without notification: the bar follows the zone here, and a callback would send the same
    // offset back to the processor through scrollBarMoved. With no samples the thumb fills the
    // track.
    if (g.frames > 0)
        scrollBar.setCurrentRange (g.viewOffset, g.viewLength, juce::dontSendNotification);
    else
        scrollBar.setCurrentRange (0.0, 1.0, juce::dontSendNotification);

    // Nothing is computed yet. Several refreshes before the next message loop turn collapse into
    // one repaint, and that paint recomputes the columns once.
    peaksDirty = true;
    triggerAsyncUpdate();
}

void SampleEditorWaveView::sampleChanged()
{
    // The key may not show the change: an edit that keeps the id, the length and the channel count
    // leaves it equal. This flag forces the rebuild in that case.
    summaryStale = true;
    refresh();
}

void SampleEditorWaveView::handleAsyncUpdate()
{
    repaint();
}

void SampleEditorWaveView::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    // Sends the start alone as new and passes the stored length back unchanged, so scrolling does
    // not zoom. A start equal to the stored one makes no call.
    if (auto* zone = getZone())
        if (newRangeStart != zone->view_offset)
            processor.changeView (programIndex, zoneIndex, newRangeStart, zone->view_length);
}

int SampleEditorWaveView::getStripHeight() const noexcept
{
    return editor.scaleRectangle (0, 0, 0, 20).getHeight();
}

void SampleEditorWaveView::resized()
{
    // In a view shorter than the strip the bar takes the whole height instead of starting above
    // the top. The refresh follows because a new width changes the frames per pixel.
    const int s = juce::jmin (getHeight(), getStripHeight());
    scrollBar.setBounds (0, getHeight() - s, getWidth(), s);
    refresh();
}

void SampleEditorWaveView::lookAndFeelChanged()
{
    // The scroll bar holds its own copies of these colours, so they have to be set again when the
    // theme changes.
    scrollBar.setColour (juce::ScrollBar::backgroundColourId, findColour (scrollBackground));
    scrollBar.setColour (juce::ScrollBar::thumbColourId, findColour (scrollThumb));
    scrollBar.setColour (juce::ScrollBar::trackColourId, findColour (scrollTrack));
    refresh();
}

double SampleEditorWaveView::getSamplesPerPixel() const noexcept  { return geometry().spp; }
double SampleEditorWaveView::sampleAtX (double x) const noexcept   { return geometry().sampleAt (x); }
double SampleEditorWaveView::xOfSample (double s) const noexcept   { return geometry().xOf (s); }

int SampleEditorWaveView::getSelectModeAtY (int y) const noexcept
{
    const Zone* zone = getZone();

    if (zone == nullptr || zone->num_channels < 2)
        return 0;

    // The top quarter picks the first channel, the bottom quarter the second, and the middle both.
    // At a wave height of 400, y 0 to 100 gives 1, y 300 and below gives 2, and the rest gives 0.
    // drawLanes reads select_mode by the same numbers.
    const int q = getWaveHeight() / 4;
    return y <= q ? 1 : (y >= 3 * q ? 2 : 0);
}

//==============================================================================
// Summary and peaks

SampleEditorWaveView::SummaryKey SampleEditorWaveView::keyOf (const Zone& zone) const noexcept
{
    // The program and zone indices are carried along for canStandIn, which asks whose frames a
    // summary was made from.
    return { zone.get_sample_id(), zone.num_samples, zone.num_channels, programIndex, zoneIndex };
}

bool SampleEditorWaveView::canStandIn (const Zone& zone) const noexcept
{
    // Only the same zone's earlier frames: another zone's waveform would mislead.
    return ! summary.isEmpty() && summaryKey.program == programIndex && summaryKey.zone == zoneIndex
        && summaryKey.frames > 0 && zone.num_samples > 0 && zone.has_samples();
}

bool SampleEditorWaveView::isSummaryReady() const noexcept
{
    const Zone* zone = getZone();

    if (zone == nullptr || ! zone->has_samples())
        return false;

    // Stricter than canStandIn: the summary must come from the frames the zone holds now, with no
    // change reported since.
    return ! summaryStale && summaryKey == keyOf (*zone) && ! summary.isEmpty();
}

void SampleEditorWaveView::ensureSummary()
{
    const Zone* zone = getZone();

    if (zone == nullptr || ! zone->has_samples() || zone->num_samples <= 0)
        return;

    const auto key = keyOf (*zone);

    if (! summaryStale && key == summaryKey)
    {
        summaryKey = key;   // the zone may have moved to another row
        return;
    }

    // A worker is already busy with these frames. Starting over on each update of the peaks could
    // keep it from finishing.
    if (! summaryStale && builder != nullptr && key == pendingKey)
        return;

    // The flag is cleared before the work, so a change that arrives during it is seen as a new
    // one. The reset stops the old worker and waits for it, and the raised number outdates a
    // callback it may have queued.
    summaryStale = false;
    builder.reset();
    ++summaryRequest;

    const int channels = juce::jmax (1, zone->num_channels);

    // Multiplied in 64 bits: 1.2 billion frames in two channels make 2.4 billion, more than an int
    // holds. At or below the limit the summary is built right here and is ready for this very
    // paint.
    if ((juce::int64) zone->num_samples * channels <= backgroundSummaryFrames)
    {
        std::vector<const float*> pointers;

        for (int c = 0; c < channels; ++c)
            pointers.push_back (zone->get_channel_data (c));

        // Cleared before the build, so that a failed one does not leave a key claiming these
        // frames are summarised.
        summaryKey = {};

        if (summary.build (pointers.data(), channels, zone->num_samples))
            summaryKey = key;

        return;
    }

    // A long sample: summarised on the worker. Until it is ready the summary
    // there is stays drawn when it was the same zone's (canStandIn).
    if (! canStandIn (*zone))
    {
        summary.clear();
        summaryKey = {};
    }

    // Kept apart from summaryKey, which goes on describing the summary now drawn until the
    // worker's result replaces it.
    pendingKey = key;
    builder = std::make_unique<SummaryBuilder> (*this, summaryRequest, key);
}

void SampleEditorWaveView::summaryBuilt (int request)
{
    // Ignores a callback that was already queued when its builder was dropped or replaced.
    if (builder == nullptr || builder->request != request || request != summaryRequest)
        return;

    // Moved, not copied, as the blocks of a long sample are large. The worker has nothing more to
    // do after its callback, so the reset that follows has little to wait for.
    summary = std::move (builder->result);
    summaryKey = pendingKey;
    builder.reset();

    // Should the frames have changed meanwhile, it stands in until the next one
    // is ready (updatePeaks starts that one).

    peaksDirty = true;
    repaint();
}

void SampleEditorWaveView::updatePeaks()
{
    peaksDirty = false;
    ensureSummary();

    const auto g = geometry();
    const Zone* zone = getZone();
    const int w = juce::jmax (0, g.width);

    // The arrays are allocated again only when the width or the channel count changes, so
    // scrolling and zooming reuse them.
    if ((int) columnLow.size() != g.channels || (int) columnShown.size() != w)
    {
        columnLow.assign ((size_t) g.channels, std::vector<float> ((size_t) w, 0.0f));
        columnHigh.assign ((size_t) g.channels, std::vector<float> ((size_t) w, 0.0f));
        columnShown.assign ((size_t) w, false);
    }

    // Before the early returns below, so that with no summary to read no column of an earlier view
    // stays on show.
    std::fill (columnShown.begin(), columnShown.end(), false);

    if (zone == nullptr || g.frames <= 0 || summary.isEmpty())
        return;

    // A summary of earlier frames stands in while the new one is built: it is read
    // only where both the old and the new frames reach.
    const bool ready = isSummaryReady();

    if (! ready && ! canStandIn (*zone))
        return;

    // An old summary of 44100 frames for a sample now 30000 long is read up to frame 30000. If the
    // sample grew to 60000 it is read up to 44100, and the columns beyond stay empty until the
    // worker is done.
    const int readableFrames = ready ? g.frames : juce::jmin (g.frames, summary.getNumFrames());
    const int readableChannels = ready ? g.channels : juce::jmin (g.channels, zone->num_channels, summary.getNumChannels());

    // Column j shows the frames from s(j) up to s(j + 1), at least one: every frame
    // of the visible range lands in some column however the pixels fall.
    for (int j = 0; j < w; ++j)
    {
        const int start = (int) std::floor (g.sampleAt (j));

        if (start >= readableFrames || start < 0)
            continue;

        // At spp 10 with the view at frame 0, column 3 covers frames 30 to 39. At spp 0.25,
        // columns 0 to 3 all start at frame 0, and the lower limit raises their end to 1, so each
        // shows that frame. The test above keeps start + 1 within the upper limit.
        const int end = juce::jlimit (start + 1, readableFrames, (int) std::floor (g.sampleAt (j + 1)));
        columnShown[(size_t) j] = true;

        for (int c = 0; c < readableChannels; ++c)
        {
            const auto r = summary.getRange (c, zone->get_channel_data (c), start, end);
            // Low is held at or below zero and high at or above it, so a bar always touches the
            // centre line: frames between 0.2 and 0.6 draw from 0 to 0.6. The outer limits keep a
            // sample above full scale inside its lane.
            columnLow[(size_t) c][(size_t) j] = juce::jlimit (-1.0f, 0.0f, r.low);
            columnHigh[(size_t) c][(size_t) j] = juce::jlimit (0.0f, 1.0f, r.high);
        }
    }
}

//==============================================================================
// Painting

void SampleEditorWaveView::paint (juce::Graphics& g)
{
    const Zone* zone = getZone();

    if (zone == nullptr)
    {
        g.fillAll (findColour (waveBackground));
        return;
    }

    // The waveform comes first because it fills the whole area; the grid, cursors, loop and slices
    // are then laid over it in that order, the slices on top.
    const auto geo = geometry();
    drawWaveform (g, *zone, geo);

    if (geo.frames > 0 && geo.waveHeight > 0)
    {
        if (zone->mp_synchro != 0)
            drawGrid (g, *zone, geo);

        g.setColour (findColour (playBar));

        for (int x : playColumns)
            if (x >= 0)
                g.fillRect (x, 0, 1, geo.waveHeight);

        if (zone->loop_mode != 0)
            drawLoop (g, *zone, geo);

        if (zone->num_cues > 0)
            drawSlices (g, *zone, geo);
    }

    // The argument counts a focused child too, here the scroll bar.
    if (hasKeyboardFocus (true))
        drawFocusCorners (g);
}

void SampleEditorWaveView::drawWaveform (juce::Graphics& g, const Zone& zone, const Geometry& geo)
{
    // On a context of one pixel per unit the lanes are drawn into an image of the
    // view's size, the bars written straight into its pixels: a gradient fill per
    // column cost more than all the rest of a redraw. Other scales draw as vectors.
    auto& context = g.getInternalContext();

    if (context.getPhysicalPixelScaleFactor() != 1.0f || getWidth() <= 0 || getHeight() <= 0)
    {
        drawLanes (g, zone, geo, nullptr);
        return;
    }

    // An opaque background gives an opaque image, which is copied rather than blended.
    const bool opaque = findColour (waveBackground).isOpaque();
    const auto format = opaque ? juce::Image::RGB : juce::Image::ARGB;

    // The image is kept from paint to paint. An opaque background covers the old picture by
    // itself; a translucent one would blend with it, hence the clear. The software type keeps the
    // pixels in main memory, where the bars are written directly.
    if (waveImage.getWidth() != getWidth() || waveImage.getHeight() != getHeight() || waveImage.getFormat() != format)
        waveImage = juce::Image (format, getWidth(), getHeight(), true, juce::SoftwareImageType());
    else if (! opaque)
        waveImage.clear (waveImage.getBounds());

    {
        // The inner block ends this Graphics before the finished image is copied to the screen.
        juce::Graphics lanes (waveImage);
        drawLanes (lanes, zone, geo, &waveImage);
    }

    g.drawImageAt (waveImage, 0, 0);
}

void SampleEditorWaveView::drawLanes (juce::Graphics& g, const Zone& zone, const Geometry& geo, juce::Image* target)
{
    g.fillAll (findColour (waveBackground));

    if (geo.frames <= 0 || geo.waveHeight <= 0)
        return;

    if (peaksDirty)
        updatePeaks();

    const int w = geo.width;
    // Half the height of a lane, rounded down. A wave height of 300 with two channels gives 75:
    // the lanes start at rows 0 and 150 and their centres lie at 75 and 225. Rows left over by the
    // rounding stay plain background at the bottom.
    const int half = geo.waveHeight / (2 * geo.channels);
    // Guards the indexing below, which uses the width and channel count of this geometry.
    const bool peaksReady = (int) columnShown.size() == w && (int) columnLow.size() == geo.channels;

    const auto lines = findColour (waveLines), selLines = findColour (selectionLines), selBack = findColour (selectionBackground);
    const auto top = findColour (waveForeground), bottom = findColour (waveForegroundBottom);
    const auto selTop = findColour (selectionForeground), selBottom = findColour (selectionForegroundBottom);

    for (int c = 0; c < geo.channels; ++c)
    {
        const int laneTop = 2 * c * half;
        const int centre = half * (2 * c + 1);

        // Inside columns: after the selection's start column up to its end column;
        // a selection starting at column 0 includes column 0.
        int a = 0, e = 0;
        // Mode 0 selects all lanes, 1 the first and 2 the second.
        const bool laneSelected = geo.hasSelection
            && (zone.select_mode == 0 || (zone.select_mode == 1 && c == 0) || (zone.select_mode == 2 && c == 1));

        if (laneSelected)
        {
            const int n = toPixel (geo.xOf (geo.selectionStart));
            const int v = toPixel (geo.xOf ((double) geo.selectionStart + geo.selectionLength));

            // A selection wholly to one side of the view leaves a and e at 0, which draws the lane
            // as unselected.
            if (n <= w && v >= 0)
            {
                // A start at pixel 100 and an end at pixel 150 give a 101 and e 151, so columns
                // 101 to 150 are drawn as selected. A selection too narrow to cover a column falls
                // back to none.
                a = n == 0 ? 0 : juce::jmax (0, n + 1);
                e = juce::jmin (w, v + 1);

                if (e <= a)
                    a = e = 0;
            }
        }

        // Guide lines at the centre and at half amplitude either side. With a centre of 75 and a
        // half of 75 they fall on rows 38, 74 and 112. They are drawn before the bars, which cover
        // them.
        const int y1 = centre - half / 2, y2 = centre - 1, y3 = centre + half / 2;
        auto drawLines = [&] (int from, int to, juce::Colour colour)
        {
            if (to <= from)
                return;

            g.setColour (colour);
            g.fillRect (from, y1, to - from, 1);
            g.fillRect (from, y2, to - from, 1);
            g.fillRect (from, y3, to - from, 1);
        };

        if (a == e)
        {
            drawLines (0, w, lines);
        }
        else
        {
            // The lines are split at the selection, because its background would paint over lines
            // drawn there earlier.
            drawLines (0, a, lines);
            drawLines (e, w, lines);
            g.setColour (selBack);
            g.fillRect (a, laneTop, e - a, 2 * half);
            drawLines (a, e, selLines);
        }

        if (! peaksReady)
            continue;

        const auto& lows = columnLow[(size_t) c];
        const auto& highs = columnHigh[(size_t) c];

        if (target != nullptr)
        {
            const juce::Image::BitmapData bits (*target, juce::Image::BitmapData::readWrite);

            for (int j = 0; j < w; ++j)
            {
                if (! columnShown[(size_t) j])
                    continue;

                const float lo = lows[(size_t) j], hi = highs[(size_t) j];
                // With centre and half at 75, a high of 0.5 and a low of -0.5 give a top of 37 and
                // a length of 75, so rows 37 to 112 are filled. The vector loop below repeats this
                // arithmetic and has to stay equal to it, or the waveform would change shape with
                // the display scale.
                const int barTop = juce::jmax (0, (int) ((float) centre - hi * (float) half));
                const int length = juce::jmax (0, (int) ((hi - lo) * (float) half));
                const bool inside = j >= a && j < e;
                if (bits.pixelFormat == juce::Image::RGB)
                    blendBar<juce::PixelRGB> (bits, j, barTop, length, inside ? selTop : top, inside ? selBottom : bottom);
                else
                    blendBar<juce::PixelARGB> (bits, j, barTop, length, inside ? selTop : top, inside ? selBottom : bottom);
            }

            continue;
        }

        for (int j = 0; j < w; ++j)
        {
            if (! columnShown[(size_t) j])
                continue;

            const float lo = lows[(size_t) j], hi = highs[(size_t) j];
            const int barTop = juce::jmax (0, (int) ((float) centre - hi * (float) half));
            const int length = juce::jmax (0, (int) ((hi - lo) * (float) half));
            const bool inside = j >= a && j < e;
            const auto c1 = inside ? selTop : top;
            const auto c2 = inside ? selBottom : bottom;

            // A gradient between two equal points has no direction, so a bar of length 0 is filled
            // with its top colour, as blendBar does.
            if (c1 == c2 || length == 0)
                g.setColour (c1);
            else
                g.setGradientFill (juce::ColourGradient (c1, (float) j, (float) barTop, c2, (float) j, (float) (barTop + length), false));

            g.fillRect (j, barTop, 1, length + 1);
        }
    }
}

void SampleEditorWaveView::drawGrid (juce::Graphics& g, const Zone& zone, const Geometry& geo)
{
    const int ticks = zone.mp_num_ticks;

    // Also keeps the tick count from being a zero divisor below.
    if (ticks <= 0)
        return;

    // Frames per tick, rarely whole: 1000 frames over 64 ticks make 15.625. Positions are worked
    // out as i * step rather than by adding up, so rounding does not build up along the sample.
    const double step = (double) geo.frames / (double) ticks;
    // Only the ticks that fall on the view are walked, and never more than it has room for.
    const int first = juce::jmax (0, (int) std::floor (geo.firstSample / step));
    const double lastVisible = (geo.firstSample + geo.width * geo.spp) / step;
    // The smallest is picked in double and converted afterwards, as the middle value may be too
    // large for an int. The last term caps the walk at about four ticks per pixel: a width of 500
    // allows 2016 steps past the first.
    const int last = (int) juce::jmin ((double) ticks - 1.0, std::ceil (lastVisible), (double) first + 4.0 * geo.width + 16.0);

    // Gathered by colour so that each colour is filled in one call. Merging is left out, since the
    // rectangles of different ticks seldom touch and looking for neighbours would cost time.
    juce::RectangleList<int> solid, quarter, beat;

    for (int i = first; i <= last; ++i)
    {
        const int x = toPixel (((double) i * step - geo.firstSample) / geo.spp);

        if (x < 0 || x >= geo.width)
            continue;

        // Ticks 0, 16 and 32 get a solid line; 4, 8 and 12 get dots in the quarter colour and the
        // others dots in the beat colour.
        if (i % 16 == 0)
        {
            solid.addWithoutMerging ({ x, 0, 1, geo.waveHeight });
            continue;
        }

        auto& dots = (i % 4 == 0) ? quarter : beat;

        // Every second row, which gives the dotted look.
        for (int y = 0; y < geo.waveHeight; y += 2)
            dots.addWithoutMerging ({ x, y, 1, 1 });
    }

    g.setColour (findColour (gridTickBar));
    g.fillRectList (solid);
    g.setColour (findColour (gridTick));
    g.fillRectList (quarter);
    g.setColour (findColour (gridTickBeat));
    g.fillRectList (beat);
}

void SampleEditorWaveView::drawLoop (juce::Graphics& g, const Zone& zone, const Geometry& geo)
{
    const int h = geo.waveHeight;
    const int a = toPixel (geo.xOf (zone.loop_start));
    const int b = toPixel (geo.xOf (zone.loop_end));

    g.setColour (findColour (loopBar));
    g.fillRect (a, 0, 1, h);
    g.fillRect (b, 0, 1, h);
    // The start flag lies to the right of its line and the end flag to the left, so both point
    // into the loop. onLoopStartFlag and onLoopEndFlag test the same sides.
    g.fillRect (a, h - flagSize, flagSize, flagSize);
    g.fillRect (b - flagSize, h - flagSize, flagSize, flagSize);

    g.setColour (findColour (loopBarText));
    g.setFont (editor.getSharedUIResources().getLabelFont().withHeight (14.0f));
    g.drawFittedText ("S", a + 1, h - flagSize, 14, flagSize, juce::Justification::centred, 1, 0.0f);
    g.drawFittedText ("E", b - 15, h - flagSize, 14, flagSize, juce::Justification::centred, 1, 0.0f);
}

void SampleEditorWaveView::drawSlices (juce::Graphics& g, const Zone& zone, const Geometry& geo)
{
    const int h = geo.waveHeight;
    const auto bar = findColour (cueBar), text = findColour (cueBarText);
    g.setFont (editor.getSharedUIResources().getLabelFont().withHeight (12.0f));

    for (int k = 0; k < numSlicesOf (zone); ++k)
    {
        const int a = toPixel (geo.xOf (zone.cue_pos[k]));

        // A marker just left of the view is still drawn when its flag reaches in: at pixel -10 the
        // flag covers columns up to 5.
        if (a + flagSize < 0 || a > geo.width)
            continue;

        g.setColour (bar);
        g.fillRect (a, 0, 1, h);
        g.fillRect (a, h - flagSize, flagSize, flagSize);
        g.setColour (text);
        // Slices are numbered from 0 and padded to two digits, so the eighth reads 07.
        g.drawFittedText (juce::String (k).paddedLeft ('0', 2), a + 1, h - flagSize, 14, flagSize,
                          juce::Justification::centred, 1, 0.0f);
    }
}

void SampleEditorWaveView::drawFocusCorners (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (findColour (themecolours::focusIndicator));
    const float t = 2.0f;
    g.drawLine (0, 0, 10, 0, t);          g.drawLine (0, 0, 0, 10, t);
    g.drawLine (w - 10, 0, w, 0, t);      g.drawLine (w, 0, w, 10, t);
    g.drawLine (0, h, 0, h - 10, t);      g.drawLine (0, h, 10, h, t);
    g.drawLine (w - 10, h, w, h, t);      g.drawLine (w, h - 10, w, h, t);
}

//==============================================================================
// Play cursors

void SampleEditorWaveView::timerCallback()
{
    updatePlayCursors();
}

void SampleEditorWaveView::updatePlayCursors()
{
    const auto geo = geometry();
    const Program* program = processor.getProgramRecord (programIndex);

    if (getZone() == nullptr || geo.frames <= 0)
    {
        for (auto& x : playColumns)
        {
            // Paints over the cursors left from the last step before they are forgotten.
            if (x >= 0)
                repaint (x, 0, 1, juce::jmax (0, geo.waveHeight));

            x = -1;
        }

        return;
    }

    const double firstSample = std::trunc (geo.firstSample);

    for (int i = 0; i < Zorna::numVoices; ++i)
    {
        const int old = playColumns.getUnchecked (i);

        // The old column and the new one are invalidated as strips one pixel wide, so a playing
        // note does not redraw the full width. paint() then draws the bars from playColumns.
        if (old >= 0)
            repaint (old, 0, 1, geo.waveHeight);

        const auto& voice = processor.getVoice (i);
        int column = -1;

        // Only voices of the program shown draw a cursor: another program's zone of
        // the same index is another sample.
        if (voice.getShownStage() != 0 && voice.getShownZoneIndex() == zoneIndex && voice.getShownProgram() == program)
        {
            const double p = std::trunc (voice.getShownPosition());

            // The position must lie within the frames on view; otherwise the voice keeps -1 and
            // draws no bar.
            if (std::isfinite (p) && p >= firstSample && geo.width * geo.spp + firstSample >= p)
            {
                column = toPixel ((p - firstSample) / geo.spp);
                repaint (column, 0, 1, geo.waveHeight);
            }
        }

        playColumns.setUnchecked (i, column);
    }
}

//==============================================================================
// Places

bool SampleEditorWaveView::onLoopStartFlag (const Zone& zone, int x, int y) const noexcept
{
    // A loop that is switched off is not drawn, so it cannot be grabbed either. Otherwise the
    // pointer must be in the flag rows at the foot: with a wave height of 300, y has to be above
    // 284. Higher up on the line a press belongs to the selection.
    if (zone.loop_mode == 0 || y <= getWaveHeight() - flagSize)
        return false;

    const int a = toPixel (xOfSample (zone.loop_start));
    return a <= x && x <= a + flagSize;
}

bool SampleEditorWaveView::onLoopEndFlag (const Zone& zone, int x, int y) const noexcept
{
    if (zone.loop_mode == 0 || y <= getWaveHeight() - flagSize)
        return false;

    const int b = toPixel (xOfSample (zone.loop_end));
    return b - flagSize <= x && x <= b;
}

int SampleEditorWaveView::sliceFlagAt (const Zone& zone, int x, int y, bool highestFirst) const noexcept
{
    if (y <= getWaveHeight() - flagSize)
        return -1;

    const int n = numSlicesOf (zone);

    for (int i = 0; i < n; ++i)
    {
        // Later slices are painted over earlier ones, so a press looks from the highest down and
        // takes the flag the user sees on top. Hover and double click ask only whether there is a
        // flag, so their order does not matter.
        const int k = highestFirst ? n - 1 - i : i;
        const int c = toPixel (xOfSample (zone.cue_pos[k]));

        if (c <= x && x <= c + flagSize)
            return k;
    }

    return -1;
}

SampleEditorWaveView::SelectionPlaces SampleEditorWaveView::selectionPlacesAt (const Zone& zone, int x, int y) const noexcept
{
    SelectionPlaces places;
    const auto geo = geometry();

    if (! geo.hasSelection)
        return places;

    // Length of the selection in pixels. Under two there is no room for handles, and a press there
    // starts a new selection.
    const int p = (int) std::lround (geo.selectionLength / geo.spp);

    if (p < 2)
        return places;

    // Reach of an edge handle to either side. A selection 20 pixels wide gets 6 and one of 8
    // pixels gets 4, so the inner halves of the two handles meet but do not cross.
    const int t = juce::jmin (p / 2, 6);
    const int l = toPixel (geo.xOf (geo.selectionStart));
    const int r = toPixel (geo.xOf ((double) geo.selectionStart + geo.selectionLength));
    const int h = geo.waveHeight;
    // With one channel selected, the edges can be grabbed in its half of the view alone. The
    // inside test, used with Ctrl to move the selection, ignores the height.
    const int bandTop = zone.select_mode == 2 ? h / 2 : 0;
    const int bandBottom = zone.select_mode == 1 ? h / 2 : h;
    const bool inBand = y >= bandTop && y <= bandBottom;

    places.leftEdge = inBand && l - t <= x && x <= l + t;
    places.rightEdge = inBand && r - t <= x && x <= r + t;
    places.inside = l + t <= x && x <= r - t;
    return places;
}

//==============================================================================
// Mouse

void SampleEditorWaveView::updateCursor (const juce::ModifierKeys& mods, const Zone* zone, int x, int y)
{
    if (zone == nullptr)
        return;

    // Comes before all other Ctrl cases, as it does in mouseDown.
    if (mods.isCtrlDown() && mods.isShiftDown() && zone->num_cues > 1)
    {
        setMouseCursor (juce::MouseCursor::CopyingCursor);
        return;
    }

    // While Space is held the cursor belongs to keyStateChanged.
    if (dragMode == DragMode::hand)
        return;

    const bool onLoop = onLoopStartFlag (*zone, x, y) || onLoopEndFlag (*zone, x, y);
    const int slice = sliceFlagAt (*zone, x, y, false);

    if (slice >= 0)
    {
        // With Ctrl a press on the flag removes the slice, without it the slice is dragged.
        setMouseCursor (mods.isCtrlDown() ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::LeftRightResizeCursor);
        return;
    }

    if (onLoop)
    {
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        return;
    }

    const auto places = selectionPlacesAt (*zone, x, y);

    if (places.inside && mods.isCtrlDown())  { setMouseCursor (juce::MouseCursor::LeftRightResizeCursor); return; }
    if (places.rightEdge)                    { setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); return; }
    if (places.leftEdge)                     { setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor); return; }

    if ((dragMode == DragMode::idle || dragMode == DragMode::sliceInsertArmed) && mods.isCtrlDown())
    {
        // More than a cursor change: mouseDown inserts a slice only if it finds this mode set. It
        // is armed from idle alone, so pressing Ctrl during a drag does not turn that drag into an
        // insertion.
        dragMode = DragMode::sliceInsertArmed;
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        return;
    }

    // Ctrl was let go, so the next press selects again.
    if (dragMode == DragMode::sliceInsertArmed)
        dragMode = DragMode::idle;

    setMouseCursor (juce::MouseCursor());
}

void SampleEditorWaveView::mouseMove (const juce::MouseEvent& e)
{
    updateCursor (e.mods, getZone(), e.x, e.y);
}

void SampleEditorWaveView::issueSelection (double start, double length, int selectMode)
{
    const auto geo = geometry();

    if (geo.frames <= 0)
        return;

    // A selection never reaches past the sample: the length gives way at the end.
    const double n = (double) geo.frames;
    // Takes frames and hands fractions to the processor. Of 1000 frames, a start of 990 with a
    // length of 50 is cut to 10 and sent as 0.99 and 0.01. Holding the start at n - 1 leaves room
    // for the minimum length of one frame, which a zero or negative length is raised to.
    start = juce::jlimit (0.0, n - 1.0, start);
    length = juce::jlimit (1.0, n - start, length);
    processor.changeSelection (programIndex, zoneIndex, start / n, length / n, selectMode);
}

void SampleEditorWaveView::mouseDown (const juce::MouseEvent& e)
{
    lastMouseX = lastMouseY = dragCueIndex = -1;
    Zone* zone = getZone();

    if (zone == nullptr)
        return;

    // Every press starts an undo step of its own.
    processor.getUndoManager().beginNewTransaction();

    if (isDragOutCombination (e.mods, *zone))
    {
        startSliceDragOut (*zone, e);
        return;
    }

    auto record = [this, &e] { lastMouseX = e.x; lastMouseY = e.y; };

    // A press in hand mode moves nothing yet; it records the point from which mouseDrag measures.
    if (dragMode == DragMode::hand)
    {
        record();
        return;
    }

    const auto geo = geometry();

    if (geo.frames <= 0)
        return;

    if (e.y > geo.waveHeight - flagSize)
    {
        // Where flags overlap, the loop end wins over the loop start, as it is painted later, and
        // both win over slices.
        if (onLoopEndFlag (*zone, e.x, e.y))
            dragMode = DragMode::loopEnd;
        else if (onLoopStartFlag (*zone, e.x, e.y))
            dragMode = DragMode::loopStart;
        else if (const int k = sliceFlagAt (*zone, e.x, e.y, true); k >= 0)
        {
            if (e.mods.isCtrlDown())
            {
                // No drag mode is set, so moving on with the button down does not grab a
                // neighbouring slice.
                processor.removeSlice (programIndex, zoneIndex, k);
                return;
            }

            dragMode = DragMode::slice;
            dragCueIndex = k;
        }

        if (dragMode == DragMode::loopStart || dragMode == DragMode::loopEnd || dragMode == DragMode::slice)
        {
            record();
            return;
        }
    }

    if (dragMode == DragMode::sliceInsertArmed)
    {
        // The mode stays armed, so further presses with Ctrl held insert more slices.
        processor.insertSliceAt (programIndex, zoneIndex, juce::jlimit (0, geo.frames - 1, (int) geo.sampleAt (e.x)));
        return;
    }

    const auto places = selectionPlacesAt (*zone, e.x, e.y);

    // The edges go first, since with Ctrl held a narrow selection can match an edge and the inside
    // at the same pixel.
    if (places.leftEdge)                                 dragMode = DragMode::selectionStart;
    else if (places.rightEdge)                           dragMode = DragMode::selectionEnd;
    else if (places.inside && e.mods.isCtrlDown())       dragMode = DragMode::moveSelection;
    else if (dragMode == DragMode::idle)
    {
        dragMode = DragMode::newSelection;
        // Fixed at the press, so that crossing into another quarter of the height during the drag
        // does not switch channels.
        dragSelectMode = getSelectModeAtY (e.y);
        selectionAnchor = juce::jlimit (0, geo.frames - 1, (int) geo.sampleAt (e.x));
        // Starts one pixel wide, so that a plain click already shows: 100 frames at spp 100, and a
        // single frame when zoomed in below that.
        issueSelection (selectionAnchor, juce::jmax (1.0, geo.spp), dragSelectMode);
    }
    else
        return;

    record();
}

void SampleEditorWaveView::mouseDrag (const juce::MouseEvent& e)
{
    Zone* zone = getZone();

    if (zone == nullptr || ! isButtonDown (e.mods) || isDragOutCombination (e.mods, *zone))
        return;

    const auto geo = geometry();

    if (geo.frames <= 0)
        return;

    const double n = (double) geo.frames;
    // Measured from the previous event, as record() runs after each one, and positive when the
    // pointer goes left: from 100 to 90 gives 10.
    const int dx = lastMouseX - e.x;
    const int pointer = (int) geo.sampleAt (e.x);
    const double s = geo.selectionStart, l = geo.selectionLength;
    auto record = [this, &e] { lastMouseX = e.x; lastMouseY = e.y; };

    if (dragMode == DragMode::hand)
    {
        // Moving left raises the offset, so the waveform follows the hand. With 10000 frames and
        // spp 10, ten pixels to the left add 0.01.
        const double offset = juce::jlimit (0.0, 1.0 - zone->view_length, zone->view_offset + geo.spp * dx / n);
        processor.changeView (programIndex, zoneIndex, offset, zone->view_length);
        record();
        return;
    }

    // The marker drags move with the pointer while a pixel holds a frame or more,
    // and jump to the frame under it when zoomed in further.
    auto markerTarget = [&] (double from)
    {
        // At spp 10 a move of three pixels to the right has dx -3 and takes a marker from frame
        // 500 to 530. This keeps the distance between pointer and marker from the press, so the
        // marker does not jump when its flag is grabbed off centre.
        const int p = geo.spp < 1.0 ? (int) geo.sampleAt (e.x) : (int) (from - geo.spp * dx);
        return juce::jlimit (0, geo.frames, p);
    };

    switch (dragMode)
    {
        case DragMode::selectionStart:
        {
            const int p = juce::jlimit (0, geo.frames - 1, pointer);
            // The end stays where it is: start 200 and length 100 dragged to 250 give length 50.
            // Past the end the length turns negative, and issueSelection raises it to one frame.
            issueSelection (p, s - p + l, zone->select_mode);
            break;
        }
        case DragMode::selectionEnd:
        {
            // Dragged to the start or before it, the selection does not turn over but travels with
            // the pointer, about one pixel wide: with start 200 and the pointer at 150 it begins
            // at 150.
            const int p = juce::jlimit (0, geo.frames - 1, pointer);
            const double length = juce::jmin ((double) p - s, n - s);

            if (length > 0)
                issueSelection (s, length, zone->select_mode);
            else
                issueSelection (p, juce::jmax (1.0, std::trunc (geo.spp)), zone->select_mode);
            break;
        }
        case DragMode::moveSelection:
        {
            // Moved against either end, the selection stops there and keeps its length.
            const double start = juce::jlimit (0.0, n - l, zone->select_offset * n - geo.spp * dx);
            issueSelection (start, l, zone->select_mode);
            break;
        }
        case DragMode::newSelection:
        {
            const int p = juce::jlimit (0, geo.frames, pointer);
            double start = s, length = l;

            // The anchor becomes whichever end the pointer is not on: with the anchor at 500,
            // frame 300 selects 300 to 500 and frame 700 selects 500 to 700. Exactly on the anchor
            // the last selection stays as it is.
            if (p < selectionAnchor)       { start = p; length = selectionAnchor - p; }
            else if (p > selectionAnchor)  { start = selectionAnchor; length = p - selectionAnchor; }

            if (start != s || length != l)
                issueSelection (start, length, dragSelectMode);
            break;
        }
        case DragMode::loopStart:
        case DragMode::loopEnd:
        {
            if (e.mods.isCtrlDown())
            {
                // Both points move by the grabbed one's distance, the loop keeping its length.
                const int grabbed = dragMode == DragMode::loopStart ? zone->loop_start : zone->loop_end;
                // Limited by the room at both ends. A loop from 100 to 400 in 1000 frames can move
                // by -100 to 600, and stops there without shrinking.
                const int delta = juce::jlimit (-zone->loop_start, geo.frames - zone->loop_end, markerTarget (grabbed) - grabbed);
                processor.moveLoop (programIndex, zoneIndex, zone->loop_start + delta, zone->loop_end + delta);
            }
            else if (dragMode == DragMode::loopStart)
                processor.setLoopStart (programIndex, zoneIndex, markerTarget (zone->loop_start));
            else
                processor.setLoopEnd (programIndex, zoneIndex, markerTarget (zone->loop_end));
            break;
        }
        case DragMode::slice:
            // Tested against the count again, as the slices may have changed since the press.
            if (dragCueIndex >= 0 && dragCueIndex < numSlicesOf (*zone))
                processor.setSlicePosition (programIndex, zoneIndex, dragCueIndex, markerTarget (zone->cue_pos[dragCueIndex]));
            break;

        case DragMode::idle:
        case DragMode::sliceInsertArmed:
        case DragMode::hand:
            break;
    }

    // Dragging past either side scrolls the view that way.
    if (auto* z = getZone(); z != nullptr && ((e.x < 0 && dx > 0) || (e.x > getWidth() && dx < 0)))
    {
        // Read again because the edit above may have changed the zone. The pointer must be outside
        // and still moving away; held still there, it does not scroll.
        const auto now = geometry();
        const double offset = juce::jlimit (0.0, 1.0 - now.viewLength, now.viewOffset - now.spp * dx / n);

        // At either end of the sample the offset no longer changes and no call is made.
        if (offset != z->view_offset)
            processor.changeView (programIndex, zoneIndex, offset, now.viewLength);
    }

    record();
}

void SampleEditorWaveView::mouseUp (const juce::MouseEvent& e)
{
    // Runs while the mode is still that of the drag, so a release with Ctrl held does not arm a
    // slice insertion by itself.
    updateCursor (e.mods, getZone(), e.x, e.y);

    // These two modes follow a key, not the button, so they outlast the release.
    if (dragMode != DragMode::sliceInsertArmed && dragMode != DragMode::hand)
    {
        dragMode = DragMode::idle;
        dragSelectMode = 0;
    }

    lastMouseX = lastMouseY = dragCueIndex = -1;
}

void SampleEditorWaveView::mouseDoubleClick (const juce::MouseEvent& e)
{
    Zone* zone = getZone();

    if (zone == nullptr)
        return;

    // Two quick presses on a flag are taken as grabbing it twice, not as a wish to select.
    if (e.y > getWaveHeight() - flagSize
        && (onLoopStartFlag (*zone, e.x, e.y) || onLoopEndFlag (*zone, e.x, e.y) || sliceFlagAt (*zone, e.x, e.y, false) >= 0))
        return;

    if (dragMode == DragMode::hand)
    {
        processor.zoomToSelection (programIndex, zoneIndex);
        return;
    }

    // JUCE calls this after the second mouseUp, so the mode is idle by now unless a key holds
    // another one.
    if (dragMode != DragMode::idle)
        return;

    const auto geo = geometry();

    if (geo.frames <= 0)
        return;

    const int mode = getSelectModeAtY (e.y);
    const int slices = numSlicesOf (*zone);
    processor.getUndoManager().beginNewTransaction();

    if (slices > 0 && ! e.mods.isCtrlDown())
    {
        const int p = juce::jlimit (0, geo.frames, (int) geo.sampleAt (e.x));
        int k = -1;

        // Finds the last cue at or before the pointer; taking the next one as the end relies on
        // ascending positions. With cues at 1000 and 3000 in 5000 frames, a click at 2000 selects
        // 1000 to 3000, one at 500 selects 0 to 1000, and one at 4000 selects 3000 to 5000.
        for (int i = 0; i < slices; ++i)
            if (zone->cue_pos[i] <= p)
                k = i;

        const int start = k < 0 ? 0 : zone->cue_pos[k];
        const int end = k < 0 ? zone->cue_pos[0] : (k + 1 < slices ? zone->cue_pos[k + 1] : geo.frames);
        const double n = (double) geo.frames;
        const double from = juce::jlimit (0.0, 1.0, start / n);
        processor.changeSelection (programIndex, zoneIndex, from, juce::jlimit (0.0, 1.0 - from, (end - start) / n), mode);
    }

    // With Shift this replaces the slice selection just made. Ctrl alone on a sliced zone changes
    // nothing.
    if (slices == 0 || e.mods.isShiftDown())
        processor.selectAll (programIndex, zoneIndex, mode);
}

void SampleEditorWaveView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (getZone() == nullptr)
        return;

    // Here a turn is sorted by the sign of its deltas; the calls below are swapped when the system
    // reports reversed scrolling, so the same turn of the wheel has the same effect under either
    // setting.
    const bool towardsIn = wheel.deltaX < 0 || wheel.deltaY > 0;
    const bool towardsOut = wheel.deltaX > 0 || wheel.deltaY < 0;

    if (e.mods.isShiftDown())
    {
        // Pointer position as a fraction of the width, the point the zoom is asked to work at.
        const double position = getWidth() > 0 ? (double) e.x / (double) getWidth() : 0.5;

        if (towardsIn)
            wheel.isReversed ? processor.zoomOutAtPosition (programIndex, zoneIndex, position)
                             : processor.zoomInAtPosition (programIndex, zoneIndex, position);
        if (towardsOut)
            wheel.isReversed ? processor.zoomInAtPosition (programIndex, zoneIndex, position)
                             : processor.zoomOutAtPosition (programIndex, zoneIndex, position);
        return;
    }

    if (towardsIn)
        wheel.isReversed ? processor.moveViewBackward (programIndex, zoneIndex, wheel.isSmooth)
                         : processor.moveViewForward (programIndex, zoneIndex, wheel.isSmooth);
    if (towardsOut)
        wheel.isReversed ? processor.moveViewForward (programIndex, zoneIndex, wheel.isSmooth)
                         : processor.moveViewBackward (programIndex, zoneIndex, wheel.isSmooth);
}

//==============================================================================
// Keys

bool SampleEditorWaveView::keyPressed (const juce::KeyPress& key)
{
    // The view keys act once per press (and per repeat of the held key), never
    // because another key changed meanwhile.
    if (getZone() != nullptr && ! key.getModifiers().isCtrlDown() && ! key.getModifiers().isAltDown())
    {
        // Shift makes the arrow moves smooth and takes the other view keys out of play, so Shift
        // with Up goes on to the owner.
        const bool smooth = key.getModifiers().isShiftDown();
        const int code = key.getKeyCode();

        if (code == juce::KeyPress::leftKey)   { processor.moveViewForward (programIndex, zoneIndex, smooth);  return true; }
        if (code == juce::KeyPress::rightKey)  { processor.moveViewBackward (programIndex, zoneIndex, smooth); return true; }

        if (! smooth)
        {
            if (code == juce::KeyPress::upKey)    { processor.zoomIn (programIndex, zoneIndex);            return true; }
            if (code == juce::KeyPress::downKey)  { processor.zoomOut (programIndex, zoneIndex);           return true; }
            if (code == juce::KeyPress::homeKey)  { processor.scrollViewToStart (programIndex, zoneIndex); return true; }
            if (code == juce::KeyPress::endKey)   { processor.scrollViewToEnd (programIndex, zoneIndex);   return true; }
            // Claimed without acting, so that Space does not reach the owner; the hand mode it
            // stands for is handled in keyStateChanged.
            if (code == juce::KeyPress::spaceKey) return true;
        }
    }

    return owner != nullptr && owner->keyPressed (key);
}

bool SampleEditorWaveView::keyStateChanged (bool isKeyDown)
{
    if (getZone() != nullptr)
    {
        // The callback does not say which key changed, so the state of Space is asked for and
        // compared with the mode.
        const bool spaceDown = juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey);

        // Entered from idle alone, so pressing Space during a drag does not take it over.
        if (spaceDown && dragMode == DragMode::idle)
        {
            dragMode = DragMode::hand;
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
            return true;
        }

        // Ends the hand as soon as Space is up, even with the button still down.
        if (! spaceDown && dragMode == DragMode::hand)
        {
            dragMode = DragMode::idle;
            setMouseCursor (juce::MouseCursor());
            return true;
        }
    }

    return owner != nullptr && owner->keyStateChanged (isKeyDown);
}

//==============================================================================
// Slices dragged out as a MIDI file

void SampleEditorWaveView::startSliceDragOut (const Zone& zone, const juce::MouseEvent& e)
{
    // The target opens the file by its path, so it must exist before the drag starts. An unused
    // name keeps the file of an earlier drag, which its target may still be reading.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("ZornaTempSlicesExport", ".mid", false);
    const auto error = writeSlicesMidiFile (zone, file, slicesMidiBeatsOf (zone), (double) processor.getTempo());

    if (error.isNotEmpty())
    {
        // The user asked for a file: a failure is said, not swallowed.
        logLine ("WaveView: " + error + "...");
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle ("Varnex Zorna - Error")
                                          .withMessage (error)
                                          .withButton ("Ok")
                                          .withAssociatedComponent (this),
                                      nullptr);
        return;
    }

    // Two lists with different lives: the pending one is handed out once for this drag, the
    // temporary one remembers all files written so the destructor can remove them.
    pendingDragFiles.clear();
    pendingDragFiles.add (file.getFullPathName());
    temporaryFiles.add (file.getFullPathName());

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        container->startDragging ("Slice Export to MIDI", this, juce::ScaledImage (dragImage), false, nullptr);

    lastMouseX = e.x;
    lastMouseY = e.y;
}

bool SampleEditorWaveView::getExternalDragFiles (juce::StringArray& files, bool& canMoveFiles)
{
    logLine ("WaveView: Drop files to an external window...");
    // Handed over and emptied, so a second request without a new drag gets nothing and returns
    // false.
    files = pendingDragFiles;
    pendingDragFiles.clear();
    // The target may move the file instead of copying it, which is why the destructor checks that
    // it still exists.
    canMoveFiles = true;
    return ! files.isEmpty();
}
