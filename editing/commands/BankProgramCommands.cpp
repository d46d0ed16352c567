// The bank and program commands of the processor: loads, clears and renames as
// undoable actions; saves (not undoable) through a temporary file in the
// target's own folder that replaces the target only after a complete, checked
// write; stepping through the programs.

#include "processor/Zorna.h"
#include "editing/actions/BankActions.h"
#include "editing/actions/ProgramActions.h"
#include "editing/commands/CommandRunner.h"
#include "files/ProgramFiles.h"

#include <cstdio>

namespace
{
    /** The words and file names of one kind of save. */
    struct SaveKind
    {
        const char* noun;            // "program", "bank"
        const char* capitalised;     // "Program", "Bank"
        const char* extension;       // ".mqr", ".mqk"
    };

    // finishSave tells the two kinds apart by address, so these objects must be passed by
    // reference and not copied. At namespace scope they also outlive a save that runs in the
    // background.
    constexpr SaveKind programSave { "program", "Program", ".mqr" };
    constexpr SaveKind bankSave { "bank", "Bank", ".mqk" };

    using Writer = std::function<juce::Result (juce::OutputStream&, juce::ThreadWithProgressWindow*)>;

    /** The end of a save, on the message thread: the temporary file becomes the
        target, or goes. */
    juce::String finishSave (Zorna& processor, const juce::File& target, const juce::File& temporary,
                             std::unique_ptr<juce::FileOutputStream> stream, juce::Result result, const SaveKind& kind)
    {
        const juce::String noun (kind.noun), capitalised (kind.capitalised);

        auto fail = [&] (const juce::String& reason)
        {
            editing::logPlugin ("Error saving " + noun + " file " + target.getFullPathName() + ": " + reason + "...");
            return reason;
        };

        // Data may still sit in the stream's buffer, so a full disk can show up only at this
        // flush; the status is therefore read after it. A failure reported by the writer skips
        // this step and keeps its own message.
        if (result.wasOk())
        {
            stream->flush();
            result = stream->getStatus();
        }

        // Closes the file before it is deleted or renamed, so that neither happens under an open
        // handle.
        stream.reset();

        if (result.failed())
        {
            // An incomplete file is of no use to anyone.
            temporary.deleteFile();
            // An empty return value means success to the caller, so an error without a text must
            // be given one here.
            return fail (result.getErrorMessage().isNotEmpty() ? result.getErrorMessage() : juce::String ("Unknown error"));
        }

        // On POSIX systems rename replaces an existing target in one step, so a reader finds
        // either the old file or the new one. If it fails, the temporary file is kept, since it
        // holds the complete save, and the message says where it is.
        if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return fail ("Cannot replace " + target.getFullPathName() + ", the saved " + noun + " is in "
                         + temporary.getFullPathName());

        editing::logPlugin (capitalised + " file " + target.getFullPathName() + " saved correctly...");

        // Compares addresses, not contents: whatever is not the programSave object itself counts
        // as a bank.
        if (&kind == &programSave)
            processor.addRecentProgram (target);
        else
            processor.addRecentBank (target);

        return {};
    }

    // Works in three stages: the checks and the temporary file here, the writer in the background
    // task, finishSave in the completion callback. Failures of the first stage reach onDone from
    // within this call, before processing is suspended or a task started.
    void saveFile (Zorna& processor, const juce::File& file, const SaveKind& kind, Writer write, Zorna::FileDone onDone)
    {
        const juce::String noun (kind.noun), capitalised (kind.capitalised);
        editing::logPlugin ("Saving " + noun + " file " + file.getFullPathName() + "...");

        // The test ignores case, so for a program "Kit.MQR" stays as it is, while "Kit" and
        // "Kit.wav" both become "Kit.mqr".
        const auto target = file.getFileName().endsWithIgnoreCase (kind.extension) ? file
                                                                                   : file.withFileExtension (kind.extension);
        auto fail = [&] (const juce::String& reason)
        {
            editing::logPlugin ("Error saving " + noun + " file " + target.getFullPathName() + ": " + reason + "...");

            if (onDone)
                onDone (reason);
        };

        // A program or bank folder cannot be replaced by one file.
        if (target.isDirectory())
            return fail ("Cannot replace a folder with a " + noun + " file");

        // In the target's own folder, so that the last step is a rename that
        // replaces the target at once or not at all.
        const auto temporary = target.getParentDirectory()
                                     .getNonexistentChildFile ("Zorna_" + capitalised + "_" + target.getFileNameWithoutExtension(), {}, true);
        // Both callbacks need the stream: the writer writes through it, the completion callback
        // moves it out for finishSave to close. The outer shared_ptr lets both hold it, which a
        // bare unique_ptr could not.
        auto stream = std::make_shared<std::unique_ptr<juce::FileOutputStream>> (std::make_unique<juce::FileOutputStream> (temporary, 32768));

        if (! (*stream)->openedOk())
            return fail ("Cannot create stream for saving " + noun);

        // Processing stays suspended until the writer has finished with the programs.
        auto guard = std::make_shared<Zorna::SuspendProcessingGuard> (processor);

        // The processor and the kind are captured by reference and must outlive the task;
        // everything else is held by the callbacks themselves, as this function may return before
        // they run.
        processor.runInBackground ("Saving " + capitalised, [stream, w = std::move (write)] (juce::ThreadWithProgressWindow* progress)
        {
            return w (**stream, progress);
        },
        [&processor, stream, guard, target, temporary, &kind, done = std::move (onDone)] (juce::Result result) mutable
        {
            // Gives up the callback's hold on the suspension first: the writer is done with the
            // programs, so processing need not wait for the flush and the rename.
            guard.reset();
            const auto error = finishSave (processor, target, temporary, std::move (*stream), result, kind);

            if (done)
                done (error);
        });
    }
}

