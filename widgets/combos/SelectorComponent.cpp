/*
 * Lays out a text and three glyph buttons in a row and turns their clicks into listener calls. The
 * make functions of the base create each button and register this control with it, so a click
 * arrives in buttonClicked, which passes it on and changes nothing itself.
 */
#include "widgets/combos/SelectorComponent.h"

SelectorComponent::SelectorComponent (ZornaEditor& owner, int maxCharacters)
    : SteppingControl (owner),
      textButton (makeTextButton ("---", maxCharacters)),
      leftButton (makeGlyphButton (leftArrowGlyph)),
      rightButton (makeGlyphButton (rightArrowGlyph)),
      menuButton (makeGlyphButton (downArrowGlyph))
{
}

SelectorComponent::~SelectorComponent() = default;

void SelectorComponent::addListener (Listener* l)     { listeners.add (l); }
void SelectorComponent::removeListener (Listener* l)  { listeners.remove (l); }

void SelectorComponent::setTextWithPrefixAndSuffix (const juce::String& text, const juce::String& prefix,
                                                    const juce::String& suffix)
{
    // Trims the text alone, so spaces in the prefix or suffix survive as separators.
    textButton->setButtonText (prefix + text.trim() + suffix);
}

void SelectorComponent::resized()
{
    // The buttons take the full height; their widths follow the control's width.
    const int w = getWidth(), h = getHeight();
    // At a width of 200, b is 13 and c is 16: the text spans 4 to 158, the arrows start at 158 and
    // 171, and the menu arrow fills 184 to 200.
    const int b = juce::roundToInt (0.065f * (float) w);
    const int c = juce::roundToInt (0.08f * (float) w);

    textButton->setBounds (4, 0, w - 2 * b - c - 4, h);
    leftButton->setBounds (w - 2 * b - c, 0, b, h);
    rightButton->setBounds (w - c - b, 0, b, h);
    menuButton->setBounds (w - c, 0, c, h);
}

void SelectorComponent::buttonClicked (juce::Button* button)
{
    // The sender is known by its address; a button that is none of the four is ignored.
    if (button == leftButton.get())
        listeners.call (&Listener::selectorLeftClicked, this, button);
    else if (button == rightButton.get())
        listeners.call (&Listener::selectorRightClicked, this, button);
    else if (button == textButton.get())
        listeners.call (&Listener::selectorTextClicked, this, button);
    else if (button == menuButton.get())
        listeners.call (&Listener::selectorMenuClicked, this, button);
}
