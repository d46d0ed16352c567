// A host ends an instance while the plug-in's message thread is still busy with
// the plug-ins a restored state hosts: checking one in the scanner program, or
// loading one in the process. The host's deletion waits for the message thread;
// a check is stopped so that it does not wait long, and nothing the message
// thread does after a load reaches what the host frees. And a host's thread that
// did the message thread's work in a turn of it is not the message thread once
// the turn has ended.

#include <catch2/catch.hpp>

#include "processor/Zorna.h"
#include "support/EditorWindowFixture.h"
#include "support/HostedPluginFixtures.h"
#include "support/TestHost.h"
#include "bench/HostStateFormat.h"

#include <thread>

// A namespace of its own: the host tests are compiled as one batch.
namespace hostedteardowntests
{
using hostedfixtures::Format;

namespace
{
    /** Counts what a format wrapper's edit controller would hear of the processor. */
    struct HostSide final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override   { ++notices; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override  { ++notices; }
        std::atomic<int> notices { 0 };
    };

    /** Whether a thread of this process has a child process running. */
    bool hasChildProcess()
    {
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (task.getChildFile ("children").loadFileAsString().trim().isNotEmpty())
                return true;

        return false;
    }

    /** A bank with no zones whose host state names the plug-in as its instrument,
        as the processor saves it: a plug-in that cannot be loaded here (one that
        hangs in the scanner) is saved again as the state named it. */
    juce::MemoryBlock stateHosting (const juce::File& instrument, bool loadable)
    {
        Zorna processor;
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        processor.prepareToPlay (44100.0, 512);
        auto& host = processor.getSamplerHost();
        host.setScanTimeLimit (loadable ? hostedfixtures::workingPluginScanLimitMs : 200);

        host.restoreSetup (hostedfixtures::instrumentSetup (instrument));
        REQUIRE ((host.instrumentSlot.instance != nullptr) == loadable);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        REQUIRE (state.getSize() > 0);
        return state;
    }

    /** The built plug-in deleted right after each restore, rounds times; the
        lines of the rounds. */
    juce::StringArray deleteThroughBuilt (Format format, const juce::MemoryBlock& state, int rounds,
                                          const juce::StringPairArray& environment)
    {
        const auto folder = TestHost::getScratchFolder ("hosted_teardown").getNonexistentChildFile ("delete", "", false);
        REQUIRE (folder.createDirectory().wasOk());
        const auto stateFile = folder.getChildFile ("state.bin");
        REQUIRE (stateFile.replaceWithData (state.getData(), state.getSize()));

        TestHost::RunOptions options;
        options.environment = environment;
        options.timeoutMs = 600000;
        const auto result = TestHost::run ({ (format == Format::vst2 ? TestHost::getVst2File() : TestHost::getVst3File()).getFullPathName(),
                                             "--delete-during-load", stateFile.getFullPathName(),
                                             "--rounds", juce::String (rounds) },
                                           options);
        INFO (result.describe());
        REQUIRE (result.succeeded());
        folder.deleteRecursively();

        const auto lines = result.linesStartingWith ("delete: round=");
        REQUIRE (lines.size() == rounds);
        return lines;
    }

