// Files dropped onto the editor window: what each kind of drop loads, the
// questions before zones are replaced, the errors of files that cannot be read,
// the hover frame, and a real drop from another X client.

#include "support/BackgroundWorkFixture.h"
#include "support/EditorWindowFixture.h"
#include "support/XdndDragSource.h"
#include "editor/dragdrop/EditorFileDrop.h"
#include "editor/performance/PerformanceEditorComponent.h"
#include "editor/performance/effects/EffectsEditorComponent.h"
#include "editor/performance/filterlfo/FilterLfoEditorComponent.h"
#include "engine/log/ActivityLog.h"
#include "widgets/lookandfeel/ThemeColours.h"

#include "support/XWindowState.h"

#include <sys/stat.h>

using namespace guitest;

namespace
{
    /** Files of every kind in the data folder: WAVs of different lengths, two
        programs and a bank of one zone each, a broken WAV, a text file. */
    struct DropFiles
    {
        // Creates the files on disk with the fixture's processor and leaves that processor with an
        // empty bank and no undo history. It therefore has to be built before a test sets up zones
        // or names of its own.
        explicit DropFiles (EditorWindowFixture& f) : folder (f.data.getDataFolder().getChildFile ("drops"))
        {
            REQUIRE (folder.createDirectory().wasOk());

            // The lengths are 1000, 1100 and 1200 frames, so a zone's num_samples tells which file
            // it was loaded from.
            for (int i = 0; i < 3; ++i)
                wav[i] = writeWav ("s" + juce::String (i) + ".wav", 1000 + 100 * i);

            broken = folder.getChildFile ("broken.wav");
            // The text begins like a WAV file but has no valid content: the name passes for a
            // sample and reading it fails.
            REQUIRE (broken.replaceWithText ("RIFF but not really"));
            text = folder.getChildFile ("notes.txt");
            REQUIRE (text.replaceWithText ("x"));

            // Programs and a bank made with the fixture's own processor, then cleared.
            auto& p = *f.processor;

            // Slot 0 is cleared and refilled in each round, so program i holds exactly one zone,
            // made from wav[i], under the name "Prog i".
            for (int i = 0; i < 3; ++i)
            {
                p.clearProgram (0);
                p.appendSample (0, wav[i].getFullPathName());
                p.renameProgram (0, "Prog " + juce::String (i));
                program[i] = folder.getChildFile ("p" + juce::String (i) + ".mqr");
                // An empty string means the save succeeded; anything else is an error text, which
                // the failing REQUIRE prints.
                REQUIRE (waitfor::saveProgramFile (p, 0, program[i], true) == "");
            }

            // Slot 0 still holds the last program of the loop, so the bank's first program is
            // "Prog 2" with one zone. The bank tests rely on that name.
            bank = folder.getChildFile ("b.mqk");
            REQUIRE (waitfor::saveBankFile (p, bank, true) == "");
            bank2 = folder.getChildFile ("c.mqk");
            REQUIRE (bank.copyFileTo (bank2));
            p.clearBank();
            // Without this, an undo in a test could step back into the setup instead of undoing
            // the drop.
            p.getUndoManager().clearUndoHistory();
        }

        // The file is complete once the writer is destroyed, which happens as this method returns.
        // Callers may open it straight away.
        juce::File writeWav (const juce::String& name, int frames) const
        {
            const auto file = folder.getChildFile (name);
            juce::AudioBuffer<float> tone (1, frames);

            // A quiet sine at a quarter of full scale, which gives the file real sound without
            // clipping in 16 bits.
            for (int i = 0; i < frames; ++i)
                tone.setSample (0, i, 0.25f * std::sin ((float) i * 0.05f));

            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
            REQUIRE (writer != nullptr);
            writer->writeFromAudioSampleBuffer (tone, 0, frames);
            return file;
        }

        // The arrays go together by index: program[i] was made from wav[i]. bank2 is a byte copy
        // of bank, there for the drops of two banks.
        juce::File folder, wav[3], program[3], bank, bank2, broken, text;
    };

    juce::StringArray paths (std::initializer_list<juce::File> files)
    {
        juce::StringArray list;

        for (const auto& f : files)
            list.add (f.getFullPathName());

        return list;
    }

