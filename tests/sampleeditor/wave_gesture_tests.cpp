// What the mouse, the wheel and the keys do in the waveform view, through a real
// window: each gesture's commands, one undo step per drag, and selections that
// stay inside the sample.

#include "support/SampleEditorWindowFixture.h"

using namespace guitest;
using namespace sampleeditorfixture;

namespace
{
    // JUCE keeps pressed mouse buttons among the modifier flags, so the left button is part of
    // both sets.
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto ctrlLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    /** A 1000-frame zone on 1001 pixels: one frame per pixel from column 0. */
    struct GestureFixture : DockedSampleEditorFixture
    {
        GestureFixture() : DockedSampleEditorFixture (1000) {}

        // Five pixels above the bottom edge of the waveform, where the loop and slice flags are
        // grabbed. waveRow() is halfway up, clear of them, so a press there selects.
        int flagRow() const    { return view().getWaveHeight() - 5; }
        int waveRow() const    { return view().getWaveHeight() / 2; }
        // The zone stores its selection as fractions of the sample; times 1000 they become frames,
        // which holds for this fixture's 1000-frame zone.
        double start() const   { return zone().select_offset * 1000.0; }
        double length() const  { return zone().select_length * 1000.0; }

        // Sets a selection through the processor and then clears the history, so that undoAll()
        // counts just the gestures made afterwards.
        void select (int from, int frames)
        {
            f.processor->changeSelection (0, 0, from / 1000.0, frames / 1000.0, 0);
            undo().clearUndoHistory();
        }

        /** Undoes everything; returns how many steps there were. */
        int undoAll()
        {
            int steps = 0;

            // The limit of 100 ends the loop even if the history never ran empty.
            while (undo().canUndo() && steps < 100)
            {
                undo().undo();
                ++steps;
            }

            return steps;
        }
    };
}

TEST_CASE ("Dragging across the waveform selects that part in one undo step", "[sampleeditor][gestures][gui]")
{
    // With one frame per pixel the columns are the frames: 250 to 750 selects 500 frames from 250.
    GestureFixture s;
    s.window->drag (s.view(), { 250, s.waveRow() }, { 750, s.waveRow() }, left);
    CHECK (s.start() == Approx (250.0));
    CHECK (s.length() == Approx (500.0));

    // A second drag is a second step.
    s.window->drag (s.view(), { 700, s.waveRow() }, { 100, s.waveRow() }, left);
    CHECK (s.start() == Approx (100.0));
    CHECK (s.length() == Approx (600.0));

    // Each drag is one step however many moves it was made of, and undoing both leaves no
    // selection.
    CHECK (s.undoAll() == 2);
    CHECK (s.zone().select_length == 0.0);
}

TEST_CASE ("New selections stop at the ends of the sample", "[sampleeditor][gestures][gui]")
{
    GestureFixture s;
    // The pointer ends 200 pixels past the last frame, so the selection is cut to 1000 - 900 = 100
    // frames.
    s.window->drag (s.view(), { 900, s.waveRow() }, { 1200, s.waveRow() }, left);
    CHECK (s.start() == Approx (900.0));
    CHECK (s.length() == Approx (100.0));

    // The same at the other end: released at -50, the selection starts at 0 and keeps the 100
    // frames up to where the press was.
    s.window->drag (s.view(), { 100, s.waveRow() }, { -50, s.waveRow() }, left);
    CHECK (s.start() == Approx (0.0));
    CHECK (s.length() == Approx (100.0));

    // A click on the last pixel of a far zoomed-out view selects no frame past the end.
    DockedSampleEditorFixture wide (1000000);
    // A million frames on about a thousand pixels is roughly 1000 frames per pixel, so a press on
    // the last column lies at the very end of the sample.
    wide.window->click (wide.view(), { 1000, wide.view().getWaveHeight() / 2 }, left);
    // Offset and length are fractions whose sum can round slightly above 1, hence the tiny
    // allowance.
    CHECK (wide.zone().select_offset + wide.zone().select_length <= 1.0 + 1e-12);
    CHECK (wide.zone().select_length > 0.0);
}

