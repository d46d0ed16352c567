// Text buttons, captions, icon and menu buttons: their text, colours, geometry,
// cursors and clicks.

#include "support/GuiFixture.h"
#include "widgets/buttons/VectorTextButton.h"
#include "widgets/buttons/VectorTextLabel.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/buttons/VectorMainMenuButton.h"
#include "widgets/buttons/TransparentButton.h"
#include "widgets/buttons/SimpleSlider.h"
#include "widgets/lookandfeel/ThemeColours.h"
#include "widgets/resources/SharedUIResources.h"

using namespace guitest;

namespace
{
    // Fully transparent black: the ground against which painted ink is measured.
    const juce::Colour clear (0x00000000);

    // Counts the clicks of the buttons it listens to. They keep a plain pointer to it, so it must
    // be removed before it goes out of scope.
    struct ClickRecorder : juce::Button::Listener
    {
        void buttonClicked (juce::Button* b) override
        {
            ++clicks;

            // juce::Button does not offer the click's modifiers, hence the cast; another kind of
            // button raises the count without adding an entry here.
            if (auto* v = dynamic_cast<VectorTextButton*> (b))
                modifiers.add (v->getLastClickModifiers());
        }

        int clicks = 0;
        juce::Array<juce::ModifierKeys> modifiers;
    };
}

TEST_CASE ("Text buttons show their text cut to the character limit", "[widgets][buttons]")
{
    EditorFixture f;

    // Both -1 and 0 mean no limit, and a limit beyond the ten letters changes nothing. 3 keeps the
    // first three, with no ellipsis.
    for (const auto& [limit, shown] : { std::pair<int, const char*> { 3, "ABC" }, { -1, "ABCDEFGHIJ" },
                                        { 0, "ABCDEFGHIJ" }, { 20, "ABCDEFGHIJ" } })
    {
        VectorTextButton button (*f.editor, "ABCDEFGHIJ", juce::Justification::centred, limit);
        CHECK (button.getShownText() == shown);
    }
}

TEST_CASE ("Hover lightening moves each colour component 37.5 % towards white, truncated", "[widgets][buttons]")
{
    // The step is c + (255 - c) x 0.375, cut to a whole number: 234 + 7.875 = 241.875 gives 241,
    // 20 + 88.125 = 108.125 gives 108. Rounding to the nearest would give 242 and fail.
    const struct { juce::Colour in, out; } cases[] = {
        { juce::Colour (0xFFFFEA14), juce::Colour (0xFFFFF16C) },   // (255, 234, 20) gives (255, 241, 108)
        { juce::Colour (0xFF000000), juce::Colour (0xFF5F5F5F) },   // black gives 95, 95, 95
        { juce::Colour (0xFFFFFFFF), juce::Colour (0xFFFFFFFF) },
        { juce::Colour (0x80000000), juce::Colour (0x805F5F5F) },   // alpha stays
    };

    for (const auto& c : cases)
        CHECK (VectorTextButton::lightenForHover (c.in) == c.out);
}

TEST_CASE ("The text area follows the vertical offset", "[widgets][buttons]")
{
    EditorFixture f;
    VectorTextButton button (*f.editor, "ALL", juce::Justification::centred, -1);
    button.setSize (60, 20);

    // One pixel is taken off each side of 60 x 20. The offset then alters the height alone: -0.1
    // takes 2 pixels off and 0.1 adds 2, so centred text moves 1 pixel up or down. With 0.1 the
    // area ends at y = 21, below the button's own edge.
    CHECK (button.getTextArea() == juce::Rectangle<int> (1, 1, 58, 18));
    button.setTextVerticalOffset (-0.1f);
    CHECK (button.getTextArea() == juce::Rectangle<int> (1, 1, 58, 16));
    button.setTextVerticalOffset (0.1f);
    CHECK (button.getTextArea() == juce::Rectangle<int> (1, 1, 58, 20));
}

