// The editor's menus: the options menu with its settings, scaling and themes, the
// program and zone lists and file menus with their recent files, and the page's
// buttons, selectors and combo boxes that open them, shown on the display and
// answered through the modal component manager.

#include "support/BackgroundWorkFixture.h"
#include "support/EditorWindowFixture.h"
#include "support/MenuDriver.h"
#include "support/HandOnWindow.h"
#include "editor/commands/EditorCommandIds.h"
#include "editor/menus/OptionsMenu.h"
#include "editor/menus/ProgramZoneMenus.h"
#include "widgets/lookandfeel/ThemeColours.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

using namespace guitest;

namespace
{
    // The result refers to the submenu itself, not a copy, so it holds only while the menu it came
    // from does. Tests that keep the reference first store the built menu in a variable; the
    // others use it up within the same expression.
    const juce::PopupMenu& subMenu (const juce::PopupMenu& menu, const juce::String& text)
    {
        const auto entries = entriesOf (menu);
        const auto* e = findEntry (entries, text);
        REQUIRE (e != nullptr);
        REQUIRE (e->subMenu != nullptr);
        return *e->subMenu;
    }

    // Returns a copy, because the entry that was found lives in the local list and goes with it.
    MenuEntry entry (const juce::PopupMenu& menu, const juce::String& text)
    {
        const auto entries = entriesOf (menu);
        const auto* e = findEntry (entries, text);
        // Stands before the REQUIRE so that a failure names the item that was looked for.
        INFO (text);
        REQUIRE (e != nullptr);
        return *e;
    }

    /** A view that counts the full refreshes it is told about. */
    struct RefreshCounter : Zorna::Listener
    {
        void globalParameterChanged (int, float) override     {}
        // Counts every call whatever its arguments, so a test can tell no refresh from exactly
        // one.
        void programOrZoneChanged (int, int, bool) override  { ++count; }
        int count = 0;
    };

    // Writes a mono 16 bit WAV of 441 silent samples, which is 10 ms at 44100 Hz: enough to load
    // as a zone. The file is complete once the function has returned, because the writer finishes
    // it when it is destroyed.
    juce::File writeSample (const juce::File& file)
    {
        juce::AudioBuffer<float> buffer (1, 441);
        // A new AudioBuffer does not zero its samples, so without this the file would hold
        // whatever was in memory.
        buffer.clear();
        juce::WavAudioFormat wav;
        // FileOutputStream appends to a file that exists, so an old one has to go first or the new
        // WAV would end up behind it.
        file.deleteFile();
        // The writer takes over the stream and deletes it together with itself, which is why
        // nothing else here frees the stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        REQUIRE (writer != nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return file;
    }
}

