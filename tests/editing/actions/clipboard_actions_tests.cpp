/*
 * Drives the clipboard edits (cut, copy, paste, mix paste) and the length edits (trim, trim
 * silence, insert silence) through the undo system and checks what they do to frames, markers,
 * selection and clipboard. The usual path fills a zone with known frames, sets a selection, takes
 * an image of the state, runs an action, and compares the outcome with vectors pieced together
 * from the old frames. Undo must then bring back the first image and redo the second, so both
 * images have to be taken at the right moment. Selections are stored as fractions of the sample
 * length, which is why expected values are written as quotients such as 100.0 / 900.0. The later
 * cases cover refused edits, which must leave no undo step, and undo or redo after the zone or
 * clipboard has been changed from outside.
 */
#include "support/SampleEditFixture.h"
#include "editing/actions/ClipboardActions.h"
#include "editing/actions/LengthActions.h"

using namespace sampleeditfixture;

namespace
{
    // Returns the action as a pointer to its base, the type the run calls take. Extra arguments
    // follow the zone index, such as the length in seconds for inserting silence.
    template <typename ActionType, typename... Args>
    std::unique_ptr<ActionBase> on (Zorna& p, int program, int zone, Args... args)
    {
        return std::make_unique<ActionType> (p, program, zone, args...);
    }

    // Copies just the first num_cues entries, so leftovers further on in cue_pos can't affect a
    // comparison.
    std::vector<int> zoneCues (const Zone& zone)
    {
        return std::vector<int> (zone.cue_pos, zone.cue_pos + zone.num_cues);
    }

    // Replaces the cues with the given positions in the given order. Nothing is sorted or checked
    // here, so the list has to fit into cue_pos.
    void setCues (Zone& zone, std::initializer_list<int> positions)
    {
        zone.num_cues = 0;

        for (int p : positions)
            zone.cue_pos[zone.num_cues++] = p;
    }

    // Copies the row out, so the result stays valid when a later action replaces the clipboard.
    // The row must exist, so the tests establish what the clipboard holds before they read it.
    std::vector<float> clipboardRow (const Zorna& p, int row)
    {
        const auto& clip = p.getClipboard();
        return std::vector<float> (clip.getReadPointer (row), clip.getReadPointer (row) + clip.getNumSamples());
    }

    // The last argument is a count, not an end: slice (left, 200, 800) gives frames 200 to 999.
    // The range must lie inside x.
    std::vector<float> slice (const std::vector<float>& x, int first, int count)
    {
        return std::vector<float> (x.begin() + first, x.begin() + first + count);
    }

    std::vector<float> joined (std::initializer_list<std::vector<float>> parts)
    {
        std::vector<float> all;

        for (const auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());

        return all;
    }
}

