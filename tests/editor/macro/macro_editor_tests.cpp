// The macro editor in the real editor window: opening and closing it from the
// performance page, its layout, adding, removing and editing links through its
// table cells, the duplicate marks, the macro's name (also typed into a host's
// window), what reaches the engine and the saved program, and links changing while
// the macro is automated and notes play.

#include "support/BackgroundWorkFixture.h"
#include "support/EditorWindowFixture.h"
#include "support/TestHost.h"
#include "support/WindowManager.h"
#include "support/XWindowState.h"
#include "bench/HostStateFormat.h"
#include "files/ZipArchiveReader.h"
#include "editor/macro/MacroEditorComponent.h"
#include "editor/macro/MacroTableCells.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/buttons/VectorTextLabel.h"
#include "widgets/components/ResizableAngleComponent.h"

#include <thread>

using namespace guitest;

namespace
{
    // Brings the window to the state the macro tests start from: named zones in the current
    // program, and the lower section set to index 2. The tests reach the macro editor through
    // open() and its table cells through cell(), and compare what they see with the macros that
    // program() gives.
    struct MacroFixture : EditorWindowFixture
    {
        explicit MacroFixture (int zones = 3)
        {
            if (zones > 0)
                addSoundingZones (zones);

            // Names count from 1 while indices count from 0, so the zone at index 1 is "Zone 2".
            // The zone cell's texts are checked against these names.
            for (int i = 0; i < zones; ++i)
                program().get_zone (i)->set_name ("Zone " + juce::String (i + 1));

            // The index goes to the processor first; the page call after it takes no index, so the
            // order matters.
            processor->setLowerSectionIndex (2);
            page().updateLowerSection (false);
        }

        // Looked up anew at each call, so after a program change it refers to the program that is
        // current then.
        Program& program() const { return *processor->getCurrentProgramRecord(); }

        // Takes the index from 0, so open (0) is the macro behind "macroEditButton1". The page
        // holds the editor: the returned reference is good until it is closed.
        MacroEditorComponent& open (int macro) const
        {
            page().openMacroEditor (macro);
            REQUIRE (page().getMacroEditor() != nullptr);
            return *page().getMacroEditor();
        }

        // Finds a cell by column id and zero-based row. Here column 2 holds the zone, 3 the
        // parameter and 4 the minimum. The cast gives null both for a missing cell and for one of
        // another class, and REQUIRE then ends the test before the dereference.
        template <class Cell>
        Cell& cell (MacroEditorComponent& m, int column, int row) const
        {
            auto* c = dynamic_cast<Cell*> (m.getTable().getCellComponent (column, row));
            INFO ("column " << column << " row " << row);
            REQUIRE (c != nullptr);
            return *c;
        }

        /** The colour the "Id" column paints a row's number in. */
        static bool idIsRed (MacroEditorComponent& m, int row)
        {
            // Paints column 1 as an unselected row on white, without going through the window. A
            // single pixel close enough to pure red counts as a marked row.
            auto image = paintWith (50, 30, juce::Colours::white, [&] (juce::Graphics& g) { m.paintCell (g, row, 1, 50, 30, false); });
            return countPixels (image, image.getBounds(), juce::Colour (0xFFFF0000), 40) > 0;
        }
    };
}

