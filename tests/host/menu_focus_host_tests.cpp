// The editor's menus in a host, as a musician meets them: the built VST3 and VST2
// in the test host (which installs no X error handler), under a window manager,
// driven from outside through the X server (xdotool) while the host plays the
// plug-in as an audio device does. After a dialog opened from a menu the keys are
// where they were before, and a menu the host hides the editor under goes with it.

#include "support/EditorWindowFixture.h"
#include "support/MenuDriver.h"
#include "support/TestHost.h"
#include "support/WindowManager.h"
#include "support/XWindowState.h"
#include "bench/HostStateFormat.h"
#include "files/ZipArchiveReader.h"
#include "sampleeditor/SampleEditorContentComponent.h"
#include "sampleeditor/SampleEditorWaveView.h"
#include "sampleeditor/menus/SampleEditorMenus.h"
#include "sampleeditor/properties/SampleEditorWaveProperties.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <thread>

namespace
{
    namespace hostmenus
    {
        bool pumpUntil (const std::function<bool()>& condition)  { return guitest::EditorWindowFixture::pumpUntil (condition); }

        /** Where a person clicks, read from the same editor at the same scale in this
            process: points of the editor, and items' places in their menu's window. */
        struct Points
        {
            juce::Point<int> quiet, mainMenuButton, sampleEditorButton;   // the editor's page
            juce::Point<int> zoneMenu, waveView;                            // the docked sample editor
            juce::Rectangle<int> menuBar;                                   // the docked sample editor's menu bar
            juce::Point<int> about, interface;                              // in the options menu's window
            juce::Point<int> renameZone, recentSamples;                     // in the Zone menu's window
            std::vector<juce::Rectangle<int>> menuTitles;                   // the menu bar's titles, in order
            juce::Rectangle<int> loopType;                                  // the wave properties' Loop Type value
        };

        /** The place of a shown menu's item in the menu's window. */
        juce::Point<int> placeInMenu (const juce::String& title)
        {
            juce::AccessibilityHandler* item = nullptr;
            INFO ("menu item " << title);
            REQUIRE (pumpUntil ([&] { return (item = guitest::findShownMenuItem (title)) != nullptr; }));
            auto& c = item->getComponent();
            return c.getTopLevelComponent()->getLocalPoint (&c, c.getLocalBounds().getCentre());
        }

        void closeMenus()
        {
            juce::PopupMenu::dismissAllActiveMenus();
            REQUIRE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        }

        Points findPoints()
        {
            guitest::EditorWindowFixture f;
            f.addSoundingZones (1);
            auto& editor = *f.editor;
            guitest::DesktopWindow window (editor);
            REQUIRE (pumpUntil ([&] { return editor.isShowing(); }));

            const auto centreOf = [&editor] (juce::Component& c) { return editor.getLocalPoint (&c, c.getLocalBounds().getCentre()); };
            Points points;
            points.quiet = f.quietPoint();
            auto& menuButton = f.control ("mainMenuButton");
            points.mainMenuButton = centreOf (menuButton);
            points.sampleEditorButton = centreOf (f.control ("sampleEditorButton"));

            window.click (menuButton, menuButton.getLocalBounds().getCentre());
            points.about = placeInMenu ("About Zorna...");
            points.interface = placeInMenu ("Interface...");
            closeMenus();

            editor.openSampleEditor();
            auto* bar = editor.getDockedMenuBar();
            REQUIRE (bar != nullptr);
            REQUIRE (pumpUntil ([&] { return bar->isShowing(); }));
            points.menuBar = editor.getLocalArea (bar, bar->getLocalBounds());
            points.waveView = centreOf (editor.getDockedSampleEditor()->getWaveView());

            auto* zone = guitest::findMenuBarItem (*bar, "Zone");
            REQUIRE (zone != nullptr);
            points.zoneMenu = centreOf (*zone);

            for (auto* item : bar->getChildren())
                points.menuTitles.push_back (editor.getLocalArea (item, item->getLocalBounds()));

            auto& loopType = editor.getDockedSampleEditor()->getWaveProperties().getCombo (WaveProperty::loopMode).getTextButton();
            REQUIRE (loopType.isShowing());
            points.loopType = editor.getLocalArea (&loopType, loopType.getLocalBounds());

            window.click (*bar, zone->getBounds().getCentre());
            points.renameZone = placeInMenu ("Rename Zone");
            points.recentSamples = placeInMenu ("Recent Samples");
            closeMenus();
            return points;
        }