TEST_CASE ("The selection's edges drag, and a moved selection keeps its length against either end", "[sampleeditor][gestures][gui]")
{
    GestureFixture s;
    s.select (300, 300);
    // The selection covers 300 to 600, so a press at 600 takes its end edge and the start stays
    // put.
    s.window->drag (s.view(), { 600, s.waveRow() }, { 700, s.waveRow() }, left);
    CHECK (s.start() == Approx (300.0));
    CHECK (s.length() == Approx (400.0));

    // Now the start edge moves while the end stays at 700, so the length falls from 400 to 350.
    s.window->drag (s.view(), { 300, s.waveRow() }, { 350, s.waveRow() }, left);
    CHECK (s.start() == Approx (350.0));
    CHECK (s.length() == Approx (350.0));
    CHECK (s.undoAll() == 2);

    // The end edge dragged left past the start: a selection at the pointer.
    s.select (300, 300);
    s.window->drag (s.view(), { 600, s.waveRow() }, { 200, s.waveRow() }, left);
    // The length does not turn negative or swap the edges: one frame remains, at the pointer's
    // position.
    CHECK (s.start() == Approx (200.0));
    CHECK (s.length() == Approx (1.0));

    // Every press is at 850, inside the selection from 800 to 900. Moved by 250 it would start at
    // 1050 and is held at 1000 - 100 = 900; by -550 it starts at 250; by -1250 it is held at 0.
    const struct { int from, to; double start; } moves[] = { { 850, 1100, 900.0 }, { 850, 300, 250.0 }, { 850, -400, 0.0 } };

    for (const auto& m : moves)
    {
        INFO ("move from " << m.from << " to " << m.to);
        // Set again for each move, which also empties the history, so the count of one step
        // belongs to this move alone.
        s.select (800, 100);
        s.window->drag (s.view(), { m.from, s.waveRow() }, { m.to, s.waveRow() }, ctrlLeft);
        CHECK (s.start() == Approx (m.start));
        CHECK (s.length() == Approx (100.0));
        CHECK (s.undoAll() == 1);
    }
}

TEST_CASE ("Loop flags drag the loop points, with Ctrl both move by the same distance", "[sampleeditor][gestures][gui]")
{
    GestureFixture s;
    s.zone().loop_mode = 1;
    s.zone().loop_start = 200;
    s.zone().loop_end = 800;

    // The start flag is grabbed 5 pixels right of its frame. The point moves by the distance
    // dragged, not to the pointer: 200 + 30 = 230, though the pointer ends at 235.
    s.window->drag (s.view(), { 205, s.flagRow() }, { 235, s.flagRow() }, left);
    CHECK (s.zone().loop_start == 230);
    CHECK (s.zone().loop_end == 800);

    // The end flag is grabbed on the other side, 5 pixels left of its frame: 800 - 50 = 750.
    s.window->drag (s.view(), { 795, s.flagRow() }, { 745, s.flagRow() }, left);
    CHECK (s.zone().loop_end == 750);

    // Taken by the end flag with Ctrl, both points move 20 frames, from 230 and 750 to 250 and
    // 770, and the loop keeps its length of 520.
    s.window->drag (s.view(), { 745, s.flagRow() }, { 765, s.flagRow() }, ctrlLeft);
    CHECK (s.zone().loop_start == 250);
    CHECK (s.zone().loop_end == 770);

    // The loop was written straight into the zone at the start, so undoing stops at 200 and 800
    // and does not remove it.
    CHECK (s.undoAll() == 3);
    CHECK (s.zone().loop_start == 200);
    CHECK (s.zone().loop_end == 800);
}

TEST_CASE ("Slice flags drag, Ctrl-click removes one, and Ctrl arms a press to insert one", "[sampleeditor][gestures][gui]")
{
    GestureFixture s;
    setCues (s.zone(), { 100, 500 });

    // The flag is taken 5 pixels right of its frame and the slice moves by the 50 pixels dragged,
    // from 500 to 550.
    s.window->drag (s.view(), { 505, s.flagRow() }, { 555, s.flagRow() }, left);
    CHECK (cuesOf (s.zone()) == std::vector<int> { 100, 550 });

    // The same offset hits the flag of slice 100, and with Ctrl the click removes it instead of
    // dragging it.
    s.window->click (s.view(), { 105, s.flagRow() }, ctrlLeft);
    CHECK (cuesOf (s.zone()) == std::vector<int> { 550 });

    // Ctrl over the plain waveform arms the insertion; the press inserts there.
    s.window->click (s.view(), { 300, s.waveRow() }, ctrlLeft);
    CHECK (cuesOf (s.zone()) == std::vector<int> { 300, 550 });
    // The mode stays armed after the press. The next move comes without Ctrl, and that is what
    // returns it to idle.
    CHECK (s.view().getDragMode() == SampleEditorWaveView::DragMode::sliceInsertArmed);
    s.window->moveMouse (s.view(), { 320, s.waveRow() });
    CHECK (s.view().getDragMode() == SampleEditorWaveView::DragMode::idle);

    // The drag, the removal and the insertion are one step each; the slices set up directly are
    // not in the history.
    CHECK (s.undoAll() == 3);
    CHECK (cuesOf (s.zone()) == std::vector<int> { 100, 500 });
}

