// "Load Sample..." of files that cannot be read, as a musician meets it: the built
// VST3 and VST2 in the test host, under a window manager, the editor's keys and
// the file dialog driven from outside through the X server (xdotool). What the
// import did is read from the state the host saves meanwhile.

#include "support/EditorWindowFixture.h"
#include "support/SampleFileFixtures.h"
#include "support/TestHost.h"
#include "support/WindowManager.h"
#include "support/XWindowState.h"
#include "bench/HostStateFormat.h"
#include "editor/dialogs/FileDialogs.h"
#include "files/ZipArchiveReader.h"
#include "sampleeditor/SampleEditorContentComponent.h"
#include "sampleeditor/SampleEditorZoneListBox.h"
#include "widgets/chooser/ThemedFileChooser.h"
#include "widgets/chooser/ZornaAudioFilePreviewComponent.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <thread>

namespace
{
    namespace importhost
    {
        /** Where the sample dialog shows its first two files, from the dialog's
            top left: read from the same dialog in this process. */
        struct Rows
        {
            juce::Rectangle<int> first, second;
        };

        Rows findRows (const juce::File& folder)
        {
            guitest::EditorWindowFixture f;
            const ThemedFileChooser chooser (f.editor.get(), "Varnex Zorna - Import Sample/RAW", folder,
                                             filedialogs::sampleImportFilters (*f.processor));
            auto& box = chooser.launch (ThemedFileChooser::openMultipleFlags, {},
                                        std::make_unique<ZornaAudioFilePreviewComponent> (*f.editor));
            const auto lists = guitest::findChildren<juce::FileListComponent> (box);
            REQUIRE (lists.size() == 1);
            auto& list = *lists.getFirst();
            const Rows rows { box.getLocalArea (&list, list.getRowPosition (0, true)),
                              box.getLocalArea (&list, list.getRowPosition (1, true)) };
            ThemedFileChooser::dismiss (&box);
            return rows;
        }

        /** Where a person clicks in the editor, from its top left: a point with no
            control, the button that docks the sample editor, and then the empty
            part of its zone list (a click there gives the sample editor the keys
            and, unlike one into the wave view, records no selection to undo) and
            its menu bar. */
        struct EditorPoints
        {
            juce::Point<int> quiet, sampleEditorButton, zoneListBelowRows;
            juce::Rectangle<int> menuBar;
        };

        EditorPoints findEditorPoints()
        {
            guitest::EditorWindowFixture f;
            f.addSoundingZones (1);
            auto& editor = *f.editor;
            guitest::DesktopWindow window (editor);
            REQUIRE (guitest::EditorWindowFixture::pumpUntil ([&] { return editor.isShowing(); }));

            const auto centreOf = [&editor] (juce::Component& c) { return editor.getLocalPoint (&c, c.getLocalBounds().getCentre()); };
            EditorPoints points;
            points.quiet = f.quietPoint();
            points.sampleEditorButton = centreOf (f.control ("sampleEditorButton"));

            editor.openSampleEditor();
            auto* bar = editor.getDockedMenuBar();
            REQUIRE (bar != nullptr);
            REQUIRE (guitest::EditorWindowFixture::pumpUntil ([&] { return bar->isShowing(); }));
            points.menuBar = editor.getLocalArea (bar, bar->getLocalBounds());
            auto& list = editor.getDockedSampleEditor()->getZoneList();
            const auto listArea = editor.getLocalArea (&list, list.getLocalBounds());
            points.zoneListBelowRows = { listArea.getCentreX(), listArea.getBottom() - 20 };
            return points;
        }

        /** A WAV file cut inside its format chunk, as a broken copy leaves it. */
        juce::File writeDamagedWav (const juce::File& file)
        {
            const auto whole = samplefiles::makeWav ({});
            return samplefiles::writeFile (file, juce::MemoryBlock (whole.getData(), 30));
        }

        /** A bank whose current program "My Strings" has one zone holding the sample;
            the zone's folder is where the sample dialog opens. */
        juce::MemoryBlock makeBank (const juce::File& sample)
        {
            guitest::EditorWindowFixture f;
            auto& p = *f.processor;
            REQUIRE (p.appendSample (p.getCurrentProgram(), sample.getFullPathName()).isEmpty());
            p.renameProgram (p.getCurrentProgram(), "My Strings");
            f.closeEditor();
            juce::MemoryBlock state;
            p.getStateInformation (state);
            REQUIRE (state.getSize() > 0);
            return state;
        }

