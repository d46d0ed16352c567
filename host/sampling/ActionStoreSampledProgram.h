#pragma once

/*  The commit of a finished sampling run, as one undoable edit: the sampled
    program replaces the processor's program (or its zones go behind the
    program's own with "append"). Undo moves the old program back in (or takes
    the appended zones out again) without copying sample data: the action keeps
    whichever program is not in the bank. */

#include "editing/ActionBase.h"
#include "engine/records/Program.h"

class ActionStoreSampledProgram final : public ActionBase
{
public:
    ActionStoreSampledProgram (Zorna& processor, int programIndex, Program&& sampled, bool append);

protected:
    bool apply() override;
    bool revert() override;
    int getHeldUnits() const override;

private:
    const int program;
    const bool append;
    Program sampled;         // the run's program while it is not in the bank
    Program replaced;        // the bank's old program while the run's is in it
    int zonesBefore = 0;     // with append: the program's own zones
    int appendedZones = 0;
};
