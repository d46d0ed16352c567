// The performance page's selectors and combo boxes open the editor's menus and
// dialogs: clicked in the real window, answered through the modal component manager.

#include "support/EditorWindowFixture.h"
#include "support/MenuDriver.h"
#include "widgets/buttons/VectorTextButton.h"

using namespace guitest;

namespace
{
    /** An answer that notes which of the texts the shown menu offers, then dismisses it with a result. */
    ModalDriver::Answer noteMenu (juce::StringArray texts, juce::StringArray& shown, int result = 0)
    {
        // texts is copied into the answer, but shown is captured by reference, so the caller's
        // array has to outlive the driver that runs the answer. The tests keep both as locals of
        // one test case.
        return [texts, &shown, result] (juce::Component& modal)
        {
            // A progress window can be the modal component of the moment. It is not the menu being
            // waited for, so the answer declines it and leaves shown untouched.
            if (isProgressWindow (modal))
                return ModalDriver::notYet;

            // Texts are added in the order they were asked for, not in the menu's order, and a
            // missing one is left out. Comparing the size of shown with the number of texts
            // therefore proves that all of them were offered, but says nothing about their order
            // in the menu.
            for (const auto& t : texts)
                if (findShownMenuItem (t) != nullptr)
                    shown.add (t);

            // The result plays the part of the chosen item id. Popup menus report 0 when dismissed
            // without a choice, so the default of 0 looks at a menu and runs none of its commands.
            return result;
        };
    }
}

TEST_CASE ("Selector texts open the lists, with Ctrl the file dialogs, their menu buttons the file menus", "[editor][menus][performance]")
{
    EditorWindowFixture f;
    f.addSoundingZones (2);
    DesktopWindow window (*f.editor);
    auto& programs = f.control<SelectorComponent> ("programSelector");
    auto& zones = f.control<SelectorComponent> ("zoneSelector");
    ModalDriver driver;
    juce::StringArray shown;

    // withFlags adds the left button to whatever modifiers are passed, so {} becomes a plain left
    // click and ctrlModifier a left click with Ctrl held.
    auto clickText = [&] (SelectorComponent& s, juce::ModifierKeys mods)
    {
        auto& text = s.getTextButton();
        window.click (text, text.getLocalBounds().getCentre(), mods.withFlags (juce::ModifierKeys::leftButtonModifier));
    };

    SECTION ("program text: the list; choosing 003 selects program 2")
    {
        // Captions and item ids count from one while program indices count from zero: "001" names
        // program 0, "128" names program 127, and the answer 3 selects program 2. The answer is
        // queued before the click that opens the menu.
        driver.answer (noteMenu ({ "001 " + f.processor->getProgramName (0), "128 " + f.processor->getProgramName (127) }, shown, 3));
        clickText (programs, {});
        REQUIRE (driver.runUntilAnswered());
        CHECK (shown.size() == 2);
        CHECK (f.processor->getCurrentProgram() == 2);
    }

    SECTION ("zone text: the list of the program's zones")
    {
        const auto* program = f.processor->getCurrentProgramRecord();
        // The same offset holds for zones: the caption "002" belongs to zone index 1, and the
        // answer 2 makes zone 1 the current one.
        driver.answer (noteMenu ({ "002 " + program->get_zone (1)->get_description() }, shown, 2));
        clickText (zones, {});
        REQUIRE (driver.runUntilAnswered());
        CHECK (shown.size() == 1);
        CHECK (f.processor->getCurrentZone() == 1);
    }

    SECTION ("Ctrl on the texts: the program import and the sample replacement")
    {
        // Each chooser gets its own record, so the second set of checks cannot pass on a title
        // left over from the first.
        ChooserSeen program, sample;
        driver.answer (cancelChooser (&program));
        clickText (programs, juce::ModifierKeys::ctrlModifier);
        REQUIRE (driver.runUntilAnswered());
        CHECK (program.title == "Varnex Zorna - Import Program");

        driver.answer (cancelChooser (&sample));
        clickText (zones, juce::ModifierKeys::ctrlModifier);
        REQUIRE (driver.runUntilAnswered());
        CHECK (sample.title == "Varnex Zorna - Browse Sample/RAW");
        // The sample's own folder.
        CHECK (sample.root == f.data.getDataFolder());
    }

    SECTION ("menu buttons: the program and zone file menus")
    {
        driver.answer (noteMenu ({ "Load Program...", "Reset Bank" }, shown));
        auto& programMenu = programs.getMenuButton();
        window.click (programMenu, programMenu.getLocalBounds().getCentre());
        REQUIRE (driver.runUntilAnswered());
        CHECK (shown == juce::StringArray { "Load Program...", "Reset Bank" });

        // noteMenu only appends, so the texts of the program menu have to go first. Without this
        // the array would hold four entries and the exact comparison below would fail.
        shown.clear();
        driver.answer (noteMenu ({ "Replace Sample...", "Export Zones to WAV..." }, shown));
        auto& zoneMenu = zones.getMenuButton();
        window.click (zoneMenu, zoneMenu.getLocalBounds().getCentre());
        REQUIRE (driver.runUntilAnswered());
        CHECK (shown == juce::StringArray { "Replace Sample...", "Export Zones to WAV..." });
    }
}