        /** The current program's name and zone count in a state the host saved. */
        struct ProgramSeen
        {
            juce::String name;
            int zones = -1;

            bool operator== (const ProgramSeen& other) const  { return name == other.name && zones == other.zones; }
            juce::String describe() const   { return "\"" + name + "\" with " + juce::String (zones) + " zones"; }
        };

        std::optional<ProgramSeen> firstProgramOf (const juce::File& saved, bool vst2)
        {
            juce::MemoryBlock data, xml;

            if (! saved.loadFileAsData (data))
                return {};

            const auto archive = hoststate::unwrap (data, vst2);

            if (! archive.has_value())
                return {};

            juce::MemoryInputStream in (*archive, false);
            ZipArchiveReader zip (in);
            const int entry = zip.indexOf ("bank.xml");

            if (! zip.isValid() || entry < 0 || ! zip.readEntry (entry, xml, 1 << 26).wasOk())
                return {};

            const auto bank = juce::parseXML (xml.toString());
            auto* programs = bank != nullptr ? bank->getChildByName ("programs") : nullptr;
            auto* program = programs != nullptr ? programs->getChildByName ("program") : nullptr;

            if (program == nullptr)
                return {};

            auto* zones = program->getChildByName ("zones");
            return ProgramSeen { program->getStringAttribute ("name"), zones != nullptr ? zones->getNumChildElements() : 0 };
        }

        /** The title the X server holds for a window. */
        juce::String windowName (unsigned long window)
        {
            juce::ChildProcess xdotool;

            if (window == 0 || ! xdotool.start (juce::StringArray { "xdotool", "getwindowname", juce::String ((juce::int64) window) }))
                return {};

            const auto name = xdotool.readAllProcessOutput().trim();
            xdotool.waitForProcessToFinish (5000);
            return name;
        }

        /** A host running the plug-in's editor with --until-file and --requests,
            driven from a thread of its own as a person does: every wait is for what
            the next step needs, with a limit far above any machine's need. What
            went wrong is kept in failure (Catch is for the test's thread). */
        class Session
        {
        public:
            Session (const EditorPoints& editorPoints, const Rows& chooserRows, const juce::File& requestFolder, bool isVst2)
                : points (editorPoints), rows (chooserRows), requests (requestFolder), vst2 (isVst2) {}

            void outputSoFar (const juce::String& text)
            {
                const std::scoped_lock lock (outputLock);
                output = text;
            }

            /** Waits for the editor and clicks into it: the host's window has the keys. */
            bool start()
            {
                juce::String open;

                if (! waitFor ("the editor to open", [&]
                    {
                        const std::scoped_lock lock (outputLock);
                        open = TestHost::lineFrom (output, "editor: open");
                        return open.isNotEmpty();
                    }))
                    return false;

                origin = { TestHost::getField (open, "x").getIntValue(), TestHost::getField (open, "y").getIntValue() };
                click (origin + points.quiet);

                if (! waitFor ("the editor to take the focus", [this] { return (hostFrame = xwindowstate::focusedTopLevel()) != 0; }))
                    return false;

                baseline = xwindowstate::viewableTopLevels();
                std::sort (baseline.begin(), baseline.end());
                return true;
            }

            /** A dialog of that title shown beside the host's window, with the keys. */
            bool waitForDialog (const juce::String& title)
            {
                step = "the dialog \"" + title + "\"";
                return waitFor ("it to show with the keys", [&]
                {
                    const auto window = newWindow();
                    return window != 0 && xwindowstate::focusedTopLevel() == window && xwindowstate::focusWindow() != window
                        && windowName (xwindowstate::focusWindow()) == title;
                });
            }

            /** In the sample dialog that has the keys: waits until its list shows the
                files, clicks the first row given and, for two, takes the next one in
                with Shift+Down, then opens them with Return. */
            bool chooseRows (bool both)
            {
                step = "the files in the sample dialog";
                const auto origin = xwindowstate::focusWindowOrigin();

                if (! origin.has_value())
                    return fail ("the dialog has no place on the screen");

                const auto first = (both ? rows.first : rows.second) + *origin;

                // The folder is read on a thread of the dialog's: the row shows its name once it is there.
                if (! waitFor ("the list to show the file", [&] { return showsText (xwindowstate::captureScreen (first)); }))
                    return false;

                click (first.getCentre());

                if (both)
                    key ("shift+Down");

                key ("Return");
                return true;
            }

