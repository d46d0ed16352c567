/*
 * Paints in three layers: the look-and-feel's background in the toggle state's colour, then the
 * words or the icon glyph, then the focus corners. The icon button replaces only the middle layer
 * and shares the other two. Changes of enablement and focus refresh the cursor and the picture,
 * and each click stores its modifiers.
 */
#include "widgets/buttons/SimpleTextButton.h"
#include "editor/ZornaEditor.h"
#include "widgets/resources/SharedUIResources.h"

SimpleTextButton::SimpleTextButton (ZornaEditor& owner, const juce::String& text)
    : juce::TextButton (text),
      ZornaBaseObject (&owner)
{
    setButtonText (text);
    setWantsKeyboardFocus (true);
    updateCursorForEnablement (*this, juce::MouseCursor::PointingHandCursor);
}

// Also runs when a parent is enabled or disabled, as isEnabled() depends on the parents too.
void SimpleTextButton::enablementChanged()
{
    updateCursorForEnablement (*this, juce::MouseCursor::PointingHandCursor);
    juce::TextButton::enablementChanged();
}

void SimpleTextButton::focusGained (FocusChangeType cause)
{
    juce::TextButton::focusGained (cause);
    repaint();
}

void SimpleTextButton::focusLost (FocusChangeType cause)
{
    juce::TextButton::focusLost (cause);
    repaint();
}

// JUCE calls this before the button's listeners and onClick, so they can already read the
// modifiers of the click they handle.
void SimpleTextButton::clicked (const juce::ModifierKeys& modifiers)
{
    lastClickModifiers = modifiers;
}

void SimpleTextButton::paintBackground (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    const int colourId = getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId;
    getLookAndFeel().drawButtonBackground (g, *this, findColour (colourId), isMouseOverButton, isButtonDown);
}

void SimpleTextButton::paintFocus (juce::Graphics& g)
{
    if (hasKeyboardFocus (true))
        drawRoundedFocusCorners (g, getWidth(), getHeight());
}

void SimpleTextButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    paintBackground (g, isMouseOverButton, isButtonDown);
    getLookAndFeel().drawButtonText (g, *this, isMouseOverButton, isButtonDown);
    paintFocus (g);
}

//==============================================================================
SimpleIconButton::SimpleIconButton (ZornaEditor& owner, const juce::String& glyph)
    : SimpleTextButton (owner, glyph)
{
}

juce::Colour SimpleIconButton::getGlyphColour()
{
    const int colourId = getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    // Multiplying keeps the theme's own transparency: an alpha of 0.8 becomes 0.4 when disabled.
    return findColour (colourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f);
}

void SimpleIconButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    paintBackground (g, isMouseOverButton, isButtonDown);

    const int w = getWidth(), h = getHeight();
    const auto font = getSharedUIResources().getIconFont().withHeight (0.8f * (float) h);

    g.setFont (font);
    g.setColour (getGlyphColour());

    // At 40 by 30 the font is 24 high, yIndent is 4, cornerSize 15 and fontHeight 14. A free side
    // gets an indent of 9 (2 + 15 / 2), a connected one 5 (2 + 15 / 4), so two free sides leave 22
    // by 22 for the glyph.
    const int yIndent = juce::jmin (4, juce::roundToInt (0.3f * (float) h));
    const int cornerSize = juce::jmin (w, h) / 2;
    const int fontHeight = juce::roundToInt (0.6f * font.getHeight());
    const int leftIndent  = juce::jmin (fontHeight, 2 + cornerSize / (isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (isConnectedOnRight() ? 4 : 2));

    g.drawFittedText (getButtonText(), leftIndent, yIndent, w - leftIndent - rightIndent, h - 2 * yIndent,
                      juce::Justification::centred, 1, 0.0f);

    paintFocus (g);
}
