/*
 * Supplies the frame, focus marks, dimming and button factories that the stepping controls build
 * on. Derived classes call the make functions while their members are initialised, which works
 * because this base is already complete by then. The buttons report to the control through the
 * listener set in adopt, and the derived class handles the click.
 */
#include "widgets/combos/SteppingControl.h"
#include "editor/ZornaEditor.h"
#include "widgets/resources/SharedUIResources.h"

SteppingControl::SteppingControl (ZornaEditor& owner)
    : ZornaBaseObject (&owner)
{
    setOpaque (false);
    setWantsKeyboardFocus (false);
    updateAlpha();
}

void SteppingControl::updateAlpha()
{
    // The alpha of a component also applies to its children, so the buttons dim without being
    // touched.
    setAlpha (isEnabled() ? 1.0f : disabledAlpha);
    repaint();
}

void SteppingControl::enablementChanged()
{
    updateAlpha();
}

void SteppingControl::paint (juce::Graphics& g)
{
    drawComboBackground (g, getWidth(), getHeight());
}

void SteppingControl::paintOverChildren (juce::Graphics& g)
{
    // The argument true counts focus held by a child, which is the usual case, as this control
    // asks for none itself.
    if (hasKeyboardFocus (true))
        drawFocusCorners (g, getWidth(), getHeight());
}

void SteppingControl::focusGained (FocusChangeType)                   { repaint(); }
void SteppingControl::focusLost (FocusChangeType)                     { repaint(); }
// Focus moving into or out of a button changes what paintOverChildren draws, so the whole control
// must repaint.
void SteppingControl::focusOfChildComponentChanged (FocusChangeType)  { repaint(); }

void SteppingControl::adopt (juce::Button& button)
{
    // Adding a child by reference takes no ownership: the unique_ptr given to the derived class
    // must keep the button alive.
    addAndMakeVisible (button);
    button.addListener (this);
}

std::unique_ptr<VectorTextButton> SteppingControl::makeGlyphButton (juce::juce_wchar glyph)
{
    auto button = std::make_unique<VectorTextButton> (*getOwner(), juce::String::charToString (glyph),
                                                      juce::Justification::centred, -1);
    button->setFont (getSharedUIResources().getIconFont());
    button->setWantsKeyboardFocus (false);
    button->setTextVerticalOffset (0.0f);
    adopt (*button);
    return button;
}

std::unique_ptr<VectorTextButton> SteppingControl::makeTextButton (const juce::String& text, int maxCharacters)
{
    auto button = std::make_unique<VectorTextButton> (*getOwner(), text, juce::Justification::centredLeft, maxCharacters);
    button->setFont (getSharedUIResources().getDisplayFont());
    button->setWantsKeyboardFocus (true);
    button->setTextVerticalOffset (-0.1f);
    adopt (*button);
    return button;
}

int SteppingControl::layoutArrows (juce::Button& left, juce::Button& right)
{
    const int w = getWidth(), h = getHeight();
    // At a height of 20, b is 12 and a is 14, so the arrows sit 3 below the top, at w - 24 and w -
    // 12.
    const int b = juce::roundToInt (0.6f * (float) h);
    const int a = juce::roundToInt (0.7f * (float) h);

    left.setBounds (w - 2 * b, (h - a) / 2, b, a);
    right.setBounds (w - b, (h - a) / 2, b, a);
    return b;
}