TEST_CASE ("Cutting removes the selection from every channel, moves markers back and undo restores it all with the old clipboard", "[editing][clipboard]")
{
    OneZone z;
    auto& zone = z.zone();
    fillFrames (zone, 2, 1000, ramp);
    // The selection set below covers frames 100 to 199, so these cues lie before it, on its first
    // frame, inside it, on the first frame after it, and further behind.
    setCues (zone, { 50, 100, 150, 200, 300, 950 });
    zone.loop_start = 150;
    zone.loop_end = 800;
    zone.view_offset = 0.25;
    zone.view_length = 0.5;
    selectFrameFractions (zone, 100, 100);
    // Copied before the edit, because the expected result is built from frames that the cut takes
    // out of the zone.
    const auto left = framesOf (zone, 0), right = framesOf (zone, 1);

    z.processor.copyToClipboard (&zone, 0, 10, 1);     // what the clipboard held before
    const auto oldClipboard = clipboardRow (z.processor, 0);
    const auto imageBefore = z.image();

    REQUIRE (z.run (on<ActionEditCut> (z.processor, 0, 0), "cut selection"));
    CHECK (zone.num_samples == 900);
    CHECK (framesOf (zone, 0) == joined ({ slice (left, 0, 100), slice (left, 200, 800) }));
    CHECK (framesOf (zone, 1) == joined ({ slice (right, 0, 100), slice (right, 200, 800) }));
    // Cues 100 and 150 go with the cut frames, and so does 200, which would land on the joint at
    // 100. The cues behind move back by 100: 300 becomes 200 and 950 becomes 850.
    CHECK (zoneCues (zone) == std::vector<int> { 50, 200, 850 });
    // The loop start at 150 was inside the cut, so it falls back to the last frame before it, 100
    // - 1. The loop end at 800 lies behind the cut and just moves back by 100.
    CHECK (zone.loop_start == 99);
    CHECK (zone.loop_end == 700);
    // One frame stays selected, the one now at the joint, expressed as a fraction of the new
    // length of 900.
    CHECK (zone.select_offset == 100.0 / 900.0);
    CHECK (zone.select_length == 1.0 / 900.0);
    CHECK (zone.view_offset == 0.25);
    REQUIRE (z.processor.getClipboard().getNumChannels() == 2);
    CHECK (clipboardRow (z.processor, 0) == slice (left, 100, 100));
    CHECK (clipboardRow (z.processor, 1) == slice (right, 100, 100));

    const auto imageAfter = z.image();
    CHECK (z.undo());
    CHECK (z.image() == imageBefore);
    // The clipboard is compared separately from the image: undo of a cut has to restore two
    // things, the zone and what the clipboard held before.
    CHECK (clipboardRow (z.processor, 0) == oldClipboard);
    CHECK (z.redo());
    CHECK (z.image() == imageAfter);
}

TEST_CASE ("Cutting edge cases: the whole sample, one channel's selection, a selection running past the end", "[editing][clipboard]")
{
    SECTION ("the whole sample leaves no frames, loop points at 0 and nothing selected")
    {
        OneZone z;
        fillFrames (z.zone(), 1, 300, ramp);
        z.zone().loop_start = 10;
        z.zone().loop_end = 300;
        selectFrameFractions (z.zone(), 0, 300);
        const auto frames = framesOf (z.zone(), 0);
        const auto image = z.image();

        REQUIRE (z.run (on<ActionEditCut> (z.processor, 0, 0)));
        CHECK (z.zone().num_samples == 0);
        // There is no frame before the cut to fall back to, so the loop start stops at 0 instead
        // of going to -1.
        CHECK (z.zone().loop_start == 0);
        CHECK (z.zone().loop_end == 0);
        CHECK (z.zone().select_length == 0.0);
        CHECK (clipboardRow (z.processor, 0) == frames);
        CHECK (z.undo());
        CHECK (z.image() == image);
        // The clipboard was empty before the cut, so undo has to empty it again, not leave the cut
        // frames there.
        CHECK_FALSE (z.processor.hasClipboardData());
    }

    SECTION ("select mode 1 cuts both channels but copies only the first")
    {
        OneZone z;
        fillFrames (z.zone(), 2, 400, ramp);
        selectFrameFractions (z.zone(), 100, 50, 1);
        const auto left = framesOf (z.zone(), 0), right = framesOf (z.zone(), 1);
        REQUIRE (z.run (on<ActionEditCut> (z.processor, 0, 0)));
        CHECK (z.zone().num_samples == 350);
        // The right channel loses its frames too, although it was not selected, because both
        // channels share one length: 400 - 50 = 350.
        CHECK (framesOf (z.zone(), 1) == joined ({ slice (right, 0, 100), slice (right, 150, 250) }));
        REQUIRE (z.processor.getClipboard().getNumChannels() == 1);
        CHECK (clipboardRow (z.processor, 0) == slice (left, 100, 50));
    }

    SECTION ("a stored selection of 0.9 + 0.5 cuts frames 0.9 n .. n - 1")
    {
        OneZone z;
        fillFrames (z.zone(), 2, 1000, ramp);
        // 0.9 + 0.5 reaches 1.4 times the length. The start at frame 900 holds and the count is
        // limited to the 100 frames that are left, instead of the 500 asked for.
        z.zone().select_offset = 0.9;
        z.zone().select_length = 0.5;
        const auto left = framesOf (z.zone(), 0);
        const auto image = z.image();
        REQUIRE (z.run (on<ActionEditCut> (z.processor, 0, 0)));
        CHECK (framesOf (z.zone(), 0) == slice (left, 0, 900));
        CHECK (clipboardRow (z.processor, 0) == slice (left, 900, 100));
        CHECK (z.undo());
        CHECK (z.image() == image);
    }
}

