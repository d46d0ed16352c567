/*
 * Loads a bank file into the program slots, or clears them, keeping the previous contents for
 * undo. Loading can read the file ahead on a progress window's thread; the perform then takes the
 * records read, or reads the file itself when nothing was staged. Either way the slots change only
 * after the whole read succeeded. Both actions pass each slot through backups.take first, and undo
 * restores from those backups.
 */
#include "editing/actions/BankActions.h"
#include "editing/commands/CommandRunner.h"
#include "processor/Zorna.h"
#include "files/BankFiles.h"
#include "platform/Platform.h"

ActionLoadBank::ActionLoadBank (Zorna& p, const juce::File& bankFile)
    : ActionBase (p), file (bankFile)
{
}

bool ActionLoadBank::fail (const juce::String& reason)
{
    setFailure (reason);
    editing::logPlugin ("Error importing bank file " + file.getFullPathName() + ": " + resultText + "...");
    // Returning false here lets callers report and refuse in one return statement.
    return false;
}

juce::String ActionLoadBank::checkFile() const
{
    if (! file.getFileName().endsWithIgnoreCase (".mqk"))
        return "Wrong extension for bank";

    // Opening a pipe would wait for a writer for good.
    if (! platform::isRegularFile (file) || ! juce::FileInputStream (file).openedOk())
        return "Cannot create stream for loading bank";

    return {};
}

void ActionLoadBank::stage (std::function<void (bool)> ready)
{
    // Drops what an earlier stage may have left, so the perform can't pick up old records.
    staged.reset();
    stagedFailure = checkFile();

    if (stagedFailure.isNotEmpty())
    {
        // Goes on to the perform even though the check failed, because apply is where the reason
        // gets reported.
        ready (true);
        return;
    }

    // Read into new records on the window's thread; the bank changes only in perform.
    auto reading = std::make_shared<StagedBank>();
    // The work captures the processor, the file and the shared records but not the action, so the
    // reading thread touches none of its fields.
    auto& processorRef = processor;
    const auto bankFile = file;

    processor.runInBackground ("Load Bank", [&processorRef, reading, bankFile] (juce::ThreadWithProgressWindow* progress)
    {
        juce::FileInputStream stream (bankFile);

        if (! stream.openedOk())
            return juce::Result::fail ("Cannot create stream for loading bank");

        return readBankArchive (processorRef, stream, false, progress, *reading);
    },
    [this, reading, done = std::move (ready)] (juce::Result result)
    {
        if (result.getErrorMessage() == Zorna::getEndedWorkText())
        {
            // Neither records nor a failure are kept, and the caller is told not to perform.
            done (false);
            return;
        }

        if (result.wasOk())
            staged = reading;
        else
            stagedFailure = result.getErrorMessage();

        done (true);   // may delete this action: nothing after it
    });
}

bool ActionLoadBank::apply()
{
    // Read everything first; the bank changes only once the whole file was read.
    auto read = std::move (staged);
    // Both staged values are taken out, so a redo without a new stage finds neither and reads the
    // file again.
    const auto failure = std::exchange (stagedFailure, {});

    if (failure.isNotEmpty())
        return fail (failure);

    // Nothing was staged: the file is checked again and read on the calling thread, without a
    // progress window.
    if (read == nullptr)
    {
        if (const auto reason = checkFile(); reason.isNotEmpty())
            return fail (reason);

        juce::FileInputStream stream (file);
        read = std::make_shared<StagedBank>();

        if (const auto result = readBankArchive (processor, stream, false, nullptr, *read); result.failed())
            return fail (result.getErrorMessage());
    }

    // Backups from an earlier perform are let go before new ones are taken, and the selection is
    // saved while the old bank is still in place.
    backups.release();
    backups.saveSelection (processor);

    for (int slot = 0; slot < Zorna::numPrograms; ++slot)
    {
        backups.take (processor, slot);

        // The records are moved, not copied, which uses up the staged bank. A slot for which the
        // file has no program gets nothing after its backup was taken.
        if (auto& program = read->programs[(size_t) slot])
            *processor.getProgramRecord (slot) = std::move (*program);
    }

    editing::logPlugin ("Bank file " + file.getFullPathName() + " imported correctly...");
    processor.addRecentBank (file);

    // A bank file of the user's carries no selection: its first program and zone.
    processor.restoreBankSelection (-1, -1);
    // Refreshed last, when the slots and the selection both belong to the new bank.
    processor.refreshViews();
    return true;
}

bool ActionLoadBank::revert()
{
    backups.restore (processor);
    return true;
}

//==============================================================================
bool ActionClearBank::apply()
{
    backups.release();

    // Taking the backup is the only thing done to a slot here, so clearing relies on take leaving
    // it empty.
    for (int slot = 0; slot < Zorna::numPrograms; ++slot)
        backups.take (processor, slot);

    backups.saveSelection (processor);
    processor.refreshViews();
    return true;
}

bool ActionClearBank::revert()
{
    backups.restore (processor);
    return true;
}
