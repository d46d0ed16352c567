// The sample editor's menu bar: the eight menus with their items in each state
// of the editor, the recent files by file name (missing files leave a gap), the
// hosted instrument's programs (all of them, and every one can be chosen), and
// menus opened from the real menu bar with items chosen as a user does.

#include "support/BackgroundWorkFixture.h"
#include "support/SampleEditorCommandFixture.h"
#include "support/MenuDriver.h"
#include "support/WindowManager.h"
#include "support/XWindowState.h"
#include "sampleeditor/menus/SampleEditorMenus.h"

using namespace guitest;
using namespace sampleeditorcommands;

namespace
{
    // Asks the content component for the menu anew on each call, so the items carry the state of
    // that moment; a test that changes something must call this again. An index outside the bar,
    // such as 8 or -1, is allowed: StringArray gives an empty name for it, and the menu that comes
    // back has no items.
    juce::PopupMenu menuOf (SampleEditorCommandRig& rig, int index)
    {
        return rig.content().getMenuForIndex (index, rig.content().getMenuBarNames()[index]);
    }

    // One text per item in menu order, in the notation of the expected strings below: "---" is a
    // separator and a trailing ">" marks an item with a sub-menu.
    juce::StringArray menuTexts (SampleEditorCommandRig& rig, int index)
    {
        return textsOf (menuOf (rig, index));
    }

    // Turns a whole menu into one string, so that a single comparison covers the items, their
    // order and the separators, and a failure prints the complete menu.
    juce::String joined (const juce::StringArray& texts)  { return texts.joinIntoString (" | "); }

    /** The item of a sub-menu, by the sub-menu's text. */
    std::vector<MenuEntry> subMenuEntries (const juce::PopupMenu& menu, const juce::String& text)
    {
        const auto entries = entriesOf (menu);
        // The pointer refers into the local vector, so the sub-menu has to be read out into
        // entries of its own before this function returns.
        const auto* entry = findEntry (entries, text);
        REQUIRE (entry != nullptr);
        // An item with the right text but no sub-menu stops the test here, before the dereference
        // in the next line.
        REQUIRE (entry->subMenu != nullptr);
        return entriesOf (*entry->subMenu);
    }

    /** Clicks a menu of the docked menu bar, where the user sees its name. */
    void clickMenuBar (SampleEditorCommandRig& rig, const juce::String& name)
    {
        // Only the docked editor has this bar, so the helper serves rigs whose sample editor is
        // not in its own window. The menu that opens is modal: a test sets its ModalDriver answer
        // before it calls this.
        auto* bar = rig.f.editor->getDockedMenuBar();
        REQUIRE (bar != nullptr);

        auto* item = findMenuBarItem (*bar, name);

        // FAIL throws out of the test case, so the item is not null at the click below.
        if (item == nullptr)
            FAIL ("no menu " << name);

        // getBounds() is relative to the item's parent, which is why the position is handed over
        // together with the bar and not with the item.
        rig.window->click (*bar, item->getBounds().getCentre());
    }

    // The single character makes a file that exists but holds no sample or program. That is enough
    // for the recent lists, which these tests check by name and presence; a test that loads a file
    // has to write a real one.
    juce::File writeFile (const juce::File& folder, const juce::String& name)
    {
        auto file = folder.getChildFile (name);
        REQUIRE (file.replaceWithText ("x"));
        return file;
    }
}

