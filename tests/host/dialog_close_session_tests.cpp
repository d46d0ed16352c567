// A musician's session in a host that installs no X error handler of its own:
// every dialog the editor opens is opened and closed many times from the keyboard
// and the mouse, through the X server, under a window manager. Xlib's default
// handler ends such a host on any X error of the plug-in's connection (a window a
// closing dialog took with it, asked about a moment later), so the host ending by
// itself with status 0 after all of them shows that none reached it.

#include "support/EditorWindowFixture.h"
#include "support/TestHost.h"
#include "support/WindowManager.h"
#include "support/XWindowState.h"
#include "bench/HostStateFormat.h"
#include "widgets/combos/SelectorComponent.h"

#include <algorithm>
#include <iterator>

namespace
{
    namespace closing
    {
        /** Where a person clicks: points of the editor and, for each dialog, its
            Cancel (or only) button from the dialog window's top left. The same
            editor at the same scale in this process gives them. */
        struct Points
        {
            juce::Point<int> quiet, programMenuButton;
            juce::Point<int> questionCancel, aboutButton, renameCancel, chooserCancel;
        };

        juce::Button* findButton (juce::Component& root, const juce::String& text)
        {
            if (auto* button = dynamic_cast<juce::Button*> (&root); button != nullptr && button->getButtonText() == text)
                return button;

            for (auto* child : root.getChildren())
                if (auto* found = findButton (*child, text))
                    return found;

            return nullptr;
        }

