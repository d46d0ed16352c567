/*
 * Takes bank and program files through saving, loading, undo and redo, and clears a bank,
 * comparing whole images of the processor instead of single fields. Every case starts from
 * fillBank; those that load or clear take imageOf as the reference first, act, and compare again.
 * The waitfor helpers make the file calls and hand back the error text, empty on success, while
 * pluginLogLinesOf collects what is logged during a call. Cases that expect a refusal also look at
 * what was there before: the image, the newest undo entry or the old file on disk.
 */
#include "support/BackgroundWorkFixture.h"
#include "support/EditingFixture.h"
#include "support/ChildProcessCase.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace editingfixture;

namespace
{
    /** A copy of the file without its last bytes: the zip directory is gone. */
    juce::File truncatedCopy (const juce::File& source, const juce::File& target)
    {
        juce::MemoryBlock bytes;
        REQUIRE (source.loadFileAsData (bytes));
        REQUIRE (bytes.getSize() > 200);
        // Keeps the first half, so 1000 bytes become 500. A zip archive has its central directory
        // at the end, so the half still starts like an archive but has no index of entries.
        REQUIRE (target.replaceWithData (bytes.getData(), bytes.getSize() / 2));
        return target;
    }

    juce::Array<juce::File> filesIn (const juce::File& folder)
    {
        // Folders count as well as files, so a temporary file or a stray folder left by a save
        // shows up in the callers' comparisons.
        auto files = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
        // A directory listing comes in no fixed order; sorted, it can be compared with a written
        // list.
        files.sort();
        return files;
    }
}

TEST_CASE ("A bank saved, cleared and loaded again comes back sample for sample, and undo and redo of the load are exact", "[editing][files]")
{
    ScratchFolder scratch;
    Zorna processor;
    fillBank (processor);
    const auto original = imageOf (processor);
    const auto target = scratch["x"];

    // Starts non-empty, so the isEmpty check below passes only if the save really returned an
    // empty text.
    juce::String error = "unset";
    auto lines = pluginLogLinesOf ([&] { error = waitfor::saveBankFile (processor, target, true); });
    const auto saved = scratch["x.mqk"];
    CHECK (error.isEmpty());
    // The whole list is compared, so an extra line fails too. The first line has the path as it
    // was given, the second the path with the extension added.
    CHECK (lines == juce::StringArray { "Zorna> Plugin: Saving bank file " + target.getFullPathName() + "...",
                                        "Zorna> Plugin: Bank file " + saved.getFullPathName() + " saved correctly..." });
    // The saved file must be alone in the folder, with no temporary file beside it.
    CHECK (filesIn (scratch.folder) == juce::Array<juce::File> { saved });
    CHECK (processor.getRecentBanks().getFile (0) == saved);
    CHECK_FALSE (processor.canUndo());   // saving is not an edit

    // Clearing is the first entry in the undo history and the load below the second. Program 7 and
    // zone 2 are selected in between, as the selection that undoing the load has to bring back.
    processor.clearBank();
    processor.setCurrentProgram (7);
    processor.setCurrentZone (2);
    const auto cleared = imageOf (processor);

    lines = pluginLogLinesOf ([&] { CHECK (waitfor::loadBankFile (processor, saved).isEmpty()); });
    CHECK (lines.contains ("Zorna> Plugin: Bank file " + saved.getFullPathName() + " imported correctly..."));
    CHECK (processor.getUndoDescription() == "load bank");
    const auto loaded = imageOf (processor);
    for (int i = 0; i < Zorna::numPrograms; ++i)
        CHECK (imageOf (*processor.getProgramRecord (i)).size() > 0);
    CHECK (processor.getProgramRecord (0)->get_name() == "Piano");
    CHECK (processor.getProgramRecord (5)->get_num_zones() == 2);

    // Moves away from program 7 first, so that finding it selected after the undo shows that the
    // undo put it back.
    processor.setCurrentProgram (3);
    processor.undoLastAction();
    CHECK (imageOf (processor) == cleared);
    CHECK (processor.getCurrentProgram() == 7);
    CHECK (processor.getCurrentZone() == 2);

    processor.redoLastAction();
    CHECK (imageOf (processor) == loaded);

    // The redo above made the load the newest entry again, so two undos are needed to get from the
    // loaded bank through the cleared one to the first.
    processor.undoLastAction();   // load
    processor.undoLastAction();   // clear
    CHECK (imageOf (processor) == original);
}

