#pragma once

#include "widgets/base/ZornaBaseObject.h"

/** The options menu button: a rounded square with the three-bar glyph of the icon
    font, in the theme's menu-button colours. */
class VectorMainMenuButton : public juce::Button,
                             public ZornaBaseObject
{
public:
    explicit VectorMainMenuButton (ZornaEditor& owner);

protected:
    void enablementChanged() override;
    void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VectorMainMenuButton)
};
