/*
 * Passes drag hover, move, exit and drop on to the main editor, adding one case of its own: a
 * single dropped plug-in is first loaded as the hosted instrument through the processor. It keeps
 * no state beyond the reference to the editor.
 */
#include "sampleeditor/SampleEditorFileDrop.h"
#include "editor/ZornaEditor.h"
#include "processor/Zorna.h"

namespace
{
    bool isOnePlugin (const juce::StringArray& files)
    {
        // Two plug-ins together, or a plug-in with a sample beside it, fail this test, so such a
        // drop loads no instrument.
        return files.size() == 1 && SampleEditorFileDrop::isPluginFile (files[0]);
    }
}

SampleEditorFileDrop::SampleEditorFileDrop (ZornaEditor& e) : editor (e) {}

bool SampleEditorFileDrop::isPluginFile (const juce::String& path)
{
    // A bundle arrives as its folder's path, often with a trailing separator.
    const auto extension = juce::File (path.trimCharactersAtEnd ("/")).getFileExtension();
    return extension.equalsIgnoreCase (".vst3") || extension.equalsIgnoreCase (".so");
}

bool SampleEditorFileDrop::isInterestedInFileDrag (const juce::StringArray& files) const
{
    return editor.isInterestedInFileDrag (files) || isOnePlugin (files);
}

void SampleEditorFileDrop::fileDragEnter (const juce::StringArray& files, int x, int y)  { editor.fileDragEnter (files, x, y); }
void SampleEditorFileDrop::fileDragMove (const juce::StringArray& files, int x, int y)   { editor.fileDragMove (files, x, y); }
void SampleEditorFileDrop::fileDragExit (const juce::StringArray& files)                 { editor.fileDragExit (files); }

void SampleEditorFileDrop::filesDropped (const juce::StringArray& files, int x, int y)
{
    // Held apart from this handler, which may go with the sample editor while
    // the load's alert is up.
    const juce::Component::SafePointer<ZornaEditor> safeEditor (&editor);

    if (isOnePlugin (files))
        editor.getProcessor().loadHostedInstrument (juce::File (files[0].trimCharactersAtEnd ("/")));

    // Null if the editor went during the load; from here on no member is touched.
    if (auto* e = safeEditor.getComponent())
        e->filesDropped (files, x, y);
}
