#pragma once

// Menus as the editor builds them (their items read back through the framework's
// item iterator), and menus and file choosers as they show on the display: an
// item pressed as a user would (through its accessibility action, the same path
// as a click, so command items run through the command manager), a file chosen
// or a name typed in the themed chooser and its buttons clicked.

#include "support/GuiFixture.h"

namespace guitest
{
    /** One item of a built menu. */
    struct MenuEntry
    {
        juce::String text;
        int id = 0;
        bool enabled = false, ticked = false, separator = false, header = false;
        juce::CommandID commandId = 0;          // command items only
        const juce::PopupMenu* subMenu = nullptr;
        juce::String shortcut;
    };

    inline std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuEntry> entries;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            MenuEntry e;
            e.text = item.text;
            e.id = item.itemID;
            e.enabled = item.isEnabled;
            e.ticked = item.isTicked;
            e.separator = item.isSeparator;
            e.header = item.isSectionHeader;
            e.commandId = item.commandManager != nullptr ? item.itemID : 0;
            e.subMenu = item.subMenu.get();
            e.shortcut = item.shortcutKeyDescription;
            entries.push_back (e);
        }

        return entries;
    }

    /** The texts of a built menu in order: "---" for a separator, "[text]" for a
        section header, "text >" for a sub-menu. */
    inline juce::StringArray textsOf (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;

        for (const auto& e : entriesOf (menu))
            texts.add (e.separator ? juce::String ("---")
                       : e.header  ? "[" + e.text + "]"
                       : e.subMenu != nullptr ? e.text + " >" : e.text);

        return texts;
    }

    inline const MenuEntry* findEntry (const std::vector<MenuEntry>& entries, const juce::String& text)
    {
        for (const auto& e : entries)
            if (e.text == text)
                return &e;

        return nullptr;
    }

    /** The item of that text in any menu window on the display. */
    inline juce::AccessibilityHandler* findShownMenuItem (const juce::String& title)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
                for (auto* child : window->getChildren())
                    if (auto* handler = child->getAccessibilityHandler())
                        if (handler->getTitle() == title && handler->getRole() == juce::AccessibilityRole::menuItem)
                            return handler;

        return nullptr;
    }

    /** Presses the item of that text in a shown menu: opens its sub-menu, or
        chooses it. False when it is not shown or cannot be pressed (disabled). */
    inline bool pressShownMenuItem (const juce::String& title)
    {
        auto* item = findShownMenuItem (title);
        return item != nullptr && item->getActions().invoke (juce::AccessibilityActionType::press);
    }

    /** A modal answer that presses the items of a path in the shown menu, one per
        tick ("Options...", "Panic"). */
    inline ModalDriver::Answer pressMenuPath (juce::StringArray path)
    {
        return [path, step = 0, tries = 0] (juce::Component&) mutable
        {
            if (++tries > 300)
                return 0;

            if (! pressShownMenuItem (path[step]))
                return ModalDriver::notYet;

            return ++step < path.size() ? ModalDriver::notYet : ModalDriver::closesItself;
        };
    }

    //==============================================================================
    // The themed chooser on the display.

    inline juce::FileBrowserComponent* browserOf (juce::Component& dialog)
    {
        auto found = findChildren<juce::FileBrowserComponent> (dialog);
        return found.isEmpty() ? nullptr : found.getFirst();
    }

    inline juce::TextButton* buttonNamed (juce::Component& dialog, const juce::String& text)
    {
        for (auto* b : findChildren<juce::TextButton> (dialog))
            if (b->getButtonText() == text && b->isShowing())
                return b;

        return nullptr;
    }

    /** Clicks a button of a modal component, which then closes (or asks) by itself. */
    inline int clickAndWait (juce::TextButton* button)
    {
        if (button == nullptr)
            return 0;

        clickOnScreen (*button, button->getLocalBounds().getCentre());
        return ModalDriver::closesItself;
    }

    /** Clicks the row of the named file in the browser's list. */
    inline void clickFileRow (juce::FileBrowserComponent& browser, const juce::String& name, int modifiers)
    {
        auto& list = browser.getDisplayComponent()->directoryContentsList;
        auto* listBox = dynamic_cast<juce::ListBox*> (browser.getDisplayComponent());
        REQUIRE (listBox != nullptr);

        for (int i = 0; i < list.getNumFiles(); ++i)
        {
            if (list.getFile (i).getFileName() == name)
            {
                listBox->scrollToEnsureRowIsOnscreen (i);
                clickOnScreen (*listBox, listBox->getRowPosition (i, true).getCentre(),
                               juce::ModifierKeys (modifiers | juce::ModifierKeys::leftButtonModifier));
                return;
            }
        }
    }

    /** What a shown chooser was opened with. */
    struct ChooserSeen
    {
        juce::String title;
        juce::File root;
        juce::StringArray listed;   // what the filters let through, sorted
    };

    inline void describeChooser (juce::Component& dialog, juce::FileBrowserComponent& browser, ChooserSeen* seen)
    {
        if (seen == nullptr)
            return;

        seen->title = dialog.getName();
        seen->root = browser.getRoot();
        seen->listed.clear();
        auto& list = browser.getDisplayComponent()->directoryContentsList;

        for (int i = 0; i < list.getNumFiles(); ++i)
            seen->listed.add (list.getFile (i).getFileName());

        seen->listed.sort (true);
    }

    /** Answers a chooser by choosing these files (full paths; in the browser's
        folder) and clicking its confirming button ("Open" or "Save"). What it
        showed first is noted in seen (give it with an empty title). */
    inline ModalDriver::Answer chooseFiles (juce::Array<juce::File> files, const juce::String& confirm, ChooserSeen* seen = nullptr)
    {
        return [files, confirm, seen, tries = 0] (juce::Component& dialog) mutable
        {
            if (++tries > 400)
                return 0;

            auto* browser = browserOf (dialog);

            if (browser == nullptr)
                return ModalDriver::notYet;

            if (browser->getDisplayComponent()->directoryContentsList.isStillLoading())
                return ModalDriver::notYet;

            if (seen != nullptr && seen->title.isEmpty())
                describeChooser (dialog, *browser, seen);

            auto* button = buttonNamed (dialog, confirm);
            const bool wanted = [&]
            {
                if (browser->getNumSelectedFiles() != files.size())
                    return false;

                for (int i = 0; i < files.size(); ++i)
                    if (browser->getSelectedFile (i) != files[i])
                        return false;

                return true;
            }();

            if (! wanted)
            {
                if (browser->getRoot() != files.getFirst().getParentDirectory())
                {
                    browser->setRoot (files.getFirst().getParentDirectory());
                    return ModalDriver::notYet;
                }

                // One file by its name typed; several by clicking their rows (Ctrl adds).
                if (files.size() == 1)
                    browser->setFileName (files.getFirst().getFileName());
                else
                    for (int i = 0; i < files.size(); ++i)
                        clickFileRow (*browser, files[i].getFileName(), i > 0 ? juce::ModifierKeys::ctrlModifier : 0);

                return ModalDriver::notYet;
            }

            if (button == nullptr || ! button->isEnabled())
                return ModalDriver::notYet;

            return clickAndWait (button);
        };
    }

    /** Answers a chooser by noting what it shows and cancelling it. */
    inline ModalDriver::Answer cancelChooser (ChooserSeen* seen = nullptr)
    {
        return [seen, tries = 0] (juce::Component& dialog) mutable
        {
            if (++tries > 400)
                return 0;

            auto* browser = browserOf (dialog);

            if (browser == nullptr)
                return ModalDriver::notYet;

            if (browser->getDisplayComponent()->directoryContentsList.isStillLoading())
                return ModalDriver::notYet;

            describeChooser (dialog, *browser, seen);
            return clickAndWait (buttonNamed (dialog, "Cancel"));
        };
    }

    /** The title and message of an alert window that is answered with a result. */
    struct AlertSeen
    {
        juce::String title, message;
        juce::StringArray buttons;
    };

    /** A progress window (of a load or save running meanwhile) is no question. */
    inline bool isProgressWindow (juce::Component& modal)
    {
        return ! findChildren<juce::ProgressBar> (modal).isEmpty();
    }

    inline ModalDriver::Answer answerAlert (int result, AlertSeen* seen = nullptr,
                                            std::function<void (juce::AlertWindow&)> fill = {})
    {
        return [result, seen, fill] (juce::Component& modal)
        {
            if (isProgressWindow (modal))
                return ModalDriver::notYet;

            auto* alert = dynamic_cast<juce::AlertWindow*> (&modal);

            if (alert == nullptr)
                return 0;

            if (seen != nullptr)
            {
                seen->title = alert->getName();
                // The window describes itself as "title. message".
                seen->message = alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false);
                seen->buttons.clear();

                for (auto* b : findChildren<juce::TextButton> (*alert))
                    seen->buttons.add (b->getButtonText());
            }

            if (fill)
                fill (*alert);

            return result;
        };
    }
}
