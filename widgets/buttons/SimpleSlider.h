#pragma once

#include "widgets/base/ZornaBaseObject.h"

/** JUCE's slider with an editable text box and no pop-up, drawn by the look-and-feel
    (JUCE draws the outline of bar styles without a text box itself). The owning page
    sets style, range and listeners. */
class SimpleSlider : public juce::Slider,
                     public ZornaBaseObject
{
public:
    explicit SimpleSlider (ZornaEditor& owner);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleSlider)
};