//==============================================================================
void Zorna::loadBankFile (const juce::File& file, FileDone onDone)
{
    // The runner takes ownership of the action. The outcome of a load is reported through onDone,
    // whereas the clears and the rename below take no callback.
    editing::runStagedAction (*this, std::make_unique<ActionLoadBank> (*this, file), "load bank", std::move (onDone));
}

void Zorna::clearBank()
{
    editing::logPlugin ("Clearing bank...");
    editing::runAction (*this, std::make_unique<ActionClearBank> (*this), "clear bank");
}

void Zorna::loadProgramFile (int program, const juce::File& file, FileDone onDone)
{
    editing::logPlugin ("Importing program file " + file.getFullPathName() + "...");
    editing::runStagedAction (*this, std::make_unique<ActionLoadProgram> (*this, program, file), "load program",
                              std::move (onDone));
}

void Zorna::clearProgram (int program)
{
    editing::logPlugin ("Clearing program " + juce::String (program) + "...");
    editing::runAction (*this, std::make_unique<ActionClearProgram> (*this, program), "clear program");
}

void Zorna::renameProgram (int program, const juce::String& name)
{
    // An index outside the valid range ends here silently, with neither a log entry nor an action.
    if (! editing::isValidProgramIndex (program))
        return;

    editing::logPlugin ("Renaming program " + juce::String (program) + " to " + name + "...");
    editing::runAction (*this, std::make_unique<ActionRenameProgram> (*this, program, name), "rename program");
}

void Zorna::saveProgramFile (int program, const juce::File& file, bool embedSamples, FileDone onDone)
{
    // Looked up before saveFile is called, so that an invalid index creates no temporary file and
    // suspends nothing.
    auto* record = getProgramRecord (program);

    if (record == nullptr)
    {
        editing::logPlugin ("Error saving program file " + file.getFullPathName() + ": Invalid program index...");

        if (onDone)
            onDone ("Invalid program index");

        return;
    }

    // The writer keeps a plain pointer to the record, so the record must stay in place until the
    // writer has returned.
    saveFile (*this, file, programSave, [this, record, embedSamples] (juce::OutputStream& out, juce::ThreadWithProgressWindow* progress)
    {
        return writeProgramArchive (progress, embedSamples, *this, *record, 0, out);
    }, std::move (onDone));
}

void Zorna::saveBankFile (const juce::File& file, bool embedSamples, FileDone onDone)
{
    // Takes the same path as a program save, checks and replacement included; just the kind and
    // the writer differ.
    saveFile (*this, file, bankSave, [this, embedSamples] (juce::OutputStream& out, juce::ThreadWithProgressWindow* progress)
    {
        return saveBank (out, false, embedSamples, progress);
    }, std::move (onDone));
}

void Zorna::selectNextProgram()
{
    // Wraps past the end: with 4 programs, 3 steps to 4 and so to 0.
    const int next = getCurrentProgram() + 1;
    setCurrentProgram (next >= getNumPrograms() ? 0 : next);
}

void Zorna::selectPreviousProgram()
{
    // Wraps the other way: with 4 programs, 0 steps to -1 and so to 3.
    const int previous = getCurrentProgram() - 1;
    setCurrentProgram (previous < 0 ? getNumPrograms() - 1 : previous);
}
