// Alert windows and menus as the user sees them: real windows on the display,
// answered through the modal component manager.

#include "support/BackgroundWorkFixture.h"
#include "support/GuiFixture.h"
#include "widgets/lookandfeel/ThemeColours.h"

using namespace guitest;

TEST_CASE ("Question alerts: dark box, green round icon, buttons as tall as the scale says", "[widgets][lookandfeel][gui]")
{
    // Expected heights are 36 x scale: 36 at 1.0 and 72 at 2.0. Each round builds its own fixture,
    // so the alert opens in an editor that already has the scale.
    for (const auto& [scale, buttonHeight] : { std::pair<float, int> { 1.0f, 36 }, { 2.0f, 72 } })
    {
        INFO ("scale " << scale);
        EditorFixture f ({}, scale);
        ModalDriver driver;
        juce::Image picture;
        juce::Array<int> heights;

        // The answer is set before the alert opens, because it runs from the message loop pumped
        // below. It takes the picture and the heights while the window still exists; the checks
        // afterwards work on these copies.
        driver.answer ([&] (juce::Component& modal)
        {
            picture = paint (modal);

            for (auto* button : findChildren<juce::TextButton> (modal))
                heights.add (button->getHeight());

            // 1 is the OK result, the one that runs the callback passed below; the Cancel section
            // returns 2.
            return 1;
        });

        bool ok = false;
        f.processor->showOkCancelAlert ("Varnex Zorna - Reset Program", "Reset the program?", [&ok] { ok = true; });
        // Waiting for ok rather than for the answer covers the callback as well, which comes after
        // the answer.
        waitfor::messageLoopUntil ([&] { return ok; });
        REQUIRE (driver.getNumAnswered() == 1);
        REQUIRE (picture.isValid());

        // Comparing whole arrays also proves that the alert has exactly two buttons.
        CHECK (heights == juce::Array<int> { buttonHeight, buttonHeight });
        CHECK (countPixels (picture, picture.getBounds(), juce::Colour (0xFF2E2E2E), 0) > picture.getWidth() * picture.getHeight() / 3);
        CHECK (countPixels (picture, { 0, 0, 120, 120 }, juce::Colour (0xFF2C5A1E), 0) > 500);
        CHECK (picture.getPixelAt (0, picture.getHeight() / 2) == juce::Colour (0xFF000000));   // the outline
    }

    SECTION ("Cancel gives false")
    {
        EditorFixture f;
        ModalDriver driver;
        juce::Component::SafePointer<juce::Component> shown;
        // The safe pointer turns null when the alert is deleted, which the wait below takes as its
        // sign that the callback is over. Checking ok any earlier would prove nothing, as it
        // starts out false.
        driver.answer ([&shown] (juce::Component& modal) { shown = &modal; return 2; });
        bool ok = false;
        f.processor->showOkCancelAlert ("Varnex Zorna - Reset Bank", "Reset?", [&ok] { ok = true; });

        // The alert deletes itself once its callback has run.
        waitfor::messageLoopUntil ([&] { return driver.getNumAnswered() == 1 && shown == nullptr; });
        CHECK_FALSE (ok);
    }
}

TEST_CASE ("Warning alerts draw the theme's warning colour", "[widgets][lookandfeel][gui]")
{
    // The theme file is written in the setup callback, before the processor lists the themes.
    EditorFixture f ([] (TemporaryDataFolder& data) { data.writeTheme ("W.xml", { { "alert-window-warning", "FF00FF00" } }); });
    f.lookAndFeel().selectTheme ("W");

    ModalDriver driver;
    juce::Image picture;
    driver.answer ([&] (juce::Component& modal) { picture = paint (modal); return 1; });
    f.processor->showOkAlert ("Varnex Zorna - Error", "Something went wrong.");
    waitfor::messageLoopUntil ([&] { return driver.getNumAnswered() == 1; });

    REQUIRE (picture.isValid());
    CHECK (countPixels (picture, { 0, 0, 120, 120 }, juce::Colour (0xFF00FF00), 0) > 300);
}

TEST_CASE ("A real pop-up menu draws in the theme and returns the chosen item", "[widgets][lookandfeel][gui]")
{
    EditorFixture f;
    juce::PopupMenu menu;
    menu.setLookAndFeel (&f.lookAndFeel());
    menu.addItem (1, "Normal", true, true);
    menu.addItem (2, "High");
    menu.addSeparator();
    menu.addItem (3, "Extreme");

    ModalDriver driver;
    juce::Image picture;
    // show() blocks in a modal loop, so the answer must be in place before it. The 2 returned here
    // ends the menu and comes back as the id of "High".
    driver.answer ([&] (juce::Component& modal) { picture = paint (modal); return 2; });

    CHECK (menu.show() == 2);
    REQUIRE (picture.isValid());
    CHECK (countPixels (picture, picture.getBounds(), juce::Colour (0xFF202020), 0) > picture.getWidth() * picture.getHeight() / 2);
    CHECK (countPixels (picture, picture.getBounds(), juce::Colour (0xFFFAFAFA), 8) > 30);
}
