// A host's deactivate and activate at the rate and block size the plug-in is
// prepared for, as hosts make one when they switch a bus on or off (Ardour on its
// audio thread, in its process callback, right after a project opens): the
// hosted plug-ins stay prepared as they are and the call waits for nothing,
// while an activation at new settings prepares them again and waits for that.

#include <catch2/catch.hpp>

#include "support/HostedPluginFixtures.h"
#include "support/HostedStates.h"
#include "support/TestHost.h"

#include <cstdlib>

// A namespace of its own: the host tests are compiled as one batch.
namespace hostedreactivationtests
{
using hostedfixtures::Format;

namespace
{
    /** How long the hosted fixture's every prepare takes: far beyond the bound an
        activation that waits for nothing is held to, even on a busy machine. */
    constexpr int prepareDelayMs = 2500;
    constexpr int keptActivationLimitMs = 1000;

    const char* nameOf (Format format)  { return format == Format::vst2 ? "VST2" : "VST3"; }

    struct Run
    {
        juce::String settled;
        juce::StringArray steps;
    };

    /** The built plug-in, restored to a state hosting the slow-prepare fixture,
        deactivated and activated at each step after it sounded at 44100 Hz and
        512 samples; the lines of the steps. */
    Run reactivateThroughBuilt (Format format, Format hosted, bool onMessageThread, const juce::String& steps)
    {
        const auto folder = TestHost::getScratchFolder ("hosted_reactivation").getNonexistentChildFile ("run", "", false);
        REQUIRE (folder.createDirectory().wasOk());
        const auto stateFile = folder.getChildFile ("state.bin");
        const auto prepares = folder.getChildFile ("prepares.txt");
        const auto state = hostedstates::hostingInstrument (hostedfixtures::plugin ("ZornaTestSlowPrepare", hosted));
        const auto kept = hostedstates::asProjectKeepsIt (state, format);
        REQUIRE (stateFile.replaceWithData (kept.getData(), kept.getSize()));

        juce::StringArray arguments { (format == Format::vst2 ? TestHost::getVst2File() : TestHost::getVst3File()).getFullPathName(),
                                      "--rate", "44100", "--block", "512", "--load-state", stateFile.getFullPathName(),
                                      "--reactivate", steps, "--reactivate-count", prepares.getFullPathName() };

        if (onMessageThread)
            arguments.add ("--reactivate-on-message-thread");

        TestHost::RunOptions options;
        options.environment.set ("ZORNA_TEST_FIXTURE_PREPARE_DELAY_MS", juce::String (prepareDelayMs));
        options.environment.set ("ZORNA_TEST_FIXTURE_PREPARE_LOG", prepares.getFullPathName());
        // Only catches a host that never ends: the host's own guard ends a step after 5 minutes.
        options.timeoutMs = 900000;
        const auto result = TestHost::run (arguments, options);
        INFO (result.describe());
        REQUIRE (result.succeeded());
        folder.deleteRecursively();

        const auto settled = result.linesStartingWith ("reactivate: settled");
        REQUIRE (settled.size() == 1);
        return { settled[0], result.linesStartingWith ("reactivate: rate=") };
    }

    int field (const juce::String& line, const char* key)  { return TestHost::getField (line, key).getIntValue(); }

    /** A real-time render right after the activation sounds from its first block. */
    void checkSoundsAtOnce (const juce::String& line)
    {
        CHECK (field (line, "blocks") > 0);
        CHECK (field (line, "silent") == 0);
        CHECK (field (line, "first-sounding") == 0);
    }
}

TEST_CASE ("A deactivate and activate at unchanged settings keeps a hosted instrument with a slow prepare prepared and returns at once, on a host's worker or its message thread, and one at new settings prepares it again and waits, in either format", "[host][state][vst3][vst2]")
{
    struct Case
    {
        Format format, hosted;
        bool onMessageThread;
    };

    const Case cases[] = {
        { Format::vst3, Format::vst3, false },
        { Format::vst2, Format::vst3, false },
        { Format::vst3, Format::vst2, false },
        { Format::vst2, Format::vst2, false },
        { Format::vst3, Format::vst3, true },
        { Format::vst2, Format::vst3, true },
    };

    // Twice at the settings the plug-in sounded at, then at a new rate and block size.
    for (const auto& c : cases)
    {
        INFO ("hosted " << nameOf (c.hosted) << " in " << nameOf (c.format)
                        << (c.onMessageThread ? ", on the message thread" : ", on a worker thread"));
        const auto run = reactivateThroughBuilt (c.format, c.hosted, c.onMessageThread, "512,512,48000/1024");
        INFO (run.settled);
        REQUIRE (run.steps.size() == 3);
        const int preparedBefore = field (run.settled, "lines");
        CHECK (preparedBefore > 0);

        for (int i = 0; i < 2; ++i)
        {
            const auto& line = run.steps[i];
            INFO (line);
            CHECK (field (line, "ms") < keptActivationLimitMs);
            CHECK (field (line, "lines") == preparedBefore);
            checkSoundsAtOnce (line);
        }

        // Prepared again once (a hosted VST3 by the plug-in's message thread, which
        // the activation waits for), and ready for the render's first block.
        const auto& line = run.steps[2];
        INFO (line);
        CHECK (field (line, "ms") >= prepareDelayMs);
        CHECK (field (line, "lines") == field (run.steps[1], "lines") + 1);
        checkSoundsAtOnce (line);
    }
}

TEST_CASE ("A release and a prepare at unchanged settings on the message thread keep a hosted instrument prepared as it is, one at a new block size prepares it again, and left released the message thread releases it, either format hosted", "[host][vst3][vst2]")
{
    // Many VST3 hosts deactivate and activate on their interface thread.
    const auto prepares = TestHost::getScratchFolder ("hosted_reactivation").getNonexistentChildFile ("prepares", ".txt", false);
    ::setenv ("ZORNA_TEST_FIXTURE_PREPARE_LOG", prepares.getFullPathName().toRawUTF8(), 1);
    const juce::ScopeGuard unset { [&prepares]
    {
        ::unsetenv ("ZORNA_TEST_FIXTURE_PREPARE_LOG");
        prepares.deleteFile();
    } };

    const auto countPrepares = [&prepares]
    {
        juce::StringArray lines;
        lines.addLines (prepares.loadFileAsString());
        lines.removeEmptyStrings();
        return lines.size();
    };

    for (const auto hosted : { Format::vst3, Format::vst2 })
    {
        INFO ("hosted " << nameOf (hosted));
        Zorna processor;
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        processor.prepareToPlay (44100.0, 512);
        auto& host = processor.getSamplerHost();
        auto& slot = host.instrumentSlot;
        host.setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);

        juce::String error;
        host.loadHostedPlugin (slot, error, hostedfixtures::plugin ("ZornaTestSlowPrepare", hosted));
        REQUIRE (error == "");
        const int preparedBefore = countPrepares();

        processor.releaseResources();
        processor.prepareToPlay (44100.0, 512);
        const int preparedKept = countPrepares();
        CHECK (preparedKept == preparedBefore);
        CHECK (slot.isPreparedFor (44100.0, 512));

        processor.releaseResources();
        processor.prepareToPlay (44100.0, 1024);
        CHECK (countPrepares() == preparedKept + 1);
        CHECK (slot.isPreparedFor (44100.0, 1024));

        // The limit only catches a release that never comes.
        processor.releaseResources();
        CHECK (slot.prepared);

        for (const auto start = juce::Time::getMillisecondCounter(); slot.prepared && juce::Time::getMillisecondCounter() - start < 30000;)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        CHECK_FALSE (slot.prepared);
    }
}
}
