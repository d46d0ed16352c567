/*
 * Runs the slice commands of a Zorna processor and the onset detector behind one of them, and
 * checks slice positions, key tracking, log lines and undo. Editing commands are table driven: a
 * zone is set up, an image is taken, the command runs, and the result and its undo are compared.
 * Onset detection is tested on made-up clicks and noise bursts whose positions are known.
 * Rendering must replace the program by one zone per slice, with exactly the frames between the
 * slice positions.
 */
#include "support/SampleEditorFixture.h"
#include "editing/actions/ActionSliceDestructivelyRenderSlices.h"
#include "editing/actions/ActionSliceOnset.h"

#include <algorithm>

using namespace editingfixture;
using namespace sampleeditorfixture;

namespace
{
    // One command with the state before and after it. prepare runs last in the set-up and before
    // the image is taken, so undo has to lead back to the prepared zone.
    struct SliceCase
    {
        const char* what;
        std::vector<int> cuesBefore;
        // The tracking follows the slice list: where several slices result, 100 turns into 0, and
        // where the list is emptied, 0 turns back into 100. Another value, such as 50, is left
        // alone.
        int keyCentsBefore;
        std::function<void (Zone&)> prepare;
        std::function<void (Zorna&)> command;
        std::vector<int> cuesAfter;
        int keyCentsAfter;
        const char* transaction;
    };
}

TEST_CASE ("Slice commands set the positions the key rule and undo expect", "[editing][slices]")
{
    const auto none = [] (Zone&) {};
    // The returned function holds its own copy of t, because it runs long after this call has
    // ended.
    const auto ticks = [] (int t) { return [t] (Zone& z) { z.mp_num_ticks = t; }; };

    // Positions are rounded down: 1000 frames in 3 ticks give 0, 333 and 666. Fixed slicing
    // replaces the old list, and 0 ticks empties it. A selection of 200 frames from 200 ends
    // before 400, yet the slice at 400 goes too. A slice moved to 5000 stops at 1000, the frame
    // count, one past the last frame.
    const std::vector<SliceCase> cases {
        { "insert between", { 100, 300, 700 }, 100, none, [] (Zorna& p) { p.insertSliceAt (0, 0, 500); },
          { 100, 300, 500, 700 }, 0, "insert slice at" },
        { "insert the first", {}, 0, none, [] (Zorna& p) { p.insertSliceAt (0, 0, 500); },
          { 500 }, 0, "insert slice at" },      // one slice: the first half of the rule changes nothing
        { "insert at the selection", { 100, 700 }, 100, [] (Zone& z) { selectFrames (z, 250, 20); },
          [] (Zorna& p) { p.insertSliceAtSelection (0, 0); }, { 100, 250, 700 }, 0, "insert slice at selection" },
        { "remove the only slice", { 400 }, 0, none, [] (Zorna& p) { p.removeSlice (0, 0, 0); },
          {}, 100, "remove slice" },
        { "remove one of three", { 100, 400, 800 }, 0, none, [] (Zorna& p) { p.removeSlice (0, 0, 1); },
          { 100, 800 }, 0, "remove slice" },
        { "remove in the selection and the frame after it", { 100, 200, 300, 400, 500 }, 0, [] (Zone& z) { selectFrames (z, 200, 200); },
          [] (Zorna& p) { p.removeSlicesInSelection (0, 0); }, { 100, 500 }, 0, "remove slices from selection" },
        { "remove all from keycents 0", { 100, 400 }, 0, none, [] (Zorna& p) { p.removeAllSlices (0, 0); },
          {}, 100, "remove all slices" },
        { "remove all keeps other tracking", { 100, 400, 600 }, 50, none, [] (Zorna& p) { p.removeAllSlices (0, 0); },
          {}, 50, "remove all slices" },
        { "fixed 4", { 7 }, 100, ticks (4), [] (Zorna& p) { p.sliceFixed (0, 0); }, { 0, 250, 500, 750 }, 0, "slice sample fixed" },
        { "fixed 3", {}, 100, ticks (3), [] (Zorna& p) { p.sliceFixed (0, 0); }, { 0, 333, 666 }, 0, "slice sample fixed" },
        { "fixed 0", { 100, 200 }, 0, ticks (0), [] (Zorna& p) { p.sliceFixed (0, 0); }, {}, 100, "slice sample fixed" },
        { "move a slice", { 100, 300, 700 }, 0, none, [] (Zorna& p) { p.setSlicePosition (0, 0, 1, 650); },
          { 100, 650, 700 }, 0, "change slice position" },
        { "move a slice past the end", { 100, 300 }, 0, none, [] (Zorna& p) { p.setSlicePosition (0, 0, 1, 5000); },
          { 100, 1000 }, 0, "change slice position" },
    };

    for (const auto& c : cases)
    {
        DYNAMIC_SECTION (c.what)
        {
            Zorna processor;
            auto& zone = setUpZone (processor, 1000);
            setCues (zone, c.cuesBefore);
            zone.midi_keycents = c.keyCentsBefore;
            zone.loop_mode = 2;
            c.prepare (zone);
            const auto before = imageOf (processor);

            c.command (processor);
            // The zone is fetched from the processor again instead of using the reference from the
            // set-up.
            CHECK (cuesOf (zoneOf (processor)) == c.cuesAfter);
            CHECK (zoneOf (processor).midi_keycents == c.keyCentsAfter);
            CHECK (processor.getUndoDescription() == c.transaction);

            checkUndoAndRedo (processor, before);
        }
    }
}

