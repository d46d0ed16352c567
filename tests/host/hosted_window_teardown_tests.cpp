// A host ends an instance while the window of a hosted plug-in's own editor is
// open (Sampling > Open Instrument Editor): the built VST3 and VST2 in the test
// host, under a window manager, driven from outside through the X server as a
// person does. The host closes the plug-in's editor and deletes the instance, in
// the usual order or a careless one, and must come back: a JUCE plug-in's view
// waits in its removal for the thread it last took as its message thread.

#include "support/EditorWindowFixture.h"
#include "support/HostedPluginFixtures.h"
#include "support/MenuDriver.h"
#include "support/TestHost.h"
#include "support/WindowManager.h"
#include "support/XWindowState.h"
#include "bench/HostStateFormat.h"

#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

// A namespace of its own: the host tests are compiled as one batch.
namespace hostedwindowteardowntests
{
using hostedfixtures::Format;

namespace
{
    bool pumpUntil (const std::function<bool()>& condition)  { return guitest::EditorWindowFixture::pumpUntil (condition); }

    /** Where a person clicks, read from an editor at the same scale in this process
        whose processor hosts the same instrument: points of the editor, and the
        item's place in its menu's window. */
    struct Points
    {
        juce::Point<int> quiet, sampleEditorButton, samplingMenu;
        juce::Rectangle<int> menuBar;
        juce::Point<int> openInstrumentEditor;
    };

    /** The points, and the bank of a processor that hosts the instrument, as the
        host keeps it. */
    std::pair<Points, juce::MemoryBlock> findPointsAndState (const juce::File& instrument)
    {
        guitest::EditorWindowFixture f;
        f.processor->setRateAndBufferSizeDetails (44100.0, 512);
        f.processor->prepareToPlay (44100.0, 512);
        f.processor->getSamplerHost().setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);
        f.processor->getSamplerHost().restoreSetup (hostedfixtures::instrumentSetup (instrument));
        REQUIRE (f.processor->getSamplerHost().instrumentSlot.instance != nullptr);

        auto& editor = *f.editor;
        guitest::DesktopWindow window (editor);
        REQUIRE (pumpUntil ([&] { return editor.isShowing(); }));

        const auto centreOf = [&editor] (juce::Component& c) { return editor.getLocalPoint (&c, c.getLocalBounds().getCentre()); };
        Points points;
        points.quiet = f.quietPoint();
        points.sampleEditorButton = centreOf (f.control ("sampleEditorButton"));

        editor.openSampleEditor();
        auto* bar = editor.getDockedMenuBar();
        REQUIRE (bar != nullptr);
        REQUIRE (pumpUntil ([&] { return bar->isShowing(); }));
        points.menuBar = editor.getLocalArea (bar, bar->getLocalBounds());

        auto* sampling = guitest::findMenuBarItem (*bar, "Sampling");
        REQUIRE (sampling != nullptr);
        points.samplingMenu = centreOf (*sampling);