TEST_CASE ("The menu bar's eight menus hold their items for each state of the editor", "[sampleeditor][menus][gui]")
{
    // Expected menus in the notation of joined(): items divided by " | ". The File menu is the
    // same in all six cases, so there is one string for it.
    const juce::String file = "Load Program... | Recent Programs > | --- | Save Program As... | Export Program to 16bit SFZ... | "
                              "Export Program to 24bit SFZ... | --- | Rename Program | Reset Program | --- | Exit...";
    // Without a zone the items that need one (replace, rename, duplicate, delete, export) are left
    // out of the menu altogether, not just disabled.
    const juce::String zoneEmpty = "Load Sample... | Recent Samples > | --- | Add New Zone";
    const juce::String zoneShown = "Load Sample... | Replace Sample... | Recent Samples > | --- | Add New Zone | --- | Rename Zone | "
                                   "Duplicate Zone | Delete Zone | Delete All Zones | --- | Export Zones to WAV...";
    const juce::String zoom = "Zoom In | Zoom Out | --- | Zoom All | Zoom Selection";
    const juce::String volume = "Insert Silence | --- | Mute | Normalize | Fade In | Fade Out";
    const juce::String effects = "Resample | --- | Reverse | Invert Polarity | Swap Channels | --- | Remove DC";
    const juce::String cues = "Insert Slice at Selection | Remove Slices from Selection | Remove All Slices | --- | "
                              "Slice Samples at Transients > | Slice Sample at Tempo Sync Beats | --- | Destructively Render Slices | "
                              "Export Midi File From Slices... | --- | Stop Playback when Slice Ends | Use White Keys Only | --- | Loop Selection";
    // Without a hosted instrument there is no "Load Effect..." either: it appears only in the two
    // strings below, where an instrument is loaded.
    const juce::String samplingAlone = "Load Instrument... | Recent Instruments >";
    const juce::String samplingInstrument = "Sample Instrument... | Programs > | Use Static Processing Buffers | --- | Load Instrument... | "
                                            "Load Effect... | Recent Instruments > | --- | Open Instrument Editor | Close Instrument Editor | "
                                            "Unload Instrument";
    // With both plug-ins hosted, the open, close and unload items come in pairs, and separators
    // are added between the pairs.
    const juce::String samplingBoth = "Sample Instrument... | Programs > | Use Static Processing Buffers | --- | Load Instrument... | "
                                      "Load Effect... | Recent Instruments > | --- | Open Instrument Editor | Open Effect Editor | --- | "
                                      "Close Instrument Editor | Close Effect Editor | --- | Unload Instrument | Unload Effect";

    // An empty edit string means that the Edit menu is not compared in that case. In the empty
    // program there is no step to name, so the undo item is "Undo " with nothing after it, and
    // joining gives "Undo  | " with two spaces.
    const struct { CommandCase which; const char* name; juce::String zone, edit, sampling; } cases[] = {
        { CommandCase::emptyProgram, "empty program", zoneEmpty,
          "Undo  | Redo  | Repeat... | --- | Undo Enabled | --- | Cut | Copy | Paste | Mix Paste | Trim | --- | Select All | Select None | --- | Trim Silence",
          samplingAlone },
        { CommandCase::monoZone, "one mono zone", zoneShown, {}, samplingAlone },
        { CommandCase::stereoSelection, "stereo zone with a selection", zoneShown, {}, samplingAlone },
        { CommandCase::severalZones, "several zones selected", zoneShown, {}, samplingAlone },
        { CommandCase::instrument, "hosted instrument", zoneShown, {}, samplingInstrument },
        { CommandCase::instrumentAndEffect, "hosted instrument and effect", zoneShown, {}, samplingBoth },
    };

    for (const auto& c : cases)
    {
        INFO (c.name);
        // A new rig for each case, so that no zone, selection or plug-in is carried over from the
        // case before.
        SampleEditorCommandRig rig (c.which);
        auto& content = rig.content();
        // The order matters as much as the names: the position in this array is the index by which
        // the menus are fetched below, from 0 for File to 7 for Sampling.
        CHECK (content.getMenuBarNames() == juce::StringArray { "File", "Zone", "Zoom", "Edit", "Volume", "Effects", "Cues", "Sampling" });

        CHECK (joined (menuTexts (rig, 0)) == file);
        CHECK (joined (menuTexts (rig, 1)) == c.zone);
        CHECK (joined (menuTexts (rig, 2)) == zoom);

        if (c.edit.isNotEmpty())
            CHECK (joined (menuTexts (rig, 3)) == c.edit);

        CHECK (joined (menuTexts (rig, 4)) == volume);
        CHECK (joined (menuTexts (rig, 5)) == effects);
        CHECK (joined (menuTexts (rig, 6)) == cues);
        CHECK (joined (menuTexts (rig, 7)) == c.sampling);
        // One past the last menu and one before the first: both must give an empty menu and not
        // reach outside the table.
        CHECK (menuOf (rig, 8).getNumItems() == 0);
        CHECK (menuOf (rig, -1).getNumItems() == 0);

        // The command items carry the table's state and keys; the sub-menu items are enabled.
        for (int index = 0; index < 8; ++index)
        {
            for (const auto& e : entriesOf (menuOf (rig, index)))
            {
                INFO (e.text);

                // Separators and sub-menu items have the command id 0, and there is no command to
                // compare them with. "Programs" is left out of the second branch, so its own state
                // is not checked here; its items have a test case of their own.
                if (e.commandId != 0)
                {
                    CHECK (e.enabled == rig.isEnabled (e.commandId));
                    CHECK (e.ticked == rig.isTicked (e.commandId));
                }
                else if (e.subMenu != nullptr && e.text != "Programs")
                {
                    CHECK (e.enabled);
                    CHECK_FALSE (e.ticked);
                }
            }
        }

        const auto transients = subMenuEntries (menuOf (rig, 6), "Slice Samples at Transients");
        REQUIRE (transients.size() == 4);
        CHECK (transients[0].text == "Detect Threshold 25%");
        // The sub-menu's items are commands too, so the last of the four is checked by its command
        // id and not by its text.
        CHECK (transients[3].commandId == detectThreshold100);
    }
}

