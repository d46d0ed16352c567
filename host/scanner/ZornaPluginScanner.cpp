// zorna_plugin_scanner <plug-in file>: loads, prepares, plays and unloads the
// plug-in once, so that the plug-in that hosts it learns whether the file can be
// loaded in its own process. It exits with pluginscan::survivedExitCode when it
// got through, whatever the file held; a crash, a hang or another exit is the
// answer too.

#include "host/PluginScanCheck.h"

#include <cstdlib>

#if defined (__SANITIZE_ADDRESS__)
// In a sanitizer build the sanitizer's own handlers would catch the plug-in's
// crash and end this process with their exit code; the host must see the signal
// that ended it, as in a plain build.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}
#endif

int main (int argc, char* argv[])
{
    if (argc != 2)
        return 2;

    // VST3 plug-ins are created and prepared on a message thread.
    const juce::ScopedJuceInitialiser_GUI messageThread;
    const int code = pluginscan::probe (juce::String::fromUTF8 (argv[1]));

    // No static destructors of whatever the plug-in left behind.
    std::_Exit (code);
}
