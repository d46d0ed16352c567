/*
 * Passes the knob's own notifications, with the value or morph choice, to its zone parameter
 * binding.
 */
#include "widgets/bound/ZoneParameterKnob.h"

// The knob base is constructed before ParameterBound, so getProcessor() can already use the owner.
ZoneParameterKnob::ZoneParameterKnob (ZornaEditor& owner)
    : VectorMorphKnob (owner), ParameterBound (*getProcessor())
{
    addListener (this);
}

ZoneParameterKnob::~ZoneParameterKnob()
{
    removeListener (this);
}

void ZoneParameterKnob::vectorMorphKnobValueChanged (VectorMorphKnob* knob, int which, bool allZones)
{
    // writeFrom reads the new value or morph amount back from this knob.
    if (knob == this)
        binding.writeFrom (*this, which, allZones);
}

void ZoneParameterKnob::vectorMorphKnobShowValue (VectorMorphKnob* knob, int which, bool held)
{
    if (knob == this)
        binding.showValue (*this, which, held);
}

void ZoneParameterKnob::vectorMorphKnobEditRequested (VectorMorphKnob* knob)
{
    if (knob == this)
        binding.requestEdit (*this, this);
}
