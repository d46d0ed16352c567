#include "widgets/components/MorphShownSwitch.h"

void setMorphShownForChildren (bool shown, juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* control = dynamic_cast<MorphShowable*> (child))
            if (control->isMorphEnabled())
                control->setMorphShown (shown);
}