        window.click (*bar, sampling->getBounds().getCentre());
        juce::AccessibilityHandler* item = nullptr;
        REQUIRE (pumpUntil ([&] { return (item = guitest::findShownMenuItem ("Open Instrument Editor")) != nullptr; }));
        auto& c = item->getComponent();
        points.openInstrumentEditor = c.getTopLevelComponent()->getLocalPoint (&c, c.getLocalBounds().getCentre());
        juce::PopupMenu::dismissAllActiveMenus();
        REQUIRE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));

        juce::MemoryBlock state;
        f.processor->getStateInformation (state);
        REQUIRE (state.getSize() > 0);
        f.closeEditor();
        return { points, state };
    }

    /** The test hosts this process started that are still running. */
    std::vector<pid_t> runningTestHosts()
    {
        std::vector<pid_t> hosts;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            for (const auto& child : juce::StringArray::fromTokens (task.getChildFile ("children").loadFileAsString(), false))
            {
                const auto pid = child.getIntValue();

                if (pid > 0 && juce::File ("/proc/" + child + "/exe").getLinkedTarget().getFileName() == TestHost::getHostFile().getFileName())
                    hosts.push_back ((pid_t) pid);
            }
        }

        return hosts;
    }

    /** Whether a window of that exact title shows on the display. */
    bool windowShows (const juce::String& title)
    {
        juce::ChildProcess search;
        REQUIRE (search.start (juce::StringArray { "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" }));
        return search.readAllProcessOutput().trim().isNotEmpty();
    }

    /** The host running the plug-in's editor with --until-file, driven from a thread
        of its own: every wait is for what the next step needs, with a limit far
        above any machine's need. What went wrong is kept in failure. */
    class Session
    {
    public:
        explicit Session (const Points& p) : points (p) {}

        void outputSoFar (const juce::String& text)
        {
            const std::scoped_lock lock (outputLock);
            output = text;
        }

        /** The editor shown, the docked sample editor opened, and Sampling > Open
            Instrument Editor chosen; true once the hosted window shows. */
        bool openHostedWindow (const juce::String& title)
        {
            juce::String open;

            if (! waitFor ("the editor to open", [&] { return (open = TestHost::lineFrom (getOutput(), "editor: open")).isNotEmpty(); }))
                return false;

            origin = { TestHost::getField (open, "x").getIntValue(), TestHost::getField (open, "y").getIntValue() };
            click (points.quiet);

            if (! waitFor ("the editor to take the focus", [] { return xwindowstate::focusedTopLevel() != 0; }))
                return false;

            // One click on the toggle, however late the editor answers.
            step = "the docked sample editor";
            const auto bar = points.menuBar + origin;
            const auto before = xwindowstate::captureScreen (bar);
            click (points.sampleEditorButton);

            if (! waitFor ("the docked sample editor", [&] { return ! sameImage (xwindowstate::captureScreen (bar), before); }))
                return false;

            step = "the Sampling menu";
            auto baseline = xwindowstate::viewableTopLevels();
            std::sort (baseline.begin(), baseline.end());
            unsigned long menu = 0;
            click (points.samplingMenu);

            if (! waitFor ("the menu to open", [&] { return (menu = newWindow (baseline)) != 0; }))
                return false;

            const auto menuOrigin = xwindowstate::windowOrigin (menu);

            if (! menuOrigin.has_value())
                return fail ("the menu's window has no place on the screen");

            // Clicked again while the menu still shows: it looks at the mouse now
            // and then, and misses a click that came and went between two looks.
            step = "Open Instrument Editor";
            const auto item = *menuOrigin + points.openInstrumentEditor;
            guitest::xdotool ({ "mousemove", juce::String (item.x), juce::String (item.y) });

            for (int attempt = 0; attempt < 6 && xwindowstate::isViewable (menu); ++attempt)
            {
                guitest::xdotool ({ "click", "1" });
                guitest::pollUntil ([menu] { return ! xwindowstate::isViewable (menu); }, 5000.0);
            }

            return waitFor ("the hosted plug-in's window", [&] { return windowShows (title); });
        }

        /** The host is told to close the editor and end; true when its process has
            gone within the limit, else it is ended here (it hung). */
        bool endHost (const juce::File& stop)
        {
            step = "the end of the instance";
            stop.create();

            if (guitest::pollUntil ([] { return runningTestHosts().empty(); }, endLimitMs))
                return true;

            for (auto pid : runningTestHosts())
                ::kill (pid, SIGKILL);

            return fail ("the host had not ended " + juce::String (endLimitMs / 1000) + " s after it was told to (killed)");
        }

        bool fail (const juce::String& text)
        {
            if (failure.isEmpty())
                failure = step + ": " + text;

            return false;
        }

        /** A hang, and nothing else, passes this: ending an instance takes a second. */
        static constexpr int endLimitMs = 60000;

        juce::String failure, step = "the start";

    private:
        juce::String getOutput() const
        {
            const std::scoped_lock lock (outputLock);
            return output;
        }

        void click (juce::Point<int> inEditor) const
        {
            const auto p = origin + inEditor;
            guitest::xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });
        }

        static bool sameImage (const juce::Image& a, const juce::Image& b)
        {
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                        return false;

            return true;
        }

        static unsigned long newWindow (const std::vector<unsigned long>& baseline)
        {
            auto shown = xwindowstate::viewableTopLevels();
            std::sort (shown.begin(), shown.end());
            std::vector<unsigned long> added;
            std::set_difference (shown.begin(), shown.end(), baseline.begin(), baseline.end(), std::back_inserter (added));
            return added.size() == 1 ? added.front() : 0;
        }

        bool waitFor (const juce::String& what, const std::function<bool()>& condition)
        {
            return guitest::pollUntil (condition, 60000.0) || fail (what + ": not within 60 s");
        }

        const Points points;
        juce::Point<int> origin;
        mutable std::mutex outputLock;
        juce::String output;
    };
}