            bool waitForEditorAlone()
            {
                step = "the editor after the dialogs";
                return waitFor ("the dialogs to close and the host's window to get the focus back", [this]
                {
                    auto shown = xwindowstate::viewableTopLevels();
                    std::sort (shown.begin(), shown.end());
                    return shown == baseline && xwindowstate::focusedTopLevel() == hostFrame;
                });
            }

            /** Undo is a command of the sample editor: a click on the editor's button
                docks it, a click below its zone list's rows gives it the keys, then Ctrl+Z. */
            bool undoFromSampleEditor()
            {
                step = "the docked sample editor";
                const auto bar = points.menuBar + origin;
                const auto before = xwindowstate::captureScreen (bar);

                // One click, however late the editor answers: the button toggles.
                click (origin + points.sampleEditorButton);

                if (! waitFor ("its menu bar to show", [&] { return differs (xwindowstate::captureScreen (bar), before); }))
                    return false;

                step = "the click into the zone list";
                click (origin + points.zoneListBelowRows);

                if (! waitFor ("the host's window to keep the focus", [this] { return xwindowstate::focusedTopLevel() == hostFrame; }))
                    return false;

                key ("ctrl+z");
                return true;
            }

            /** Asks the host for the plug-in's state until its current program is the one expected. */
            bool waitForProgram (const juce::String& what, const ProgramSeen& expected)
            {
                step = what;
                const auto state = requests.getChildFile ("state.bin");

                return waitFor ("the program to be " + expected.describe() + " (last seen " + seen.describe() + ")", [&]
                {
                    state.deleteFile();

                    if (! request ("state") || ! state.existsAsFile())
                        return false;

                    seen = firstProgramOf (state, vst2).value_or (ProgramSeen { "(unreadable state)", -1 });
                    return seen == expected;
                });
            }

            static void key (const juce::String& combination)   { guitest::xdotool ({ "key", "--clearmodifiers", combination }); }

            juce::String failure, step = "the start";

        private:
            static void click (juce::Point<int> p)
            {
                guitest::xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });
            }

            static bool differs (const juce::Image& a, const juce::Image& b)
            {
                if (a.isNull() || b.isNull() || a.getBounds() != b.getBounds())
                    return false;

                for (int y = 0; y < a.getHeight(); ++y)
                    for (int x = 0; x < a.getWidth(); ++x)
                        if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                            return true;

                return false;
            }

            /** A row that shows a name has pixels of another colour than its background. */
            static bool showsText (const juce::Image& row)
            {
                if (row.isNull())
                    return false;

                const auto background = row.getPixelAt (row.getWidth() - 1, row.getHeight() / 2);
                int others = 0;

                for (int y = 0; y < row.getHeight(); ++y)
                    for (int x = 0; x < row.getWidth(); ++x)
                        others += row.getPixelAt (x, y) != background ? 1 : 0;

                return others >= 20;
            }

            bool request (const juce::String& name)
            {
                const auto file = requests.getChildFile (name);
                return file.create().wasOk() && waitFor ([&] { return ! file.exists(); }, 60000.0);
            }

            unsigned long newWindow() const
            {
                auto shown = xwindowstate::viewableTopLevels();
                std::sort (shown.begin(), shown.end());
                std::vector<unsigned long> added;
                std::set_difference (shown.begin(), shown.end(), baseline.begin(), baseline.end(), std::back_inserter (added));
                return added.size() == 1 ? added.front() : 0;
            }

            bool waitFor (const std::function<bool()>& condition, double limitMs) const
            {
                return guitest::pollUntil (condition, limitMs);
            }

            bool waitFor (const juce::String& what, const std::function<bool()>& condition, double limitMs = 60000.0)
            {
                return waitFor (condition, limitMs) || fail (what + ": not within " + juce::String (limitMs / 1000.0) + " s");
            }

            bool fail (const juce::String& text)
            {
                if (failure.isEmpty())
                    failure = step + ": " + text;

                return false;
            }

