#pragma once

/*  A knob bound to one host parameter: each value change is one complete host
    gesture; while Ctrl is held a linked parameter (the other delay time or
    feedback) follows with its own gesture. Pages turn the morph of these knobs
    off. Message thread only.
*/

#include "widgets/controls/VectorMorphKnob.h"
#include "widgets/bound/GlobalParameterBinding.h"

class GlobalParameterKnob : public VectorMorphKnob,
                            public VectorMorphKnob::Listener,
                            public SpecialEditableBubbleComponent::Listener
{
public:
    explicit GlobalParameterKnob (ZornaEditor& owner);
    ~GlobalParameterKnob() override;

    void setParameterIndex (int index) noexcept                   { binding.setParameterIndex (index); }
    int getParameterIndex() const noexcept                        { return binding.getParameterIndex(); }

    /** A second host parameter set to the same value while Ctrl is held; -1 none. */
    void setLinkedParameterIndex (int index) noexcept             { binding.setLinkedParameterIndex (index); }
    void setBubblesProvider (FloatingBubblesProvider* p) noexcept { binding.setBubblesProvider (p); }

    void vectorMorphKnobValueChanged (VectorMorphKnob*, int which, bool allZones) override;
    void vectorMorphKnobShowValue (VectorMorphKnob*, int which, bool held) override;
    void vectorMorphKnobEditRequested (VectorMorphKnob*) override;
    void editableBubbleTextEntered (SpecialEditableBubbleComponent*, int, int, int, const juce::String&) override;

private:
    GlobalParameterBinding binding;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalParameterKnob)
};
