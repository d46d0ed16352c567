#pragma once

/*  The sample editor in a desktop window of its own: the content with a menu bar
    on the content's menus, the command shortcuts, and the external drop of slices
    dragged out of the waveform. The editor that opened it creates, places and
    deletes it; its destructor stores the window's place for the next time.
*/

#include <juce_gui_basics/juce_gui_basics.h>

class Zorna;
class Program;
class ZornaEditor;
class SampleEditorContentComponent;

class SampleEditorWindow : public juce::DocumentWindow,
                           public juce::DragAndDropContainer
{
public:
    SampleEditorWindow (ZornaEditor& editor, int program, int zone);
    ~SampleEditorWindow() override;

    /** "Zorna - Program 001 Piano - Zone 003 C3", or ending in " - No Zones ". */
    static juce::String titleFor (const Program* program, int programIndex, int zoneIndex);

    SampleEditorContentComponent& getContent() const noexcept { return *content; }

    void closeButtonPressed() override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void resized() override;
    juce::BorderSize<int> getBorderThickness() override { return { 0, 0, 4, 4 }; }

protected:
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                               juce::StringArray& files, bool& canMoveFiles) override;

private:
    ZornaEditor& editor;
    Zorna& processor;
    juce::MenuBarComponent* menuBar = nullptr;
    SampleEditorContentComponent* content = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleEditorWindow)
};