TEST_CASE ("Slice commands refuse what names no slice, selection, zone or sample, and record nothing", "[editing][slices]")
{
    // The zone has two slices, so index 2 is the first one past the list. The selection commands
    // run on a zone where nothing is selected.
    const std::vector<std::pair<const char*, std::function<void (Zorna&)>>> refused {
        { "negative slice index moved", [] (Zorna& p) { p.setSlicePosition (0, 0, -1, 10); } },
        { "slice index past the list moved", [] (Zorna& p) { p.setSlicePosition (0, 0, 2, 10); } },
        { "negative slice index removed", [] (Zorna& p) { p.removeSlice (0, 0, -1); } },
        { "slice index past the list removed", [] (Zorna& p) { p.removeSlice (0, 0, 2); } },
        { "insert at no selection", [] (Zorna& p) { p.insertSliceAtSelection (0, 0); } },
        { "remove from no selection", [] (Zorna& p) { p.removeSlicesInSelection (0, 0); } },
        { "missing zone", [] (Zorna& p) { p.insertSliceAt (0, 3, 10); } },
        { "negative zone", [] (Zorna& p) { p.removeAllSlices (0, -1); } },
        { "missing program", [] (Zorna& p) { p.sliceFixed (200, 0); } },
        { "negative program", [] (Zorna& p) { p.sliceByOnsets (-1, 0, 0.5f); } },
    };

    for (const auto& [what, command] : refused)
    {
        DYNAMIC_SECTION (what)
        {
            Zorna processor;
            auto& zone = setUpZone (processor, 1000);
            setCues (zone, { 100, 500 });
            zone.cue_pos[2] = 777;      // beyond the list: must stay untouched
            const auto before = imageOf (processor);

            command (processor);
            CHECK (imageOf (processor) == before);
            CHECK_FALSE (processor.canUndo());
        }
    }

    SECTION ("a zone without frames takes no slices")
    {
        // Covers a zone without channels as well as one that has a channel but no frames.
        for (int channels : { 0, 1 })
        {
            Zorna processor;
            setUpZone (processor, 0, channels);
            const auto before = imageOf (processor);

            processor.insertSliceAt (0, 0, 0);
            processor.setSlicePosition (0, 0, 0, 0);
            processor.sliceFixed (0, 0);
            processor.sliceByOnsets (0, 0, 1.0f);
            // Rendering would otherwise replace the whole program, so it must stop before it
            // touches anything.
            processor.renderSlicesToZones (0, 0);
            CHECK (imageOf (processor) == before);
            CHECK_FALSE (processor.canUndo());
        }
    }

    SECTION ("a fixed spread over more ticks than slices stops at 128")
    {
        Zorna processor;
        // 1000 frames over 500 ticks make steps of 2. The step still comes from the ticks and not
        // from the limit of 128, so the last slice lies at 127 x 2 = 254 and the rest of the
        // sample gets none.
        setUpZone (processor, 1000).mp_num_ticks = 500;
        processor.sliceFixed (0, 0);
        const auto cues = cuesOf (zoneOf (processor));
        REQUIRE (cues.size() == 128);
        CHECK (cues[1] == 2);
        CHECK (cues[127] == 254);
    }
}

