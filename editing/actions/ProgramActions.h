#pragma once

#include "editing/ActionBase.h"
#include "editing/actions/ProgramBackups.h"

#include <juce_core/juce_core.h>
#include <memory>

/*  Edits of one program: load a program file into it, clear it, rename it. */

/** Base of the edits of one program: a backup program and the program's index. */
class ActionGenericProgram : public ActionBase
{
public:
    ActionGenericProgram (Zorna& processor, int programIndex) : ActionBase (processor), program (programIndex) {}

protected:
    Program backup;
    int program;
};

/** Loads a program file (archive or folder, "*.mqr") into the program, or a
    foreign file through the script importer, which writes from this program on.
    Only the slots the load may change are kept for undo: the
    program's own slot, or every slot for a scripted import. The file is read
    completely before anything changes; a failed load changes nothing. */
class ActionLoadProgram final : public ActionGenericProgram
{
public:
    /** A failed perform also writes its error text to failure, when given: the
        undo manager deletes a failed action before its caller could ask it. */
    ActionLoadProgram (Zorna& processor, int programIndex, const juce::File& programFile,
                       std::shared_ptr<juce::String> failure = {});

    /** Reads the program file (or runs the import script) behind the progress
        window; the next perform commits what it read. A perform that was not
        staged (a redo) reads on the calling thread. */
    void stage (std::function<void (bool)> ready) override;

protected:
    bool apply() override;
    bool revert() override;
    int getHeldUnits() const override        { return backups.getUnits(); }

private:
    bool fail (const juce::String& reason);

    bool isProgramFile() const     { return file.getFileName().endsWithIgnoreCase (".mqr"); }

    ProgramBackups backups;
    juce::File file;
    std::shared_ptr<juce::String> failureText;

    // What stage left for the next perform.
    enum class Staged { nothing, program, import };
    Staged staged = Staged::nothing;
    std::unique_ptr<Program> stagedProgram;
    juce::String stagedFailure;
};

/** Resets the program to its defaults. */
class ActionClearProgram final : public ActionGenericProgram
{
public:
    using ActionGenericProgram::ActionGenericProgram;

protected:
    bool apply() override;
    bool revert() override;
    int getHeldUnits() const override        { return backup.get_size_in_units(); }
};

/** Gives the program a new name (cut at whole characters to 63 bytes). */
class ActionRenameProgram final : public ActionGenericProgram
{
public:
    ActionRenameProgram (Zorna& processor, int programIndex, const juce::String& newName)
        : ActionGenericProgram (processor, programIndex), name (newName) {}

protected:
    Frame getFrame() const override          { return Frame::changesNamesOnly; }
    bool apply() override;
    bool revert() override;

private:
    juce::String name;
};