TEST_CASE ("A macro's EDIT opens the editor below it over an overlay, the overlay or the cross closes it", "[editor][macro]")
{
    MacroFixture f;
    DesktopWindow window (*f.editor);
    auto& edit = f.control<SimpleTextButton> ("macroEditButton3");

    window.click (edit, { 20, 10 });
    REQUIRE (f.page().isMacroEditorShowing());
    auto& m = *f.page().getMacroEditor();
    // The buttons' IDs count from 1 and the macro index from 0: "macroEditButton3" gives index 2
    // and the name "Macro 3".
    CHECK (m.getMacroIndex() == 2);
    CHECK (m.getNameField().getText() == "Macro 3");
    CHECK (edit.getToggleState());
    CHECK_FALSE (f.editor->getResizeCorner()->isEnabled());
    CHECK (m.getY() >= edit.getBottom());                       // below its button
    // The arrow tip is in the macro editor's own coordinates, so the editor's x is added before
    // comparing with the button's centre, which is in its parent's coordinates.
    CHECK (m.getArrowTip().x + m.getX() == edit.getBounds().getCentreX());

    auto* overlay = f.page().findChildWithID ("macroOverlay");
    REQUIRE (overlay != nullptr);
    // A point of the overlay beside the macro editor. After this click neither m nor overlay may
    // be used, as the page no longer has either component.
    window.click (*overlay, { 5, 640 });
    CHECK (f.page().getMacroEditor() == nullptr);
    CHECK (f.page().findChildWithID ("macroOverlay") == nullptr);
    CHECK_FALSE (edit.getToggleState());
    CHECK (f.editor->getResizeCorner()->isEnabled());

    window.click (f.control ("macroEditButton1"), { 20, 10 });
    REQUIRE (f.page().getMacroEditor() != nullptr);
    window.click (f.page().getMacroEditor()->getCloseButton(), { 10, 10 });
    CHECK (f.page().getMacroEditor() == nullptr);

    // Closing the window with the macro editor open.
    f.open (4).addLink();
    // The link just added gives the table a row, so the window is closed with a filled table. From
    // here on the test asks the processor, not the editor.
    f.closeEditor();
    CHECK (f.processor->getActiveEditor() == nullptr);
}

TEST_CASE ("The macro editor lays out its name field, buttons and table from its size", "[editor][macro]")
{
    MacroFixture f;
    auto& m = f.open (0);
    // With a margin of 20 and gaps of 10, the row fills from the right: the cross ends at 1030 -
    // 20 = 1010, Remove at 975 - 10 = 965, Add at 885 - 10 = 875, and the name field takes what is
    // left, 795 - 10 - 20 = 765. The table starts at 20 + 32 + 10 = 62 and gets 430 - 62 - 20 =
    // 348 in height.
    m.setBounds (0, 0, 1030, 430);

    CHECK (m.getCloseButton().getBounds() == juce::Rectangle<int> (975, 20, 35, 32));
    CHECK (m.getRemoveButton().getBounds() == juce::Rectangle<int> (885, 20, 80, 32));
    CHECK (m.getAddButton().getBounds() == juce::Rectangle<int> (795, 20, 80, 32));
    CHECK (m.getNameField().getBounds() == juce::Rectangle<int> (20, 20, 765, 32));
    CHECK (m.getTable().getBounds() == juce::Rectangle<int> (20, 62, 990, 348));
}

