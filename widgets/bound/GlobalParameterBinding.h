#pragma once

/*  What the controls bound to a host parameter share: the parameter index (-1
    unbound), an optional linked parameter that follows while Ctrl is held (the
    left and right delay times and feedbacks), and the page's bubbles.

    Every change is one complete host gesture (begin, set, end) on the processor's
    parameter object, so a host records it as automation; the linked parameter
    gets its own gesture. Typed values are one gesture too.

    Message thread only.
*/

#include "widgets/bubbles/FloatingBubblesProvider.h"

class Zorna;

class GlobalParameterBinding
{
public:
    explicit GlobalParameterBinding (Zorna& processor) : processor (processor) {}

    void setParameterIndex (int index) noexcept                  { parameterIndex = index; }
    int getParameterIndex() const noexcept                       { return parameterIndex; }
    void setLinkedParameterIndex (int index) noexcept            { linkedIndex = index; }
    int getLinkedParameterIndex() const noexcept                 { return linkedIndex; }
    void setBubblesProvider (FloatingBubblesProvider* p) noexcept { provider = p; }
    FloatingBubblesProvider* getBubblesProvider() const noexcept  { return provider; }

    /** Sets the parameter as one gesture, and the linked one with its own when
        withLinked and there is one. */
    void writeValue (double normalised, bool withLinked);

    void showValue (juce::Component& control, bool held);
    void requestEdit (juce::Component& control, SpecialEditableBubbleComponent::Listener*);
    void applyText (SpecialEditableBubbleComponent&, const juce::String& text);

    /** One begin/set/end gesture on a host parameter of the processor. */
    static void setWithGesture (Zorna&, int index, float value);

private:
    Zorna& processor;
    int parameterIndex = -1, linkedIndex = -1;
    FloatingBubblesProvider* provider = nullptr;
};
