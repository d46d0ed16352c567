#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A page switches its morph knobs and envelope slope editors between editing their
    value and editing their morph amount: sets the morph-shown flag of every direct
    child of parent that is a VectorMorphKnob or an EnvelopeSlopeEditor with its morph
    enabled. Children of children are left alone (each sub-page is switched by its
    own call); nothing is repainted (the caller repaints). */
void setMorphShownForChildren (bool shown, juce::Component& parent);
