// The export dialogs of the editor, answered through the modal component manager:
// the chooser's target turned into the export's folder or file, the sample
// format question, the errors shown, and an editor closed while a dialog is open.

#include "support/EditorWindowFixture.h"
#include "editor/dialogs/export/ExportDialogs.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace guitest;

namespace
{
    /** Answers the save chooser with a path, as if typed into its name box. */
    void chooseInDialog (ModalDriver& driver, const juce::File& target, juce::String* title = nullptr)
    {
        // The answer runs later, from the message loop, when this function has already returned.
        // So target is captured by value, while title is a bare pointer whose string must outlive
        // the driver's run. Returning notYet for a modal without a file browser leaves the answer
        // waiting for the chooser.
        driver.answer ([target, title] (juce::Component& dialog)
        {
            auto found = findChildren<juce::FileBrowserComponent> (dialog);

            if (found.isEmpty())
                return ModalDriver::notYet;

            // The title is read here because the chooser is gone once the answer has been given.
            if (title != nullptr)
                *title = dialog.getName();

            // The full path is entered, so the result does not depend on the folder the browser
            // happens to show, and neither the target nor its parents need to exist.
            found.getFirst()->setFileName (target.getFullPathName());
            // Ends the dialog with result 1 without pressing Save. The chooser therefore never
            // asks about an existing file; tests that want that question use
            // chooseExistingInDialog.
            return 1;
        });
    }

    /** Picks a file in the save chooser and presses its Save button, as the musician
        does: for an existing file the chooser asks before it closes, and the next
        answer is given to that question. */
    void chooseExistingInDialog (ModalDriver& driver, const juce::File& target)
    {
        driver.answer ([target] (juce::Component& dialog)
        {
            auto found = findChildren<juce::FileBrowserComponent> (dialog);

            if (found.isEmpty())
                return ModalDriver::notYet;

            // The name has to be in the box before the click, since Save acts on what the box
            // holds.
            found.getFirst()->setFileName (target.getFullPathName());

            for (auto* button : findChildren<juce::TextButton> (dialog))
            {
                // The Save button is recognised by the browser's own action verb, so neither the
                // button order nor a fixed label matters here.
                if (button->getButtonText() == found.getFirst()->getActionVerb())
                {
                    // triggerClick posts the click instead of running it at once, so this callback
                    // returns first. closesItself then tells the driver not to end the dialog with
                    // a result, as the chooser still has its overwrite question to put.
                    button->triggerClick();
                    return ModalDriver::closesItself;
                }
            }

            return ModalDriver::notYet;
        });
    }

    /** Records the message of the next alert (its description without the title) and answers it. */
    void answerQuestion (ModalDriver& driver, juce::String& message, int result)
    {
        // The message is captured by reference, so the caller's string has to live until the
        // driver has run. The result goes back unchanged: for the overwrite questions below, 1
        // replaces the file and 2 keeps it.
        driver.answer ([&message, result] (juce::Component& alert)
        {
            // The description is the title, ". " and the message, so "Title. Text. More" gives
            // "Text. More": the cut is at the first separator and later ones stay. A description
            // without ". " would give an empty message.
            message = alert.getDescription().fromFirstOccurrenceOf (". ", false, false);
            return result;
        });
    }

    /** Records the description (title and message) of the next alert and answers it. */
    void answerAlert (ModalDriver& driver, juce::String& description, int result)
    {
        driver.answer ([&description, result] (juce::Component& alert)
        {
            // The title stays in, because callers compare the whole text, such as "Varnex Zorna -
            // Error. Cannot create folder ...".
            description = alert.getDescription();
            return result;
        });
    }

