// The editor's application commands: their table (names, keys, enabling), keys
// pressed into the real window, and the same commands chosen from the menus.

#include "support/EditorWindowFixture.h"
#include "support/MenuDriver.h"
#include "editor/commands/EditorCommandIds.h"
#include "editor/commands/ShiftedKeys.h"

using namespace guitest;

namespace
{
    // JUCE's command modifier is Ctrl on Windows and Linux and Cmd on macOS.
    constexpr int ctrl = juce::ModifierKeys::commandModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;

    // The text character is 0, which JUCE's comparison treats as matching any character, so keys
    // compare by code and modifiers.
    juce::KeyPress key (int code, int mods = 0)     { return juce::KeyPress (code, juce::ModifierKeys (mods), 0); }

    /** The window open with the focus in the page, as after the user's click. */
    struct FocusedWindow
    {
        explicit FocusedWindow (EditorWindowFixture& f) : window (*f.editor)
        {
            window.click (f.page(), { 250, 130 });
            // True also accepts focus in a child of the page. Without focus, key presses would not
            // reach the commands and later checks would fail for the wrong reason.
            REQUIRE (f.page().hasKeyboardFocus (true));
        }

        DesktopWindow window;
    };

    // Counts in the current program, so the result also changes when another program is selected.
    int zoneCount (Zorna& p)    { return p.getCurrentProgramRecord()->get_num_zones(); }
}

