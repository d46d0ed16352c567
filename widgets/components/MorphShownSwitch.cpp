/*
 * Walks one level of children and sets the flag on both control types through their shared
 * MorphValueControl interface.
 */
#include "widgets/components/MorphShownSwitch.h"
#include "widgets/controls/EnvelopeSlopeEditor.h"
#include "widgets/controls/VectorMorphKnob.h"

void setMorphShownForChildren (bool shown, juce::Component& parent)
{
    auto setIfEnabled = [shown] (MorphValueControl& control)
    {
        // A control without an enabled morph keeps the flag it had.
        if (control.isMorphEnabled())
            control.setMorphShown (shown);
    };

    for (auto* child : parent.getChildren())
    {
        if (auto* knob = dynamic_cast<VectorMorphKnob*> (child))
            setIfEnabled (*knob);
        else if (auto* slope = dynamic_cast<EnvelopeSlopeEditor*> (child))
            setIfEnabled (*slope);
    }
}
