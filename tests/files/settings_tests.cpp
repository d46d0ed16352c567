/*
 * Checks how the processor's options are loaded, corrected, changed, logged and saved, working on
 * the real Settings.xml in the data folder. The usual path is to seed that file, construct a
 * Zorna, which reads it, let the Zorna go out of scope so that it saves, and then parse the XML or
 * construct a second Zorna to see what lasted. One case drives PluginSettings directly in its own
 * temporary folder. The settings file, the activity log and the process-wide log flag are shared
 * between cases, so they cannot run side by side, and a case has to seed its own starting state.
 */
#include <catch2/catch.hpp>

#include "engine/log/ActivityLog.h"
#include "processor/Zorna.h"
#include "files/PropertiesXml.h"
#include "support/ChildProcessCase.h"

#include <clocale>

namespace
{
    juce::File settingsFile()
    {
        return getZornaDataFolder().getChildFile ("Settings.xml");
    }

    /** Replaces Settings.xml with exactly these keys (none: no file at all). */
    void seedSettings (const juce::StringPairArray& values)
    {
        // Deleting first makes the empty set mean a first run, and keeps old keys from surviving
        // into a seeded file.
        settingsFile().deleteFile();

        if (values.size() == 0)
            return;

        juce::XmlElement root ("PROPERTIES");

        for (const auto& key : values.getAllKeys())
        {
            // The root element owns the new child, so nothing is deleted here.
            auto* value = root.createNewChildElement ("VALUE");
            value->setAttribute ("name", key);
            value->setAttribute ("val", values[key]);
        }

        // On a fresh machine the data folder may not exist yet, and writing the file needs it.
        // Creating a folder that is already there also counts as success.
        REQUIRE (settingsFile().getParentDirectory().createDirectory().wasOk());
        REQUIRE (root.writeTo (settingsFile()));
    }

    // Parses the file from disk on every call, so a test sees what was really written and not what
    // a live processor holds in memory. The result is null when the file is absent or is not valid
    // XML.
    std::unique_ptr<juce::XmlElement> storedSettings()
    {
        return juce::parseXML (settingsFile());
    }

    // Tells an absent key from an empty one: a key stored with an empty value gives "", while no
    // such key, or no readable file, gives "<missing>".
    juce::String storedValue (const juce::String& key)
    {
        if (auto xml = storedSettings())
            for (auto* e : xml->getChildIterator())
                if (e->getStringAttribute ("name") == key)
                    return e->getStringAttribute ("val");

        return "<missing>";
    }

    juce::StringArray logLinesWhile (const std::function<void()>& action)
    {
        // Only the option setters' lines: other parts of the processor log too.
        auto log = getLogFile();
        // Flushing before the log is emptied keeps lines from earlier work out of the result. The
        // second flush, after the action, brings the action's own lines into the file before it is
        // read.
        flushActivityLog();
        REQUIRE (log.replaceWithText (""));
        action();
        flushActivityLog();
        juce::StringArray all, lines;
        all.addLines (log.loadFileAsString());

        for (const auto& line : all)
            if (line.startsWith ("Zorna> Plugin: Setting "))
                lines.add (line);

        return lines;
    }

    /** Restores the process-wide log flag as it was when the test started. */
    struct LogFlagKeeper
    {
        // The flag is read when the keeper is constructed, so the keeper has to be declared before
        // any processor or call that changes the flag. Being declared first, it is also destroyed
        // last, after the processor is gone.
        bool saved = isLoggingEnabled();
        ~LogFlagKeeper() { setLoggingEnabled (saved); }
    };
}

TEST_CASE ("A first run creates Settings.xml with the interpolation and the version", "[files]")
{
    LogFlagKeeper keeper;
    seedSettings ({});

    {
        Zorna processor;
        REQUIRE (settingsFile().existsAsFile());
        // Read while the processor is still alive, so the key must already be on disk by the end
        // of construction and not just after the final save.
        CHECK (storedValue ("interpolation") == "0");
        CHECK (storedValue ("version") == "67584");
        CHECK (processor.getInterpolation() == 0);
        CHECK (processor.getOversample() == 1);
        CHECK (processor.getGuiTheme() == "Default");
        CHECK (processor.getGuiScale() == 1.0f);
        CHECK (processor.isUndoEnabled());
        CHECK (processor.isPrelistenEnabled());
        CHECK (processor.getPrelistenGain() == 0.5f);
        CHECK (processor.getSaveSamplesPlugin());
        CHECK (processor.getSaveSamplesPreset());
        CHECK (processor.getEditorListboxWidth() == 400);
        CHECK_FALSE (processor.isLogging());
        CHECK_FALSE (isLoggingEnabled());
    }

    // Comparing with "" and not "<missing>" proves that both list keys are written even when the
    // lists hold nothing.
    CHECK (storedValue ("recent_programs") == "");
    CHECK (storedValue ("bank_locations") == "");
}

