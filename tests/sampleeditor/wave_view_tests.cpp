// The waveform view in the docked sample editor: what it draws for the zone's
// frames, selection, grid, flags and voices, read from its pixels with a colour
// of its own for every part.

#include "support/SampleEditorWindowFixture.h"
#include "editing/actions/WaveChangeActions.h"
#include "editing/commands/CommandRunner.h"

using namespace guitest;
using namespace sampleeditorfixture;

namespace
{
    // The tests match these with a tolerance of 0, so two parts sharing a colour could no longer
    // be told apart in the picture.
    const juce::Colour background (0xff000000), bar (0xffffffff), selectedBar (0xffffff00), selectionBack (0xff404040),
                       lines (0xff102030), selectedLines (0xff203040), loopColour (0xffff0000), cueColour (0xff00ff00),
                       playColour (0xff0000ff), tickBar (0xffff00ff), tickQuarter (0xff00ffff), tickBeat (0xff808000);

    /** Every colour of the view is its own, and bars are solid (top equals bottom). */
    void useProbeColours (SampleEditorWaveView& view)
    {
        const std::pair<int, juce::Colour> colours[] = {
            { 0x90000e0, background }, { 0x90000e1, bar }, { 0x90000e2, bar }, { 0x90000e4, lines },
            { 0x90000e8, selectionBack }, { 0x90000e9, selectedBar }, { 0x90000ea, selectedBar }, { 0x90000ec, selectedLines },
            { 0x90000ed, tickQuarter }, { 0x90000ee, tickBar }, { 0x90000ef, tickBeat }, { 0x90000f0, loopColour },
            { 0x90000f1, loopColour }, { 0x90000f2, cueColour }, { 0x90000f3, cueColour }, { 0x90000f4, playColour },
            { 0x9000003, background },
        };

        for (auto& [id, colour] : colours)
            view.setColour (id, colour);
    }

    juce::Image picture (DockedSampleEditorFixture& s)
    {
        // Colours and zone state are both brought up to date before painting, so a test can change
        // the zone and call this straight away.
        useProbeColours (s.view());
        s.view().refresh();
        return paint (s.view());
    }

    /** Columns of a row that show the colour. */
    juce::Array<int> columnsOf (const juce::Image& image, int row, juce::Colour colour)
    {
        // Filled from left to right, so getFirst and getLast are the outermost columns, and a size
        // of last - first + 1 means there is no gap.
        juce::Array<int> columns;

        for (int x = 0; x < image.getWidth(); ++x)
            if (isNear (pixelAt (image, x, row), colour, 0))
                columns.add (x);

        return columns;
    }
}

TEST_CASE ("A 1000-frame zone on 1001 pixels shows one frame per column and nothing after the end", "[sampleeditor][waveview][gui]")
{
    DockedSampleEditorFixture s (1000);
    // Even frames above the centre line, odd ones below.
    s.change ([] (Zone& z) { for (int i = 0; i < 1000; ++i) z.get_channel_data (0)[i] = (i % 2 == 0) ? 0.5f : -0.5f; });
    // The scale divides by the width less one: 1000 frames over 1001 pixels is 1000 / 1000 = 1.0.
    CHECK (s.view().getSamplesPerPixel() == 1.0);

    const auto image = picture (s);
    const int half = s.view().getWaveHeight() / 2;
    // This row stands for an amplitude of about 0.25, well inside bars that reach 0.5. The even
    // frames 0 to 998 cross it, while the odd ones cross its mirror row below the centre.
    const auto above = columnsOf (image, half - half / 4, bar);
    const auto below = columnsOf (image, half + half / 4, bar);

    CHECK (above.size() == 500);
    CHECK (below.size() == 500);
    CHECK (above.getFirst() == 0);
    CHECK (above.getLast() == 998);
    CHECK (below.getFirst() == 1);
    CHECK (below.getLast() == 999);
    // The last frame is in column 999, so column 1000 has nothing to draw.
    CHECK (isNear (pixelAt (image, 1000, half - half / 4), background, 0));
}

