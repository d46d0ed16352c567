// What the views hear of each sample edit: an edit of the sample data, the
// clipboard's edits, the length edits, selections and views, resampling and
// replacing the sample say zoneWaveChanged; slices and loop points say
// zoneChanged. Once for the perform, once for the undo and once for the redo,
// each for the edited zone only.

#include "support/SampleEditorFixture.h"
#include "support/SampleFileFixtures.h"

using namespace editingfixture;
using namespace sampleeditorfixture;

namespace
{
    /** Records the zone callbacks a sample editor listens to. */
    struct WaveView : Zorna::Listener
    {
        // Has an empty body because parameter changes play no part in these checks.
        void globalParameterChanged (int, float) override {}
        // Program and zone are part of the text, so a call for the right kind of change but the
        // wrong zone fails the comparison too.
        void zoneWaveChanged (int p, int z) override    { heard.push_back ("wave " + std::to_string (p) + " " + std::to_string (z)); }
        void zoneChanged (int p, int z) override        { heard.push_back ("zone " + std::to_string (p) + " " + std::to_string (z)); }

        // Grows in the order the calls arrive and is never emptied by the view itself; the test
        // clears it between perform, undo and redo.
        std::vector<std::string> heard;
    };

    // Names the one callback an edit must cause. The other must stay silent, since the test
    // compares the complete list.
    enum class Heard { wave, zone };

    // One row of the table below. Every call receives the sample file so that all rows share one
    // signature, though only replacing the sample uses it.
    struct NotifiedEdit
    {
        const char* what;
        std::function<void (Zorna&, const juce::File& sampleFile)> call;
        Heard heard;
        // Optional change to the zone, made after the common setup and before the view is added,
        // so nothing it does is heard.
        std::function<void (Zone&)> prepare;
    };

    // Fills each channel with silence and three short bursts, which gives the slicing by onsets
    // clear attacks to find. The last burst reaches frame 8039, so the zone must have at least
    // 8040 frames.
    void clicks (Zone& zone)
    {
        for (int ch = 0; ch < zone.num_channels; ++ch)
        {
            auto* x = zone.get_channel_data (ch);
            // Clears the earlier contents first, so that the bursts stand alone against silence.
            std::fill (x, x + zone.num_samples, 0.0f);

            for (int c : { 1000, 5000, 8000 })
                for (int i = 0; i < 40; ++i)
                    x[c + i] = (i % 2 == 0 ? 0.9f : -0.9f) * std::exp (-(float) i / 8.0f);
        }
    }

    const std::vector<NotifiedEdit>& edits()
    {
        using F = const juce::File&;
        // Built on the first call and kept for the whole run, so the returned reference stays
        // valid. Each row works on program 0, zone 0, the pair the test expects to hear, and must
        // leave an undo step. Rows that need something other than the common setup bring a
        // prepare: applying the crossfade, for example, switches loop_mode from 1 to 5.
        static const std::vector<NotifiedEdit> all {
            // the sample data
            { "reverse", [] (Zorna& p, F) { p.reverseSelection (0, 0); }, Heard::wave, {} },
            { "invert", [] (Zorna& p, F) { p.invertSelection (0, 0); }, Heard::wave, {} },
            { "swap channels", [] (Zorna& p, F) { p.swapChannels (0, 0); }, Heard::wave, {} },
            { "remove DC", [] (Zorna& p, F) { p.removeDcOffset (0, 0); }, Heard::wave, {} },
            { "mute", [] (Zorna& p, F) { p.muteSelection (0, 0); }, Heard::wave, {} },
            { "normalise", [] (Zorna& p, F) { p.normalizeSelection (0, 0); }, Heard::wave, {} },
            { "fade in", [] (Zorna& p, F) { p.fadeInSelection (0, 0, 0.3); }, Heard::wave, {} },
            { "fade out", [] (Zorna& p, F) { p.fadeOutSelection (0, 0, 0.7); }, Heard::wave, {} },
            { "apply crossfade", [] (Zorna& p, F) { p.applyLoopCrossfade (0, 0); }, Heard::wave, [] (Zone& z) { z.loop_mode = 5; } },
            // the clipboard
            { "cut", [] (Zorna& p, F) { p.cutSelection (0, 0); }, Heard::wave, {} },
            { "paste", [] (Zorna& p, F) { p.pasteSelection (0, 0); }, Heard::wave, {} },
            { "mix paste", [] (Zorna& p, F) { p.mixPasteSelection (0, 0); }, Heard::wave, {} },
            // the length
            { "trim", [] (Zorna& p, F) { p.trimToSelection (0, 0); }, Heard::wave, {} },
            { "trim silence", [] (Zorna& p, F) { p.trimSilence (0, 0); }, Heard::wave, silenceEnds },
            { "insert silence", [] (Zorna& p, F) { p.insertSilence (0, 0, 0.5); }, Heard::wave, {} },
            // the selection
            { "change selection", [] (Zorna& p, F) { p.changeSelection (0, 0, 0.1, 0.2, 1); }, Heard::wave, {} },
            { "select all", [] (Zorna& p, F) { p.selectAll (0, 0, 0); }, Heard::wave, {} },
            { "select none", [] (Zorna& p, F) { p.selectNone (0, 0); }, Heard::wave, {} },
            // the view
            { "change view", [] (Zorna& p, F) { p.changeView (0, 0, 0.125, 0.5); }, Heard::wave, {} },
            { "move view forward", [] (Zorna& p, F) { p.moveViewForward (0, 0, false); }, Heard::wave, {} },
            { "move view backward", [] (Zorna& p, F) { p.moveViewBackward (0, 0, true); }, Heard::wave, {} },
            { "scroll to start", [] (Zorna& p, F) { p.scrollViewToStart (0, 0); }, Heard::wave, {} },
            { "scroll to end", [] (Zorna& p, F) { p.scrollViewToEnd (0, 0); }, Heard::wave, {} },
            { "zoom in", [] (Zorna& p, F) { p.zoomIn (0, 0); }, Heard::wave, {} },
            { "zoom in at a position", [] (Zorna& p, F) { p.zoomInAtPosition (0, 0, 0.3); }, Heard::wave, {} },
            { "zoom out", [] (Zorna& p, F) { p.zoomOut (0, 0); }, Heard::wave, {} },
            { "zoom out at a position", [] (Zorna& p, F) { p.zoomOutAtPosition (0, 0, 0.6); }, Heard::wave, {} },
            { "zoom to selection", [] (Zorna& p, F) { p.zoomToSelection (0, 0); }, Heard::wave, {} },
            { "zoom out full", [] (Zorna& p, F) { p.zoomOutFull (0, 0); }, Heard::wave, {} },
            // slices
            { "remove slice", [] (Zorna& p, F) { p.removeSlice (0, 0, 1); }, Heard::zone, {} },
            { "insert slice at", [] (Zorna& p, F) { p.insertSliceAt (0, 0, 4000); }, Heard::zone, {} },
            { "change slice position", [] (Zorna& p, F) { p.setSlicePosition (0, 0, 1, 2600); }, Heard::zone, {} },
            { "insert slice at selection", [] (Zorna& p, F) { p.insertSliceAtSelection (0, 0); }, Heard::zone, {} },
            { "remove slices from selection", [] (Zorna& p, F) { p.removeSlicesInSelection (0, 0); }, Heard::zone,
              [] (Zone& z) { setCues (z, { 100, 2500, 7000 }); } },
            { "remove all slices", [] (Zorna& p, F) { p.removeAllSlices (0, 0); }, Heard::zone, {} },
            { "slice fixed", [] (Zorna& p, F) { p.sliceFixed (0, 0); }, Heard::zone, [] (Zone& z) { z.mp_num_ticks = 8; } },
            { "slice by onsets", [] (Zorna& p, F) { p.sliceByOnsets (0, 0, 0.5f); }, Heard::zone, clicks },
            // loop points
            { "loop start", [] (Zorna& p, F) { p.setLoopStart (0, 0, 1500); }, Heard::zone, {} },
            { "loop end", [] (Zorna& p, F) { p.setLoopEnd (0, 0, 6000); }, Heard::zone, {} },
            { "loop selection", [] (Zorna& p, F) { p.loopSelection (0, 0); }, Heard::zone, {} },
            // resampling and replacing the sample
            { "resample", [] (Zorna& p, F) { p.resampleZone (0, 0, 22050.0); }, Heard::wave, {} },
            { "replace the sample", [] (Zorna& p, F file) { p.loadSample (0, 0, file.getFullPathName()); }, Heard::wave, {} },
        };

        return all;
    }
}

