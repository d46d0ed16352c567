/*
 * Works out folders, filters and target names for the editor's file dialogs, and shows a chooser
 * without blocking. run registers the dialog with the editor's open dialogs and passes on a choice
 * only if the editor is still there. For saves, savedFile gives the name that is really written,
 * and whenMayWrite compares it with the chosen one to decide whether a further question is needed.
 */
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

    // A root folder is its own parent, which ends the loop even when nothing on the path exists.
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
    // The comparison ignores case, so "Kit.WAV" is kept for ".wav", while "Kit" becomes "Kit.wav".
    return chosen.getFileName().endsWithIgnoreCase (extension) ? chosen : chosen.withFileExtension (extension);
}

void filedialogs::whenMayWrite (ZornaEditor& editor, const juce::String& action, const juce::File& chosen,
                                const juce::File& target, std::function<void()> then)
{
    // An unchanged name was already put to the user by the chooser, and a target that does not
    // exist replaces nothing. then is called without a test, so it must not be empty.
    if (target == chosen || ! target.exists())
    {
        then();
        return;
    }

    editoralerts::askOkCancel (editor, editoralerts::titleFor (action),
                               juce::translate ("There's already a file called: FLNM")
                                       .replace ("FLNM", target.getFullPathName())
                                   + "\n\n" + juce::translate ("Are you sure you want to overwrite it?"),
                               std::move (then));
}

void filedialogs::run (ZornaEditor& editor, const ThemedFileChooser& chooser, Mode mode,
                       std::function<void (const juce::Array<juce::File>&)> onChosen,
                       std::unique_ptr<juce::FilePreviewComponent> preview)
{
    const juce::Component::SafePointer<ZornaEditor> alive (&editor);
    const OpenDialogs::FocusKeeper focus (editor);
    // Shared because the callback is built before add hands out the number; both see the value
    // stored at the end.
    auto id = std::make_shared<int> (0);

    const int flags = [mode]
    {
        switch (mode)
        {
            case Mode::openOne:          return ThemedFileChooser::openFlags;
            case Mode::openSeveral:      return ThemedFileChooser::openMultipleFlags;
            case Mode::save:             return ThemedFileChooser::saveFlags;
            case Mode::openFileOrFolder: return ThemedFileChooser::openFileOrFolderFlags;
        }

        return ThemedFileChooser::openFlags;
    }();

    auto& dialog = chooser.launch (flags, [alive, id, onChosen = std::move (onChosen)] (const juce::Array<juce::File>& chosen)
    {
        if (alive == nullptr)
            return;

        // Comes before the test for a choice, so a cancelled dialog is unregistered too.
        alive->getOpenDialogs().remove (*id);

        if (! chosen.isEmpty() && onChosen)
            onChosen (chosen);
    }, std::move (preview), [focus] { focus.restore(); });

    *id = editor.getOpenDialogs().add ([safe = juce::Component::SafePointer<juce::Component> (&dialog)]
    {
        ThemedFileChooser::dismiss (safe.getComponent());
    });
}