    // An editor whose current program has two zones with names that would be harmful as paths, one
    // zone with cues and one without. Tests build a new one wherever files left by an earlier
    // export would blur the result.
    struct ExportFixture : EditorWindowFixture
    {
        ExportFixture()
        {
            addSoundingZones (2);
            auto& program = *processor->getCurrentProgramRecord();
            // Used unchanged as a path this would climb out of the folder. With both separators
            // replaced it is the plain name "a_.._b".
            program.set_name ("a/../b");
            program.get_zone_unchecked (0).set_name ("Kick");
            // As a file name ".." would mean the parent folder; the exports are expected to write
            // this zone as "_".
            program.get_zone_unchecked (1).set_name ("..");
            auto& zone = program.get_zone_unchecked (1);
            // Two cues make two slices, which the MIDI test counts as two notes. Zone 0 gets no
            // cues here and serves as the case where that export must fail.
            zone.num_cues = 2;
            zone.cue_pos[0] = 0;
            zone.cue_pos[1] = 20000;
            // This builds a path and creates nothing. The folder appears when an export or a test
            // makes it, so a test can also check that nothing was written.
            out = data.getDataFolder().getChildFile ("exports");
        }

        juce::File out;
    };
}

TEST_CASE ("Exporting SFZ into a typed name makes that folder and writes the program's file and samples inside it", "[editor][export][gui]")
{
    // Each bit depth gets its own fixture, so files of the 16 bit pass cannot satisfy the checks
    // of the 24 bit pass.
    for (const int bits : { 16, 24 })
    {
        INFO ("bits " << bits);
        ExportFixture f;
        ModalDriver driver;
        juce::String title;
        // Neither "new" nor "out" exists yet, so the export has to create both levels.
        chooseInDialog (driver, f.out.getChildFile ("new/out"), &title);
        f.editor->exportSfz (bits);
        // The answers are queued before the export starts and are given while this call runs the
        // message loop. Checks on the title or the files make sense only after it.
        REQUIRE (driver.runUntilAnswered());

        CHECK (title == "Varnex Zorna - Export Sfz Program");
        const auto folder = f.out.getChildFile ("new/out");
        REQUIRE (folder.isDirectory());
        // The program's name cannot leave the folder: its separators become "_".
        CHECK (folder.getChildFile ("a_.._b.sfz").existsAsFile());
        CHECK (folder.getChildFile ("Kick.wav").existsAsFile());
        CHECK (folder.getChildFile ("_.wav").existsAsFile());
        // The search is recursive from the parent "exports": one SFZ file and two WAVs make 3. A
        // stray file beside the chosen folder would raise the count.
        CHECK (f.out.findChildFiles (juce::File::findFiles, true).size() == 3);

        juce::WavAudioFormat wav;
        // release() hands the stream to the reader. The true flag has the format delete the stream
        // if no reader can be made, so it is not leaked on that path.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (folder.getChildFile ("Kick.wav").createInputStream().release(), true));
        REQUIRE (reader != nullptr);
        CHECK ((int) reader->bitsPerSample == bits);
    }
}

TEST_CASE ("Exporting SFZ over an existing file puts it beside that file", "[editor][export][gui]")
{
    ExportFixture f;
    const auto existing = f.out.getChildFile ("here/some.txt");
    // create() also makes the missing parent "here", so the folder is there before the export
    // runs.
    REQUIRE (existing.create().wasOk());
    ModalDriver driver;
    chooseInDialog (driver, existing);
    f.editor->showExportSfzDialog (f.processor->getCurrentProgram(), 24);
    REQUIRE (driver.runUntilAnswered());
    // The chosen name is a file and cannot become the export's folder, so its own folder is used
    // and the SFZ file keeps the program's name.
    CHECK (existing.getSiblingFile ("a_.._b.sfz").existsAsFile());
}