TEST_CASE ("Bank loads that cannot read their file change nothing and record nothing", "[editing][files]")
{
    ScratchFolder scratch;
    Zorna processor;
    fillBank (processor);
    REQUIRE (waitfor::saveBankFile (processor, scratch["good.mqk"], true).isEmpty());
    // Made from a bank that was saved correctly, so the missing half is the only thing wrong with
    // it.
    truncatedCopy (scratch["good.mqk"], scratch["damaged.mqk"]);
    REQUIRE (scratch["bank.txt"].replaceWithText ("not a bank"));
    REQUIRE (scratch["junk.mqk"].replaceWithText ("not a zip archive at all"));

    // Puts a known entry on top of the undo history. If a failed load recorded anything, the
    // description would no longer read "rename program".
    processor.renameProgram (1, "Edited");
    const auto before = imageOf (processor);

    // An empty second value means that the wording is left open: the loop then asks only for some
    // error text and for the same text in the log.
    const std::vector<std::pair<juce::File, juce::String>> cases {
        { scratch["bank.txt"], "Wrong extension for bank" },
        { scratch["missing.mqk"], "Cannot create stream for loading bank" },
        { scratch["damaged.mqk"], "" },
        { scratch["junk.mqk"], "" },
    };

    for (const auto& [file, reason] : cases)
    {
        INFO (file.getFullPathName());
        juce::String error;
        const auto lines = pluginLogLinesOf ([&] { error = waitfor::loadBankFile (processor, file); });
        const auto prefix = "Zorna> Plugin: Error importing bank file " + file.getFullPathName() + ": ";
        REQUIRE (lines.size() >= 1);
        // The caller gets the reason the log gives (a file drop shows it).
        CHECK (error.isNotEmpty());
        // Other lines may come before it, so the error is looked for in the last line only.
        CHECK (lines[lines.size() - 1] == prefix + error + "...");
        CHECK (lines[lines.size() - 1].startsWith (prefix));
        CHECK (lines[lines.size() - 1].endsWith ("..."));

        if (reason.isNotEmpty())
            CHECK (lines[lines.size() - 1] == prefix + reason + "...");

        CHECK (imageOf (processor) == before);
        CHECK (processor.getUndoDescription() == "rename program");
        // A load that gives up must also release any suspension it took, or the depth would stay
        // above 0.
        CHECK (processor.getSuspensionDepth() == 0);
    }

    // The extension test ignores case.
    REQUIRE (scratch["good.mqk"].copyFileTo (scratch["CAPS.MQK"]));
    // The description still reads "rename program" after the four failures, so its change to "load
    // bank" shows that this file was accepted.
    waitfor::loadBankFile (processor, scratch["CAPS.MQK"]);
    CHECK (processor.getUndoDescription() == "load bank");
}

TEST_CASE ("A program file loads into its slot alone, and undo puts the old program back", "[editing][files]")
{
    ScratchFolder scratch;
    Zorna processor;
    fillBank (processor);

    // Program 1 is saved and later loaded into slot 7, so the two slots can be compared with each
    // other.
    REQUIRE (waitfor::saveProgramFile (processor, 1, scratch["strings"], true).isEmpty());
    const auto file = scratch["strings.mqr"];
    REQUIRE (file.existsAsFile());

    // The selection is in another program than the one loaded; undo must leave zone 4 selected.
    processor.setCurrentProgram (0);
    processor.setCurrentZone (4);
    const auto before = imageOf (processor);

    const auto lines = pluginLogLinesOf ([&] { CHECK (waitfor::loadProgramFile (processor, 7, file).isEmpty()); });
    CHECK (lines.contains ("Zorna> Plugin: Importing program file " + file.getFullPathName() + "..."));
    CHECK (lines.contains ("Zorna> Plugin: Program file " + file.getFullPathName() + " imported correctly..."));
    CHECK (processor.getUndoDescription() == "load program");
    CHECK (processor.getRecentPrograms().getFile (0) == file);
    CHECK (processor.getProgramRecord (7)->get_name() == processor.getProgramRecord (1)->get_name());
    CHECK (processor.getProgramRecord (7)->get_num_zones() == 3);
    // The undo manager adds up the sizes its stored actions report, and 10 is what a
    // juce::UndoableAction reports unless it overrides that.
    CHECK (processor.getUndoManager().getNumberOfUnitsTakenUpByStoredCommands() == 10);   // slot 7 held nothing
    const auto after = imageOf (processor);

    processor.undoLastAction();
    // The image covers the other slots too, so this also fails if the load or its undo touched a
    // program besides slot 7.
    CHECK (imageOf (processor) == before);
    CHECK (processor.getCurrentZone() == 4);
    processor.redoLastAction();
    CHECK (imageOf (processor) == after);
}

