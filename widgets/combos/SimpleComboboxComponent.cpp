/*
 * Places a text button and two arrows and reports their clicks to the listeners. It holds no value
 * of its own: the shown text is kept in the text button, where getText reads it back.
 */
#include "widgets/combos/SimpleComboboxComponent.h"

SimpleComboboxComponent::SimpleComboboxComponent (ZornaEditor& owner, int maxCharacters)
    : SteppingControl (owner),
      textButton (makeTextButton ({}, maxCharacters)),
      leftButton (makeGlyphButton (leftArrowGlyph)),
      rightButton (makeGlyphButton (rightArrowGlyph))
{
}

SimpleComboboxComponent::~SimpleComboboxComponent() = default;

void SimpleComboboxComponent::addListener (Listener* l)     { listeners.add (l); }
void SimpleComboboxComponent::removeListener (Listener* l)  { listeners.remove (l); }

void SimpleComboboxComponent::setText (const juce::String& text)
{
    // White space at the start is kept.
    textButton->setButtonText (text.trimEnd());
}

void SimpleComboboxComponent::resized()
{
    const int b = layoutArrows (*leftButton, *rightButton);
    // The text ends where the left arrow begins: 120 wide and 20 high gives b = 12, so it spans 4
    // to 96.
    textButton->setBounds (4, 0, getWidth() - 2 * b - 4, getHeight());
}

void SimpleComboboxComponent::buttonClicked (juce::Button* button)
{
    if (button == leftButton.get())
        listeners.call (&Listener::simpleComboboxLeftClicked, this, button);
    else if (button == rightButton.get())
        listeners.call (&Listener::simpleComboboxRightClicked, this, button);
    else if (button == textButton.get())
        listeners.call (&Listener::simpleComboboxTextClicked, this, button);
}