        /** A bank of one program with one zone that sounds on every key; a looping
            zone sounds for as long as its note lasts. */
        juce::MemoryBlock makeBank (bool looping = false)
        {
            guitest::EditorWindowFixture f;
            f.addSoundingZones (1);

            if (looping)
            {
                auto& zone = *f.processor->getCurrentProgramRecord()->get_zone (0);
                zone.loop_mode = (int) LoopMode::Forward;
                zone.loop_start = 0;
                zone.loop_end = zone.num_samples - 1;
            }

            f.closeEditor();
            juce::MemoryBlock state;
            f.processor->getStateInformation (state);
            REQUIRE (state.getSize() > 0);
            return state;
        }

        /** Whether the bank text inside a state the host saved holds the text. */
        bool bankMentions (const juce::File& saved, bool vst2, const juce::String& text)
        {
            juce::MemoryBlock data, xml;

            if (! saved.loadFileAsData (data))
                return false;

            const auto archive = hoststate::unwrap (data, vst2);

            if (! archive.has_value())
                return false;

            juce::MemoryInputStream in (*archive, false);
            ZipArchiveReader zip (in);
            const int entry = zip.indexOf ("bank.xml");
            return zip.isValid() && entry >= 0 && zip.readEntry (entry, xml, 1 << 26).wasOk() && xml.toString().contains (text);
        }

        /** A host running the plug-in's editor with --until-file, --requests and
            --listen, driven from a thread of its own as a person does: every wait is
            for what the next step needs, with a limit far above any machine's need.
            What went wrong is kept in failure (Catch is for the test's thread). */
        class Session
        {
        public:
            Session (const Points& p, const juce::File& requestFolder, bool isVst2)
                : points (p), requests (requestFolder), vst2 (isVst2) {}

            /** Called with the host's whole output so far, whenever more arrives. */
            void outputSoFar (const juce::String& text)
            {
                const std::scoped_lock lock (outputLock);
                output = text;
            }

            juce::String getOutput() const
            {
                const std::scoped_lock lock (outputLock);
                return output;
            }

            /** Waits for the editor and clicks into it: the host's window has the keys. */
            bool start()
            {
                juce::String open;

                if (! waitFor ("the editor to open", [&]
                    {
                        open = TestHost::lineFrom (getOutput(), "editor: open");
                        return open.isNotEmpty();
                    }))
                    return false;

                origin = { TestHost::getField (open, "x").getIntValue(), TestHost::getField (open, "y").getIntValue() };
                click (points.quiet);

                if (! waitFor ("the editor to take the focus", [this] { return (hostFrame = xwindowstate::focusedTopLevel()) != 0; }))
                    return false;

                baseline = xwindowstate::viewableTopLevels();
                std::sort (baseline.begin(), baseline.end());
                return true;
            }

            /** A click on the editor's button, and the docked sample editor drawn. */
            bool openDockedSampleEditor()
            {
                const auto bar = points.menuBar + origin;
                const auto before = xwindowstate::captureScreen (bar);
                const auto changed = [&]
                {
                    const auto now = xwindowstate::captureScreen (bar);

                    for (int y = 0; y < now.getHeight(); ++y)
                        for (int x = 0; x < now.getWidth(); ++x)
                            if (now.getPixelAt (x, y) != before.getPixelAt (x, y))
                                return true;

                    return false;
                };

                // One click, however late the editor answers: the button toggles, and a
                // second click sent while the first still waits would close it again.
                click (points.sampleEditorButton);
                return waitFor ("the docked sample editor", changed);
            }

            /** A click on a menu's button or name; the menu's window once it shows. */
            unsigned long openMenu (juce::Point<int> button)
            {
                // One click, as for the sample editor's button: a click on the name of
                // a menu that is open closes it.
                unsigned long menu = 0;
                click (button);
                waitFor ("the menu to open", [&] { return (menu = newWindow()) != 0; });
                return menu;
            }

            /** Where a menu's window shows a point of it on the screen. */
            std::optional<juce::Point<int>> onScreen (unsigned long menu, juce::Point<int> inMenu)
            {
                const auto menuOrigin = xwindowstate::windowOrigin (menu);

                if (! menuOrigin.has_value())
                    fail ("the menu's window has no place on the screen");

                return menuOrigin.has_value() ? std::optional<juce::Point<int>> (*menuOrigin + inMenu) : std::nullopt;
            }

            /** Clicks a shown menu's item, again while the menu still shows: the menu
                looks at the mouse from time to time and misses a click that came and
                went between two looks, as a person sees and clicks again. */
            bool chooseItem (unsigned long menu, juce::Point<int> item)
            {
                guitest::xdotool ({ "mousemove", juce::String (item.x), juce::String (item.y) });

                for (int attempt = 0; attempt < 6; ++attempt)
                {
                    guitest::xdotool ({ "click", "1" });

                    if (waitFor ([menu] { return ! xwindowstate::isViewable (menu); }, 5000.0))
                        return true;
                }

                return waitFor ("the menu to take the click", [menu] { return ! xwindowstate::isViewable (menu); });
            }

