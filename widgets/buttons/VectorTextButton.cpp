/*
 * Paints from stored settings: paintText() takes the colour from the virtual getTextColour(),
 * lightens it for an enabled button under the mouse, and draws getShownText() inside
 * getTextArea(). The setters change those settings and ask for a repaint. Subclasses can vary the
 * colour or add a background without repeating the text code.
 */
#include "widgets/buttons/VectorTextButton.h"
#include "editor/ZornaEditor.h"
#include "widgets/resources/SharedUIResources.h"
#include "widgets/lookandfeel/ThemeColours.h"

VectorTextButton::VectorTextButton (ZornaEditor& owner, const juce::String& text, juce::Justification j,
                                    int limit)
    : juce::Button (juce::String()),
      ZornaBaseObject (&owner),
      font (owner.getSharedUIResources().getDisplayFont()),
      justification (j),
      maxCharacters (limit)
{
    setButtonText (text);
    setOpaque (false);
    setWantsKeyboardFocus (false);
    updateCursorForEnablement (*this, juce::MouseCursor::PointingHandCursor);
}

// Only the typeface and style show: paintText() replaces the height with 0.7 of the button's.
void VectorTextButton::setFont (const juce::Font& newFont)
{
    if (newFont == font)
        return;

    font = newFont;
    repaint();
}

void VectorTextButton::setJustification (juce::Justification newJustification)
{
    if (newJustification == justification)
        return;

    justification = newJustification;
    repaint();
}

void VectorTextButton::setTextVerticalOffset (float proportion)
{
    if (proportion == verticalOffset)
        return;

    verticalOffset = proportion;
    repaint();
}

juce::Colour VectorTextButton::getTextColour()
{
    return findColour (themecolours::textButtonText);
}

juce::Rectangle<int> VectorTextButton::getTextArea() const
{
    const int w = getWidth(), h = getHeight();
    const int m = juce::roundToInt (0.05f * (float) h);
    int off = juce::roundToInt ((float) h * std::abs (verticalOffset));

    if (verticalOffset < 0.0f)
        off = -off;

    // At 100 by 40, m is 2 and the area is 96 by 36. An offset of -0.1 cuts the height to 32, and
    // centred text rises by 2 pixels, half the offset, because the top edge stays put.
    return { m, m, w - 2 * m, h - 2 * m + off };
}

juce::String VectorTextButton::getShownText() const
{
    const auto text = getButtonText();
    // Zero or a negative limit, such as the captions' -1, shows everything; a limit of 3 turns
    // "Delay" into "Del".
    return maxCharacters > 0 ? text.substring (0, maxCharacters) : text;
}

juce::Colour VectorTextButton::lightenForHover (juce::Colour c)
{
    auto lighten = [] (juce::uint8 component)
    {
        // The cast drops the fraction: 100 gives 158.125, stored as 158, while 255 stays 255.
        return (juce::uint8) (255.0f - (255.0f - (float) component) * 0.625f);
    };

    return juce::Colour (lighten (c.getRed()), lighten (c.getGreen()), lighten (c.getBlue()), c.getAlpha());
}

void VectorTextButton::enablementChanged()
{
    updateCursorForEnablement (*this, juce::MouseCursor::PointingHandCursor);
    juce::Button::enablementChanged();
}

// Runs before JUCE tells the listeners, so the value they read is current.
void VectorTextButton::clicked (const juce::ModifierKeys& modifiers)
{
    lastClickModifiers = modifiers;
}

void VectorTextButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    paintText (g, isMouseOverButton);
}

void VectorTextButton::paintText (juce::Graphics& g, bool isMouseOverButton)
{
    auto colour = getTextColour();

    // A pressed button also counts as under the mouse.
    if (isMouseOverButton && isEnabled())
        colour = lightenForHover (colour);

    g.setFont (font.withHeight (0.7f * (float) getHeight()));
    g.setColour (colour);
    g.drawText (getShownText(), getTextArea(), justification, false);
}
