/*
 * Draws the knob in layers and passes the base class's notifications on to its listeners. Value
 * and morph stay in the base class; painting reads them afresh and turns them into angles with
 * angleForValue, so cap, pointer and sector agree. Value and show calls go out directly, while the
 * edit request is posted.
 */
#include "widgets/controls/VectorMorphKnob.h"
#include "widgets/lookandfeel/ThemeColours.h"

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float scaleStart = -3.0f * pi / 4.0f;
    constexpr float scaleEnd = 3.0f * pi / 4.0f;

    /** The point at angle a (clockwise from twelve o'clock) on the ellipse with that
        centre and those radii. */
    juce::Point<float> onEllipse (float cx, float cy, float rx, float ry, float a)
    {
        // Sine gives x and minus cosine gives y because y grows downwards: a = 0 yields (cx, cy -
        // ry), the top.
        return { cx + rx * std::sin (a), cy - ry * std::cos (a) };
    }

    juce::Path lineBetween (juce::Point<float> a, juce::Point<float> b)
    {
        juce::Path p;
        p.startNewSubPath (a);
        p.lineTo (b);
        return p;
    }

    juce::PathStrokeType plainStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
    }
}

VectorMorphKnob::VectorMorphKnob (ZornaEditor& owner) : MorphValueControl (owner)
{
    repaint();
}

VectorMorphKnob::~VectorMorphKnob() = default;

void VectorMorphKnob::disableMorph()
{
    if (! isMorphEnabled())
        return;

    switchMorphOff();
    repaint();
}

void VectorMorphKnob::addListener (Listener* l)      { listeners.add (l); }
void VectorMorphKnob::removeListener (Listener* l)   { listeners.remove (l); }

void VectorMorphKnob::sendValueChanged (int which)
{
    listeners.call (&Listener::vectorMorphKnobValueChanged, this, which, isAllZones());
}

void VectorMorphKnob::sendShow (int which, bool held)
{
    listeners.call (&Listener::vectorMorphKnobShowValue, this, which, held);
}

void VectorMorphKnob::postEditRequest()
{
    // Posted, so keyStateChanged has returned before a listener reacts to Return.
    listeners.callAsync (&Listener::vectorMorphKnobEditRequested, this);
}

bool VectorMorphKnob::acceptsDoubleClick (const juce::ModifierKeys& mods) const
{
    return valuecontrols::isGestureButton (mods);
}

float VectorMorphKnob::angleForValue (double v) noexcept
{
    // Linear over 3 pi / 2: 0 gives -3 pi / 4, 0.5 gives 0 and 1 gives 3 pi / 4. Nothing is
    // clamped, so a value outside 0..1 would point off the scale.
    return (float) (v * 3.0 * juce::MathConstants<double>::pi / 2.0 - 3.0 * juce::MathConstants<double>::pi / 4.0);
}

//==============================================================================
void VectorMorphKnob::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // Goes into stroke widths only; positions and radii follow from the component's size.
    const float s = scaled (1.0f);

    // The lower quarter keeps the bottom colour; the scale's wedge gets the other.
    g.setColour (findColour (themecolours::knobBackgroundBottom));
    g.fillEllipse (0.0f, 0.0f, w, h);

    juce::Path wedge;
    wedge.addPieSegment (0.0f, 0.0f, w, h, scaleStart, scaleEnd, 0.0f);
    g.setColour (findColour (themecolours::knobBackground));
    g.fillPath (wedge);

    // The order matters: the cap hides the inner part of the ticks, the pointer lies on the cap,
    // and the translucent sector tints what is beneath it.
    paintScale (g, w, h, s);
    paintCap (g, w, h);
    paintPointer (g, w, h, s);
    paintMorphSector (g, w, h, s);

    if (hasKeyboardFocus (true))
        drawFocusCorners (g, getWidth(), getHeight());
}

void VectorMorphKnob::paintScale (juce::Graphics& g, float w, float h, float s) const
{
    const float cx = w / 2.0f, cy = h / 2.0f, rx = 0.45f * w, ry = 0.45f * h;
    g.setColour (findColour (themecolours::knobBackgroundLines));

    auto tick = [&] (float angle, float thickness)
    {
        const auto outer = onEllipse (cx, cy, rx, ry, angle);
        // The line runs right to the centre; on a square knob only the piece from 0.38 to 0.45 of
        // the width shows outside the cap.
        g.strokePath (lineBetween (outer, { cx, cy }), plainStroke (thickness));
    };

    // Thirteen inner ticks split the scale into 14 equal parts of 3 pi / 28. The seventh falls on
    // angle 0, where the centre mark draws a thicker one over it.
    for (int i = 1; i <= 13; ++i)
        tick (scaleStart + (float) i * 3.0f * pi / 28.0f, 1.5f * s);

    tick (scaleStart, 2.0f * s);
    tick (scaleEnd, 2.0f * s);

    if (centreMark)
        tick (0.0f, 2.0f * s);
}