TEST_CASE ("A double-click selects the slice under the pointer, or everything without slices", "[sampleeditor][gestures][gui]")
{
    GestureFixture s;
    // Two clicks on the same spot in quick succession are what makes a double-click here.
    s.window->click (s.view(), { 400, s.waveRow() }, left);
    s.window->click (s.view(), { 400, s.waveRow() }, left);
    CHECK (s.start() == Approx (0.0));
    CHECK (s.length() == Approx (1000.0));

    setCues (s.zone(), { 100, 500 });
    // Slices at 100 and 500 split the sample into 0 to 100, 100 to 500 and 500 to 1000. The part
    // before the first slice counts as one too, so a double-click at 50 selects 100 frames from 0.
    const struct { int x; double start, length; } cases[] = { { 300, 100, 400 }, { 700, 500, 500 }, { 50, 0, 100 } };

    for (const auto& c : cases)
    {
        INFO ("double-click at " << c.x);
        s.window->click (s.view(), { c.x, s.waveRow() }, left);
        s.window->click (s.view(), { c.x, s.waveRow() }, left);
        CHECK (s.start() == Approx (c.start));
        CHECK (s.length() == Approx (c.length));
        s.window->moveMouse (s.view(), { c.x + 100, 5 });
    }
}

TEST_CASE ("Shift and the wheel zoom around the pointer, the wheel alone scrolls", "[sampleeditor][gestures][gui]")
{
    GestureFixture s;
    // Sends one wheel event to the window at a column of the view. The peer's call takes no
    // modifiers, so they are set globally for its duration and cleared again, or later gestures
    // would see Shift held.
    auto wheel = [&] (int x, float deltaY, juce::ModifierKeys mods, bool reversed)
    {
        juce::ModifierKeys::currentModifiers = mods;
        juce::MouseWheelDetails details { 0.0f, deltaY, reversed, false, false };
        // The peer expects a position in the editor's coordinates, not the view's.
        const auto at = s.f.editor->getLocalPoint (&s.view(), juce::Point<int> (x, s.waveRow())).toFloat();
        // Static, so the time goes on rising by 100 over all calls and no event looks older than
        // the one before.
        static juce::int64 time = 1000000;
        s.window->getPeer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, time += 100, details);
        juce::ModifierKeys::currentModifiers = {};
    };

    wheel (500, 1.0f, juce::ModifierKeys::shiftModifier, false);
    CHECK (s.zone().view_length < 1.0);
    // The pointer is at the middle column, so the middle of the visible part has to stay at the
    // middle of the sample.
    CHECK (s.zone().view_offset + s.zone().view_length / 2 == Approx (0.5).margin (0.01));

    const double zoomed = s.zone().view_length;
    // The same delta with the reversed flag set zooms the other way.
    wheel (500, 1.0f, juce::ModifierKeys::shiftModifier, true);
    CHECK (s.zone().view_length > zoomed);

    // Half the sample in view leaves room to scroll; with all of it visible the offset could not
    // change.
    s.f.processor->changeView (0, 0, 0.0, 0.5);
    wheel (500, 1.0f, {}, false);
    CHECK (s.zone().view_offset > 0.0);
    CHECK (s.zone().view_length == Approx (0.5));
}

TEST_CASE ("Arrow, Home and End keys move and zoom the view once per press", "[sampleeditor][gestures][gui]")
{
    GestureFixture s;
    // Keys go to the focused component, so the view has to be clicked before any are pressed.
    s.window->click (s.view(), { 500, s.waveRow() }, left);
    REQUIRE (s.view().hasKeyboardFocus (true));

    CHECK (s.window->pressKey (juce::KeyPress (juce::KeyPress::upKey)));
    const double zoomed = s.zone().view_length;
    CHECK (zoomed < 1.0);

    // Another key going up or down while the arrow is held issues nothing more.
    s.window->getPeer().handleKeyUpOrDown (true);
    s.window->getPeer().handleKeyUpOrDown (false);
    // Compared exactly: a repeated zoom command, however small, would change the length.
    CHECK (s.zone().view_length == zoomed);

    CHECK (s.window->pressKey (juce::KeyPress (juce::KeyPress::endKey)));
    // At the end the offset is at its largest, 1 minus the length. This gives the Right key room
    // to move back, and the Left key then room to move on.
    CHECK (s.zone().view_offset + s.zone().view_length == Approx (1.0));
    // Left moves towards the end of the sample, Right towards its start.
    CHECK (s.window->pressKey (juce::KeyPress (juce::KeyPress::rightKey)));
    const double back = s.zone().view_offset;
    CHECK (back < 1.0 - s.zone().view_length);
    CHECK (s.window->pressKey (juce::KeyPress (juce::KeyPress::leftKey)));
    CHECK (s.zone().view_offset > back);
    CHECK (s.window->pressKey (juce::KeyPress (juce::KeyPress::homeKey)));
    CHECK (s.zone().view_offset == 0.0);
    CHECK (s.window->pressKey (juce::KeyPress (juce::KeyPress::downKey)));
    CHECK (s.zone().view_length > zoomed);
}

