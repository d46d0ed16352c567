/*
 * Draws a filled rounded box over the whole button and an icon glyph on top, both sized from the
 * current bounds, so a resize needs no stored layout. The hover and pressed states do not alter
 * the picture.
 */
#include "widgets/buttons/VectorMainMenuButton.h"
#include "editor/ZornaEditor.h"
#include "widgets/resources/SharedUIResources.h"
#include "widgets/lookandfeel/ThemeColours.h"

VectorMainMenuButton::VectorMainMenuButton (ZornaEditor& owner)
    : juce::Button (juce::String()),
      ZornaBaseObject (&owner)
{
    setOpaque (false);
    setWantsKeyboardFocus (false);
    updateCursorForEnablement (*this, juce::MouseCursor::PointingHandCursor);
}

void VectorMainMenuButton::enablementChanged()
{
    updateCursorForEnablement (*this, juce::MouseCursor::PointingHandCursor);
    juce::Button::enablementChanged();
}

void VectorMainMenuButton::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth(), h = getHeight();

    g.setColour (findColour (themecolours::menuButtonBackground));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, (float) (w / 8));

    const int f = juce::roundToInt (0.8f * (float) h);
    // Centres the glyph, then lowers it by 5 % of the height: a height of 40 gives f = 32 and y =
    // 4 + 2 = 6.
    const int y = (int) ((float) (h - f) * 0.5f + (float) juce::roundToInt (0.05f * (float) h));

    g.setColour (findColour (themecolours::menuButtonForeground));
    g.setFont (getSharedUIResources().getIconFont().withHeight ((float) f));
    g.drawText (juce::String::charToString ((juce::juce_wchar) 0xf0c9), 0, y, w, f, juce::Justification::centred, false);
}