//==============================================================================
namespace
{
    /** Clicks of a few decaying samples at the given frames, over silence. */
    void writeClickTrain (Zone& zone, const std::vector<int>& clicks)
    {
        // Each click starts at full level on its exact frame, changes sign with every sample and
        // fades by exp (-i / 8), to below 0.01 at the last of its 40 samples. Clicks near the end
        // are cut off at the sample's length.
        for (int ch = 0; ch < zone.num_channels; ++ch)
        {
            auto* x = zone.get_channel_data (ch);
            std::fill (x, x + zone.num_samples, 0.0f);

            for (int c : clicks)
                for (int i = 0; i < 40 && c + i < zone.num_samples; ++i)
                    x[c + i] = (i % 2 == 0 ? 0.9f : -0.9f) * std::exp (-(float) i / 8.0f);
        }
    }
}

TEST_CASE ("Onset slicing puts one slice on each click of a click train", "[editing][slices][onsets]")
{
    Zorna processor;
    auto& zone = setUpZone (processor, 44100 * 4, 2);
    // Neighbouring clicks are 9 x 1024 + 33 = 9249 frames apart. The last one lies at 1024 x 136 +
    // 495 = 139759, well inside the 176400 frames. The shifts run from 0 to 495 and so stay within
    // one 512-frame step.
    std::vector<int> clicks;

    // Gaps of about 0.2 s, each click 33 frames further into the detector's
    // 512-frame grid than the one before, so that they fall on every part of a frame.
    for (int k = 0; k < 16; ++k)
        clicks.push_back (1024 * (9 * k + 1) + 33 * k);

    writeClickTrain (zone, clicks);
    zone.midi_keycents = 100;
    zone.loop_mode = 1;
    const auto before = imageOf (processor);

    // Each round ends with an undo, so every sensitivity starts from the same zone. Clicks this
    // clear must give the same number of slices at each setting.
    for (float sensitivity : { 0.25f, 0.5f, 0.75f, 1.0f })
    {
        const auto lines = sampleEditorLogLinesOf ([&] { processor.sliceByOnsets (0, 0, sensitivity); });
        CHECK (processor.getUndoDescription() == "slice sample onset");

        const auto cues = cuesOf (zoneOf (processor));
        REQUIRE (cues.size() == clicks.size());

        for (size_t k = 0; k < clicks.size(); ++k)
        {
            INFO ("click " << k << " at " << clicks[k] << ", slice at " << cues[k]);
            CHECK (std::abs (cues[k] - clicks[k]) <= 44);      // 1 ms at 44100 Hz
            // A slice never starts after its click's first sample.
            CHECK (cues[k] <= clicks[k]);
        }

        CHECK (zoneOf (processor).midi_keycents == 0);
        // One heading line, then one line per slice: 17 for the 16 clicks.
        REQUIRE (lines.size() == (int) clicks.size() + 1);
        CHECK (lines[0] == "Zorna> SampleEditor: Slice sample with onset detection...");
        CHECK (lines[1] == "Zorna> SampleEditor: Found onset at " + juce::String (cues[0]));

        processor.undoLastAction();
        CHECK (imageOf (processor) == before);
    }
}

TEST_CASE ("Onset slicing settings follow the sensitivity", "[editing][slices][onsets]")
{
    struct Row { float sensitivity, relax, threshold, gap; };

    // The rows lie on straight lines: relax is 0.4 + 0.6 x sensitivity, threshold 0.8 - 0.6 x
    // sensitivity and gap 0.12 - 0.06 x sensitivity. At 0.5 that gives 0.7, 0.5 and 0.09. A higher
    // sensitivity thus lowers the threshold and allows closer onsets.
    const Row rows[] = {
        { 0.25f, 0.55f, 0.65f, 0.105f },
        { 0.5f,  0.7f,  0.5f,  0.09f },
        { 0.75f, 0.85f, 0.35f, 0.075f },
        { 1.0f,  1.0f,  0.2f,  0.06f },
    };

    for (const auto& row : rows)
    {
        const auto s = ActionSliceOnset::Settings::fromSensitivity (row.sensitivity);
        // The frame size and the median span do not depend on the sensitivity.
        CHECK (s.frameSize == 512);
        CHECK (s.medianSpanTime == 0.16f);
        CHECK (s.relaxTime == Approx (row.relax).epsilon (1e-6));
        CHECK (s.threshold == Approx (row.threshold).epsilon (1e-6));
        CHECK (s.minimumGapTime == Approx (row.gap).epsilon (1e-6));
    }
}