TEST_CASE ("Menu items show the state of their command as the menu opens", "[sampleeditor][menus][gui]")
{
    SampleEditorCommandRig rig (CommandCase::stereoSelection);
    // The stereo rig starts with one step to undo, so the item's text ends with that step's
    // description and has to be put together from it.
    auto edit = entriesOf (menuOf (rig, 3));
    CHECK (findEntry (edit, "Undo " + rig.processor().getUndoDescription())->enabled);
    CHECK (findEntry (edit, "Undo Enabled")->ticked);

    // Both changes go straight to the processor and the zone, and nothing tells the menu about
    // them. Only building it again, as opening it does, can show the new state.
    rig.processor().setUndoEnabled (false);
    // A selection of length zero is no selection: Cut must go grey, while Select All, which needs
    // only a zone, stays enabled.
    rig.program().get_zone_unchecked (0).select_length = 0.0;
    edit = entriesOf (menuOf (rig, 3));
    CHECK_FALSE (findEntry (edit, "Undo Enabled")->ticked);
    CHECK_FALSE (findEntry (edit, "Cut")->enabled);
    CHECK (findEntry (edit, "Select All")->enabled);
}

TEST_CASE ("Recent programs, samples and instruments are listed by file name, a missing file leaving its number", "[sampleeditor][menus][gui]")
{
    SampleEditorCommandRig rig (CommandCase::monoZone);
    auto& p = rig.processor();
    const auto folder = rig.f.data.getDataFolder().getChildFile ("recent");
    REQUIRE (folder.createDirectory());

    // The newest file goes to the front, so the files are added in reverse: a.wav ends up at
    // position 0, b.wav at 1 and c.wav at 2.
    for (const auto* name : { "c.wav", "b.wav", "a.wav" })
        p.addRecentSample (writeFile (folder, name));

    for (const auto* name : { "Strings.zpr", "Gone.zpr", "Keys.zpr" })
        p.addRecentProgram (writeFile (folder, name));

    // The files are deleted after they were added, so their entries are still in the lists and
    // only the files are gone.
    REQUIRE (folder.getChildFile ("b.wav").deleteFile());
    REQUIRE (folder.getChildFile ("Gone.zpr").deleteFile());
    // A VST3 plug-in is a bundle, and it must be listed by the bundle's own name including its
    // ending.
    const auto bundle = hostedfixtures::plugin ("ZornaTestSine", hostedfixtures::Format::vst3);
    p.addRecentInstrument (bundle);

    // An item's id is the list's base plus the file's position in the list, not its row in the
    // menu. With b.wav gone from position 1, c.wav is in the second row but keeps 3002; an id
    // counted by rows would open the wrong file.
    const struct { int menu; const char* subMenu; std::vector<std::pair<juce::String, int>> items; } cases[] = {
        { 0, "Recent Programs", { { "Keys.zpr", 2000 }, { "Strings.zpr", 2002 } } },
        { 1, "Recent Samples", { { "a.wav", 3000 }, { "c.wav", 3002 } } },
        { 7, "Recent Instruments", { { "ZornaTestSine.vst3", 4000 } } },
    };

    for (const auto& c : cases)
    {
        INFO (c.subMenu);
        const auto entries = subMenuEntries (menuOf (rig, c.menu), c.subMenu);
        REQUIRE (entries.size() == c.items.size());

        for (size_t i = 0; i < entries.size(); ++i)
        {
            CHECK (entries[i].text == c.items[i].first);
            CHECK (entries[i].id == c.items[i].second);
            CHECK (entries[i].enabled);
        }
    }

    // The test case runs again from its top for each section, so both sections start with the
    // lists as filled above and with one zone.
    SECTION ("a recent sample chosen is appended as a zone")
    {
        const auto wav = folder.getChildFile ("tone.wav");
        {
            juce::AudioBuffer<float> tone (1, 1000);
            // A new AudioBuffer's samples are not initialised, so they are cleared before they are
            // written.
            tone.clear();
            juce::WavAudioFormat format;
            // The writer owns the stream. The block around it ends its life before the file is
            // used, which completes the WAV header and closes the file.
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), 44100.0, 1, 16, {}, 0));
            REQUIRE (writer != nullptr);
            writer->writeFromAudioSampleBuffer (tone, 0, 1000);
        }
        // Added last, the file is at position 0, so the base id recentSamples without an offset
        // chooses it.
        p.addRecentSample (wav);
        rig.content().menuItemSelected (SampleEditorMenus::recentSamples, 1);
        // Two zones show that the sample was appended; a replaced sample would leave the count at
        // one.
        CHECK (EditorWindowFixture::pumpUntil ([&] { return rig.zoneCount() == 2; }));
    }

    SECTION ("a recent instrument chosen is loaded")
    {
        // The load opens the instrument's editor.
        WindowManager wm;

        if (! wm.isRunning())
        {
            WARN ("openbox is not installed: the recent instrument is not loaded");
            return;
        }

        // The time limit has to be set before the item is chosen, because choosing it starts the
        // load.
        p.getSamplerHost().setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);
        ModalDriver driver;
        rig.content().menuItemSelected (SampleEditorMenus::recentInstruments, 7);
        // The load goes on after menuItemSelected has returned, so its windows must have closed
        // before the slot is looked at.
        waitfor::backgroundWindowsClosed (p);
        CHECK (p.getSamplerHost().instrumentSlot.instance != nullptr);
        // The window manager is declared after the rig and is destroyed before it. Closing the
        // plug-in's window here lets that happen while the window manager still runs.
        p.getSamplerHost().closeInstrumentEditor();
    }
}

