// The first editor a host opens: every face it draws is embedded, so the window
// is painted without reading the system's font files or starting any program
// (the framework's desktop settings queries included). Traced with strace around
// the test host; skipped where strace or a display is missing, or where tracing is
// refused (a container without ptrace).

#include <catch2/catch.hpp>

#include "support/TestHost.h"

namespace
{
    const juce::File strace ("/usr/bin/strace");

    bool isFontFile (const juce::String& path)
    {
        for (const auto* ending : { ".ttf", ".otf", ".pfb", ".pcf", ".pcf.gz", ".ttc" })
            if (path.endsWithIgnoreCase (ending))
                return true;

        return false;
    }

    /** Empty when strace can trace a program here, else what it said. */
    juce::String whyTracingFails()
    {
        juce::ChildProcess probe;

        if (! probe.start (juce::StringArray { strace.getFullPathName(), "-qq", "-o", "/dev/null", "/bin/true" },
                           juce::ChildProcess::wantStdErr))
            return "strace did not start";

        const auto said = probe.readAllProcessOutput().trim();

        if (! probe.waitForProcessToFinish (30000))
        {
            probe.kill();
            return "strace did not finish";
        }

        return probe.getExitCode() == 0 ? juce::String() : said.isNotEmpty() ? said : juce::String ("strace failed");
    }
}

TEST_CASE ("The first editor opens no font file of the system and starts no other program", "[editor][plugin][window][fonts]")
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! strace.existsAsFile())
    {
        WARN ("no display or no strace: the first window is not traced");
        return;
    }

    if (const auto refused = whyTracingFails(); refused.isNotEmpty())
    {
        WARN ("strace cannot trace here (" << refused << "): the first window is not traced");
        return;
    }

    const auto home = TestHost::getScratchFolder ("first_window").getNonexistentChildFile ("run", {});
    REQUIRE (home.createDirectory().wasOk());
    const auto trace = home.getChildFile ("trace.txt");
    const auto png = home.getChildFile ("editor.png");

    TestHost::RunOptions options;
    options.program = strace;
    options.environment.set ("HOME", home.getFullPathName());
    options.environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());

    const auto result = TestHost::run ({ "-f", "-qq", "-e", "trace=open,openat,execve,execveat", "-o", trace.getFullPathName(),
                                         TestHost::getHostFile().getFullPathName(), TestHost::getVst3File().getFullPathName(),
                                         "--editor", "--screenshot", png.getFullPathName() },
                                       options);
    INFO (result.describe());
    REQUIRE (result.succeeded());
    REQUIRE (png.existsAsFile());

    juce::StringArray fontFiles, programs;

    for (const auto& line : juce::StringArray::fromLines (trace.loadFileAsString()))
    {
        const auto path = line.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);

        if ((line.contains ("open(") || line.contains ("openat(")) && isFontFile (path))
            fontFiles.add (path);

        if (line.contains ("execve(") || line.contains ("execveat("))
            programs.add (path);
    }

    INFO ("font files: " << fontFiles.joinIntoString (", "));
    CHECK (fontFiles.isEmpty());
    // The test host itself, started by strace, and nothing else.
    INFO ("programs: " << programs.joinIntoString (", "));
    CHECK (programs.size() == 1);
}