TEST_CASE ("The options menu: its layout, and ticks and enabling read from the settings", "[editor][menus][options]")
{
    EditorWindowFixture f;
    auto& p = *f.processor;

    const auto main = OptionsMenu (*f.editor).build();
    // In these lists " >" marks an item with a submenu, "---" a separator and "[...]" a section
    // heading. The marks belong to the listing only: subMenu and entry look items up by their
    // plain text.
    CHECK (textsOf (main) == juce::StringArray { "Engine Quality... >", "---", "Options... >", "---", "Interface... >", "---",
                                                 "Check Updates...", "About Zorna..." });
    // These two items carry the ids of application commands, so the menu and the command manager
    // must agree on them.
    CHECK (entry (main, "Check Updates...").commandId == editorcommands::checkUpdates);
    CHECK (entry (main, "About Zorna...").commandId == editorcommands::about);

    CHECK (textsOf (subMenu (main, "Options...")) == juce::StringArray {
        "Panic", "---", "[Parameters]", "Global Edit", "Morph Edit", "---", "[MIDI]", "Change Zone by MIDI Note",
        "Enable MIDI Thru", "---", "[Prelisten]", "Enable prelisten in file browser", "---", "[Save samples]",
        "Save samples in plugin state", "Save samples in preset data", "---", "[Logging]", "Enable activity log to file" });

    // Extreme interpolation runs without oversampling.
    const struct { int interpolation, oversample; bool oversamplingEnabled; const char* ticked; bool extremeEnabled; } cases[] = {
        { 2, 4, false, "No Oversample", true },
        { 0, 2, true, "Oversample 2x", false },
        { 1, 1, true, "No Oversample", true },
        { 0, 4, true, "Oversample 4x", false },
    };

    // The two settings exclude each other in the menu. With interpolation 2 the oversampling items
    // are disabled and "No Oversample" is ticked, although 4 was set; with oversampling 2 or 4 the
    // Extreme item is disabled. Only the case { 1, 1 } leaves both sides enabled.
    for (const auto& c : cases)
    {
        INFO (c.interpolation << " " << c.oversample);
        // Goes back to 0 first, so that the 2 of an earlier case is not in force while this case's
        // oversampling is set. The case's own interpolation comes last for the same reason.
        p.setInterpolation (0);
        p.setOversample (c.oversample);
        p.setInterpolation (c.interpolation);
        const auto built = OptionsMenu (*f.editor).build();
        const auto& quality = subMenu (built, "Engine Quality...");

        for (const char* text : { "No Oversample", "Oversample 2x", "Oversample 4x" })
        {
            CHECK (entry (quality, text).enabled == c.oversamplingEnabled);
            // The juce::String makes this a comparison of text; two plain char pointers would be
            // compared by address. Checking all three items also proves that only one of them is
            // ticked.
            CHECK (entry (quality, text).ticked == (juce::String (text) == c.ticked));
        }

        CHECK (entry (quality, "Extreme (Mastering)").enabled == c.extremeEnabled);
        CHECK (entry (quality, "Extreme (Mastering)").ticked == (c.interpolation == 2));
    }
}

TEST_CASE ("Options chosen in the shown menu change their settings at once, and they persist", "[editor][menus][options]")
{
    EditorWindowFixture f;
    auto& p = *f.processor;

    // Pairs each menu id with the getter that shows its effect. The checks compare with the value
    // found at the start, so the table assumes nothing about the defaults.
    const struct { int id; std::function<bool (Zorna&)> get; } toggles[] = {
        { OptionsMenu::globalEdit,           [] (Zorna& z) { return z.isGlobalEditMode(); } },
        { OptionsMenu::morphEdit,            [] (Zorna& z) { return z.isMorphEditMode(); } },
        { OptionsMenu::changeZoneByMidiNote, [] (Zorna& z) { return z.isSelectZoneByMidi(); } },
        { OptionsMenu::midiThru,             [] (Zorna& z) { return z.isMidiThru(); } },
        { OptionsMenu::prelisten,            [] (Zorna& z) { return z.isPrelistenEnabled(); } },
        { OptionsMenu::saveSamplesPlugin,    [] (Zorna& z) { return z.getSaveSamplesPlugin(); } },
        { OptionsMenu::saveSamplesPreset,    [] (Zorna& z) { return z.getSaveSamplesPreset(); } },
        { OptionsMenu::logging,              [] (Zorna& z) { return z.isLogging(); } },
        { OptionsMenu::sampleEditorInWindow, [] (Zorna& z) { return z.isEditorInWindow(); } },
    };

    // Filled in the order of the toggles, so that the same index finds a setting's starting value
    // again after the restart below.
    std::vector<bool> before;
    ModalDriver driver;

    for (const auto& t : toggles)
    {
        before.push_back (t.get (p));
        // The answer is queued before the menu opens, and runUntilAnswered then waits until it has
        // been given. Reading the setting any earlier could still show the old value.
        driver.dismissWith (t.id);
        f.editor->showOptionsMenu (&f.control ("mainMenuButton"));
        REQUIRE (driver.runUntilAnswered());
        CHECK (t.get (p) != before.back());
    }

    driver.dismissWith (OptionsMenu::oversample4x);
    f.editor->showOptionsMenu();
    REQUIRE (driver.runUntilAnswered());
    CHECK (p.getOversample() == 4);
    driver.dismissWith (OptionsMenu::interpolationHigh);
    f.editor->showOptionsMenu();
    REQUIRE (driver.runUntilAnswered());
    CHECK (p.getInterpolation() == 1);

    // A dismissed menu changes nothing.
    driver.dismissWith (0);
    // JUCE reports 0 when a menu closes without a choice, which is why no item may use that id.
    // The interpolation must still be the 1 chosen just before.
    f.editor->showOptionsMenu();
    REQUIRE (driver.runUntilAnswered());
    CHECK (p.getInterpolation() == 1);

    // The next run of the plug-in reads them back.
    f.closeEditor();
    // The old processor is destroyed before the new one is made. With the assignment alone the new
    // one would be constructed, and read its settings, while the old one still existed.
    f.processor.reset();
    f.processor = std::make_unique<Zorna>();

    for (size_t i = 0; i < std::size (toggles); ++i)
    {
        INFO (toggles[i].id);
        // Each option was toggled once, so a stored setting still differs from its starting value,
        // while one that fell back to it fails here.
        CHECK (toggles[i].get (*f.processor) != before[i]);
    }

    CHECK (f.processor->getOversample() == 4);
    CHECK (f.processor->getInterpolation() == 1);
}

