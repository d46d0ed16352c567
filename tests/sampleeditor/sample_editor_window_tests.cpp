// The sample editor as a whole: its layout at two scales, the zone list and its
// updates, docked and in its own window, across editors that close and reopen.

#include "support/SampleEditorWindowFixture.h"
#include "sampleeditor/SampleEditorWindow.h"
#include "support/ChildProcessCase.h"
#include "widgets/buttons/SimpleTextButton.h"

using namespace guitest;
using namespace sampleeditorfixture;

// Each case builds a fresh editor at its scale, opens the docked form with a stored list width,
// sizes the content by hand and compares the bounds of its parts. The properties area grows with
// the scale (142 * 1.5 = 213) and the list and the view lose that height, while the resizer stays
// 4 pixels wide and the keyboard 40 high.
TEST_CASE ("The content lays out the properties area, the list, the resizer, the view and the hidden keyboard", "[sampleeditor][window][gui]")
{
    // The parts fill the content without gaps: 400 + 4 + 596 = 1000 across, 142 + 458 or 213 + 387
    // = 600 down. The keyboard starts at y 600, just below the bottom edge, which is what hides
    // it. In the last case the stored 1200 exceeds the width of 1000, so the list takes all of it
    // and the resizer and the view shrink to width 0.
    const struct { float scale; int listWidth, width, height; juce::Rectangle<int> panel, list, resizer, view, keyboard; } cases[] = {
        { 1.0f, 400, 1000, 600, { 0, 0, 1000, 142 }, { 0, 142, 400, 458 }, { 400, 142, 4, 458 }, { 404, 142, 596, 458 }, { 0, 600, 1000, 40 } },
        { 1.5f, 400, 1000, 600, { 0, 0, 1000, 213 }, { 0, 213, 400, 387 }, { 400, 213, 4, 387 }, { 404, 213, 596, 387 }, { 0, 600, 1000, 40 } },
        { 1.0f, 1200, 1000, 600, { 0, 0, 1000, 142 }, { 0, 142, 1000, 458 }, { 1000, 142, 0, 458 }, { 1000, 142, 0, 458 }, { 0, 600, 1000, 40 } },
    };

    for (const auto& c : cases)
    {
        INFO ("scale " << c.scale << ", list width " << c.listWidth);
        EditorWindowFixture f ({}, c.scale);
        setUpZone (*f.processor, 1000);
        // The form has to be chosen before opening: getDockedSampleEditor() is null while the
        // editor lives in its own window, and it is dereferenced below without a check.
        f.processor->setEditorInWindow (false);
        f.processor->setEditorListboxWidth (c.listWidth);
        f.editor->openSampleEditor();
        auto& content = *f.editor->getDockedSampleEditor();
        content.setSize (c.width, c.height);
        content.setProgramAndZone (0, 0, false);

        CHECK (content.getPropertiesArea().getBounds() == c.panel);
        CHECK (content.getZoneList().getBounds() == c.list);
        CHECK (content.getListResizer().getBounds() == c.resizer);
        CHECK (content.getWaveView().getBounds() == c.view);
        CHECK (content.getKeyboard().getBounds() == c.keyboard);
        // Rounded up, so a fractional scale never cuts a row short: 30 at scale 1, 45 at scale
        // 1.5.
        CHECK (content.getZoneList().getRowHeight() == (int) std::ceil (30.0f * c.scale));
        // A narrow window never overwrites the width the user chose.
        CHECK (f.processor->getEditorListboxWidth() == c.listWidth);
    }
}

// Two drags in a row, the second starting from the width the first one left. Both grab the resizer
// 2 pixels from its left edge, so the list width asked for is the pointer's x minus 2.
TEST_CASE ("Dragging the list resizer stops at 600 and stores the width", "[sampleeditor][window][gui]")
{
    DockedSampleEditorFixture s (1000, 1, 1200);
    // Dragged through the content, which stays where it is while the resizer moves.
    auto& content = s.content();
    // Released at 902 this asks for a width of 900, which is held at 600; the view then begins
    // after the 4 pixel resizer, at 604.
    s.window->drag (content, { 402, 300 }, { 902, 300 }, juce::ModifierKeys::leftButtonModifier);
    CHECK (s.content().getZoneList().getWidth() == 600);
    CHECK (s.f.processor->getEditorListboxWidth() == 600);
    CHECK (s.content().getWaveView().getX() == 604);

    // The resizer now starts at 600, so 602 grabs it. Released at 252 it gives 252 - 2 = 250,
    // under the limit and therefore stored as it is.
    s.window->drag (content, { 602, 300 }, { 252, 300 }, juce::ModifierKeys::leftButtonModifier);
    CHECK (s.f.processor->getEditorListboxWidth() == 250);
}

