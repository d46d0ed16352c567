/*
 * Draws an envelope segment as a curve and passes changes, value display and edit requests on to
 * its listeners. The value and the morph amount are read through getters, and paint builds the
 * curves from them each time with makeCurve, so no path needs to be kept up to date. A second,
 * dashed curve shows where a morph amount other than zero would take the shape.
 */
#include "widgets/controls/EnvelopeSlopeEditor.h"
#include "widgets/lookandfeel/ThemeColours.h"

EnvelopeSlopeEditor::EnvelopeSlopeEditor (ZornaEditor& owner, int kind)
    : MorphValueControl (owner), curveKind (kind)
{
    applyEnablementLook();
}

EnvelopeSlopeEditor::~EnvelopeSlopeEditor() = default;

void EnvelopeSlopeEditor::addListener (Listener* l)      { listeners.add (l); }
void EnvelopeSlopeEditor::removeListener (Listener* l)   { listeners.remove (l); }

void EnvelopeSlopeEditor::sendValueChanged (int which)
{
    listeners.call (&Listener::envelopeSlopeValueChanged, this, which, isAllZones());
}

void EnvelopeSlopeEditor::sendShow (int which, bool held)
{
    listeners.call (&Listener::envelopeSlopeShowValue, this, which, held);
}

void EnvelopeSlopeEditor::postEditRequest()
{
    // Posted through callAsync, unlike the two notifications above, which use call.
    listeners.callAsync (&Listener::envelopeSlopeEditRequested, this);
}

bool EnvelopeSlopeEditor::acceptsDoubleClick (const juce::ModifierKeys& mods) const
{
    return mods.isLeftButtonDown();
}

void EnvelopeSlopeEditor::applyEnablementLook()
{
    setAlpha (isEnabled() ? 1.0f : 0.6f);
    repaint();
}

//==============================================================================
juce::Path EnvelopeSlopeEditor::makeCurve (double shape, int kind, int w, int h)
{
    // Kind 0 rises from 0 to 1; any other kind falls from 1 to 0.
    const bool rising = kind == 0;
    const int n = juce::jmax (w - 4, 1);
    // The shape is mirrored for a falling curve, so in both directions it is the level reached
    // halfway. The limits keep r finite and above zero.
    const double c = juce::jlimit (0.025, 0.975, rising ? shape : 1.0 - shape);

    // The envelope generator's segment: level = multiplier x level + increment.
    double multiplier = 1.0, increment = (rising ? 1.0 : -1.0) / n;

    // At c = 0.5, r is 1 and the divisor r * r - 1 would be zero, so the straight line set above
    // is kept.
    if (! (c > 0.499999 && c < 0.500001))
    {
        const double r = (1.0 - c) / c;
        // After n steps the multiplier has grown to r * r, and the increment is chosen so that the
        // level then lands on 1 or 0. For a rising shape of 0.25, r is 3 and the halfway level is
        // (3 - 1) / (9 - 1) = 0.25.
        multiplier = std::pow (r, 2.0 / n);
        increment = rising ? (multiplier - 1.0) / (r * r - 1.0)
                           : -r * r * (multiplier - 1.0) / (r * r - 1.0);
    }

    const auto q = (float) multiplier, inc = (float) increment;
    float level = rising ? 0.0f : 1.0f;
    bool settled = false;

    juce::Path path;
    // These are the heights of level 0 and level 1 under the mapping used in the loop, which
    // leaves a margin of 2 at each edge.
    path.startNewSubPath (2.0f, rising ? (float) h - 2.0f : 2.0f);

    // Takes w - 4 steps, the same count as n, so that the segment ends at the right margin.
    for (int x = 2; x <= w - 3; ++x)
    {
        if (settled)
        {
            level = rising ? 1.0f : 0.0f;
        }
        else
        {
            // Adding and taking away 0.1 drops what lies below the float resolution there.
            const float next = q * level + inc;
            level = juce::jlimit (0.0f, 1.0f, (next + 0.1f) - 0.1f);

            // Once close enough to the end, the remaining columns hold the final level, so
            // rounding errors cannot bend the tail.
            if (rising && level >= 0.9995f)
            {
                settled = true;
            }
            else if (! rising && level <= 1.0e-12f)
            {
                level = 0.0f;
                settled = true;
            }
        }

        path.lineTo ((float) x, (float) (h - 4) * (1.0f - level) + 2.0f);
    }

    return path;
}

void EnvelopeSlopeEditor::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float s = scaled (1.0f);

    g.setColour (findColour (themecolours::envelopeBackground));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 4.0f);

    g.setColour (findColour (themecolours::envelopeForeground));
    g.strokePath (makeCurve (getValue(), curveKind, w, h),
                  juce::PathStrokeType (2.25f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The morph curve whatever the morph flags say.
    if (getMorphAmount() != 0.0)
    {
        // The sum can leave the range: 0.8 with a morph of 0.5 is held at 1.0, which makeCurve
        // then draws as 0.975.
        const auto morphCurve = makeCurve (juce::jlimit (0.0, 1.0, getValue() + getMorphAmount()), curveKind, w, h);
        const float dashes[] = { 2.0f * s, 3.0f * s };
        juce::Path dashed;
        juce::PathStrokeType (2.0f * s).createDashedStroke (dashed, morphCurve, dashes, 2);

        g.setColour (findColour (themecolours::envelopeMorph));
        g.strokePath (dashed, juce::PathStrokeType (2.0f * s));
    }

    if (hasKeyboardFocus (true))
        drawFocusCorners (g, w, h);
}
