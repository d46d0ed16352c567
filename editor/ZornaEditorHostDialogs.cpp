// The editor's dialogs of the hosted instrument and effect.

#include "editor/ZornaEditor.h"
#include "editor/dialogs/FileDialogs.h"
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

    /** Opens the chooser of a plug-in file or bundle; onChosen gets it while the
        editor still exists, nothing when cancelled. */
    void choosePlugin (ZornaEditor& editor, const juce::String& title, juce::RecentlyOpenedFilesList& recent,
                       std::function<void (Zorna&, const juce::File&)> onChosen)
    {
        const juce::Component::SafePointer<ZornaEditor> alive (&editor);
        const ThemedFileChooser chooser (&editor, title, startFolder (editor.getProcessor(), recent), "*.*");

        filedialogs::run (editor, chooser, filedialogs::Mode::openFileOrFolder,
                          [alive, onChosen = std::move (onChosen)] (const juce::Array<juce::File>& chosen)
                          {
                              onChosen (alive->getProcessor(), chosen.getFirst());
                          });
    }
}

void ZornaEditor::showLoadInstrumentDialog()
{
    choosePlugin (*this, "Varnex Zorna - Load Instrument", processor.getRecentPlugins(),
                  [] (Zorna& p, const juce::File& file) { p.loadHostedInstrument (file); });
}

void ZornaEditor::showLoadEffectDialog()
{
    choosePlugin (*this, "Varnex Zorna - Load Effect", processor.getRecentEffects(),
                  [] (Zorna& p, const juce::File& file) { p.loadHostedEffect (file); });
}