// The list may be squeezed by a narrow window, but the stored width must survive that, since it is
// what the list returns to. Each narrowing starts from the full size again, so the cases do not
// build on one another.
TEST_CASE ("A window narrowed and widened again gives the zone list its stored width back", "[sampleeditor][window][gui]")
{
    DockedSampleEditorFixture s (1000);
    auto& list = s.content().getZoneList();
    // A copy of the bounds, so it still holds the first size after the editor has been resized.
    const auto wide = s.f.editor->getBounds();
    REQUIRE (list.getWidth() == DockedSampleEditorFixture::listWidth);

    // As a host resizes the editor's window: narrower than the list, then back.
    for (const int narrow : { 300, 150, 420 })
    {
        INFO ("narrowed to " << narrow);
        s.f.editor->setSize (narrow, wide.getHeight());
        CHECK (list.getWidth() <= narrow);
        s.f.editor->setSize (wide.getWidth(), wide.getHeight());
        CHECK (list.getWidth() == DockedSampleEditorFixture::listWidth);
        CHECK (s.content().getWaveView().getX() == DockedSampleEditorFixture::listWidth + 4);
        // If the squeezed width were stored on the way down, the list would come back too narrow.
        CHECK (s.f.processor->getEditorListboxWidth() == DockedSampleEditorFixture::listWidth);
    }
}

// One running story: each step relies on the zones, the shown zone and the selection left by the
// step before. The row count goes from 1 to 4 by duplicating, to 5 by adding and back to 4 by
// deleting.
TEST_CASE ("Zone list rows read number and name, and follow zones added and removed", "[sampleeditor][zonelist][gui]")
{
    DockedSampleEditorFixture s (1000);
    auto& processor = *s.f.processor;
    auto& list = s.content().getZoneList();
    CHECK (list.getModel()->getNumRows() == 1);

    // Three more zones through the processor's commands.
    for (int i = 0; i < 3; ++i)
        processor.duplicateZone (0, 0);

    CHECK (list.getModel()->getNumRows() == 4);
    s.content().setProgramAndZone (0, 2, false);
    CHECK (list.getSelectedRows().size() == 1);
    CHECK (list.isRowSelected (2));

    // A zone added after the shown one changes neither the shown zone nor the selection.
    processor.getProgramRecord (0)->add_zone();
    // The zone was put straight into the record, not through a processor command, so the editor
    // has to be told. Index 4 is the new last zone of five, behind the shown zone 2.
    processor.notifyZoneAdded (0, 4);
    CHECK (s.content().getZoneIndex() == 2);
    CHECK (list.isRowSelected (2));
    CHECK (list.getModel()->getNumRows() == 5);

    // Removing the shown zone 0 shows zone 0 of the rest.
    processor.setCurrentZone (0);
    // The content must show zone 0 before the deletion, otherwise the case of losing the shown
    // zone would not be reached.
    s.content().setProgramAndZone (0, 0, false);
    processor.deleteZone (0, 0);
    CHECK (s.content().getZoneIndex() == 0);
    // Compares pointers: index 0 alone would also match if the view had kept the deleted zone
    // instead of taking the one that moved up into its place.
    CHECK (s.view().getZone() == processor.getProgramRecord (0)->get_zone (0));

    // Clicking a row shows that zone in the view.
    s.window->click (list, { 40, list.getRowHeight() * 3 + 5 });
    // Three row heights plus 5 pixels lies inside the fourth row, index 3, which is the last of
    // the four zones left.
    CHECK (s.view().getZoneIndex() == 3);

    // A zone chosen by a played note leaves the list selection alone.
    s.content().programOrZoneChanged (0, 1, true);
    CHECK (s.content().getZoneIndex() == 1);
    // The list still marks row 3 from the click while the content shows zone 1, so the selected
    // row and the shown zone may differ after a played note.
    CHECK (list.isRowSelected (3));
}