TEST_CASE ("Scaling items resize the window and give its scale, only an exact scale is ticked", "[editor][menus][options]")
{
    EditorWindowFixture f;
    // Each size is 1330 x 660 times the scale: 1330 * 1.5 = 1995 and 660 * 1.5 = 990. The order
    // goes up and down, so that a scale applied on top of the one before it would give a wrong
    // size.
    const struct { int id; int width, height; float scale; } cases[] = {
        { OptionsMenu::scaling150, 1995, 990, 1.5f }, { OptionsMenu::scaling60, 798, 396, 0.6f },
        { OptionsMenu::scaling200, 2660, 1320, 2.0f }, { OptionsMenu::scaling80, 1064, 528, 0.8f },
        { OptionsMenu::scaling100, 1330, 660, 1.0f },
    };
    ModalDriver driver;

    for (const auto& c : cases)
    {
        INFO (c.id);
        driver.dismissWith (c.id);
        f.editor->showOptionsMenu();
        REQUIRE (driver.runUntilAnswered());
        CHECK (f.editor->getWidth() == c.width);
        CHECK (f.editor->getHeight() == c.height);
        CHECK (f.processor->getGuiScale() == c.scale);

        const auto built = OptionsMenu (*f.editor).build();
        const auto& interface = subMenu (built, "Interface...");
        // Goes through every scale the menu offers, so the other four must be unticked. Rounding
        // gives the whole number in the item's text: 0.6f * 100 becomes 60, hence "60% scaling".
        for (int i = 0; i < 5; ++i)
            CHECK (entry (interface, juce::String (juce::roundToInt (OptionsMenu::scales[i] * 100)) + "% scaling").ticked
                   == (OptionsMenu::scales[i] == c.scale));
    }

    {
        // A size of the user's own that is none of the menu's: the host's window
        // dragged by their hand.
        DesktopWindow window (*f.editor);
        REQUIRE (EditorWindowFixture::pumpUntil ([&] { return f.editor->hasBeenPainted(); }));
        // Declared after the window, so it lets go before the window is destroyed at the end of
        // this block. The resize has to happen in between, while the hand is held.
        const HandOnWindow hand (*f.editor);
        REQUIRE (hand.isHeld());
        // About 0.9 of 1330 x 660, which lies between the 80% and 100% items and matches neither.
        f.editor->setSize (1200, 595);
    }

    // The submenu also holds themes and the sample editor item, which may rightly be ticked, so
    // only the scaling items are looked at.
    for (const auto& e : entriesOf (subMenu (OptionsMenu (*f.editor).build(), "Interface...")))
        if (e.text.endsWith ("% scaling"))
            CHECK_FALSE (e.ticked);
}