TEST_CASE ("A one-frame spike shows in exactly one column wherever it falls at 1.5 frames per pixel", "[sampleeditor][waveview][gui]")
{
    // 1500 frames over 1001 pixels: the columns start at frames 0, 1.5, 3, 4.5, ...
    DockedSampleEditorFixture s (1500);
    const int half = s.view().getWaveHeight() / 2;

    // These frames fall on, just before and between column starts. Frame 2 gives 2 / 1.5 = 1.33,
    // column 1, and the last frame, 1499, gives column 999.
    for (int spike : { 0, 1, 2, 5, 8, 701, 1498, 1499 })
    {
        INFO ("spike at frame " << spike);
        s.change ([spike] (Zone& z)
        {
            for (int i = 0; i < 1500; ++i)
                z.get_channel_data (0)[i] = i == spike ? 0.9f : 0.0f;
        });
        CHECK (s.view().getSamplesPerPixel() == 1.5);

        // The row at 0.8 of the half height is crossed by the 0.9 spike but not by the silent
        // frames around it.
        const auto columns = columnsOf (picture (s), half - (int) (0.8f * (float) half), bar);
        REQUIRE (columns.size() == 1);
        CHECK (std::abs (columns[0] - (int) (spike / 1.5)) <= 1);
    }
}

TEST_CASE ("A peak never disappears when zoomed far out or far in", "[sampleeditor][waveview][gui]")
{
    // Over a long sample one pixel holds hundreds of frames; zoomed in, one frame
    // spans many pixels. The spike shows either way.
    DockedSampleEditorFixture s (2000000);
    s.change ([] (Zone& z)
    {
        juce::FloatVectorOperations::clear (z.get_channel_data (0), 2000000);
        z.get_channel_data (0)[1234567] = -0.9f;
    });

    const int half = s.view().getWaveHeight() / 2;
    // The spike is negative, so its row lies below the centre line. Each column covers 2000 frames
    // here, and one of them has to be enough to draw the bar.
    CHECK (columnsOf (picture (s), half + (int) (0.8f * (float) half), bar).size() == 1);

    // View offset and length are fractions of the whole sample. These show 100 frames from
    // 1234500, about 0.1 frame per pixel, so the spike is some 10 columns wide; the check below
    // allows one less for rounding.
    s.change ([] (Zone& z) { z.view_offset = 1234500.0 / 2000000.0; z.view_length = 100.0 / 2000000.0; });
    const auto zoomedIn = columnsOf (picture (s), half + (int) (0.8f * (float) half), bar);
    CHECK (zoomedIn.size() >= 9);
}

TEST_CASE ("The selection covers the columns after its start column up to its end column", "[sampleeditor][waveview][gui]")
{
    DockedSampleEditorFixture s (1000);
    const int row = 2;   // inside the lane, away from the guide lines and the bars

    // At one frame per column, offset 5 and length 4 fill columns 6 to 9: the start column is left
    // out and the end column is included. A selection from frame 0 is the exception, since it also
    // takes column 0 and so is one column wider than its length.
    const struct { double offset, length; int first, last; } cases[] = {
        { 5.0 / 1000.0, 4.0 / 1000.0, 6, 9 },
        { 0.0, 4.0 / 1000.0, 0, 4 },
        { 990.0 / 1000.0, 10.0 / 1000.0, 991, 1000 },
    };

    for (const auto& c : cases)
    {
        INFO ("selection " << c.offset << " + " << c.length);
        s.change ([&c] (Zone& z) { z.select_offset = c.offset; z.select_length = c.length; z.select_mode = 0; });
        const auto columns = columnsOf (picture (s), row, selectionBack);
        REQUIRE (! columns.isEmpty());
        CHECK (columns.getFirst() == c.first);
        CHECK (columns.getLast() == c.last);
        // Together with the first and last column, the count shows that the selection is filled
        // without gaps.
        CHECK (columns.size() == c.last - c.first + 1);
    }
}