    // Asks the processor and not the editor, so it also works after a test has closed the editor.
    int zonesOf (EditorWindowFixture& f, int program) { return f.processor->getProgramRecord (program)->get_num_zones(); }

    /** Remembers the texts (title and message) of the questions and error boxes it answers. */
    struct Answers
    {
        // Queues one answer; several calls are answered in the order they were made. The callback
        // keeps this, so the object must stay where it is until the driver has run.
        void next (int result)
        {
            driver.answer ([this, result] (juce::Component& modal)
            {
                // Progress windows of the loads come and go by themselves.
                if (! modal.getName().startsWith ("Varnex Zorna"))
                    return ModalDriver::notYet;

                // The texts are added in the order the boxes appear, so a test can compare the
                // whole list and notice a question too many.
                asked.add (modal.getDescription());
                return result;
            });
        }

        ModalDriver driver;
        juce::StringArray asked;
    };

    // Holds or releases Shift for the scope of the object by changing JUCE's global modifier
    // state, which a drop can read as if a key were pressed.
    struct ShiftHeld
    {
        // With false the flag is cleared explicitly, so that case does not depend on what an
        // earlier round left behind.
        explicit ShiftHeld (bool held)
        {
            juce::ModifierKeys::currentModifiers = held ? juce::ModifierKeys::currentModifiers.withFlags (juce::ModifierKeys::shiftModifier)
                                                        : juce::ModifierKeys::currentModifiers.withoutFlags (juce::ModifierKeys::shiftModifier);
        }

        // Shift is cleared and not put back to its former state. The object must outlive the drop
        // it is meant for, and nesting two of them would end the outer one's effect early.
        ~ShiftHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (juce::ModifierKeys::shiftModifier); }
    };

    /** A source that speaks to a window not yet mapped gets no answer: waits until
        the server shows it, then lets the window take its own map events. */
    void waitUntilViewable (DesktopWindow& window)
    {
        const auto handle = xWindowOf (window.getPeer());
        REQUIRE (EditorWindowFixture::pumpUntil ([handle] { return xwindowstate::isViewable (handle); }));
        // The server may report the window as viewable before the window has handled its own
        // events, so the message loop runs on for another 200 ms.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    }

    /** Another X client drags the files onto the window at a point of the editor and
        ends with a drop or by leaving; returns what the source reports. The source
        runs in running while it lives. */
    juce::String dragFromOtherClient (juce::Component& editor, DesktopWindow& window, juce::Point<int> where,
                                      const char* ending, const juce::StringArray& files, juce::ChildProcess** running)
    {
        // The other client works in screen coordinates, so the editor's point is converted here,
        // at the window's present position.
        return xdnddrag::fromOtherClient (window.getPeer(), editor.localPointToGlobal (where), ending, files, running);
    }
}

TEST_CASE ("The editor takes one bank, programs without samples, or samples without programs", "[editor][drop]")
{
    EditorWindowFixture f;
    DropFiles d (f);
    auto& editor = *f.editor;

    // The lists are judged by what they mix. Two banks alone are refused, but the same two with a
    // program are accepted, as programs.
    const struct { const char* what; juce::StringArray files; bool interested; } cases[] = {
        { "one bank",               paths ({ d.bank }), true },
        { "two banks",              paths ({ d.bank, d.bank2 }), false },
        { "programs",               paths ({ d.program[0], d.program[1] }), true },
        { "two banks and programs", paths ({ d.bank, d.bank2, d.program[0] }), true },
        { "one sample",             paths ({ d.wav[0] }), true },
        { "samples",                paths ({ d.wav[0], d.wav[1], d.broken }), true },
        { "programs and samples",   paths ({ d.program[0], d.wav[0] }), false },
        { "a text file",            paths ({ d.text }), false },
        { "a folder",               paths ({ d.folder }), false },
        { "nothing",                {}, false },
        { "a missing file",         juce::StringArray { d.folder.getChildFile ("gone.wav").getFullPathName() }, false },
    };

    for (const auto& c : cases)
    {
        INFO (c.what);
        // Nothing is loaded in this test. "samples" contains the broken WAV and is still accepted,
        // so its content does not count while hovering, whereas the missing file shows that a
        // fitting name alone is not enough.
        CHECK (editor.isInterestedInFileDrag (c.files) == c.interested);
    }
}

