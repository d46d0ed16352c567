// The editor's dialogs of the hosted instrument and effect.

#include "editor/ZornaEditor.h"
#include "processor/Zorna.h"
#include "widgets/chooser/ThemedFileChooser.h"

namespace
{
    /** The folder of the newest entry of the list (even when that file is gone),
        else the sample browse folder. */
    juce::File startFolder (Zorna& processor, juce::RecentlyOpenedFilesList& recent)
    {
        if (recent.getNumFiles() > 0)
            return recent.getFile (0).getParentDirectory();

        return processor.getSampleBrowseDirectory();
    }

    /** The chosen plug-in file or bundle; an empty file when cancelled or when the
        editor went while the chooser was open. */
    juce::File choosePlugin (ZornaEditor& editor, const juce::String& title, juce::RecentlyOpenedFilesList& recent)
    {
        const juce::Component::SafePointer<ZornaEditor> safeEditor (&editor);
        ThemedFileChooser chooser (&editor, title, startFolder (editor.getProcessor(), recent), "*.*");

        if (! chooser.browseForFileOrFolderToOpen() || safeEditor == nullptr)
            return {};

        return chooser.getResult();
    }
}

void ZornaEditor::showLoadInstrumentDialog()
{
    const auto file = choosePlugin (*this, "Varnex Zorna - Load Instrument", processor.getRecentPlugins());

    if (file != juce::File())
        processor.loadHostedInstrument (file);
}

void ZornaEditor::showLoadEffectDialog()
{
    const auto file = choosePlugin (*this, "Varnex Zorna - Load Effect", processor.getRecentEffects());

    if (file != juce::File())
        processor.loadHostedEffect (file);
}