TEST_CASE ("Copy needs a selection and puts the selected channels on the clipboard, undo gives the old clipboard back", "[editing][clipboard]")
{
    OneZone z;
    fillFrames (z.zone(), 2, 500, ramp);
    const auto right = framesOf (z.zone(), 1);
    const auto image = z.image();

    // No selection has been made at this point, so the copy must fail and leave the clipboard
    // empty.
    CHECK_FALSE (z.run (on<ActionEditCopy> (z.processor, 0, 0)));
    CHECK_FALSE (z.processor.hasClipboardData());

    // Mode 2 selects the right channel alone. Its frames arrive in row 0 of a one-channel
    // clipboard, not in row 1.
    selectFrameFractions (z.zone(), 20, 30, 2);
    REQUIRE (z.run (on<ActionEditCopy> (z.processor, 0, 0)));
    REQUIRE (z.processor.getClipboard().getNumChannels() == 1);
    CHECK (clipboardRow (z.processor, 0) == slice (right, 20, 30));

    selectFrameFractions (z.zone(), 0, 10, 0);
    REQUIRE (z.run (on<ActionEditCopy> (z.processor, 0, 0)));
    CHECK (z.processor.getClipboard().getNumChannels() == 2);
    // The two copies are undone one at a time: the first undo returns to the 30 frames of the
    // right channel, the second to the empty clipboard.
    CHECK (z.undo());
    CHECK (clipboardRow (z.processor, 0) == slice (right, 20, 30));
    CHECK (z.undo());
    CHECK_FALSE (z.processor.hasClipboardData());
    // The test itself set the selections, so undoing the copies does not take them back. They are
    // cleared by hand before the image is compared with the one from the start.
    selectFrameFractions (z.zone(), 0, 0, 0);
    CHECK (z.image() == image);
}

TEST_CASE ("Pasting replaces the selection by the clipboard and the audio after it keeps its markers", "[editing][clipboard]")
{
    OneZone z;
    auto& zone = z.zone();
    fillFrames (zone, 2, 1000, ramp);
    const auto left = framesOf (zone, 0), right = framesOf (zone, 1);
    zone.loop_start = 600;
    zone.loop_end = 900;
    // Frames 100 to 199 give way to 50 new ones. Cue 50 lies before them and stays, and 120 still
    // fits inside the pasted part. Cue 180 would lie beyond it and is held at its end, 150. Cues
    // 200 and 700 move back by 50, to 150 and 650.
    setCues (zone, { 50, 120, 180, 200, 700 });

    Zone source;
    // The factor ch + 1 makes the two channels differ, so a paste that mixed up the rows would
    // show.
    fillFrames (source, 2, 50, [] (int ch, int i) { return (float) (ch + 1) * 0.001f * (float) i; });
    z.processor.copyToClipboard (&source, 0, 50, 0);
    selectFrameFractions (zone, 100, 100);
    const auto imageBefore = z.image();

    REQUIRE (z.run (on<ActionEditPaste> (z.processor, 0, 0), "paste selection"));
    // 1000 frames less the 100 replaced plus the 50 pasted.
    CHECK (zone.num_samples == 950);
    CHECK (framesOf (zone, 0) == joined ({ slice (left, 0, 100), framesOf (source, 0), slice (left, 200, 800) }));
    CHECK (framesOf (zone, 1) == joined ({ slice (right, 0, 100), framesOf (source, 1), slice (right, 200, 800) }));

    // The loop stays on the audio it looped: 600..900 moves back by 100 - 50.
    CHECK (zone.loop_start == 550);
    CHECK (zone.loop_end == 850);
    // Slices after the replaced frames move with them; those inside stay inside the pasted frames.
    CHECK (zoneCues (zone) == std::vector<int> { 50, 120, 150, 150, 650 });
    // The pasted frames end up selected: 50 frames from 100, as fractions of the new length of
    // 950.
    CHECK (zone.select_offset == 100.0 / 950.0);
    CHECK (zone.select_length == 50.0 / 950.0);
    // Pasting does not use up the clipboard, so the same frames can be pasted again.
    CHECK (z.processor.hasClipboardData());

    const auto imageAfter = z.image();
    CHECK (z.undo());
    CHECK (z.image() == imageBefore);
    CHECK (z.redo());
    CHECK (z.image() == imageAfter);
}