TEST_CASE ("Adding, removing and editing links, with duplicates marked over all macros", "[editor][macro]")
{
    MacroFixture f;
    DesktopWindow window (*f.editor);
    auto& m = f.open (0);
    auto& macro = f.program().macros[0];

    SECTION ("two new links to all zones and Loop Mode are both red until one gets another parameter")
    {
        window.click (m.getAddButton(), { 10, 10 });
        window.click (m.getAddButton(), { 10, 10 });
        REQUIRE (macro.get_num_links() == 2);
        // A zone index of -1 stands for all zones. Both new links therefore have the same target,
        // zone -1 with parameter 0, which is why both rows are red below.
        CHECK (macro.get_link (1)->zone_index == -1);
        CHECK (macro.get_link (1)->parameter_index == 0);
        CHECK (macro.get_link (1)->min_value == 0.0f);
        CHECK (macro.get_link (1)->max_value == 1.0f);
        CHECK (f.cell<ZoneSelectorCustomComponent> (m, 2, 1).getComboBox().getText() == "All zones");
        CHECK (f.cell<ParameterSelectorCustomComponent> (m, 3, 1).getComboBox().getText() == "000 - Loop Mode");
        CHECK (MacroFixture::idIsRed (m, 0));
        CHECK (MacroFixture::idIsRed (m, 1));

        // Combo box ids are the slot plus 1, since JUCE keeps id 0 for "nothing selected". The
        // number in the shown text, 014, is not the slot index. The synchronous notification runs
        // the listener before the call returns, so the link can be checked at once.
        f.cell<ParameterSelectorCustomComponent> (m, 3, 0).getComboBox().setSelectedId (17, juce::sendNotificationSync);   // slot 16
        CHECK (macro.get_link (0)->parameter_index == 16);
        CHECK (f.cell<ParameterSelectorCustomComponent> (m, 3, 0).getComboBox().getText() == "014 - Flt1 Type");
        CHECK_FALSE (MacroFixture::idIsRed (m, 0));
        CHECK_FALSE (MacroFixture::idIsRed (m, 1));
    }

    SECTION ("the zone cell offers the program's zones and stores the chosen one")
    {
        m.addLink();
        auto& zones = f.cell<ZoneSelectorCustomComponent> (m, 2, 0).getComboBox();
        // "All zones" comes first and then the fixture's three zones, which makes four items.
        REQUIRE (zones.getNumItems() == 4);
        CHECK (zones.getItemText (0) == "All zones");
        CHECK (zones.getItemText (2) == "002 - Zone 2");
        // A zone's id is its index plus 1, so id 2 stores index 1; allZonesId is the one that
        // stores -1.
        zones.setSelectedId (2, juce::sendNotificationSync);
        CHECK (macro.get_link (0)->zone_index == 1);
        zones.setSelectedId (ZoneSelectorCustomComponent::allZonesId, juce::sendNotificationSync);
        CHECK (macro.get_link (0)->zone_index == -1);
    }

    SECTION ("conflict cases")
    {
        // The first link is put in macro 1, the second in macro 1 or macro 2. Both drive parameter
        // 19, so the two zones alone decide whether they conflict.
        struct Case
        {
            int zoneA, zoneB;
            bool otherMacro, conflict;
        };

        const Case cases[] = {
            { 2, -1, false, true },    // one zone and all zones
            { 1, 1, true, true },      // the same zone in another macro
            { 0, 2, false, false },    // two different zones
            { 0, 2, true, false },
        };

        for (const auto& c : cases)
        {
            INFO ("zones " << c.zoneA << ", " << c.zoneB << (c.otherMacro ? " in macro 2" : ""));
            // Duplicates are looked for over all macros, so a link left from the case before could
            // colour a row in this one.
            for (auto& mm : f.program().macros)
                mm.set_num_links (0);

            auto& a = macro.add_link();
            a.zone_index = c.zoneA;
            a.parameter_index = 19;
            // The first link is filled in before this one is added and not touched afterwards, so
            // the test does not rely on that reference staying valid when the same macro gets a
            // second link.
            auto& b = f.program().macros[c.otherMacro ? 1 : 0].add_link();
            b.zone_index = c.zoneB;
            b.parameter_index = 19;

            // The links were written straight into the program, past the editor, so the editor is
            // pointed at the macro again before its row is painted.
            m.setMacroIndex (0);
            CHECK (MacroFixture::idIsRed (m, 0) == c.conflict);

            m.setMacroIndex (c.otherMacro ? 1 : 0);
            // The second link is row 0 when it is alone in macro 2, and row 1 when it follows the
            // first link in macro 1.
            CHECK (MacroFixture::idIsRed (m, c.otherMacro ? 0 : 1) == c.conflict);
        }
    }

    SECTION ("with rows 2 and 4 selected, Remove removes row 2 only")
    {
        for (int i = 0; i < 4; ++i)
            m.addLink();

        // Distinct parameters serve as labels for the rows: with 100 to 103 in place, taking out
        // row index 1 must leave 100, 102, 103.
        for (int i = 0; i < 4; ++i)
            macro.get_link (i)->parameter_index = 100 + i;

        m.getTable().selectRow (1);
        // The last argument keeps the earlier selection, so row indices 1 and 3 are selected
        // together. With its default, row 1 would be deselected first.
        m.getTable().selectRow (3, false, false);
        window.click (m.getRemoveButton(), { 10, 10 });
        REQUIRE (macro.get_num_links() == 3);
        CHECK (macro.get_link (0)->parameter_index == 100);
        CHECK (macro.get_link (1)->parameter_index == 102);
        CHECK (macro.get_link (2)->parameter_index == 103);

        // With nothing selected, Remove must leave the three links as they are.
        m.getTable().deselectAllRows();
        window.click (m.getRemoveButton(), { 10, 10 });
        CHECK (macro.get_num_links() == 3);
    }

    SECTION ("a zone deleted while the editor is open is no longer offered and cannot be stored")
    {
        m.addLink();
        // Deletes the last of three zones, leaving indices 0 and 1. The zone cell then has three
        // items: "All zones" and two zones.
        f.processor->deleteZone (f.processor->getCurrentProgram(), 2);
        REQUIRE (f.program().get_num_zones() == 2);
        CHECK (f.cell<ZoneSelectorCustomComponent> (m, 2, 0).getComboBox().getNumItems() == 3);

        // Index 2 is now one past the end, so the call must leave the link at -1. Index 1, the
        // last one left, is still accepted.
        m.setLinkZoneIndex (0, 2);
        CHECK (macro.get_link (0)->zone_index == -1);
        m.setLinkZoneIndex (0, 1);
        CHECK (macro.get_link (0)->zone_index == 1);
    }

    SECTION ("min and max bars show and parse the parameter's text; a Reserved slot shows the number")
    {
        m.addLink();
        m.setLinkParameterIndex (0, 19);   // filter 1 cutoff
        const auto text = m.getLinkValueText (0, 0.25f);
        // The expected text comes from a scratch zone set to the same value. It is static because
        // the lambda returns its address, which has to stay valid after the lambda ends.
        CHECK (text == Zorna::getZoneParameterText ([&] { static Zone z; z.init(); Zorna::setZoneParameterValue (z, 19, 0.25f); return &z; }(), 19));
        // Text to value and back is compared with a margin, because the text may carry fewer
        // digits than the value. Text that cannot be parsed gives back the present minimum, so a
        // mistyped entry changes nothing.
        CHECK (m.getLinkMinValueFromText (0, text) == Approx (0.25).margin (0.001));
        CHECK (m.getLinkMinValueFromText (0, "no number here") == m.getLinkMinValue (0));

        auto& minBar = f.cell<MinSliderCustomComponent> (m, 4, 0).getSlider();
        minBar.setValue (0.5, juce::sendNotificationSync);
        CHECK (macro.get_link (0)->min_value == 0.5f);

        m.setLinkParameterIndex (0, 14);   // a Reserved slot
        CHECK (m.getLinkValueText (0, 0.0f) == "0.0000");
    }
}

