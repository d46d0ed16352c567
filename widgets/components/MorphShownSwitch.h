#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A control that edits either its value or its morph amount (the morph knob and the
    envelope slope editor): a page switches the direct children of each of its
    sub-pages between the two with setMorphShownForChildren. */
class MorphShowable
{
public:
    virtual ~MorphShowable() = default;

    /** False for a control whose morph was switched off for good. */
    virtual bool isMorphEnabled() const = 0;
    virtual void setMorphShown (bool shouldShowMorph) = 0;
};

/** Sets the morph-shown flag of every direct child of parent that can show its morph
    and has it enabled. Children of children are left alone; nothing is repainted
    (the caller repaints). */
void setMorphShownForChildren (bool shown, juce::Component& parent);