TEST_CASE ("Pasting with nothing selected, into an empty zone, and across channel counts", "[editing][clipboard]")
{
    Zone stereo, mono;
    fillFrames (stereo, 2, 64, [] (int ch, int i) { return 0.5f + (float) ch - 0.01f * (float) i; });
    fillFrames (mono, 1, 64, [] (int, int i) { return -0.01f * (float) i; });

    SECTION ("nothing selected: the clipboard replaces the whole sample")
    {
        OneZone z;
        fillFrames (z.zone(), 2, 300, ramp);
        z.zone().loop_start = 100;
        z.zone().loop_end = 250;
        z.processor.copyToClipboard (&stereo, 0, 64, 0);
        REQUIRE (z.run (on<ActionEditPaste> (z.processor, 0, 0)));
        CHECK (framesOf (z.zone(), 0) == framesOf (stereo, 0));
        CHECK (framesOf (z.zone(), 1) == framesOf (stereo, 1));
        // Both loop points, 100 and 250, lie beyond the 64 new frames. The start is held at the
        // last frame, 63, and the end at 64, one past it, so the loop keeps a length of one frame.
        CHECK (z.zone().loop_start == 63);
        CHECK (z.zone().loop_end == 64);
    }

    SECTION ("an empty zone becomes a copy of the clipboard; undo empties it again")
    {
        OneZone z;
        const auto image = z.image();
        z.processor.copyToClipboard (&stereo, 0, 64, 0);
        REQUIRE (z.run (on<ActionEditPaste> (z.processor, 0, 0)));
        CHECK (z.zone().num_channels == 2);
        CHECK (framesOf (z.zone(), 1) == framesOf (stereo, 1));
        CHECK (z.undo());
        CHECK (z.image() == image);
        // Undo must bring back a zone without samples, not one that keeps the pasted channels or
        // length.
        CHECK_FALSE (z.zone().has_samples());
    }

    SECTION ("a mono clipboard fills both channels; a stereo one gives a mono zone its first row")
    {
        OneZone z;
        fillFrames (z.zone(), 2, 100, ramp);
        z.processor.copyToClipboard (&mono, 0, 64, 0);
        REQUIRE (z.run (on<ActionEditPaste> (z.processor, 0, 0)));
        CHECK (framesOf (z.zone(), 0) == framesOf (mono, 0));
        CHECK (framesOf (z.zone(), 1) == framesOf (mono, 0));

        // A second fixture gives the mono zone a processor, clipboard and undo history of its own.
        // The zone keeps its single channel, so the second clipboard row is left out.
        OneZone m;
        fillFrames (m.zone(), 1, 100, ramp);
        m.processor.copyToClipboard (&stereo, 0, 64, 0);
        REQUIRE (m.run (on<ActionEditPaste> (m.processor, 0, 0)));
        CHECK (m.zone().num_channels == 1);
        CHECK (framesOf (m.zone(), 0) == framesOf (stereo, 0));
    }

    SECTION ("without clipboard data paste and mix paste fail")
    {
        OneZone z;
        fillFrames (z.zone(), 1, 100, ramp);
        const auto image = z.image();
        CHECK_FALSE (z.run (on<ActionEditPaste> (z.processor, 0, 0)));
        CHECK_FALSE (z.run (on<ActionEditMixPaste> (z.processor, 0, 0)));
        CHECK (z.image() == image);
        // A refused edit must not enter the history, or the next undo would apply to a step that
        // changed nothing.
        CHECK_FALSE (z.processor.canUndo());
    }
}