TEST_CASE ("An export replaces no file of the folder but the one chosen in the chooser after its question", "[editor][export][gui]")
{
    ExportFixture f;
    const auto folder = f.out.getChildFile ("kit");
    const auto sfz = folder.getChildFile ("a_.._b.sfz");
    const auto kick = folder.getChildFile ("Kick.wav");

    // The names the export would pick first for the SFZ file and for zone 0 are taken. The text
    // "mine" marks the files as untouched. "_.wav" stays free, so that zone's numbers run one
    // behind Kick's below.
    for (const auto& file : { sfz, kick })
    {
        REQUIRE (file.create().wasOk());
        REQUIRE (file.replaceWithText ("mine"));
    }

    // Picks the existing file in the chooser and answers its overwrite question with Overwrite.
    const auto exportChoosing = [&f] (const juce::File& chosen, bool zonesAsWav)
    {
        ModalDriver driver;
        juce::String question;
        chooseExistingInDialog (driver, chosen);
        answerQuestion (driver, question, 1);

        if (zonesAsWav)
        {
            // Answers are used up in the order they were queued: chooser, overwrite question, then
            // sample format. The SFZ branch takes its bit depth as an argument and needs no third
            // answer.
            driver.dismissWith (1);   // the sample format
            f.editor->exportZonesAsWav();
        }
        else
        {
            f.editor->exportSfz (24);
        }

        REQUIRE (driver.runUntilAnswered());
        CHECK (question == "There's already a file called: " + chosen.getFullPathName() + "\n\nAre you sure you want to overwrite it?");
    };

    // Another file of the folder chosen: the files there stay, the export takes names of its own.
    const auto notes = folder.getChildFile ("notes.txt");
    REQUIRE (notes.replaceWithText ("mine"));
    exportChoosing (notes, false);
    CHECK (notes.loadFileAsString() == "mine");
    CHECK (sfz.loadFileAsString() == "mine");
    CHECK (kick.loadFileAsString() == "mine");
    // Both taken names move on to " 2", and the SFZ text has to refer to the renamed sample, not
    // to the old "Kick.wav".
    CHECK (folder.getChildFile ("a_.._b 2.sfz").loadFileAsString().contains ("sample=Kick 2.wav\n"));

    // The SFZ file chosen: that file alone is replaced.
    exportChoosing (sfz, false);
    // "Kick.wav" and "Kick 2.wav" are taken by now, so the rewritten SFZ file names "Kick 3.wav".
    // Choosing the SFZ file gives no leave to replace the samples beside it.
    CHECK (sfz.loadFileAsString().contains ("sample=Kick 3.wav\n"));
    CHECK (kick.loadFileAsString() == "mine");

    // A zone's file chosen: replaced by that zone's sample.
    exportChoosing (kick, true);
    CHECK (kick.loadFileAsString() != "mine");
    // A "Kick 4.wav" would mean that the zone had been given a fresh name although its own file
    // was chosen.
    CHECK_FALSE (folder.getChildFile ("Kick 4.wav").exists());
    // The second zone was not chosen, so it still steps aside: the two SFZ exports took "_.wav"
    // and "_ 2.wav", which leaves "_ 3.wav".
    CHECK (folder.getChildFile ("_ 3.wav").existsAsFile());
}

TEST_CASE ("Exporting zones asks for the sample format and writes one WAV per zone", "[editor][export][gui]")
{
    // Maps the item index of the format box to what the written file must report: 0 to 16 bit, 1
    // to 24 bit, 2 to 32 bit float.
    const struct { int item; int bits; bool isFloat; } cases[] = { { 0, 16, false }, { 1, 24, false }, { 2, 32, true } };

    for (const auto& c : cases)
    {
        INFO ("item " << c.item);
        ExportFixture f;
        ModalDriver driver;
        juce::String title, question;
        chooseInDialog (driver, f.out.getChildFile ("wavs"), &title);
        driver.answer ([&] (juce::Component& alert)
        {
            question = alert.getDescription();
            auto boxes = findChildren<juce::ComboBox> (alert);
            REQUIRE (boxes.size() == 1);
            // The box must open on item 1, the 24 bit entry. This is checked before the selection
            // is changed, or it would only see the test's own choice.
            CHECK (boxes[0]->getSelectedItemIndex() == 1);
            boxes[0]->setSelectedItemIndex (c.item);
            return 1;
        });
        f.editor->exportZonesAsWav();
        REQUIRE (driver.runUntilAnswered());

        CHECK (title == "Varnex Zorna - Export Samples");
        CHECK (question == "Varnex Zorna - Export Samples. Sample format of the WAV files:");
        const auto folder = f.out.getChildFile ("wavs");
        CHECK (folder.getChildFile ("Kick.wav").existsAsFile());

        juce::WavAudioFormat wav;
        // The second zone's file is opened for the format, while the first zone's file is checked
        // for existence above, so both zones are covered.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (folder.getChildFile ("_.wav").createInputStream().release(), true));
        REQUIRE (reader != nullptr);
        CHECK ((int) reader->bitsPerSample == c.bits);
        CHECK (reader->usesFloatingPointData == c.isFloat);
    }
}

