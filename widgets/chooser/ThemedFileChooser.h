#pragma once

/*  The file dialog of every load, save and export: JUCE's file browser in JUCE's
    file-chooser dialog box, both drawn with the owner's look-and-feel in the
    theme's colours. The dialog is modal for the user but runs without a modal
    loop: launch shows it and returns at once, and the dialog, which owns its
    browser and preview, calls back with the files chosen when it closes.
*/

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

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

    /** The files chosen; empty when the dialog was cancelled or closed. */
    using Callback = std::function<void (const juce::Array<juce::File>& chosen)>;

    /** Shows the dialog in one of the modes above and returns it at once; it
        deletes itself when it closes, and onClosed runs after that. The preview, which may be null, goes
        with the dialog; when it is also a file browser listener, it hears the
        browser. In a save dialog the "file:" box has the keyboard focus.
        beforeHiding, when given, runs as the dialog closes, while its window still
        shows: the owner takes the keys back there, before a window manager would
        hand the focus of the going window to one of its choosing. */
    juce::Component& launch (int flags, Callback onClosed, std::unique_ptr<juce::FilePreviewComponent> preview = nullptr,
                             std::function<void()> beforeHiding = {}) const;

    /** Closes a dialog while it is shown, as its Cancel button does, and deletes
        it at once (its owner window is closing). */
    static void dismiss (juce::Component* dialog);

    const juce::String& getFilters() const noexcept { return filters; }

private:
    juce::Component::SafePointer<juce::Component> owner;
    juce::String title, filters;
    juce::File startingFile;

    JUCE_DECLARE_NON_COPYABLE (ThemedFileChooser)
};
