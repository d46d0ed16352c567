// The install step puts the example themes where the plug-in reads them, and
// leaves the user's own theme files alone.

#include "support/GuiFixture.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

using namespace guitest;

namespace
{
    juce::File exampleThemes()
    {
        return juce::File (ZORNA_TEST_SOURCE_DIR).getParentDirectory().getChildFile ("resources/themes");
    }

    /** Runs the install's theme step as run.sh does, with the HOME of the data folder. */
    void installThemes()
    {
        const auto script = juce::File (ZORNA_TEST_SOURCE_DIR).getParentDirectory().getChildFile ("scripts/install-themes.sh");
        REQUIRE (script.existsAsFile());
        juce::ChildProcess install;
        REQUIRE (install.start (juce::StringArray { "bash", script.getFullPathName(), exampleThemes().getFullPathName() }));
        const auto output = install.readAllProcessOutput();
        INFO (output);
        REQUIRE (install.waitForProcessToFinish (30000));
        REQUIRE (install.getExitCode() == 0);
    }
}

TEST_CASE ("The install copies the example themes into the data folder the plug-in reads, never over the user's", "[files][themes][install]")
{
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
        CHECK (processor.getLookAndFeel()->getThemeNames() == juce::StringArray { "Daylight", "Ocean" });
        CHECK (data.getThemesFolder().getChildFile ("Daylight.xml").loadFileAsString() == daylight.loadFileAsString());
        CHECK (data.getThemesFolder().getChildFile ("Ocean.xml").loadFileAsString() == ocean.loadFileAsString());
    }

    SECTION ("a user's file of the same name stays as it is, the missing example comes, other files stay")
    {
        const auto mine = data.writeThemeText ("Ocean.xml", "<PROPERTIES><VALUE name=\"backgroundMain\" val=\"ff102030\"/></PROPERTIES>");
        const auto other = data.writeThemeText ("Mine.xml", "<PROPERTIES/>");
        const auto before = mine.loadFileAsString();

        installThemes();
        installThemes();   // a second install changes nothing either
        CHECK (mine.loadFileAsString() == before);
        CHECK (other.loadFileAsString() == "<PROPERTIES/>");
        CHECK (data.getThemesFolder().getChildFile ("Daylight.xml").loadFileAsString() == daylight.loadFileAsString());

        Zorna processor;
        CHECK (processor.getLookAndFeel()->getThemeNames() == juce::StringArray { "Daylight", "Mine", "Ocean" });
    }

    SECTION ("a documents folder moved by the user's XDG settings is the one filled")
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        const auto moved = home.getChildFile ("My Papers");
        REQUIRE (moved.createDirectory().wasOk());
        REQUIRE (home.getChildFile (".config/user-dirs.dirs").create().wasOk());
        REQUIRE (home.getChildFile (".config/user-dirs.dirs").replaceWithText ("# written by a desktop\nXDG_DOCUMENTS_DIR=\"$HOME/My Papers\"\n"));

        installThemes();
        Zorna processor;
        CHECK (processor.getThemesDirectory() == moved.getChildFile ("Varnex/Zorna/Themes"));
        CHECK (processor.getLookAndFeel()->getThemeNames() == juce::StringArray { "Daylight", "Ocean" });
    }
}
