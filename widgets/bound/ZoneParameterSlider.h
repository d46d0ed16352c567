#pragma once

/*  A slider bound to one zone parameter of the current program and zone (all zones
    during a right-button drag); it listens to itself, shows the value's text in the
    page's bubble and opens the editable bubble on Return. Message thread only.
*/

#include "widgets/controls/VectorSlider.h"
#include "widgets/bound/ZoneParameterBinding.h"
#include "widgets/bound/ParameterBound.h"

class ZoneParameterSlider : public VectorSlider,
                            public VectorSlider::Listener,
                            public ParameterBound<ZoneParameterBinding>
{
public:
    ZoneParameterSlider (ZornaEditor& owner, const juce::String& label);
    ~ZoneParameterSlider() override;

    void vectorSliderValueChanged (VectorSlider*, bool allZones) override;
    void vectorSliderShowValue (VectorSlider*, bool held) override;
    void vectorSliderEditRequested (VectorSlider*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoneParameterSlider)
};
