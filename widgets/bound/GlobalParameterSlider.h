#pragma once

/*  A slider bound to one host parameter: each value change is one complete host
    gesture. Message thread only.
*/

#include "widgets/controls/VectorSlider.h"
#include "widgets/bound/GlobalParameterBinding.h"

class GlobalParameterSlider : public VectorSlider,
                              public VectorSlider::Listener,
                              public SpecialEditableBubbleComponent::Listener
{
public:
    GlobalParameterSlider (ZornaEditor& owner, const juce::String& label);
    ~GlobalParameterSlider() override;

    void setParameterIndex (int index) noexcept                   { binding.setParameterIndex (index); }
    int getParameterIndex() const noexcept                        { return binding.getParameterIndex(); }
    void setBubblesProvider (FloatingBubblesProvider* p) noexcept { binding.setBubblesProvider (p); }

    void vectorSliderValueChanged (VectorSlider*, bool allZones) override;
    void vectorSliderShowValue (VectorSlider*, bool held) override;
    void vectorSliderEditRequested (VectorSlider*) override;
    void editableBubbleTextEntered (SpecialEditableBubbleComponent*, int, int, int, const juce::String&) override;

private:
    GlobalParameterBinding binding;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalParameterSlider)
};
