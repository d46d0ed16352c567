/*
 * Sets up a label that looks the same at rest and while being edited, by giving both sets of
 * colour ids the same three colours. Colours set on the component itself win over those of its
 * look-and-feel.
 */
#include "widgets/components/EditableLabel.h"
#include "editor/ZornaEditor.h"
#include "processor/Zorna.h"

EditableLabel::EditableLabel (ZornaEditor& owner)
    : juce::Label (juce::String(), juce::String()),
      ZornaBaseObject (&owner)
{
    const auto& lf = owner.getZornaLookAndFeel();
    const auto background = lf.findColour (themecolours::comboBackgroundTop);
    const auto text = lf.findColour (themecolours::textButtonText);
    const auto outline = lf.findColour (juce::ComboBox::outlineColourId);

    setColour (backgroundColourId, background);
    setColour (textColourId, text);
    setColour (outlineColourId, outline);
    setColour (backgroundWhenEditingColourId, background);
    setColour (textWhenEditingColourId, text);
    setColour (outlineWhenEditingColourId, outline);
}