TEST_CASE ("Holding Space turns a drag into scrolling and a double-click into zooming to the selection", "[sampleeditor][gestures][gui]")
{
    GestureFixture s;
    auto& view = s.view();
    // Half the sample in view from frame 250: half a frame per pixel.
    s.f.processor->changeView (0, 0, 0.25, 0.5);

    // Turns a column of the view into a screen position, which is what xdotool works with.
    auto at = [&] (int x) { return view.localPointToGlobal (juce::Point<int> (x, s.waveRow())); };
    auto moveTo = [&] (int x) { xdotool ({ "mousemove", juce::String (at (x).x), juce::String (at (x).y) }); };
    // Releases Space when the scope is left, also when a REQUIRE inside it fails; otherwise the
    // key would stay down for the tests that follow.
    struct KeyUp { ~KeyUp() { xdotool ({ "keyup", "space" }); } };

    // A click is the gesture that gives the window and the view the keys.
    moveTo (600);
    xdotool ({ "click", "1" });
    // These keys travel through the window system, so the window needs the focus there as well as
    // the view inside the editor.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return view.hasKeyboardFocus (true) && s.f.editor->getPeer()->isFocused(); }));
    // Set after the click, which could have changed the selection. It covers frames 200 to 400 and
    // starts with an empty history.
    s.select (200, 200);
    {
        const KeyUp release;
        xdotool ({ "keydown", "space" });
        REQUIRE (EditorWindowFixture::pumpUntil ([&] { return view.getDragMode() == SampleEditorWaveView::DragMode::hand; }));
        CHECK (view.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

        // Dragged 200 pixels towards the start: the view moves 100 frames on, in one step.
        xdotool ({ "mousedown", "1" });
        moveTo (500);
        moveTo (400);
        xdotool ({ "mouseup", "1" });
        const double spp = view.getSamplesPerPixel();
        // About 0.25 + 0.5 * 200 / 1000 = 0.35. The scale is read from the view, since the exact
        // number of frames per pixel depends on its width.
        const double expected = 0.25 + spp * 200.0 / 1000.0;
        CHECK (EditorWindowFixture::pumpUntil ([&] { return std::abs (s.zone().view_offset - expected) < 1.0e-6; }));
        CHECK (s.zone().view_length == Approx (0.5));
        CHECK (s.start() == Approx (200.0));
        CHECK (s.length() == Approx (200.0));
        CHECK (view.getDragMode() == SampleEditorWaveView::DragMode::hand);
        // One undo brings the view back and empties the history, so the two moves of the drag were
        // a single step. The selection is untouched by the scrolling.
        CHECK (s.undo().undo());
        CHECK (s.zone().view_offset == Approx (0.25));
        CHECK_FALSE (s.undo().canUndo());

        // A double-click zooms to the selection.
        xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" });
        CHECK (EditorWindowFixture::pumpUntil ([&] { return s.zone().view_length < 0.5; }));
        // The selection is 200 frames from frame 200, so offset and length both come to about 0.2.
        CHECK (s.zone().view_offset == Approx (0.2).margin (0.01));
        CHECK (s.zone().view_length == Approx (0.2).margin (0.01));
    }

    // Space up: back to the plain pointer, and a drag selects again.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return view.getDragMode() == SampleEditorWaveView::DragMode::idle; }));
    CHECK (view.getMouseCursor() == juce::MouseCursor());
    // Kept to show that the coming drag no longer scrolls.
    const double offset = s.zone().view_offset;
    s.undo().clearUndoHistory();
    xdotool ({ "mousedown", "1" });
    moveTo (800);
    xdotool ({ "mouseup", "1" });
    // The pointer is still at column 400. With about 0.2 frames per pixel, dragging to 800 selects
    // around 80 frames, clearly different from the 200 selected before.
    CHECK (EditorWindowFixture::pumpUntil ([&] { return std::abs (s.length() - 200.0) > 1.0; }));
    CHECK (s.zone().view_offset == offset);
    CHECK (s.undoAll() == 1);
}
