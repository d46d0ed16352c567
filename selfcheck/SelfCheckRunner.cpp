// Stand-in for the self-check suite, which is not built yet. Parameter 33333
// starts Zorna::runUnitTesting once per process on a background thread; until the
// suite exists this runs no check and reports that, rather than a result.
// The suite's own definition replaces this file.

#include "engine/processor/Zorna.h"
#include "engine/log/ActivityLog.h"

void Zorna::runUnitTesting()
{
    if (! isLoggingEnabled())
        return;

    writeLogLine ("Zorna> UnitTesting: Started testing...\n");
    writeLogLine ("Zorna> UnitTesting: No checks are built in yet...");
}
