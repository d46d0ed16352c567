#pragma once

/*  The zone filter's type as a drawing: "OFF", low-pass, high-pass, band-pass 1
    and 2, notch and peak responses. The page sets the index; the arrows and the
    drawing report clicks to the page. Message thread only.
*/

#include "widgets/combos/DrawableComboboxComponent.h"

class FilterShapeComboBox : public DrawableComboboxComponent
{
public:
    explicit FilterShapeComboBox (ZornaEditor& owner);

    /** The icon of a filter type in a w x h box (empty for "OFF" and unknown types). */
    static juce::Path makeIcon (int index, float w, float h);

    void drawComboboxItem (juce::Graphics&, int index, juce::Rectangle<int> area) override;
};