TEST_CASE ("Cancelling the sample format, or a folder that cannot be made, writes nothing, the failure is shown", "[editor][export][gui]")
{
    ExportFixture f;

    {
        ModalDriver driver;
        chooseInDialog (driver, f.out.getChildFile ("wavs"));
        // Result 0 cancels the format question, which comes after the folder was chosen. The
        // folder must not exist afterwards, so it may be created only once the format is
        // confirmed.
        driver.dismissWith (0);
        f.editor->exportZonesAsWav();
        REQUIRE (driver.runUntilAnswered());
        CHECK_FALSE (f.out.getChildFile ("wavs").exists());
    }

    // "plain" is an ordinary file, so no folder "plain/sub" can be made beneath it, whatever the
    // user's rights.
    REQUIRE (f.out.getChildFile ("plain").create().wasOk());

    {
        ModalDriver driver;
        juce::String error;
        chooseInDialog (driver, f.out.getChildFile ("plain/sub"));
        // The format is accepted here, so that the export gets as far as creating the folder and
        // fails there.
        driver.dismissWith (1);
        answerAlert (driver, error, 1);
        f.editor->exportZonesAsWav();
        REQUIRE (driver.runUntilAnswered());
        CHECK (error == "Varnex Zorna - Error. Cannot create folder " + f.out.getChildFile ("plain/sub").getFullPathName());
    }

    {
        ModalDriver driver;
        juce::String error;
        chooseInDialog (driver, f.out.getChildFile ("plain/sub"));
        // No format answer is queued between chooser and error, since exportSfz already knows its
        // bit depth.
        answerAlert (driver, error, 1);
        f.editor->exportSfz (24);
        REQUIRE (driver.runUntilAnswered());
        CHECK (error.startsWith ("Varnex Zorna - Error. Cannot create folder "));
    }

    // Folders are counted too. The single entry is "plain" itself, so neither the cancelled nor
    // the two failed exports left anything behind.
    CHECK (f.out.findChildFiles (juce::File::findFilesAndDirectories, true).size() == 1);
}