void VectorMorphKnob::paintCap (juce::Graphics& g, float w, float h) const
{
    const float cx = w / 2.0f, cy = h / 2.0f;
    const float R = 0.38f * w;

    // A round star of 24 points; both radii from the width so it stays round.
    juce::Path cap;

    for (int j = 0; j < 12; ++j)
    {
        // Outer points lie 30 degrees apart, each followed 15 degrees later by an inner one at
        // 92.5 percent of the radius.
        const float a = (float) j * pi / 6.0f;
        const auto outer = onEllipse (cx, cy, R, R, a);
        const auto inner = onEllipse (cx, cy, 0.925f * R, 0.925f * R, a + pi / 12.0f);

        if (j == 0)
            cap.startNewSubPath (outer);
        else
            cap.lineTo (outer);

        cap.lineTo (inner);
    }

    cap.closeSubPath();
    // The star is built upright and then turned about the centre, so value 0.5 leaves it as built.
    cap.applyTransform (juce::AffineTransform::rotation (angleForValue (getValue()), cx, cy));

    const bool enabled = isEnabled();
    const auto top = findColour (enabled ? themecolours::knobHandleTop : themecolours::knobHandleTopDisabled);
    const auto bottom = findColour (enabled ? themecolours::knobHandleBottom : themecolours::knobHandleBottomDisabled);
    const auto border = findColour (enabled ? themecolours::knobHandleBorder : themecolours::knobHandleBorderDisabled);

    // Equal theme colours mean a flat cap, without the shaded centre.
    if (top == bottom)
    {
        g.setColour (top);
        g.fillPath (cap);
    }
    else
    {
        g.setGradientFill ({ top, 0.0f, 0.0f, bottom, 0.0f, h, false });
        g.fillPath (cap);
        // The centre ellipse, half the knob's size, runs the same two colours in reverse over its
        // own height, which sets it off from the rim.
        g.setGradientFill ({ bottom, 0.0f, h / 4.0f, top, 0.0f, 3.0f * h / 4.0f, false });
        g.fillEllipse (w / 4.0f, h / 4.0f, w / 2.0f, h / 2.0f);
    }

    g.setColour (border);
    g.strokePath (cap, plainStroke (1.0f));
}

void VectorMorphKnob::paintPointer (juce::Graphics& g, float w, float h, float s) const
{
    const float cx = w / 2.0f, cy = h / 2.0f;
    // The cast selects the 0..255 form of withAlpha; a float would be read as 0..1. 179 is about
    // 70 percent.
    g.setColour (findColour (themecolours::knobForeground).withAlpha ((juce::uint8) (isEnabled() ? 255 : 179)));

    juce::Path arc;
    arc.addCentredArc (cx, cy, w / 4.0f, h / 4.0f, 0.0f, scaleStart, scaleEnd, true);
    g.strokePath (arc, plainStroke (1.45f * s));

    const float a = angleForValue (getValue());
    const float rx = 0.375f * w, ry = 0.375f * h;
    // The pointer runs from about 0.244 to 0.375 of the width, so it starts on the arc at 0.25 and
    // ends just inside the cap's edge at 0.38.
    const auto from = onEllipse (cx, cy, 0.65f * rx, 0.65f * ry, a);
    const auto to = onEllipse (cx, cy, rx, ry, a);
    g.strokePath (lineBetween (from, to), plainStroke (3.0f * s));
}

void VectorMorphKnob::paintMorphSector (juce::Graphics& g, float w, float h, float s) const
{
    if (! isEnabled() || ! isMorphEnabled() || getMorphAmount() == 0.0)
        return;

    const float valueAngle = angleForValue (getValue());
    // The sum is clamped so that the sector ends with the scale: value 0.8 with morph 0.5 stops at
    // 1.0, drawn from 81 to 135 degrees.
    const float morphAngle = angleForValue (juce::jlimit (0.0, 1.0, getValue() + getMorphAmount()));

    // Reached even with a non-zero morph, for example value 1.0 with a positive amount, where the
    // clamp leaves nothing to draw.
    if (morphAngle == valueAngle)
        return;

    juce::Path sector;
    // A negative morph puts its angle before the value's, so the two are sorted. The 0.5 leaves
    // the inner half of the radius open, making a ring.
    sector.addPieSegment (0.0f, 0.0f, w, h, juce::jmin (morphAngle, valueAngle),
                          juce::jmax (morphAngle, valueAngle), 0.5f);

    g.setColour (findColour (themecolours::knobMorph).withAlpha ((juce::uint8) 127));
    g.fillPath (sector);
    g.setColour (findColour (themecolours::knobForeground).withAlpha ((juce::uint8) 153));
    g.strokePath (sector, plainStroke (1.25f * s));
}