// Plays a real note through the processor, then checks both the content's sounding state and the
// painted row, first while the note sounds, then after silence, then with another program shown.
TEST_CASE ("A zone row lights while a voice of the shown program plays it", "[sampleeditor][zonelist][gui]")
{
    DockedSampleEditorFixture s (44100);
    auto& processor = *s.f.processor;
    // Widens the zone so that the note below, key 60 at velocity 100, falls within it and starts a
    // voice.
    s.zone().lo_input_range.midi_key = 0;
    s.zone().hi_input_range.midi_key = 119;
    s.zone().hi_input_range.midi_vel = 127;
    auto& list = s.content().getZoneList();
    // With no row selected, the pixels counted below cannot come from a selection highlight.
    list.deselectAllRows();
    // The list and the content get the same two colours, so the pixel count can look for one known
    // colour whichever of them the row takes it from.
    list.setColour (0x90000f8, juce::Colour (0xff102030));
    list.setColour (0x90000f9, juce::Colour (0xffff8000));
    s.content().setColour (0x90000f8, juce::Colour (0xff102030));
    s.content().setColour (0x90000f9, juce::Colour (0xffff8000));

    processor.setRateAndBufferSizeDetails (44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);

    // Called by hand so that the check does not depend on when the timer would next fire; the
    // sounding state is read right after it.
    s.content().timerCallback();
    CHECK (s.content().isZoneSounding (0));
    CHECK (countPixels (paint (list), { 0, 0, 200, list.getRowHeight() }, juce::Colour (0xffff8000), 60) > 20);

    processor.allSoundOff();
    // The buffer may still hold the note-on, which would start the note again in the next block.
    midi.clear();
    processor.processBlock (buffer, midi);
    processor.processBlock (buffer, midi);
    s.content().timerCallback();
    CHECK_FALSE (s.content().isZoneSounding (0));
    CHECK (countPixels (paint (list), { 0, 0, 200, list.getRowHeight() }, juce::Colour (0xffff8000), 60) == 0);

    // Shown another program, the same zone index does not light.
    processor.getProgramRecord (1)->add_zone();
    // The voice starts while program 0 is still shown, and the content changes to program 1
    // afterwards. Zone 0 of program 1 shares the index of the playing zone, so the program must be
    // compared as well as the index.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    s.content().setProgramAndZone (1, 0, false);
    s.content().timerCallback();
    CHECK_FALSE (s.content().isZoneSounding (0));
    processor.releaseResources();
}

// The third and fourth numbers of the stored state are the width and height the editor takes when
// docked. Closing writes the current docked size back to the state and restores the editor's own
// 1330 by 660.
TEST_CASE ("Docked, the editor takes the stored size and gives its own back on closing", "[sampleeditor][docking][gui]")
{
    EditorWindowFixture f;
    setUpZone (*f.processor, 1000);
    f.processor->setEditorInWindow (false);
    f.processor->setEditorWindowState ("0 0 900 500");
    f.editor->openSampleEditor();

    REQUIRE (f.editor->isSampleEditorDocked());
    CHECK (f.editor->getWidth() == 900);
    CHECK (f.editor->getHeight() == 500);
    CHECK_FALSE (f.page().isVisible());
    CHECK (f.editor->getDockedMenuBar()->getBounds() == juce::Rectangle<int> (0, 0, 900, 30));
    // Below the 30 pixel menu bar the content leaves 4 pixels free at the right and at the bottom:
    // 900 - 4 = 896 and 500 - 30 - 4 = 466.
    CHECK (f.editor->getDockedSampleEditor()->getBounds() == juce::Rectangle<int> (0, 30, 896, 466));
    CHECK (f.editor->getDockedCloseButton()->getBounds() == juce::Rectangle<int> (900 - 32 - 4, 2, 32, 26));
    CHECK (f.processor->getGuiScale() == 1.0f);
    CHECK (f.control<SimpleTextButton> ("sampleEditorButton").getToggleState());

    DesktopWindow window (*f.editor);
    // Resized while docked, so the state stored on closing can be told from the one it was opened
    // with.
    f.editor->setSize (1000, 550);
    window.click (*f.editor->getDockedCloseButton(), { 10, 10 });

    CHECK_FALSE (f.editor->isSampleEditorOpen());
    CHECK (f.editor->getWidth() == 1330);
    CHECK (f.editor->getHeight() == 660);
    CHECK (f.page().isVisible());
    CHECK (f.processor->getEditorWindowState() == "0 0 1000 550");
    CHECK_FALSE (f.control<SimpleTextButton> ("sampleEditorButton").getToggleState());

    // A state that is not four numbers keeps the editor's size.
    for (auto state : { "", "fs 0 0 900 500", "0 0 -5 300" })
    {
        INFO ("state '" << state << "'");
        f.processor->setEditorWindowState (state);
        f.editor->openSampleEditor();
        // Opening leaves the editor at its own width for an empty state, for one with a fifth,
        // non-numeric entry in front and for one with a negative width.
        CHECK (f.editor->getWidth() == 1330);
        f.editor->closeSampleEditor();
    }
}