TEST_CASE ("select_mode picks the lanes that show the selection", "[sampleeditor][waveview][gui]")
{
    // Mode 0 marks each lane, mode 1 the first and mode 2 the second. A mono zone in mode 2
    // therefore shows no selection at all.
    const struct { int channels, mode; bool first, second; } cases[] = {
        { 2, 0, true, true }, { 2, 1, true, false }, { 2, 2, false, true }, { 1, 2, false, false }, { 1, 0, true, false },
    };

    for (const auto& c : cases)
    {
        INFO (c.channels << " channels, select_mode " << c.mode);
        DockedSampleEditorFixture s (1000, c.channels);
        // The selection runs from column 200 to column 700, so the probe at column 500 is well
        // inside it.
        s.change ([&c] (Zone& z) { z.select_offset = 0.2; z.select_length = 0.5; z.select_mode = c.mode; });
        const auto image = picture (s);
        const int h = s.view().getWaveHeight();

        CHECK (isNear (pixelAt (image, 500, 2), selectionBack, 0) == c.first);
        // With one channel there is no second lane to probe, so the expected value in that row is
        // not read.
        if (c.channels == 2)
            CHECK (isNear (pixelAt (image, 500, h / 2 + 2), selectionBack, 0) == c.second);
    }
}

TEST_CASE ("The tempo grid draws bars solid and quarter and beat ticks dotted", "[sampleeditor][waveview][gui]")
{
    // 3200 frames over 1001 pixels, 32 ticks: tick i at column 31.25 i.
    DockedSampleEditorFixture s (3200);
    // 32 ticks over 3200 frames put one tick every 100 frames, which at 3.2 frames per pixel is
    // every 31.25 columns.
    s.change ([] (Zone& z) { z.mp_synchro = 1; z.mp_num_ticks = 32; });
    auto image = picture (s);

    // Truncates to the column that holds the tick: tick 1 gives 31 and tick 31 gives 968.
    auto columnOf = [] (int tick) { return (int) (tick * 100.0 / 3.2); };

    // A bar is 16 ticks and a quarter is 4; what is left over is drawn as a beat. Rows 0 and 1
    // both carry the colour only when the line is solid.
    for (int tick : { 0, 16 })
    {
        INFO ("tick " << tick);
        CHECK (isNear (pixelAt (image, columnOf (tick), 0), tickBar, 0));
        CHECK (isNear (pixelAt (image, columnOf (tick), 1), tickBar, 0));
    }

    for (int tick : { 4, 8, 12, 20, 24, 28 })
    {
        INFO ("tick " << tick);
        CHECK (isNear (pixelAt (image, columnOf (tick), 0), tickQuarter, 0));
        CHECK_FALSE (isNear (pixelAt (image, columnOf (tick), 1), tickQuarter, 0));
    }

    for (int tick : { 1, 2, 3, 5, 31 })
    {
        INFO ("tick " << tick);
        CHECK (isNear (pixelAt (image, columnOf (tick), 0), tickBeat, 0));
    }

    // Without tempo sync there is no grid, and absurd tick counts draw at most what fits.
    s.change ([] (Zone& z) { z.mp_synchro = 0; });
    CHECK (countPixels (picture (s), { 0, 0, 1001, 2 }, tickBar, 0) == 0);
    // Only the return of a valid picture is checked here: a huge tick count and a zero view length
    // must not keep the painting from finishing.
    s.change ([] (Zone& z) { z.mp_synchro = 1; z.mp_num_ticks = 0x7fffffff; z.num_cues = 100000; z.view_length = 0.0; });
    CHECK (picture (s).isValid());
}