TEST_CASE ("Themes take ids of their own: the 101st theme is offered and chosen like the first", "[editor][menus][options][theme]")
{
    EditorWindowFixture f ([] (TemporaryDataFolder& data)
    {
        // Writes T000 to T104. The padded numbers make the order by name the order by number, so
        // T100 is the theme at index 100, and each file gets a colour of its own: theme 104 is
        // FF000068.
        for (int i = 0; i < 105; ++i)
            data.writeTheme (juce::String::formatted ("T%03d.xml", i), { { "background-main", juce::String::formatted ("FF0000%02X", i) } });
    });

    const auto built = OptionsMenu (*f.editor).build();
    const auto& interface = subMenu (built, "Interface...");
    const auto entries = entriesOf (interface);
    juce::Array<int> ids;

    // Entries without an id cannot be chosen and are skipped. A choice comes back as an id alone,
    // so two items sharing one could not be told apart.
    for (const auto& e : entries)
        if (e.id != 0)
        {
            CHECK_FALSE (ids.contains (e.id));
            ids.add (e.id);
        }

    // The id is firstTheme plus the index among the theme files. Default is offered too but does
    // not shift the count, as firstTheme itself gives T000 further down.
    CHECK (entry (interface, "T100").id == OptionsMenu::firstTheme + 100);
    // An item outside the theme range must keep its own id however many themes are listed.
    CHECK (entry (interface, "Open Sample Editor in Window").id == OptionsMenu::sampleEditorInWindow);

    ModalDriver driver;
    driver.dismissWith (OptionsMenu::firstTheme + 100);
    f.editor->showOptionsMenu();
    REQUIRE (driver.runUntilAnswered());
    CHECK (f.processor->getLookAndFeel()->getCurrentThemeName() == "T100");
    CHECK (f.processor->getGuiTheme() == "T100");
    CHECK (entry (subMenu (OptionsMenu (*f.editor).build(), "Interface..."), "T100").ticked);

    driver.dismissWith (OptionsMenu::firstTheme);
    f.editor->showOptionsMenu();
    REQUIRE (driver.runUntilAnswered());
    CHECK (f.processor->getLookAndFeel()->getCurrentThemeName() == "T000");
}

