// zorna_plugin_scanner <plug-in file>: loads, prepares, plays and unloads the
// plug-in once, so that the plug-in that hosts it learns whether the file can be
// loaded in its own process. It exits with pluginscan::survivedExitCode when it
// got through, whatever the file held; a crash, a hang or another exit is the
// answer too.

#include "host/PluginScanCheck.h"

#include <cstdlib>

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