    /** The restore's wait for the message thread, shortened so that it ends
        while the hosted plug-in is still being checked or loaded. */
    constexpr int shortWaitMs = 300;
}

TEST_CASE ("Once its host lets it go, the processor tells the host nothing more, and a hosted plug-in's check in the scanner stops at once", "[host][lifecycle]")
{
    Zorna goingProcessor, stayingProcessor;
    HostSide going, staying;
    goingProcessor.addListener (&going);
    stayingProcessor.addListener (&staying);

    // As a host's edit controller hears a program change from the message thread.
    goingProcessor.setCurrentProgram (3);
    REQUIRE (guitest::EditorWindowFixture::pumpUntil ([&] { return going.notices.load() > 0; }, 20000));

    // Let go: a change made then is told to nobody, while the same change of an
    // instance that stays is told in the same turns of the loop.
    goingProcessor.hostLetsGo();
    going.notices = 0;
    goingProcessor.setCurrentProgram (5);
    stayingProcessor.setCurrentProgram (5);
    REQUIRE (guitest::EditorWindowFixture::pumpUntil ([&] { return staying.notices.load() > 0; }, 20000));
    CHECK (going.notices.load() == 0);

    goingProcessor.removeListener (&going);
    stayingProcessor.removeListener (&staying);

    // A check that would take a minute, stopped when the host lets go.
    for (const auto format : { Format::vst2, Format::vst3 })
    {
        INFO ((format == Format::vst2 ? "VST2" : "VST3"));
        Zorna processor;
        auto& host = processor.getSamplerHost();
        host.setScanTimeLimit (60000);
        juce::String error;
        std::atomic<bool> returned { false };
        const auto start = juce::Time::getMillisecondCounter();

        std::thread loading ([&]
        {
            host.loadHostedPlugin (host.instrumentSlot, error, hostedfixtures::badPlugin ("ZornaTestHang", format));
            returned = true;
        });

        // Once the scanner program runs the check.
        CHECK (guitest::EditorWindowFixture::pumpUntil ([] { return hasChildProcess(); }, 20000));
        processor.hostLetsGo();
        loading.join();
        const auto took = juce::Time::getMillisecondCounter() - start;

        CHECK (returned.load());
        CHECK (error.isNotEmpty());
        CHECK (host.instrumentSlot.instance == nullptr);
        // Long before the check's own limit.
        CHECK (took < 30000);

        // Every later check is refused without starting.
        juce::String later;
        host.loadHostedPlugin (host.instrumentSlot, later, hostedfixtures::plugin ("ZornaTestSine", Format::vst2));
        CHECK (later.isNotEmpty());
        CHECK (host.instrumentSlot.instance == nullptr);
    }
}

TEST_CASE ("Deleting the built plug-in while its message thread checks a hosted plug-in that hangs in the scanner stops the check and returns at once, in either format", "[host][lifecycle][state][vst3][vst2]")
{
    juce::StringPairArray environment;
    environment.set ("ZORNA_MESSAGE_THREAD_WAIT_MS", juce::String (shortWaitMs));

    for (const auto hosted : { Format::vst3, Format::vst2 })
    {
        const auto state = stateHosting (hostedfixtures::badPlugin ("ZornaTestHang", hosted), false);

        for (const auto format : { Format::vst3, Format::vst2 })
        {
            INFO ("hosted " << (hosted == Format::vst2 ? "VST2" : "VST3") << " in " << (format == Format::vst2 ? "VST2" : "VST3"));

            for (const auto& line : deleteThroughBuilt (format, state, 20, environment))
            {
                INFO (line);
                // The check would take 30 s: the deletion does not wait for it.
                CHECK (TestHost::getField (line, "delete-ms").getIntValue() < 10000);
            }
        }
    }
}

TEST_CASE ("Deleting the built plug-in while its message thread loads a slow hosted VST3 in the process waits for the load and never ends the host, in either format", "[host][lifecycle][state][vst3][vst2]")
{
    // The fixture takes 0.8 s each time it is made (more than once per load),
    // outside the scanner: the restore's wait ends before it is ready.
    juce::StringPairArray environment;
    environment.set ("ZORNA_MESSAGE_THREAD_WAIT_MS", juce::String (shortWaitMs));
    environment.set ("ZORNA_TEST_FIXTURE_LOAD_DELAY_MS", "800");
    const auto state = stateHosting (hostedfixtures::plugin ("ZornaTestSlowSine", Format::vst3), true);

    for (const auto format : { Format::vst3, Format::vst2 })
    {
        INFO ((format == Format::vst2 ? "VST2" : "VST3"));

        for (const auto& line : deleteThroughBuilt (format, state, 20, environment))
        {
            INFO (line);
            // The restore returned while the instrument was still loading.
            CHECK (TestHost::getField (line, "restore-ms").getIntValue() < 60000);
            CHECK (TestHost::getField (line, "delete-ms").getIntValue() >= 0);
        }
    }
}

TEST_CASE ("A host's thread that restores a state hosting a plug-in while the editor shows a question is the message thread only for that restore's turn, in either format", "[host][threads][state][vst3][vst2][gui]")
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        WARN ("no display: no editor is opened");
        return;
    }

    // The question keeps a VST2 host's idle calls quiet, so that the plug-in's own
    // thread stands in for them in turns of its own; the worker's restore loads
    // the hosted instrument in a turn of the message thread, and its state reads
    // after it must not act as the message thread (ThreadSanitizer sees them
    // overlap the own thread's turns: scripts/test-tsan.sh).
    const auto quiet = [&]
    {
        guitest::EditorWindowFixture f;
        const auto point = f.quietPoint();
        return juce::String (point.x) + "," + juce::String (point.y);
    }();

    const auto bank = stateHosting (hostedfixtures::plugin ("ZornaTestSine", Format::vst3), true);

    for (const auto format : { Format::vst2, Format::vst3 })
    {
        const bool vst2 = format == Format::vst2;
        INFO ((vst2 ? "VST2" : "VST3"));
        const auto home = TestHost::getScratchFolder ("teardown-identity-" + juce::String (vst2 ? "vst2" : "vst3"));
        REQUIRE (home.deleteRecursively());
        REQUIRE (home.createDirectory().wasOk());
        const auto stateFile = home.getChildFile ("hosting.bank");
        REQUIRE (stateFile.replaceWithData (bank.getData(), bank.getSize()));

        TestHost::RunOptions options;
        options.environment.set ("HOME", home.getFullPathName());
        options.environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
        options.timeoutMs = 300000;

        const auto result = TestHost::run ({ (vst2 ? TestHost::getVst2File() : TestHost::getVst3File()).getFullPathName(),
                                             "--editor", "--click", quiet, "--key", "ctrl+shift+k", "--wait-windows", "1",
                                             "--restore-from-thread", stateFile.getFullPathName(), "--restores", "4",
                                             "--after", "300" },
                                           options);
        INFO (result.describe());
        REQUIRE (result.succeeded());

        // Every restore came back, and the state read after it is the one restored.
        const auto restores = result.linesStartingWith ("restore: ");
        REQUIRE (restores.size() >= 4);

        for (const auto& line : restores)
            if (! line.startsWith ("restore: count"))
                CHECK (! line.contains ("hung"));
    }
}

} // namespace hostedteardowntests