TEST_CASE ("The Themes menu always offers Default, which gives back the built-in colours without a file of it", "[editor][menus][options][theme]")
{
    struct Case
    {
        const char* what;
        juce::StringArray files;       // the user's themes, all blue
        // The whole expected list in menu order, with Default in its place among the files.
        juce::StringArray offered;
    };

    // Sorting is by code point, so capitals come before small letters: "Zed" stands before
    // "alpha", and Default falls between "Blue" and "Zed".
    const Case cases[] = {
        { "only a theme of the user's own", { "Mine" }, { "Default", "Mine" } },
        { "themes on both sides of it by code point", { "Blue", "Zed", "alpha" }, { "Blue", "Default", "Zed", "alpha" } },
        { "no Themes folder", {}, { "Default" } },
    };

    const std::map<juce::String, juce::String> blue { { "background-main", "FF0000FF" } };

    for (const auto& c : cases)
    {
        INFO (c.what);
        EditorWindowFixture f ([&] (TemporaryDataFolder& data)
        {
            for (const auto& name : c.files)
                data.writeTheme (name + ".xml", blue);
        });

        // Held by pointer so that it can be destroyed before the editor it shows is closed for the
        // restart below.
        auto window = std::make_unique<DesktopWindow> (*f.editor);
        const auto folder = f.data.getThemesFolder();
        // Taken before any theme is chosen, as the state the folder must still be in at the end.
        // Without a Themes folder the list is empty.
        const auto filesBefore = folder.findChildFiles (juce::File::findFilesAndDirectories, false);
        std::map<juce::String, juce::String> textsBefore;

        for (const auto& file : filesBefore)
            textsBefore[file.getFileName()] = file.loadFileAsString();

        // Builds the menu anew on each call, so it also serves after the restart, and collects the
        // texts between the "[Themes]" heading and the next separator or the end.
        const auto themesOffered = [&]
        {
            const auto texts = textsOf (subMenu (OptionsMenu (*f.editor).build(), "Interface..."));
            // A missing heading gives -1 + 1 = 0, and the loop's test for i > 0 then leaves the
            // list empty instead of reading from the top of the menu.
            const int first = texts.indexOf ("[Themes]") + 1;
            juce::StringArray offered;

            for (int i = first; i > 0 && i < texts.size() && texts[i] != "---"; ++i)
                offered.add (texts[i]);

            return offered;
        };

        // Presses the items on the shown menu and its submenu rather than handing over an id, so
        // the path a user takes is what gets tested.
        const auto choose = [&] (const juce::String& theme)
        {
            ModalDriver driver;
            driver.answer (pressMenuPath ({ "Interface...", theme }));
            f.editor->showOptionsMenu (&f.control ("mainMenuButton"));
            REQUIRE (driver.runUntilAnswered());
        };

        // Compares every themeable colour with its built-in default, passed through finishColour
        // so that both sides are in finished form. One differing row is enough to fail.
        const auto builtInLook = [&]
        {
            for (const auto& row : themecolours::getRows())
                if (f.processor->getLookAndFeel()->findColour (row.colourId) != themecolours::finishColour (row, row.defaultText))
                    return false;

            return true;
        };

        CHECK (themesOffered() == c.offered);

        if (! c.files.isEmpty())
        {
            // Puts a blue theme in place first, so that Default has something to undo. It also
            // shows that builtInLook can come out false.
            choose (c.files[0]);
            CHECK (f.processor->getLookAndFeel()->findColour (themecolours::backgroundMain) == juce::Colour (0xFF0000FF));
            CHECK_FALSE (builtInLook());
        }

        choose ("Default");
        CHECK (builtInLook());
        CHECK (f.processor->getLookAndFeel()->getCurrentThemeName() == "Default");
        CHECK (f.processor->getGuiTheme() == "Default");
        CHECK (entry (subMenu (OptionsMenu (*f.editor).build(), "Interface..."), "Default").ticked);

        // The user's folder is only read: no file of Default appears, theirs stay as they were.
        const auto filesAfter = folder.findChildFiles (juce::File::findFilesAndDirectories, false);
        CHECK (filesAfter.size() == filesBefore.size());
        // Choosing Default must not create the folder either: it exists only in the cases that
        // wrote theme files.
        CHECK (folder.isDirectory() == ! c.files.isEmpty());

        for (const auto& file : filesAfter)
            CHECK (file.loadFileAsString() == textsBefore[file.getFileName()]);

        // The next run starts in the built-in colours, with Default ticked.
        window.reset();
        // The order is window, editor, processor, each going before the one it depends on. Only
        // then does a new processor start and open a new editor.
        f.closeEditor();
        f.processor.reset();
        f.processor = std::make_unique<Zorna>();
        f.openEditor();
        CHECK (builtInLook());
        CHECK (themesOffered() == c.offered);
        CHECK (entry (subMenu (OptionsMenu (*f.editor).build(), "Interface..."), "Default").ticked);
    }
}

