#pragma once

/*  What the sample editor does with files dragged onto it: one plug-in (a VST2
    ".so" file or a VST3 bundle) loads as the hosted instrument, so the user can
    sample it; then everything goes on to the editor's own drop handling, which
    loads banks, programs and samples and ignores plug-ins. Hover and exit are
    the editor's. The content forwards its juce::FileDragAndDropTarget calls
    here. Message thread only; a failed load is shown by the processor.
*/

#include <juce_gui_basics/juce_gui_basics.h>

class ZornaEditor;

class SampleEditorFileDrop
{
public:
    explicit SampleEditorFileDrop (ZornaEditor& editor);

    /** A VST2 library or a VST3 bundle, by its name (any case). */
    static bool isPluginFile (const juce::String& path);

    /** What the editor takes, or exactly one plug-in. */
    bool isInterestedInFileDrag (const juce::StringArray& files) const;

    void fileDragEnter (const juce::StringArray& files, int x, int y);
    void fileDragMove (const juce::StringArray& files, int x, int y);
    void fileDragExit (const juce::StringArray& files);

    /** Runs the drop; the load may show a modal alert, during which the editor
        and the sample editor (with this handler) may go: nothing of them is
        touched after that. */
    void filesDropped (const juce::StringArray& files, int x, int y);

private:
    ZornaEditor& editor;

    JUCE_DECLARE_NON_COPYABLE (SampleEditorFileDrop)
};