TEST_CASE ("Onsets snap to the zero crossing after them and never leave the sample", "[editing][slices][onsets]")
{
    const int rate = 44100;

    SECTION ("silence and a sample shorter than a frame give no slices")
    {
        // 1 and 100 frames are less than one 512-frame step, 44100 is a full second of silence.
        // The highest of the tested sensitivities is used, where a false onset is most likely.
        for (int frames : { 1, 100, 44100 })
        {
            juce::AudioBuffer<float> silent (1, frames);
            silent.clear();
            CHECK (ActionSliceOnset::findOnsets (silent, rate, ActionSliceOnset::Settings::fromSensitivity (1.0f)).empty());
        }
    }

    SECTION ("bursts of noise over a steady tone, no silence between them")
    {
        juce::AudioBuffer<float> track (1, rate * 2);
        // A fixed seed makes the noise the same in each run.
        juce::Random random (7);
        std::vector<int> bursts;

        for (int i = 0; i < track.getNumSamples(); ++i)
            track.setSample (0, i, 0.2f * std::sin (0.013f * (float) i));

        for (int k = 0; k < 8; ++k)
        {
            // Bursts start 10561 frames apart and last 9000, by which point they have faded to exp
            // (-6). The last one starts at 75927 and ends at 84927, so addSample stays inside the
            // 88200 frames.
            const int start = 2000 + k * 10500 + k * 61;
            bursts.push_back (start);

            for (int i = 0; i < 9000; ++i)
                track.addSample (0, start + i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 1500.0f));
        }

        const auto onsets = ActionSliceOnset::findOnsets (track, rate, ActionSliceOnset::Settings::fromSensitivity (0.5f));
        // More onsets than bursts are accepted, because the noise itself may set off further ones;
        // the loop below looks for one close to each burst.
        REQUIRE (onsets.size() >= bursts.size());

        // Every burst has a slice starting within 1 ms of it, at a zero crossing.
        for (int start : bursts)
        {
            const auto near = std::find_if (onsets.begin(), onsets.end(), [&] (int v) { return std::abs (v - start) <= 44; });
            INFO ("burst at " << start);
            REQUIRE (near != onsets.end());
            const float* x = track.getReadPointer (0);
            // A slice starts on the first frame after the crossing, so the frame before it is
            // either zero or of the other sign. Bursts start at 2000 or later, which keeps this
            // index from going negative.
            const int i = *near - 1;
            CHECK ((x[i] == 0.0f || (x[i] < 0.0f) != (x[i + 1] < 0.0f)));
        }

        CHECK (std::is_sorted (onsets.begin(), onsets.end()));
        // A position equal to the frame count is allowed, as when a slice is moved past the end.
        CHECK (onsets.back() <= track.getNumSamples());
    }
}

