/*
 * Gives the icon-drawing boxes one placement, one stroke style and one text style. Colour, scale
 * and font are read from the box at each call, so nothing is kept between paints.
 */
#include "widgets/combos/ShapeIcons.h"
#include "widgets/lookandfeel/ThemeColours.h"
#include "widgets/resources/SharedUIResources.h"

namespace shapeicons
{
    // The offset is half of what the scaling leaves free, (1 - 0.65) / 2 = 0.175: with w = 100, x
    // runs from 17.5 to 82.5.
    juce::AffineTransform iconPlacement (float w, float h)
    {
        return juce::AffineTransform::scale (0.65f).translated (0.175f * w, 0.175f * h);
    }

    void strokeIcon (juce::Graphics& g, const DrawableComboboxComponent& box, const juce::Path& icon, float w, float h,
                     juce::PathStrokeType::JointStyle joints)
    {
        g.setColour (box.findColour (themecolours::textButtonText));
        // The placement moves the path's points before they are stroked, so the line width is not
        // shrunk by 0.65.
        g.strokePath (icon, juce::PathStrokeType (box.scaled (2.25f), joints, juce::PathStrokeType::rounded),
                      iconPlacement (w, h));
    }

    void drawText (juce::Graphics& g, const DrawableComboboxComponent& box, const juce::String& text, float height,
                   juce::Rectangle<float> area, juce::Justification justification, bool useEllipsis)
    {
        g.setColour (box.findColour (themecolours::textButtonText));
        g.setFont (box.getSharedUIResources().getDisplayFont().withHeight (height));
        g.drawText (text, area, justification, useEllipsis);
    }
}