TEST_CASE ("The 24 commands: names, default keys and enabling with and without zones", "[editor][commands]")
{
    using namespace editorcommands;

    // Rows stand in the order getAllCommands must return, since both are compared index by index.
    // An empty key means the command has no default shortcut, and needsZones marks commands that
    // are disabled while the program has no zones.
    const struct { juce::CommandID id; const char* name; juce::KeyPress key; bool needsZones; } table[] = {
        { loadBank, "Load Bank...", {}, false },
        { saveBankAs, "Save Bank As...", {}, false },
        { resetBank, "Reset Bank", {}, false },
        { loadProgram, "Load Program...", key ('Q', ctrl | shift), false },
        { saveProgramAs, "Save Program As...", key ('S', ctrl | shift), false },
        { resetProgram, "Reset Program", key ('K', ctrl | shift), false },
        { renameProgram, "Rename Program", key ('R', ctrl | shift), false },
        { exportProgramSfz16, "Export Program to 16bit SFZ...", key ('O', ctrl | shift), false },
        { exportProgramSfz24, "Export Program to 24bit SFZ...", {}, false },
        { selectPreviousProgram, "Select Previous Program", key (juce::KeyPress::leftKey, ctrl | shift), false },
        { selectNextProgram, "Select Next Program", key (juce::KeyPress::rightKey, ctrl | shift), false },
        { loadSample, "Load Sample...", key ('Q', ctrl), false },
        { replaceSample, "Replace Sample...", {}, true },
        { addNewZone, "Add New Zone", key ('N', ctrl), false },
        { renameZone, "Rename Zone", key ('R', ctrl), true },
        { duplicateZone, "Duplicate Zone", key ('H', ctrl), true },
        { deleteZone, "Delete Zone", key ('K', ctrl), true },
        { deleteAllZones, "Delete All Zones", key ('J', ctrl), true },
        { exportZonesWav, "Export Zones to WAV...", key ('O', ctrl), false },
        { selectPreviousZone, "Select Previous Zone", key (juce::KeyPress::leftKey, ctrl), true },
        { selectNextZone, "Select Next Zone", key (juce::KeyPress::rightKey, ctrl), true },
        { checkUpdates, "Check Updates...", key (juce::KeyPress::F2Key), false },
        { about, "About Zorna...", key (juce::KeyPress::F1Key), false },
        { panic, "Panic", key (juce::KeyPress::escapeKey), false },
    };

    EditorWindowFixture f;
    juce::Array<juce::CommandID> all;
    f.editor->getAllCommands (all);
    // Has to stop the test on a mismatch, because the loop pairs each id with a row of the table.
    REQUIRE (all.size() == 24);

    // The first pass runs on a program without zones, the second after one was added to the same
    // window, so enabling must follow the current state.
    for (int withZones = 0; withZones < 2; ++withZones)
    {
        if (withZones == 1)
            f.addSoundingZones (1);

        for (int i = 0; i < 24; ++i)
        {
            const auto& row = table[i];
            INFO (row.name << (withZones ? " with zones" : " without zones"));
            CHECK (all[i] == row.id);

            juce::ApplicationCommandInfo info (row.id);
            f.editor->getCommandInfo (row.id, info);
            CHECK (info.shortName == row.name);
            CHECK (info.categoryName == "File");
            CHECK (info.description.isEmpty());
            // Compares enabled with expected as two truth values. Rename Zone must be disabled in
            // the first pass and enabled in the second; Load Bank must be enabled in both.
            CHECK (((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0) == (withZones == 1 || ! row.needsZones));

            // Asks the command manager's mappings rather than the info just filled in, so this
            // covers what was really registered.
            const auto keys = f.processor->getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (row.id);

            if (row.key.isValid())
            {
                REQUIRE (! keys.isEmpty());
                // The default key has to come first; further forms of it may follow.
                CHECK (keys.getFirst() == row.key);
            }
            else
            {
                CHECK (keys.isEmpty());
            }
        }
    }

    // An id outside the table: nothing.
    juce::ApplicationCommandInfo other (0x4300);
    // The info keeps its empty name when the id is unknown, and perform reports the command as not
    // handled.
    f.editor->getCommandInfo (0x4300, other);
    CHECK (other.shortName.isEmpty());
    CHECK_FALSE (f.editor->perform (juce::ApplicationCommandTarget::InvocationInfo (0x4300)));
}

TEST_CASE ("Shifted digits are registered in the forms US and German layouts give them", "[editor][commands][keys]")
{
    const auto forms = shiftedkeys::withShiftedForms (key ('4', ctrl | shift));
    // The plain key stays in front, so it remains the first one listed for a command.
    CHECK (forms.getFirst() == key ('4', ctrl | shift));
    CHECK (forms.contains (key ('$', ctrl | shift)));
    // The shifted character must match without the Shift flag too, for key events that carry the
    // character alone.
    CHECK (forms.contains (key ('$', ctrl)));

    const auto six = shiftedkeys::withShiftedForms (key ('6', ctrl | shift));
    CHECK (six.contains (key ('^', ctrl | shift)));   // US
    CHECK (six.contains (key ('&', ctrl | shift)));   // German

    // Without Shift, or for a letter, the key alone.
    CHECK (shiftedkeys::withShiftedForms (key ('6', ctrl)).size() == 1);
    CHECK (shiftedkeys::withShiftedForms (key ('S', ctrl | shift)).size() == 1);

    // A registered shortcut answers to the shifted character.
    juce::ApplicationCommandManager manager;
    juce::ApplicationCommandInfo info (1);
    info.setInfo ("x", {}, "File", 0);
    // Must come before registerCommand, which copies the info's default keys into the mappings.
    shiftedkeys::addDefaultKeypress (info, key ('4', ctrl | shift));
    manager.registerCommand (info);
    CHECK (manager.getKeyMappings()->containsMapping (1, key ('$', ctrl | shift)));
    CHECK (manager.getKeyMappings()->containsMapping (1, key ('4', ctrl | shift)));
}

TEST_CASE ("Keys pressed into the real window run their commands", "[editor][commands][keys]")
{
    EditorWindowFixture f;
    f.addSoundingZones (2);
    FocusedWindow focused (f);
    auto& window = focused.window;
    auto& p = *f.processor;

    // Presses a key, which the window must consume, then runs the message loop until the effect
    // shows, since a command may finish after the key press returns. The values in INFO are taken
    // before that wait and show the state right after the press.
    auto press = [&] (const juce::KeyPress& k, const std::function<bool()>& done)
    {
        CHECK (window.pressKey (k));
        INFO (k.getTextDescription() << " program " << p.getCurrentProgram() << " zone " << p.getCurrentZone() << " zones " << zoneCount (p));
        CHECK (EditorWindowFixture::pumpUntil (done));
    };

    SECTION ("zones and programs")
    {
        // The new zone becomes the current one; the zone keys wrap.
        press (key ('N', ctrl), [&] { return zoneCount (p) == 3 && p.getCurrentZone() == 2; });
        // With three zones, right from zone 2 wraps to 0 and left from 0 wraps back to 2.
        press (key (juce::KeyPress::rightKey, ctrl), [&] { return p.getCurrentZone() == 0; });
        press (key (juce::KeyPress::leftKey, ctrl), [&] { return p.getCurrentZone() == 2; });
        press (key (juce::KeyPress::rightKey, ctrl | shift), [&] { return p.getCurrentProgram() == 1; });
        press (key (juce::KeyPress::leftKey, ctrl | shift), [&] { return p.getCurrentProgram() == 0; });
        // The letter in either case, as layouts report it with Shift held.
        press (key ('n', ctrl), [&] { return zoneCount (p) == 4; });
    }

    SECTION ("questions: Ctrl+K deletes the zone on OK, Ctrl+H duplicates nothing on Cancel")
    {
        ModalDriver driver;
        AlertSeen deleteSeen, duplicateSeen;
        // The answer is queued before the key is pressed, so it is ready when the question opens.
        // Button 1 is OK, 2 is Cancel.
        driver.answer (answerAlert (1, &deleteSeen));
        press (key ('K', ctrl), [&] { return zoneCount (p) == 1; });
        CHECK (deleteSeen.title == "Varnex Zorna - Delete Zone");
        CHECK (deleteSeen.message == "Are You Sure ?");

        // Taken after the deletion, so an unchanged description shows that Cancel recorded no
        // edit.
        const auto undoBefore = p.getUndoDescription();
        driver.answer (answerAlert (2, &duplicateSeen));
        // Waits for the second answer, the deletion's being the first. A cancelled question
        // changes no zones, so waiting on the zone count would succeed at once and prove nothing.
        press (key ('H', ctrl), [&] { return driver.getNumAnswered() == 2; });
        CHECK (duplicateSeen.title == "Varnex Zorna - Duplicate Zone");
        CHECK (zoneCount (p) == 1);
        CHECK (p.getUndoDescription() == undoBefore);
    }

    SECTION ("Ctrl+Shift+R renames the program, F1 shows the About box, F2 opens the product page")
    {
        ModalDriver driver;
        AlertSeen rename, aboutBox;
        // The callback fills in the name before the alert is answered, so OK takes the new text.
        driver.answer (answerAlert (1, &rename, [] (juce::AlertWindow& a) { a.getTextEditor ("name")->setText ("Drums"); }));
        press (key ('R', ctrl | shift), [&] { return p.getProgramName (0) == "Drums"; });
        CHECK (rename.title == "Varnex Zorna - Rename Program");

        driver.answer (answerAlert (1, &aboutBox));
        // The count includes the rename question answered above.
        press (key (juce::KeyPress::F1Key), [&] { return driver.getNumAnswered() == 2; });
        CHECK (aboutBox.title == "Varnex Zorna ");

        juce::String opened;
        // Replaces the opener, so the test records the address instead of starting a browser.
        f.editor->setWebPageOpener ([&] (const juce::URL& url) { opened = url.toString (false); });
        press (key (juce::KeyPress::F2Key), [&] { return opened.isNotEmpty(); });
        CHECK (opened == editorcommands::productPage);
    }

    SECTION ("Ctrl+Q, Ctrl+Shift+Q and Ctrl+Shift+S open the sample and program choosers")
    {
        ModalDriver driver;
        const struct { juce::KeyPress k; const char* title; } cases[] = {
            { key ('Q', ctrl), "Varnex Zorna - Import Sample/RAW" },
            { key ('Q', ctrl | shift), "Varnex Zorna - Import Program" },
            { key ('S', ctrl | shift), "Varnex Zorna - Save Program" },
        };

        for (const auto& c : cases)
        {
            // A new record for each chooser: with a title left from the previous one, the wait
            // would end before the new chooser appeared.
            ChooserSeen seen;
            driver.answer (cancelChooser (&seen));
            press (c.k, [&] { return seen.title.isNotEmpty(); });
            CHECK (seen.title == c.title);
        }
    }

    SECTION ("Escape logs the panic line and silences a held note")
    {
        // Logging is switched on and the watch created before the key is pressed, so the panic
        // line is not missed.
        p.setLogging (true);
        LogWatch log;
        p.setRateAndBufferSizeDetails (44100.0, 256);
        p.prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        // The test renders the blocks itself, and this one starts the note that the panic has to
        // end.
        p.processBlock (buffer, midi);
        REQUIRE (p.getNumActiveVoices() > 0);

        CHECK (window.pressKey (key (juce::KeyPress::escapeKey)));
        REQUIRE (EditorWindowFixture::pumpUntil ([&] { return log.getText().contains ("Zorna> Plugin: *** Panic ***"); }));

        // The note is still held: only the panic ends it, within its fast release.
        for (int i = 0; i < 20; ++i)
        {
            // Without clearing, the note-on would be played again in each block. Twenty blocks of
            // 256 samples at 44100 give the release about 116 ms.
            midi.clear();
            p.processBlock (buffer, midi);
        }

        CHECK (p.getNumActiveVoices() == 0);
        // Ends the playback begun by prepareToPlay above.
        p.releaseResources();
    }
}

TEST_CASE ("Zone commands without zones are disabled: their keys do nothing", "[editor][commands][keys]")
{
    EditorWindowFixture f;
    FocusedWindow focused (f);
    REQUIRE (zoneCount (*f.processor) == 0);

    // The zone commands that have a default key, none of which may consume it while the program is
    // empty.
    for (const auto& k : { key ('K', ctrl), key ('J', ctrl), key ('H', ctrl), key ('R', ctrl),
                           key (juce::KeyPress::rightKey, ctrl), key (juce::KeyPress::leftKey, ctrl) })
    {
        INFO (k.getTextDescription());
        CHECK_FALSE (focused.window.pressKey (k));
    }

    // Delete and Duplicate ask a question when they run, so an open dialog would betray a command
    // that ran after all.
    CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);
    // The counter-check: the same window does react to an enabled command, so the refusals above
    // come from the disabling and not from lost focus.
    CHECK (focused.window.pressKey (key ('N', ctrl)));
    CHECK (EditorWindowFixture::pumpUntil ([&] { return zoneCount (*f.processor) == 1; }));
}
