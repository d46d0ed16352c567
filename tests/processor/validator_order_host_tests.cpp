// The built plug-ins under the order of tests in which a validator found a VST3
// host's parameter changes missing from the state it saved: the host's parameters
// randomised (a VST3's MIDI controller parameters too, which its wrapper plays as
// controllers 1, 7, 8 and 10), blocks processed, then each parameter set and the
// state read before restored; and a block of controllers processed and the state
// read at once, in one call of the host's message thread while it serves the
// plug-in's events (nothing serves them in between, however fast a wake is).
// Whatever a parameter shows the host must be what the state it saves holds, so
// every value comes back.

#include <catch2/catch.hpp>
#include "support/TestHost.h"

namespace
{
    struct SeededCase
    {
        const char* format;
        juce::File plugin;
        int seed;
    };

    /** The test host in one of its seeded modes, in a home of its own. */
    TestHost::RunResult runSeeded (const juce::String& mode, const SeededCase& c)
    {
        const auto home = TestHost::getEmptyScratchFolder (mode.trimCharactersAtStart ("-") + "-" + juce::String (c.format).toLowerCase()
                                                           + "-" + juce::String (c.seed));
        REQUIRE (home.isDirectory());

        TestHost::RunOptions options;
        options.setHome (home);
        // A step that hangs ends the host after 5 minutes; this is only a last guard.
        options.timeoutMs = 900000;
        return TestHost::run ({ c.plugin.getFullPathName(), mode, juce::String (c.seed) }, options);
    }
}

TEST_CASE ("After the host's parameters were randomised and blocks processed, restoring the saved state gives the host back every value it showed", "[processor][host][plugin][threads][gui]")
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        WARN ("no display: the editor cannot be opened");
        return;
    }

    const SeededCase cases[] = {
        { "VST3", TestHost::getVst3File(), 12345 },
        { "VST3", TestHost::getVst3File(), 0x1a2b3c4 },
        { "VST3", TestHost::getVst3File(), 4 },
        { "VST3", TestHost::getVst3File(), 16 },
        { "VST2", TestHost::getVst2File(), 12345 },
        { "VST2", TestHost::getVst2File(), 0x1a2b3c4 },
    };

    for (const auto& c : cases)
    {
        INFO (c.format << " seed " << c.seed);
        const auto result = runSeeded ("--validator-order", c);
        INFO (result.describe());

        const auto summary = result.linesStartingWith ("validator: parameters=");
        REQUIRE (summary.size() == 1);
        CHECK (TestHost::getField (summary[0], "checked").getIntValue() >= 2 * 2 * 60);
        CHECK (result.linesStartingWith ("validator: not-restored").isEmpty());
        CHECK (TestHost::getField (summary[0], "not-restored") == "0");
        CHECK (result.succeeded());
    }
}

// The host's thread sets and reads every parameter while a thread of the host
// plays controllers that move some of them, then reads the state. A VST3 host
// calls its edit controller on that thread only, and must hear of the moves there:
// nothing of the plug-in's own tells it meanwhile. ThreadSanitizer, through
// scripts/test-tsan.sh, sees the sanitized plug-in in the child and ends it with
// its exit code at a race.
TEST_CASE ("Controllers moving parameters while the host's thread sets and reads them: the host is told of the moves on no thread of the plug-in's own", "[processor][host][plugin][threads][vst3]")
{
    const SeededCase cases[] = {
        { "VST3", TestHost::getVst3File(), 7 },
        { "VST3", TestHost::getVst3File(), 0x5eed },
        { "VST2", TestHost::getVst2File(), 7 },
    };

    for (const auto& c : cases)
    {
        INFO (c.format << " seed " << c.seed);
        const auto result = runSeeded ("--controller-moves", c);
        INFO (result.describe());

        const auto played = result.linesStartingWith ("controller-moves: blocks=");
        REQUIRE (played.size() == 1);
        CHECK (TestHost::getField (played[0], "blocks").getIntValue() >= 50 * 4);
        CHECK (TestHost::getField (played[0], "state-bytes").getIntValue() > 0);
        CHECK (result.succeeded());
    }
}
