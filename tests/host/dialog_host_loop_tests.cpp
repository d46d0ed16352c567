// A host embeds the editor as VST hosts do, with its own message loop and a
// timer of its own. For every kind of dialog the editor opens (a question, a
// rename, the file chooser, a pop-up menu, a progress window, the sample
// editor's edit dialogs), the host's timer keeps firing while it is open, and
// the host closes the editor under it: the dialog ends as cancelled, the bank
// stays as it was, and the host neither hangs nor crashes. One host process per
// format opens the editor again for each case, as a user reopens the plug-in's
// window.

#include "support/EditorWindowFixture.h"
#include "support/SampleEditFixture.h"
#include "support/TestHost.h"
#include "support/BankArchiveContents.h"
#include "bench/HostStateFormat.h"
#include "widgets/combos/SelectorComponent.h"


namespace
{
    /** Points of the host's editor: the same layout as an editor of the default
        scale here. */
    struct HostEditorPoints
    {
        juce::Point<int> quiet, menuButton, programMenuButton, sampleEditorButton;
    };

    HostEditorPoints hostEditorPoints()
    {
        guitest::EditorWindowFixture f;
        auto& editor = *f.editor;
        HostEditorPoints points;
        points.quiet = f.quietPoint();

        auto centreOf = [&editor] (juce::Component& c) { return editor.getLocalPoint (&c, c.getLocalBounds().getCentre()); };
        points.menuButton = centreOf (f.control ("mainMenuButton"));
        points.programMenuButton = centreOf (f.control<SelectorComponent> ("programSelector").getMenuButton());
        points.sampleEditorButton = centreOf (f.control ("sampleEditorButton"));
        return points;
    }

    juce::String asArgument (juce::Point<int> p)  { return juce::String (p.x) + "," + juce::String (p.y); }

    /** The bank the host starts with: program 0 named, with one zone holding a
        sample and a selection, so that the sample editor's edits have work. */
    juce::MemoryBlock makeBankState()
    {
        sampleeditfixture::OneZone bank;
        bank.processor.getProgramRecord (0)->set_name ("Host loop");
        sampleeditfixture::fillFrames (bank.zone(), 2, 44100, sampleeditfixture::ramp);
        sampleeditfixture::selectFrameFractions (bank.zone(), 4410, 8820);
        bank.zone().sanitise();

        juce::MemoryBlock state;
        bank.processor.getStateInformation (state);
        REQUIRE (state.getSize() > 0);
        return state;
    }

    /** The plug-in's archive inside a state the test host saved. */
    juce::MemoryBlock archiveOf (bool vst2, const juce::MemoryBlock& saved)
    {
        auto archive = hoststate::unwrap (saved, vst2);
        REQUIRE (archive.has_value());
        return *archive;
    }

    /** The data folder the plug-in finds in the host's HOME: a program format
        whose import runs until it is cancelled (so its progress window stays open
        until the host closes the editor) and leaves a mark when it starts, and a
        program file of that format in the recent programs of the settings. */
    juce::File prepareHome (const juce::File& home)
    {
        home.deleteRecursively();
        const auto data = home.getChildFile ("Documents/Varnex/Zorna");
        REQUIRE (data.getChildFile ("Scripts/Formats").createDirectory().wasOk());
        const auto mark = home.getChildFile ("import-started");
        const auto program = data.getChildFile ("endless.spin");
        REQUIRE (program.replaceWithText ("endless"));

        REQUIRE (data.getChildFile ("Scripts/Formats/endless.lua").replaceWithText (
            "engine:register_format({ version = 4, wildcard = '*.spin', import = function(path, first)\n"
            "  local f = io.open(" + mark.getFullPathName().quoted() + ", 'w')\n"
            "  f:close()\n"
            "  while true do end\n"
            "end })\n"));

        juce::XmlElement settings ("PROPERTIES");
        auto addValue = [&settings] (const char* name, const juce::String& value)
        {
            auto* e = settings.createNewChildElement ("VALUE");
            e->setAttribute ("name", name);
            e->setAttribute ("val", value);
        };
        addValue ("version", "67584");
        addValue ("recent_programs", program.getFullPathName());
        REQUIRE (settings.writeTo (data.getChildFile ("Settings.xml")));
        return mark;
    }
}