TEST_CASE ("Combo box texts open their choices, a choice writes the parameter, a right click every zone", "[editor][menus][performance]")
{
    EditorWindowFixture f;
    f.addSoundingZones (3);
    DesktopWindow window (*f.editor);
    auto& p = *f.processor;
    auto* program = p.getCurrentProgramRecord();
    ModalDriver driver;
    juce::StringArray shown;

    // The button defaults to the left one. Passing the right button instead is what turns a choice
    // for the current zone into one for all zones in the destination section.
    auto clickText = [&] (const char* id, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        auto& text = f.control<SimpleComboboxComponent> (id).getTextButton();
        window.click (text, text.getLocalBounds().getCentre(), button);
    };

    SECTION ("play mode")
    {
        driver.answer (noteMenu ({ "Mono", "Legato", "Poly" }, shown, 2));
        clickText ("playModeCombo");
        REQUIRE (driver.runUntilAnswered());
        CHECK (shown.size() == 3);
        // The answer 2 is the id of the second choice, stored as the zero-based mode 1, which the
        // combo box then shows as "Legato".
        CHECK (program->ply_mode == 1);
        CHECK (f.control<SimpleComboboxComponent> ("playModeCombo").getText() == "Legato");
    }

    SECTION ("polyphony: voice counts with the id the count plus one")
    {
        driver.answer (noteMenu ({ "2 voices", "18 voices", "64 voices" }, shown, 19));
        clickText ("polyphonyCombo");
        REQUIRE (driver.runUntilAnswered());
        CHECK (shown.size() == 3);
        CHECK (p.getMaxPolyphony() == 18);
    }

    SECTION ("output of the current zone, offered with the main outputs only")
    {
        // Item id 3 stands for output index 2. With the left button the choice goes to the current
        // zone, so zone 0 receives 2 while zone 1 keeps 0.
        driver.answer (noteMenu ({ "Main", "Out D" }, shown, 3));
        clickText ("outputCombo");
        REQUIRE (driver.runUntilAnswered());
        CHECK (shown.size() == 2);
        CHECK (program->get_zone (0)->audio_out == 2);
        CHECK (program->get_zone (1)->audio_out == 0);
        // The page shows the output's name in capitals once it has followed the change.
        CHECK (f.control<SimpleComboboxComponent> ("outputCombo").getText().equalsIgnoreCase ("Out B"));
    }

    SECTION ("a destination with the right button: every zone, the long names offered")
    {
        driver.answer (noteMenu ({ "Filter 1 Frequency", "Loop End" }, shown, 3));
        clickText ("ampDestination1", juce::ModifierKeys::rightButtonModifier);
        REQUIRE (driver.runUntilAnswered());
        CHECK (shown.size() == 2);

        // Answer 3 means entry 2 of 14. The stored value is the middle of that entry's band, (2 +
        // 0.5) / 14, about 0.1786, and all three zones must hold it because the right button
        // opened the menu.
        for (int z = 0; z < 3; ++z)
            CHECK (Zorna::getZoneParameterValue (*program->get_zone (z), 64) == Approx (2.5f / 14.0f).margin (1e-4));

        CHECK (f.control<SimpleComboboxComponent> ("ampDestination1").getText() == "Pitch");
    }

    SECTION ("dismissed: nothing changes")
    {
        const auto before = program->get_zone (0)->audio_out;
        // With no texts to look for, the answer leaves shown empty and simply returns 0, the
        // result of a dismissed menu, which must not be taken for an entry.
        driver.answer (noteMenu ({}, shown, 0));
        clickText ("outputCombo");
        REQUIRE (driver.runUntilAnswered());
        CHECK (program->get_zone (0)->audio_out == before);
    }
}
