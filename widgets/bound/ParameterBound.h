#pragma once

/*  What every control bound to a parameter shares: its binding (to a zone or a
    host parameter) with the parameter index and the page's bubbles, and the text
    typed into its editable bubble going to the binding. Message thread only.
*/

#include "widgets/bubbles/FloatingBubblesProvider.h"

class Zorna;

template <typename Binding>
class ParameterBound : public SpecialEditableBubbleComponent::Listener
{
public:
    /** The parameter written; -1 leaves the control unbound. */
    void setParameterIndex (int index) noexcept                   { binding.setParameterIndex (index); }
    int getParameterIndex() const noexcept                        { return binding.getParameterIndex(); }

    /** The page's bubbles; null shows none. */
    void setBubblesProvider (FloatingBubblesProvider* p) noexcept { binding.setBubblesProvider (p); }

    void editableBubbleTextEntered (SpecialEditableBubbleComponent* bubble, int, int, int, const juce::String& text) override
    {
        binding.applyText (*bubble, text);
    }

protected:
    explicit ParameterBound (Zorna& processor) : binding (processor) {}

    Binding binding;
};
