// The editor's questions and file dialogs in real windows, answered through the
// modal component manager: titles, texts, buttons and both results; banks and
// programs saved and loaded through the themed chooser with real files; failures
// shown, leaving files and bank as they were; and the editor closed, or a state
// restored, while a dialog or menu is open.

#include "support/BackgroundWorkFixture.h"
#include "support/EditorWindowFixture.h"
#include "support/EditingFixture.h"
#include "support/MenuDriver.h"
#include "editor/dialogs/FileDialogs.h"
#include "widgets/combos/NoteComboBox.h"
#include "widgets/lookandfeel/ThemeColours.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace guitest;

namespace
{
    int zoneCount (Zorna& p, int program = 0)    { return p.getProgramRecord (program)->get_num_zones(); }

    /** Presses a key in the alert, as the user would; the alert then closes itself. */
    ModalDriver::Answer pressInAlert (int keyCode, AlertSeen* seen = nullptr)
    {
        // The returned lambda copies the key code and the pointer, so the AlertSeen it points to
        // must outlive the driver's run.
        return [keyCode, seen] (juce::Component& modal)
        {
            // The result answerAlert gives is thrown away: it is called here for what it records
            // in seen. It has to come before the key press, because the key may dismiss the alert.
            answerAlert (0, seen) (modal);
            modal.keyPressed (juce::KeyPress (keyCode));
            return ModalDriver::closesItself;
        };
    }

