// A bounce as hosts render one: the host prepares the plug-in again on a thread of
// its own (at another block size, often another rate) and renders faster than
// real time there, while its interface thread waits for the render and serves
// nothing, the plug-in's editor open or not. The hosted instrument and effect
// play from the first block.

#include <catch2/catch.hpp>

#include "processor/Zorna.h"
#include "support/HostedPluginFixtures.h"
#include "support/TestHost.h"
#include "bench/HostStateFormat.h"

// A namespace of its own: the host tests are compiled as one batch.
namespace hostedbouncetests
{
using hostedfixtures::Format;

namespace
{
    /** A bank whose host state names the hosted plug-ins, made in this process. */
    juce::MemoryBlock stateHosting (const juce::File& instrument, const juce::File& effect)
    {
        Zorna processor;
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        processor.prepareToPlay (44100.0, 512);
        auto& host = processor.getSamplerHost();
        host.setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);

        for (const auto& [slot, file] : { std::pair<SamplerHost::HostedPluginSlot*, juce::File> { &host.instrumentSlot, instrument },
                                          std::pair<SamplerHost::HostedPluginSlot*, juce::File> { &host.effectSlot, effect } })
        {
            if (file == juce::File())
                continue;

            juce::String error;
            host.loadHostedPlugin (*slot, error, file);
            REQUIRE (error == "");
        }

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        REQUIRE (state.getSize() > 0);
        return state;
    }

    /** When the built plug-in gets the state: restored at its start, or by each
        round's worker right before it prepares and renders. */
    enum class Restore { atStart, beforeEachRound };

    /** The built plug-in restores the state and bounces from a worker thread; the
        lines of the bounce's rounds. */
    juce::StringArray bounceThroughBuilt (Format format, const juce::MemoryBlock& state, bool editor,
                                          const juce::StringArray& further = {}, Restore restore = Restore::atStart,
                                          const juce::StringPairArray& environment = {})
    {
        const bool vst2 = format == Format::vst2;
        const auto folder = TestHost::getScratchFolder ("hosted_bounce").getNonexistentChildFile ("bounce", "", false);
        REQUIRE (folder.createDirectory().wasOk());
        const auto stateFile = folder.getChildFile ("state.bin");
        juce::StringArray arguments { (vst2 ? TestHost::getVst2File() : TestHost::getVst3File()).getFullPathName(),
                                      "--bounce-from-thread", "3" };

        if (restore == Restore::atStart)
        {
            // As the host's project keeps it.
            const auto wrapped = vst2 ? hoststate::wrapForVst2 (state, 0x5a524e31, 0x10800, Zorna::numPrograms)
                                      : hoststate::wrapForVst3 (state);
            REQUIRE (stateFile.replaceWithData (wrapped.getData(), wrapped.getSize()));
            arguments.addArray ({ "--load-state", stateFile.getFullPathName() });
        }
        else
        {
            // As the plug-in's own state call takes it.
            REQUIRE (stateFile.replaceWithData (state.getData(), state.getSize()));
            arguments.addArray ({ "--bounce-restore", stateFile.getFullPathName() });
        }

        if (editor)
            arguments.addArray ({ "--editor", "--after", "0" });

        arguments.addArray (further);

        TestHost::RunOptions options;
        options.environment = environment;
        // The host's own guard ends a round that never does after 5 minutes.
        options.timeoutMs = 900000;
        const auto result = TestHost::run (arguments, options);
        INFO (result.describe());
        REQUIRE (result.succeeded());
        folder.deleteRecursively();
        return result.linesStartingWith ("bounce: round=");
    }

    void checkEveryBlockSounds (const juce::StringArray& rounds)
    {
        REQUIRE (rounds.size() == 2);

        for (const auto& line : rounds)
        {
            INFO (line);
            CHECK (TestHost::getField (line, "blocks").getIntValue() > 0);
            CHECK (TestHost::getField (line, "silent") == "0");
        }
    }
}

