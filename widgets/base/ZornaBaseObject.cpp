/*
 * Draws and scales for the widgets by asking the owning editor for its scale and colours at each
 * call. Nothing is cached here, so a changed scale or colour shows at the next paint. The owner
 * pointer is used without a check, so it must be non-null before these methods are called. The
 * drawing methods take the widget's size as arguments and leave the graphics context's colour or
 * gradient changed.
 */
#include "widgets/base/ZornaBaseObject.h"
#include "editor/ZornaEditor.h"
#include "processor/Zorna.h"

Zorna* ZornaBaseObject::getProcessor() const noexcept
{
    return &owner->getProcessor();
}

SharedUIResources& ZornaBaseObject::getSharedUIResources() const noexcept
{
    return owner->getSharedUIResources();
}

float ZornaBaseObject::scaled (float x) const noexcept
{
    return x * owner->getUIScale();
}

int ZornaBaseObject::getFocusCornerLength() const noexcept
{
    return juce::roundToInt (10.0f * owner->getUIScale());
}

juce::Colour ZornaBaseObject::ownerColour (int colourId) const
{
    return owner->findColour (colourId);
}

void ZornaBaseObject::drawFocusCorners (juce::Graphics& g, int width, int height) const
{
    const float L = (float) getFocusCornerLength();
    const float w = (float) width, h = (float) height;

    // On the edges: half of each line is clipped, a one-pixel bracket shows.
    const juce::Line<float> segments[] = {
        { 0, 0, L, 0 },         { 0, 0, 0, L },
        { w - L, 0, w, 0 },     { w, 0, w, L },
        { 0, h, 0, h - L },     { 0, h, L, h },
        { w - L, h, w, h },     { w, h - L, w, h },
    };

    juce::Path corners;

    // addLineSegment adds a closed rectangle 2 thick for each line, so the path is filled below,
    // not stroked.
    for (const auto& segment : segments)
        corners.addLineSegment (segment, 2.0f);

    g.setColour (ownerColour (themecolours::focusIndicator));
    g.fillPath (corners);
}

void ZornaBaseObject::drawRoundedFocusCorners (juce::Graphics& g, int width, int height) const
{
    const float L = (float) getFocusCornerLength();
    const float w = (float) width, h = (float) height;

    struct Curve { float x0, y0, cx, cy, x1, y1; };
    // Start, control and end point of each curve. The control point is the corner itself, so the
    // curve bends towards it without touching: with L 10 the first one passes through (2.5, 2.5).
    const Curve curves[] = {
        { 0, L, 0, 0, L, 0 },
        { w - L, 0, w, 0, w, L },
        { 0, h - L, 0, h, L, h },
        { w - L, h, w, h, w, h - L },
    };

    g.setColour (ownerColour (themecolours::focusIndicator));
    const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    for (const auto& c : curves)
    {
        juce::Path corner;
        corner.startNewSubPath (c.x0, c.y0);
        corner.quadraticTo (c.cx, c.cy, c.x1, c.y1);
        g.strokePath (corner, stroke);
    }
}

void ZornaBaseObject::drawComboBackground (juce::Graphics& g, int width, int height) const
{
    const float w = (float) width, h = (float) height;

    juce::Path box;
    box.addRoundedRectangle (0.0f, 0.0f, w, h, 4.0f, 4.0f, true, true, true, true);

    g.setGradientFill ({ ownerColour (themecolours::comboBackgroundTop), w * 0.5f, 0.0f,
                         ownerColour (themecolours::comboBackgroundBottom), w * 0.5f, h, false });
    g.fillPath (box);

    // This gradient ends at half the height, so the outline's lower half has the bottom highlight
    // colour throughout.
    g.setGradientFill ({ ownerColour (themecolours::comboBackgroundTopHighlight), w * 0.5f, 0.0f,
                         ownerColour (themecolours::comboBackgroundBottomHighlight), w * 0.5f, h * 0.5f, false });
    g.strokePath (box, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void ZornaBaseObject::updateCursorForEnablement (juce::Component& c, juce::MouseCursor::StandardCursorType whenEnabled)
{
    // The enablement is read only at this moment, so call this again whenever it changes.
    c.setMouseCursor (c.isEnabled() ? juce::MouseCursor (whenEnabled) : juce::MouseCursor());
}