TEST_CASE ("Stored settings load by their rules", "[files]")
{
    LogFlagKeeper keeper;
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("recent", "", false);
    REQUIRE (folder.createDirectory().wasOk());

    juce::StringArray lines;

    for (int i = 0; i < 13; ++i)
    {
        auto file = folder.getChildFile ("p" + juce::String (i) + ".mqr");

        // Leaves p1, p5 and p9 without a file on disk, so the list mixes existing and vanished
        // programs.
        if (i % 4 != 1)
            REQUIRE (file.create().wasOk());

        lines.add (file.getFullPathName());
    }

    // An empty line and a relative path go in among the first ten entries. The order becomes p0,
    // p1, empty, relative, p2, p3 and so on, which pushes p8 to index 10.
    lines.insert (2, "");
    lines.insert (3, "relative/path.mqr");

    seedSettings ({});
    juce::StringPairArray values;
    // Most of these values break a rule: oversample 3 becomes 4, scale 3.5 is cut to 2.0, and the
    // empty theme, interpolation 7 and gain "nan" fall back to their defaults. The list box width
    // and the undo flag are valid and load as given.
    values.set ("oversample", "3");
    values.set ("gui_scale", "3.5");
    values.set ("gui_theme", "");
    values.set ("interpolation", "7");
    values.set ("prelisten_gain", "nan");
    values.set ("editor_listbox_width", "123");
    values.set ("undo_enabled", "0");
    values.set ("recent_programs", lines.joinIntoString ("\n"));
    seedSettings (values);

    {
        Zorna processor;
        CHECK (processor.getOversample() == 4);
        CHECK (processor.getGuiScale() == 2.0f);
        CHECK (processor.getGuiTheme() == "Default");
        CHECK (processor.getInterpolation() == 0);
        CHECK (processor.getPrelistenGain() == 0.5f);
        CHECK (processor.getEditorListboxWidth() == 123);
        CHECK_FALSE (processor.isUndoEnabled());
        // The corrected mode is already in the file while the processor lives, so the invalid 7
        // does not wait for the final save to be replaced.
        CHECK (storedValue ("interpolation") == "0");

        // The first ten lines, then only the files that exist.
        auto& recent = processor.getRecentPrograms();
        juce::StringArray expected;

        // The limit of ten applies before the filter, so skipped lines still use up places.
        // Indexes 0 to 9 hold p0 to p7 plus the two bad lines; without p1 and p5 that leaves p0,
        // p2, p3, p4, p6 and p7, and p8 is not pulled in to fill the gap.
        for (int i = 0; i < 10; ++i)
            if (lines[i].isNotEmpty() && juce::File::isAbsolutePath (lines[i]) && juce::File (lines[i]).exists())
                expected.add (lines[i]);

        CHECK (recent.getNumFiles() == expected.size());

        for (int i = 0; i < recent.getNumFiles(); ++i)
            CHECK (recent.getFile (i).getFullPathName() == expected[i]);

        // Deleted after loading and before the processor is destroyed, so the entry is still in
        // the loaded list and only the filtering at save time can drop it.
        folder.getChildFile ("p0.mqr").deleteFile();
    }

    // The last save drops what no longer exists.
    CHECK_FALSE (storedValue ("recent_programs").contains ("p0.mqr"));
    // Guards against passing merely because the whole list was lost.
    CHECK (storedValue ("recent_programs").contains ("p2.mqr"));

    folder.deleteRecursively();
    seedSettings ({});
}

