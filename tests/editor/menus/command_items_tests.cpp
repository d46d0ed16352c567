// Command items of the performance page's file menus as they show on the display:
// one key text per command (the key it was given, not the forms it also answers
// to on other keyboard layouts), in characters the menu font draws, drawn whole
// and clear of the menu's right edge at every scale.

#include "support/EditorWindowFixture.h"
#include "support/MenuDriver.h"
#include "editor/menus/ProgramZoneMenus.h"
#include "widgets/buttons/VectorTextButton.h"
#include "widgets/combos/SelectorComponent.h"

using namespace guitest;

TEST_CASE ("The program and zone file menus show one key text per command, whole and clear of the edge, at every scale", "[editor][menus][keys]")
{
    struct Case
    {
        const char* selector;
        juce::PopupMenu (*build) (Zorna&);
        std::map<juce::String, juce::String> keyTexts;   // a few items and what they show
    };

    const Case cases[] = {
        { "programSelector", programzonemenus::programFileMenu,
          { { "Load Program...", "ctrl + shift + Q" }, { "Rename Program", "ctrl + shift + R" }, { "Load Bank...", "" } } },
        { "zoneSelector", programzonemenus::zoneFileMenu,
          { { "Load Sample...", "ctrl + Q" }, { "Delete All Zones", "ctrl + J" }, { "Replace Sample...", "" } } },
    };

    for (const float scale : { 0.6f, 1.0f, 2.0f })
    {
        EditorWindowFixture f ({}, scale);
        f.addSoundingZones (1);
        DesktopWindow window (*f.editor);
        auto& lookAndFeel = *f.processor->getLookAndFeel();

        for (const auto& c : cases)
        {
            INFO (c.selector << " at scale " << scale);
            std::vector<ShownKeyText> shown;
            const auto built = c.build (*f.processor);

            for (const auto& [item, keyText] : c.keyTexts)
            {
                const auto entries = entriesOf (built);
                const auto* e = findEntry (entries, item);
                REQUIRE (e != nullptr);
                CHECK (e->shortcut == keyText);
            }

            ModalDriver driver;
            driver.answer ([&] (juce::Component& menuWindow)
            {
                shown = shownKeyTexts (menuWindow, built, lookAndFeel);
                return 0;
            });

            auto& button = f.control<SelectorComponent> (c.selector).getMenuButton();
            window.click (button, button.getLocalBounds().getCentre());
            REQUIRE (driver.runUntilAnswered());

            CHECK (shown.size() >= 5);
            checkShownKeyTexts (shown, lookAndFeel.getPopupMenuFont());
        }
    }
}

TEST_CASE ("The check for glyphs a font lacks finds the character that showed as a box", "[editor][menus][keys]")
{
    EditorWindowFixture f;
    const auto font = f.processor->getLookAndFeel()->getPopupMenuFont();

    // Ctrl+8 arrives as the DEL character, which the menus once listed as a key.
    CHECK_FALSE (fontDraws (font, 0x7f));

    for (auto c : juce::String ("ctrl + shift + Q, '+' * / - # . ,"))
        CHECK (fontDraws (font, c));
}
