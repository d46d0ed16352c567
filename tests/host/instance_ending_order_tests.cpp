// Hosts that end an instance in another order than the usual one (the editor
// closed, then the instance deleted): a VST2 host's effClose with the editor
// still open, and a VST3 host that releases the component while its view is
// still attached and the view after it. The built plug-ins in the test host,
// which installs no X error handler: the host ends by itself, with status 0.

#include <catch2/catch.hpp>

#include "processor/Zorna.h"
#include "support/EditorWindowFixture.h"
#include "support/HostedPluginFixtures.h"
#include "support/TestHost.h"
#include "bench/HostStateFormat.h"

// A namespace of its own: the host tests are compiled as one batch.
namespace instanceendingtests
{
using hostedfixtures::Format;

namespace
{
    /** A bank with no zones whose host state names the fixture sine as its
        instrument, as the processor saves it. */
    juce::MemoryBlock stateHostingSine()
    {
        Zorna processor;
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        processor.prepareToPlay (44100.0, 512);
        auto& host = processor.getSamplerHost();
        host.setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);
        const auto instrument = hostedfixtures::plugin ("ZornaTestSine", Format::vst3);

        host.restoreSetup (hostedfixtures::instrumentSetup (instrument));
        REQUIRE (host.instrumentSlot.instance != nullptr);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        REQUIRE (state.getSize() > 0);
        return state;
    }

    TestHost::RunOptions optionsIn (const juce::File& home)
    {
        TestHost::RunOptions options;
        options.environment.set ("HOME", home.getFullPathName());
        options.environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
        // Only catches a host that never ends: the end itself takes a moment.
        options.timeoutMs = 90000;
        return options;
    }

    /** A HOME whose data folder has the activity log on: its lines show in the
        host's output. */
    juce::File freshHome (const juce::String& name)
    {
        const auto home = TestHost::getScratchFolder ("instance-ending-" + name);
        REQUIRE (home.deleteRecursively());
        const auto data = home.getChildFile ("Documents/Varnex/Zorna");
        REQUIRE (data.createDirectory().wasOk());
        REQUIRE (data.getChildFile ("Log.txt").replaceWithText (""));

        juce::XmlElement settings ("PROPERTIES");

        for (const auto& [name, value] : { std::pair { "version", "67584" }, std::pair { "logging", "1" } })
        {
            auto* e = settings.createNewChildElement ("VALUE");
            e->setAttribute ("name", name);
            e->setAttribute ("val", value);
        }

        REQUIRE (settings.writeTo (data.getChildFile ("Settings.xml")));
        return home;
    }

    bool haveDisplay()
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            return true;

        WARN ("no display: no editor is opened");
        return false;
    }
}

TEST_CASE ("A VST2 host's effClose with the editor still open closes the editor first and the host ends, with or without a hosted plug-in or a question, also after the host went quiet", "[host][lifecycle][vst2][gui]")
{
    if (! haveDisplay())
        return;

    const auto quiet = [&]
    {
        guitest::EditorWindowFixture f;
        const auto point = f.quietPoint();
        return juce::String (point.x) + "," + juce::String (point.y);
    }();

    // As the framework's VST2 hosting hands a saved project's state back.
    const auto hostingState = hoststate::wrapForVst2 (stateHostingSine(), 0x5a524e31, 0x10800, Zorna::numPrograms);

    // Quiet: the host gives no idle time for 2 s before effClose, so that with the
    // question open the plug-in's own thread stands in for it.
    const struct
    {
        const char* name;
        bool hosted, question;
        int quietMs;
    } cases[] = {
        { "the editor alone",                             false, false, 0 },
        { "a hosted instrument",                          true,  false, 0 },
        { "a question open",                              false, true,  0 },
        { "a question open, the host quiet",              false, true,  2000 },
        { "a hosted instrument, a question open, quiet",  true,  true,  2000 },
    };

    for (const auto& c : cases)
    {
        INFO (c.name);
        const auto home = freshHome ("vst2");
        juce::StringArray arguments { TestHost::getVst2File().getFullPathName(), "--editor", "--end-with-editor-open", "--after", "300" };

        if (c.hosted)
        {
            const auto stateFile = home.getChildFile ("hosting.bank");
            REQUIRE (stateFile.replaceWithData (hostingState.getData(), hostingState.getSize()));
            arguments.addArray ({ "--load-state", stateFile.getFullPathName() });
        }

        if (c.question)
            arguments.addArray ({ "--click", quiet, "--key", "ctrl+shift+k", "--wait-windows", "1" });

        if (c.quietMs > 0)
            arguments.addArray ({ "--quiet-before-end", juce::String (c.quietMs) });

        const auto result = TestHost::run (arguments, optionsIn (home));
        INFO (result.describe());
        CHECK_FALSE (result.timedOut);
        CHECK (result.signal == 0);
        CHECK (result.succeeded());
        CHECK (result.linesStartingWith ("instance: ended with the editor open").size() == 1);
        CHECK_FALSE (result.errors.contains ("X Error"));

        if (c.question)
            CHECK (result.linesStartingWith ("editor: windows=1").size() == 1);

        // The editor went before the processor (and its hosted plug-in).
        const auto closed = result.output.lastIndexOf ("Editor: Plugin gui closed...");
        CHECK (closed >= 0);
        CHECK (result.output.lastIndexOf ("Plugin: Exiting...") > closed);

        if (c.hosted)
            CHECK (result.output.lastIndexOf ("Host: Releasing ZornaTestSine plugin...") > closed);
    }
}

TEST_CASE ("A VST3 host that releases the component while its view is still attached, and the view after it, ends cleanly", "[host][lifecycle][vst3][gui]")
{
    if (! haveDisplay())
        return;

    // Both instances go that way, the first while the second stays and the last
    // alone; with a second thread of the host's calling the run loops meanwhile.
    const juce::StringArray orders[] = {
        {},
        { "--frame-first", "--handler-thread", "--close-newest-first" },
    };

    for (const auto& order : orders)
    {
        INFO (order.joinIntoString (" "));
        const auto home = freshHome ("vst3");
        juce::StringArray arguments { TestHost::getVst3File().getFullPathName(), "--own-run-loops", "--view-last" };
        arguments.addArray (order);

        const auto result = TestHost::run (arguments, optionsIn (home));
        INFO (result.describe());
        CHECK_FALSE (result.timedOut);
        CHECK (result.signal == 0);
        CHECK (result.succeeded());
        // The instance removed and added back, then both removed.
        CHECK (result.linesStartingWith ("run-loop: instance ").size() >= 6);
        CHECK_FALSE (result.errors.contains ("X Error"));
    }
}

} // namespace instanceendingtests
