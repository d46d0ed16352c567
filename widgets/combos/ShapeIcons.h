#pragma once

/*  The icons of the filter-type and LFO-waveform combo boxes: paths laid out in a
    box of the item area's size with its origin at (0, 0), drawn in the middle 65 %
    of the box, in the text-button colour. What the boxes have in common.
*/

#include "widgets/combos/DrawableComboboxComponent.h"

namespace shapeicons
{
    /** Moves a path laid out in a w x h box into the middle 65 % of it. */
    juce::AffineTransform iconPlacement (float w, float h);

    /** Strokes the icon in the text-button colour, 2.25 x scale thick, round ends. */
    void strokeIcon (juce::Graphics&, const DrawableComboboxComponent&, const juce::Path& icon, float w, float h,
                     juce::PathStrokeType::JointStyle);

    /** Text in the display font at the given height, in the text-button colour. */
    void drawText (juce::Graphics&, const DrawableComboboxComponent&, const juce::String&, float height,
                   juce::Rectangle<float> area, juce::Justification, bool useEllipsis);
}
