/*
 * Passes the slider's own notifications to its zone parameter binding.
 */
#include "widgets/bound/ZoneParameterSlider.h"

// The slider base is constructed before ParameterBound, so getProcessor() can already use the
// owner.
ZoneParameterSlider::ZoneParameterSlider (ZornaEditor& owner, const juce::String& label)
    : VectorSlider (owner, label), ParameterBound (*getProcessor())
{
    addListener (this);
}

ZoneParameterSlider::~ZoneParameterSlider()
{
    removeListener (this);
}

void ZoneParameterSlider::vectorSliderValueChanged (VectorSlider* slider, bool allZones)
{
    // A slider has no morph amount here, so which is fixed at 0, the value itself.
    if (slider == this)
        binding.writeValue (0, allZones, getValue());
}

void ZoneParameterSlider::vectorSliderShowValue (VectorSlider* slider, bool held)
{
    if (slider == this)
        binding.showValue (*this, 0, held);
}

void ZoneParameterSlider::vectorSliderEditRequested (VectorSlider* slider)
{
    if (slider == this)
        binding.requestEdit (*this, this);
}