TEST_CASE ("Dropped programs fill the slots from the current one on, asking only when a slot holds zones", "[editor][drop]")
{
    EditorWindowFixture f;
    DropFiles d (f);
    const auto three = paths ({ d.program[0], d.program[1], d.program[2] });

    SECTION ("three programs onto slot 126 of an empty bank: two load, no question")
    {
        // Three programs from slot 126 would need 126, 127 and 128, but the last slot is 127, so
        // the third has no place.
        f.processor->setCurrentProgram (126);
        Answers answers;
        f.editor->filesDropped (three, 10, 10);
        REQUIRE (answers.driver.runUntilAnswered());
        // Answering the questions does not mean that the loads are done. The background windows
        // have to be gone before the slots are read.
        waitfor::backgroundWindowsClosed (*f.processor);
        CHECK (answers.asked.isEmpty());
        CHECK (f.processor->getProgramRecord (126)->get_name() == "Prog 0");
        CHECK (f.processor->getProgramRecord (127)->get_name() == "Prog 1");
        CHECK (zonesOf (f, 126) == 1);
        // Slot 0 staying empty shows that the surplus program is dropped and does not wrap round
        // to the start.
        CHECK (zonesOf (f, 0) == 0);
    }

    SECTION ("onto slots with zones: Cancel keeps them, OK replaces them")
    {
        f.processor->setCurrentProgram (5);
        // Slot 7 is empty and would receive the third file. Its name is kept to show that Cancel
        // holds back the whole drop, not just the occupied slot.
        const auto emptyName = f.processor->getProgramRecord (7)->get_name();
        // Slot 6 gets two zones, while the dropped program has one, so the zone count tells old
        // from new. The current slot 5 is empty: the question must come from a later slot of the
        // range.
        f.processor->appendSample (6, d.wav[2].getFullPathName());
        f.processor->appendSample (6, d.wav[2].getFullPathName());

        // Cancel comes first because it leaves the bank as it was; after OK the zones it has to
        // protect would be gone.
        for (const int answer : { 0, 1 })
        {
            Answers answers;
            answers.next (answer);
            f.editor->filesDropped (three, 10, 10);
            REQUIRE (answers.driver.runUntilAnswered());
            waitfor::backgroundWindowsClosed (*f.processor);
            CHECK (answers.asked == juce::StringArray { "Varnex Zorna. Replace current program/s ?" });
            CHECK (zonesOf (f, 6) == (answer == 1 ? 1 : 2));
            CHECK (f.processor->getProgramRecord (7)->get_name() == (answer == 1 ? "Prog 2" : emptyName));
        }
    }

    SECTION ("a file that cannot be read shows its error and the others still load")
    {
        // The extension marks it as a program, so the drop is accepted and the failure comes when
        // it is loaded.
        const auto bad = d.folder.getChildFile ("bad.mqr");
        REQUIRE (bad.replaceWithText ("not a zip"));
        Answers answers;
        answers.next (1);
        f.editor->filesDropped (paths ({ d.program[0], bad, d.program[2] }), 10, 10);
        REQUIRE (answers.driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        REQUIRE (answers.asked.size() == 1);
        CHECK (answers.asked[0].startsWith ("Varnex Zorna - Error. "));
        CHECK (f.processor->getProgramRecord (0)->get_name() == "Prog 0");
        // The unreadable file still uses up its slot: slot 1 stays empty and "Prog 2" lands in
        // slot 2, not one slot earlier.
        CHECK (zonesOf (f, 1) == 0);
        CHECK (f.processor->getProgramRecord (2)->get_name() == "Prog 2");
    }
}

TEST_CASE ("A dropped sample becomes the first zone, or replaces the current zone's sample after a question", "[editor][drop]")
{
    EditorWindowFixture f;
    DropFiles d (f);
    auto* program = f.processor->getCurrentProgramRecord();

    {
        // The program has no zone yet, so nothing can be lost and no question may come.
        Answers answers;
        f.editor->filesDropped (paths ({ d.wav[0] }), 10, 10);
        REQUIRE (answers.driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        CHECK (answers.asked.isEmpty());
        REQUIRE (program->get_num_zones() == 1);
        CHECK (program->get_zone_unchecked (0).num_samples == 1000);
    }

    // Shift does not skip the question for a single sample: it would otherwise drop nothing.
    for (const bool shift : { false, true })
    {
        // Traced by frames: the zone starts at 1000, Cancel keeps it and OK gives 1100. With
        // Shift, Cancel keeps 1100 and OK gives 1200. Each round starts from what the last one
        // left.
        for (const int answer : { 0, 1 })
        {
            INFO ("shift " << shift << ", answer " << answer);
            // Read before the drop, because what Cancel must preserve changes from round to round.
            const int framesBefore = program->get_zone_unchecked (0).num_samples;
            ShiftHeld held (shift);
            Answers answers;
            answers.next (answer);
            f.editor->filesDropped (paths ({ d.wav[shift ? 2 : 1] }), 10, 10);
            REQUIRE (answers.driver.runUntilAnswered());
            waitfor::backgroundWindowsClosed (*f.processor);
            CHECK (answers.asked == juce::StringArray { "Varnex Zorna. Replace current sample ?" });
            // The count stays at 1 for both answers: OK puts the new sample into the existing zone
            // and appends nothing.
            CHECK (program->get_num_zones() == 1);
            CHECK (program->get_zone_unchecked (0).num_samples == (answer == 1 ? (shift ? 1200 : 1100) : framesBefore));
        }
    }

    SECTION ("a file that cannot be read shows its error and changes nothing")
    {
        // Program 9 is empty, so no replace question comes first and the one queued answer goes to
        // the error box.
        f.processor->setCurrentProgram (9);
        Answers answers;
        answers.next (1);
        f.editor->filesDropped (paths ({ d.broken }), 10, 10);
        REQUIRE (answers.driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        REQUIRE (answers.asked.size() == 1);
        CHECK (answers.asked[0].startsWith ("Varnex Zorna - Error. "));
        CHECK (zonesOf (f, 9) == 0);
    }
}

TEST_CASE ("Dropped samples are appended as zones, asking first unless Shift is held", "[editor][drop]")
{
    EditorWindowFixture f;
    DropFiles d (f);
    // Leaves out wav[0], so the dropped files have 1100 and 1200 frames.
    const auto two = paths ({ d.wav[1], d.wav[2] });
    const juce::String spreadQuestion = "Varnex Zorna. Use Auto-Drum-Machine Spread ?";

    // Into an empty program nothing is replaced: only the drum-spread question
    // comes, and Cancel loads them without spreading.
    Answers first;
    first.next (2);
    f.editor->filesDropped (two, 10, 10);
    REQUIRE (first.driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    CHECK (first.asked == juce::StringArray { spreadQuestion });
    CHECK (zonesOf (f, 0) == 2);

    {
        Answers cancelled;
        // Result 0 cancels the replace question. The list checked below has that one entry, so the
        // drum-spread question must not follow a cancelled drop.
        cancelled.next (0);
        f.editor->filesDropped (two, 10, 10);
        REQUIRE (cancelled.driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        CHECK (cancelled.asked == juce::StringArray { "Varnex Zorna. Replace current samples ?" });
        CHECK (zonesOf (f, 0) == 2);
    }

    {
        // The scope ends Shift with the block. Here it skips the replace question, while the
        // drum-spread question still comes.
        ShiftHeld held (true);
        Answers spreadOnly;
        spreadOnly.next (2);
        f.editor->filesDropped (two, 10, 10);
        REQUIRE (spreadOnly.driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        CHECK (spreadOnly.asked == juce::StringArray { spreadQuestion });
        // The two zones already there are kept and two are added, making 4. The last one has 1200
        // frames, so the files went in the order of the list.
        CHECK (zonesOf (f, 0) == 4);
        CHECK (f.processor->getProgramRecord (0)->get_zone_unchecked (3).num_samples == 1200);
    }
}

TEST_CASE ("Dropped samples that cannot be read, pipes among them, are named in one message and in the log", "[editor][drop]")
{
    // The setting is written to the data folder before the editor opens, so logging is already on
    // when it starts.
    EditorWindowFixture f ([] (TemporaryDataFolder& data) { data.writeSettings ({ { "logging", "1" } }); });
    DropFiles d (f);
    const auto pipe = d.folder.getChildFile ("pipe.wav");
    // A named pipe has the name of a sample but no writer. Opening it for reading in the ordinary
    // way would block for good, so the loader has to turn it down without waiting for data.
    REQUIRE (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0);

    const struct { const char* name; juce::StringArray files; int zones; } cases[] = {
        { "none readable", paths ({ pipe, d.broken }), 0 },
        { "one readable", paths ({ d.broken, d.wav[0], pipe }), 1 },
    };

    // The order matters: the first case leaves the program empty, so the second is also a drop
    // into an empty program and asks the same questions.
    for (const auto& c : cases)
    {
        INFO (c.name);
        LogWatch log;
        Answers answers;
        // Two boxes are expected, in this order: the drum-spread question, then one error for the
        // whole drop. Two failed files must not bring two error boxes.
        answers.next (2);   // the drum-spread question: loads without spreading
        answers.next (1);
        f.editor->filesDropped (c.files, 10, 10);
        REQUIRE (answers.driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);

        REQUIRE (answers.asked.size() == 2);
        const auto message = answers.asked[1];
        INFO (message);
        CHECK (message.startsWith ("Varnex Zorna - Error. Cannot read these sample files:\n"));
        // Each failed file has a line of its own, hence the line break before the path. The
        // readable sample must not be listed, although it was dropped together with the others.
        CHECK (message.contains ("\n" + pipe.getFullPathName() + ": Cannot read sample file"));
        CHECK (message.contains ("\n" + d.broken.getFullPathName() + ": "));
        CHECK_FALSE (message.contains (d.wav[0].getFullPathName()));
        CHECK (zonesOf (f, 0) == c.zones);

        const auto lines = log.getText();
        // The log gets one line per file, unlike the message, which collects them.
        CHECK (lines.contains ("Zorna> Plugin: Loading sample " + pipe.getFullPathName() + " failed: Cannot read sample file...\r\n"));
        CHECK (lines.contains ("Zorna> Plugin: Loading sample " + d.broken.getFullPathName() + " failed: "));
    }
}

TEST_CASE ("A dropped bank replaces the bank: undoably at once, or after a question defaulting to Cancel without undo", "[editor][drop]")
{
    EditorWindowFixture f;
    DropFiles d (f);
    const auto emptyName = f.processor->getProgramRecord (3)->get_name();
    // The name marks the old bank: "mine" in slot 3 means it is still there, the default name
    // means the bank file replaced it.
    f.processor->renameProgram (3, "mine");

    SECTION ("with undo")
    {
        Answers answers;
        // A mixed drop with a bank in it: the bank wins. Slot 0 then holds the bank's "Prog 2",
        // not the "Prog 0" that the program file beside it would have brought.
        f.editor->filesDropped (paths ({ d.bank, d.program[0], d.wav[0] }), 10, 10);
        REQUIRE (answers.driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        CHECK (answers.asked.isEmpty());
        CHECK (f.processor->getProgramRecord (3)->get_name() == emptyName);
        CHECK (f.processor->getProgramRecord (0)->get_name() == "Prog 2");
        CHECK (zonesOf (f, 0) == 1);
        // A single undo step must bring back the whole former bank, which is why it could be
        // replaced without a question.
        f.processor->getUndoManager().undo();
        CHECK (f.processor->getProgramRecord (3)->get_name() == "mine");
    }

    SECTION ("without undo")
    {
        f.processor->setUndoEnabled (false);

        // Return gives the default answer, which must keep the bank.
        Answers byReturn;
        byReturn.driver.answer ([&] (juce::Component& modal)
        {
            // The text is taken before the key press, because the press closes the box.
            byReturn.asked.add (modal.getDescription());
            modal.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            // The box is closed by its own handling of Return, so the driver must not end it with
            // a result; that would hide which button is the default.
            return ModalDriver::closesItself;
        });
        f.editor->filesDropped (paths ({ d.bank }), 10, 10);
        REQUIRE (byReturn.driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        CHECK (byReturn.asked == juce::StringArray { "Varnex Zorna. Replace the current bank?" });
        CHECK (f.processor->getProgramRecord (3)->get_name() == "mine");

        Answers ok;
        // The same drop with OK, to show that the bank stayed before because of the answer and not
        // because it could not be loaded.
        ok.next (1);
        f.editor->filesDropped (paths ({ d.bank }), 10, 10);
        REQUIRE (ok.driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        CHECK (f.processor->getProgramRecord (3)->get_name() == emptyName);
    }

    SECTION ("a bank that cannot be read shows its error and keeps the bank")
    {
        const auto bad = d.folder.getChildFile ("bad.mqk");
        REQUIRE (bad.replaceWithText ("no zip"));
        Answers answers;
        // This answers the error box. Undo is on in this section, so no question about replacing
        // comes first.
        answers.next (1);
        f.editor->filesDropped (paths ({ bad }), 10, 10);
        REQUIRE (answers.driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        REQUIRE (answers.asked.size() == 1);
        CHECK (answers.asked[0].startsWith ("Varnex Zorna - Error. "));
        CHECK (f.processor->getProgramRecord (3)->get_name() == "mine");
    }
}

TEST_CASE ("Files dragged over the effects and filter pages reach the editor", "[editor][drop]")
{
    EditorWindowFixture f;
    DropFiles d (f);
    auto& performance = f.page();
    // The pages are used through the interface that the framework calls during a drag, since a
    // page lying over the editor is found as the target before it.
    juce::FileDragAndDropTarget* pages[] = { &performance.getEffectsPage(), &performance.getFilterLfoPage() };

    for (auto* page : pages)
    {
        // Each page gets a slot of its own. A shared one would hold the first page's zone by the
        // second round, and the replace question would come up.
        const int program = page == pages[0] ? 3 : 4;
        f.processor->setCurrentProgram (program);
        INFO ("program " << program);

        CHECK (page->isInterestedInFileDrag (paths ({ d.wav[0] })));
        CHECK_FALSE (page->isInterestedInFileDrag (paths ({ d.program[0], d.wav[0] })));

        page->fileDragEnter (paths ({ d.wav[0] }), 5, 5);
        // The state is read from the editor's own drop object, which shows that the page passes
        // the events on and does not handle them by itself.
        CHECK (f.editor->getFileDrop()->isDragOver());
        page->fileDragExit (paths ({ d.wav[0] }));
        CHECK_FALSE (f.editor->getFileDrop()->isDragOver());

        Answers answers;
        page->filesDropped (paths ({ d.wav[1] }), 5, 5);
        REQUIRE (answers.driver.runUntilAnswered());
        CHECK (answers.asked.isEmpty());
        // Required and not merely checked, because the next line reads zone 0 without a bounds
        // check.
        REQUIRE (zonesOf (f, program) == 1);
        CHECK (f.processor->getProgramRecord (program)->get_zone_unchecked (0).num_samples == 1100);
    }
}

TEST_CASE ("While files hover over the editor a frame is drawn around it, and the drag is logged", "[editor][drop]")
{
    EditorWindowFixture f;
    DropFiles d (f);
    auto& editor = *f.editor;
    const auto files = paths ({ d.wav[0] });
    // Logging is switched on before the drag and off after the last event, so the three expected
    // lines fall inside that span.
    setLoggingEnabled (true);
    LogWatch log;

    // Three pictures are taken: before, during and after the hover. Comparing them avoids fixed
    // colours, so the test holds for whatever lies under the frame.
    const auto before = paint (editor);
    editor.fileDragEnter (files, 20, 30);
    editor.fileDragMove (files, 21, 31);
    const auto hovering = paint (editor);
    editor.fileDragExit (files);
    const auto after = paint (editor);
    setLoggingEnabled (false);

    CHECK (editor.getFileDrop()->isDragOver() == false);
    const auto divider = editor.findColour (themecolours::backgroundDivider);

    // One point each on the left, bottom and right edge: 1 pixel in from the left, then the second
    // row from the bottom and the third column from the right.
    for (const auto point : { juce::Point<int> (1, 300), juce::Point<int> (600, editor.getHeight() - 2), juce::Point<int> (editor.getWidth() - 3, 200) })
    {
        INFO (point.toString());
        const auto under = pixelAt (before, point.x, point.y);
        // The frame is the divider colour laid over the editor at about half strength, 127 / 255 =
        // 0.498. A channel of 40 under a divider of 200 becomes about 120; the tolerance of 3
        // takes up rounding.
        CHECK (isNear (pixelAt (hovering, point.x, point.y), under.interpolatedWith (divider, 127.0f / 255.0f), 3));
        // Compared exactly, since the frame must vanish without a trace.
        CHECK (pixelAt (after, point.x, point.y) == under);
    }

    // Inside the frame nothing changes.
    CHECK (pixelAt (hovering, 300, 300) == pixelAt (before, 300, 300));

    const auto text = log.getText();
    CHECK (text.contains ("Zorna> Editor: Enter drag of 1 files in the editor at 20 30..."));
    CHECK (text.contains ("Zorna> Editor: Move drag of 1 files in the editor at 21 31..."));
    CHECK (text.contains ("Zorna> Editor: Exit drag of 1 files in the editor..."));
}

TEST_CASE ("Files dragged from another X client drop onto the real window, a refused mix draws no frame and loads nothing", "[editor][drop][gui]")
{
    EditorWindowFixture f;
    DropFiles d (f);
    // Puts the editor into a real window, because another client can only drag onto something the
    // X server knows.
    DesktopWindow window (*f.editor);
    setLoggingEnabled (true);
    LogWatch log;

    // The helper is given its address, so the modal answer below can see whether the source
    // process is still running.
    juce::ChildProcess* dragging = nullptr;   // the source while it runs
    const auto dragFrom = [&] (juce::Point<int> where, const char* ending, juce::StringArray files)
    {
        return dragFromOtherClient (*f.editor, window, where, ending, files, &dragging);
    };

    // Both drags below need the window to be on screen, so this comes before the first of them.
    waitUntilViewable (window);

    // Programs and samples together are refused while hovering: no frame, nothing loaded.
    CHECK (dragFrom ({ 600, 300 }, "leave", paths ({ d.program[0], d.wav[0] })) == "left");
    // The condition never holds, so messages are handled for the full time. A drop accepted by
    // mistake gets the chance to load before the zones are counted.
    EditorWindowFixture::pumpUntil ([] { return false; }, 5000);
    CHECK (zonesOf (f, 0) == 0);
    CHECK_FALSE (log.getText().contains ("Enter drag"));

    // Two samples onto an empty program: both become zones. The window confirms the
    // drop first and takes the files from its message loop after. (The framework
    // looks for a new target only where the pointer meets another component.)
    // The drop of several samples asks whether to spread them as drums: no. The
    // question waits until the source is gone: a source that gets no finish while
    // the question is open gives up after its guard time and reports it.
    Answers spread;
    spread.driver.answer ([&] (juce::Component& modal)
    {
        // Two reasons to wait: the modal is one of the progress windows, or the source is still
        // alive. The null test covers the time when there is no source process to ask.
        if (! modal.getName().startsWith ("Varnex Zorna") || (dragging != nullptr && dragging->isRunning()))
            return ModalDriver::notYet;

        spread.asked.add (modal.getDescription());
        return 2;
    });
    // "finished" is the source's own report that the window completed the exchange, which is
    // separate from the samples having been loaded.
    CHECK (dragFrom ({ 5, 5 }, "drop", paths ({ d.wav[0], d.wav[2] })) == "finished");
    // The result is not required here, so that a timeout still reaches the INFO with the log text
    // before the REQUIRE below fails.
    EditorWindowFixture::pumpUntil ([&] { return zonesOf (f, 0) == 2; });
    setLoggingEnabled (false);
    INFO (log.getText());

    REQUIRE (zonesOf (f, 0) == 2);
    CHECK (f.processor->getProgramRecord (0)->get_zone_unchecked (1).num_samples == 1200);
    CHECK_FALSE (f.editor->getFileDrop()->isDragOver());
    const auto text = log.getText();
    CHECK (text.contains ("Zorna> Editor: Enter drag of 2 files in the editor at "));
    CHECK (text.contains ("Zorna> Editor: Dropped 2 files in the editor..."));
    CHECK (spread.asked.size() == 1);
}

TEST_CASE ("An editor closed while a drop's question is open loads nothing and survives", "[editor][drop]")
{
    EditorWindowFixture f;
    DropFiles d (f);
    // One zone in the current program makes each of the drops below ask before it replaces
    // something.
    f.processor->appendSample (0, d.wav[0].getFullPathName());

    const struct { const char* what; juce::StringArray files; } cases[] = {
        { "one sample", paths ({ d.wav[1] }) },
        { "samples", paths ({ d.wav[1], d.wav[2] }) },
        { "programs", paths ({ d.program[1] }) },
    };

    for (const auto& c : cases)
    {
        INFO (c.what);

        if (f.editor == nullptr)
            f.openEditor();

        ModalDriver driver;
        driver.answer ([&] (juce::Component&)
        {
            // The question is still open when the editor is destroyed, so what follows the answer
            // must not touch it.
            f.closeEditor();
            return 1;   // OK: the drop must still see that its editor is gone
        });

        // Used to start the drop and no further; afterwards the object is gone and f.editor is
        // null.
        auto* editor = f.editor.get();
        editor->filesDropped (c.files, 10, 10);
        REQUIRE (driver.runUntilAnswered());
        CHECK (f.editor == nullptr);
        CHECK (zonesOf (f, 0) == 1);
        // One zone with 1000 frames is still the sample appended at the start; a drop that went
        // through would have changed the count or the length.
        CHECK (f.processor->getProgramRecord (0)->get_zone_unchecked (0).num_samples == 1000);
    }
}

TEST_CASE ("A bank dropped from another X client selects its first program and zone", "[editor][drop][gui]")
{
    EditorWindowFixture f;
    DropFiles d (f);

    // Six zones in program 4, the last one current, before the drop.
    f.processor->setCurrentProgram (3);
    // Program and zone are both moved away from the first entry, so the selection checked at the
    // end cannot be right by having stayed put.
    f.addSoundingZones (6);
    f.processor->setCurrentZone (5);
    DesktopWindow window (*f.editor);
    // The selector follows the processor with a delay. Waiting for "006", the label of index 5,
    // makes sure the window shows the old selection before the drop.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return f.control<SelectorComponent> ("zoneSelector").getText().startsWith ("006"); }));

    waitUntilViewable (window);
    juce::ChildProcess* dragging = nullptr;
    CHECK (dragFromOtherClient (*f.editor, window, { 600, 300 }, "drop", paths ({ d.bank }), &dragging) == "finished");
    // Slot 3 losing its six zones is the sign that the bank has been replaced, since the dropped
    // bank holds nothing there.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return zonesOf (f, 3) == 0; }));
    // The selection may follow after the bank's content, so it gets its own wait. A timeout is
    // caught by the check on the current program below.
    EditorWindowFixture::pumpUntil ([&] { return f.processor->getCurrentProgram() == 0; });
    // The page takes over the processor's state when it polls. Calling it here brings the controls
    // up to date before their texts are read.
    f.page().pollChanges();

    const auto* program = f.processor->getProgramRecord (0);
    REQUIRE (program->get_num_zones() == 1);
    CHECK (f.processor->getCurrentProgram() == 0);
    CHECK (f.processor->getCurrentZone() == 0);
    // The label counts from 1 with three digits, so index 0 reads "001", followed by the name of
    // the program the bank was saved with.
    CHECK (f.control<SelectorComponent> ("programSelector").getText() == "001 Prog 2");
    CHECK (f.control<SelectorComponent> ("zoneSelector").getText()
           == "001 " + juce::String::fromUTF8 (program->get_zone (0)->name));

    // With a program and zone selected by the drop, these controls must be usable at once, without
    // the user selecting anything first.
    for (const char* id : { "velocitySlider", "pitchRangeKnob", "glideKnob", "glideModeButton", "chorusButton" })
    {
        INFO (id);
        CHECK (f.control (id).isEnabled());
    }
}
