/*
 * Passes the slider's own notifications to its host parameter binding.
 */
#include "widgets/bound/GlobalParameterSlider.h"

// VectorSlider is constructed first, so getProcessor() already has its owner when the binding
// takes the processor.
GlobalParameterSlider::GlobalParameterSlider (ZornaEditor& owner, const juce::String& label)
    : VectorSlider (owner, label), ParameterBound (*getProcessor())
{
    addListener (this);
}

GlobalParameterSlider::~GlobalParameterSlider()
{
    removeListener (this);
}

void GlobalParameterSlider::vectorSliderValueChanged (VectorSlider* slider, bool)
{
    // The false means that a linked parameter is not written from here, whatever keys are held.
    if (slider == this)
        binding.writeValue (getValue(), false);
}

void GlobalParameterSlider::vectorSliderShowValue (VectorSlider* slider, bool held)
{
    if (slider == this)
        binding.showValue (*this, held);
}

void GlobalParameterSlider::vectorSliderEditRequested (VectorSlider* slider)
{
    if (slider == this)
        binding.requestEdit (*this, this);
}
