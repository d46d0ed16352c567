/*
 * Passes the slope editor's own notifications, with the value or morph choice, to its zone
 * parameter binding.
 */
#include "widgets/bound/ZoneParameterSlopeEditor.h"

// EnvelopeSlopeEditor is constructed before ParameterBound, so getProcessor() can already use the
// owner.
ZoneParameterSlopeEditor::ZoneParameterSlopeEditor (ZornaEditor& owner, int curveKind)
    : EnvelopeSlopeEditor (owner, curveKind), ParameterBound (*getProcessor())
{
    addListener (this);
}

ZoneParameterSlopeEditor::~ZoneParameterSlopeEditor()
{
    removeListener (this);
}

void ZoneParameterSlopeEditor::envelopeSlopeValueChanged (EnvelopeSlopeEditor* control, int which, bool allZones)
{
    // writeFrom reads the new value or morph amount back from this editor.
    if (control == this)
        binding.writeFrom (*this, which, allZones);
}

void ZoneParameterSlopeEditor::envelopeSlopeShowValue (EnvelopeSlopeEditor* control, int which, bool held)
{
    if (control == this)
        binding.showValue (*this, which, held);
}

void ZoneParameterSlopeEditor::envelopeSlopeEditRequested (EnvelopeSlopeEditor* control)
{
    if (control == this)
        binding.requestEdit (*this, this);
}