TEST_CASE ("In its own window the sample editor is titled by program and zone and keeps its place", "[sampleeditor][docking][gui]")
{
    EditorWindowFixture f;
    setUpZone (*f.processor, 1000);
    f.processor->getProgramRecord (0)->set_name ("Piano");
    f.processor->setEditorInWindow (true);
    f.editor->openSampleEditor();

    auto* window = f.editor->getSampleEditorWindow();
    REQUIRE (window != nullptr);
    CHECK (window->isOnDesktop());
    // The title counts programs and zones from 1 with three digits, so index 0 reads 001.
    CHECK (window->getName() == "Zorna - Program 001 Piano - Zone 001 Take");
    // No state has been stored yet, so the window opens at 1330 by 660, the same size as the
    // editor itself.
    CHECK (window->getWidth() == 1330);
    CHECK (window->getHeight() == 660);
    CHECK (f.editor->getDockedSampleEditor() == nullptr);

    window->setBounds (120, 80, 900, 520);
    // Read back from the window, which may settle on other bounds than those asked for, and before
    // closing, since the window is gone afterwards.
    const auto bounds = window->getBounds();
    f.editor->closeSampleEditor();
    CHECK (f.editor->getSampleEditorWindow() == nullptr);
    CHECK (f.processor->getEditorWindowState().isNotEmpty());

    f.editor->openSampleEditor();
    // Fetched anew: the earlier pointer belongs to the window that was closed.
    REQUIRE (f.editor->getSampleEditorWindow() != nullptr);
    CHECK (f.editor->getSampleEditorWindow()->getBounds() == bounds);

    // An empty program: the title says so.
    f.processor->getProgramRecord (0)->clear();
    f.processor->getProgramRecord (0)->set_name ("Empty");
    // Setting the program and zone brings the title up to date after the record was changed
    // directly.
    f.editor->getSampleEditorWindow()->getContent().setProgramAndZone (0, 0, false);
    CHECK (f.editor->getSampleEditorWindow()->getName() == "Zorna - Program 001 Empty - No Zones ");
}

// The processor outlives its editors and carries both the open state and the chosen form from one
// to the next. Closing the host's editor leaves the open state set; closing the sample editor
// itself clears it.
TEST_CASE ("Closing the host's editor with the sample editor open reopens it with the next editor", "[sampleeditor][docking][gui]")
{
    for (bool inWindow : { true, false })
    {
        INFO ((inWindow ? "in a window" : "docked"));
        EditorWindowFixture f;
        setUpZone (*f.processor, 1000);
        f.processor->setEditorInWindow (inWindow);
        f.editor->openSampleEditor();
        REQUIRE (f.editor->isSampleEditorOpen());
        {
            DesktopWindow window (*f.editor);
            // The condition never holds, so the message loop turns for the whole limit and pending
            // layout and window events are handled before resizes are counted.
            EditorWindowFixture::pumpUntil ([] { return false; }, 5000);
        }

        // The closing editor resizes nothing: hosts hear no request from it.
        struct Resizes : juce::ComponentListener
        {
            int count = 0;
            // Moves are ignored; a change of size is what a host would take as a request.
            void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { count += wasResized ? 1 : 0; }
        } resizes;
        f.editor->addComponentListener (&resizes);
        f.closeEditor();
        CHECK (resizes.count == 0);
        CHECK (f.processor->isEditorOpened());

        f.openEditor();
        CHECK (f.editor->isSampleEditorOpen());
        CHECK ((f.editor->getSampleEditorWindow() != nullptr) == inWindow);
        CHECK (f.editor->isSampleEditorDocked() == ! inWindow);

        // Toggled, the next editor opens it in the other form.
        f.processor->setEditorInWindow (! inWindow);
        // Changing the form does not need the open sample editor to be closed by hand: the next
        // editor reads the new setting when it reopens it.
        f.closeEditor();
        f.openEditor();
        CHECK ((f.editor->getSampleEditorWindow() != nullptr) == ! inWindow);
        // Closed explicitly this time, before the host's editor goes, so nothing is left to
        // reopen.
        f.editor->closeSampleEditor();
        f.closeEditor();
        CHECK_FALSE (f.processor->isEditorOpened());
    }
}

