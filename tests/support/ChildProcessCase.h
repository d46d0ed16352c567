// A test case whose body would hang on a regression (the framework's XML parser
// loops for good on some texts) runs its body in a child process of the test
// program: the parent waits for it, kills it when it has not finished after the
// timeout and fails. The timeout is a safety net for the suite, not a measure.
//
//     TEST_CASE ("...")
//     {
//         if (childcase::ranInChild())
//             return;
//         ... the body, run only in the child ...
//     }
//
// The case's name must not hold characters that Catch's test filter reads
// specially (commas, brackets, '*', a leading '~').
#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace childcase
{
    /** In the parent: runs the current test case in a child, checks that it
        finished and passed, and returns true. In the child: returns false. */
    bool ranInChild (int timeoutMs = 120000);

    /** In the test process: runs the named case again in a child on a virtual
        display of that size (WxHxDEPTH, through own-display.sh), checks that it
        passed and returns true. In the child (marked by the variable): returns
        false. */
    bool ranOnDisplayOfItsOwn (const char* marker, const char* screen, const char* testName);

    /** Waits for a child process; kills it when it has not ended after timeoutMs.
        Returns whether it ended by itself; status is waitpid's either way. */
    bool waitOrKill (pid_t pid, int timeoutMs, int& status);
}