TEST_CASE ("Command items of the shown menus run through the command manager", "[editor][menus][commands]")
{
    EditorWindowFixture f;
    // The menu offers Delete Zone only when the program has a zone.
    f.addSoundingZones (1);
    DesktopWindow window (*f.editor);
    auto& p = *f.processor;
    ModalDriver driver;

    SECTION ("Options..., Panic")
    {
        // The log line is what proves that the command ran, so logging has to be on before the
        // menu is used.
        p.setLogging (true);
        LogWatch log;
        driver.answer (pressMenuPath ({ "Options...", "Panic" }));
        f.editor->showOptionsMenu (&f.control ("mainMenuButton"));
        REQUIRE (driver.runUntilAnswered());
        CHECK (EditorWindowFixture::pumpUntil ([&] { return log.getText().contains ("Zorna> Plugin: *** Panic ***"); }));
    }

    SECTION ("the zone file menu's Add New Zone, and its Delete Zone through its question")
    {
        driver.answer (pressMenuPath ({ "Add New Zone" }));
        f.editor->showZoneFileMenu (nullptr);
        REQUIRE (driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        // Polled rather than checked once, as the zone may arrive only after further messages have
        // been handled.
        CHECK (EditorWindowFixture::pumpUntil ([&] { return p.getCurrentProgramRecord()->get_num_zones() == 2; }));

        AlertSeen seen;
        driver.answer (pressMenuPath ({ "Delete Zone" }));
        // Answers are taken in the order they were queued: the first presses the menu item, the
        // second presses button 1 of the question that item opens and notes its title.
        driver.answer (answerAlert (1, &seen));
        f.editor->showZoneFileMenu (nullptr);
        REQUIRE (driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        CHECK (EditorWindowFixture::pumpUntil ([&] { return p.getCurrentProgramRecord()->get_num_zones() == 1; }));
        CHECK (seen.title == "Varnex Zorna - Delete Zone");
    }

    SECTION ("the page's menu button opens the options menu at itself")
    {
        bool shown = false;
        // Looks for the item while the menu is still on the display, since it is gone once the 0
        // has closed it.
        driver.answer ([&] (juce::Component&) { shown = findShownMenuItem ("Engine Quality...") != nullptr; return 0; });
        window.click (f.control ("mainMenuButton"), { 14, 14 });
        CHECK (EditorWindowFixture::pumpUntil ([&] { return driver.getNumAnswered() == 1; }));
        CHECK (shown);
    }
}

TEST_CASE ("The program and zone lists: numbered, the current one ticked, a choice selects", "[editor][menus]")
{
    EditorWindowFixture f;
    auto& p = *f.processor;
    // Programs count from 0 in the code but from 1 in the menu, so index 4 is listed as "005
    // Bells" with id 5.
    p.renameProgram (4, "Bells");

    const auto programs = entriesOf (programzonemenus::programList (p));
    REQUIRE (programs.size() == 128);
    CHECK (programs[0].text.startsWith ("001 "));
    CHECK (programs[4].text == "005 Bells");
    CHECK (programs[127].text.startsWith ("128 "));
    CHECK (programs[0].ticked);
    CHECK (programs[0].id == 1);

    ModalDriver driver;
    // Ids are the index plus one, which keeps 0 free for a dismissed menu: 5 selects program 4,
    // and 1 below selects program 0.
    driver.dismissWith (5);
    f.editor->showProgramListMenu (nullptr);
    REQUIRE (driver.runUntilAnswered());
    CHECK (p.getCurrentProgram() == 4);
    driver.dismissWith (1);
    f.editor->showProgramListMenu (nullptr);
    REQUIRE (driver.runUntilAnswered());
    CHECK (p.getCurrentProgram() == 0);

    // Without zones the zone list is empty.
    CHECK (entriesOf (programzonemenus::zoneList (p)).empty());

    f.addSoundingZones (3);
    const auto zones = entriesOf (programzonemenus::zoneList (p));
    REQUIRE (zones.size() == 3);
    CHECK (zones[1].text == "002 " + p.getCurrentProgramRecord()->get_zone (1)->get_description());
    CHECK (zones[0].ticked);

    // Refreshes posted by the selections above arrive first.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    RefreshCounter counter;
    p.addView (&counter);
    driver.dismissWith (1);
    f.editor->showZoneListMenu (nullptr);
    REQUIRE (driver.runUntilAnswered());
    CHECK (counter.count == 0);   // the current zone: nothing
    // Id 3 is the zone at index 2. Unlike choosing the current zone, this is a real change and
    // must bring exactly one full refresh.
    driver.dismissWith (3);
    f.editor->showZoneListMenu (nullptr);
    REQUIRE (driver.runUntilAnswered());
    CHECK (p.getCurrentZone() == 2);
    CHECK (counter.count == 1);
    // The processor was given the address of a local object, so the view is taken off before that
    // object goes out of scope.
    p.removeView (&counter);
}

TEST_CASE ("The file menus list their commands and the recent files that still exist", "[editor][menus][recent]")
{
    EditorWindowFixture f;
    auto& p = *f.processor;

    CHECK (textsOf (programzonemenus::zoneFileMenu (p)) == juce::StringArray { "Load Sample...", "Recent Samples >", "---", "Add New Zone" });
    CHECK (textsOf (programzonemenus::programFileMenu (p)) == juce::StringArray {
        "Load Program...", "Load Bank...", "Recent Programs >", "Recent Banks >", "---", "Save Program As...", "Save Bank As...",
        "---", "Export Program to 16bit SFZ...", "Export Program to 24bit SFZ...", "---", "Rename Program", "---",
        "Reset Program", "Reset Bank" });

    f.addSoundingZones (1);
    // The items that act on an existing zone appear only now that there is one; the shorter list
    // above was built without any.
    CHECK (textsOf (programzonemenus::zoneFileMenu (p)) == juce::StringArray {
        "Load Sample...", "Replace Sample...", "Recent Samples >", "---", "Add New Zone", "---", "Rename Zone",
        "Duplicate Zone", "Delete Zone", "Delete All Zones", "---", "Export Zones to WAV..." });

    // Three more recent samples (after the zone's own), the second deleted behind the menu's back.
    const auto folder = f.data.getDataFolder();
    // The list puts the newest first, so adding c, b, a gives a.wav, b.wav, c.wav and then the
    // zone's own sample.
    for (const char* name : { "c.wav", "b.wav", "a.wav" })
        p.addRecentSample (writeSample (folder.getChildFile (name)));

    REQUIRE (folder.getChildFile ("b.wav").deleteFile());
    // The id is 1000 plus the index in the full recent list, not the row in the menu. The deleted
    // b.wav is left out but keeps index 1, so c.wav has id 1002 although it is the second row.
    const auto recent = entriesOf (subMenu (programzonemenus::zoneFileMenu (p), "Recent Samples"));
    REQUIRE (recent.size() == 3);
    CHECK (recent[0].text == "a.wav");
    CHECK (recent[0].id == 1000);
    CHECK (recent[1].text == "c.wav");
    CHECK (recent[1].id == 1002);

    ModalDriver driver;
    driver.dismissWith (1002);
    f.editor->showZoneFileMenu (nullptr);
    REQUIRE (driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    REQUIRE (p.getCurrentProgramRecord()->get_num_zones() == 2);
    CHECK (juce::String (p.getCurrentProgramRecord()->get_zone (1)->name).contains ("c"));

    // Out of range (the list holds four): nothing.
    REQUIRE (p.getRecentSamples().getNumFiles() == 4);
    // The list still holds four after c.wav was loaded again, because it moved to the front
    // instead of being added twice. So -1 and 4 are the first indices outside the range at either
    // end.
    for (int index : { -1, 4 })
    {
        f.editor->appendRecentSample (index);
        CHECK (p.getCurrentProgramRecord()->get_num_zones() == 2);
    }

    // Chosen from a menu built before the file went: an error, nothing appended.
    AlertSeen seen;
    // (The append above put c.wav first.)
    int indexOfA = -1;
    // The position has shifted, so a.wav is looked up by name and its index added to 1000 for the
    // menu id.
    for (int i = 0; i < p.getRecentSamples().getNumFiles(); ++i)
        if (p.getRecentSamples().getFile (i).getFileName() == "a.wav")
            indexOfA = i;

    REQUIRE (indexOfA >= 0);
    driver.answer ([&] (juce::Component&) { folder.getChildFile ("a.wav").deleteFile(); return 1000 + indexOfA; });
    driver.answer (answerAlert (1, &seen));
    f.editor->showZoneFileMenu (nullptr);
    REQUIRE (driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    CHECK (seen.title == "Varnex Zorna - Error");
    CHECK (seen.message.contains ("a.wav"));
    CHECK (p.getCurrentProgramRecord()->get_num_zones() == 2);
}

TEST_CASE ("Recent banks and programs load from the program file menu, a gone file is reported", "[editor][menus][recent]")
{
    EditorWindowFixture f;
    f.addSoundingZones (1);
    auto& p = *f.processor;
    const auto folder = f.data.getDataFolder();
    // The saved files hold the name "Stored" while the running bank is then renamed to "Changed".
    // From here on the name of program 0 tells whether a file was loaded.
    p.renameProgram (0, "Stored");
    REQUIRE (waitfor::saveBankFile (p, folder.getChildFile ("stored.mqk"), false).isEmpty());
    REQUIRE (waitfor::saveProgramFile (p, 0, folder.getChildFile ("stored.mqr"), false).isEmpty());
    p.renameProgram (0, "Changed");
    ModalDriver driver;

    const auto recentBanks = entriesOf (subMenu (programzonemenus::programFileMenu (p), "Recent Banks"));
    REQUIRE (recentBanks.size() == 1);
    CHECK (recentBanks[0].text == "stored.mqk");
    // Recent banks start at 2000 and recent programs at 1000, because both submenus belong to one
    // menu and share its ids.
    CHECK (recentBanks[0].id == 2000);

    // Undo on: at once, one undo step.
    driver.dismissWith (2000);
    f.editor->showProgramFileMenu (nullptr);
    REQUIRE (driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    CHECK (p.getProgramName (0) == "Stored");
    CHECK (p.getUndoDescription() == "load bank");
    // Brings "Changed" back, which the next two parts rely on to show that nothing was loaded.
    p.undoLastAction();
    CHECK (p.getProgramName (0) == "Changed");

    // Undo off: asked first; Cancel keeps the bank.
    p.setUndoEnabled (false);
    AlertSeen question;
    driver.dismissWith (2000);
    // The second answer is for the question that choosing the bank brings up; result 2 is its
    // Cancel.
    driver.answer (answerAlert (2, &question));
    f.editor->showProgramFileMenu (nullptr);
    REQUIRE (driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    CHECK (question.title == "Varnex Zorna - Import Bank");
    CHECK (p.getProgramName (0) == "Changed");
    p.setUndoEnabled (true);

    // The recent program, deleted after the menu was built.
    AlertSeen error;
    // Deletes the file while the menu is open and then returns the id of the first recent program,
    // so the load meets a file that was there when the menu was built.
    driver.answer ([&] (juce::Component&) { folder.getChildFile ("stored.mqr").deleteFile(); return 1000; });
    driver.answer (answerAlert (1, &error));
    f.editor->showProgramFileMenu (nullptr);
    REQUIRE (driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    CHECK (error.title == "Varnex Zorna - Error");
    CHECK (error.message.isNotEmpty());
    CHECK (p.getProgramName (0) == "Changed");
    // Name and zone count together show that the failed load neither replaced nor emptied the
    // program.
    CHECK (p.getProgramRecord (0)->get_num_zones() == 1);
}
