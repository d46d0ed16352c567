#include "sampleeditor/SampleEditorZoneListBox.h"
#include "editor/ZornaEditor.h"

SampleEditorZoneListBox::SampleEditorZoneListBox (SampleEditorContentComponent& o, ZornaEditor& e)
    : juce::ListBox ("zoneList", nullptr), owner (o), editor (e)
{
    setComponentID ("zoneList");
}