TEST_CASE ("A bounce prepared and rendered offline on a host's thread while its message thread waits plays Debian's instrument in every block, in either format, editor open or not", "[host][state][vst3][vst2]")
{
    const auto kars = hostedfixtures::debianPlugin ("Kars-vst.so");
    const auto mverb = hostedfixtures::debianPlugin ("MVerb-vst.so");

    if (! kars.existsAsFile() || ! mverb.existsAsFile())
    {
        WARN ("dpf-plugins-vst is not installed: skipped");
        return;
    }

    const auto alone = stateHosting (kars, {});
    const auto withEffect = stateHosting (kars, mverb);
    const bool display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();

    struct Case
    {
        const char* name;
        Format format;
        bool editor, effect;
    };

    const Case cases[] = {
        { "VST2, no editor",                  Format::vst2, false, false },
        { "VST2, editor open",                Format::vst2, true,  false },
        { "VST2, editor open, hosted effect", Format::vst2, true,  true },
        { "VST3, no editor, hosted effect",   Format::vst3, false, true },
        { "VST3, editor open",                Format::vst3, true,  false },
    };

    for (const auto& c : cases)
    {
        INFO (c.name);

        if (c.editor && ! display)
        {
            WARN (c.name << ": no display, skipped");
            continue;
        }

        checkEveryBlockSounds (bounceThroughBuilt (c.format, c.effect ? withEffect : alone, c.editor));
    }
}

TEST_CASE ("A hosted VST3 that a host's thread cannot prepare for a new rate is waited for by an offline bounce, never played as silence", "[host][state][vst3][vst2]")
{
    // The hosted VST3 is prepared on the plug-in's message thread only; at the
    // bounce's new rate it cannot play what it was prepared for.
    const auto state = stateHosting (hostedfixtures::plugin ("ZornaTestSine", Format::vst3), {});

    for (const auto format : { Format::vst2, Format::vst3 })
    {
        INFO ((format == Format::vst2 ? "VST2" : "VST3"));
        checkEveryBlockSounds (bounceThroughBuilt (format, state, false, { "--bounce-rate", "96000" }));
    }
}
TEST_CASE ("A bounce right after a restore, prepared at a new block size and not marked offline, plays a hosted VST3 that takes a second to load from its first block, in either format", "[host][state][vst3][vst2]")
{
    // A host that opens a project and bounces it at once, from one thread of its
    // own: the restore, the prepare and the real-time render follow one another
    // with no time for the plug-in's message thread in between. A hosted VST3
    // that loads slowly, as real instruments do, must be there from the first
    // block all the same: without the editor the plug-in's own message thread
    // loads it while the restore waits; with the editor open the host's thread
    // that drives the plug-in's events loads it itself.
    const auto state = stateHosting (hostedfixtures::plugin ("ZornaTestSlowSine", Format::vst3), {});
    const bool display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();

    struct Case
    {
        const char* name;
        Format format;
        bool editor;
    };

    const Case cases[] = {
        { "VST3, no editor",   Format::vst3, false },
        { "VST2, no editor",   Format::vst2, false },
        { "VST3, editor open", Format::vst3, true },
        { "VST2, editor open", Format::vst2, true },
    };

    for (const auto& c : cases)
    {
        INFO (c.name);

        if (c.editor && ! display)
        {
            WARN (c.name << ": no display, skipped");
            continue;
        }

        checkEveryBlockSounds (bounceThroughBuilt (c.format, state, c.editor,
                                                   { "--bounce-realtime", "--bounce-rate", "44100", "--bounce-block", "8192" },
                                                   Restore::beforeEachRound));
    }
}

namespace
{
    /** The plug-in's wait for its message thread, lowered so that a hosted
        instrument can outlast it in a test's time. */
    constexpr int loweredWaitLimitMs = 2500;