TEST_CASE ("The MIDI export writes the slices under the whole name with \".mid\", asks before it replaces a file, and a failure keeps the old file and is shown", "[editor][export][gui]")
{
    ExportFixture f;
    const auto target = f.out.getChildFile ("slices.mid");
    REQUIRE (target.create().wasOk());
    REQUIRE (target.replaceWithText ("old"));

    {
        // Zone 0 has no slices: the old file stays, and the reason shows.
        f.processor->setCurrentZone (0);
        ModalDriver driver;
        juce::String title, error;
        chooseInDialog (driver, f.out.getChildFile ("slices.txt"), &title);
        answerAlert (driver, error, 1);
        f.editor->exportSlicesAsMidi();
        REQUIRE (driver.runUntilAnswered());
        CHECK (title == "Varnex Zorna - Export Midi File");
        // The reason must reach the user word for word; the check after it shows that the failed
        // export did not empty the old file.
        CHECK (error == "Varnex Zorna - Error. Not enough cues to generate a midi file");
        CHECK (target.loadFileAsString() == "old");
    }

    f.processor->setCurrentZone (1);

    {
        // "slices" becomes "slices.mid", a file the chooser never asked about: asked here.
        ModalDriver driver;
        juce::String question;
        chooseInDialog (driver, f.out.getChildFile ("slices"));
        // Result 2 declines the overwrite, so the export has to end with the old text still in the
        // file.
        answerQuestion (driver, question, 2);
        f.editor->exportSlicesAsMidi();
        REQUIRE (driver.runUntilAnswered());
        CHECK (question == "There's already a file called: " + target.getFullPathName() + "\n\nAre you sure you want to overwrite it?");
        CHECK (target.loadFileAsString() == "old");
    }

    {
        // A name with a dot keeps it: "Loop v1.2" is written as "Loop v1.2.mid", without a question.
        ModalDriver driver;
        chooseInDialog (driver, f.out.getChildFile ("Loop v1.2"));
        f.editor->exportSlicesAsMidi();
        REQUIRE (driver.runUntilAnswered());
        // One answer means the chooser alone was shown: nothing is called "Loop v1.2.mid" yet, so
        // there is nothing to ask about.
        CHECK (driver.getNumAnswered() == 1);
        CHECK (f.out.getChildFile ("Loop v1.2.mid").existsAsFile());
        // This name would appear if ".2" were taken for an extension and swapped for ".mid".
        CHECK_FALSE (f.out.getChildFile ("Loop v1.mid").exists());
    }

    {
        ModalDriver driver;
        chooseInDialog (driver, f.out.getChildFile ("slices"));
        driver.dismissWith (1);
        f.editor->exportSlicesAsMidi();
        REQUIRE (driver.runUntilAnswered());
        // Two answers: the chooser, and the overwrite question accepted with 1.
        CHECK (driver.getNumAnswered() == 2);

        juce::FileInputStream in (target);
        juce::MidiFile midi;
        REQUIRE (midi.readFrom (in));
        int notes = 0;

        // Only note-ons are counted, since a track also holds note-offs and may hold meta events.
        // The two cues of zone 1 must give 2.
        for (const auto* event : *midi.getTrack (0))
            notes += event->message.isNoteOn() ? 1 : 0;

        CHECK (notes == 2);
        CHECK_FALSE (f.out.getChildFile ("slices.txt").exists());
    }
}

TEST_CASE ("An editor closed while an export chooser is open exports nothing and survives", "[editor][export][gui]")
{
    ExportFixture f;

    for (const int which : { 0, 1, 2 })
    {
        INFO ("dialog " << which);

        // The previous round closed the editor, so it is opened again for the next kind of export.
        if (f.editor == nullptr)
            f.openEditor();

        ModalDriver driver;
        driver.answer ([&] (juce::Component& dialog)
        {
            auto found = findChildren<juce::FileBrowserComponent> (dialog);

            if (found.isEmpty())
                return ModalDriver::notYet;

            found.getFirst()->setFileName (f.out.getChildFile ("x").getFullPathName());
            // The editor goes away while the chooser is still up, and the dialog is then confirmed
            // with 1. The export's continuation thus receives a valid target but no editor, which
            // a cancelled dialog would not test.
            f.closeEditor();
            return 1;
        });

        // This pointer serves to start the export. It dangles once the answer has closed the
        // editor, so the checks below use f.editor.
        auto* editor = f.editor.get();

        if (which == 0)      editor->exportSfz (16);
        else if (which == 1) editor->exportZonesAsWav();
        else                 editor->exportSlicesAsMidi();

        REQUIRE (driver.runUntilAnswered());
        CHECK (f.editor == nullptr);
        CHECK_FALSE (f.out.getChildFile ("x").exists());
        // The MIDI export would write "x.mid" and the other two a folder "x", so both names are
        // checked for each kind.
        CHECK_FALSE (f.out.getChildFile ("x.mid").exists());
    }
}
