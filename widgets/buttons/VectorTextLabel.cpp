/*
 * Turns text buttons into captions: the constructors pass -1 for an unlimited text length, then
 * replace the display font and disable the button. Painting stays with VectorTextButton, which
 * asks the overridden getTextColour() for the colour of each kind; the background label only adds
 * a box beneath the text.
 */
#include "widgets/buttons/VectorTextLabel.h"
#include "editor/ZornaEditor.h"
#include "widgets/resources/SharedUIResources.h"
#include "widgets/lookandfeel/ThemeColours.h"

namespace
{
    void makeCaption (VectorTextButton& caption, const juce::Font& font)
    {
        caption.setFont (font);
        caption.setWantsKeyboardFocus (false);
        // Disabling also stops the hover colour, which paintText() gives only to enabled buttons.
        caption.setEnabled (false);
    }
}

VectorTextLabel::VectorTextLabel (ZornaEditor& owner, const juce::String& text, juce::Justification j)
    : VectorTextButton (owner, text, j, -1)
{
    makeCaption (*this, owner.getSharedUIResources().getLabelFont());
}

juce::Colour VectorTextLabel::getTextColour()
{
    return findColour (themecolours::textLabelText);
}

VectorTextTitle::VectorTextTitle (ZornaEditor& owner, const juce::String& text, juce::Justification j)
    : VectorTextButton (owner, text, j, -1)
{
    makeCaption (*this, owner.getSharedUIResources().getTitleFont());
}

juce::Colour VectorTextTitle::getTextColour()
{
    return findColour (themecolours::textTitleText);
}

VectorBackgroundTextLabel::VectorBackgroundTextLabel (ZornaEditor& owner, const juce::String& text,
                                                      juce::Justification j)
    : VectorTextLabel (owner, text, j)
{
}

juce::Colour VectorBackgroundTextLabel::getTextColour()
{
    return findColour (themecolours::textButtonText);
}

void VectorBackgroundTextLabel::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    // The box comes first, as it would otherwise cover the text.
    drawComboBackground (g, getWidth(), getHeight());
    paintText (g, isMouseOverButton);
}