// Uses one processor with a filled bank instead of the single-zone fixture, since the clipboard
// belongs to the processor and has to outlive the move from one program to another.
TEST_CASE ("The clipboard carries frames between zones of different programs", "[editing][clipboard]")
{
    Zorna processor;
    editingfixture::fillBank (processor);
    auto& from = processor.getProgramRecord (1)->get_zone_unchecked (0);
    auto& to = processor.getProgramRecord (5)->get_zone_unchecked (1);
    selectFrameFractions (from, 10, 40);
    const auto copied = slice (framesOf (from, 0), 10, 40);
    REQUIRE (editing::runAction (processor, on<ActionEditCopy> (processor, 1, 0), "copy"));

    // Read before the paste, because to is a reference and its num_samples changes with the edit.
    const int n = to.num_samples;
    // A single frame is selected, since with nothing selected the paste would replace the whole
    // zone. One frame goes and 40 arrive, hence n - 1 + 40.
    selectFrameFractions (to, 0, 1);
    REQUIRE (editing::runAction (processor, on<ActionEditPaste> (processor, 5, 1), "paste"));
    CHECK (to.num_samples == n - 1 + 40);
    CHECK (slice (framesOf (to, 0), 0, 40) == copied);
}

TEST_CASE ("Mix paste adds half the clipboard over the shorter of selection and clipboard", "[editing][clipboard]")
{
    OneZone z;
    fillFrames (z.zone(), 2, 500, ramp);
    const auto left = framesOf (z.zone(), 0), right = framesOf (z.zone(), 1);
    Zone source;
    fillFrames (source, 1, 200, [] (int, int i) { return 0.003f * (float) i - 0.3f; });
    // The clipboard is mono and longer than the selection: 200 frames against 50. Its one row is
    // added to both channels, and the mix stops where the selection ends.
    z.processor.copyToClipboard (&source, 0, 200, 0);
    selectFrameFractions (z.zone(), 100, 50, 1);      // mix paste ignores the select mode
    // An odd loop start, to show that an edit that keeps the length leaves the markers alone.
    z.zone().loop_start = 7;
    const auto image = z.image();

    REQUIRE (z.run (on<ActionEditMixPaste> (z.processor, 0, 0)));

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& x = ch == 0 ? left : right;
        const auto after = framesOf (z.zone(), ch);

        for (int i = 0; i < 500; ++i)
        {
            // Clipboard frame 0 falls on the first selected frame, so frame 120 gets source frame
            // 20: 0.003 * 20 - 0.3 = -0.24, halved to -0.12. Frames outside 100 to 149 must keep
            // their old value.
            const float expected = i >= 100 && i < 150 ? x[(size_t) i] + source.get_channel_data (0)[i - 100] * 0.5f : x[(size_t) i];
            REQUIRE (after[(size_t) i] == Approx (expected).margin (1.0e-6));
        }
    }

    CHECK (z.zone().loop_start == 7);
    CHECK (z.undo());
    CHECK (z.image() == image);
}

TEST_CASE ("Trimming keeps the selection and moves markers into it", "[editing][length]")
{
    OneZone z;
    auto& zone = z.zone();
    fillFrames (zone, 2, 4000, ramp);
    const auto left = framesOf (zone, 0);
    zone.loop_start = 1500;
    zone.loop_end = 2500;
    setCues (zone, { 900, 1500, 2500, 3000, 3500 });
    zone.view_offset = 0.1;
    zone.view_length = 0.2;
    selectFrameFractions (zone, 1000, 2000);
    const auto image = z.image();

    REQUIRE (z.run (on<ActionEditTrim> (z.processor, 0, 0), "trim selection"));
    CHECK (zone.num_samples == 2000);
    CHECK (framesOf (zone, 0) == slice (left, 1000, 2000));
    CHECK (zone.loop_start == 500);
    CHECK (zone.loop_end == 1500);
    // Positions count from the old frame 1000. Cue 900 lies before the kept part and 3500 behind
    // it, so both go. Cue 3000 sits exactly on its end and is kept as 2000, which equals the new
    // length.
    CHECK (zoneCues (zone) == std::vector<int> { 500, 1500, 2000 });
    // The old view fractions referred to 4000 frames, so the view is reset to show the whole
    // trimmed sample, and all of it is selected.
    CHECK (zone.view_offset == 0.0);
    CHECK (zone.view_length == 1.0);
    CHECK (zone.select_offset == 0.0);
    CHECK (zone.select_length == 1.0);

    const auto trimmed = z.image();
    CHECK (z.undo());
    CHECK (z.image() == image);
    CHECK (z.redo());
    CHECK (z.image() == trimmed);

    // The trim left everything selected, so the selection has to be cleared first to show that a
    // trim without one is refused.
    selectFrameFractions (zone, 0, 0);
    CHECK_FALSE (z.run (on<ActionEditTrim> (z.processor, 0, 0)));
}