TEST_CASE ("Loop flags sit inside the loop and slice flags right of their lines", "[sampleeditor][waveview][gui]")
{
    DockedSampleEditorFixture s (1000);
    s.change ([] (Zone& z) { z.loop_mode = 1; z.loop_start = 200; z.loop_end = 800; setCues (z, { 300, 600 }); });
    const auto image = picture (s);
    const int h = s.view().getWaveHeight();
    // The flags occupy the bottom 16 rows of the lane, so the lines themselves can be probed at
    // row 10 without meeting a flag.
    const juce::Rectangle<int> flagRows (0, h - 16, 1001, 16);

    // The counted areas are the 15 columns on each side of a line and leave out the line's own
    // column, which would otherwise add pixels to the side that has to be empty.
    CHECK (countPixels (image, flagRows.withX (201).withWidth (15), loopColour, 0) > 100);   // "S" right of 200
    CHECK (countPixels (image, flagRows.withX (185).withWidth (15), loopColour, 0) == 0);
    CHECK (countPixels (image, flagRows.withX (785).withWidth (15), loopColour, 0) > 100);   // "E" left of 800
    CHECK (countPixels (image, flagRows.withX (801).withWidth (15), loopColour, 0) == 0);
    CHECK (isNear (pixelAt (image, 200, 10), loopColour, 0));
    CHECK (isNear (pixelAt (image, 800, 10), loopColour, 0));

    for (int cue : { 300, 600 })
    {
        INFO ("slice at " << cue);
        CHECK (isNear (pixelAt (image, cue, 10), cueColour, 0));
        CHECK (countPixels (image, flagRows.withX (cue + 1).withWidth (15), cueColour, 0) > 100);
        // This area ends two columns before the slice line, so the column directly beside it is
        // not counted.
        CHECK (countPixels (image, flagRows.withX (cue - 15).withWidth (14), cueColour, 0) == 0);
    }
}

TEST_CASE ("The scroll strip is 20 pixels at scale 1 and 30 at 1.5, and the thumb moves the view", "[sampleeditor][waveview][gui]")
{
    {
        DockedSampleEditorFixture s (1000);
        CHECK (s.view().getStripHeight() == 20);
    }

    DockedSampleEditorFixture s (1000);
    s.f.processor->setGuiScale (1.5f);
    CHECK (s.view().getStripHeight() == 30);
    // Lays the view out again after the scale change, so that the scroll bar's own height can be
    // compared with the strip height.
    s.view().resized();
    auto* scrollBar = findChildren<juce::ScrollBar> (s.view()).getFirst();
    REQUIRE (scrollBar != nullptr);
    CHECK (scrollBar->getHeight() == 30);

    // Zoomed in to the first half, a move of the thumb is one view change of the same length.
    s.f.processor->changeView (0, 0, 0.0, 0.5);
    // Drops the step that changeView may have left, so the undo checks below see only the move of
    // the thumb.
    s.undo().clearUndoHistory();
    s.view().refresh();
    // The synchronous notification runs the listeners before the call returns, so the zone can be
    // read on the next line.
    scrollBar->setCurrentRangeStart (0.25, juce::sendNotificationSync);
    CHECK (s.zone().view_offset == Approx (0.25));
    CHECK (s.zone().view_length == Approx (0.5));
    CHECK (s.undo().undo());
    CHECK (s.zone().view_offset == 0.0);
    // One undo brought the offset back and nothing remains, so the move was recorded as a single
    // step.
    CHECK_FALSE (s.undo().canUndo());
}