TEST_CASE ("Buttons and captions paint their text in their own colour and font", "[widgets][buttons]")
{
    EditorFixture f;
    auto& owner = *f.editor;

    VectorTextButton button (owner, "MORPH", juce::Justification::centred, -1);
    VectorTextLabel label (owner, "Attack", juce::Justification::centredLeft);
    VectorTextTitle title (owner, "FILTERS", juce::Justification::centredLeft);
    VectorBackgroundTextLabel background (owner, "Zone", juce::Justification::centred);

    const struct { VectorTextButton* b; juce::uint32 colour; juce::Font font; } cases[] = {
        { &button,     0xFFFFEA14, f.resources().getDisplayFont() },
        { &label,      0xFFFFFFFF, f.resources().getLabelFont() },
        { &title,      0xFFDDDDDD, f.resources().getTitleFont() },
        { &background, 0xFFFFEA14, f.resources().getLabelFont() },
    };

    for (const auto& c : cases)
    {
        INFO (c.b->getButtonText());
        // As a child of the editor a piece inherits its look and feel. The pieces are declared
        // after the fixture, so they are destroyed first and take themselves out of the editor.
        owner.addChildComponent (c.b);
        c.b->setSize (200, 40);
        CHECK (c.b->getFont().getTypefacePtr() == c.font.getTypefacePtr());
        CHECK (c.b->getTextColour().getARGB() == c.colour);

        const auto image = paint (*c.b);
        // Tolerance 0 counts pixels in exactly the text colour and leaves out the blended edges of
        // the letters.
        CHECK (countPixels (image, image.getBounds(), juce::Colour (c.colour), 0) > 20);

        // The ink is as wide as the text in the embedded face at 0.7 of the height.
        if (c.b != &background)
        {
            // The background label is left out above because its box is painted too, and the ink
            // would measure the box instead of the letters. For the others the text height is 0.7
            // x 40 = 28.
            const auto ink = inkBounds (image, clear, 100);
            const float width = c.font.withHeight (28.0f).getStringWidthFloat (c.b->getButtonText());
            CHECK (std::abs ((float) ink.getWidth() - width) < 4.0f);
        }
    }

    // The background label sits on the gradient box.
    const auto image = paint (background);
    // Both points lie about 3 pixels from the top and bottom edges, clear of the centred text, so
    // they show the gradient itself.
    CHECK (isNear (image.getPixelAt (100, 3), juce::Colour (0xFF282828), 24));
    CHECK (isNear (image.getPixelAt (100, 37), juce::Colour (0xFF000000), 24));

    // A theme colour set on the button itself wins.
    button.setColour (themecolours::textButtonText, juce::Colours::red);
    CHECK (countPixels (paint (button), { 0, 0, 200, 40 }, juce::Colours::red, 0) > 20);
}

