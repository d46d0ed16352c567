#pragma once

/*  The captions of the pages: disabled text buttons (no mouse, no focus, the normal
    cursor) in the label or title font. A page may enable a title to make it
    clickable.
*/

#include "widgets/buttons/VectorTextButton.h"

/** A caption in the label font and the theme's label colour. */
class VectorTextLabel : public VectorTextButton
{
public:
    VectorTextLabel (ZornaEditor& owner, const juce::String& text, juce::Justification);
    juce::Colour getTextColour() override;
};

/** A section title in the title font and the theme's title colour. */
class VectorTextTitle : public VectorTextButton
{
public:
    VectorTextTitle (ZornaEditor& owner, const juce::String& text, juce::Justification);
    juce::Colour getTextColour() override;
};

/** A caption on the rounded gradient box, in the text-button colour. */
class VectorBackgroundTextLabel : public VectorTextLabel
{
public:
    VectorBackgroundTextLabel (ZornaEditor& owner, const juce::String& text, juce::Justification);
    juce::Colour getTextColour() override;

protected:
    void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;
};
