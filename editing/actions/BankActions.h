#pragma once

#include "editing/ActionBase.h"
#include "editing/actions/ProgramBackups.h"
#include "files/BankFiles.h"

#include <juce_core/juce_core.h>

/*  Edits of the whole bank. Both keep the 128 programs they replaced and the
    current program and zone; undo puts them back and selects them again. */

/** Loads a bank file into all 128 programs. The file is read completely into new
    records first (by stage, behind the progress window, or by the first perform
    when it was not staged): a file that cannot be read changes nothing. A redo
    reads the file again, on the calling thread. */
class ActionLoadBank final : public ActionBase
{
public:
    ActionLoadBank (Zorna& processor, const juce::File& bankFile);

    void stage (std::function<void (bool)> ready) override;

protected:
    bool apply() override;
    bool revert() override;
    int getHeldUnits() const override        { return backups.getUnits(); }

private:
    bool fail (const juce::String& reason);

    /** The checks before a read: empty, or why the file cannot be read. */
    juce::String checkFile() const;

    ProgramBackups backups;
    juce::File file;

    // What stage read, for the next perform; a failed read leaves its reason.
    std::shared_ptr<StagedBank> staged;
    juce::String stagedFailure;
};

/** Resets all 128 programs to their defaults; the current program stays selected. */
class ActionClearBank final : public ActionBase
{
public:
    explicit ActionClearBank (Zorna& processor) : ActionBase (processor) {}

protected:
    bool apply() override;
    bool revert() override;
    int getHeldUnits() const override        { return backups.getUnits(); }

private:
    ProgramBackups backups;
};
