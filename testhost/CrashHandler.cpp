/*
 * Turns a SIGSEGV into one line on stderr and a death by that same signal, which the parent
 * process can see in the exit status.
 */
#include "CrashHandler.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace testhost
{

namespace
{
    extern "C" void ownCrashHandler (int signalNumber)
    {
        // Only async-signal-safe calls here.
        static const char message[] = "testhost: own crash handler ran\n";
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, sizeof (message) - 1);

        // Without this reset the raise below would run this handler again, endlessly.
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset (&defaultAction.sa_mask);
        ::sigaction (signalNumber, &defaultAction, nullptr);
        ::raise (signalNumber);
    }
}

// The hard limit drops to 0 too, which an unprivileged process cannot undo.
void installOwnCrashHandler()
{
    // The crash is deliberate: no core file.
    const struct rlimit noCoreFile { 0, 0 };
    ::setrlimit (RLIMIT_CORE, &noCoreFile);

    struct sigaction action {};
    action.sa_handler = ownCrashHandler;
    sigemptyset (&action.sa_mask);
    // Without SA_NODEFER the signal stays blocked inside its handler, so the one raised there acts
    // on return.
    action.sa_flags = 0;
    ::sigaction (SIGSEGV, &action, nullptr);
}

void raiseCrash()
{
    ::raise (SIGSEGV);
}

} // namespace testhost