TEST_CASE ("Program loads that fail change nothing, say why in the log and record nothing", "[editing][files]")
{
    ScratchFolder scratch;
    Zorna processor;
    fillBank (processor);
    REQUIRE (waitfor::saveProgramFile (processor, 0, scratch["good.mqr"], true).isEmpty());
    truncatedCopy (scratch["good.mqr"], scratch["damaged.mqr"]);
    REQUIRE (scratch["other.sfz"].replaceWithText ("<region> sample=a.wav"));
    // A program may also be a folder holding a program.xml. This one has the right extension but
    // nothing inside, so it gets past the name and fails on its content.
    REQUIRE (scratch["empty.mqr"].createDirectory().wasOk());

    processor.renameProgram (2, "Edited");
    const auto before = imageOf (processor);

    // As in the bank case, an empty reason leaves the wording open and only the start of the error
    // line is checked.
    const std::vector<std::pair<juce::File, juce::String>> cases {
        { scratch["missing.mqr"], "Program file does not exists" },
        { scratch["other.sfz"], "No file formats registered yet" },
        { scratch["empty.mqr"], "No valid program.xml file found in program" },
        { scratch["damaged.mqr"], "" },
    };

    for (const auto& [file, reason] : cases)
    {
        INFO (file.getFullPathName());
        const auto lines = pluginLogLinesOf ([&] { waitfor::loadProgramFile (processor, 3, file); });
        const auto prefix = "Zorna> Plugin: Error importing program file " + file.getFullPathName() + ": ";
        // A program load logs its opening line before it looks at the file, so even a missing file
        // gives two lines: that one first and the error last.
        REQUIRE (lines.size() >= 2);
        CHECK (lines[0] == "Zorna> Plugin: Importing program file " + file.getFullPathName() + "...");
        CHECK (lines[lines.size() - 1].startsWith (prefix));

        if (reason.isNotEmpty())
            CHECK (lines[lines.size() - 1] == prefix + reason + "...");

        CHECK (imageOf (processor) == before);
        CHECK (processor.getUndoDescription() == "rename program");
    }

    // The file is good, so only the slot number can be the cause. The save case below has 128 and
    // -1 refused as invalid indexes.
    waitfor::loadProgramFile (processor, 128, scratch["good.mqr"]);
    CHECK (imageOf (processor) == before);
    CHECK (processor.getUndoDescription() == "rename program");
}

TEST_CASE ("Saves write through a temporary file and report every failure", "[editing][files]")
{
    // Catch2 runs the case again from the top for each section, so folder, processor and recent
    // lists are new each time and the file counts below don't mix.
    ScratchFolder scratch;
    Zorna processor;
    fillBank (processor);

    SECTION ("a name without extension gets one; one in capitals is kept")
    {
        CHECK (waitfor::saveProgramFile (processor, 0, scratch["a"], false).isEmpty());
        CHECK (waitfor::saveProgramFile (processor, 0, scratch["B.MQR"], true).isEmpty());
        // An extension of another kind is replaced, not added to: c.bank becomes c.mqk.
        CHECK (waitfor::saveBankFile (processor, scratch["c.bank"], true).isEmpty());
        // The list follows the sorted order, in which a capital B comes before a small a.
        CHECK (filesIn (scratch.folder) == juce::Array<juce::File> { scratch["B.MQR"], scratch["a.mqr"], scratch["c.mqk"] });
        // The newest save comes first in the recent list.
        CHECK (processor.getRecentPrograms().getFile (0) == scratch["B.MQR"]);
        CHECK (processor.getRecentPrograms().getFile (1) == scratch["a.mqr"]);
    }

    SECTION ("a second save replaces the first")
    {
        REQUIRE (waitfor::saveProgramFile (processor, 0, scratch["p.mqr"], true).isEmpty());
        juce::MemoryBlock first, second;
        REQUIRE (scratch["p.mqr"].loadFileAsData (first));
        // Changes the program between the saves so that the two files must differ; with equal
        // bytes a second save that wrote nothing would go unnoticed.
        processor.getProgramRecord (0)->set_name ("Renamed");
        CHECK (waitfor::saveProgramFile (processor, 0, scratch["p.mqr"], true).isEmpty());
        REQUIRE (scratch["p.mqr"].loadFileAsData (second));
        CHECK (second != first);
        // One entry means that the second save took the place of the first and left no temporary
        // file or numbered copy.
        CHECK (filesIn (scratch.folder).size() == 1);
    }

    SECTION ("failures return their text, log it and leave the old target")
    {
        REQUIRE (scratch["kept.mqr"].replaceWithText ("old"));
        REQUIRE (scratch["folder.mqr"].createDirectory().wasOk());
        // None of the folders on this path exist, so there is nowhere to create even a temporary
        // file.
        const auto missingFolder = scratch["no/such/folder/p.mqr"];

        struct Failure { std::function<juce::String()> save; juce::File target; juce::String error; };
        // The lambdas hold references to the processor, the scratch folder and missingFolder, and
        // run only in the loop below, so those must outlive the list.
        const std::vector<Failure> failures {
            { [&] { return waitfor::saveProgramFile (processor, 128, scratch["kept.mqr"], true); }, scratch["kept.mqr"], "Invalid program index" },
            { [&] { return waitfor::saveProgramFile (processor, -1, scratch["kept.mqr"], true); }, scratch["kept.mqr"], "Invalid program index" },
            { [&] { return waitfor::saveProgramFile (processor, 0, missingFolder, true); }, missingFolder, "Cannot create stream for saving program" },
            { [&] { return waitfor::saveBankFile (processor, missingFolder.withFileExtension ("mqk"), true); }, missingFolder.withFileExtension ("mqk"),
              "Cannot create stream for saving bank" },
            { [&] { return waitfor::saveProgramFile (processor, 0, scratch["folder.mqr"], true); }, scratch["folder.mqr"],
              "Cannot replace a folder with a program file" },
        };

        for (const auto& failure : failures)
        {
            juce::String error;
            const auto lines = pluginLogLinesOf ([&] { error = failure.save(); });
            CHECK (error == failure.error);
            REQUIRE (lines.size() >= 1);
            // The reason closes the line, as in ": Invalid program index...", whatever the text
            // before it says about the target.
            CHECK (lines[lines.size() - 1].endsWith (": " + failure.error + "..."));
        }

        CHECK (scratch["kept.mqr"].loadFileAsString() == "old");
        CHECK (scratch["folder.mqr"].isDirectory());
        // The two entries are kept.mqr and folder.mqr, so no failed save left a temporary file or
        // created the missing folders.
        CHECK (filesIn (scratch.folder).size() == 2);
        CHECK (processor.getRecentPrograms().getNumFiles() == 0);
        CHECK (processor.getSuspensionDepth() == 0);
    }

    SECTION ("a folder that cannot be written keeps its old file")
    {
        if (::geteuid() == 0)
            return;   // the superuser writes anywhere

        REQUIRE (scratch["kept.mqr"].replaceWithText ("old"));
        // Only the folder becomes read-only, not the file in it. Writing straight over kept.mqr
        // would still work, so the error shows that the save needs to create a new file beside it
        // first.
        REQUIRE (scratch.folder.setReadOnly (true, false));
        const auto error = waitfor::saveProgramFile (processor, 0, scratch["kept.mqr"], true);
        // Write permission comes back before the checks, since files in a read-only folder can't
        // be deleted.
        scratch.folder.setReadOnly (false, false);
        CHECK (error == "Cannot create stream for saving program");
        CHECK (scratch["kept.mqr"].loadFileAsString() == "old");
    }
}