            /** The dialog's own window once it shows with the keys. */
            bool waitForDialog()
            {
                return waitFor ("the dialog to show with the keys", [this]
                {
                    const auto window = newWindow();
                    return window != 0 && xwindowstate::focusedTopLevel() == window && xwindowstate::focusWindow() != window;
                });
            }

            bool waitForEditorAlone()
            {
                return waitFor ("the dialog to close and the host's window to get the focus back", [this]
                {
                    auto shown = xwindowstate::viewableTopLevels();
                    std::sort (shown.begin(), shown.end());
                    return shown == baseline && xwindowstate::focusedTopLevel() == hostFrame;
                });
            }

            /** Holds "z" down until the host hears a note start (the key is the first
                of the editor's keyboard), then lets it go. */
            bool playNote (double limitMs)
            {
                // A loaded machine may hand the focus back after the first press: the
                // key is pressed again, as a person would, until the limit.
                const int before = soundsHeard();
                const auto end = juce::Time::getMillisecondCounterHiRes() + limitMs;
                bool heard = false;

                while (! heard && juce::Time::getMillisecondCounterHiRes() < end)
                {
                    guitest::xdotool ({ "keydown", "z" });
                    heard = waitFor ([&] { return soundsHeard() > before; }, 3000.0);
                    guitest::xdotool ({ "keyup", "z" });
                }

                return heard;
            }

            /** Taps "z" (pressed and let go with no pause between) once each time,
                waiting after each for its note to sound and then for the sound to
                end; the taps heard, and those that ended, are counted. */
            void tapNotes (int taps, int& heard, int& ended)
            {
                for (int i = 0; i < taps; ++i)
                {
                    const int before = soundsHeard();
                    guitest::xdotool ({ "key", "--delay", "0", "z" });

                    if (! waitFor ([&] { return soundsHeard() > before; }, 20000.0))
                        continue;

                    ++heard;

                    // A note that never ends keeps its looping zone sounding.
                    if (waitFor ([&] { return soundsEnded() >= soundsHeard(); }, 30000.0))
                        ++ended;
                    else
                        return (void) fail ("the note of tap " + juce::String (i + 1) + " still sounds 30 s later");
                }
            }

            /** Asks the host for the plug-in's state until the condition holds of it. */
            bool waitForState (const juce::String& what, const std::function<bool (const juce::File&)>& condition,
                               double limitMs = 60000.0)
            {
                const auto state = requests.getChildFile ("state.bin");

                return waitFor (what, [&]
                {
                    state.deleteFile();

                    if (! request ("state") || ! state.existsAsFile())
                        return false;

                    return condition (state);
                }, limitMs);
            }

            /** The windows shown now are those to compare with from here on, the one
                with the focus the host's (a window manager frames a window shown
                again anew). */
            void rebase()
            {
                hostFrame = xwindowstate::focusedTopLevel();
                baseline = xwindowstate::viewableTopLevels();
                std::sort (baseline.begin(), baseline.end());
            }

            /** Shows the host's window again and aims from then on at where the
                editor shows now (a window manager may place a window shown again
                elsewhere). */
            bool showAgain()
            {
                const auto shownLines = [this]
                {
                    juce::StringArray shown;

                    for (const auto& line : juce::StringArray::fromLines (getOutput()))
                        if (line.startsWith ("editor: shown"))
                            shown.add (line);

                    return shown;
                };

                const int before = shownLines().size();

                if (! request ("show") || ! waitFor ("the host to show its window again", [&] { return shownLines().size() > before; }))
                    return false;

                const auto shown = shownLines().strings.getLast();

                if (! shown.contains ("x="))
                    return fail ("the host did not tell where the editor shows again: " + shown);

                origin = { TestHost::getField (shown, "x").getIntValue(), TestHost::getField (shown, "y").getIntValue() };
                return true;
            }

            bool stateMentions (const juce::File& state, const juce::String& text) const  { return bankMentions (state, vst2, text); }

            /** Puts a request for the host and waits until it has been done. */
            bool request (const juce::String& name)
            {
                const auto file = requests.getChildFile (name);
                return file.create().wasOk() && waitFor ([&] { return ! file.exists(); }, 60000.0);
            }

            /** The one window shown beside those before, when there is exactly one. */
            unsigned long newWindow() const
            {
                auto shown = xwindowstate::viewableTopLevels();
                std::sort (shown.begin(), shown.end());
                std::vector<unsigned long> added;
                std::set_difference (shown.begin(), shown.end(), baseline.begin(), baseline.end(), std::back_inserter (added));
                return added.size() == 1 ? added.front() : 0;
            }

            int numWindows() const  { return (int) xwindowstate::viewableTopLevels().size(); }
            int numWindowsBefore() const  { return (int) baseline.size(); }