TEST_CASE ("The Programs sub-menu lists every program of the hosted instrument, and each can be chosen", "[sampleeditor][menus][host][gui]")
{
    SECTION ("three programs, the current one ticked")
    {
        SampleEditorCommandRig rig (CommandCase::instrument);
        auto& instance = *rig.processor().getSamplerHost().instrumentSlot.instance;
        auto programs = subMenuEntries (menuOf (rig, 7), "Programs");
        REQUIRE (programs.size() == 3);
        CHECK (programs[0].text == "Quarter");
        CHECK (programs[1].text == "Half");
        CHECK (programs[2].text == "Eighth");
        // A program's id is 10000 plus its index, so the three programs have 10000 to 10002.
        CHECK (programs[0].id == 10000);
        CHECK (programs[2].id == 10002);
        CHECK (programs[0].ticked);
        CHECK_FALSE (programs[1].ticked);

        // 10001 - 10000 = 1, the second program, "Half". The tick must follow in a sub-menu built
        // afterwards.
        rig.content().menuItemSelected (10001, 7);
        CHECK (instance.getCurrentProgram() == 1);
        programs = subMenuEntries (menuOf (rig, 7), "Programs");
        CHECK (programs[1].ticked);
        CHECK_FALSE (programs[0].ticked);

        // A number the instrument does not have changes nothing.
        rig.content().menuItemSelected (10003, 7);
        CHECK (instance.getCurrentProgram() == 1);
    }

    SECTION ("1500 programs: all listed, the last one chosen")
    {
        SampleEditorCommandRig rig (CommandCase::monoZone);
        auto& host = rig.processor().getSamplerHost();
        host.setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);
        juce::String error;
        // Loads straight into the slot, without the menu; the call has finished when it returns,
        // and a failure would be in the error text.
        host.loadHostedPlugin (host.instrumentSlot, error, hostedfixtures::plugin ("ZornaTestSineMany", hostedfixtures::Format::vst2));
        REQUIRE (error == "");

        const auto programs = subMenuEntries (menuOf (rig, 7), "Programs");
        // The full count shows that the list is not cut short. Ids count from 0 and this plug-in's
        // names from 1, so "Program 1500" has the id 10000 + 1499 = 11499.
        REQUIRE (programs.size() == 1500);
        CHECK (programs[1499].text == "Program 1500");
        CHECK (programs[1499].id == 11499);

        rig.content().menuItemSelected (11499, 7);
        CHECK (host.instrumentSlot.instance->getCurrentProgram() == 1499);
        // 11500 is the first id past the last program: it must be ignored, and the current program
        // stays 1499.
        rig.content().menuItemSelected (11500, 7);
        CHECK (host.instrumentSlot.instance->getCurrentProgram() == 1499);
    }
}

