#pragma once

/*  JUCE text buttons drawn through the look-and-feel in the theme's toggle colours,
    with curved focus corners while they hold the keyboard focus: one for words,
    one for a single glyph of the icon font.
*/

#include "widgets/base/ZornaBaseObject.h"

class SimpleTextButton : public juce::TextButton,
                         public ZornaBaseObject
{
public:
    SimpleTextButton (ZornaEditor& owner, const juce::String& text);

    /** The modifier keys and mouse buttons of the latest click. */
    juce::ModifierKeys getLastClickModifiers() const noexcept { return lastClickModifiers; }

protected:
    void enablementChanged() override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void clicked (const juce::ModifierKeys&) override;
    void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;

    /** The background of both kinds, in the toggle state's colour. */
    void paintBackground (juce::Graphics&, bool isMouseOverButton, bool isButtonDown);
    void paintFocus (juce::Graphics&);

private:
    juce::ModifierKeys lastClickModifiers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleTextButton)
};

/** A button showing one glyph of the icon font, at half alpha when disabled. */
class SimpleIconButton : public SimpleTextButton
{
public:
    SimpleIconButton (ZornaEditor& owner, const juce::String& glyph);

    /** The glyph's colour for the current toggle and enabled state. */
    juce::Colour getGlyphColour();

protected:
    void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;
};