TEST_CASE ("The host ends the instance while a hosted plug-in's own window is open, in the usual order or a careless one, and comes back, in either format",
           "[host][lifecycle][gui][vst3][vst2]")
{
    if (! guitest::canDriveDisplay())
    {
        WARN ("no display or xdotool: the hosted windows are not opened");
        return;
    }

    WindowManager windowManager;

    if (! windowManager.isRunning())
    {
        WARN ("openbox is not installed: skipped");
        return;
    }

    // How the host ends the instance: the usual order (the editor closed, then the
    // instance deleted) in either format, or a careless one: a VST2 effClose with
    // the editor open, a VST3 component released while its view is attached (a
    // host of the test host's own, not JUCE's hosting).
    struct Ending
    {
        const char* name;
        bool vst2;
        juce::StringArray arguments;
        const char* lastLine;   // what the host prints once the instance has gone
    };

    const Ending usualVst3 { "the editor closed, then the instance deleted, in the VST3", false, { "--editor" }, "editor: closed" };
    const Ending usualVst2 { "the editor closed, then the instance deleted, in the VST2", true, { "--editor" }, "editor: closed" };
    const Ending effClose { "effClose with the editor open, in the VST2", true, { "--editor", "--end-with-editor-open" },
                            "instance: ended with the editor open" };
    const Ending viewLast { "the component released with its view attached, in the VST3", false, { "--own-run-loops", "--view-last" },
                            "run-loop: instance 1 removed" };

    struct Case
    {
        const char* name;
        juce::String plugin;
        Format format;
        std::vector<Ending> endings;
    };

    // JUCE plug-ins as built elsewhere (a VST3 view's removal takes the plug-in's
    // MessageManagerLock), and one with our own wrapper.
    const Case cases[] = {
        { "a JUCE VST3 instrument", "ZornaTestPlainSine", Format::vst3, { usualVst3, usualVst2, effClose, viewLast } },
        { "a JUCE VST2 instrument", "ZornaTestPlainSine", Format::vst2, { usualVst3, usualVst2 } },
        { "a VST2 instrument on our wrapper", "ZornaTestSine", Format::vst2, { usualVst3, usualVst2 } },
    };

    for (const auto& c : cases)
    {
        const auto instrument = hostedfixtures::plugin (c.plugin, c.format);
        const auto [points, bank] = findPointsAndState (instrument);

        for (const auto& ending : c.endings)
        {
            INFO (c.name << " hosted, " << ending.name);
            const auto home = TestHost::getEmptyScratchFolder ("hosted-window-teardown");
            const auto initial = home.getChildFile ("initial.bin");
            const auto stop = home.getChildFile ("stop");
            // The test host's own VST3 host hands the component its state as is.
            const auto wrapped = ending.vst2 ? hoststate::wrapForVst2 (bank, 0x5a524e31, 0x10800, Zorna::numPrograms)
                                             : ending.arguments.contains ("--own-run-loops") ? bank
                                                                                             : hoststate::wrapForVst3 (bank);
            REQUIRE (initial.replaceWithData (wrapped.getData(), wrapped.getSize()));

            Session session (points);
            bool windowShown = false, ended = false;

            TestHost::RunOptions options;
            options.setHome (home);
            options.timeoutMs = 900000;   // only so that a host stuck elsewhere cannot hang the suite
            options.onOutput = [&session] (const juce::String& output) { session.outputSoFar (output); };

            std::thread driver ([&]
            {
                windowShown = session.openHostedWindow ("Varnex Zorna - " + c.plugin);
                ended = session.endHost (stop);
            });

            juce::StringArray arguments { (ending.vst2 ? TestHost::getVst2File() : TestHost::getVst3File()).getFullPathName(),
                                          "--load-state", initial.getFullPathName(), "--until-file", stop.getFullPathName() };
            arguments.addArray (ending.arguments);
            const auto result = TestHost::run (arguments, options);
            stop.create();
            driver.join();

            INFO (result.describe());
            INFO (session.failure);
            CHECK (windowShown);
            CHECK (ended);
            CHECK (result.succeeded());
            CHECK (result.output.contains (ending.lastLine));
            CHECK_FALSE (result.errors.contains ("X Error"));
        }
    }
}

} // namespace hostedwindowteardowntests
