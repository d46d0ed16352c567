#include "sampleeditor/SampleEditorZoneListBox.h"
#include "sampleeditor/SampleEditorContentComponent.h"
#include "editor/ZornaEditor.h"

SampleEditorZoneListBox::SampleEditorZoneListBox (SampleEditorContentComponent& o, ZornaEditor& e)
    : juce::ListBox ("zoneList", nullptr), owner (o), editor (e)
{
    setComponentID ("zoneList");
}

bool SampleEditorZoneListBox::keyPressed (const juce::KeyPress& key)
{
    // As from the waveform view: the keyboard player's and the commands' keys first.
    if (owner.keyPressed (key))
        return true;

    return juce::ListBox::keyPressed (key);
}
