#pragma once

/*  The LFO's waveform as a drawing: sine, triangle, saw, square and random steps.
    The page sets the index; the arrows and the drawing report clicks to the page.
    Message thread only.
*/

#include "widgets/combos/DrawableComboboxComponent.h"

class LfoShapeComboBox : public DrawableComboboxComponent
{
public:
    explicit LfoShapeComboBox (ZornaEditor& owner);

    /** The icon of a waveform in a w x h box; the sine and the random steps take
        their heights from the box's own height H. Empty for unknown indices. */
    static juce::Path makeIcon (int index, float w, float h, float H);

    void drawComboboxItem (juce::Graphics&, int index, juce::Rectangle<int> area) override;
};
