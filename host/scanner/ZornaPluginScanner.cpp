// zorna_plugin_scanner <plug-in file> <starter pid> <limit ms>: loads, prepares,
// plays and unloads the plug-in once, so that the plug-in that hosts it learns
// whether the file can be loaded in its own process. It exits with
// pluginscan::survivedExitCode when it got through, whatever the file held; a
// crash, a hang or another exit is the answer too.
//
// Whatever the plug-in does, the scanner never outlives the process that started
// it (given as the starter pid) and ends on its own a little past the limit.

#include "host/PluginScanCheck.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <signal.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

#if defined (__SANITIZE_ADDRESS__)
// In a sanitizer build the sanitizer's own handlers would catch the plug-in's
// crash and end this process with their exit code; the host must see the signal
// that ended it, as in a plain build.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}
#endif

namespace
{
    /** Ends the process once the limit and the margin have passed, from a thread
        of its own: a plug-in that never returns holds only the main thread. */
    void startWatchdog (long long limitMs)
    {
        const auto end = std::chrono::steady_clock::now()
                       + std::chrono::milliseconds (limitMs + pluginscan::watchdogMarginMs);

        std::thread ([end]
        {
            std::this_thread::sleep_until (end);
            std::_Exit (pluginscan::overLimitExitCode);
        }).detach();
    }
}

int main (int argc, char* argv[])
{
    // The kernel ends us when the thread that started us ends; the starter's
    // thread waits for us until we have ended, so only the starter's own end
    // brings this signal.
    prctl (PR_SET_PDEATHSIG, SIGKILL);

    if (argc != 4)
        return 2;

    // A starter that died before the line above left us to another parent, and no
    // signal will come.
    const auto starter = std::strtoll (argv[2], nullptr, 10);

    if (starter <= 0 || (long long) getppid() != starter)
        std::_Exit (pluginscan::starterGoneExitCode);

    startWatchdog (std::clamp (std::strtoll (argv[3], nullptr, 10), 0LL, (long long) INT_MAX));

    // VST3 plug-ins are created and prepared on a message thread.
    const juce::ScopedJuceInitialiser_GUI messageThread;
    const int code = pluginscan::probe (juce::String::fromUTF8 (argv[1]));

    // No static destructors of whatever the plug-in left behind.
    std::_Exit (code);
}
