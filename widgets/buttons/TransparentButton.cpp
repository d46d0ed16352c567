/*
 * Catches clicks without taking the keyboard focus, and renews its cursor when the enabled state
 * changes.
 */
#include "widgets/buttons/TransparentButton.h"

TransparentButton::TransparentButton (ZornaEditor& owner)
    : juce::Button (juce::String()),
      ZornaBaseObject (&owner)
{
    setOpaque (false);
    setWantsKeyboardFocus (false);
    // Hovering and pressing change nothing on screen, so they need no repaint.
    setRepaintsOnMouseActivity (false);
    setBufferedToImage (true);
    updateCursorForEnablement (*this, juce::MouseCursor::PointingHandCursor);
}

void TransparentButton::enablementChanged()
{
    updateCursorForEnablement (*this, juce::MouseCursor::PointingHandCursor);
    juce::Button::enablementChanged();
}