TEST_CASE ("A hosted plug-in missing at a restore is shown in the Sampling menu with its file until its unload command", "[sampleeditor][menus][host][gui]")
{
    SampleEditorCommandRig rig (CommandCase::instrument);
    auto& host = rig.processor().getSamplerHost();

    // The editor is open: the restore names them at once.
    AlertSeen seen;
    ModalDriver driver;
    // The answer is set before the restore, which brings up the alert. The alert's title is stored
    // in seen, which is declared before the driver and so outlives it.
    driver.answer (answerAlert (1, &seen));
    host.restoreSetup (hostedfixtures::missingSetup());
    REQUIRE (driver.runUntilAnswered());
    CHECK (seen.title == "Varnex Zorna - Error");

    // The pointers found below refer into this vector. It is assigned anew after each unload, so
    // every later check looks its item up again.
    auto entries = entriesOf (menuOf (rig, 7));
    const auto* instrument = findEntry (entries, "Missing Instrument: /nonexistent/ZornaGoneInstrument.so");
    const auto* effect = findEntry (entries, "Missing Effect: /nonexistent/ZornaGoneEffect.vst3");
    REQUIRE (instrument != nullptr);
    REQUIRE (effect != nullptr);
    // The missing plug-ins are shown for information and cannot be chosen, yet their unload
    // commands are enabled: they are the way to drop the remembered file.
    CHECK_FALSE (instrument->enabled);
    CHECK_FALSE (effect->enabled);
    CHECK (findEntry (entries, "Unload Instrument")->enabled);
    CHECK (findEntry (entries, "Unload Effect")->enabled);
    // Sampling needs a loaded instrument, and a missing one does not count as loaded.
    CHECK (findEntry (entries, "Sample Instrument...") == nullptr);

    // Unloading the effect forgets it; unloading the instrument both.
    REQUIRE (rig.processor().getCommandManager().invokeDirectly (unloadEffect, false));
    entries = entriesOf (menuOf (rig, 7));
    CHECK (findEntry (entries, "Missing Effect: /nonexistent/ZornaGoneEffect.vst3") == nullptr);
    // Unloading the effect must leave the missing instrument remembered.
    CHECK (findEntry (entries, "Missing Instrument: /nonexistent/ZornaGoneInstrument.so") != nullptr);
    CHECK (host.effectSlot.getMissingPath() == "");

    REQUIRE (rig.processor().getCommandManager().invokeDirectly (unloadInstrument, false));
    entries = entriesOf (menuOf (rig, 7));
    CHECK (findEntry (entries, "Missing Instrument: /nonexistent/ZornaGoneInstrument.so") == nullptr);
    CHECK (host.instrumentSlot.getMissingPath() == "");
    // A setup captured now no longer names the instrument, so restoring that setup would not
    // report it missing again.
    CHECK_FALSE (HostedSetup::capture (host).instrument.hasPlugin);
    CHECK (findEntry (entries, "Unload Instrument") == nullptr);
}