            const EditorPoints points;
            const Rows rows;
            juce::Point<int> origin;
            const juce::File requests;
            const bool vst2;
            unsigned long hostFrame = 0;
            std::vector<unsigned long> baseline;
            std::mutex outputLock;
            juce::String output;
            ProgramSeen seen;
        };

        /** Runs the host on the format's plug-in with the bank, the script on a
            thread of its own meanwhile; the stop file ends the host. */
        TestHost::RunResult runSession (bool vst2, const juce::MemoryBlock& bank, Session& session, const juce::File& home,
                                        const std::function<void()>& script)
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

            auto result = TestHost::run ({ (vst2 ? TestHost::getVst2File() : TestHost::getVst3File()).getFullPathName(),
                                           "--load-state", initial.getFullPathName(), "--editor",
                                           "--requests", home.getFullPathName(), "--until-file", stop.getFullPathName() },
                                         options);
            // A host that ended early leaves the script to run out its waits.
            stop.create();
            driver.join();
            return result;
        }
    }
}

TEST_CASE ("Load Sample... of a damaged file alone, or of a good file with a damaged one, shows the error window: alone the program "
           "and the undo history stay as they were, with the good file the program takes its name, per format",
           "[host][dialogs][files][keys][gui]")
{
    if (! guitest::canDriveDisplay())
    {
        WARN ("no display or xdotool: the keys are not typed");
        return;
    }

    WindowManager windowManager;

    if (! windowManager.isRunning())
    {
        WARN ("openbox is not installed: skipped");
        return;
    }

    const auto points = importhost::findEditorPoints();

    struct Case
    {
        const char* name;
        bool withGoodFile;
        importhost::ProgramSeen imported, undone;
    };

    // Ctrl+N adds a zone first: the undo after the import takes back the import
    // when it was recorded, else that zone (no program was named after the
    // damaged file: both leave "My Strings").
    const Case cases[] = {
        { "a damaged file alone",            false, { "My Strings", 2 }, { "My Strings", 1 } },
        { "a good file with a damaged one",  true,  { "Cello", 3 },      { "My Strings", 2 } },
    };

    for (const auto& c : cases)
    {
        for (const bool vst2 : { false, true })
        {
            const juce::String format (vst2 ? "VST2" : "VST3");
            INFO (c.name << ", " << format);
            const auto home = TestHost::getEmptyScratchFolder ("sample-import-" + juce::String (c.withGoodFile ? "good-" : "")
                                                                + format.toLowerCase());
            REQUIRE (home.isDirectory());

            // The program's own sample and the damaged file, alone in their folder.
            const auto folder = home.getChildFile ("samples");
            REQUIRE (folder.createDirectory().wasOk());
            const auto cello = samplefiles::writeFile (folder.getChildFile ("Cello.wav"), samplefiles::makeWav ({}));
            importhost::writeDamagedWav (folder.getChildFile ("damaged.wav"));

            const auto rows = importhost::findRows (folder);
            const auto bank = importhost::makeBank (cello);
            importhost::Session s (points, rows, home, vst2);
            bool errorShown = false, imported = false, undone = false;

            const auto result = importhost::runSession (vst2, bank, s, home, [&]
            {
                if (! s.start())
                    return;

                importhost::Session::key ("ctrl+n");

                if (! s.waitForProgram ("the zone added by Ctrl+N", { "My Strings", 2 }))
                    return;

                // Back to the first zone (Ctrl+Left): the dialog opens in its sample's folder.
                importhost::Session::key ("ctrl+Left");
                importhost::Session::key ("ctrl+q");

                if (! s.waitForDialog ("Varnex Zorna - Import Sample/RAW") || ! s.chooseRows (c.withGoodFile))
                    return;

                // Two files: the drum-spread question first; Cancel loads them unspread.
                if (c.withGoodFile)
                {
                    if (! s.waitForDialog ("Varnex Zorna"))
                        return;

                    importhost::Session::key ("Escape");
                }

                errorShown = s.waitForDialog ("Varnex Zorna - Error");

                if (! errorShown)
                    return;

                importhost::Session::key ("Return");
                imported = s.waitForEditorAlone() && s.waitForProgram ("the program after the import", c.imported);

                if (! imported)
                    return;

                undone = s.undoFromSampleEditor() && s.waitForProgram ("the program after Ctrl+Z", c.undone);
            });

            INFO (result.describe());
            INFO (s.failure);
            CHECK (errorShown);
            CHECK (imported);
            CHECK (undone);
            CHECK (result.succeeded());
            CHECK_FALSE (result.errors.contains ("X Error"));
        }
    }
}