TEST_CASE ("Renaming a macro keeps whole characters within 63 bytes and tells the page and the host", "[editor][macro]")
{
    MacroFixture f;
    auto& m = f.open (0);

    // Stands in for a host and counts the change messages that say parameter information changed;
    // others add 0.
    struct Names : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { infoChanges += d.parameterInfoChanged ? 1 : 0; }
        int infoChanges = 0;
    } host;

    // The listener is a local that is destroyed before the fixture, so it has to be removed from
    // the processor before the test ends.
    f.processor->addListener (&host);

    // 62 ASCII bytes and then two-byte characters: the cut must not split one.
    const auto name = juce::String::repeatedString ("a", 62) + juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
    // The first two-byte character would end at byte 64, one over the limit of 63. It is dropped
    // whole, which leaves 62 bytes rather than 63 with half a character.
    const auto expected = juce::String::repeatedString ("a", 62);
    m.getNameField().setText (name, true);
    CHECK (EditorWindowFixture::pumpUntil ([&] { return f.program().macros[0].get_name() == expected; }));
    // The host hears of the new name at the next turn of the message loop.
    CHECK (EditorWindowFixture::pumpUntil ([&] { return host.infoChanges > 0; }));

    const auto stored = f.program().macros[0].get_name();
    // sizeInBytes() counts the terminating zero, hence the 1 taken off.
    CHECK (stored.toUTF8().sizeInBytes() - 1 <= 63);
    // Just the stored name is shortened; the field keeps the text as entered. The page's label and
    // the host's parameter name show the stored form.
    CHECK (m.getNameField().getText() == name);
    CHECK (f.control<VectorTextLabel> ("macroLabel1").getButtonText() == stored);
    // Parameter 8 is the first macro's, the same one the later tests move to drive macro index 0.
    CHECK (f.processor->getParameters()[8]->getName (100) == stored);
    f.processor->removeListener (&host);
}