            void click (juce::Point<int> inEditor) const        { clickOnScreen (origin + inEditor); }
            juce::Rectangle<int> toScreen (juce::Rectangle<int> inEditor) const   { return inEditor + origin; }

            static void clickOnScreen (juce::Point<int> p)
            {
                guitest::xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });
            }

            static void key (const juce::String& combination)   { guitest::xdotool ({ "key", "--clearmodifiers", combination }); }

            bool waitFor (const std::function<bool()>& condition, double limitMs) const
            {
                return guitest::pollUntil (condition, limitMs);
            }

            bool waitFor (const juce::String& what, const std::function<bool()>& condition, double limitMs = 60000.0)
            {
                return waitFor (condition, limitMs) || fail (what + ": not within " + juce::String (limitMs / 1000.0) + " s ("
                                                             + describeWindows() + ")");
            }

            juce::String describeWindows() const
            {
                juce::StringArray shown;

                for (auto w : xwindowstate::viewableTopLevels())
                    shown.add (juce::String::toHexString ((juce::int64) w));

                return "shown " + shown.joinIntoString (" ") + ", before " + juce::String ((int) baseline.size())
                     + ", focus in " + juce::String::toHexString ((juce::int64) xwindowstate::focusedTopLevel())
                     + " on " + juce::String::toHexString ((juce::int64) xwindowstate::focusWindow())
                     + ", host " + juce::String::toHexString ((juce::int64) hostFrame);
            }

            /** Keeps the first failure, with where the editor was aimed at and where the
                server shows the host's window. */
            bool fail (const juce::String& text)
            {
                if (failure.isEmpty())
                {
                    const auto frame = xwindowstate::windowBounds (hostFrame);
                    failure = step + ": " + text + "; editor aimed at " + origin.toString() + ", host's window at "
                            + (frame.has_value() ? frame->toString() : juce::String ("nowhere"));
                }

                return false;
            }

            int soundsHeard() const     { return lastCount ("sound: on"); }
            int soundsEnded() const     { return lastCount ("sound: off"); }

            int lastCount (const juce::String& prefix) const
            {
                const auto lines = juce::StringArray::fromLines (getOutput());

                for (int i = lines.size(); --i >= 0;)
                    if (lines[i].startsWith (prefix))
                        return TestHost::getField (lines[i], "count").getIntValue();

                return 0;
            }

            const Points points;
            juce::String failure, step = "the start";
            unsigned long hostFrame = 0;

        private:
            const juce::File requests;
            const bool vst2;
            juce::Point<int> origin;
            std::vector<unsigned long> baseline;
            mutable std::mutex outputLock;
            juce::String output;
        };

        /** In the shown editor: the docked sample editor opened and clicked into, as a
            person gives it the keys, then its Zone > Rename Zone clicked and the name
            typed into the dialog and confirmed with Return. True once the dialog has
            gone, the host's window has the focus back and the state holds the name. */
        bool renameZoneFromMenuBar (Session& s, const juce::String& name)
        {
            if (! s.openDockedSampleEditor())
                return false;

            s.step = "the click into the wave view";
            s.click (s.points.waveView);

            if (! s.waitFor ("the host's window to keep the focus", [&] { return xwindowstate::focusedTopLevel() == s.hostFrame; }))
                return false;

            s.step = "the Zone menu";
            const auto menu = s.openMenu (s.points.zoneMenu);

            if (menu == 0)
                return false;

            const auto item = s.onScreen (menu, s.points.renameZone);

            if (! item.has_value())
                return false;

            s.step = "Rename Zone at " + item->toString();

            if (! s.chooseItem (menu, *item) || ! s.waitForDialog())
                return false;

            // The box holds the zone's name, selected: the typed name replaces it.
            guitest::xdotool ({ "type", name });
            Session::key ("Return");

            return s.waitForEditorAlone()
                && s.waitForState ("the rename", [&] (const juce::File& state) { return s.stateMentions (state, name); });
        }

        /** Runs the host on the format's plug-in with the bank, the session's script
            on a thread of its own meanwhile; the stop file ends the host. */
        TestHost::RunResult runSession (bool vst2, const juce::MemoryBlock& bank, Session& session,
                                        const juce::File& home, const std::function<void()>& script,
                                        const juce::StringArray& moreArguments = {})
        {
            const auto initial = home.getChildFile ("initial.bin");
            const auto stop = home.getChildFile ("stop");
            const auto wrapped = vst2 ? hoststate::wrapForVst2 (bank, 0x5a524e31, 0x10800, Zorna::numPrograms)
                                      : hoststate::wrapForVst3 (bank);
            REQUIRE (initial.replaceWithData (wrapped.getData(), wrapped.getSize()));

            TestHost::RunOptions options;
            options.setHome (home);
            options.timeoutMs = 900000;   // only so that a hung host cannot hang the suite
            options.onOutput = [&session] (const juce::String& output) { session.outputSoFar (output); };

            std::thread driver ([&]
            {
                script();
                stop.create();
            });

            juce::StringArray arguments { (vst2 ? TestHost::getVst2File() : TestHost::getVst3File()).getFullPathName(),
                                          "--load-state", initial.getFullPathName(), "--editor", "--listen",
                                          "--requests", home.getFullPathName(), "--until-file", stop.getFullPathName() };
            arguments.addArray (moreArguments);
            auto result = TestHost::run (arguments, options);
            // A host that ended early leaves the script to run out its waits.
            stop.create();
            driver.join();
            return result;
        }

        juce::File freshHome (const juce::String& name)
        {
            const auto home = TestHost::getEmptyScratchFolder (name);
            REQUIRE (home.isDirectory());
            return home;
        }

        /** A display, xdotool and a running window manager (started here), or
            false with the reason given. */
        bool readyToDrive (std::unique_ptr<WindowManager>& windowManager)
        {
            if (! guitest::canDriveDisplay())
            {
                WARN ("no display or xdotool: the keys are not typed");
                return false;
            }

            windowManager = std::make_unique<WindowManager>();

            if (! windowManager->isRunning())
            {
                WARN ("openbox is not installed: skipped");
                return false;
            }

            return true;
        }
    }
}

