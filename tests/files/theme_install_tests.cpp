// The install step puts the example themes and the built-in colours ("Default")
// where the plug-in reads them, and leaves the user's own theme files alone.

#include "support/EditorWindowFixture.h"
#include "support/GuiFixture.h"
#include "support/MenuDriver.h"
#include "editor/menus/OptionsMenu.h"
#include "files/PropertiesXml.h"
#include "widgets/lookandfeel/ThemeColours.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

using namespace guitest;

namespace
{
    // The compiled-in source folder sits one level below the project root, so its parent leads to
    // both resources and scripts. The test therefore finds them whatever folder it is started
    // from.
    juce::File exampleThemes()
    {
        return juce::File (ZORNA_TEST_SOURCE_DIR).getParentDirectory().getChildFile ("resources/themes");
    }

    /** Runs the install's theme step as run.sh does, with the HOME of the data folder. */
    void installThemes()
    {
        const auto script = juce::File (ZORNA_TEST_SOURCE_DIR).getParentDirectory().getChildFile ("scripts/install-themes.sh");
        // A missing script stops the test here with a clear cause. Otherwise bash would start
        // anyway and only a non-zero exit code would show.
        REQUIRE (script.existsAsFile());
        juce::ChildProcess install;
        // The arguments go in as an array, so a path with spaces reaches the script as one
        // argument.
        REQUIRE (install.start (juce::StringArray { "bash", script.getFullPathName(), exampleThemes().getFullPathName() }));
        // Reading to the end of the output comes before the wait: a child whose output pipe is
        // full blocks until someone reads it. The text is then attached to any failure below.
        const auto output = install.readAllProcessOutput();
        INFO (output);
        // The exit code means something only once the process has ended, hence this check first.
        // It gives up after 30 seconds.
        REQUIRE (install.waitForProcessToFinish (30000));
        REQUIRE (install.getExitCode() == 0);
    }
}

TEST_CASE ("The install copies the example themes into the data folder the plug-in reads, never over the user's", "[files][themes][install]")
{
    // Catch runs the body again from the top for each section, so each one starts with a new data
    // folder and nothing installed by another.
    TemporaryDataFolder data;
    const auto examples = exampleThemes();
    const auto daylight = examples.getChildFile ("Daylight.xml");
    const auto ocean = examples.getChildFile ("Ocean.xml");
    REQUIRE (daylight.existsAsFile());
    REQUIRE (ocean.existsAsFile());

    SECTION ("a fresh install offers both examples")
    {
        installThemes();
        Zorna processor;
        CHECK (processor.getThemesDirectory() == data.getThemesFolder());
        // The comparison covers order too. Default is both a built-in look and an installed file,
        // yet it must be listed once.
        CHECK (processor.getLookAndFeel()->getThemeNames() == juce::StringArray { "Daylight", "Default", "Ocean" });
        CHECK (data.getThemesFolder().getChildFile ("Default.xml").loadFileAsString() == examples.getChildFile ("Default.xml").loadFileAsString());
        CHECK (data.getThemesFolder().getChildFile ("Daylight.xml").loadFileAsString() == daylight.loadFileAsString());
        CHECK (data.getThemesFolder().getChildFile ("Ocean.xml").loadFileAsString() == ocean.loadFileAsString());
    }

    SECTION ("a user's file of the same name stays as it is, the missing example comes, other files stay")
    {
        // One colour is enough to make this text differ from the example Ocean.xml, so an
        // overwrite would show in the comparison with the text read back before the install.
        const auto mine = data.writeThemeText ("Ocean.xml", "<PROPERTIES><VALUE name=\"backgroundMain\" val=\"ff102030\"/></PROPERTIES>");
        const auto other = data.writeThemeText ("Mine.xml", "<PROPERTIES/>");
        const auto before = mine.loadFileAsString();

        installThemes();
        installThemes();   // a second install changes nothing either
        CHECK (mine.loadFileAsString() == before);
        CHECK (other.loadFileAsString() == "<PROPERTIES/>");
        CHECK (data.getThemesFolder().getChildFile ("Daylight.xml").loadFileAsString() == daylight.loadFileAsString());

        Zorna processor;
        CHECK (processor.getLookAndFeel()->getThemeNames() == juce::StringArray { "Daylight", "Default", "Mine", "Ocean" });
    }

    SECTION ("a documents folder moved by the user's XDG settings is the one filled")
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        const auto moved = home.getChildFile ("My Papers");
        REQUIRE (moved.createDirectory().wasOk());
        // create() also makes the .config folder, which replaceWithText() needs in place.
        REQUIRE (home.getChildFile (".config/user-dirs.dirs").create().wasOk());
        // $HOME stays unexpanded in the file and the folder name holds a space, so script and
        // plug-in both have to expand and quote it properly.
        REQUIRE (home.getChildFile (".config/user-dirs.dirs").replaceWithText ("# written by a desktop\nXDG_DOCUMENTS_DIR=\"$HOME/My Papers\"\n"));

        installThemes();
        Zorna processor;
        // The script writes and the processor reads on their own. The names below appear only if
        // both arrive at this same folder.
        CHECK (processor.getThemesDirectory() == moved.getChildFile ("Varnex/Zorna/Themes"));
        CHECK (processor.getLookAndFeel()->getThemeNames() == juce::StringArray { "Daylight", "Default", "Ocean" });
    }
}