    /** The built plug-in's environment: the lowered limit, and the slow fixture
        taking this long each time it is made (the hosting makes it twice per
        load, the scanner program not at all). */
    juce::StringPairArray slowLoadEnvironment (int fixtureDelayMs)
    {
        juce::StringPairArray environment;
        environment.set ("ZORNA_MESSAGE_THREAD_WAIT_MS", juce::String (loweredWaitLimitMs));
        environment.set ("ZORNA_TEST_FIXTURE_LOAD_DELAY_MS", juce::String (fixtureDelayMs));
        return environment;
    }

    int msField (const juce::String& line, const char* key)
    {
        return TestHost::getField (line, key).getIntValue();
    }
}

TEST_CASE ("A hosted VST3 that loads for longer than the restore waits plays from the first block of a real-time bounce prepared after it got ready, in either format", "[host][state][vst3][vst2]")
{
    // A host opens a project and bounces it at once from one thread: restore,
    // prepare at its own block size, prepare at the bounce's, render. The hosted
    // instrument takes longer to load than the restore waits for it, and gets
    // ready while a later prepare waits: what the expired wait left behind must
    // not keep it out of the bounce. In the first round the prepare at the block
    // size the host had prepared at before waits for nothing, and the instrument
    // gets ready while the bounce's prepare waits; in the second, after the
    // bounce's block size, it gets ready while the first prepare waits.
    const auto state = stateHosting (hostedfixtures::plugin ("ZornaTestSlowSine", Format::vst3), {});

    for (const auto format : { Format::vst3, Format::vst2 })
    {
        INFO ((format == Format::vst2 ? "VST2" : "VST3"));
        // Made twice per load.
        const auto rounds = bounceThroughBuilt (format, state, false,
                                                { "--bounce-realtime", "--bounce-rate", "44100", "--bounce-block", "8192",
                                                  "--bounce-prepare-first" },
                                                Restore::beforeEachRound, slowLoadEnvironment (loweredWaitLimitMs * 3 / 4));
        checkEveryBlockSounds (rounds);

        // The restore's wait reached its limit: the load outlasted it.
        for (const auto& line : rounds)
        {
            INFO (line);
            CHECK (msField (line, "restore-ms") >= loweredWaitLimitMs);
        }
    }
}

TEST_CASE ("A hosted VST3 that gets ready only after every wait for it has ended plays from the first block of the render after the next prepare, and a prepare at unchanged settings does not wait for it, in either format", "[host][state][vst3][vst2]")
{
    // The restore's wait reaches its limit; the host prepares at its own block
    // size, plays on in real time until the instrument sounds, then prepares at
    // the bounce's block size and renders at once. The prepare at the block size
    // the host had prepared at before (the first round's) leaves the instrument
    // to the message thread and returns at once, as a host's deactivate and
    // activate must; one at a new block size (the second round's, after the
    // bounce's) waits for it, to its limit.
    const auto state = stateHosting (hostedfixtures::plugin ("ZornaTestSlowSine", Format::vst3), {});

    for (const auto format : { Format::vst3, Format::vst2 })
    {
        INFO ((format == Format::vst2 ? "VST2" : "VST3"));
        const auto rounds = bounceThroughBuilt (format, state, false,
                                                { "--bounce-realtime", "--bounce-rate", "44100", "--bounce-block", "8192",
                                                  "--bounce-settle-first" },
                                                Restore::beforeEachRound, slowLoadEnvironment (loweredWaitLimitMs * 3 / 2));
        checkEveryBlockSounds (rounds);

        for (const auto& line : rounds)
        {
            INFO (line);
            CHECK (msField (line, "restore-ms") >= loweredWaitLimitMs);
            CHECK (msField (line, "settled-ms") > 0);

            if (msField (line, "round") == 1)
                CHECK (msField (line, "prepare-ms") < loweredWaitLimitMs);
            else
                CHECK (msField (line, "prepare-ms") >= loweredWaitLimitMs);
        }
    }
}
}
