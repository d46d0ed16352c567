#pragma once

/*  A morph knob bound to one zone parameter of the current program and zone: it
    listens to itself and writes the value (and its morph amount to the next slot),
    shows the value's text in the page's bubble while pressed, stepped or hovered,
    and opens the editable bubble on Return. Message thread only.
*/

#include "widgets/controls/VectorMorphKnob.h"
#include "widgets/bound/ZoneParameterBinding.h"

class ZoneParameterKnob : public VectorMorphKnob,
                          public VectorMorphKnob::Listener,
                          public SpecialEditableBubbleComponent::Listener
{
public:
    explicit ZoneParameterKnob (ZornaEditor& owner);
    ~ZoneParameterKnob() override;

    /** The zone parameter written; -1 leaves the knob unbound. */
    void setParameterIndex (int index) noexcept                   { binding.setParameterIndex (index); }
    int getParameterIndex() const noexcept                        { return binding.getParameterIndex(); }

    /** The page's bubbles; null shows none. */
    void setBubblesProvider (FloatingBubblesProvider* p) noexcept { binding.setBubblesProvider (p); }

    void vectorMorphKnobValueChanged (VectorMorphKnob*, int which, bool allZones) override;
    void vectorMorphKnobShowValue (VectorMorphKnob*, int which, bool held) override;
    void vectorMorphKnobEditRequested (VectorMorphKnob*) override;
    void editableBubbleTextEntered (SpecialEditableBubbleComponent*, int, int, int, const juce::String&) override;

private:
    ZoneParameterBinding binding;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoneParameterKnob)
};