TEST_CASE ("Trimming silence keeps the first to the last audible frame, undo gives back the old selection", "[editing][length]")
{
    SECTION ("audible frames 10..20 are kept, the last one included")
    {
        OneZone z;
        // A level of 0.0001 counts as silence, so the sample need not be exactly zero outside the
        // audible part. Kept are 20 - 10 + 1 = 11 frames.
        fillFrames (z.zone(), 1, 100, [] (int, int i) { return i >= 10 && i <= 20 ? 0.5f : 0.0001f; });
        // This selection plays no part in what is trimmed. It is there so that the image
        // comparison after undo can tell whether it came back.
        selectFrameFractions (z.zone(), 40, 10);
        const auto image = z.image();
        REQUIRE (z.run (on<ActionTrimSilence> (z.processor, 0, 0), "trim Silence"));
        CHECK (framesOf (z.zone(), 0) == std::vector<float> (11, 0.5f));
        CHECK (z.undo());
        CHECK (z.image() == image);
    }

    SECTION ("a silent channel does not keep the end of a stereo sample")
    {
        OneZone z;
        // The audible frames are negative, so loudness has to be judged by magnitude. Frames 30 to
        // 59 remain, 30 in all.
        fillFrames (z.zone(), 2, 100, [] (int ch, int i) { return ch == 0 && i >= 30 && i < 60 ? -0.25f : 0.0f; });
        REQUIRE (z.run (on<ActionTrimSilence> (z.processor, 0, 0)));
        CHECK (z.zone().num_samples == 30);
    }

    SECTION ("the audible part runs from the earliest to the latest audible frame of any channel")
    {
        OneZone z;
        fillFrames (z.zone(), 2, 100, [] (int ch, int i) { return (ch == 0 && i == 20) || (ch == 1 && i == 70) ? 0.25f : 0.0f; });
        REQUIRE (z.run (on<ActionTrimSilence> (z.processor, 0, 0)));
        // Channel 0 sets the start at 20 and channel 1 the end at 70, which makes 70 - 20 + 1 = 51
        // frames. Old frame 70 becomes frame 50.
        CHECK (z.zone().num_samples == 51);
        CHECK (z.zone().get_channel_data (0)[0] == 0.25f);
        CHECK (z.zone().get_channel_data (1)[50] == 0.25f);
    }

    SECTION ("a silent sample fails and is left with nothing selected")
    {
        OneZone z;
        fillFrames (z.zone(), 2, 100, [] (int, int) { return 0.0001f; });
        selectFrameFractions (z.zone(), 10, 10, 1);
        const auto frames = framesOf (z.zone(), 0);
        // The failed action still clears the selection and its mode, so this section compares the
        // frames alone instead of a whole image.
        CHECK_FALSE (z.run (on<ActionTrimSilence> (z.processor, 0, 0)));
        CHECK (framesOf (z.zone(), 0) == frames);
        CHECK (z.zone().select_length == 0.0);
        CHECK (z.zone().select_mode == 0);
        CHECK_FALSE (z.processor.canUndo());
    }
}

