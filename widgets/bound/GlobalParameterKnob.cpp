/*
 * Passes the knob's own notifications to its host parameter binding.
 */
#include "widgets/bound/GlobalParameterKnob.h"

// VectorMorphKnob must stay the first base class: getProcessor() reads the owner, which has to be
// set before the binding is built.
GlobalParameterKnob::GlobalParameterKnob (ZornaEditor& owner)
    : VectorMorphKnob (owner), ParameterBound (*getProcessor())
{
    addListener (this);
}

// Stops listening while the knob base, which is destroyed after this body, still exists.
GlobalParameterKnob::~GlobalParameterKnob()
{
    removeListener (this);
}

void GlobalParameterKnob::vectorMorphKnobValueChanged (VectorMorphKnob* knob, int, bool)
{
    // The value only: host parameters have no morph amount.
    if (knob == this)
        binding.writeValue (getValue(), juce::ModifierKeys::currentModifiers.isCtrlDown());
}

void GlobalParameterKnob::vectorMorphKnobShowValue (VectorMorphKnob* knob, int, bool held)
{
    if (knob == this)
        binding.showValue (*this, held);
}

void GlobalParameterKnob::vectorMorphKnobEditRequested (VectorMorphKnob* knob)
{
    if (knob == this)
        binding.requestEdit (*this, this);
}
