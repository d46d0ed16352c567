#pragma once

/*  An envelope slope editor bound to one zone parameter of the current program and zone: it
    listens to itself and writes the value (and its morph amount to the next slot),
    shows the value's text in the page's bubble while pressed, stepped or hovered,
    and opens the editable bubble on Return. Message thread only.
*/

#include "widgets/controls/EnvelopeSlopeEditor.h"
#include "widgets/bound/ZoneParameterBinding.h"
#include "widgets/bound/ParameterBound.h"

class ZoneParameterSlopeEditor : public EnvelopeSlopeEditor,
                                 public EnvelopeSlopeEditor::Listener,
                                 public ParameterBound<ZoneParameterBinding>
{
public:
    ZoneParameterSlopeEditor (ZornaEditor& owner, int curveKind);
    ~ZoneParameterSlopeEditor() override;

    void envelopeSlopeValueChanged (EnvelopeSlopeEditor*, int which, bool allZones) override;
    void envelopeSlopeShowValue (EnvelopeSlopeEditor*, int which, bool held) override;
    void envelopeSlopeEditRequested (EnvelopeSlopeEditor*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoneParameterSlopeEditor)
};