TEST_CASE ("Inserting silence puts zeros before the selection and moves later markers", "[editing][length]")
{
    OneZone z;
    auto& zone = z.zone();
    fillFrames (zone, 2, 5000, ramp);
    // Fixes the rate, because the number of inserted frames comes from it: 0.5 s * 44100 = 22050.
    zone.sample_rate = 44100;
    const auto left = framesOf (zone, 0);
    setCues (zone, { 999, 1000, 4000 });
    zone.loop_start = 500;
    zone.loop_end = 1000;
    selectFrameFractions (zone, 1000, 10);
    const auto image = z.image();

    REQUIRE (z.run (on<ActionInsertSilence> (z.processor, 0, 0, 0.5), "insert silence"));
    CHECK (zone.num_samples == 5000 + 22050);
    CHECK (framesOf (zone, 0) == joined ({ slice (left, 0, 1000), std::vector<float> (22050, 0.0f), slice (left, 1000, 4000) }));
    // Markers on or behind frame 1000 move by 22050, those before it stay. The loop end sits
    // exactly on the insertion point and moves as well, so the loop from 500 now includes the
    // silence.
    CHECK (zoneCues (zone) == std::vector<int> { 999, 23050, 26050 });
    CHECK (zone.loop_start == 500);
    CHECK (zone.loop_end == 23050);
    CHECK (zone.select_offset == 1000.0 / 27050.0);
    // The inserted silence becomes the selection, whatever the length of the old one, which was 10
    // frames.
    CHECK (zone.select_length == 22050.0 / 27050.0);

    const auto inserted = z.image();
    zone.sample_rate = 22050;        // undo takes out what was inserted, whatever the rate now says
    CHECK (z.undo());
    // The test changed the rate, not the action, so it is set back by hand before the image
    // comparison and the redo.
    zone.sample_rate = 44100;
    CHECK (z.image() == image);
    CHECK (z.redo());
    CHECK (z.image() == inserted);
}

TEST_CASE ("Inserting silence refuses negative, huge or undefined lengths and a missing selection", "[editing][length]")
{
    OneZone z;
    fillFrames (z.zone(), 1, 100, ramp);
    selectFrameFractions (z.zone(), 10, 10);
    const auto image = z.image();

    // A not-a-number value compares false with every bound, so a plain check for too small or too
    // large lets it through. 1.0e9 seconds gives more frames than a 32-bit int can count, even at
    // a rate of 3 Hz.
    for (double seconds : { -0.5, 1.0e9, std::nan (""), HUGE_VAL })
        CHECK_FALSE (z.run (on<ActionInsertSilence> (z.processor, 0, 0, seconds)));

    // A position without a length is no selection, so even a valid duration is refused. The old
    // selection is then put back for the image comparison.
    selectFrameFractions (z.zone(), 10, 0);
    CHECK_FALSE (z.run (on<ActionInsertSilence> (z.processor, 0, 0, 0.1)));
    selectFrameFractions (z.zone(), 10, 10);
    CHECK (z.image() == image);
    CHECK_FALSE (z.processor.canUndo());
}

TEST_CASE ("Undo of a length edit refuses a zone that no longer has the length the edit left", "[editing][length][undo]")
{
    using Make = std::function<std::unique_ptr<ActionBase> (Zorna&)>;
    // The edits are stored as functions because an action is built for one processor, and each
    // pass of the loop below makes a new one.
    const Make edits[] = {
        [] (Zorna& p) { return on<ActionEditCut> (p, 0, 0); },
        [] (Zorna& p) { return on<ActionEditPaste> (p, 0, 0); },
        [] (Zorna& p) { return on<ActionEditTrim> (p, 0, 0); },
        [] (Zorna& p) { return on<ActionInsertSilence> (p, 0, 0, 0.01); },
    };

    for (const auto& edit : edits)
    {
        OneZone z;
        fillFrames (z.zone(), 2, 1000, ramp);
        // Filled in every pass for the sake of the paste, which would fail on an empty clipboard.
        // The other edits do not need it.
        z.processor.copyToClipboard (&z.zone(), 0, 100, 0);
        selectFrameFractions (z.zone(), 200, 300);
        REQUIRE (z.run (edit (z.processor)));

        // Replaces the frames behind the action's back with one channel of 20. The cut left 700
        // frames, the paste 800, the trim 300 and the insertion more than 1000, so the length
        // matches none of them.
        REQUIRE (z.zone().allocate_samples (1, 20, true));
        // Taken after the replacement, so the check below shows that the refused undo wrote
        // nothing into the zone.
        const auto image = z.image();
        z.undo();     // the undo manager drops its history when an undo fails
        CHECK (z.image() == image);
        CHECK_FALSE (z.processor.canUndo());
    }
}