TEST_CASE ("Option changes persist from one instance to the next", "[files]")
{
    LogFlagKeeper keeper;
    seedSettings ({});
    auto bankFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("banks", "", false);
    REQUIRE (bankFolder.createDirectory().wasOk());
    // Two bank files whose extensions differ in case, and one text file that the scan has to
    // ignore.
    REQUIRE (bankFolder.getChildFile ("b.mqk").create().wasOk());
    REQUIRE (bankFolder.getChildFile ("a.MQK").create().wasOk());
    REQUIRE (bankFolder.getChildFile ("c.txt").create().wasOk());

    {
        Zorna processor;
        // Where the first-run case shows a default, the value set here differs from it, so an
        // option that failed to persist would show up as its default in the later instance.
        processor.setInterpolation (1);
        processor.setOversample (2);
        processor.setMaxQualityOffline (true);
        processor.setGlobalEditMode (true);
        processor.setMorphEditMode (true);
        processor.setSelectZoneByMidi (true);
        processor.setMidiThru (true);
        processor.setGuiTheme ("Night");
        processor.setEditorInWindow (true);
        processor.setGuiScale (1.25f);
        processor.setEditorWindowState ("10 20 30 40");
        processor.setEditorListboxWidth (321);
        processor.setEditorSnapZero (true);
        processor.setUndoEnabled (false);
        processor.setPrelistenEnabled (false);
        processor.setPrelistenGain (0.25f);
        processor.setSaveSamplesPlugin (false);
        processor.setSaveSamplesPreset (false);
        processor.setEditorOpened (true);
        // Stored as on, so that the next instance writes its scanning lines to the log.
        processor.setLogging (true);
        processor.getRecentBanks().addFile (bankFolder.getChildFile ("b.mqk"));
        processor.getBankLocations().addFile (bankFolder);
    }

    // The next instance logs each bank it finds as a sentence of the log.
    auto log = getLogFile();
    // Clears out what the first instance logged, so that the lines counted below come from the
    // scanning instance alone.
    flushActivityLog();
    REQUIRE (log.replaceWithText (""));
    { Zorna scanning; }
    flushActivityLog();
    juce::StringArray scanned;
    scanned.addLines (log.loadFileAsString());
    scanned.removeEmptyStrings();

    // Walks backwards because removing an entry shifts the ones after it, and a forward loop would
    // skip the next line.
    for (int i = scanned.size(); --i >= 0;)
        if (! scanned[i].startsWith ("Zorna> Plugin: Scanning banks... "))
            scanned.remove (i);

    // Two lines for three files: the text file is ignored, and b.mqk is not scanned twice although
    // it is also a recent bank.
    CHECK (scanned.size() == 2);
    CHECK (scanned.contains ("Zorna> Plugin: Scanning banks... " + bankFolder.getChildFile ("a.MQK").getFullPathName() + "..."));
    CHECK (scanned.contains ("Zorna> Plugin: Scanning banks... " + bankFolder.getChildFile ("b.mqk").getFullPathName() + "..."));

    // The opened flag was set to true above but belongs to one instance only, so no key is written
    // and the next instance starts with false.
    CHECK (storedValue ("editor_opened") == "<missing>");

    {
        Zorna processor;
        CHECK (processor.getInterpolation() == 1);
        CHECK (processor.getOversample() == 2);
        CHECK (processor.isMaxQualityOffline());
        CHECK (processor.isGlobalEditMode());
        CHECK (processor.isMorphEditMode());
        CHECK (processor.isSelectZoneByMidi());
        CHECK (processor.isMidiThru());
        CHECK (processor.getGuiTheme() == "Night");
        CHECK (processor.getGuiScale() == 1.25f);
        CHECK (processor.getEditorWindowState() == "10 20 30 40");
        CHECK (processor.getEditorListboxWidth() == 321);
        CHECK (processor.isEditorSnapZero());
        CHECK (processor.isEditorInWindow());
        CHECK_FALSE (processor.isUndoEnabled());
        CHECK_FALSE (processor.isPrelistenEnabled());
        CHECK (processor.getPrelistenGain() == 0.25f);
        CHECK_FALSE (processor.getSaveSamplesPlugin());
        CHECK_FALSE (processor.getSaveSamplesPreset());
        CHECK_FALSE (processor.isEditorOpened());
        CHECK (processor.getRecentBanks().getFile (0) == bankFolder.getChildFile ("b.mqk"));

        // The bank files of the further bank folders, in any case, once each.
        const auto& banks = processor.getBankFiles();
        // Stops the case here if the count is wrong, since the checks below rely on a filled list.
        REQUIRE (banks.size() == 2);
        CHECK (banks.contains (bankFolder.getChildFile ("a.MQK")));
        // Compares with the list's own first entry, so the test does not depend on the order in
        // which the scan finds the files.
        CHECK (processor.getCurrentBankFile() == banks.getFirst().getFullPathName());
    }

    bankFolder.deleteRecursively();
    seedSettings ({});
}

