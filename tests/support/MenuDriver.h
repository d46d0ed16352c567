#pragma once

// Menus as the editor builds them (their items read back through the framework's
// item iterator), and menus and file choosers as they show on the display: an
// item pressed as a user would (through its accessibility action, the same path
// as a click, so command items run through the command manager), a file chosen
// or a name typed in the themed chooser and its buttons clicked.

#include "support/GuiFixture.h"

namespace guitest
{
    /** The menu bar's item with this title (what the user reads on it), or nullptr. */
    inline juce::Component* findMenuBarItem (juce::Component& bar, const juce::String& title)
    {
        for (auto* item : bar.getChildren())
            if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == title)
                return item;

        return nullptr;
    }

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
    // Key texts of a shown menu.

    /** Whether the font has a glyph of its own for the character: one it lacks
        is drawn as its missing-glyph box, the outline of a character no font of
        ours has. */
    inline bool fontDraws (const juce::Font& font, juce::juce_wchar c)
    {
        auto outline = [typeface = font.getTypefacePtr()] (juce::juce_wchar ch)
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface->getGlyphPositions (juce::String::charToString (ch), glyphs, offsets);
            juce::Path path;

            if (! glyphs.isEmpty())
                typeface->getOutlineForGlyph (glyphs.getFirst(), path);

            return path.toString();
        };

        return c == ' ' || outline (c) != outline (0x10fffd);
    }

    /** The columns of a picture that hold ink (pixels that are not transparent),
        or where it differs from another picture of its size. */
    inline juce::Range<int> inkColumns (const juce::Image& picture, const juce::Image* other = nullptr)
    {
        int first = -1, last = -1;

        for (int x = 0; x < picture.getWidth(); ++x)
            for (int y = 0; y < picture.getHeight(); ++y)
                if (other != nullptr ? picture.getPixelAt (x, y) != other->getPixelAt (x, y)
                                     : picture.getPixelAt (x, y).getAlpha() != 0)
                {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }

        return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
    }

    /** A command item of a shown menu, and where its row puts its key text. */
    struct ShownKeyText
    {
        juce::String item, keyText;        // the key text as the built menu gives it
        bool drawnAsBuilt = false;         // the shown row draws exactly its text and that key text
        int rowWidth = 0, rowHeight = 0;
        juce::Range<int> textInk, keyInk;  // columns of the row: its text (and tick), its key text
        int keyInkAlone = 0;               // the key text's width drawn in a row wide enough for anything
    };

    /** The rows of the shown menu window that hold command items of the built
        menu it shows, painted as they are and again through the look-and-feel:
        with the built item's key text, without it, and the key text alone. */
    inline std::vector<ShownKeyText> shownKeyTexts (juce::Component& menuWindow, const juce::PopupMenu& built,
                                                    juce::LookAndFeel& lookAndFeel)
    {
        std::vector<ShownKeyText> found;
        const auto entries = entriesOf (built);

        for (auto* row : menuWindow.getChildren())
        {
            auto* handler = row->getAccessibilityHandler();

            if (handler == nullptr || handler->getRole() != juce::AccessibilityRole::menuItem)
                continue;

            const auto* entry = findEntry (entries, handler->getTitle());

            if (entry == nullptr || entry->commandId == 0)
                continue;

            ShownKeyText shown;
            shown.item = entry->text;
            shown.keyText = entry->shortcut;
            shown.rowWidth = row->getWidth();
            shown.rowHeight = row->getHeight();

            const auto asShown = paint (*row);
            // The row under the pointer is filled (the others leave the window's
            // background to show through).
            const bool highlighted = asShown.getPixelAt (1, shown.rowHeight / 2).getAlpha() != 0;

            auto draw = [&] (int width, const juce::String& text, const juce::String& keys)
            {
                return paintWith (width, shown.rowHeight, juce::Colours::transparentBlack, [&] (juce::Graphics& g)
                {
                    lookAndFeel.drawPopupMenuItem (g, { 0, 0, width, shown.rowHeight }, false, entry->enabled, highlighted,
                                                   entry->ticked, entry->subMenu != nullptr, text, keys, nullptr, nullptr);
                });
            };

            const auto withKeys = draw (shown.rowWidth, entry->text, entry->shortcut);
            const auto withoutKeys = draw (shown.rowWidth, entry->text, {});

            const auto empty = draw (shown.rowWidth, {}, {});
            const auto wideEmpty = draw (4000, {}, {});

            shown.drawnAsBuilt = inkColumns (asShown, &withKeys).isEmpty();
            shown.textInk = inkColumns (withoutKeys, &empty);
            shown.keyInk = inkColumns (asShown, &withoutKeys);
            shown.keyInkAlone = inkColumns (draw (4000, {}, entry->shortcut), &wideEmpty).getLength();
            found.push_back (shown);
        }

        return found;
    }

    /** Each row draws its item's key text and no other, one key in characters
        the menu font draws, whole, after the item's text and clear of the menu's
        right edge. */
    inline void checkShownKeyTexts (const std::vector<ShownKeyText>& shown, const juce::Font& menuFont)
    {
        for (const auto& s : shown)
        {
            INFO (s.item << ": \"" << s.keyText << "\" in a row " << s.rowWidth << " x " << s.rowHeight
                  << ", text ink " << s.textInk.getStart() << ".." << s.textInk.getEnd()
                  << ", key ink " << s.keyInk.getStart() << ".." << s.keyInk.getEnd() << ", alone " << s.keyInkAlone);

            CHECK (s.drawnAsBuilt);

            if (s.keyText.isEmpty())
                continue;

            CHECK_FALSE (s.keyText.contains (", "));

            for (auto c : s.keyText)
                CHECK (fontDraws (menuFont, c));

            CHECK (s.keyInk.getLength() >= s.keyInkAlone - 1);
            CHECK (s.keyInk.getStart() >= s.textInk.getEnd() + s.rowHeight / 4);
            CHECK (s.keyInk.getEnd() <= s.rowWidth - s.rowHeight / 3);
        }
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
