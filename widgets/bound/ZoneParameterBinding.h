#pragma once

/*  What the controls bound to a zone parameter share: the parameter index (-1
    unbound: nothing is written or shown), the page's bubbles, and the writes to the
    current program and zone of the processor, read at each call.

    A value whose parameter has a morph amount keeps the morph in the next slot,
    stored as morph x 0.5 + 0.5. A right-button gesture writes every zone of the
    program; the processor's global edit mode widens any write the same way.

    The editable bubble is opened for one program and zone: when either is no
    longer the current one by the time the text arrives (a program change, a state
    restore, a note that selected another zone), the text is dropped and the
    bubble closed rather than written somewhere the user did not mean.

    Message thread only.
*/

#include "widgets/bubbles/FloatingBubblesProvider.h"
#include "widgets/controls/MorphValueControl.h"

class Zorna;

class ZoneParameterBinding
{
public:
    explicit ZoneParameterBinding (Zorna& processor) : processor (processor) {}

    void setParameterIndex (int index) noexcept                  { parameterIndex = index; }
    int getParameterIndex() const noexcept                       { return parameterIndex; }
    void setBubblesProvider (FloatingBubblesProvider* p) noexcept { provider = p; }
    FloatingBubblesProvider* getBubblesProvider() const noexcept  { return provider; }

    /** which 0: the value to the parameter; which 1: the normalised morph amount to
        the next slot. All zones of the program when allZones. */
    void writeValue (int which, bool allZones, double normalised);

    /** The value (which 0) or, when its morph is enabled, the morph amount (which 1)
        of a knob or slope editor. */
    void writeFrom (const MorphValueControl&, int which, bool allZones);

    /** The parameter's text (the morph slot's for which 1) in the value bubble:
        held keeps it, else it goes after 750 ms. */
    void showValue (juce::Component& control, int which, bool held);

    /** Opens the editable bubble over the control with the value's text. */
    void requestEdit (juce::Component& control, SpecialEditableBubbleComponent::Listener*);

    /** Applies typed text to the zone the bubble was opened for; accepted text
        closes the bubble, rejected text leaves it open. */
    void applyText (SpecialEditableBubbleComponent&, const juce::String& text);

private:
    Zorna& processor;
    int parameterIndex = -1;
    FloatingBubblesProvider* provider = nullptr;
    int editProgram = -1, editZone = -1;
};