TEST_CASE ("Setters follow their value rules and log their changes", "[files]")
{
    LogFlagKeeper keeper;
    juce::StringPairArray values;
    // Logging has to be on from the start, or the sections below would find no lines to compare.
    values.set ("logging", "1");
    seedSettings (values);

    // Catch2 runs the case from the top for each section, so every section gets freshly seeded
    // settings and a new processor, and changes in one do not reach another.
    Zorna processor;
    CHECK (processor.isLogging());

    SECTION ("oversample")
    {
        const auto lines = logLinesWhile ([&]
        {
            // Four calls give three lines: the repeated 2 changes nothing and stays silent, 5 is
            // brought down to 4, and 0 is raised to 1.
            processor.setOversample (2);
            processor.setOversample (2);
            processor.setOversample (5);
            processor.setOversample (0);
        });
        CHECK (lines == juce::StringArray { "Zorna> Plugin: Setting oversample factor to 2x...",
                                            "Zorna> Plugin: Setting oversample factor to 4x...",
                                            "Zorna> Plugin: Setting oversample factor to 1x..." });
    }

    SECTION ("gui scale clears the docked editor's window state first")
    {
        processor.setEditorWindowState ("1 2 3 4");
        // The requested 0.5 is raised to the lower limit of 0.6, and the log shows the corrected
        // value. The order of the two lines proves that the window state is cleared before the
        // scale changes.
        const auto lines = logLinesWhile ([&] { processor.setGuiScale (0.5f); });
        CHECK (processor.getGuiScale() == 0.6f);
        CHECK (processor.getEditorWindowState().isEmpty());
        CHECK (lines == juce::StringArray { "Zorna> Plugin: Setting sample editor window state...",
                                            "Zorna> Plugin: Setting gui scale factor to 0.6x..." });
        processor.setGuiScale (1.0f);
    }

    SECTION ("logging logs only when switched on")
    {
        auto lines = logLinesWhile ([&] { processor.setLogging (false); });
        CHECK (lines.isEmpty());
        // Asks the open settings object, so the new value must be there right after the setter
        // without waiting for a save.
        CHECK (processor.getSettingsFile()->getValue ("logging") == "0");

        lines = logLinesWhile ([&] { processor.setLogging (true); });
        CHECK (lines == juce::StringArray { "Zorna> Plugin: Setting logging to file On..." });
    }

    SECTION ("every setter's line")
    {
        const auto lines = logLinesWhile ([&]
        {
            processor.setInterpolation (2);
            // An unknown mode falls back to Normal, so 9 still counts as a change from 2 and is
            // logged.
            processor.setInterpolation (9);
            processor.setGlobalEditMode (true);
            processor.setMorphEditMode (true);
            processor.setSelectZoneByMidi (true);
            processor.setMidiThru (true);
            processor.setMaxQualityOffline (true);
            // The slashes are removed from the name, which keeps a theme name from acting as a
            // path: "../Themes/Evil" becomes "..ThemesEvil".
            processor.setGuiTheme ("../Themes/Evil");
            processor.setEditorOpened (true);
            processor.setEditorInWindow (true);
            // This setter writes no line, which is why the seventeen calls here are matched by
            // sixteen expected lines.
            processor.setEditorListboxWidth (99);
            processor.setEditorSnapZero (true);
            processor.setUndoEnabled (false);
            processor.setPrelistenEnabled (false);
            processor.setPrelistenGain (0.8f);
            processor.setSaveSamplesPlugin (false);
            processor.setSaveSamplesPreset (false);
        });

        CHECK (lines == juce::StringArray {
            "Zorna> Plugin: Setting interpolation mode to Extreme...",
            "Zorna> Plugin: Setting interpolation mode to Normal...",
            "Zorna> Plugin: Setting global edit mode On...",
            "Zorna> Plugin: Setting morph edit mode On...",
            "Zorna> Plugin: Setting select zone by midi note On...",
            "Zorna> Plugin: Setting midi thru On...",
            "Zorna> Plugin: Setting max quality when rendering offline to On...",
            "Zorna> Plugin: Setting gui theme to '..ThemesEvil'...",
            "Zorna> Plugin: Setting sample editor was opened flag On...",
            "Zorna> Plugin: Setting sample editor open in external window On...",
            "Zorna> Plugin: Setting sample editor snap to zero crossing On...",
            "Zorna> Plugin: Setting undo enabled Off...",
            "Zorna> Plugin: Setting prelisten enabled Off...",
            "Zorna> Plugin: Setting prelisten gain to 0.8...",
            "Zorna> Plugin: Setting save samples with chunk option Off...",
            "Zorna> Plugin: Setting save samples with preset option Off...",
        });
    }

    SECTION ("switching undo off clears the history")
    {
        // The smallest action that succeeds, so that the undo manager keeps it in its history.
        struct Nothing final : public juce::UndoableAction
        {
            bool perform() override { return true; }
            bool undo() override    { return true; }
        };

        // The undo manager takes ownership of the action, so the test does not delete it.
        processor.getUndoManager().perform (new Nothing(), "something");
        CHECK (processor.canUndo());
        processor.setUndoEnabled (false);
        CHECK_FALSE (processor.canUndo());
        // Switching undo back on starts with an empty history; the cleared action does not return.
        processor.setUndoEnabled (true);
        CHECK_FALSE (processor.canUndo());
    }

    SECTION ("the performance page's view values")
    {
        processor.setLowerSectionIndex (2);
        // An index of 3 is out of range and leaves the getter at 2.
        processor.setLowerSectionIndex (3);
        CHECK (processor.getLowerSectionIndex() == 2);
        processor.setEffectsPageFlag (1);
        CHECK (processor.isEffectsPageShown());
        // The flag is not read as plain non-zero: 1 shows the page, while 2 hides it again.
        processor.setEffectsPageFlag (2);
        CHECK_FALSE (processor.isEffectsPageShown());
    }

    // Turned off while the processor can still store it, so the file this case leaves behind does
    // not start a later processor with logging on.
    processor.setLogging (false);
}