//==============================================================================
TEST_CASE ("Rendering slices makes one zone per slice holding exactly its frames", "[editing][slices][render]")
{
    // A slice runs to the next position in the list, the last one to the end of the sample. With
    // 0, 3000, 1000 in 4000 frames the lengths are 3000, then 0 because the next position lies
    // earlier, then 3000. Keys count up from the root key, either by one or over white keys alone
    // (60, 62, 64, 65), and stop at 119.
    struct Case { int frames; std::vector<int> cues; bool white; int root; std::vector<int> keys; std::vector<int> lengths; };

    const Case cases[] = {
        { 4000, { 0, 1000, 2500 }, false, 60, { 60, 61, 62 }, { 1000, 1500, 1500 } },
        { 4000, { 0, 1000, 2500 }, true,  60, { 60, 62, 64 }, { 1000, 1500, 1500 } },
        { 800,  { 0, 100, 200, 300, 400, 500, 600, 700 }, true, 60, { 60, 62, 64, 65, 67, 69, 71, 72 },
          { 100, 100, 100, 100, 100, 100, 100, 100 } },
        { 4000, { 500, 1000 }, false, 60, { 60, 61 }, { 500, 3000 } },          // frames before the first slice go nowhere
        { 4000, { 0, 3000, 1000 }, false, 60, { 60, 61, 62 }, { 3000, 0, 3000 } },  // out of order: an empty zone, not a negative one
        { 1000, { 0, 250, 500, 750 }, false, 118, { 118, 119, 119, 119 }, { 250, 250, 250, 250 } },  // keys stay on the keyboard
    };

    for (const auto& c : cases)
    {
        Zorna processor;
        auto& program = *processor.getProgramRecord (0);
        fillProgram (program, "Loops", 3, 4);
        // Set so that the later comparison with a fresh Program shows the effect setting being
        // reset.
        program.efx_rev = 1;
        // The source is the middle zone of three, so its neighbours must vanish from the rendered
        // program and return on undo.
        auto& source = program.get_zone_unchecked (1);
        REQUIRE (source.allocate_samples (2, c.frames, false));

        // i * 3 + ch is different for each frame and channel, so a slice shifted by one frame or
        // with swapped channels cannot match.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.frames; ++i)
                source.get_channel_data (ch)[i] = (float) (i * 3 + ch) / (float) c.frames - 1.0f;

        source.midi_root_key = c.root;
        source.cue_white = c.white ? 1 : 0;
        // Velocities and gain get unusual values to show that each rendered zone inherits them
        // from the source.
        source.lo_input_range.midi_vel = 5;
        source.hi_input_range.midi_vel = 99;
        source.mp_gain = 7;
        setCues (source, c.cues);

        // A copy of the frames is needed because rendering replaces the program, and source must
        // not be read after that.
        juce::AudioBuffer<float> original (2, c.frames);
        for (int ch = 0; ch < 2; ++ch)
            original.copyFrom (ch, 0, source.get_channel_data (ch), c.frames);

        // Selecting zone 1 makes the change of the current zone visible: rendering moves it to 0
        // and undo must bring 1 back.
        processor.setCurrentZone (1);
        const auto before = imageOf (processor);
        processor.renderSlicesToZones (0, 1);
        CHECK (processor.getUndoDescription() == "destructively render slices");
        CHECK (processor.getCurrentZone() == 0);

        auto& rendered = *processor.getProgramRecord (0);
        CHECK (rendered.get_name() == Program().get_name());
        CHECK (rendered.efx_rev == Program().efx_rev);
        REQUIRE (rendered.get_num_zones() == (int) c.cues.size());

        for (int k = 0; k < rendered.get_num_zones(); ++k)
        {
            const auto& zone = rendered.get_zone_unchecked (k);
            INFO ("slice " << k);
            CHECK (zone.midi_root_key == c.keys[(size_t) k]);
            CHECK (zone.lo_input_range.midi_key == c.keys[(size_t) k]);
            CHECK (zone.hi_input_range.midi_key == c.keys[(size_t) k]);
            CHECK (zone.lo_input_range.midi_vel == 5);
            CHECK (zone.hi_input_range.midi_vel == 99);
            CHECK (zone.mp_gain == 7);
            CHECK (zone.num_samples == c.lengths[(size_t) k]);
            // Nothing that marks places in the old sample is carried over: slices and loop are
            // reset, and the view shows the whole new zone.
            CHECK (zone.num_cues == 0);
            CHECK (zone.cue_white == 0);
            CHECK (zone.midi_keycents == 100);
            CHECK (zone.loop_mode == 0);
            CHECK (zone.loop_start == 0);
            CHECK (zone.loop_end == (zone.num_samples > 0 ? zone.num_samples : 0));
            CHECK (zone.get_path().isEmpty());
            CHECK (zone.get_name() == "Zone 1");
            CHECK (zone.view_length == 1.0);
            CHECK (zone.select_length == 0.0);

            // The out-of-order row yields a zone without frames, which has no channel data to
            // compare.
            if (zone.num_samples > 0)
            {
                REQUIRE (zone.num_channels == 2);

                // The frames must match bit for bit, counted from the slice's position in the
                // copy; no fade or conversion is allowed.
                for (int ch = 0; ch < 2; ++ch)
                    CHECK (std::memcmp (zone.get_channel_data (ch), original.getReadPointer (ch, c.cues[(size_t) k]),
                                        sizeof (float) * (size_t) zone.num_samples) == 0);
            }
        }

        // Redo must arrive at the same program as the first run, keys and frames included.
        const auto after = imageOf (processor);
        processor.undoLastAction();
        CHECK (imageOf (processor) == before);
        CHECK (processor.getCurrentZone() == 1);
        processor.redoLastAction();
        CHECK (imageOf (processor) == after);
    }
}
