#include "editor/dialogs/FileDialogs.h"
#include "editor/dialogs/EditorAlerts.h"
#include "editor/dialogs/OpenDialogs.h"
#include "editor/ZornaEditor.h"
#include "processor/Zorna.h"
#include "scripting/engine/ZornaScriptEngine.h"
#include "widgets/chooser/ThemedFileChooser.h"

juce::File filedialogs::existingFolder (const juce::File& folder)
{
    auto f = folder;

    while (! f.isDirectory() && f.getParentDirectory() != f)
        f = f.getParentDirectory();

    return f;
}

juce::File filedialogs::startFolder (const juce::RecentlyOpenedFilesList& recent, const juce::File& fallback)
{
    if (recent.getNumFiles() > 0)
        return existingFolder (recent.getFile (0).getParentDirectory());

    return existingFolder (fallback);
}

juce::String filedialogs::programImportFilters (Zorna& processor)
{
    juce::String filters ("*.*;*.mqr");
    const auto scripts = processor.getScriptEngine().getFormatWildcards();

    if (scripts.isNotEmpty())
        filters << ";" << scripts;

    return filters;
}

juce::String filedialogs::sampleImportFilters (Zorna& processor)
{
    return "*.*;" + processor.getFormatManager().getWildcardForAllFormats() + ";*.raw";
}

juce::File filedialogs::savedFile (const juce::File& chosen, const juce::String& extension)
{
    return chosen.getFileName().endsWithIgnoreCase (extension) ? chosen : chosen.withFileExtension (extension);
}

bool filedialogs::mayWrite (ZornaEditor& editor, const juce::String& action, const juce::File& chosen, const juce::File& target)
{
    if (target == chosen || ! target.exists())
        return true;

    return editoralerts::askOkCancel (editor, editoralerts::titleFor (action),
                                      juce::translate ("There's already a file called: FLNM")
                                              .replace ("FLNM", target.getFullPathName())
                                          + "\n\n" + juce::translate ("Are you sure you want to overwrite it?"));
}

bool filedialogs::run (ZornaEditor& editor, ThemedFileChooser& chooser, Mode mode,
                       juce::FilePreviewComponent* preview, juce::FileBrowserListener* extraListener)
{
    juce::Component::SafePointer<ZornaEditor> alive (&editor);
    const OpenDialogs::Scope open (editor, [&chooser] { chooser.dismiss(); });

    bool chosen = false;

    switch (mode)
    {
        case Mode::openOne:     chosen = chooser.browseForFileToOpen (preview, extraListener); break;
        case Mode::openSeveral: chosen = chooser.browseForMultipleFilesToOpen (preview, extraListener); break;
        case Mode::save:        chosen = chooser.browseForFileToSave(); break;
    }

    return chosen && alive != nullptr;
}