TEST_CASE ("Links made in the editor drive the engine and reload whole from the saved program", "[editor][macro]")
{
    MacroFixture f (2);
    auto& m = f.open (0);
    m.addLink();
    m.setLinkZoneIndex (0, 1);
    m.setLinkParameterIndex (0, 19);
    m.setLinkMinValue (0, 0.2f);
    m.setLinkMaxValue (0, 0.6f);

    f.processor->setParameter (8, 0.5f);
    // Halfway through the link's range: 0.2 + 0.5 * (0.6 - 0.2) = 0.4. The link names zone index
    // 1, so zone 0 must not take that value.
    CHECK (Zorna::getZoneParameterValue (*f.program().get_zone (1), 19) == Approx (0.4).margin (0.001));
    CHECK (Zorna::getZoneParameterValue (*f.program().get_zone (0), 19) != Approx (0.4).margin (0.001));

    // Add stops at what a program file holds; the program reloads whole.
    auto& macro = f.program().macros[1];
    // One below the limit, so that the next addLink() fills the last place and returns true, and
    // the one after it returns false and leaves the count alone.
    macro.set_num_links (Macro::maxLinks - 1);
    m.setMacroIndex (1);
    CHECK (m.addLink());
    CHECK_FALSE (m.addLink());
    CHECK (macro.get_num_links() == Macro::maxLinks);

    const auto file = f.data.getDataFolder().getChildFile ("links.mqr");
    REQUIRE (waitfor::saveProgramFile (*f.processor, f.processor->getCurrentProgram(), file, true).isEmpty());
    // Loaded into slot 9 instead of over the current program, so the checks below read what came
    // out of the file and not what was still in memory.
    REQUIRE (waitfor::loadProgramFile (*f.processor, 9, file).isEmpty());

    auto& loaded = *f.processor->getProgramRecord (9);
    CHECK (loaded.macros[1].get_num_links() == Macro::maxLinks);
    REQUIRE (loaded.macros[0].get_num_links() == 1);
    CHECK (loaded.macros[0].get_link (0)->zone_index == 1);
    CHECK (loaded.macros[0].get_link (0)->parameter_index == 19);
    CHECK (loaded.macros[0].get_link (0)->min_value == Approx (0.2f));
    CHECK (loaded.macros[0].get_link (0)->max_value == Approx (0.6f));
}

