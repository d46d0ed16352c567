#include "widgets/chooser/ThemedFileChooser.h"
#include "widgets/focus/FocusWhenShown.h"
#include "widgets/lookandfeel/ThemeColours.h"

namespace
{
    using Browser = juce::FileBrowserComponent;

    /** What the dialog box draws on: made before the box, gone after it. */
    struct ChooserParts
    {
        ChooserParts (int flags, const juce::String& filters, const juce::File& start,
                      std::unique_ptr<juce::FilePreviewComponent> previewPane, juce::LookAndFeel* lookAndFeel)
            : filter ((flags & Browser::canSelectFiles) != 0 ? filters : juce::String(),
                      (flags & Browser::canSelectDirectories) != 0 ? "*" : juce::String(), {}),
              preview (std::move (previewPane)),
              browser (flags, start, &filter, preview.get())
        {
            browser.setLookAndFeel (lookAndFeel);
        }

        juce::WildcardFileFilter filter;
        std::unique_ptr<juce::FilePreviewComponent> preview;
        Browser browser;
    };

    class ChooserBox : private ChooserParts,
                       public juce::FileChooserDialogBox
    {
    public:
        ChooserBox (const juce::String& title, int flags, const juce::String& filters, const juce::File& start,
                    std::unique_ptr<juce::FilePreviewComponent> previewPane, juce::LookAndFeel* lookAndFeel)
            : ChooserParts (flags, filters, start, std::move (previewPane), lookAndFeel),
              juce::FileChooserDialogBox (title, {}, browser, (flags & Browser::warnAboutOverwriting) != 0,
                                          browser.findColour (themecolours::filePreviewBackground))
        {
            setLookAndFeel (lookAndFeel);
            setColour (titleTextColourId, browser.findColour (themecolours::filePreviewTitle));

            listener = dynamic_cast<juce::FileBrowserListener*> (preview.get());

            if (listener != nullptr)
                browser.addListener (listener);

            // The "file:" box keeps Escape for itself (it only leaves the box):
            // there it closes the dialog as its Cancel does.
            if (auto* box = getFileNameBox())
                box->onEscapeKey = [this] { pressEscapeButton(); };

            // Cancel ends the dialog through its callback, as OK does, instead of
            // hiding it first: the owner takes the keys back there while the window
            // still shows.
            if (auto* cancel = getEscapeButton())
                cancel->onClick = [this] { exitModalState (0); };
        }

        ~ChooserBox() override
        {
            if (listener != nullptr)
                browser.removeListener (listener);

            setLookAndFeel (nullptr);
            browser.setLookAndFeel (nullptr);
        }

        juce::Array<juce::File> getChosen() const
        {
            juce::Array<juce::File> chosen;

            for (int i = 0; i < browser.getNumSelectedFiles(); ++i)
                chosen.add (browser.getSelectedFile (i));

            return chosen;
        }

        /** The "file:" box, where a save dialog's name is typed. */
        juce::TextEditor* getFileNameBox() const
        {
            for (auto* child : browser.getChildren())
                if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                    return box;

            return nullptr;
        }

    private:
        /** The button that Escape stands for (Cancel). */
        juce::Button* getEscapeButton() const
        {
            const juce::KeyPress escape (juce::KeyPress::escapeKey);

            for (auto* child : getContentComponent()->getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isRegisteredForShortcut (escape))
                    return button;

            return nullptr;
        }

        void pressEscapeButton()
        {
            if (auto* button = getEscapeButton())
                button->triggerClick();
        }

        juce::FileBrowserListener* listener = nullptr;
    };
}

ThemedFileChooser::ThemedFileChooser (juce::Component* ownerComponent, const juce::String& dialogTitle,
                                      const juce::File& start, const juce::String& patterns)
    : owner (ownerComponent),
      title (dialogTitle),
      filters (patterns.trim().isEmpty() ? juce::String ("*") : patterns),
      startingFile (start)
{
}

juce::Component& ThemedFileChooser::launch (int flags, Callback onClosed, std::unique_ptr<juce::FilePreviewComponent> preview,
                                            std::function<void()> beforeHiding) const
{
    auto* lookAndFeel = owner != nullptr ? &owner->getLookAndFeel() : nullptr;
    auto* box = new ChooserBox (title, flags, filters, startingFile, std::move (preview), lookAndFeel);
    const juce::Component::SafePointer<ChooserBox> safeBox (box);

    box->setAlwaysOnTop (true);
    // Centred on the main display.
    box->centreWithSize (dialogWidth, dialogHeight);
    box->setVisible (true);
    box->toFront (true);

    // The modal component manager deletes the box after the callback.
    box->enterModalState (true, juce::ModalCallbackFunction::create ([safeBox, onClosed = std::move (onClosed),
                                                                      beforeHiding = std::move (beforeHiding)] (int result)
    {
        juce::Array<juce::File> chosen;

        if (beforeHiding)
            beforeHiding();

        if (safeBox != nullptr)
        {
            if (result != 0)
                chosen = safeBox->getChosen();

            safeBox->setVisible (false);
        }

        // Called once the box, and its preview with it, has gone.
        if (onClosed)
            juce::MessageManager::callAsync ([onClosed, chosen] { onClosed (chosen); });
    }), true);

    // A name typed at once goes into the "file:" box, not nowhere.
    focuswhenshown::start (*box, (flags & Browser::saveMode) != 0 ? box->getFileNameBox() : nullptr);

    return *box;
}

void ThemedFileChooser::dismiss (juce::Component* dialog)
{
    const juce::Component::SafePointer<juce::Component> safe (dialog);

    if (safe != nullptr && safe->isCurrentlyModal (false))
        safe->exitModalState (0);

    // Gone at once: the preview pane draws and plays with its owner, which may be going.
    delete safe.getComponent();
}