TEST_CASE ("Redo of a paste or mix paste puts back what the first perform pasted, whatever the clipboard holds by then", "[editing][clipboard][undo]")
{
    struct Case
    {
        const char* name;
        int frames;                                  // of the zone (0: an empty zone)
        int selectFirst, selectCount;                // nothing selected: the whole sample
        bool mix;
    };

    // The mix paste selects 5000 frames while the clipboard holds 3000, so here the clipboard sets
    // how much is mixed.
    const Case cases[] = {
        { "paste over a part",          20000, 4000, 1000, false },
        { "paste over the whole",       20000, 0,    0,    false },
        { "paste into an empty zone",   0,     0,    0,    false },
        { "mix paste",                  20000, 4000, 5000, true },
    };

    enum class ClipboardAfterUndo { copiedAnew, emptied };

    for (const auto& c : cases)
    {
        for (auto later : { ClipboardAfterUndo::copiedAnew, ClipboardAfterUndo::emptied })
        {
            INFO (c.name << (later == ClipboardAfterUndo::emptied ? ", clipboard emptied" : ", clipboard copied anew"));
            OneZone z;

            if (c.frames > 0)
            {
                fillFrames (z.zone(), 2, c.frames, ramp);
                selectFrameFractions (z.zone(), c.selectFirst, c.selectCount);
            }

            Zone first, second;
            // The two sources differ in length, channel count and values, so a redo that read the
            // clipboard again would give a visibly different result.
            fillFrames (first, 2, 3000, [] (int ch, int i) { return 0.0002f * (float) i - 0.3f + 0.1f * (float) ch; });
            fillFrames (second, 1, 700, [] (int, int i) { return -0.5f + 0.001f * (float) i; });
            z.processor.copyToClipboard (&first, 0, 3000, 0);

            const auto before = z.image();
            std::unique_ptr<ActionBase> action;

            if (c.mix)
                action = on<ActionEditMixPaste> (z.processor, 0, 0);
            else
                action = on<ActionEditPaste> (z.processor, 0, 0);

            // Ownership moves into the run call, so a plain pointer is kept to ask the action for
            // its size later. It is valid as long as the undo history holds the action.
            auto* performed = action.get();
            REQUIRE (z.run (std::move (action)));
            const auto after = z.image();
            const int weight = performed->getSizeInUnits();

            // Its weight counts the larger of what it holds done (replaced frames)
            // and undone (pasted frames: 3000 stereo frames, 6 units).
            CHECK (weight >= 10 + 6);

            REQUIRE (z.undo());
            CHECK (z.image() == before);

            if (later == ClipboardAfterUndo::copiedAnew)
                z.processor.copyToClipboard (&second, 0, 700, 0);
            else
                z.processor.clearClipboard();

            // Read after the clipboard was changed. An empty vector stands for an empty clipboard,
            // which has no row 0 to read.
            const auto clipboardBeforeRedo = z.processor.hasClipboardData() ? clipboardRow (z.processor, 0) : std::vector<float>();

            REQUIRE (z.redo());
            CHECK (z.image() == after);
            // The size must not depend on whether the action is done, undone or redone, although
            // it holds different frames in those states.
            CHECK (performed->getSizeInUnits() == weight);
            // The redo works from frames the action kept for itself and must neither refill nor
            // replace what the clipboard holds now.
            CHECK ((z.processor.hasClipboardData() ? clipboardRow (z.processor, 0) : std::vector<float>()) == clipboardBeforeRedo);

            // And once more: undo and redo stay exact.
            REQUIRE (z.undo());
            CHECK (z.image() == before);
            REQUIRE (z.redo());
            CHECK (z.image() == after);
        }
    }
}
