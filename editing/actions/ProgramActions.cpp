/*
 * Carries out the load, clear and rename of a program slot, and their undo. A load can be read
 * ahead by stage, which leaves a program, an error or a pending import for the next apply. That
 * apply uses the result up, copies the slots at risk into the backups and only then commits; with
 * nothing staged it reads the file itself. Clear and rename keep just what they replace in the
 * backup program.
 */
#include "editing/actions/ProgramActions.h"
#include "editing/commands/CommandRunner.h"
#include "processor/Zorna.h"
#include "platform/Platform.h"

ActionLoadProgram::ActionLoadProgram (Zorna& p, int programIndex, const juce::File& programFile,
                                      std::shared_ptr<juce::String> failure)
    : ActionGenericProgram (p, programIndex), file (programFile), failureText (std::move (failure))
{
}

// Returns false so that apply can report and leave in one statement. The sink and the log both
// take resultText, so setFailure has to run first.
bool ActionLoadProgram::fail (const juce::String& reason)
{
    setFailure (reason);

    if (failureText != nullptr)
        *failureText = resultText;

    editing::logPlugin ("Error importing program file " + file.getFullPathName() + ": " + resultText + "...");
    return false;
}

void ActionLoadProgram::stage (std::function<void (bool)> ready)
{
    // Forget what an earlier stage left, or the next perform could commit an outdated read.
    staged = Staged::nothing;
    stagedProgram.reset();
    stagedFailure = {};

    if (file.getFullPathName().isEmpty() || ! file.exists())
    {
        // Reported as ready with nothing staged: apply then finds the file missing itself and
        // gives that as its failure.
        ready (true);
        return;
    }

    if (isProgramFile())
    {
        // Shared by the work and its completion callback, so it outlives this call. The work
        // captures no pointer to the action and fills this program, never a live one.
        auto reading = std::make_shared<std::unique_ptr<Program>> (std::make_unique<Program>());
        auto& processorRef = processor;
        const auto programFile = file;

        processor.runInBackground ("Loading Program", [&processorRef, reading, programFile] (juce::ThreadWithProgressWindow* progress)
        {
            return processorRef.readProgramFile (programFile, **reading, progress);
        },
        [this, reading, done = std::move (ready)] (juce::Result result)
        {
            // Ended work is told from a failed read by its message alone. It leaves staged at
            // nothing.
            if (result.getErrorMessage() == Zorna::getEndedWorkText())
            {
                done (false);
                return;
            }

            // Set for a failed read as well: apply then finds no program and reports the kept
            // error instead of reading the file a second time.
            staged = Staged::program;

            if (result.wasOk())
                stagedProgram = std::move (*reading);
            else
                stagedFailure = result.getErrorMessage();

            done (true);   // may delete this action: nothing after it
        });

        return;
    }

    // The error text is not kept here; apply gets its error from what commitImport returns.
    processor.getScriptEngine().stageImport (file, program, [this, done = std::move (ready)] (const juce::String&, bool ended)
    {
        if (! ended)
            staged = Staged::import;

        done (! ended);
    });
}

bool ActionLoadProgram::apply()
{
    backups.release();
    backups.saveSelection (processor);
    // Emptied as it is taken, so a staged read serves one perform and a redo reads the file again.
    const auto read = std::exchange (staged, Staged::nothing);

    if (read == Staged::nothing && (file.getFullPathName().isEmpty() || ! file.exists()))
        return fail ("Program file does not exists");

    juce::Result result = juce::Result::ok();

    if (isProgramFile())
    {
        auto readProgram = std::move (stagedProgram);

        if (read == Staged::program && readProgram == nullptr)
            return fail (std::exchange (stagedFailure, {}));

        // backups.copy cannot stand in for this check, since it returns true for a slot without a
        // live program.
        if (readProgram != nullptr && ! editing::isValidProgramIndex (program))
            return fail ("Invalid program index");

        // The readers commit only a completely read program, into this slot alone.
        if (! backups.copy (processor, program))
            return fail ("Not enough memory to keep the program for undo");

        if (readProgram != nullptr)
        {
            processor.commitProgram (program, std::move (readProgram));
        }
        else if (file.isDirectory())
        {
            result = processor.loadFolderProgram (program, file);
        }
        else
        {
            // Opening a pipe would wait for a writer for good: regular files only.
            const bool readable = platform::isRegularFile (file);
            juce::FileInputStream stream (readable ? file : juce::File());

            if (! readable || ! stream.openedOk())
            {
                backups.release();
                return fail ("Cannot create stream for loading program");
            }

            result = processor.loadCompressedProgram (program, &stream);
        }

        if (result.failed())
        {
            // The slot still holds its old program after a failed read, so the copy is released
            // rather than put back.
            backups.release();
            return fail (result.getErrorMessage());
        }
    }
    else
    {
        auto& engine = processor.getScriptEngine();

        // A script may write any number of programs from this slot on.
        for (int slot = 0; slot < Zorna::numPrograms; ++slot)
        {
            // No script has written to the bank yet, so running out of memory here only means
            // dropping the copies made so far and the staged import.
            if (! backups.copy (processor, slot))
            {
                backups.release();

                if (read == Staged::import)
                    engine.discardImport();

                return fail ("Not enough memory to keep the bank for undo");
            }
        }

        const auto error = read == Staged::import ? engine.commitImport (program)
                                                  : engine.importProgramFile (file, program);

        if (error.isNotEmpty())
        {
            // Whatever a failed script left behind goes back to what it was.
            backups.putBack (processor);
            return fail (error);
        }
    }

    editing::logPlugin ("Program file " + file.getFullPathName() + " imported correctly...");
    processor.addRecentProgram (file);
    processor.refreshViews();
    return true;
}

bool ActionLoadProgram::revert()
{
    backups.restore (processor);
    return true;
}

//==============================================================================
bool ActionClearProgram::apply()
{
    auto* live = processor.getProgramRecord (program);

    if (live == nullptr)
        return false;

    // Moving the program out leaves the slot at its defaults, which is the cleared state, and
    // copies no sample data.
    backup = std::move (*live);
    processor.refreshViews();
    return true;
}

// The move empties the backup again; a redo refills it from the live slot.
bool ActionClearProgram::revert()
{
    auto* live = processor.getProgramRecord (program);

    if (live == nullptr)
        return false;

    *live = std::move (backup);
    processor.refreshViews();
    return true;
}

//==============================================================================
bool ActionRenameProgram::apply()
{
    auto* live = processor.getProgramRecord (program);

    if (live == nullptr)
        return false;

    // Read at every perform, so undo gives back the name the program had just before this one.
    backup.set_name (live->name);
    live->set_name (name);
    processor.refreshViews();
    return true;
}

bool ActionRenameProgram::revert()
{
    auto* live = processor.getProgramRecord (program);

    if (live == nullptr)
        return false;

    live->set_name (backup.name);
    processor.refreshViews();
    return true;
}