    // Writes a mono 16-bit file of 441 silent samples, which at 44100 Hz is 10 ms. The writer owns
    // the stream and is destroyed as the function returns, so the header is complete and the file
    // closed before the caller uses it. FileOutputStream continues at the end of an existing file,
    // so the path should be a new one.
    juce::File writeWav (const juce::File& file)
    {
        juce::AudioBuffer<float> buffer (1, 441);
        buffer.clear();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        REQUIRE (writer != nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return file;
    }

    /** A folder nobody may write into while it lives. */
    struct ReadOnlyFolder
    {
        // A path that already exists is used as it is: ours stays false, and neither the
        // constructor nor the destructor touches its mode. This is what lets a system folder be
        // passed in.
        explicit ReadOnlyFolder (const juce::File& f) : folder (f), ours (! f.exists())
        {
            if (ours)
            {
                // The folder has to exist before its mode can be set. Mode 0555 leaves reading and
                // searching but takes away writing, so no entry can be created, renamed or deleted
                // in it.
                folder.createDirectory();
                ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
            }
        }

        ~ReadOnlyFolder()
        {
            // Deleting the entries of a folder needs write permission on it, so the permission is
            // given back for whoever clears the folder up later.
            if (ours)
                ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        }

        juce::File folder;
        bool ours;
    };
}

TEST_CASE ("Confirmations ask \"Are You Sure ?\"; only OK or Return runs the command", "[editor][dialogs]")
{
    struct Case
    {
        const char* title;
        std::function<void (ZornaEditor&, Zorna&)> open;
        // Tells from the processor alone whether the command ran. It is asked only after a
        // confirming answer; after the others the whole image is compared instead.
        std::function<bool (Zorna&)> changed;
    };

    // The expected counts rest on the three zones each pass starts with: deleting one leaves 2,
    // duplicating one gives 4, and the resets and Delete All leave 0. Reset Bank also looks at the
    // name of program 5, since an empty program 0 alone would not tell it from Reset Program.
    const Case cases[] = {
        { "Varnex Zorna - Reset Bank", [] (ZornaEditor& e, Zorna&) { e.confirmResetBank(); },
          [] (Zorna& p) { return zoneCount (p) == 0 && p.getProgramName (5) != "Five"; } },
        { "Varnex Zorna - Reset Program", [] (ZornaEditor& e, Zorna&) { e.confirmResetProgram (0); },
          [] (Zorna& p) { return zoneCount (p) == 0; } },
        { "Varnex Zorna - Delete Zone", [] (ZornaEditor& e, Zorna&) { e.confirmDeleteZone (0, 1); },
          [] (Zorna& p) { return zoneCount (p) == 2; } },
        { "Varnex Zorna - Delete All Zones", [] (ZornaEditor& e, Zorna&) { e.confirmDeleteAllZones (0); },
          [] (Zorna& p) { return zoneCount (p) == 0; } },
        { "Varnex Zorna - Duplicate Zone", [] (ZornaEditor& e, Zorna&) { e.confirmDuplicateZone (0, 0); },
          [] (Zorna& p) { return zoneCount (p) == 4; } },
    };

    // Results 1 and 2 stand for the first and second button. The two key rows give the driver no
    // result but send the key to the alert, so they also test which button the key is bound to.
    // Each entry takes the AlertSeen pointer late, so that every pass can record into a fresh one.
    const struct { const char* how; bool confirms; std::function<ModalDriver::Answer (AlertSeen*)> answer; } answers[] = {
        { "OK", true, [] (AlertSeen* s) { return answerAlert (1, s); } },
        { "Cancel", false, [] (AlertSeen* s) { return answerAlert (2, s); } },
        { "Return", true, [] (AlertSeen* s) { return pressInAlert (juce::KeyPress::returnKey, s); } },
        { "Escape", false, [] (AlertSeen* s) { return pressInAlert (juce::KeyPress::escapeKey, s); } },
    };

    // One editor serves all 20 passes, five commands by four answers, so each pass has to build
    // its own starting state.
    EditorWindowFixture f;
    DesktopWindow window (*f.editor);

    for (const auto& c : cases)
    {
        for (const auto& a : answers)
        {
            INFO (c.title << " " << a.how);
            // Clearing comes first, because it would wipe the name and zones set up next. Without
            // it the zones would pile up: after a confirmed Duplicate there are 4, and adding 3
            // would make 7 where the checks count on 3.
            f.processor->clearBank();
            f.processor->renameProgram (5, "Five");
            f.addSoundingZones (3);
            // Taken after the setup, so that the setup's own changes and undo steps do not count
            // as effects of the command.
            const auto before = editingfixture::imageOf (*f.processor);
            const auto undoBefore = f.processor->getUndoDescription();

            ModalDriver driver;
            AlertSeen seen;
            // The answer is queued before the command opens its dialog; runUntilAnswered then lets
            // the dialog be answered.
            driver.answer (a.answer (&seen));
            c.open (*f.editor, *f.processor);
            REQUIRE (driver.runUntilAnswered());

            CHECK (seen.title == c.title);
            CHECK (seen.message == "Are You Sure ?");
            CHECK (seen.buttons == juce::StringArray { "OK", "Cancel" });

            if (a.confirms)
            {
                CHECK (c.changed (*f.processor));
            }
            else
            {
                // Two checks, because a command that recorded an undo step without changing the
                // bank would show up only in the description.
                CHECK (editingfixture::imageOf (*f.processor) == before);
                CHECK (f.processor->getUndoDescription() == undoBefore);
            }
        }
    }
}

TEST_CASE ("Renames: the program's name to change, an empty zone pattern renames nothing", "[editor][dialogs]")
{
    EditorWindowFixture f;
    f.addSoundingZones (3);
    auto& p = *f.processor;
    p.renameProgram (0, "Strings");
    ModalDriver driver;

    // Gives back an action that types the text into the alert's name box. The text is captured by
    // value, since the action runs after the argument has gone.
    auto type = [] (const juce::String& text) { return [text] (juce::AlertWindow& a) { a.getTextEditor ("name")->setText (text); }; };

    AlertSeen seen;
    juce::String shown;
    // The old text is read before the new one overwrites it, and is kept outside the lambda
    // because the alert has gone by the time it is checked.
    driver.answer (answerAlert (1, &seen, [&] (juce::AlertWindow& a) { shown = a.getTextEditorContents ("name"); a.getTextEditor ("name")->setText ("Pads"); }));
    f.editor->showRenameProgramDialog (0);
    REQUIRE (driver.runUntilAnswered());
    CHECK (seen.title == "Varnex Zorna - Rename Program");
    CHECK (seen.message == "New name");
    CHECK (seen.buttons == juce::StringArray { "Ok", "Cancel" });
    CHECK (shown == "Strings");
    CHECK (p.getProgramName (0) == "Pads");

    // A new name is typed before Cancel, so the check shows that the typed text is dropped and not
    // merely that nothing was entered.
    driver.answer (answerAlert (2, nullptr, type ("Nope")));
    f.editor->showRenameProgramDialog (0);
    REQUIRE (driver.runUntilAnswered());
    CHECK (p.getProgramName (0) == "Pads");

    // An emptied box renames the program to an empty name.
    driver.answer (answerAlert (1, nullptr, type ({})));
    f.editor->showRenameProgramDialog (0);
    REQUIRE (driver.runUntilAnswered());
    CHECK (p.getProgramName (0).isEmpty());

    // Rename Zone: the current zone only; an empty pattern nothing.
    p.setCurrentZone (1);
    // Copies of the neighbouring names from before the rename, so that a rename reaching zones 0
    // or 2 would show as a difference.
    const juce::String names[] = { p.getProgramRecord (0)->get_zone (0)->name, p.getProgramRecord (0)->get_zone (2)->name };
    driver.answer (answerAlert (1, &seen, type ("Kick")));
    // Runs the editor's own command, so the command has to pick the zones itself; further down
    // showRenameZonesDialog is handed its set of zones directly.
    REQUIRE (f.editor->invokeDirectly (0x4203, false));
    REQUIRE (driver.runUntilAnswered());
    CHECK (seen.title == "Varnex Zorna - Rename Zones");
    CHECK (juce::String (p.getProgramRecord (0)->get_zone (1)->name) == "Kick");
    CHECK (juce::String (p.getProgramRecord (0)->get_zone (0)->name) == names[0]);
    CHECK (juce::String (p.getProgramRecord (0)->get_zone (2)->name) == names[1]);

    const auto undoBefore = p.getUndoDescription();
    driver.answer (answerAlert (1, nullptr, type ({})));
    juce::SparseSet<int> all;
    // The range excludes its end, so this selects zones 0, 1 and 2, all three of them. Nothing is
    // renamed because the pattern is empty, not because no zone was chosen.
    all.addRange ({ 0, 3 });
    f.editor->showRenameZonesDialog (0, all);
    REQUIRE (driver.runUntilAnswered());
    CHECK (p.getUndoDescription() == undoBefore);

    // No program: no window.
    f.editor->showRenameProgramDialog (128);
    // No answer is queued here, so this returns at once unless a window did open.
    REQUIRE (driver.runUntilAnswered());
    f.editor->showRenameZonesDialog (-1, {});
    REQUIRE (driver.runUntilAnswered());
    // Three program renames and two zone renames make five. A window opened by either of the last
    // two calls would need an answer of its own.
    CHECK (driver.getNumAnswered() == 5);
}

namespace
{
    /** The first and last rows in which two pictures of the same size differ. */
    juce::Range<int> rowsThatDiffer (const juce::Image& a, const juce::Image& b)
    {
        // Both stay -1 while no row differs, and equal pictures give an empty range. The first
        // differing row is kept and the last is moved down with each further one. As a range
        // excludes its end, 1 is added: differences in rows 3 to 7 give the range 3 to 8, of
        // length 5.
        int first = -1, last = -1;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (! isNear (a.getPixelAt (x, y), b.getPixelAt (x, y), 40))
                {
                    first = first < 0 ? y : first;
                    last = y;
                }

        return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
    }

