// A host restores a project on a worker thread while the editor shows, and holds
// one lock around every call into the plug-in, its editor's idle and run loop
// included, as pluginval's background state test and the framework's VST2
// hosting do. No restore may wait for the message thread: that thread waits for
// the host's lock.

#include "support/EditorWindowFixture.h"
#include "support/TestHost.h"
#include "support/BankArchiveContents.h"
#include "bench/HostStateFormat.h"

namespace
{
    /** A bank of several named programs, program p with p + 1 zones, one of them
        current: what a project restores. */
    juce::MemoryBlock makeBank (const juce::String& name, int numPrograms, int current)
    {
        Zorna processor;

        for (int p = 0; p < numPrograms; ++p)
        {
            processor.renameProgram (p, name + " " + juce::String (p + 1));

            for (int z = 0; z <= p; ++z)
                processor.addNewZone (p);
        }

        processor.setCurrentProgram (current);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        REQUIRE (state.getSize() > 0);
        return state;
    }

    /** Where the editor shows the current program and zone (editor coordinates). */
    std::vector<juce::Rectangle<int>> selectorAreas()
    {
        guitest::EditorWindowFixture f;
        std::vector<juce::Rectangle<int>> areas;

        for (const auto* id : { "programSelector", "zoneSelector" })
        {
            auto& selector = f.control (id);
            areas.push_back (f.editor->getLocalArea (&selector, selector.getLocalBounds()));
        }

        return areas;
    }

    /** How many pixels of the areas differ between two pictures of the editor. */
    int differingPixels (const juce::File& a, const juce::File& b, const std::vector<juce::Rectangle<int>>& areas)
    {
        const auto first = juce::ImageFileFormat::loadFrom (a);
        const auto second = juce::ImageFileFormat::loadFrom (b);
        REQUIRE (first.isValid());
        REQUIRE (second.isValid());
        int differing = 0;

        for (const auto& area : areas)
        {
            REQUIRE (first.getBounds().contains (area));
            REQUIRE (second.getBounds().contains (area));

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    differing += first.getPixelAt (x, y) != second.getPixelAt (x, y) ? 1 : 0;
        }

        return differing;
    }
}

TEST_CASE ("A host restoring states on a worker thread under its one lock while the editor shows never waits and the editor shows the restored bank", "[processor][host][lifecycle][threads][gui]")
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        WARN ("no display: no editor is opened");
        return;
    }

    constexpr int restores = 20;
    const auto earlier = makeBank ("Earlier", 4, 1);
    const auto restored = makeBank ("Restored", 6, 2);
    const auto areas = selectorAreas();

    for (const bool vst2 : { false, true })
    {
        const juce::String format (vst2 ? "VST2" : "VST3");
        INFO (format);
        const auto home = TestHost::getScratchFolder ("background-restore-" + format.toLowerCase());
        REQUIRE (home.deleteRecursively());
        REQUIRE (home.createDirectory().wasOk());

        auto write = [&home] (const char* name, const juce::MemoryBlock& data)
        {
            const auto file = home.getChildFile (name);
            REQUIRE (file.replaceWithData (data.getData(), data.getSize()));
            return file.getFullPathName();
        };

        auto wrap = [vst2] (const juce::MemoryBlock& bank)
        {
            return vst2 ? hoststate::wrapForVst2 (bank, 0x5a524e31, 0x10800, Zorna::numPrograms) : hoststate::wrapForVst3 (bank);
        };

        const auto earlierState = write ("earlier.state", wrap (earlier));
        const auto restoredState = write ("restored.state", wrap (restored));
        const auto restoredBank = write ("restored.bank", restored);
        const auto plugin = (vst2 ? TestHost::getVst2File() : TestHost::getVst3File()).getFullPathName();

        TestHost::RunOptions options;
        options.environment.set ("HOME", home.getFullPathName());
        options.environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
        // A restore that waits for the message thread never returns: the host ends
        // itself after 30 s in one restore; this limit is only a last guard.
        options.timeoutMs = 180000;

        auto showEditor = [&] (const juce::String& state, const char* picture, const juce::StringArray& more)
        {
            juce::StringArray arguments { plugin, "--load-state", state, "--editor", "--after", "800",
                                          "--screenshot", home.getChildFile (picture).getFullPathName() };
            arguments.addArray (more);
            const auto result = TestHost::run (arguments, options);
            INFO (result.describe());
            REQUIRE (result.succeeded());
            return result;
        };

        // How the editor shows each bank when the host restores it before opening it.
        showEditor (earlierState, "earlier.png", {});
        showEditor (restoredState, "expected.png", {});
        REQUIRE (differingPixels (home.getChildFile ("earlier.png"), home.getChildFile ("expected.png"), areas) > 0);

        // The editor opens on the earlier bank; the worker restores the other one and
        // the earlier one in turn, the other one last.
        const auto saved = home.getChildFile ("saved.state");
        const auto result = showEditor (earlierState, "after.png",
                                        { "--restore-from-thread", restoredBank, "--restores", juce::String (restores),
                                          "--save-state", saved.getFullPathName() });
        INFO (result.describe());

        const auto lines = result.linesStartingWith ("restore: ");
        REQUIRE (lines.size() == restores);

        for (const auto& line : lines)
        {
            INFO (line);
            // Before the host's own guard gives up on it: a wait for the message
            // thread never ends at all, while a busy or sanitized machine only slows
            // a restore down.
            CHECK (TestHost::getField (line, "ms").getIntValue() < 30000);
            // Right after a restore the host gets back what it restored.
            CHECK (TestHost::getField (line, "state") == "same");
        }

        CHECK (differingPixels (home.getChildFile ("after.png"), home.getChildFile ("expected.png"), areas) == 0);

        // What the host saves once the editor has closed is the bank it restored last.
        juce::MemoryBlock savedState;
        REQUIRE (saved.loadFileAsData (savedState));
        const auto archive = hoststate::unwrap (savedState, vst2);
        REQUIRE (archive.has_value());
        bankcontents::checkSameBank (*archive, restored);
    }
}