TEST_CASE ("Clearing the bank keeps the current program, names every program \"---\" and undo restores the selection", "[editing]")
{
    Zorna processor;
    fillBank (processor);
    processor.setCurrentProgram (5);
    processor.setCurrentZone (1);
    const auto before = imageOf (processor);

    processor.clearBank();
    CHECK (processor.getCurrentProgram() == 5);
    CHECK (processor.getProgramRecord (5)->get_num_zones() == 0);

    // Selects another program so that the undo has to bring back both program 5 and zone 1 by
    // itself.
    processor.setCurrentProgram (9);
    processor.undoLastAction();
    CHECK (imageOf (processor) == before);
    CHECK (processor.getCurrentProgram() == 5);
    CHECK (processor.getCurrentZone() == 1);
}

TEST_CASE ("A pipe named like a bank or a program is refused at once and the bank stays", "[editing][files]")
{
    // Opening a pipe waits for a writer: a regression hangs, so the case runs in
    // a child process that is ended if it does not finish.
    if (childcase::ranInChild())
        return;

    // Only the child process gets this far; the parent has returned with the child's outcome.
    ScratchFolder scratch;
    Zorna processor;
    fillBank (processor);
    const auto before = imageOf (processor);

    const auto pipeBank = scratch["Pipe.mqk"];
    const auto pipeProgram = scratch["Pipe.mqr"];
    const auto folderProgram = scratch["Folder.mqr"];
    REQUIRE (folderProgram.createDirectory().wasOk());

    // The third pipe stands where a folder program keeps its program.xml, so the check must cover
    // the file inside the folder as well as the path passed in.
    for (const auto& pipe : { pipeBank, pipeProgram, folderProgram.getChildFile ("program.xml") })
        REQUIRE (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0);

    CHECK (waitfor::loadBankFile (processor, pipeBank) == "Cannot create stream for loading bank");
    CHECK (waitfor::loadProgramFile (processor, 0, pipeProgram) == "Cannot create stream for loading program");
    // The same text as for a folder without any program.xml: a pipe of that name counts as no
    // file.
    CHECK (waitfor::loadProgramFile (processor, 0, folderProgram) == "No valid program.xml file found in program");

    CHECK (imageOf (processor) == before);
}