TEST_CASE ("Play cursors follow the voices of the shown program's zone only", "[sampleeditor][waveview][gui]")
{
    DockedSampleEditorFixture s (44100);
    auto& processor = *s.f.processor;
    // Opens the zone to the note sent below, key 60 at velocity 100.
    s.zone().lo_input_range.midi_key = 0;
    s.zone().hi_input_range.midi_key = 119;
    s.zone().hi_input_range.midi_vel = 127;

    processor.setRateAndBufferSizeDetails (44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    // Without this the same note-on would be sent again with each of the following blocks.
    midi.clear();

    for (int i = 0; i < 20; ++i)
        processor.processBlock (buffer, midi);

    s.view().updatePlayCursors();
    const double spp = s.view().getSamplesPerPixel();
    juce::Array<int> shown;

    // A negative entry means that there is no cursor to draw for it.
    for (int c : s.view().getPlayColumns())
        if (c >= 0)
            shown.add (c);

    REQUIRE (shown.size() == 1);
    // The first block and the 20 after it play 21 * 512 = 10752 frames. At 44.1 frames per pixel
    // that is column 243, with 2 columns of tolerance.
    CHECK (std::abs (shown[0] - (int) (21 * 512 / spp)) <= 2);
    useProbeColours (s.view());
    CHECK (isNear (pixelAt (paint (s.view()), shown[0], 5), playColour, 0));

    // The same zone index of another program is another sample: no cursor there.
    auto& other = processor.getProgramRecord (1)->add_zone();
    REQUIRE (other.allocate_samples (1, 44100, true));
    // The voice started above still belongs to program 0. Matching by zone index alone would show
    // its cursor here, since both programs use index 0.
    s.content().setProgramAndZone (1, 0, false);
    s.view().updatePlayCursors();
    int cursors = 0;
    for (int c : s.view().getPlayColumns())
        cursors += c >= 0 ? 1 : 0;
    CHECK (cursors == 0);

    processor.releaseResources();
}

TEST_CASE ("A long sample is summarised on a worker and drawn when ready, an edit meanwhile starts it again", "[sampleeditor][waveview][gui]")
{
    // More frames than the background threshold, so the summary is built on the worker and not
    // during the paint.
    const int frames = (int) SampleEditorWaveView::backgroundSummaryFrames + 500000;
    DockedSampleEditorFixture s (frames);
    const int half = s.view().getWaveHeight() / 2;
    auto spikeAt = [&] (int frame, float value)
    {
        s.change ([=] (Zone& z)
        {
            juce::FloatVectorOperations::clear (z.get_channel_data (0), frames);
            z.get_channel_data (0)[frame] = value;
        });
    };

    // The two spikes differ in place and sign: the first rises near the right end, the second
    // falls near the left. A picture from outdated frames would show a bar above the centre line.
    spikeAt (frames - 10, 0.9f);
    picture (s);                              // starts the worker
    spikeAt (100, -0.9f);                     // the frames change while it runs
    picture (s);
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return s.view().isSummaryReady(); }));

    const auto image = picture (s);
    CHECK (columnsOf (image, half + (int) (0.8f * (float) half), bar).size() == 1);
    CHECK (columnsOf (image, half - (int) (0.8f * (float) half), bar).isEmpty());

    // Closing the sample editor while a summary is being built waits for nothing.
    spikeAt (5, 0.5f);
    // Painting after the edit sets off another build, so the window is destroyed while that one
    // may still be running.
    picture (s);
    s.window.reset();
    s.f.editor->closeSampleEditor();
    CHECK_FALSE (s.f.editor->isSampleEditorOpen());
}

namespace
{
    /** Pixels of waveform bars (selected or not) in the view's picture. */
    int barPixelsOf (DockedSampleEditorFixture& s)
    {
        const auto image = picture (s);
        const juce::Rectangle<int> lanes (0, 0, s.view().getWidth(), s.view().getWaveHeight());
        // A selection step recolours the bars it covers. Adding both colours keeps the total
        // comparable before and after it.
        return countPixels (image, lanes, bar, 0) + countPixels (image, lanes, selectedBar, 0);
    }
}