TEST_CASE ("The performance page's EDIT button opens and closes the sample editor", "[sampleeditor][docking][gui]")
{
    EditorWindowFixture f;
    // The window form is needed here: docked, the page is hidden and its button could not be
    // clicked a second time.
    f.processor->setEditorInWindow (true);
    DesktopWindow window (*f.editor);
    auto& button = f.control<SimpleTextButton> ("sampleEditorButton");
    window.click (button, { 10, 10 });
    CHECK (f.editor->getSampleEditorWindow() != nullptr);
    CHECK (button.getToggleState());
    // The window stays on top of the editor: moved off the button, the button can be clicked.
    f.editor->getSampleEditorWindow()->setBounds (f.editor->getScreenX(), f.editor->getScreenBounds().getBottom() + 10, 400, 300);
    window.click (button, { 10, 10 });
    CHECK_FALSE (f.editor->isSampleEditorOpen());
    CHECK_FALSE (button.getToggleState());
}

// Opens the sample editor with oversized, extreme and undersized stored states in both forms.
// Whatever was stored, the result must be at least 400 by 300 and fit the display's usable area.
TEST_CASE ("A stored sample editor size beyond the display comes back inside it docked or in its window", "[sampleeditor][docking][gui]")
{
    // Before the sizes were clamped, the largest one never finished its layout.
    if (childcase::ranInChild())
        return;

    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    REQUIRE (display != nullptr);
    const auto area = display->userArea;

    for (bool inWindow : { false, true })
    {
        // 2147483647 is the largest int, so adding even 1 to it in a bounds calculation would
        // overflow. The third state also pairs a far-off position with a height of 100, below the
        // smallest allowed.
        for (auto state : { "0 0 5000 3000", "0 0 2147483647 2147483647", "-2147483647 90000 2147483647 100", "fs 0 0 5000 3000" })
        {
            INFO ((inWindow ? "in a window, " : "docked, ") << "stored '" << state << "'");
            EditorWindowFixture f;
            setUpZone (*f.processor, 1000);
            f.processor->setEditorInWindow (inWindow);
            f.processor->setEditorWindowState (state);
            DesktopWindow window (*f.editor);

            // Opened as the user opens it: the page's EDIT, clicked on the display.
            auto& button = f.control<SimpleTextButton> ("sampleEditorButton");
            const auto at = button.localPointToGlobal (button.getLocalBounds().getCentre());
            xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) });
            xdotool ({ "click", "1" });
            // The click comes in as a real event, so the message loop has to turn before the
            // sample editor can be open.
            REQUIRE (EditorWindowFixture::pumpUntil ([&] { return f.editor->isSampleEditorOpen(); }));

            juce::Component* shown = f.editor.get();

            if (inWindow)
                shown = f.editor->getSampleEditorWindow();
            else if (juce::String (state).startsWith ("fs"))
                continue;   // not a docked size: the editor keeps its own

            REQUIRE (shown != nullptr);
            CHECK (shown->getWidth() >= 400);
            CHECK (shown->getHeight() >= 300);
            CHECK (shown->getWidth() <= area.getWidth());
            CHECK (shown->getHeight() <= area.getHeight());

            // A window of its own must also lie inside the area. The docked form has no position
            // of its own to check, so its content's width is compared instead.
            if (inWindow)
                CHECK (area.contains (shown->getBounds()));
            else
                CHECK (f.editor->getDockedSampleEditor()->getWidth() < area.getWidth());
        }
    }
}