TEST_CASE ("Captions are disabled: normal cursor, no clicks, buttons show the pointing hand", "[widgets][buttons][gui]")
{
    EditorFixture f;
    juce::Component holder;
    holder.setSize (300, 100);
    holder.setLookAndFeel (&f.lookAndFeel());

    VectorTextButton button (*f.editor, "ALL", juce::Justification::centred, -1);
    VectorTextLabel label (*f.editor, "Attack", juce::Justification::centredLeft);
    button.setBounds (0, 0, 100, 40);
    label.setBounds (150, 0, 100, 40);
    holder.addAndMakeVisible (button);
    holder.addAndMakeVisible (label);

    CHECK (button.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    CHECK (label.getMouseCursor() == juce::MouseCursor());
    // Being disabled is what keeps clicks off the caption: JUCE does not trigger a disabled
    // button.
    CHECK_FALSE (label.isEnabled());
    CHECK_FALSE (label.getWantsKeyboardFocus());

    ClickRecorder labelClicks, buttonClicks;
    label.addListener (&labelClicks);
    button.addListener (&buttonClicks);

    DesktopWindow window (holder);
    // Catch runs the case afresh for each section, so this part is repeated and both recorders
    // start from zero every time.
    window.click (label, { 50, 20 });
    CHECK (labelClicks.clicks == 0);

    SECTION ("the last click's buttons and keys reach the listener")
    {
        // The clicks differ in button and key, so a value left over from the first would show in
        // the second, which must have Shift and no right button.
        window.click (button, { 50, 20 }, juce::ModifierKeys::rightButtonModifier);
        window.click (button, { 50, 20 }, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

        REQUIRE (buttonClicks.modifiers.size() == 2);
        CHECK (buttonClicks.modifiers[0].isRightButtonDown());
        CHECK (buttonClicks.modifiers[1].isLeftButtonDown());
        CHECK_FALSE (buttonClicks.modifiers[1].isRightButtonDown());
        CHECK (buttonClicks.modifiers[1].isShiftDown());
    }

    SECTION ("under the mouse an enabled button draws the hover colour; disabled it does not")
    {
        // The hover colour depends on the mouse really being over the button; without the REQUIRE
        // below, the later count of 0 could pass for the wrong reason.
        window.moveMouse (button, { 50, 20 });
        REQUIRE (button.isOver());
        const auto hovered = VectorTextButton::lightenForHover (juce::Colour (0xFFFFEA14));
        CHECK (countPixels (paint (button), button.getLocalBounds(), hovered, 0) > 20);

        // The mouse has not moved, so the hover colour must vanish through the disabled state
        // alone.
        button.setEnabled (false);
        CHECK (button.getMouseCursor() == juce::MouseCursor());
        CHECK (countPixels (paint (button), button.getLocalBounds(), hovered, 0) == 0);
        window.click (button, { 50, 20 });
        CHECK (buttonClicks.clicks == 0);
    }

    // The recorders were declared after the buttons and are destroyed before them, so they are
    // taken off while still alive.
    label.removeListener (&labelClicks);
    button.removeListener (&buttonClicks);
    holder.setLookAndFeel (nullptr);
}

TEST_CASE ("Focus corners are round(10 x scale) long in the focus colour", "[widgets][buttons]")
{
    // The scale goes to the fixture, so a new editor is built for each one. The longest corner,
    // 20, still fits the 60 x 40 picture: less than half its width and exactly half its height.
    for (const auto& [scale, length] : { std::pair<float, int> { 0.6f, 6 }, { 1.0f, 10 }, { 2.0f, 20 } })
    {
        INFO ("scale " << scale);
        EditorFixture f ({}, scale);
        VectorTextButton button (*f.editor, "x", juce::Justification::centred, -1);
        f.editor->addChildComponent (button);
        CHECK (button.getFocusCornerLength() == length);

        const auto image = paintWith (60, 40, clear, [&] (juce::Graphics& g) { button.drawFocusCorners (g, 60, 40); });
        const juce::Colour yellow (0xFFFFFE14);

        // The strip covers the left half; an arm coming from the right edge would begin at x = 40
        // at the earliest, so one corner is counted.
        CHECK (countPixels (image, { 0, 0, 30, 1 }, yellow, 0) == length);     // top-left, along the top
        CHECK (countPixels (image, { 0, 0, 1, 20 }, yellow, 0) == length);     // top-left, down the side
        CHECK (std::abs (countPixels (image, { 30, 39, 30, 1 }, yellow, 0) - length) <= 1);   // bottom-right, along the bottom
        // This also limits the lines to a thickness of 5 pixels at the three scales.
        CHECK (countPixels (image, { 5, 5, 50, 30 }, yellow, 0) == 0);         // nothing inside
    }
}

TEST_CASE ("Simple buttons: theme background, curved focus corners only while focused", "[widgets][buttons][gui]")
{
    EditorFixture f;
    juce::Component holder;
    holder.setSize (300, 60);
    holder.setLookAndFeel (&f.lookAndFeel());

    SimpleTextButton ok (*f.editor, "OK"), cancel (*f.editor, "Cancel");
    ok.setBounds (0, 0, 100, 40);
    cancel.setBounds (150, 0, 100, 40);
    holder.addAndMakeVisible (ok);
    holder.addAndMakeVisible (cancel);
    DesktopWindow window (holder);

    const juce::Colour yellow (0xFFFFFE14);
    // Adds up the near-yellow pixels in 6 x 6 squares at the top-left and bottom-right of a 100 x
    // 40 button (94 + 6 = 100, 34 + 6 = 40). The tolerance of 60 lets in blended pixels of the
    // curve.
    auto cornerPixels = [&] (juce::Component& b)
    {
        return countPixels (paint (b), { 0, 0, 6, 6 }, yellow, 60) + countPixels (paint (b), { 94, 34, 6, 6 }, yellow, 60);
    };

    // The grey off colour, less saturated, as the background.
    CHECK (isNear (paint (ok).getPixelAt (50, 30), juce::Colour (0xFFA0A0A0).withMultipliedAlpha (0.9f), 12));

    ok.grabKeyboardFocus();
    // Focus needs the window on the desktop; if it is not granted, the case ends here.
    REQUIRE (ok.hasKeyboardFocus (true));
    CHECK (cornerPixels (ok) > 4);

    cancel.grabKeyboardFocus();
    CHECK (cornerPixels (ok) == 0);
    CHECK (cornerPixels (cancel) > 4);

    holder.setLookAndFeel (nullptr);
}

TEST_CASE ("Icon buttons draw their glyph at half alpha when disabled", "[widgets][buttons]")
{
    EditorFixture f;
    SimpleIconButton icon (*f.editor, juce::String::charToString ((juce::juce_wchar) 0xf105));
    f.editor->addChildComponent (icon);
    icon.setSize (30, 30);

    CHECK (icon.getGlyphColour().getARGB() == 0xFFFFFFFF);
    icon.setToggleState (true, juce::dontSendNotification);
    CHECK (icon.getGlyphColour().getARGB() == 0xFF333333);
    // The button is still toggled, so this is the dark glyph at half alpha: 255 x 0.5 = 127.5,
    // rounded up to 128.
    icon.setEnabled (false);
    CHECK (icon.getGlyphColour().getAlpha() == 128);
}

TEST_CASE ("The menu button: a rounded white square with the three bars 32 pixels high at y = 6", "[widgets][buttons]")
{
    EditorFixture f;
    VectorMainMenuButton menu (*f.editor);
    f.editor->addChildComponent (menu);
    menu.setSize (40, 40);

    const auto image = paint (menu);
    CHECK (image.getPixelAt (20, 2) == juce::Colours::white);
    CHECK (image.getPixelAt (0, 0).getAlpha() < 200);          // corner size 5: the corner is cut

    // The bars, looked for away from the cut corners.
    const auto bars = inkBounds (image.getClippedImage ({ 8, 0, 24, 40 }), juce::Colours::white, 100);
    // The clip starts at y = 0, so y still counts from the button's top: 6 + 32 = 38. Across, it
    // is 24 pixels wide, of which the bars must span more than 20.
    CHECK (bars.getY() >= 6);
    CHECK (bars.getBottom() <= 38);
    CHECK (bars.getWidth() > 20);
    CHECK (menu.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST_CASE ("Transparent buttons and simple sliders", "[widgets][buttons]")
{
    EditorFixture f;
    TransparentButton overlay (*f.editor);
    overlay.setSize (50, 50);
    CHECK (inkBounds (paint (overlay), clear, 0).isEmpty());
    CHECK (overlay.getCachedComponentImage() != nullptr);

    SimpleSlider slider (*f.editor);
    // The slider has no parent to inherit from, so the look and feel is set on it directly and
    // taken away at the end.
    slider.setLookAndFeel (&f.lookAndFeel());
    CHECK (slider.isTextBoxEditable());
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setSize (100, 20);

    // JUCE's own paint adds the outline of the bar styles in the slider text outline colour.
    const auto image = paint (slider);
    // x = 99 is the last column, where the outline runs, and y = 10 is away from the corners.
    CHECK (isNear (image.getPixelAt (99, 10), juce::Colour (0xFFD3D3D3), 30));
    slider.setLookAndFeel (nullptr);
}