TEST_CASE ("Rename Zone from the docked sample editor's menu bar, then 'z' and Ctrl+Z by keys, a note sounds and the rename is undone, per format",
           "[host][sampleeditor][menus][focus][keys][gui]")
{
    std::unique_ptr<WindowManager> windowManager;

    if (! hostmenus::readyToDrive (windowManager))
        return;

    const auto points = hostmenus::findPoints();
    const auto bank = hostmenus::makeBank();
    const juce::String name ("Marimba Low");
    INFO ("zone menu at " << points.zoneMenu.toString() << ", its Rename Zone at " << points.renameZone.toString()
          << ", wave view at " << points.waveView.toString());

    for (const bool vst2 : { false, true })
    {
        const juce::String format (vst2 ? "VST2" : "VST3");
        INFO (format);
        const auto home = hostmenus::freshHome ("menu-rename-" + format.toLowerCase());
        hostmenus::Session s (points, home, vst2);
        bool renamed = false, sounded = false, undone = false;

        const auto result = hostmenus::runSession (vst2, bank, s, home, [&]
        {
            if (! s.start())
                return;

            renamed = hostmenus::renameZoneFromMenuBar (s, name);

            if (! renamed)
                return;

            // No click: the keys go where they were before the menu opened.
            s.step = "the note after the rename";
            sounded = s.playNote (20000.0);

            if (! sounded)
                s.fail ("no note sounded within 20 s");

            s.step = "the undo after the rename";
            hostmenus::Session::key ("ctrl+z");
            undone = s.waitForState ("the undo", [&] (const juce::File& state) { return ! s.stateMentions (state, name); }, 20000.0);
        });

        INFO (result.describe());
        INFO (s.failure);
        CHECK (renamed);
        CHECK (sounded);
        CHECK (undone);
        CHECK (result.succeeded());
        CHECK_FALSE (result.errors.contains ("X Error"));
    }
}