        /** Opens a dialog in this process and reads where its button is. */
        juce::Point<int> buttonInDialog (guitest::EditorWindowFixture& f, const std::function<void()>& open,
                                         const juce::String& text)
        {
            open();
            juce::Component* dialog = nullptr;
            REQUIRE (f.pumpUntil ([&dialog]
            {
                dialog = juce::Component::getCurrentlyModalComponent();
                return dialog != nullptr && dialog->isShowing();
            }));

            auto* window = dialog->getTopLevelComponent();
            auto* button = findButton (*window, text);
            INFO ("button " << text);
            REQUIRE (button != nullptr);
            const auto point = window->getLocalPoint (button, button->getLocalBounds().getCentre());

            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            REQUIRE (f.pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
            return point;
        }

        Points findPoints()
        {
            guitest::EditorWindowFixture f;
            f.addSoundingZones (1);
            auto& editor = *f.editor;
            Points points;
            points.quiet = f.quietPoint();
            auto& menuButton = f.control<SelectorComponent> ("programSelector").getMenuButton();
            points.programMenuButton = editor.getLocalPoint (&menuButton, menuButton.getLocalBounds().getCentre());

            points.questionCancel = buttonInDialog (f, [&editor] { editor.confirmDeleteZone (0, 0); }, "Cancel");
            points.aboutButton = buttonInDialog (f, [&editor] { editor.showAboutBox(); }, "Ok");
            points.renameCancel = buttonInDialog (f, [&editor] { editor.showRenameProgramDialog (0); }, "Cancel");
            points.chooserCancel = buttonInDialog (f, [&editor] { editor.showImportBankDialog(); }, "Cancel");
            return points;
        }

        /** A bank whose first program has enough zones for every confirmed deletion. */
        juce::MemoryBlock makeBank()
        {
            guitest::EditorWindowFixture f;
            f.addSoundingZones (40);
            f.closeEditor();
            juce::MemoryBlock state;
            f.processor->getStateInformation (state);
            REQUIRE (state.getSize() > 0);
            return state;
        }

        enum class Close { escape, returnKey, cancelClick };

        const char* describe (Close c)
        {
            return c == Close::escape ? "Escape" : c == Close::returnKey ? "Return" : "a click on Cancel";
        }

        /** Drives the host's editor from outside, as a person does. Every wait is for
            the state the next step needs, with a limit far above any machine's need. */
        class Session
        {
        public:
            Session (const Points& p, juce::Point<int> editorOrigin) : points (p), origin (editorOrigin) {}

            /** The click that gives the editor the keyboard focus. */
            bool start()
            {
                click (origin + points.quiet);

                if (! waitFor ("the editor to take the focus", [this]
                    {
                        hostFrame = xwindowstate::focusedTopLevel();
                        return hostFrame != 0;
                    }))
                    return false;

                baseline = xwindowstate::viewableTopLevels();
                std::sort (baseline.begin(), baseline.end());
                return true;
            }

            bool question (Close how)  { step = "the question"; return dialog ([] { key ("ctrl+k"); }, how, points.questionCancel); }
            bool about (Close how)     { step = "the About box"; return dialog ([] { key ("F1"); }, how, points.aboutButton); }
            bool rename (Close how)    { step = "the rename"; return dialog ([] { key ("ctrl+shift+r"); }, how, points.renameCancel); }

            bool chooser (Close how)
            {
                // "Load Bank...", the second item of the program menu. Return in the
                // chooser would load the folder shown: it closes with Escape instead.
                step = "the bank chooser";
                return dialog ([this]
                {
                    if (openProgramMenu())
                    {
                        key ("Down");
                        key ("Down");
                        key ("Return");
                    }
                }, how == Close::returnKey ? Close::escape : how, points.chooserCancel);
            }

            bool menu (Close how)
            {
                step = "the menu";
                closedBy = how;
                if (! openProgramMenu())
                    return false;

                // A menu has no Cancel and Return picks nothing: a click outside it or
                // Escape closes it.
                // Escape (Return picks nothing) or a click beside the menu, by turns
                // when the first did not reach it: the keys reach a menu through the
                // editor, which may not have them yet, and a click that came and went
                // between two of the menu's looks at the mouse is missed.
                for (int attempt = 0; attempt < 6; ++attempt)
                {
                    const bool byKey = attempt == 0 ? how != Close::cancelClick : attempt % 2 == 1;

                    if (attempt > 0 && newWindow() == 0)
                        break;

                    if (attempt > 0)
                        ++retries;

                    if (byKey)
                        key ("Escape");
                    else
                        click (origin + points.quiet);

                    if (waitFor ([this] { return isBackToEditor(); }, 5000.0))
                        return true;
                }

                return waitForClosed();
            }

            /** A click on the program menu's button, given again when no menu came. */
            bool openProgramMenu()
            {
                const auto shown = [this] { return newWindow() != 0; };

                for (int attempt = 0; attempt < 4; ++attempt)
                {
                    if (attempt > 0)
                        ++retries;

                    click (origin + points.programMenuButton);

                    if (waitFor (shown, 5000.0))
                        return true;
                }

                return waitFor ("the program menu", shown);
            }

            juce::String failure;
            int retries = 0;   // shortcuts given again after a click into the editor, clicks given again
            int round = 0;

        private:
            template <typename Open>
            bool dialog (Open&& open, Close how, juce::Point<int> cancel)
            {
                closedBy = how;

                // The host's window has the X focus and passes the keys on to the
                // embedded editor once the editor has taken them, which nothing
                // outside the processes shows. A shortcut that opened nothing
                // meanwhile is tried again after a click into the editor, as a
                // person would.
                unsigned long window = 0;
                const auto shown = [this, &window]
                {
                    // The dialog's own window, not only the window manager's frame
                    // around it: keys that the frame gets are lost.
                    window = newWindow();
                    return window != 0 && xwindowstate::focusedTopLevel() == window
                        && xwindowstate::focusWindow() != window;
                };

                open();

                for (int attempt = 1; attempt < 4 && ! waitFor (shown, 5000.0); ++attempt)
                {
                    ++retries;
                    click (origin + points.quiet);
                    open();
                }

                // Shown, and with the keyboard, so that the closing key reaches it.
                if (! waitFor ("the dialog to show with the focus", shown))
                    return false;

                // The way asked for first. On a loaded machine a key may reach the
                // host's window before the dialog has taken the keys, or a click the
                // dialog before the window manager has placed it: a person then
                // presses Escape or clicks Cancel again, by turns.
                for (int attempt = 0; attempt < 6; ++attempt)
                {
                    const auto way = attempt == 0 ? how : (attempt % 2 == 1 ? Close::escape : Close::cancelClick);

                    // Gone, with the focus on its way back: nothing more to press.
                    if (attempt > 0 && newWindow() == 0)
                        break;

                    if (attempt > 0)
                        ++retries;

                    if (way == Close::escape)
                        key ("Escape");
                    else if (way == Close::returnKey)
                        key ("Return");
                    else if (const auto dialogOrigin = xwindowstate::focusWindowOrigin())
                        click (*dialogOrigin + cancel);

                    if (waitFor ([this] { return isBackToEditor(); }, 5000.0))
                        return true;
                }

                return waitForClosed();
            }

            bool isBackToEditor() const
            {
                auto shown = xwindowstate::viewableTopLevels();
                std::sort (shown.begin(), shown.end());
                return shown == baseline && xwindowstate::focusedTopLevel() == hostFrame;
            }

            /** Back to the editor alone, which has the keys again. */
            bool waitForClosed()
            {
                return waitFor ("the dialog to close and the editor to get the focus back", [this] { return isBackToEditor(); });
            }

            /** The one window shown beside the host's when there is exactly one. */
            unsigned long newWindow() const
            {
                auto shown = xwindowstate::viewableTopLevels();
                std::sort (shown.begin(), shown.end());
                std::vector<unsigned long> added;
                std::set_difference (shown.begin(), shown.end(), baseline.begin(), baseline.end(), std::back_inserter (added));
                return added.size() == 1 ? added.front() : 0;
            }

            /** Polls the condition until it holds or the time is over, or the host's
                window has gone (a host that ended takes its window with it). */
            bool waitFor (const std::function<bool()>& condition, double limitMs)
            {
                const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;

                while (juce::Time::getMillisecondCounterHiRes() < deadline)
                {
                    if (condition())
                        return true;

                    if (hostFrame != 0 && ! xwindowstate::isViewable (hostFrame))
                        return false;

                    juce::Thread::sleep (20);
                }

                return false;
            }

            bool waitFor (const juce::String& what, const std::function<bool()>& condition)
            {
                if (waitFor (condition, 60000.0))
                    return true;

                if (hostFrame != 0 && ! xwindowstate::isViewable (hostFrame))
                    return fail ("the host's window went while waiting for " + what);

                return fail (what + ": not within a minute (" + describeWindows() + ")");
            }

            juce::String describeWindows() const
            {
                juce::StringArray shown;

                for (auto w : xwindowstate::viewableTopLevels())
                    shown.add (juce::String::toHexString ((juce::int64) w));

                return "shown " + shown.joinIntoString (" ") + ", before " + juce::String ((int) baseline.size())
                     + ", focus in " + juce::String::toHexString ((juce::int64) xwindowstate::focusedTopLevel())
                     + ", host " + juce::String::toHexString ((juce::int64) hostFrame);
            }

            bool fail (const juce::String& text)
            {
                failure = "round " + juce::String (round + 1) + ", " + step + ", closed by " + describe (closedBy) + ": " + text;
                return false;
            }

            static void key (const juce::String& combination)   { guitest::xdotool ({ "key", "--clearmodifiers", combination }); }

            static void click (juce::Point<int> p)
            {
                guitest::xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });
            }