TEST_CASE ("The Default theme file holds the built-in colours, each key of the colour table once", "[files][themes][install]")
{
    // The file is the colour table's defaults written out: it must follow the table.
    juce::StringPairArray values (false);
    const auto file = exampleThemes().getChildFile ("Default.xml");
    REQUIRE (propertiesxml::readFile (file, values).wasOk());

    juce::StringArray keys;

    for (const auto& row : themecolours::getRows())
    {
        INFO (row.key);
        // Rows that share a key count once. Together with the lookup of each key, equal sizes at
        // the end mean that the file has no key the table lacks.
        keys.addIfNotAlreadyThere (row.key);
        CHECK (values.containsKey (row.key));
        CHECK (values[row.key].equalsIgnoreCase (row.defaultText));
    }

    INFO ("keys in the file: " << values.getAllKeys().joinIntoString (", "));
    CHECK (values.size() == keys.size());
}

TEST_CASE ("After another theme, the Themes menu offers Default, and choosing it gives back the built-in colours", "[files][themes][install][editor][menus]")
{
    // The install runs in the fixture's callback, which receives the data folder, and not after
    // the fixture is complete.
    EditorWindowFixture f ([] (TemporaryDataFolder&) { installThemes(); });
    auto& look = *f.processor->getLookAndFeel();

    // The menu is built anew on each call, so the names are those on offer at that moment. Items
    // below firstTheme in the same submenu are other commands and are skipped.
    const auto themeEntries = [&]
    {
        juce::StringArray names;

        const auto menu = OptionsMenu (*f.editor).build();

        for (const auto& e : entriesOf (menu))
            if (e.subMenu != nullptr && e.text == "Interface...")
                for (const auto& item : entriesOf (*e.subMenu))
                    if (item.id >= OptionsMenu::firstTheme)
                        names.add (item.text);

        return names;
    };

    // A theme's menu id is firstTheme plus its place in the name list: with Daylight, Default and
    // Ocean, Default is firstTheme + 1.
    const auto choose = [&] (const juce::String& name)
    {
        const int index = look.getThemeNames().indexOf (name);
        // indexOf() gives -1 for an unknown name, which would turn into the id just below the
        // themes.
        REQUIRE (index >= 0);
        ModalDriver driver;
        // The answer is set up before the menu opens, and runUntilAnswered() then waits until it
        // has been given.
        driver.dismissWith (OptionsMenu::firstTheme + index);
        f.editor->showOptionsMenu();
        REQUIRE (driver.runUntilAnswered());
        CHECK (look.getCurrentThemeName() == name);
    };

    const auto builtInLook = [&]
    {
        for (const auto& row : themecolours::getRows())
            if (look.findColour (row.colourId) != themecolours::finishColour (row, row.defaultText))
                return false;

        return true;
    };

    // Daylight comes first so that Default has colours to undo. Without it the last check could
    // pass on the colours the editor started with.
    choose ("Daylight");
    CHECK_FALSE (builtInLook());
    CHECK (themeEntries() == juce::StringArray { "Daylight", "Default", "Ocean" });

    choose ("Default");
    CHECK (builtInLook());
    CHECK (f.processor->getGuiTheme() == "Default");
}