    /** The rows the text covers drawn freely with the font, from the top of its
        highest glyph to the bottom of its lowest descender. */
    juce::Range<int> rowsOfText (const juce::String& text, const juce::Font& font)
    {
        // Leaves two font heights above the baseline and two below, so no glyph is cut by the
        // picture itself. The font height is cut to a whole number before it is multiplied: 15.6
        // gives a picture 60 high and 480 wide with the baseline at row 30.
        const int height = (int) font.getHeight() * 4;
        auto draw = [&] (bool withText)
        {
            return paintWith (height * 8, height, juce::Colours::black, [&] (juce::Graphics& g)
            {
                g.setColour (juce::Colours::white);
                g.setFont (font);

                if (withText)
                    g.drawSingleLineText (text, 4, height / 2);
            });
        };

        // Comparing the picture with the text to the same picture without it leaves only the rows
        // with ink.
        return rowsThatDiffer (draw (true), draw (false));
    }
}

TEST_CASE ("Rename dialogs: the name box shows its text whole, descenders included, in every theme", "[editor][dialogs][gui]")
{
    const juce::File shipped (ZORNA_TEST_THEMES_PATH);
    juce::StringArray themes;   // "Default" among them: the built-in colours

    for (const auto& file : shipped.findChildFiles (juce::File::findFiles, false, "*.xml"))
        themes.add (file.getFileNameWithoutExtension());

    // If the folder were missing or empty the loops below would run no checks and the test would
    // still pass, so finding themes is itself required.
    REQUIRE (themes.size() > 1);
    // Every letter has a descender, the part a box that is too low cuts off first.
    const juce::String text ("gjpqy");

    for (const auto& theme : themes)
    {
        for (const float scale : { 1.0f, 2.0f })
        {
            // A new fixture for each theme and scale, given its own copies of the shipped themes,
            // so that no pass inherits another's look.
            EditorWindowFixture f ([&] (TemporaryDataFolder& data)
            {
                for (const auto& file : shipped.findChildFiles (juce::File::findFiles, false, "*.xml"))
                    data.writeThemeText (file.getFileName(), file.loadFileAsString());
            }, scale);
            auto& lookAndFeel = *f.processor->getLookAndFeel();

            if (theme.isNotEmpty())
                lookAndFeel.selectTheme (theme);

            // Without this, a theme that failed to load would be measured with another theme's
            // font and reported under the wrong name.
            REQUIRE (lookAndFeel.getCurrentThemeName() == theme);

            for (const bool zones : { false, true })
            {
                INFO ("theme \"" << theme << "\" scale " << scale << (zones ? " Rename Zones" : " Rename Program"));
                // Filled in while the alert is open and checked afterwards, when the alert and its
                // name box no longer exist.
                juce::Range<int> inBox, whole;
                juce::Rectangle<int> box;
                int bottomBorder = 0, buttonsTop = 0;
                ModalDriver driver;

                // The dialog is only measured and then cancelled with 2, so the sample text never
                // becomes a name.
                driver.answer (answerAlert (2, nullptr, [&] (juce::AlertWindow& alert)
                {
                    auto* field = alert.getTextEditor ("name");
                    REQUIRE (field != nullptr);
                    // The text alone: no caret, no selection, once with and once without.
                    field->setCaretVisible (false);
                    // Sets the text without a change message, clears the selection and paints the
                    // box by itself. Rows are therefore counted from the top of the box, not of
                    // the alert.
                    auto picture = [field] (const juce::String& shown)
                    {
                        field->setText (shown, false);
                        field->setHighlightedRegion ({});
                        return paint (*field);
                    };

                    inBox = rowsThatDiffer (picture (text), picture ({}));
                    whole = rowsOfText (text, field->getFont());
                    box = field->getBounds();
                    bottomBorder = field->getBorder().getBottom();

                    // Starts at the alert's bottom edge and moves up to the top of the highest
                    // button.
                    buttonsTop = alert.getHeight();

                    for (auto* button : findChildren<juce::TextButton> (alert))
                        buttonsTop = juce::jmin (buttonsTop, button->getY());
                }));

                // The empty set is enough here: the dialog has to open, but nothing is going to be
                // renamed.
                if (zones)
                    f.editor->showRenameZonesDialog (0, juce::SparseSet<int> {});
                else
                    f.editor->showRenameProgramDialog (0);

                REQUIRE (driver.runUntilAnswered());
                // If the font drew nothing, the length check below would hold for any box, even
                // one showing no text at all.
                REQUIRE (! whole.isEmpty());
                // As many rows of ink as the font draws: none cut off at the bottom,
                // and the last above the box's bottom edge.
                CHECK (inBox.getLength() >= whole.getLength() - 1);
                // The end is one past the last row of ink, so at least one row stays free above
                // the border. With a box 30 high and a border of 1 the end may be at most 28: the
                // last ink is in row 27 and row 28 is clear.
                CHECK (inBox.getEnd() <= box.getHeight() - bottomBorder - 1);
                // The taller box still leaves the buttons below it.
                CHECK (box.getBottom() < buttonsTop);
            }
        }
    }
}

TEST_CASE ("The question and rename dialogs keep their icon clear of the title at every scale", "[editor][dialogs][gui]")
{
    for (const float scale : { 0.6f, 1.0f, 1.5f, 2.0f })
    {
        EditorWindowFixture f ({}, scale);

        for (const bool rename : { false, true })
        {
            INFO ((rename ? "Rename Program" : "Reset Program") << " at scale " << scale);
            juce::Rectangle<int> icon, text;
            ModalDriver driver;

            driver.answer (answerAlert (2, nullptr, [&] (juce::AlertWindow& alert)
            {
                // The whole alert is painted once, and icon and text are found by colour in that
                // picture, so the test measures what is drawn and not what the layout intended.
                const auto picture = paint (alert);
                const auto iconColour = alert.findColour (themecolours::alertQuestion);
                const auto textColour = alert.findColour (juce::AlertWindow::textColourId);

                // The title and the message lie above the name box and the buttons.
                int textBottom = alert.getHeight();

                for (auto* child : alert.getChildren())
                    if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::TextEditor*> (child) != nullptr)
                        textBottom = juce::jmin (textBottom, child->getY());

                for (int y = 0; y < picture.getHeight(); ++y)
                {
                    for (int x = 0; x < picture.getWidth(); ++x)
                    {
                        const auto pixel = picture.getPixelAt (x, y);

                        // Icon pixels must match exactly, so its blended edges do not count, while
                        // text is accepted within a tolerance because small glyphs are mostly
                        // blended. Rows from the first button or name box down are left out of the
                        // text, as their labels may share its colour. Each hit widens the bounds:
                        // pixels (10, 12) and (14, 20) give x 10, y 12, width 5, height 9.
                        if (pixel == iconColour)
                            icon = icon.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : icon.getUnion ({ x, y, 1, 1 });
                        else if (y < textBottom && isNear (pixel, textColour, 40))
                            text = text.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : text.getUnion ({ x, y, 1, 1 });
                    }
                }
            }));

            // The question is raised directly with an action that does nothing, since only its
            // appearance matters here.
            if (rename)
                f.editor->showRenameProgramDialog (0);
            else
                f.processor->showOkCancelAlert ("Varnex Zorna - Reset Program", "Reset the program?", [] {});

            REQUIRE (driver.runUntilAnswered());
            INFO ("icon " << icon.toString() << ", text " << text.toString());
            // An empty icon has its right edge at 0 and would pass the comparison below without
            // having been seen. With both found, the strict comparison leaves a free column: if
            // the icon's last column is 14 its right edge is 15, and the text may start at 16 at
            // the earliest.
            REQUIRE_FALSE (icon.isEmpty());
            REQUIRE_FALSE (text.isEmpty());
            // The title's first letter starts right of the icon's last column.
            CHECK (icon.getRight() < text.getX());
        }
    }
}

