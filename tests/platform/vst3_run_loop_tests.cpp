// The VST3 wrapper with hosts that give each instance a run loop of its own and
// free it with the instance. The framework's wrapper forgot a view's loop by
// asking the view's frame for it again at removal: where the host had taken the
// frame away first, it kept the freed loop, called into it from the next view's
// attached() and left the plug-in's descriptors with it, served by nobody. Where
// instances share one loop (JUCE's hosting), removing one view made it forget
// the loop for all, and the other editors were served no more.

#include "support/HostedPluginFixtures.h"
#include "support/TestHost.h"

#include <catch2/catch.hpp>

TEST_CASE ("A host with a run loop per VST3 instance, or one for all, removes one of two shown editors' instances, adds it back, shows its editor and closes everything without a crash or a hang",
           "[plugin][vst3][runloop]")
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        WARN ("no display: the editors cannot be shown");
        return;
    }

    // Ours, and the tests' plain plug-in on the same wrapper: the fault is the wrapper's.
    const juce::File plugins[] = { TestHost::getVst3File(),
                                   hostedfixtures::plugin ("ZornaTestSine", hostedfixtures::Format::vst3) };

    // Which of two loops the wrapper serves depends on their addresses, so both
    // instances are tried as the removed one, with each order of teardown.
    struct Sequence { const char* removed; bool frameFirst, newestFirst, sharedLoop; };
    std::vector<Sequence> sequences;

    for (const auto* removed : { "1", "2" })
        for (const bool frameFirst : { true, false })
        {
            sequences.push_back ({ removed, frameFirst, false, false });
            sequences.push_back ({ removed, frameFirst, true, false });
            sequences.push_back ({ removed, frameFirst, false, true });
        }

    for (const auto& plugin : plugins)
        for (const auto& sequence : sequences)
        {
            juce::StringArray arguments { plugin.getFullPathName(), "--own-run-loops", "--remove-instance", sequence.removed };

            if (sequence.frameFirst)   arguments.add ("--frame-first");
            if (sequence.newestFirst)  arguments.add ("--close-newest-first");
            if (sequence.sharedLoop)   arguments.add ("--shared-run-loop");

            TestHost::RunOptions options;
            options.timeoutMs = 180000;   // a hang, not a slow machine
            const auto result = TestHost::run (arguments, options);
            INFO (result.describe());

            REQUIRE (result.succeeded());
            CHECK (result.linesStartingWith ("run-loop: instance").size() == 6);
            CHECK (result.output.contains ("run-loop: closed"));

            for (const auto& line : result.linesStartingWith ("run-loop: instance"))
            {
                INFO (line);

                // Nothing of the plug-in stays with a removed instance's loop, and
                // while an editor shows, a live loop serves the plug-in.
                if (line.contains ("left-registered="))
                    CHECK (TestHost::getField (line, "left-registered") == "0");

                if (line.contains ("served="))
                    CHECK (TestHost::getField (line, "served") == "yes");
            }
        }
}

// Hosts may call the run loop's handlers from one thread and the view's calls
// from another (Carla's engine: its engine runner and its main thread). The
// framework's wrapper made each of them the message thread in turn: one thread
// painted an editor the other was deleting (a crash within a few cycles), and at
// quit, with the handler thread stopped, the view's release waited for ever for
// the message thread. Carla also gives the factory a context of each instance's
// and frees it with the instance: the factory released it later, into freed
// memory.
TEST_CASE ("A host that calls the run loop's handlers from a second thread removes and adds back one of two shown editors' VST3 instances ten times, then quits, without a crash or a hang",
           "[plugin][vst3][runloop][threads]")
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        WARN ("no display: the editors cannot be shown");
        return;
    }

    const juce::File plugins[] = { TestHost::getVst3File(),
                                   hostedfixtures::plugin ("ZornaTestSine", hostedfixtures::Format::vst3) };
    constexpr int cycles = 10;

    for (const auto& plugin : plugins)
        for (const auto* removed : { "1", "2" })   // which loop serves the plug-in depends on their addresses
        {
            TestHost::RunOptions options;
            options.timeoutMs = 240000;   // a hang, not a slow machine (or a sanitizer's)
            const auto result = TestHost::run ({ plugin.getFullPathName(), "--own-run-loops", "--handler-thread",
                                                 "--cycles", juce::String (cycles), "--remove-instance", removed },
                                               options);
            INFO (result.describe());

            REQUIRE (result.succeeded());
            CHECK (result.linesStartingWith ("run-loop: instance").size() == 2 + 2 * cycles + 2);
            CHECK (result.output.contains ("run-loop: closed"));

            // The second thread did call the handlers meanwhile.
            const auto stopped = result.linesStartingWith ("run-loop: handler thread stopped");
            REQUIRE (stopped.size() == 1);
            CHECK (TestHost::getField (stopped[0], "calls").getLargeIntValue() > 0);

            for (const auto& line : result.linesStartingWith ("run-loop: instance"))
            {
                INFO (line);

                if (line.contains ("left-registered="))
                    CHECK (TestHost::getField (line, "left-registered") == "0");
            }
        }
}