TEST_CASE ("Every title of the docked sample editor's menu bar and its Loop Type value open their menu at one click on a busy machine, Escape closes it and a key then plays, per format",
           "[host][sampleeditor][menus][focus][keys][gui]")
{
    std::unique_ptr<WindowManager> windowManager;

    if (! hostmenus::readyToDrive (windowManager))
        return;

    const auto points = hostmenus::findPoints();
    const auto bank = hostmenus::makeBank();
    const auto names = SampleEditorMenus::getMenuBarNames();
    REQUIRE ((int) points.menuTitles.size() == names.size());

    struct Target { juce::String name; juce::Rectangle<int> area; bool title; };
    std::vector<Target> targets;

    for (int i = 0; i < names.size(); ++i)
        targets.push_back ({ names[i], points.menuTitles[(size_t) i], true });

    targets.push_back ({ "Loop Type", points.loopType, false });
    constexpr int rounds = 3;
    const int clicks = rounds * (int) targets.size();

    for (const bool vst2 : { false, true })
    {
        const juce::String format (vst2 ? "VST2" : "VST3");
        INFO (format);
        const auto home = hostmenus::freshHome ("menu-bar-clicks-" + format.toLowerCase());
        hostmenus::Session s (points, home, vst2);
        int opened = 0, underTitle = 0, closed = 0, played = 0, ended = 0;
        juce::StringArray missed;

        const auto result = hostmenus::runSession (vst2, bank, s, home, [&]
        {
            if (! s.start() || ! s.openDockedSampleEditor())
                return;

            s.step = "the click into the wave view";
            s.click (points.waveView);

            if (! s.waitFor ("the host's window to keep the focus", [&] { return xwindowstate::focusedTopLevel() == s.hostFrame; }))
                return;

            for (int round = 1; round <= rounds; ++round)
            {
                for (const auto& target : targets)
                {
                    s.step = target.name + " in round " + juce::String (round);

                    // One click, as a person clicks once and waits: the menu shows
                    // however late the machine answers.
                    unsigned long menu = 0;
                    s.click (target.area.getCentre());

                    if (! s.waitFor ([&] { return (menu = s.newWindow()) != 0; }, 30000.0))
                    {
                        missed.add (s.step);
                        continue;
                    }

                    ++opened;

                    // The menu hangs from what was clicked.
                    if (const auto bounds = xwindowstate::windowBounds (menu); bounds.has_value())
                        if (! target.title || (bounds->getX() >= s.toScreen (target.area).getX() - 8
                                                 && bounds->getX() <= s.toScreen (target.area).getRight()))
                            ++underTitle;

                    hostmenus::Session::key ("Escape");

                    if (! s.waitFor ([menu] { return ! xwindowstate::isViewable (menu); }, 30000.0))
                        return (void) s.fail ("the menu still shows 30 s after Escape");

                    ++closed;

                    // No click: the keys are where they were before the menu opened.
                    int heard = 0, over = 0;
                    s.tapNotes (1, heard, over);
                    played += heard;
                    ended += over;

                    if (s.failure.isNotEmpty())
                        return;
                }
            }
        });

        INFO (result.describe());
        INFO (s.failure);
        INFO ("menus that did not open: " << missed.joinIntoString (", "));
        CHECK (opened == clicks);
        CHECK (underTitle == opened);
        CHECK (closed == opened);
        CHECK (played == closed);
        CHECK (ended == played);
        CHECK (result.succeeded());
        CHECK_FALSE (result.errors.contains ("X Error"));
    }
}

TEST_CASE ("A menu of the docked menu bar stays open when the host's window around the editor takes the focus, and its item then works and the keys reach the editor, per format",
           "[host][sampleeditor][menus][focus][keys][gui]")
{
    std::unique_ptr<WindowManager> windowManager;

    if (! hostmenus::readyToDrive (windowManager))
        return;

    const auto points = hostmenus::findPoints();
    const auto bank = hostmenus::makeBank();

    for (const bool vst2 : { false, true })
    {
        const juce::String format (vst2 ? "VST2" : "VST3");
        INFO (format);
        const auto home = hostmenus::freshHome ("menu-host-focus-" + format.toLowerCase());
        hostmenus::Session s (points, home, vst2);
        bool dialog = false, back = false;
        int heard = 0, ended = 0;

        const auto result = hostmenus::runSession (vst2, bank, s, home, [&]
        {
            if (! s.start() || ! s.openDockedSampleEditor())
                return;

            s.step = "the click into the wave view";
            s.click (points.waveView);

            if (! s.waitFor ("the host's window to keep the focus", [&] { return xwindowstate::focusedTopLevel() == s.hostFrame; }))
                return;

            s.step = "the Zone menu";
            const auto menu = s.openMenu (points.zoneMenu);
            const auto item = menu != 0 ? s.onScreen (menu, points.renameZone) : std::nullopt;

            if (! item.has_value())
                return;

            // What a window manager does on a click into the host's window, late: the
            // focus goes to the host's own window around the editor (the window it
            // manages as the active one).
            s.step = "the focus on the host's window";
            juce::ChildProcess active;
            const auto hostWindow = active.start (juce::StringArray { "xdotool", "getactivewindow" })
                                  ? (unsigned long) active.readAllProcessOutput().trim().getLargeIntValue() : 0ul;

            if (hostWindow == 0 || hostWindow == s.hostFrame)
                return (void) s.fail ("the window manager names no active window of the host's");

            xwindowstate::giveFocus (hostWindow);

            if (! s.waitFor ("the host's window to take the focus", [&] { return xwindowstate::focusWindow() == hostWindow; }))
                return;

            s.step = "Rename Zone with the focus on the host's window";
            dialog = s.chooseItem (menu, *item) && s.waitForDialog();

            if (! dialog)
                return;

            hostmenus::Session::key ("Escape");
            back = s.waitForEditorAlone();

            if (back)
            {
                s.step = "the tap after the dialog";
                s.tapNotes (1, heard, ended);
            }
        });

        INFO (result.describe());
        INFO (s.failure);
        CHECK (dialog);
        CHECK (back);
        CHECK (heard == 1);
        CHECK (ended == 1);
        CHECK (result.succeeded());
        CHECK_FALSE (result.errors.contains ("X Error"));
    }
}

