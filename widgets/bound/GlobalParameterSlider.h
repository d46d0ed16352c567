#pragma once

/*  A slider bound to one host parameter: each value change is one complete host
    gesture. Message thread only.
*/

#include "widgets/controls/VectorSlider.h"
#include "widgets/bound/GlobalParameterBinding.h"
#include "widgets/bound/ParameterBound.h"

class GlobalParameterSlider : public VectorSlider,
                              public VectorSlider::Listener,
                              public ParameterBound<GlobalParameterBinding>
{
public:
    GlobalParameterSlider (ZornaEditor& owner, const juce::String& label);
    ~GlobalParameterSlider() override;

    void vectorSliderValueChanged (VectorSlider*, bool allZones) override;
    void vectorSliderShowValue (VectorSlider*, bool held) override;
    void vectorSliderEditRequested (VectorSlider*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalParameterSlider)
};