TEST_CASE ("Menus opened from the real menu bar run the item chosen", "[sampleeditor][menus][gui]")
{
    SampleEditorCommandRig rig (CommandCase::stereoSelection);
    auto& p = rig.processor();
    ModalDriver driver;
    // Used only before an item is chosen. The waits below fetch the zone from the program again,
    // so they do not depend on the command leaving this object in place.
    auto& zone = rig.program().get_zone_unchecked (0);

    SECTION ("Volume, Mute")
    {
        const int inside = zone.num_samples / 2;
        // If the middle frame were already zero, the wait for silence would succeed without Mute
        // having run.
        REQUIRE (zone.get_channel_data (0)[inside] != 0.0f);
        driver.answer (pressMenuPath ({ "Mute" }));
        clickMenuBar (rig, "Volume");
        CHECK (EditorWindowFixture::pumpUntil ([&] { return rig.program().get_zone_unchecked (0).get_channel_data (0)[inside] == 0.0f; }));
        CHECK (p.canUndo());
    }

    SECTION ("Cues, Slice Samples at Transients, Detect Threshold 100%")
    {
        rig.giveBursts();
        // With all cues removed first, any cue found afterwards comes from the slicing.
        sampleeditorfixture::setCues (zone, {});
        // A path of two texts: the first opens the sub-menu, the second is the item chosen in it.
        driver.answer (pressMenuPath ({ "Slice Samples at Transients", "Detect Threshold 100%" }));
        clickMenuBar (rig, "Cues");
        CHECK (EditorWindowFixture::pumpUntil ([&] { return rig.program().get_zone_unchecked (0).num_cues > 0; }));
    }

    SECTION ("Edit, Undo and Redo by the names of the steps")
    {
        // Read before the click, since undoing the step changes the description.
        const auto undoName = "Undo " + p.getUndoDescription();
        driver.answer (pressMenuPath ({ undoName }));
        clickMenuBar (rig, "Edit");
        // One undo is enough to leave nothing to undo, because the rig starts with a single step.
        CHECK (EditorWindowFixture::pumpUntil ([&] { return ! p.canUndo(); }));

        // The redo description exists only once the undo has been done, so this answer cannot be
        // set up earlier.
        driver.answer (pressMenuPath ({ "Redo " + p.getRedoDescription() }));
        clickMenuBar (rig, "Edit");
        CHECK (EditorWindowFixture::pumpUntil ([&] { return p.canUndo(); }));
    }

    SECTION ("File, Exit...")
    {
        driver.answer (pressMenuPath ({ "Exit..." }));
        clickMenuBar (rig, "File");
        // Exit... closes the sample editor only; the plug-in's editor is still there to be asked.
        CHECK (EditorWindowFixture::pumpUntil ([&] { return ! rig.f.editor->isSampleEditorOpen(); }));
    }
}

TEST_CASE ("A click on Recent Samples in the Zone menu opens its sub-menu and chooses nothing: the menu stays open", "[sampleeditor][menus][gui]")
{
    if (! canDriveDisplay())
    {
        WARN ("no display or xdotool: the menu is not clicked");
        return;
    }

    // Declared before the rig, so it is running when the rig's window appears and is destroyed
    // after that window.
    WindowManager wm;
    REQUIRE (wm.isRunning());
    SampleEditorCommandRig rig (CommandCase::monoZone);
    const auto folder = rig.f.data.getDataFolder().getChildFile ("recent");
    REQUIRE (folder.createDirectory());
    // One real file gives the sub-menu an item, "a.wav", whose appearance later proves that the
    // sub-menu opened.
    rig.processor().addRecentSample (writeFile (folder, "a.wav"));

    auto& editor = *rig.f.editor;
    auto& peer = rig.window->getPeer();
    // These clicks come from the X server and not from the test's own window, so the window must
    // be viewable there or they would go to whatever lies beneath.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return xwindowstate::isViewable (xWindowOf (peer)); }));

    // xdotool works in screen coordinates. --sync makes it wait until the pointer has moved, so
    // that the button is not pressed at the old place.
    const auto clickAt = [] (juce::Component& c, juce::Point<int> local)
    {
        const auto at = c.localPointToGlobal (local);
        xdotool ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y), "click", "1" });
    };

    // A menu of an application without the focus closes at once: a first click on
    // the wave view gives it.
    auto& view = rig.content().getWaveView();
    clickAt (view, view.getLocalBounds().getCentre());
    // Both are needed: the component must have the keyboard focus within the application, and its
    // window must have it on the display.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return editor.hasKeyboardFocus (true) && peer.isFocused(); }));

    auto* bar = editor.getDockedMenuBar();
    REQUIRE (bar != nullptr);
    auto* zoneTitle = findMenuBarItem (*bar, "Zone");
    REQUIRE (zoneTitle != nullptr);
    clickAt (*zoneTitle, zoneTitle->getLocalBounds().getCentre());
    REQUIRE (EditorWindowFixture::pumpUntil ([] { return findShownMenuItem ("Recent Samples") != nullptr; }));
    const auto shownAt = juce::Time::getMillisecondCounter();

    // The click comes after the menu's first quarter second (in which a release ends
    // the click that opened it), at once as the pointer reaches the item: before
    // the sub-menu opens on its own under a pointer that rests there.
    auto& item = findShownMenuItem ("Recent Samples")->getComponent();
    // Worked out before the wait, so that nothing but the pointer's movement lies between the end
    // of the wait and the click.
    const auto at = item.localPointToGlobal (item.getLocalBounds().getCentre());
    // 300 ms leaves 50 ms beyond the quarter second. The message loop runs meanwhile, which a
    // plain sleep would prevent.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return juce::Time::getMillisecondCounter() > shownAt + 300; }));

    // The click has been handled once the mouse is seen pressed anew and let go: a
    // menu whose item was chosen has left its modal state by then.
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // Taken before the click: a press is recognised as new only by a time that differs from this
    // one.
    const auto lastPress = mouse.getLastMouseDownTime();
    xdotool ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y), "click", "1" });
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return mouse.getLastMouseDownTime() != lastPress && ! mouse.isDragging(); }));

    // Nothing chosen: the Zone menu is still open, its sub-menu shows the file.
    CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0);
    CHECK (EditorWindowFixture::pumpUntil ([] { return findShownMenuItem ("a.wav") != nullptr; }));
    CHECK (findShownMenuItem ("Recent Samples") != nullptr);
    // Had the click chosen a recent sample, a load could have added a zone.
    CHECK (rig.program().get_num_zones() == 1);

    // The menu is still open and modal, so it is closed before the rig goes away; the wait lets
    // the dismissal take effect.
    juce::PopupMenu::dismissAllActiveMenus();
    CHECK (EditorWindowFixture::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
}

