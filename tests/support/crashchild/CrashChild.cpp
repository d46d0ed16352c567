// Helper process for the crash report tests. Usage: zorna_crashchild <mode>
//   segv       install the crash handler, then dereference a null pointer
//   abort      install the crash handler, then call abort()
//   segv-own   first install a handler of our own, as a host would, then as "segv"
//   abort-own  first install a handler of our own, then as "abort"
// The handler of our own writes a marker to the standard error and exits with 42.

#include "engine/log/CrashHandler.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

static void hostCrashHandler (int)
{
    static const char marker[] = "crashchild: own handler ran\n";
    ::write (STDERR_FILENO, marker, sizeof (marker) - 1);
    ::_exit (42);
}

int main (int argc, char* argv[])
{
    const char* mode = argc > 1 ? argv[1] : "";

    // The crashes are deliberate: no core files.
    const struct rlimit noCore { 0, 0 };
    ::setrlimit (RLIMIT_CORE, &noCore);

    if (std::strstr (mode, "-own") != nullptr)
    {
        struct sigaction action {};
        action.sa_handler = hostCrashHandler;
        sigemptyset (&action.sa_mask);
        ::sigaction (SIGSEGV, &action, nullptr);
        ::sigaction (SIGABRT, &action, nullptr);
    }

    installCrashHandler();

    if (std::strncmp (mode, "abort", 5) == 0)
        std::abort();

    if (std::strncmp (mode, "segv", 4) == 0)
    {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }

    return 2; // unknown mode, or the crash did not happen
}