TEST_CASE ("A key tapped with no pause between press and release plays its note and ends it, in the editor and after Rename Zone, per format",
           "[host][sampleeditor][menus][focus][keys][gui]")
{
    std::unique_ptr<WindowManager> windowManager;

    if (! hostmenus::readyToDrive (windowManager))
        return;

    const auto points = hostmenus::findPoints();
    // The zone loops: a note whose end was lost would sound on and on.
    const auto bank = hostmenus::makeBank (true);
    constexpr int taps = 5;

    for (const bool vst2 : { false, true })
    {
        const juce::String format (vst2 ? "VST2" : "VST3");
        INFO (format);
        const auto home = hostmenus::freshHome ("menu-tap-" + format.toLowerCase());
        hostmenus::Session s (points, home, vst2);
        int heardInEditor = 0, endedInEditor = 0, heardAfterRename = 0, endedAfterRename = 0;
        bool renamed = false;

        const auto result = hostmenus::runSession (vst2, bank, s, home, [&]
        {
            if (! s.start())
                return;

            s.step = "the taps in the editor";
            s.tapNotes (taps, heardInEditor, endedInEditor);

            if (s.failure.isNotEmpty())
                return;

            renamed = hostmenus::renameZoneFromMenuBar (s, "Tapped");

            if (! renamed)
                return;

            // No click: the keys go where they were before the menu opened.
            s.step = "the taps after the rename";
            s.tapNotes (taps, heardAfterRename, endedAfterRename);
        });

        INFO (result.describe());
        INFO (s.failure);
        CHECK (heardInEditor == taps);
        CHECK (endedInEditor == taps);
        CHECK (renamed);
        CHECK (heardAfterRename == taps);
        CHECK (endedAfterRename == taps);
        CHECK (result.succeeded());
        CHECK_FALSE (result.errors.contains ("X Error"));
    }
}

TEST_CASE ("A menu open when the host hides the editor's window is gone, and its items did nothing",
           "[host][menus][lifecycle][gui]")
{
    std::unique_ptr<WindowManager> windowManager;

    if (! hostmenus::readyToDrive (windowManager))
        return;

    const auto points = hostmenus::findPoints();
    const auto bank = hostmenus::makeBank();

    // The VST3 editor stays while its window is hidden, as in Carla. The
    // framework's hosting closes a VST2 editor whose window hides and opens it
    // anew when it shows; Carla keeps it open and calls for no idle time while
    // the window is hidden. Every way, the menu must go with the window.
    const struct { const char* name; bool vst2, kept; } hosts[] = {
        { "VST3", false, false },
        { "VST2", true, false },
        { "VST2 kept open while hidden", true, true },
    };

    for (const auto& host : hosts)
    {
        INFO (host.name);
        const bool vst2 = host.vst2;
        const auto home = hostmenus::freshHome ("menu-hidden-" + juce::String (host.name).toLowerCase().replaceCharacter (' ', '-'));
        hostmenus::Session s (points, home, vst2);
        juce::StringArray menusGone, nothingDone;

        const auto result = hostmenus::runSession (vst2, bank, s, home, [&]
        {
            if (! s.start())
                return;

            // Each menu with the item under the mouse that would open a window: the
            // editor's options menu (About), then the docked sample editor's Zone menu
            // (Rename Zone). A click on a sub-menu's item first, which chooses nothing:
            // the menu's window then holds the window system's focus, which a host's
            // hiding does not take from it.
            const struct { const char* name; juce::Point<int> button, subMenu, item; bool docked; } cases[] = {
                { "the options menu", points.mainMenuButton, points.interface, points.about, false },
                { "the Zone menu", points.zoneMenu, points.recentSamples, points.renameZone, true },
            };

            for (const auto& c : cases)
            {
                s.step = c.name;

                if (c.docked && ! s.openDockedSampleEditor())
                    return;

                const auto menu = s.openMenu (c.button);
                const auto subMenu = menu != 0 ? s.onScreen (menu, c.subMenu) : std::nullopt;
                const auto item = menu != 0 ? s.onScreen (menu, c.item) : std::nullopt;

                if (! item.has_value() || ! subMenu.has_value())
                    return;

                bool menuHasFocus = false;

                for (int attempt = 0; attempt < 6 && ! menuHasFocus; ++attempt)
                {
                    hostmenus::Session::clickOnScreen (*subMenu);
                    menuHasFocus = s.waitFor ([menu] { return xwindowstate::focusWindow() == menu; }, 5000.0);
                }

                if (! menuHasFocus)
                    return (void) s.fail ("the click into the menu did not give it the focus (" + s.describeWindows() + ")");

                // The mouse rests on the item when the host closes its window.
                guitest::xdotool ({ "mousemove", juce::String (item->x), juce::String (item->y) });

                if (! s.request ("hide") || ! s.waitFor ("the host's window to hide", [&] { return ! xwindowstate::isViewable (s.hostFrame); }))
                    return;

                if (s.waitFor ([&] { return ! xwindowstate::isViewable (menu); }, 10000.0))
                    menusGone.add (c.name);
                else
                    s.fail ("the menu still shows 10 s after the host hid the editor's window");

                // A click where the item was, and Return.
                hostmenus::Session::clickOnScreen (*item);
                hostmenus::Session::key ("Return");

                if (! s.showAgain())
                    return;

                // Back in the shown editor, a note played shows that the host's loop
                // has handled everything given before it.
                s.step = juce::String (c.name) + ", shown again";
                bool played = false;

                for (int attempt = 0; attempt < 4 && ! played; ++attempt)
                {
                    s.click (c.docked ? points.waveView : points.quiet);
                    s.waitFor ([&] { return xwindowstate::focusedTopLevel() != 0; }, 10000.0);
                    played = s.playNote (5000.0);
                }

                if (! played)
                    return (void) s.fail ("no note sounded in the editor shown again");

                // Nothing opened: the host's window is the only one, as before.
                if (s.numWindows() == s.numWindowsBefore())
                    nothingDone.add (c.name);
                else
                    s.fail (juce::String (s.numWindows() - s.numWindowsBefore()) + " windows more than before");

                s.rebase();
            }
        }, host.kept ? juce::StringArray { "--keep-hidden-editor" } : juce::StringArray());

        INFO (result.describe());
        INFO (s.failure);
        CHECK (menusGone == juce::StringArray ({ "the options menu", "the Zone menu" }));
        CHECK (nothingDone == juce::StringArray ({ "the options menu", "the Zone menu" }));
        CHECK (result.succeeded());
        CHECK_FALSE (result.errors.contains ("X Error"));
    }
}