TEST_CASE ("The menu bar's menus show one key text per command, whole and clear of the menu's edge", "[sampleeditor][menus][keys][gui]")
{
    SampleEditorCommandRig rig (CommandCase::stereoSelection);
    auto& lookAndFeel = *rig.processor().getLookAndFeel();

    struct Case
    {
        const char* menu;
        std::map<juce::String, juce::String> keyTexts;   // a few items and what they show
    };

    // The keys that answer in other forms too (Shift with a digit, DEL for
    // Ctrl+8, characters typed with Shift on one layout) show only as given.
    const Case cases[] = {
        { "Zone",    { { "Load Sample...", "ctrl + Q" }, { "Export Zones to WAV...", "ctrl + O" } } },
        { "Zoom",    { { "Zoom In", "shortcut: '+'" }, { "Zoom Selection", "shortcut: '/'" } } },
        { "Edit",    { { "Select None", "ctrl + shift + A" }, { "Undo Enabled", "" } } },
        { "Volume",  { { "Fade In", "ctrl + 4" }, { "Fade Out", "ctrl + shift + 4" } } },
        { "Effects", { { "Swap Channels", "ctrl + 8" }, { "Remove DC", "ctrl + 9" } } },
        { "Cues",    { { "Remove Slices from Selection", "ctrl + shift + ." }, { "Export Midi File From Slices...", "ctrl + *" } } },
    };

    for (const auto& c : cases)
    {
        INFO (c.menu);
        // indexOf gives -1 for an unknown name, which menuOf would accept and answer with an empty
        // menu, so a misspelt name has to stop here.
        const int index = SampleEditorMenus::getMenuBarNames().indexOf (c.menu);
        REQUIRE (index >= 0);
        // Kept for the whole round: the same menu supplies the expected texts and is compared with
        // the window that the click opens.
        const auto built = menuOf (rig, index);

        for (const auto& [item, keyText] : c.keyTexts)
        {
            const auto entries = entriesOf (built);
            const auto* e = findEntry (entries, item);
            REQUIRE (e != nullptr);
            // A plain character key is shown as "shortcut: '+'", one with modifiers as "ctrl +
            // shift + 4".
            CHECK (e->shortcut == keyText);
        }

        std::vector<ShownKeyText> shown;
        ModalDriver driver;
        driver.answer ([&] (juce::Component& menuWindow)
        {
            // The texts are collected while the menu window exists; the 0 returned then closes it
            // without choosing an item, so no command runs between the rounds.
            shown = shownKeyTexts (menuWindow, built, lookAndFeel);
            return 0;
        });

        clickMenuBar (rig, c.menu);
        REQUIRE (driver.runUntilAnswered());
        // Guards the next check, which would have nothing to examine if no key texts had been
        // collected.
        CHECK (shown.size() >= 2);
        checkShownKeyTexts (shown, lookAndFeel.getPopupMenuFont());
    }
}
