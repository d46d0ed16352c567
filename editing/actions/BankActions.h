#pragma once

#include "editing/ActionBase.h"
#include "editing/actions/ProgramBackups.h"

#include <juce_core/juce_core.h>
#include <memory>

/*  Edits of the whole bank. Both keep the 128 programs they replaced and the
    current program and zone; undo puts them back and selects them again. */

/** Loads a bank file into all 128 programs. The file is read completely into new
    records first: a file that cannot be read changes nothing. A redo reads the
    file again. */
class ActionLoadBank final : public ActionBase
{
public:
    /** A failed perform also writes its error text to failure, when given: the
        undo manager deletes a failed action before its caller could ask it. */
    ActionLoadBank (Zorna& processor, const juce::File& bankFile, std::shared_ptr<juce::String> failure = {});

protected:
    bool apply() override;
    bool revert() override;
    int getHeldUnits() const override        { return backups.getUnits(); }

private:
    bool fail (const juce::String& reason);

    ProgramBackups backups;
    juce::File file;
    std::shared_ptr<juce::String> failureText;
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