TEST_CASE ("A host's own loop keeps running under every kind of dialog, and it can close the editor meanwhile", "[host][dialogs][lifecycle][gui]")
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        WARN ("no display: no editor is opened");
        return;
    }

    const auto points = hostEditorPoints();
    const auto quiet = asArgument (points.quiet);
    // A free part of the sample editor's menu bar, once it is docked in the editor.
    const juce::String sampleEditorQuiet ("900,14");

    // In order: each case opens the editor anew, with what the one before left.
    const struct
    {
        const char* name;
        juce::StringArray actions;
        bool dialogOpen;   // a window of the plug-in's own shows when the host closes the editor
        bool startsImport = false;
    } cases[] = {
        { "nothing open",   { "--click", quiet }, false },
        { "question",       { "--click", quiet, "--key", "ctrl+shift+k" }, true },
        { "rename",         { "--click", quiet, "--key", "ctrl+shift+r" }, true },
        { "file chooser",   { "--click", quiet, "--key", "ctrl+shift+q" }, true },
        { "pop-up menu",    { "--click", asArgument (points.menuButton) }, true },
        // Recent Programs, its only file: an import behind its progress window. The
        // keys wait for the menu, and Return for the submenu, however late they open.
        { "progress window", { "--click", asArgument (points.programMenuButton), "--then-windows", "1",
                               "--key", "Down", "--key", "Down", "--key", "Down", "--key", "Right", "--then-windows", "2",
                               "--key", "Return" }, true, true },
        // The sample editor opens docked, and with the editor from then on; a click
        // into it gives it the keys.
        { "sample editor opened", { "--click", asArgument (points.sampleEditorButton) }, false },
        { "Resample",       { "--click", sampleEditorQuiet, "--key", "ctrl+5" }, true },
        { "Fade Out",       { "--click", sampleEditorQuiet, "--key", "ctrl+shift+4" }, true },
        // Escape closes the sample editor: the next editor opens as the first did.
        { "sample editor closed", { "--click", sampleEditorQuiet, "--key", "Escape" }, false },
    };

    const auto bank = makeBankState();

    for (const bool vst2 : { false, true })
    {
        const juce::String format (vst2 ? "VST2" : "VST3");
        INFO (format);
        const auto home = TestHost::getScratchFolder ("host-loop-" + format.toLowerCase());
        const auto importStarted = prepareHome (home);
        const auto initial = home.getChildFile ("initial.bin");
        const auto saved = home.getChildFile ("saved.bin");
        const auto wrapped = vst2 ? hoststate::wrapForVst2 (bank, 0x5a524e31, 0x10800, Zorna::numPrograms)
                                  : hoststate::wrapForVst3 (bank);
        REQUIRE (initial.replaceWithData (wrapped.getData(), wrapped.getSize()));

        juce::StringArray arguments { (vst2 ? TestHost::getVst2File() : TestHost::getVst3File()).getFullPathName(),
                                      "--load-state", initial.getFullPathName(), "--after", "1000",
                                      "--save-state", saved.getFullPathName(), "--editor" };

        for (const auto& c : cases)
        {
            if (&c != cases)
                arguments.add ("--reopen-editor");

            arguments.addArray (c.actions);

            // The host's loop is timed while the dialog shows, however long a loaded
            // machine takes to open it.
            if (c.dialogOpen)
                arguments.addArray ({ "--wait-windows", "1" });

            if (c.startsImport)
                arguments.addArray ({ "--wait-file", importStarted.getFullPathName() });
        }

        TestHost::RunOptions options;
        options.environment.set ("HOME", home.getFullPathName());
        options.environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
        // A dialog that held the host's loop would hold it until the process is ended.
        options.timeoutMs = 120000;

        const auto result = TestHost::run (arguments, options);
        INFO (result.describe());
        // No crash, no hang, a clean exit.
        REQUIRE (result.succeeded());

        const auto timer = result.linesStartingWith ("host timer: ");
        const auto windows = result.linesStartingWith ("editor: windows=");
        const auto closed = result.linesStartingWith ("editor: closed");
        REQUIRE (timer.size() == (int) std::size (cases));
        REQUIRE (windows.size() == (int) std::size (cases));
        REQUIRE (closed.size() == (int) std::size (cases));

        for (int i = 0; i < (int) std::size (cases); ++i)
        {
            INFO (cases[i].name);
            // The host's timer went on firing while the dialog showed (the host runs
            // its loop until 10 ticks, however slowly a loaded machine gives them); a
            // held loop gives none.
            CHECK (TestHost::getField (timer[i], "ticks").getIntValue() >= 10);
            // The dialog was still open after those ticks, when the host closed the editor.
            const auto shown = windows[i].fromFirstOccurrenceOf ("=", false, false).getIntValue();

            if (cases[i].dialogOpen)
                CHECK (shown >= 1);   // a menu on its way out may still show beside it
            else
                CHECK (shown == 0);

            // Closing the editor ended its dialog at once.
            CHECK (TestHost::getField (closed[i], "windows") == "0");
        }

        // The import ran behind its window; closing the editor cancelled it.
        CHECK (importStarted.existsAsFile());

        // Nothing any of the dialogs would have changed reached the bank.
        juce::MemoryBlock after;
        REQUIRE (saved.loadFileAsData (after));
        bankcontents::checkSameBank (archiveOf (vst2, after), bank);
    }
}