TEST_CASE ("The drum-spread question: AUTO, a chosen note, or Cancel", "[editor][dialogs]")
{
    EditorWindowFixture f;
    // Note -1 is the box's AUTO entry and is passed on as it is. The third row picks 36 and then
    // cancels: the callback is still called, but with false and -1, so the picked note is lost.
    const struct { int result; int note; bool expected; int startNote; } cases[] = {
        { 1, -1, true, -1 }, { 1, 36, true, 36 }, { 2, 36, false, -1 },
    };

    for (const auto& c : cases)
    {
        ModalDriver driver;
        AlertSeen seen;
        driver.answer (answerAlert (c.result, &seen, [&] (juce::AlertWindow& a)
        {
            auto boxes = findChildren<NoteComboBox> (a);
            REQUIRE (boxes.size() == 1);
            CHECK (boxes[0]->getNote() == -1);
            CHECK (boxes[0]->getText() == "AUTO");
            boxes[0]->setNote (c.note);
        }));

        // Both start at values no case expects, so the checks fail if the callback is never
        // called.
        int startNote = 99;
        bool spread = ! c.expected;
        f.editor->showDrumSpreadDialog ([&] (bool s, int n) { spread = s; startNote = n; });
        REQUIRE (driver.runUntilAnswered());
        CHECK (spread == c.expected);
        CHECK (startNote == c.startNote);
        CHECK (seen.title == "Varnex Zorna");
        CHECK (seen.message == "Use Auto-Drum-Machine Spread ?");
        CHECK (seen.buttons == juce::StringArray { "OK", "Cancel" });
    }
}