TEST_CASE ("Adding and removing links while notes play and the macro is automated is safe", "[editor][macro][threads]")
{
    MacroFixture f (2);
    f.processor->setRateAndBufferSizeDetails (44100.0, 256);
    // Done before the audio thread starts, with the same 256 samples its buffer holds.
    f.processor->prepareToPlay (44100.0, 256);
    auto& m = f.open (0);

    // Clearing the flag ends both threads. The counters show afterwards that each thread really
    // ran beside the edits.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, sets { 0 };

    // The host's audio thread, as its wrapper renders: under the callback lock,
    // silent while processing is suspended, the macro moved by MIDI-mapped automation.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (f.processor->getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;

        for (int n = 0; running.load(); ++n)
        {
            midi.clear();
            // Starts one note per block, running through 40 to 79. The cast picks JUCE's overload
            // with a velocity of 0 to 127 instead of the one taking a float.
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n % 40, (juce::uint8) 100), 0);

            // Blocks 7, 15, 23 and so on release the notes at sample 20, so links change while
            // notes are both starting and ending.
            if (n % 8 == 7)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 20);

            f.processor->setParameter (8, (float) (n % 100) / 100.0f);
            {
                // The lock ends with the inner braces, before the yield; held across it, it would
                // keep the other threads waiting.
                const juce::ScopedLock sl (f.processor->getCallbackLock());

                if (! f.processor->isSuspended())
                    f.processor->processBlock (buffer, midi);
            }

            ++blocks;
            std::this_thread::yield();   // a host's thread lets others take the lock between blocks
        }
    });

    // A host that sends automation from a thread of its own, outside the render lock.
    std::thread automation ([&]
    {
        for (int n = 0; running.load(); ++n, ++sets)
        {
            f.processor->getParameters()[8]->setValueNotifyingHost ((float) (n % 50) / 50.0f);
            std::this_thread::yield();
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        // Two links are added and the first is removed, a net gain of one per round. The last
        // round briefly reaches 199 + 2 = 201, so the count of 200 checked below needs
        // Macro::maxLinks to be at least 201.
        m.addLink();
        // The new link is the last row. Its parameter runs from 19 to 23, so the audio thread
        // meets links whose target is changing.
        m.setLinkParameterIndex (m.getNumRows() - 1, 19 + round % 5);
        m.addLink();
        m.getTable().selectRow (0);
        m.removeSelectedLink();
        // Called by hand, because this loop does not return to the message loop between rounds.
        f.page().pollChanges();
    }

    // Both threads must have ended before the links are read, before the resources are released
    // and before the locals they capture go out of scope. A std::thread destroyed while still
    // joinable terminates the process.
    running.store (false);
    audio.join();
    automation.join();

    CHECK (blocks.load() > 0);
    CHECK (sets.load() > 0);
    CHECK (f.program().macros[0].get_num_links() == 200);
    f.processor->releaseResources();
}

TEST_CASE ("Ctrl+Shift+Right to the next program closes the macro editor of the program before", "[editor][macro][keys]")
{
    MacroFixture f;
    DesktopWindow window (*f.editor);
    auto& edit = f.control<SimpleTextButton> ("macroEditButton2");

    // The click that opens it is the gesture that gives the window the keys.
    const auto at = edit.localPointToGlobal (edit.getLocalBounds().getCentre());
    // xdotool moves the display's pointer, so it needs screen coordinates. Its events come back
    // through the X server, which is why each result is waited for by pumping.
    xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) });
    xdotool ({ "click", "1" });
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return f.page().isMacroEditorShowing(); }));
    // The keys sent below go to the focused window, so sending them earlier could lose them.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return f.editor->getPeer()->isFocused(); }));
    REQUIRE (f.page().getMacroEditor()->getProgramIndex() == 0);

    xdotool ({ "key", "ctrl+shift+Right" });
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return f.processor->getCurrentProgram() == 1; }));
    // The processor changes program before the page is known to have followed. Waiting for the
    // selector to show "002", the program at index 1, makes sure the page has caught up before its
    // state is checked.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return f.control<SelectorComponent> ("programSelector").getText().startsWith ("002"); }));

    CHECK (f.page().getMacroEditor() == nullptr);
    CHECK (f.page().findChildWithID ("macroOverlay") == nullptr);
    CHECK_FALSE (edit.getToggleState());
    CHECK (f.editor->getResizeCorner()->isEnabled());
}

namespace
{
    /** Another X client's top-level window, as a VST host's plug-in window, at a
        place of the screen; the editor is embedded in it as a child window. */
    struct ForeignHostWindow
    {
        // Starts the helper with the window's x, y, width and height, then blocks until it has
        // printed a whole line or ended. If it ends early the line lacks "ready " and REQUIRE
        // fails the test.
        ForeignHostWindow (juce::Rectangle<int> area)
        {
            REQUIRE (process.start (juce::StringArray { ZORNA_TEST_EMBEDDING_HOST, juce::String (area.getX()), juce::String (area.getY()),
                                                        juce::String (area.getWidth()), juce::String (area.getHeight()) }));
            juce::String line;

            // "ready WINDOW" once it is mapped.
            while (! line.containsChar ('\n') && process.isRunning())
            {
                char c = 0;

                // Read byte by byte, so that reading stops at the line's end; asking for more
                // could block on output that does not come.
                if (process.readProcessOutput (&c, 1) == 1)
                    line += juce::String::charToString ((juce::juce_wchar) (juce::uint8) c);
            }

            INFO (line);
            REQUIRE (line.startsWith ("ready "));
            window = (unsigned long) line.fromFirstOccurrenceOf (" ", false, false).trim().getLargeIntValue();
            // getLargeIntValue() gives 0 for text without a number, so this also catches an
            // unreadable window id.
            REQUIRE (window != 0);
        }

        ~ForeignHostWindow() { process.kill(); }

        juce::ChildProcess process;
        unsigned long window = 0;
    };

