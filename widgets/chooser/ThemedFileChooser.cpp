#include "widgets/chooser/ThemedFileChooser.h"
#include "widgets/lookandfeel/ThemeColours.h"

ThemedFileChooser::ThemedFileChooser (juce::Component* ownerComponent, const juce::String& dialogTitle,
                                      const juce::File& start, const juce::String& patterns)
    : owner (ownerComponent),
      title (dialogTitle),
      filters (patterns.trim().isEmpty() ? juce::String ("*") : patterns),
      startingFile (start)
{
}

bool ThemedFileChooser::browseForFileToOpen (juce::FilePreviewComponent* preview, juce::FileBrowserListener* extraListener)
{
    return showDialog (openFlags, preview, extraListener);
}

bool ThemedFileChooser::browseForMultipleFilesToOpen (juce::FilePreviewComponent* preview,
                                                      juce::FileBrowserListener* extraListener)
{
    return showDialog (openMultipleFlags, preview, extraListener);
}

bool ThemedFileChooser::browseForFileToSave()
{
    return showDialog (saveFlags, nullptr, nullptr);
}

bool ThemedFileChooser::browseForFileOrFolderToOpen()
{
    return showDialog (openFileOrFolderFlags, nullptr, nullptr);
}

bool ThemedFileChooser::showDialog (int flags, juce::FilePreviewComponent* preview, juce::FileBrowserListener* extraListener)
{
    using Browser = juce::FileBrowserComponent;
    results.clear();

    juce::WildcardFileFilter filter ((flags & Browser::canSelectFiles) != 0 ? filters : juce::String(),
                                     (flags & Browser::canSelectDirectories) != 0 ? "*" : juce::String(),
                                     {});

    Browser browser (flags, startingFile, &filter, preview);
    auto* lookAndFeel = owner != nullptr ? &owner->getLookAndFeel() : nullptr;
    browser.setLookAndFeel (lookAndFeel);

    if (extraListener != nullptr)
        browser.addListener (extraListener);

    const auto background = browser.findColour (themecolours::filePreviewBackground);

    juce::FileChooserDialogBox box (title, {}, browser, (flags & Browser::warnAboutOverwriting) != 0, background);
    box.setLookAndFeel (lookAndFeel);
    box.setColour (juce::FileChooserDialogBox::titleTextColourId, browser.findColour (themecolours::filePreviewTitle));
    box.setAlwaysOnTop (true);
    box.toFront (true);

    // Centred on the main display; hidden again when the modal loop returns.
    shownBox = &box;
    const bool chosen = box.show (dialogWidth, dialogHeight);
    shownBox = nullptr;

    if (chosen)
        for (int i = 0; i < browser.getNumSelectedFiles(); ++i)
            results.add (browser.getSelectedFile (i));

    if (extraListener != nullptr)
        browser.removeListener (extraListener);

    box.setLookAndFeel (nullptr);
    browser.setLookAndFeel (nullptr);
    return ! results.isEmpty();
}

void ThemedFileChooser::dismiss()
{
    if (shownBox != nullptr && shownBox->isCurrentlyModal (false))
        shownBox->exitModalState (0);

    // Off the screen at once: the preview pane draws with its owner, which may be going.
    if (shownBox != nullptr)
    {
        shownBox->setVisible (false);
        shownBox->removeFromDesktop();
    }
}

juce::File ThemedFileChooser::getResult() const
{
    return results.isEmpty() ? juce::File() : results.getFirst();
}
