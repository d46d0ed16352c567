#pragma once

/*  The vector-drawn text button of the pages: its text in the display font at 0.7 of
    its height, in the theme's text-button colour, lightened under the mouse. The
    captions (labels and titles) are disabled buttons of the same kind.
*/

#include "widgets/base/ZornaBaseObject.h"

class VectorTextButton : public juce::Button,
                         public ZornaBaseObject
{
public:
    /** maxCharacters above 0 cuts the shown text to that many characters (no ellipsis). */
    VectorTextButton (ZornaEditor& owner, const juce::String& text, juce::Justification justification,
                      int maxCharacters);

    /** Each setter repaints, and does nothing when the value is the stored one. */
    void setFont (const juce::Font&);
    void setJustification (juce::Justification);

    /** The proportion of the height by which the text area grows (positive) or
        shrinks (negative, which raises vertically centred text). */
    void setTextVerticalOffset (float proportion);

    const juce::Font& getFont() const noexcept          { return font; }
    juce::Justification getJustification() const noexcept { return justification; }

    /** The modifier keys and mouse buttons of the latest click: listeners read it to
        tell a right click (all zones) or a click with Shift or Ctrl from a plain one. */
    juce::ModifierKeys getLastClickModifiers() const noexcept { return lastClickModifiers; }

    /** The text colour of this kind of button, looked up on the button itself. */
    virtual juce::Colour getTextColour();

    /** Where the text is drawn, for the current size and vertical offset. */
    juce::Rectangle<int> getTextArea() const;

    /** The shown text: the button text cut to the character limit. */
    juce::String getShownText() const;

    /** The hover colour: each of red, green and blue moved 37.5 % towards 255. */
    static juce::Colour lightenForHover (juce::Colour);

protected:
    void enablementChanged() override;
    void clicked (const juce::ModifierKeys&) override;
    void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;

    /** The text part of the paint, shared with the background label. */
    void paintText (juce::Graphics&, bool isMouseOverButton);

private:
    juce::Font font;
    juce::Justification justification;
    float verticalOffset = 0.0f;
    int maxCharacters;
    juce::ModifierKeys lastClickModifiers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VectorTextButton)
};
