#pragma once

// Captures what a test writes to the activity log: empties "Log.txt" (in the
// test process's own data folder), turns logging on for the test's life and
// reads the file back once every posted line is written.

#include "engine/log/ActivityLog.h"

#include <catch2/catch.hpp>
#include <juce_core/juce_core.h>

struct LogCapture
{
    LogCapture()
    {
        REQUIRE (log.replaceWithText (""));
        setLoggingEnabled (true);
    }

    ~LogCapture()
    {
        flushActivityLog();
        setLoggingEnabled (wasLogging);
    }

    /** The whole file, line ends as written (CR LF). */
    juce::String text()
    {
        flushActivityLog();
        return log.loadFileAsString();
    }

    /** The lines that begin with prefix, without their line ends. */
    juce::StringArray linesStartingWith (const juce::String& prefix)
    {
        juce::StringArray lines;
        lines.addTokens (text(), "\n", "");

        juce::StringArray found;

        for (auto line : lines)
            if (line.startsWith (prefix))
                found.add (line.trimCharactersAtEnd ("\r"));

        return found;
    }

    juce::File log = getLogFile();
    const bool wasLogging = isLoggingEnabled();
};