            const Points points;
            const juce::Point<int> origin;
            unsigned long hostFrame = 0;
            std::vector<unsigned long> baseline;
            const char* step = "the start";
            Close closedBy = Close::escape;
        };
    }
}

TEST_CASE ("A host without an X error handler survives every dialog opened and closed 25 times from keys and mouse", "[host][dialogs][focus][gui]")
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        WARN ("no display: no editor is opened");
        return;
    }

    WindowManager windowManager;

    if (! windowManager.isRunning())
    {
        WARN ("openbox is not installed: skipped");
        return;
    }

    using closing::Close;
    const auto points = closing::findPoints();
    const auto bank = closing::makeBank();
    constexpr int rounds = 25;

    for (const bool vst2 : { false, true })
    {
        const juce::String format (vst2 ? "VST2" : "VST3");
        INFO (format);
        const auto home = TestHost::getEmptyScratchFolder ("dialog-close-" + format.toLowerCase());
        REQUIRE (home.isDirectory());
        const auto initial = home.getChildFile ("initial.bin");
        const auto stop = home.getChildFile ("stop");
        const auto wrapped = vst2 ? hoststate::wrapForVst2 (bank, 0x5a524e31, 0x10800, Zorna::numPrograms)
                                  : hoststate::wrapForVst3 (bank);
        REQUIRE (initial.replaceWithData (wrapped.getData(), wrapped.getSize()));

        int closed = 0, retries = 0;
        juce::String failure;
        bool started = false;

        TestHost::RunOptions options;
        options.setHome (home);
        options.timeoutMs = 1800000;   // only so that a hung host cannot hang the suite
        options.onOutput = [&] (const juce::String& output)
        {
            const auto open = TestHost::lineFrom (output, "editor: open");

            if (started || open.isEmpty())
                return;

            started = true;
            closing::Session session (points, { TestHost::getField (open, "x").getIntValue(),
                                                TestHost::getField (open, "y").getIntValue() });

            if (session.start())
            {
                for (int round = 0; round < rounds && session.failure.isEmpty(); ++round)
                {
                    // Each dialog meets each way of closing it, in turns.
                    const auto how = [round] (int dialog) { return (Close) ((round + dialog) % 3); };

                    session.round = round;

                    if (session.question (how (0)) && session.about (how (1)) && session.rename (how (2))
                         && session.chooser (how (3)) && session.menu (how (4)))
                        closed += 5;
                }
            }

            failure = session.failure;
            retries = session.retries;
            stop.create();
        };

        const auto result = TestHost::run ({ (vst2 ? TestHost::getVst2File() : TestHost::getVst3File()).getFullPathName(),
                                             "--load-state", initial.getFullPathName(), "--editor",
                                             "--until-file", stop.getFullPathName() }, options);
        INFO (result.describe());
        INFO (failure);
        INFO ("shortcuts and clicks given again: " << retries);

        CHECK (started);
        CHECK (failure.isEmpty());
        CHECK (closed == 5 * rounds);
        // Ended by itself, after closing its editor: not by an X error.
        CHECK (result.succeeded());
        CHECK (result.output.contains ("editor: closed"));
        CHECK_FALSE (result.errors.contains ("X Error"));
    }
}