    // Clicks with the display's real pointer, so the event takes the whole way through the X
    // server. Callers have to pump until its effect shows.
    void clickOnDisplay (juce::Component& c)
    {
        const auto at = c.localPointToGlobal (c.getLocalBounds().getCentre());
        xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) });
        xdotool ({ "click", "1" });
    }
}

TEST_CASE ("The macro editor's name field takes the keys typed into an editor embedded in another program's window", "[editor][macro][keys][embedded]")
{
    WindowManager wm;

    if (! wm.isRunning())
    {
        WARN ("openbox is not installed: the embedded editor is not tried");
        return;
    }

    MacroFixture f;
    ForeignHostWindow host ({ 40, 40, f.editor->getWidth(), f.editor->getHeight() });

    // Embedded as hosts embed it: a child of the host's window.
    f.editor->setTopLeftPosition (0, 0);
    // The X window id is passed as JUCE's native parent handle, which is a void pointer, hence the
    // cast through an integer of pointer size.
    f.editor->addToDesktop (0, (void*) (juce::pointer_sized_uint) host.window);
    f.editor->setVisible (true);
    const auto handle = xWindowOf (*f.editor->getPeer());
    REQUIRE (EditorWindowFixture::pumpUntil ([handle] { return xwindowstate::isViewable (handle); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);   // the window's own map events

    // The pointer is placed through the editor's own window: where the window
    // manager put the host's window is the server's business.
    auto clickInEditor = [&] (juce::Component& c)
    {
        const auto at = f.editor->getLocalPoint (&c, c.getLocalBounds().getCentre());
        // With --window the coordinates count from the editor's own window, so a point in the
        // editor's local coordinates can be used as it is.
        xdotool ({ "mousemove", "--window", juce::String ((juce::int64) handle), juce::String (at.x), juce::String (at.y) });
        xdotool ({ "click", "1" });
    };

    clickInEditor (f.control ("macroEditButton1"));
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return f.page().isMacroEditorShowing(); }));
    auto& name = f.page().getMacroEditor()->getNameField();

    // The user clicks into the field, selects its text and types a new name.
    clickInEditor (name);
    CHECK (EditorWindowFixture::pumpUntil ([&] { return name.hasKeyboardFocus (false); }));
    // Selects the present name, so the typed text replaces it instead of being added to it.
    xdotool ({ "key", "ctrl+a" });
    xdotool ({ "type", "Strings" });
    CHECK (EditorWindowFixture::pumpUntil ([&] { return name.getText() == "Strings"; }));
    // The field tells its listener from the message loop.
    CHECK (EditorWindowFixture::pumpUntil ([&] { return f.program().macros[0].get_name() == "Strings"; }));

    f.page().closeMacroEditor();
    // The host window is declared after the fixture and so destroyed first, taking its X window
    // along. The editor has to leave that window before then.
    f.editor->removeFromDesktop();
}

TEST_CASE ("The macro editor's first paint covers its whole area, so nothing of the page shows through", "[editor][macro][gui]")
{
    MacroFixture f;
    DesktopWindow window (*f.editor);
    clickOnDisplay (f.control ("macroEditButton1"));
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return f.page().isMacroEditorShowing(); }));
    auto& m = *f.page().getMacroEditor();
    clickOnDisplay (m.getAddButton());
    // Waits for the new row, so the paint below includes a table with cells.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return m.getTable().getNumRows() == 1; }));

    // The window paints only what it is told is dirty, over what its image held
    // before: whatever that was, the editor's area must come out the same.
    auto paintOver = [&] (juce::Colour before)
    {
        juce::Image image (juce::Image::ARGB, f.editor->getWidth(), f.editor->getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (before);
        f.editor->paintEntireComponent (g, false);
        return image;
    };

    // A pixel that is left out or painted translucent keeps some of the background: left out, it
    // is magenta in one image and green in the other. A pixel painted opaque is equal in both.
    const auto overMagenta = paintOver (juce::Colour (0xFFFF00FF));
    const auto overGreen = paintOver (juce::Colour (0xFF00FF00));
    const auto area = f.editor->getLocalArea (&m, m.getLocalBounds());
    // With an empty area the loop would compare nothing and the test would pass.
    REQUIRE_FALSE (area.isEmpty());
    int differing = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += overMagenta.getPixelAt (x, y) != overGreen.getPixelAt (x, y) ? 1 : 0;

    CHECK (differing == 0);
}