TEST_CASE ("A bank saved and loaded through the dialogs comes back, the load is one undo step", "[editor][dialogs][files]")
{
    EditorWindowFixture f;
    f.addSoundingZones (2);
    auto& p = *f.processor;
    p.renameProgram (0, "Saved");
    const auto banks = p.getBanksDirectory();
    REQUIRE (banks.createDirectory());
    // One file the bank filter must hide and one it must list. The list is compared as a whole
    // below, so an extra entry fails as well as a missing one.
    REQUIRE (banks.getChildFile ("notes.txt").replaceWithText ("not a bank"));
    REQUIRE (banks.getChildFile ("other.mqk").replaceWithText ("x"));

    ModalDriver driver;
    ChooserSeen seen;
    driver.answer (chooseFiles ({ banks.getChildFile ("mine.mqk") }, "Save", &seen));
    f.editor->showSaveBankDialog();
    REQUIRE (driver.runUntilAnswered());
    // The driver's run covers the dialogs, so this wait comes before the saved file is looked at.
    // The bank and program loads below wait in the same way before their results are checked.
    waitfor::backgroundWindowsClosed (*f.processor);
    CHECK (seen.title == "Varnex Zorna - Save Bank");
    CHECK (seen.root == banks);
    CHECK (seen.listed == juce::StringArray { "other.mqk" });
    REQUIRE (banks.getChildFile ("mine.mqk").existsAsFile());

    // With the bank emptied, the name and zones checked after the import can only have come from
    // the file. The image is what a single undo has to bring back.
    p.clearBank();
    const auto cleared = editingfixture::imageOf (p);

    // Emptied before each use, so that what the previous chooser recorded cannot satisfy the next
    // checks.
    seen = {};
    driver.answer (chooseFiles ({ banks.getChildFile ("mine.mqk") }, "Open", &seen));
    f.editor->showImportBankDialog();
    REQUIRE (driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    CHECK (seen.title == "Varnex Zorna - Import Bank");
    CHECK (p.getProgramName (0) == "Saved");
    CHECK (zoneCount (p) == 2);
    CHECK (p.getUndoDescription() == "load bank");
    // One undo has to be enough: if the load had recorded several steps, the bank would be left
    // half way and differ from the cleared image.
    p.undoLastAction();
    CHECK (editingfixture::imageOf (p) == cleared);

    // The recent bank gives the start folder from now on.
    seen = {};
    driver.answer (cancelChooser (&seen));
    f.editor->showImportBankDialog();
    REQUIRE (driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    CHECK (seen.root == banks);
}

TEST_CASE ("Program dialogs: their start folders, filters, and a program saved and loaded", "[editor][dialogs][files]")
{
    EditorWindowFixture f;
    f.addSoundingZones (1);
    auto& p = *f.processor;
    ModalDriver driver;
    ChooserSeen seen;

    // Nothing has been saved or loaded yet, so this shows the start folder used when there is no
    // recent program. Cancelling keeps it that way.
    driver.answer (cancelChooser (&seen));
    f.editor->showImportProgramDialog (0);
    REQUIRE (driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    CHECK (seen.title == "Varnex Zorna - Import Program");
    CHECK (seen.root == f.data.getDataFolder());
    CHECK (filedialogs::programImportFilters (p) == "*.*;*.mqr");

    // A folder of its own, so that the start folder taken from a recent program can be told from
    // the data folder used before.
    const auto folder = f.data.getDataFolder().getChildFile ("Programs");
    REQUIRE (folder.createDirectory());
    p.renameProgram (0, "Lead");
    seen = {};
    driver.answer (chooseFiles ({ folder.getChildFile ("lead.mqr") }, "Save", &seen));
    f.editor->showSaveProgramDialog (0);
    REQUIRE (driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    CHECK (seen.title == "Varnex Zorna - Save Program");
    REQUIRE (folder.getChildFile ("lead.mqr").existsAsFile());

    seen = {};
    driver.answer (chooseFiles ({ folder.getChildFile ("lead.mqr") }, "Open", &seen));
    // Loaded into program 3 because program 0 still holds the original: there the name and zone
    // count would match even if nothing had been loaded.
    f.editor->showImportProgramDialog (3);
    REQUIRE (driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    CHECK (seen.root == folder);
    CHECK (p.getProgramName (3) == "Lead");
    CHECK (zoneCount (p, 3) == 1);

    // The first recent program gives the folder also after its file has gone.
    REQUIRE (folder.getChildFile ("lead.mqr").deleteFile());
    seen = {};
    driver.answer (cancelChooser (&seen));
    f.editor->showSaveProgramDialog (0);
    REQUIRE (driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    CHECK (seen.root == folder);
}

// Catch2 runs the test case anew for each section, so each one starts with its own fixture, two
// zones and an empty driver.
TEST_CASE ("Failed loads and saves are shown and leave the bank and the old file as they were", "[editor][dialogs][files]")
{
    EditorWindowFixture f;
    f.addSoundingZones (2);
    auto& p = *f.processor;
    ModalDriver driver;
    AlertSeen error;

    SECTION ("a damaged bank file")
    {
        const auto damaged = f.data.getDataFolder().getChildFile ("damaged.mqk");
        // Begins with the letters a zip archive begins with, so a look at the first two bytes
        // alone would not turn it away.
        REQUIRE (damaged.replaceWithText ("PK not really a zip"));
        const auto before = editingfixture::imageOf (p);

        // Answers are used in the order they are queued: the first goes to the chooser, the second
        // to the error that follows it.
        driver.answer (chooseFiles ({ damaged }, "Open"));
        driver.answer (answerAlert (1, &error));
        f.editor->showImportBankDialog();
        REQUIRE (driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        CHECK (error.title == "Varnex Zorna - Error");
        CHECK (error.message.isNotEmpty());
        CHECK (editingfixture::imageOf (p) == before);
    }

    SECTION ("a bank saved where it cannot be written, and over an old file there")
    {
        // Root writes into any folder whatever its mode; no process creates files in /proc.
        const bool root = ::geteuid() == 0;
        // An ordinary user gets a new folder that is locked on creation; for root the existing
        // /proc is used, and its mode is left alone.
        const ReadOnlyFolder locked (root ? juce::File ("/proc") : f.data.getDataFolder().getChildFile ("Locked"));
        const auto target = locked.folder.getChildFile ("zorna-test.mqk");

        driver.answer (chooseFiles ({ target }, "Save"));
        driver.answer (answerAlert (1, &error));
        f.editor->showSaveBankDialog();
        REQUIRE (driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        CHECK (error.title == "Varnex Zorna - Error");
        CHECK (error.message == "Cannot create stream for saving bank");
        // A failed save must not leave an empty or partial file behind.
        CHECK_FALSE (target.exists());

        // The second half needs an old file inside the folder, which cannot be put into /proc.
        if (! root)
        {
            const auto old = locked.folder.getChildFile ("old.mqk");
            ::chmod (locked.folder.getFullPathName().toRawUTF8(), 0755);
            // The folder is opened just long enough to place the old file and locked again before
            // the save. The file itself stays writable, so its text surviving below shows that the
            // save does not write straight into it.
            REQUIRE (old.replaceWithText ("the old bank"));
            ::chmod (locked.folder.getFullPathName().toRawUTF8(), 0555);

            error = {};
            driver.answer (chooseFiles ({ old }, "Save"));
            driver.answer (answerAlert (1));   // the chooser's "File already exists"
            driver.answer (answerAlert (1, &error));
            f.editor->showSaveBankDialog();
            REQUIRE (driver.runUntilAnswered());
            waitfor::backgroundWindowsClosed (*f.processor);
            CHECK (error.title == "Varnex Zorna - Error");
            CHECK (old.loadFileAsString() == "the old bank");
            // Only old.mqk may be left, so a temporary file from the failed save would be noticed
            // too.
            CHECK (locked.folder.getNumberOfChildFiles (juce::File::findFiles) == 1);
        }
    }

    SECTION ("a name typed without its extension over an existing file is asked about")
    {
        const auto existing = f.data.getDataFolder().getChildFile ("take.mqr");
        REQUIRE (existing.replaceWithText ("keep me"));
        AlertSeen question;
        // No file called "take" exists, so the chooser has nothing to ask about. The question
        // comes from the editor, and its text holds the path with .mqr, so the extension is added
        // before the editor looks for an existing file.
        driver.answer (chooseFiles ({ f.data.getDataFolder().getChildFile ("take") }, "Save"));
        driver.answer (answerAlert (2, &question));
        f.editor->showSaveProgramDialog (0);
        REQUIRE (driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        CHECK (question.title == "Varnex Zorna - Save Program");
        CHECK (question.message.contains (existing.getFullPathName()));
        CHECK (existing.loadFileAsString() == "keep me");

        // The same save with the question accepted, which shows that the refusal above and not
        // some failure kept the old file.
        driver.answer (chooseFiles ({ f.data.getDataFolder().getChildFile ("take") }, "Save"));
        driver.answer (answerAlert (1));
        f.editor->showSaveProgramDialog (0);
        REQUIRE (driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        CHECK (existing.loadFileAsString() != "keep me");
    }
}

TEST_CASE ("Samples the sample dialogs cannot read are named in one error, after the readable ones were added", "[editor][dialogs][files]")
{
    EditorWindowFixture f;
    f.addSoundingZones (1);
    auto& p = *f.processor;
    p.renameProgram (0, "My Strings");
    // Drops the steps recorded by the setup, so that canUndo below can only be true because of the
    // load.
    p.getUndoManager().clearUndoHistory();
    const auto folder = f.data.getDataFolder();
    const auto good = writeWav (folder.getChildFile ("Cello.wav"));
    // In the chooser's order: a damaged file, the good one, another damaged one.
    const auto damaged = folder.getChildFile ("broken.wav");
    REQUIRE (damaged.replaceWithText ("RIFF but not really"));
    const auto cut = folder.getChildFile ("cut.wav");
    // Only five bytes, so the file ends inside its header, unlike the other damaged file, which
    // has text where the rest of the header belongs.
    REQUIRE (cut.replaceWithText ("RIFF\x24"));
    ModalDriver driver;
    AlertSeen error;

    SECTION ("Load Sample... of a damaged file alone changes nothing and records nothing")
    {
        const auto before = editingfixture::imageOf (p);
        const int currentZone = p.getCurrentZone();
        driver.answer (chooseFiles ({ damaged }, "Open"));
        driver.answer (answerAlert (1, &error));
        f.editor->showImportSampleDialog (0);
        REQUIRE (driver.runUntilAnswered());
        INFO (error.message);
        CHECK (error.title == "Varnex Zorna - Error");
        // The message is a heading followed by one line for each file: the full path, a colon and
        // the reason.
        CHECK (error.message.startsWith ("Cannot read these sample files:\n" + damaged.getFullPathName() + ": "));
        CHECK (editingfixture::imageOf (p) == before);
        CHECK (p.getProgramName (0) == "My Strings");
        CHECK (p.getCurrentZone() == currentZone);
        CHECK_FALSE (p.getUndoManager().canUndo());
    }

    SECTION ("Load Sample... of damaged files around a good one adds it, names the program after it and names the others")
    {
        driver.answer (chooseFiles ({ damaged, good, cut }, "Open"));
        // Three answers in order: chooser, spread question, error. The error coming last means the
        // readable file has been dealt with before the failures are reported.
        driver.answer (answerAlert (2));   // the drum-spread question: loads without spreading
        driver.answer (answerAlert (1, &error));
        f.editor->showImportSampleDialog (0);
        REQUIRE (driver.runUntilAnswered());
        INFO (error.message);
        CHECK (error.title == "Varnex Zorna - Error");
        CHECK (error.message.startsWith ("Cannot read these sample files:\n"));
        // The line break before the path and the colon after it show that each file has a line of
        // its own. Which reason is given is left open.
        CHECK (error.message.contains ("\n" + damaged.getFullPathName() + ": "));
        CHECK (error.message.contains ("\n" + cut.getFullPathName() + ": "));
        CHECK_FALSE (error.message.contains (good.getFullPathName()));
        CHECK (zoneCount (p) == 2);
        // The name comes from the first file that could be read, not from broken.wav, which was
        // chosen first.
        CHECK (p.getProgramName (0) == "Cello");
        // Zones count from 0, so this is the added one, made current after the load.
        CHECK (p.getCurrentZone() == 1);
        CHECK (p.getUndoDescription() == "load multiple samples");
        // The name and the zone come back together, so both belong to the same undo step.
        p.undoLastAction();
        CHECK (p.getProgramName (0) == "My Strings");
        CHECK (zoneCount (p) == 1);
    }

    SECTION ("Replace Sample... of a damaged file keeps the zone's sample and says why")
    {
        const auto before = editingfixture::imageOf (p);
        driver.answer (chooseFiles ({ damaged }, "Open"));
        driver.answer (answerAlert (1, &error));
        f.editor->showBrowseSampleDialog (0, 0);
        REQUIRE (driver.runUntilAnswered());
        CHECK (error.title == "Varnex Zorna - Error");
        CHECK (error.message.isNotEmpty());
        CHECK (editingfixture::imageOf (p) == before);
    }
}

TEST_CASE ("With undo off, replacing the bank asks first, Cancel by default, samples are added with their spread", "[editor][dialogs][files]")
{
    EditorWindowFixture f;
    f.addSoundingZones (1);
    auto& p = *f.processor;
    const auto bank = f.data.getDataFolder().getChildFile ("b.mqk");
    // Saved before the rename, so the file holds another name for program 0 than the bank does,
    // and the name alone tells which of the two is loaded.
    REQUIRE (waitfor::saveBankFile (p, bank, false).isEmpty());
    p.renameProgram (0, "Current");
    // With undo on, the import in the test above replaces the bank without a question; the
    // question here depends on this switch.
    p.setUndoEnabled (false);
    ModalDriver driver;

    // Return keeps the bank.
    AlertSeen question;
    driver.answer (chooseFiles ({ bank }, "Open"));
    // Return means Cancel in this question, the opposite of the confirmations tested at the top,
    // where it runs the command.
    driver.answer (pressInAlert (juce::KeyPress::returnKey, &question));
    f.editor->showImportBankDialog();
    REQUIRE (driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    CHECK (question.title == "Varnex Zorna - Import Bank");
    CHECK (question.message.startsWith ("Replace the current bank?"));
    CHECK (question.buttons == juce::StringArray { "Replace", "Cancel" });
    CHECK (p.getProgramName (0) == "Current");

    driver.answer (chooseFiles ({ bank }, "Open"));
    // Result 1 is the Replace button, so the name must now be the one from the file.
    driver.answer (answerAlert (1));
    f.editor->showImportBankDialog();
    REQUIRE (driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    CHECK (p.getProgramName (0) != "Current");

    // Several samples are added to the zones, laid over keys from the note chosen.
    p.setUndoEnabled (true);
    const auto folder = f.data.getDataFolder();
    const juce::Array<juce::File> samples { writeWav (folder.getChildFile ("k1.wav")), writeWav (folder.getChildFile ("k2.wav")),
                                            writeWav (folder.getChildFile ("k3.wav")) };
    const int zonesBefore = zoneCount (p);
    ChooserSeen seen;
    driver.answer (chooseFiles (samples, "Open", &seen));
    // Picks note 36 in the spread question and accepts it, so the keys checked below have a known
    // start.
    driver.answer (answerAlert (1, nullptr, [] (juce::AlertWindow& a) { findChildren<NoteComboBox> (a)[0]->setNote (36); }));
    f.editor->showImportSampleDialog (0);
    REQUIRE (driver.runUntilAnswered());
    CHECK (seen.title == "Varnex Zorna - Import Sample/RAW");
    CHECK (seen.listed.contains ("k1.wav"));
    CHECK (filedialogs::sampleImportFilters (p).startsWith ("*.*;"));
    CHECK (filedialogs::sampleImportFilters (p).contains (";*.wav;"));
    CHECK (filedialogs::sampleImportFilters (p).endsWith (";*.raw"));
    REQUIRE (zoneCount (p) == zonesBefore + 3);

    // The loop starts at zone 0, so the spread covers the zone that was already there as well as
    // the new ones. With one zone before and three samples added, the four zones start at keys 36,
    // 37, 38 and 39.
    for (int i = 0; i < zoneCount (p); ++i)
        CHECK (p.getProgramRecord (0)->get_zone (i)->lo_input_range.midi_key == 36 + i);

    CHECK (p.getUndoDescription() == "load multiple samples");
}

TEST_CASE ("Closing the editor while a dialog or menu is open: the dialog ends and nothing runs", "[editor][dialogs][lifecycle]")
{
    struct Case
    {
        const char* name;
        std::function<void (ZornaEditor&)> open;
    };

    // The openers cover confirmations, a rename, file choosers, menus, the about box and a
    // question with a callback. The last one fails the test if its callback runs, since closing
    // the editor is not an answer.
    const Case cases[] = {
        { "delete zone", [] (ZornaEditor& e) { e.confirmDeleteZone (0, 0); } },
        { "delete all zones", [] (ZornaEditor& e) { e.confirmDeleteAllZones (0); } },
        { "rename program", [] (ZornaEditor& e) { e.showRenameProgramDialog (0); } },
        { "import bank", [] (ZornaEditor& e) { e.showImportBankDialog(); } },
        { "import sample", [] (ZornaEditor& e) { e.showImportSampleDialog (0); } },
        { "zone list", [] (ZornaEditor& e) { e.showZoneListMenu (nullptr); } },
        { "options", [] (ZornaEditor& e) { e.showOptionsMenu (nullptr); } },
        { "about", [] (ZornaEditor& e) { e.showAboutBox(); } },
        { "drum spread", [] (ZornaEditor& e) { e.showDrumSpreadDialog ([] (bool, int) { FAIL ("answered"); }); } },
    };

    for (const auto& c : cases)
    {
        INFO (c.name);
        // A new fixture for each case, because the editor is destroyed in the middle of it.
        EditorWindowFixture f;
        f.addSoundingZones (2);
        const auto before = editingfixture::imageOf (*f.processor);

        ModalDriver driver;
        // The answer closes the editor from within the open dialog, as a host might. It gives no
        // result, because the dialog has to end through the editor's closing and not through a
        // button.
        driver.answer ([&] (juce::Component&)
        {
            f.closeEditor();
            return ModalDriver::closesItself;
        });

        // Used only to open the dialog. The answer destroys the editor, so the pointer must not be
        // used after the driver has run.
        auto* editor = f.editor.get();
        c.open (*editor);
        REQUIRE (driver.runUntilAnswered());
        CHECK (f.editor == nullptr);
        // A dialog left modal after its editor had gone would go on blocking input to other
        // windows.
        CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);
        CHECK (editingfixture::imageOf (*f.processor) == before);
        // The processor must be able to open an editor again after such a close.
        f.openEditor();
    }
}

TEST_CASE ("A state restored while a question is open: it acts on nothing that has gone", "[editor][dialogs][lifecycle]")
{
    EditorWindowFixture f;
    f.addSoundingZones (1);
    juce::MemoryBlock oneZone;
    // The state is taken with one zone, before two more are added, so restoring it later removes
    // zones 1 and 2.
    f.processor->getStateInformation (oneZone);
    f.addSoundingZones (2);
    REQUIRE (zoneCount (*f.processor) == 3);

    ModalDriver driver;
    // Restores the state while the question is still open and then answers 1, so the delete is
    // confirmed for a zone that no longer exists.
    driver.answer ([&] (juce::Component&)
    {
        f.processor->setStateInformation (oneZone.getData(), (int) oneZone.getSize());
        return 1;
    });

    // Zone 2 was there when asked, and is not when answered.
    f.editor->confirmDeleteZone (0, 2);
    REQUIRE (driver.runUntilAnswered());
    // One zone is left, the restored one. A delete that fell back to the last existing zone would
    // leave none.
    CHECK (zoneCount (*f.processor) == 1);
}