TEST_CASE ("Settings reals are stored and read the same under a decimal-comma locale", "[files]")
{
    LogFlagKeeper keeper;
    seedSettings ({});
    // Copied into a string because the pointer belongs to the C library, and the next setlocale
    // call may overwrite what it points to.
    const std::string previous = std::setlocale (LC_ALL, nullptr);

    // A failed call leaves the locale as it was, so the case still runs as a plain round trip and
    // only warns.
    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
        WARN ("de_DE.UTF-8 is not installed: the locale only changes nothing here");

    {
        Zorna processor;
        // Both values have a fraction that is exact in binary, so they can be compared with ==. A
        // reader that stopped at the decimal sign would turn 1.75 into 1 and be caught.
        processor.setGuiScale (1.75f);
        processor.setPrelistenGain (0.125f);
    }

    CHECK_FALSE (storedValue ("gui_scale").containsChar (','));

    {
        Zorna processor;
        // Read back with the comma locale still active, so parsing is tested as well as writing.
        CHECK (processor.getGuiScale() == 1.75f);
        CHECK (processor.getPrelistenGain() == 0.125f);
        processor.setGuiScale (1.0f);
    }

    std::setlocale (LC_ALL, previous.c_str());
    seedSettings ({});
}

TEST_CASE ("The settings store writes a changed option's key at once and tells its owner what changed", "[files]")
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("plugin_settings_store");
    // The folder name is fixed, so leftovers of an interrupted run have to go before the defaults
    // are checked.
    folder.deleteRecursively();
    REQUIRE (folder.createDirectory());

    PluginSettings settings;
    // A starting value that differs from the expected 0, so a callback that was never called
    // cannot pass unnoticed.
    int interpolationAsked = -2;
    settings.load (folder, [] { return juce::Array<juce::File>(); }, nullptr, [&] (int q) { interpolationAsked = q; });
    REQUIRE (settings.getFile() != nullptr);
    CHECK (interpolationAsked == 0);
    CHECK (settings.isUndoEnabled());
    CHECK (settings.getOversample() == 1);

    // A setter returns whether the stored value changed, judged after correction: 3 is stored as
    // 4, so asking for 4 next reports no change.
    CHECK (settings.setOversample (3));
    CHECK (settings.getOversample() == 4);
    CHECK_FALSE (settings.setOversample (4));
    CHECK (settings.getFile()->getIntValue ("oversample") == 4);

    CHECK (settings.setGlobalEditMode (true));
    CHECK_FALSE (settings.setGlobalEditMode (true));
    CHECK (settings.getFile()->getBoolValue ("global_edit_mode"));

    CHECK (settings.setGuiScale (0.5f));
    CHECK (settings.getGuiScale() == 0.6f);

    // Reports a change like the others, yet the value stays in memory and gets no key in the file.
    CHECK (settings.setEditorOpened (true));
    CHECK_FALSE (settings.getFile()->containsKey ("editor_opened"));

    // Saving also lets go of the settings object, so checks through getFile have to come before
    // this call, and the one below reads the file from disk.
    settings.save();
    CHECK (settings.getFile() == nullptr);
    CHECK (folder.getChildFile ("Settings.xml").loadFileAsString().contains ("global_edit_mode"));
    folder.deleteRecursively();
}

