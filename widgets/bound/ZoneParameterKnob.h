#pragma once

/*  A morph knob bound to one zone parameter of the current program and zone: it
    listens to itself and writes the value (and its morph amount to the next slot),
    shows the value's text in the page's bubble while pressed, stepped or hovered,
    and opens the editable bubble on Return. Message thread only.
*/

#include "widgets/controls/VectorMorphKnob.h"
#include "widgets/bound/ZoneParameterBinding.h"
#include "widgets/bound/ParameterBound.h"

class ZoneParameterKnob : public VectorMorphKnob,
                          public VectorMorphKnob::Listener,
                          public ParameterBound<ZoneParameterBinding>
{
public:
    explicit ZoneParameterKnob (ZornaEditor& owner);
    ~ZoneParameterKnob() override;

    void vectorMorphKnobValueChanged (VectorMorphKnob*, int which, bool allZones) override;
    void vectorMorphKnobShowValue (VectorMorphKnob*, int which, bool held) override;
    void vectorMorphKnobEditRequested (VectorMorphKnob*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoneParameterKnob)
};
