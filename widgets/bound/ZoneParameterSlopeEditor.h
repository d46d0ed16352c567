#pragma once

/*  An envelope slope editor bound to one zone parameter of the current program and zone: it
    listens to itself and writes the value (and its morph amount to the next slot),
    shows the value's text in the page's bubble while pressed, stepped or hovered,
    and opens the editable bubble on Return. Message thread only.
*/

#include "widgets/controls/EnvelopeSlopeEditor.h"
#include "widgets/bound/ZoneParameterBinding.h"

class ZoneParameterSlopeEditor : public EnvelopeSlopeEditor,
                          public EnvelopeSlopeEditor::Listener,
                          public SpecialEditableBubbleComponent::Listener
{
public:
    ZoneParameterSlopeEditor (ZornaEditor& owner, int curveKind);
    ~ZoneParameterSlopeEditor() override;

    /** The zone parameter written; -1 leaves the editor unbound. */
    void setParameterIndex (int index) noexcept                   { binding.setParameterIndex (index); }
    int getParameterIndex() const noexcept                        { return binding.getParameterIndex(); }

    /** The page's bubbles; null shows none. */
    void setBubblesProvider (FloatingBubblesProvider* p) noexcept { binding.setBubblesProvider (p); }

    void envelopeSlopeValueChanged (EnvelopeSlopeEditor*, int which, bool allZones) override;
    void envelopeSlopeShowValue (EnvelopeSlopeEditor*, int which, bool held) override;
    void envelopeSlopeEditRequested (EnvelopeSlopeEditor*) override;
    void editableBubbleTextEntered (SpecialEditableBubbleComponent*, int, int, int, const juce::String&) override;

private:
    ZoneParameterBinding binding;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoneParameterSlopeEditor)
};