TEST_CASE ("A damaged or oversized Settings.xml never reaches the parser: it is moved aside and the defaults hold", "[files]")
{
    // Without the check the first case never returns from the processor's constructor.
    if (childcase::ranInChild())
        return;

    LogFlagKeeper keeper;
    // A valid value that is not the default. If a refused file were read after all, the scale
    // would come out as 1.5 and not 1.0.
    const juce::String scale ("<VALUE name=\"gui_scale\" val=\"1.5\"/>");
    juce::MemoryOutputStream keys;
    keys << "<PROPERTIES>" << scale;

    // Starts at 1 because the scale element above is already the first, so the text ends up with
    // exactly maxValues elements.
    for (int i = 1; i < propertiesxml::maxValues; ++i)
        keys << "<VALUE name=\"k" << i << "\" val=\"1\"/>";

    // Left without its closing tag so it can serve twice: with one more element it is just over
    // the limit, and closed as it is it sits exactly on it.
    const auto manyKeys = keys.toString();

    // Each text is paired with the reason expected in the log, so a file refused on other grounds
    // also fails the test. The last one repeats a 35-character element 100000 times, about 3.5
    // million characters, and must be refused for its size.
    const std::pair<juce::String, const char*> cases[] = {
        { "<PROPERTIES><?x?>b</PROPERTIES>",                                                             "processing instruction" },
        { "<PROPERTIES>" + scale + juce::String::repeatedString ("<a>", 100000)
              + juce::String::repeatedString ("</a>", 100000) + "</PROPERTIES>",                         "elements nested too deeply" },
        { manyKeys + "<VALUE name=\"one_too_many\" val=\"1\"/></PROPERTIES>",                            "too many elements" },
        { "<PROPERTIES>" + juce::String::repeatedString (scale, 100000) + "</PROPERTIES>",                "file too large" },
    };

    const auto aside = settingsFile().getSiblingFile ("Settings.xml.damaged");
    REQUIRE (settingsFile().getParentDirectory().createDirectory().wasOk());

    for (const auto& [text, reason] : cases)
    {
        INFO (reason);
        // Removes the file moved aside in the previous round, so the comparison below can only
        // match this round's text.
        aside.deleteFile();
        REQUIRE (settingsFile().replaceWithText (text));
        auto log = getLogFile();
        REQUIRE (log.replaceWithText (""));
        // Set through the process-wide flag because a refused file cannot supply a logging key,
        // and the refusal is logged while the processor is being constructed.
        setLoggingEnabled (true);

        {
            Zorna processor;
            CHECK (processor.getGuiScale() == 1.0f);
            CHECK (processor.getGuiTheme() == "Default");
        }

        flushActivityLog();
        CHECK (log.loadFileAsString().contains ("Zorna> Plugin: Settings file " + settingsFile().getFullPathName()
                                                + " refused: " + reason + ", moved to " + aside.getFullPathName() + "...\r\n"));

        // The user's file is kept as it was; a sound one takes its place.
        CHECK (aside.loadFileAsString() == text);
        CHECK (storedValue ("version") == "67584");
    }

    // At the limit the file is read as before.
    REQUIRE (settingsFile().replaceWithText (manyKeys + "</PROPERTIES>"));
    // Without this, the file left by the last refused case would make the final check fail even
    // though nothing was moved.
    aside.deleteFile();

    {
        Zorna processor;
        // The stored 1.5 shows that the file was really read, not just left in place while the
        // defaults applied.
        CHECK (processor.getGuiScale() == 1.5f);
    }

    CHECK_FALSE (aside.exists());
}
