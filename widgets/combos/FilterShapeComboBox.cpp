/*
 * Draws a filter type as a small response curve, or as the word "OFF" for index 0. makeIcon builds
 * the curve in a box whose corner is 0, 0 with y growing downwards, and drawComboboxItem strokes
 * it and adds a digit where two types share a curve.
 */
#include "widgets/combos/FilterShapeComboBox.h"
#include "widgets/combos/ShapeIcons.h"

FilterShapeComboBox::FilterShapeComboBox (ZornaEditor& owner) : DrawableComboboxComponent (owner) {}

juce::Path FilterShapeComboBox::makeIcon (int index, float w, float h)
{
    juce::Path p;

    switch (index)
    {
        case 1:     // low-pass with a resonant peak
            // In a 40 x 20 box the line starts at (0, 5), reaches the top at (30, 0) and drops to
            // (40, 20).
            p.startNewSubPath (0.0f, 0.25f * h);
            p.quadraticTo (0.5f * w, 0.25f * h, 0.75f * w, 0.0f);
            p.quadraticTo (w, 0.0f, w, h);
            break;

        case 2:     // its mirror image, high-pass
            p.startNewSubPath (w, 0.25f * h);
            p.quadraticTo (0.5f * w, 0.25f * h, 0.25f * w, 0.0f);
            p.quadraticTo (0.0f, 0.0f, 0.0f, h);
            break;

        case 3:
        case 4:     // band-pass, told apart by their digit
            // The arch spans the middle half of the width, which leaves room beneath it for the
            // centred digit.
            p.startNewSubPath (0.0f, 0.8f * h);
            p.lineTo (0.25f * w, 0.8f * h);
            p.quadraticTo (0.25f * w, 0.0f, 0.5f * w, 0.0f);
            p.quadraticTo (0.75f * w, 0.0f, 0.75f * w, 0.8f * h);
            p.lineTo (w, 0.8f * h);
            break;

        case 5:     // notch
            p.startNewSubPath (0.0f, 0.2f * h);
            p.lineTo (0.25f * w, 0.2f * h);
            p.quadraticTo (0.25f * w, h, 0.5f * w, h);
            p.quadraticTo (0.75f * w, h, 0.75f * w, 0.2f * h);
            p.lineTo (w, 0.2f * h);
            break;

        case 6:     // peak
            p.startNewSubPath (0.0f, h);
            p.quadraticTo (0.25f * w, h, 0.5f * w, 0.0f);
            p.quadraticTo (0.75f * w, h, w, h);
            break;

        default:
            break;
    }

    return p;
}

void FilterShapeComboBox::drawComboboxItem (juce::Graphics& g, int index, juce::Rectangle<int> area)
{
    const auto a = area.toFloat();
    const float w = a.getWidth(), h = a.getHeight();

    if (index == 0)
    {
        shapeicons::drawText (g, *this, "OFF", 0.7f * h, { a.getX() + 0.075f * w, a.getY(), 0.85f * w, h },
                              juce::Justification::centredLeft, true);
        return;
    }

    const auto icon = makeIcon (index, w, h);

    // Index -1 and unknown types have an empty path, so nothing is drawn for them.
    if (icon.isEmpty())
        return;

    shapeicons::strokeIcon (g, *this, icon, w, h, juce::PathStrokeType::curved);

    // Drawn after the curve, so the digit stays on top where they meet.
    if (index == 3 || index == 4)
        shapeicons::drawText (g, *this, index == 3 ? "1" : "2", 0.6f * h, a, juce::Justification::centredBottom, false);
}
