#pragma once

/*  A plug-in file is loaded first in a child process, the scanner program
    ("zorna_plugin_scanner", installed beside the plug-in): it scans the file,
    instantiates, prepares and plays the plug-in once and unloads it. Only a file
    that comes through that is loaded in the host's process, so a plug-in that
    crashes, hangs or ends its process while loading takes only the child down.
*/

#include <juce_audio_processors/juce_audio_processors.h>

namespace pluginscan
{
    /** The scanner's exit code after it has loaded and unloaded a file (whether or
        not the file held a plug-in: only surviving the attempt counts). */
    constexpr int survivedExitCode = 73;

    /** The scanner's exit code when its own watchdog ended it: the check outlasted
        its limit and whoever started it did not end it in time. */
    constexpr int overLimitExitCode = 74;

    /** The scanner's exit code when the process that started it was gone before
        the scanner could tie its own end to it. */
    constexpr int starterGoneExitCode = 75;

    /** How long past the check's limit the scanner ends itself: the starter ends it
        at the limit, so this only acts when the starter cannot. */
    constexpr int watchdogMarginMs = 2000;

    inline constexpr const char* scannerProgramName = "zorna_plugin_scanner";

    enum class Outcome { survived, crashed, hung, exited, noScanner, cancelled };

    struct Result
    {
        Outcome outcome = Outcome::noScanner;
        int detail = 0;     // the signal or the exit code

        /** The error text for a file that did not survive; empty when it did. */
        juce::String describe (int timeLimitMs) const;
    };

    /** The scanner beside the module this code is linked into (the plug-in's
        binary, or a program that links the code library). */
    juce::File findScannerProgram();

    /** Runs the scanner on the file and waits at most timeLimitMs for it; a
        scanner still running then is killed, as is one still running when
        shouldStop (asked while waiting, when given) returns true. Returns only
        once the scanner has ended and been waited for: the calling thread, which
        the scanner's end is tied to, outlives it. */
    Result tryInChildProcess (const juce::File& scanner, const juce::String& pluginPath, int timeLimitMs,
                              const std::function<bool()>& shouldStop = {});

    /** The scanner program's work on one file; returns its exit code. */
    int probe (const juce::String& pluginPath);

    /** The formats every hosting place uses, VST2 first, then VST3. */
    void addFormats (juce::AudioPluginFormatManager&);

    /** The formats that claim the path: exactly that file or bundle, never the
        plug-ins inside a folder that no format claims. */
    juce::Array<juce::AudioPluginFormat*> formatsClaiming (juce::AudioPluginFormatManager&, const juce::String& path);
}