TEST_CASE ("Escape in a host that hides its window when an Escape release reaches it: the window stays, Escape ends a held note or closes the menu, per format",
           "[host][menus][keys][gui]")
{
    std::unique_ptr<WindowManager> windowManager;

    if (! hostmenus::readyToDrive (windowManager))
        return;

    const auto points = hostmenus::findPoints();
    // The zone loops: a note sounds until Panic or its key's release ends it.
    const auto bank = hostmenus::makeBank (true);
    constexpr int rounds = 2;

    for (const bool vst2 : { false, true })
    {
        const juce::String format (vst2 ? "VST2" : "VST3");
        INFO (format);
        const auto home = hostmenus::freshHome ("escape-kept-" + format.toLowerCase());
        hostmenus::Session s (points, home, vst2);
        int panics = 0, menusClosed = 0, windowKept = 0;

        // The host had its chance to hide: a request it handles after the key's
        // release has reached it (the release is read in the same turn, before).
        const auto hostKeptWindow = [&]
        {
            return s.request ("state") && xwindowstate::isViewable (s.hostFrame)
                && ! s.getOutput().contains ("editor: hidden by escape");
        };

        const auto result = hostmenus::runSession (vst2, bank, s, home, [&]
        {
            if (! s.start())
                return;

            for (int round = 0; round < rounds; ++round)
            {
                // A note held by its key, then Escape: Panic ends it while the key
                // is still down.
                s.step = "Escape with a held note, round " + juce::String (round + 1);
                const int before = s.soundsHeard();
                guitest::xdotool ({ "keydown", "z" });
                bool heard = s.waitFor ([&] { return s.soundsHeard() > before; }, 20000.0);

                if (heard)
                {
                    hostmenus::Session::key ("Escape");

                    if (s.waitFor ([&] { return s.soundsEnded() >= s.soundsHeard(); }, 20000.0))
                        ++panics;
                    else
                        s.fail ("the note still sounds 20 s after Escape");
                }
                else
                {
                    s.fail ("no note sounded within 20 s");
                }

                guitest::xdotool ({ "keyup", "z" });

                if (! heard || ! s.failure.isEmpty())
                    return;

                if (! hostKeptWindow())
                    return (void) s.fail ("the host hid its window");

                ++windowKept;

                // The options menu open, then Escape: the menu closes.
                s.step = "Escape with the options menu open, round " + juce::String (round + 1);
                const auto menu = s.openMenu (points.mainMenuButton);

                if (menu == 0)
                    return;

                hostmenus::Session::key ("Escape");

                if (! s.waitFor ("the menu to close", [menu] { return ! xwindowstate::isViewable (menu); }, 20000.0))
                    return;

                if (! hostKeptWindow())
                    return (void) s.fail ("the host hid its window");

                ++menusClosed;
                ++windowKept;
            }
        }, { "--escape-hides" });

        INFO (result.describe());
        INFO (s.failure);
        CHECK (panics == rounds);
        CHECK (menusClosed == rounds);
        CHECK (windowKept == 2 * rounds);
        CHECK (result.succeeded());
        CHECK_FALSE (result.errors.contains ("X Error"));
    }
}
