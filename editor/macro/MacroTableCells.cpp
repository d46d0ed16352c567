/*
 * Table cells that let the user edit one macro link: combo boxes for its zone and parameter, and
 * bars for its two bounds. A refresh goes through update, which remembers the row and loads the
 * link's values from the macro editor without notifying listeners. A user's change comes back
 * through the listener callback and is written to the link of the remembered row. Row and control
 * must therefore change together, or an edit lands on another link.
 */
#include "editor/macro/MacroTableCells.h"
#include "editor/macro/MacroEditorComponent.h"
#include "processor/Zorna.h"

//==============================================================================
namespace
{
    // A cell is made before the table adopts it: its controls would keep the
    // framework's default colours (white text) without the editor's look-and-feel.
    void takeEditorLookAndFeel (juce::Component& cell, MacroEditorComponent& m)
    {
        // The component only points to the look-and-feel and doesn't own it, so each cell's
        // destructor clears the pointer again.
        cell.setLookAndFeel (&m.getLookAndFeel());
    }
}

ZoneSelectorCustomComponent::ZoneSelectorCustomComponent (MacroEditorComponent& m)
    : macroEditor (m)
{
    takeEditorLookAndFeel (*this, m);
    addAndMakeVisible (comboBox);
    comboBox.addListener (this);
    comboBox.setWantsKeyboardFocus (false);
}

ZoneSelectorCustomComponent::~ZoneSelectorCustomComponent()
{
    comboBox.removeListener (this);
    setLookAndFeel (nullptr);
}

void ZoneSelectorCustomComponent::update (int newRow)
{
    row = newRow;

    // Built afresh each time, so a zone deleted meanwhile is never offered.
    comboBox.clear (juce::dontSendNotification);
    comboBox.addItem ("All zones", allZonesId);

    for (int i = 0; i < macroEditor.getNumZones(); ++i)
        comboBox.addItem (juce::String::formatted ("%03d", i + 1) + " - " + macroEditor.getZoneName (i), i + 1);

    // A negative zone index means all zones. Zone 4 is selected through id 5 and reads "005 - "
    // and its name.
    const int zone = macroEditor.getLinkZoneIndex (row);
    comboBox.setSelectedId (zone < 0 ? allZonesId : zone + 1, juce::dontSendNotification);
}

void ZoneSelectorCustomComponent::resized()
{
    comboBox.setBounds (getLocalBounds().reduced (1));
}

void ZoneSelectorCustomComponent::comboBoxChanged (juce::ComboBox*)
{
    const int id = comboBox.getSelectedId();

    // Id 0 is the combo box's "nothing selected" and must not reach the link, where it would
    // become -1, all zones.
    if (id != 0)
        macroEditor.setLinkZoneIndex (row, id == allZonesId ? -1 : id - 1);
}

//==============================================================================
ParameterSelectorCustomComponent::ParameterSelectorCustomComponent (MacroEditorComponent& m)
    : macroEditor (m)
{
    takeEditorLookAndFeel (*this, m);
    addAndMakeVisible (comboBox);
    // Counts only the parameters offered, while the id follows the slot. If slot 2 were the first
    // reserved one, slot 3 would be labelled "002" but keep id 4, so id - 1 still gives the right
    // slot.
    int n = 0;

    for (int slot = 0; slot < Zorna::numZoneParameters; ++slot)
    {
        const auto name = Zorna::getZoneParameterName (slot);

        if (name != "Reserved")
            comboBox.addItem (juce::String (n++).paddedLeft ('0', 3) + " - " + name, slot + 1);
    }

    comboBox.setSelectedId (1, juce::dontSendNotification);
    comboBox.addListener (this);
    comboBox.setWantsKeyboardFocus (false);
}

ParameterSelectorCustomComponent::~ParameterSelectorCustomComponent()
{
    comboBox.removeListener (this);
    setLookAndFeel (nullptr);
}

void ParameterSelectorCustomComponent::update (int newRow)
{
    row = newRow;
    comboBox.setSelectedId (macroEditor.getLinkParameterIndex (row) + 1, juce::dontSendNotification);
}

void ParameterSelectorCustomComponent::resized()
{
    comboBox.setBounds (getLocalBounds().reduced (1));
}

void ParameterSelectorCustomComponent::comboBoxChanged (juce::ComboBox*)
{
    const int id = comboBox.getSelectedId();

    if (id != 0)
        macroEditor.setLinkParameterIndex (row, id - 1);
}

//==============================================================================
CustomSlider::CustomSlider (MacroEditorComponent& m, int whichBound)
    : SimpleSlider (m.getEditor()), macroEditor (m), bound (whichBound)
{
}

double CustomSlider::getValueFromText (const juce::String& text)
{
    // The text is parsed for the row's link, since the same text can stand for different values
    // under different parameters. The row must be set before any text is converted.
    return bound == 0 ? macroEditor.getLinkMinValueFromText (row, text)
                      : macroEditor.getLinkMaxValueFromText (row, text);
}

juce::String CustomSlider::getTextFromValue (double value)
{
    return macroEditor.getLinkValueText (row, (float) value);
}

//==============================================================================
LinkBoundSliderCustomComponent::LinkBoundSliderCustomComponent (MacroEditorComponent& m, int whichBound)
    : macroEditor (m), bound (whichBound), slider (m, whichBound)
{
    takeEditorLookAndFeel (*this, m);
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::LinearBar);
    // The range comes before the value, because a slider limits each value to the range it has at
    // that moment.
    slider.setRange (0.0, 1.0, 0.0001);
    slider.setValue (bound == 0 ? 0.0 : 1.0, juce::dontSendNotification);
    slider.addListener (this);
    slider.setWantsKeyboardFocus (false);
}

LinkBoundSliderCustomComponent::~LinkBoundSliderCustomComponent()
{
    slider.removeListener (this);
    setLookAndFeel (nullptr);
}

void LinkBoundSliderCustomComponent::update (int newRow)
{
    row = newRow;
    // The slider has a row of its own for converting text, so it must follow the cell's row before
    // the value and text are refreshed.
    slider.setRow (row);
    slider.setValue (bound == 0 ? macroEditor.getLinkMinValue (row) : macroEditor.getLinkMaxValue (row),
                     juce::dontSendNotification);
    // Setting an equal value leaves the text alone. If the old and the new row both hold 0.5 but
    // link different parameters, only this call brings the new wording.
    slider.updateText();
}

void LinkBoundSliderCustomComponent::resized()
{
    slider.setBounds (getLocalBounds().reduced (1));
    slider.updateText();
}

void LinkBoundSliderCustomComponent::sliderValueChanged (juce::Slider*)
{
    if (bound == 0)
        macroEditor.setLinkMinValue (row, (float) slider.getValue());
    else
        macroEditor.setLinkMaxValue (row, (float) slider.getValue());
}
