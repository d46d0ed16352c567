#pragma once

/*  The sample editor's list of the shown program's zones. Its rows and what a
    selection does come from its model, the content component; the list itself only
    knows its owner and the editor.
*/

#include <juce_gui_basics/juce_gui_basics.h>

class ZornaEditor;
class SampleEditorContentComponent;

class SampleEditorZoneListBox : public juce::ListBox
{
public:
    SampleEditorZoneListBox (SampleEditorContentComponent& owner, ZornaEditor& editor);

    SampleEditorContentComponent& getOwner() const noexcept { return owner; }

    /** The sample editor's command keys are its commands' before they are the
        list's: Ctrl+A selects the shown zone's frames (or, disabled, does nothing),
        never every row. */
    bool keyPressed (const juce::KeyPress&) override;

private:
    SampleEditorContentComponent& owner;
    ZornaEditor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleEditorZoneListBox)
};
