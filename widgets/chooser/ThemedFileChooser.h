#pragma once

/*  The file dialog of every load, save and export: JUCE's file browser in JUCE's
    file-chooser dialog box, both drawn with the owner's look-and-feel in the
    theme's colours, run modally. One object serves one dialog method; each run
    starts with an empty result list.
*/

#include <juce_gui_basics/juce_gui_basics.h>

class ThemedFileChooser
{
public:
    /** Browser flags: open one file; open several; save with a question before
        overwriting. */
    static constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    static constexpr int openMultipleFlags = openFlags | juce::FileBrowserComponent::canSelectMultipleItems;
    /** Open one file or one folder (plug-in bundles are folders). */
    static constexpr int openFileOrFolderFlags = openFlags | juce::FileBrowserComponent::canSelectDirectories;
    static constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::warnAboutOverwriting;

    static constexpr int dialogWidth = 800;
    static constexpr int dialogHeight = 500;

    /** filters: wildcard patterns separated by ";" or ","; empty or white space
        only means every file ("*"). owner lends its look-and-feel; it may be null. */
    ThemedFileChooser (juce::Component* owner, const juce::String& title, const juce::File& startingFile,
                       const juce::String& filters);

    /** preview and extraListener may be null; the browser only borrows them. */
    bool browseForFileToOpen (juce::FilePreviewComponent* preview = nullptr,
                              juce::FileBrowserListener* extraListener = nullptr);
    bool browseForMultipleFilesToOpen (juce::FilePreviewComponent* preview = nullptr,
                                       juce::FileBrowserListener* extraListener = nullptr);
    bool browseForFileToSave();
    bool browseForFileOrFolderToOpen();

    /** Runs the dialog modally; true when at least one file was chosen. Cancelling
        or closing leaves the results empty. */
    bool showDialog (int flags, juce::FilePreviewComponent* preview, juce::FileBrowserListener* extraListener);

    /** Closes the dialog while it runs, as its Cancel button does (the owner
        window is closing); nothing otherwise. */
    void dismiss();

    /** The first chosen file, or an empty file. */
    juce::File getResult() const;
    const juce::Array<juce::File>& getResults() const noexcept { return results; }

    const juce::String& getFilters() const noexcept { return filters; }

private:
    juce::Component::SafePointer<juce::Component> owner;
    juce::String title, filters;
    juce::File startingFile;
    juce::Array<juce::File> results;
    juce::Component::SafePointer<juce::Component> shownBox;

    JUCE_DECLARE_NON_COPYABLE (ThemedFileChooser)
};