TEST_CASE ("View, selection, loop and slice steps on a long sample redraw from the summary the view has", "[sampleeditor][waveview][gui]")
{
    // Long enough to be summarised on the worker, where a rebuild would leave the lanes empty.
    const int frames = (int) SampleEditorWaveView::backgroundSummaryFrames + 500000;
    DockedSampleEditorFixture s (frames);
    picture (s);
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return s.view().isSummaryReady(); }));
    const int fullView = barPixelsOf (s);
    // An average of more than 10 bar pixels per column shows that the lanes are really drawn,
    // which gives the loop below a meaningful limit.
    REQUIRE (fullView > s.view().getWidth() * 10);

    // The steps run in this order on one zone, each starting from the view and selection that the
    // earlier ones left.
    const struct { const char* name; std::function<void (Zorna&)> step; } steps[] = {
        { "zoom in",          [] (Zorna& p) { p.zoomIn (0, 0); } },
        { "wheel zoom",       [] (Zorna& p) { p.zoomInAtPosition (0, 0, 0.3); } },
        { "scroll",           [] (Zorna& p) { p.moveViewForward (0, 0, false); } },
        { "selection",        [] (Zorna& p) { p.changeSelection (0, 0, 0.01, 0.02, 0); } },
        { "selection grows",  [] (Zorna& p) { p.changeSelection (0, 0, 0.01, 0.03, 0); } },
        { "loop start",       [frames] (Zorna& p) { p.setLoopStart (0, 0, frames / 3); } },
        { "slice",            [frames] (Zorna& p) { p.insertSliceAt (0, 0, frames / 2); } },
        { "zoom out full",    [] (Zorna& p) { p.zoomOutFull (0, 0); } },
    };

    for (const auto& step : steps)
    {
        INFO (step.name);
        const int builds = s.view().getNumSummaryBuilds();
        step.step (*s.f.processor);
        // Checked without pumping messages: the summary must still be ready right after the step,
        // not ready again after a rebuild.
        CHECK (s.view().isSummaryReady());
        CHECK (barPixelsOf (s) > s.view().getWidth() * 10);
        // Read after barPixelsOf has painted, so a build started by the painting would be counted
        // too.
        CHECK (s.view().getNumSummaryBuilds() == builds);
    }
}

TEST_CASE ("An edit of a long sample's frames rebuilds its summary and draws the old one until then", "[sampleeditor][waveview][gui]")
{
    const int frames = (int) SampleEditorWaveView::backgroundSummaryFrames + 500000;
    DockedSampleEditorFixture s (frames);
    const int half = s.view().getWaveHeight() / 2;
    // Two rows at the same distance from the centre line. Inverting the spike moves its bar from
    // the high row to the low one.
    const int high = half - (int) (0.8f * (float) half), low = half + (int) (0.8f * (float) half);
    // Inside a 256-frame block that lies whole in column 200: the old summary's
    // blocks alone show it there.
    const int spike = 940900;

    // Frame 940900 lies in the block from 3675 * 256 = 940800 to 941055. The frames around it are
    // silent, so only the spike can reach either probe row.
    s.change ([&] (Zone& z)
    {
        juce::FloatVectorOperations::clear (z.get_channel_data (0), frames);
        z.get_channel_data (0)[spike] = 0.9f;
    });
    picture (s);
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return s.view().isSummaryReady(); }));
    REQUIRE (columnsOf (picture (s), high, bar).size() == 1);

    // Inverted in place: the frames are new although the zone keeps its buffers.
    // The step is performed directly, as the progress window's callback of the
    // sample editor's command performs it, so the moment right after it is seen.
    const int builds = s.view().getNumSummaryBuilds();
    REQUIRE (editing::runAction (*s.f.processor, std::make_unique<ActionInvert> (*s.f.processor, 0, 0), "invert selection"));
    // Confirms that the frames have already changed in place, so a bar still seen in the high row
    // below can come only from the old summary.
    REQUIRE (s.zone().get_channel_data (0)[spike] == -0.9f);
    CHECK_FALSE (s.view().isSummaryReady());
    CHECK (columnsOf (picture (s), high, bar).size() == 1);   // the old summary meanwhile, not a blank
    // Exactly one build has started by now, counting the paint on the line above.
    CHECK (s.view().getNumSummaryBuilds() == builds + 1);

    // Pumps until the new summary has replaced the old one; only then does the picture show the
    // inverted spike.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return s.view().isSummaryReady(); }));
    const auto after = picture (s);
    CHECK (columnsOf (after, high, bar).isEmpty());
    CHECK (columnsOf (after, low, bar).size() == 1);
}