TEST_CASE ("Every sample edit tells the views of its zone once when performed, undone and redone", "[editing][commands][views]")
{
    ScratchFolder folder;
    samplefiles::Recipe recipe;
    // The other file is shorter than the zone made below, so replacing the sample changes the
    // length as well as the data.
    recipe.frames = 3000;
    const auto sampleFile = samplefiles::writeFile (folder["Other.wav"], samplefiles::makeWav (recipe));

    for (const auto& e : edits())
    {
        // Catch enters one section per run of the test body, so each edit meets a newly built
        // processor and a new scratch folder.
        DYNAMIC_SECTION (e.what)
        {
            Zorna processor;
            setUpZone (processor, 10000, 2);

            // A second zone that no edit touches: no view hears of it.
            processor.getProgramRecord (0)->add_zone();

            auto& zone = zoneOf (processor);
            // The state is chosen so that the rows have something to change. The loop runs from
            // 1000 to 5000, and cue 2500 lies inside the selection of 1000 frames from 2000. That
            // selection is neither empty nor complete, so selecting all and selecting none both
            // alter it. The view covers the middle half, 0.25 to 0.75, and can move either way and
            // zoom in or out.
            zone.loop_mode = 1;
            zone.loop_start = 1000;
            zone.loop_end = 5000;
            setCues (zone, { 100, 2500, 7000 });
            selectFrames (zone, 2000, 1000);
            zone.view_offset = 0.25;
            zone.view_length = 0.5;
            // Fills the clipboard for the paste and mix paste rows, which would otherwise have
            // nothing to insert.
            processor.copyToClipboard (&zone, 500, 300, 0);

            // Most rows leave prepare empty, and calling an empty std::function throws, hence the
            // test.
            if (e.prepare)
                e.prepare (zone);

            // A list of exactly one entry: a repeated call, a call of the other kind or a mention
            // of zone 1 makes the comparison fail.
            const auto expected = std::vector<std::string> { (e.heard == Heard::wave ? "wave" : "zone") + std::string (" 0 0") };
            WaveView view;
            // Added only now, so the list starts without any trace of the setup.
            processor.addView (&view);

            e.call (processor, sampleFile);
            // Stops the section here if the edit recorded nothing, since undo and redo would then
            // have nothing to tell the views.
            REQUIRE (processor.canUndo());
            CHECK (view.heard == expected);

            // Emptied before each further step, so perform, undo and redo are each held to a
            // single call.
            view.heard.clear();
            processor.undoLastAction();
            CHECK (view.heard == expected);

            view.heard.clear();
            processor.redoLastAction();
            CHECK (view.heard == expected);

            processor.removeView (&view);
        }
    }
}
