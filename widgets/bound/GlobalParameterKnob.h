#pragma once

/*  A knob bound to one host parameter: each value change is one complete host
    gesture; while Ctrl is held a linked parameter (the other delay time or
    feedback) follows with its own gesture. Pages turn the morph of these knobs
    off. Message thread only.
*/

#include "widgets/controls/VectorMorphKnob.h"
#include "widgets/bound/GlobalParameterBinding.h"
#include "widgets/bound/ParameterBound.h"

class GlobalParameterKnob : public VectorMorphKnob,
                            public VectorMorphKnob::Listener,
                            public ParameterBound<GlobalParameterBinding>
{
public:
    explicit GlobalParameterKnob (ZornaEditor& owner);
    ~GlobalParameterKnob() override;

    /** A second host parameter set to the same value while Ctrl is held; -1 none. */
    void setLinkedParameterIndex (int index) noexcept             { binding.setLinkedParameterIndex (index); }

    void vectorMorphKnobValueChanged (VectorMorphKnob*, int which, bool allZones) override;
    void vectorMorphKnobShowValue (VectorMorphKnob*, int which, bool held) override;
    void vectorMorphKnobEditRequested (VectorMorphKnob*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalParameterKnob)
};