namespace
{
    /** The name of the first program's first macro in a state the test host saved. */
    juce::String savedMacroName (const juce::File& saved, bool vst2)
    {
        juce::MemoryBlock data;
        REQUIRE (saved.loadFileAsData (data));
        const auto archiveData = hoststate::unwrap (data, vst2);
        REQUIRE (archiveData.has_value());

        // The stream does not copy its data, so archiveData has to outlive both the stream and the
        // archive reading from it.
        juce::MemoryInputStream in (*archiveData, false);
        ZipArchiveReader archive (in);
        REQUIRE (archive.isValid());
        juce::MemoryBlock bankXml;
        REQUIRE (archive.readEntry (archive.indexOf ("bank.xml"), bankXml, 1 << 24).wasOk());
        const auto bank = juce::parseXML (bankXml.toString());
        REQUIRE (bank != nullptr);

        // The first program comes first in the file.
        std::function<juce::XmlElement* (juce::XmlElement&)> firstMacro = [&] (juce::XmlElement& e) -> juce::XmlElement*
        {
            // Searches depth first: a child is tested and then its own children before the next
            // sibling. That follows the order of the file, so the first "macro1" met belongs to
            // the first program.
            for (auto* child : e.getChildIterator())
                if (auto* found = child->hasTagName ("macro1") ? child : firstMacro (*child))
                    return found;

            return nullptr;
        };

        auto* macro = firstMacro (*bank);
        REQUIRE (macro != nullptr);
        return macro->getStringAttribute ("name");
    }
}

TEST_CASE ("In a host's window under a window manager, the macro editor's clicked name field takes the typed name", "[editor][macro][keys][host]")
{
    WindowManager wm;

    if (! wm.isRunning())
    {
        WARN ("openbox is not installed: the host's window is not tried");
        return;
    }

    // Where the host's editor (the default scale, as here) has the controls: the
    // macro section's title, the first macro's EDIT, and its editor's name field.
    juce::StringArray clicks;
    {
        // Serves to measure positions, so it needs no zones. The enclosing braces close this
        // window before the test host is started.
        MacroFixture f (0);
        auto centreOf = [&f] (juce::Component& c)
        {
            const auto p = f.editor->getLocalPoint (&c, c.getLocalBounds().getCentre());
            return juce::String (p.x) + "," + juce::String (p.y);
        };

        clicks.addArray ({ "--click", centreOf (f.control ("macroTitle")), "--click", centreOf (f.control ("macroEditButton1")) });
        // Measured last, because the name field exists only once open (0) has opened the macro
        // editor. The order of the arguments is also the order of the clicks.
        clicks.addArray ({ "--click", centreOf (f.open (0).getNameField()) });
    }

    for (const bool vst2 : { false, true })
    {
        const juce::String format (vst2 ? "VST2" : "VST3");
        INFO (format);
        const auto home = TestHost::getScratchFolder ("macro-name-" + format.toLowerCase());
        // Clears what an earlier run left, so an old saved state cannot be taken for this run's
        // result. Each format has a folder of its own.
        home.deleteRecursively();
        const auto saved = home.getChildFile ("saved.bin");

        // The window manager gives the host's window the focus on each click, and the
        // host passes it on to the plug-in's window after the click has arrived there.
        juce::StringArray arguments { (vst2 ? TestHost::getVst2File() : TestHost::getVst3File()).getFullPathName(),
                                      "--editor", "--after", "300", "--save-state", saved.getFullPathName() };
        arguments.addArray (clicks);

        // The first key selects the old name; the rest spell "Bright 1", with shift+b giving the
        // capital.
        for (const auto* key : { "ctrl+a", "shift+b", "r", "i", "g", "h", "t", "space", "1" })
            arguments.addArray ({ "--key", key });

        TestHost::RunOptions options;
        options.environment.set ("HOME", home.getFullPathName());
        const auto result = TestHost::run (arguments, options);
        INFO (result.describe());
        REQUIRE (result.succeeded());

        CHECK (savedMacroName (saved, vst2) == "Bright 1");
    }
}
