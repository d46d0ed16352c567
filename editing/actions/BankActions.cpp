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
    return false;
}

bool ActionLoadBank::apply()
{
    if (! file.getFileName().endsWithIgnoreCase (".mqk"))
        return fail ("Wrong extension for bank");

    // Opening a pipe would wait for a writer for good.
    if (! platform::isRegularFile (file))
        return fail ("Cannot create stream for loading bank");

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return fail ("Cannot create stream for loading bank");

    // Read everything first; the bank changes only once the whole file was read.
    StagedBank staged;
    const auto result = processor.runInBackground ("Load Bank", [&] (juce::ThreadWithProgressWindow* progress)
    {
        return readBankArchive (processor, stream, false, progress, staged);
    });

    if (result.failed())
        return fail (result.getErrorMessage());

    backups.release();
    backups.saveSelection (processor);

    for (int slot = 0; slot < Zorna::numPrograms; ++slot)
    {
        backups.take (processor, slot);

        if (auto& program = staged.programs[(size_t) slot])
            *processor.getProgramRecord (slot) = std::move (*program);
    }

    editing::logPlugin ("Bank file " + file.getFullPathName() + " imported correctly...");
    processor.addRecentBank (file);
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
