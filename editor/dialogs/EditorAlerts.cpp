/*
 * Builds the editor's alert windows and shows them without waiting for an answer. makeWindow
 * creates the window, the caller adds its buttons, and run then adjusts keys and text boxes before
 * handing the window to OpenDialogs::launch. Buttons must therefore be in place before run. The
 * answer comes back later as the pressed button's number; the questions act on 1 only, so Cancel
 * (2) and a window closed from outside (0) both leave everything as it was.
 */
#include "editor/dialogs/EditorAlerts.h"
#include "editor/dialogs/OpenDialogs.h"
#include "editor/ZornaEditor.h"
#include "processor/Zorna.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

juce::String editoralerts::titleFor (const juce::String& action)
{
    return "Varnex Zorna - " + action;
}

editoralerts::Window::Window (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                              juce::Component* associatedComponent)
    : juce::AlertWindow (title, message, icon, associatedComponent)
{
}

// Removing a custom component takes it out of the window without deleting it, and the rest move
// up, so index 0 is the next one each time until none is left.
editoralerts::Window::~Window()
{
    // The window lets go of its content before the content goes.
    while (getNumCustomComponents() > 0)
        removeCustomComponent (0);

    owned.clear();
}

// Finds the buttons by the shortcuts they were given, so it has to run after they were added. A
// second call finds no shortcuts left and keeps the buttons already remembered.
void editoralerts::Window::takeOverButtonKeys()
{
    const juce::KeyPress returnKey (juce::KeyPress::returnKey), escapeKey (juce::KeyPress::escapeKey);

    for (auto* child : getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            // One button may take both keys, as Cancel does in askToReplace; the two tests are
            // independent for that reason.
            if (button->isRegisteredForShortcut (returnKey))
                returnButton = button;

            if (button->isRegisteredForShortcut (escapeKey))
                escapeButton = button;

            // Clears every shortcut of the button, not just Return and Escape, and must follow the
            // two tests, which could no longer recognise the button afterwards.
            button->clearShortcuts();
        }
    }
}

// Safe to repeat on the same layout: a box that already has the needed height gives an extra of 0
// and is skipped. With a border of 2 in all, a top indent of 4 and a font height of 19.2, a box
// needs 2 + 8 + 20 = 30 pixels, so one of 22 grows by 8.
void editoralerts::Window::fitTextBoxes()
{
    std::vector<juce::TextEditor*> boxes;

    // Looking the box up by name and comparing pointers picks the window's own text boxes and
    // passes over a text editor that was added as a custom component.
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::TextEditor*> (child); box != nullptr && getTextEditor (box->getName()) == box)
            boxes.push_back (box);

    std::sort (boxes.begin(), boxes.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    int grown = 0;

    for (auto* box : boxes)
    {
        // The text starts below the border and the top indent; the same space
        // below it keeps the box even.
        const int needed = box->getBorder().getTopAndBottom() + 2 * box->getTopIndent()
                         + (int) std::ceil (box->getFont().getHeight());
        const int extra = needed - box->getHeight();

        if (extra <= 0)
            continue;

        // Compares with the box's old bottom edge, so this has to come before the box grows;
        // otherwise controls close below it would no longer count as below and would be covered.
        for (auto* child : getChildren())
            if (child != box && child->getY() >= box->getBottom())
                child->setTopLeftPosition (child->getX(), child->getY() + extra);

        box->setSize (box->getWidth(), needed);
        grown += extra;
    }

    if (grown > 0)
        setSize (getWidth(), getHeight() + grown);
}

void editoralerts::Window::lookAndFeelChanged()
{
    // The base class lays the window out again and resets the box heights, so the fitting has to
    // follow it.
    juce::AlertWindow::lookAndFeelChanged();
    fitTextBoxes();
}

bool editoralerts::Window::keyPressed (const juce::KeyPress& key)
{
    // Only keys that no control inside took arrive here.
    if (key == juce::KeyPress (juce::KeyPress::returnKey) && returnButton != nullptr)
    {
        // The click is posted as a message and handled after this method has returned, so the
        // window is not closed in the middle of its own key handling.
        returnButton->triggerClick();
        return true;
    }

    if (key == juce::KeyPress (juce::KeyPress::escapeKey) && escapeButton != nullptr)
    {
        escapeButton->triggerClick();
        return true;
    }

    return juce::AlertWindow::keyPressed (key);
}

std::unique_ptr<editoralerts::Window> editoralerts::makeWindow (ZornaEditor& editor, const juce::String& title,
                                                                const juce::String& message, juce::MessageBoxIconType icon)
{
    auto window = std::make_unique<Window> (title, message, icon);
    window->setLookAndFeel (&editor.getZornaLookAndFeel());
    return window;
}

void editoralerts::run (ZornaEditor& editor, std::unique_ptr<juce::AlertWindow> alert, std::function<void (int)> onClosed)
{
    alert->setLookAndFeel (&editor.getZornaLookAndFeel());
    alert->setAlwaysOnTop (true);

    // Any alert window is accepted, but only our own kind has these two adjustments; a plain one
    // keeps its button shortcuts.
    if (auto* window = dynamic_cast<Window*> (alert.get()))
    {
        window->takeOverButtonKeys();
        window->fitTextBoxes();
    }

    if (editor.isShowing())
        alert->centreAroundComponent (&editor, alert->getWidth(), alert->getHeight());

    // Ownership passes on here, so alert must not be used after this call.
    OpenDialogs::launch (editor, std::move (alert), std::move (onClosed));
}

void editoralerts::askOkCancel (ZornaEditor& editor, const juce::String& title, const juce::String& message,
                                std::function<void()> onOk)
{
    auto alert = makeWindow (editor, title, message);
    alert->addButton (juce::translate ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton (juce::translate ("Cancel"), 2, juce::KeyPress (juce::KeyPress::escapeKey));
    run (editor, std::move (alert), [onOk = std::move (onOk)] (int result)
    {
        if (result == 1 && onOk)
            onOk();
    });
}

void editoralerts::askToReplace (ZornaEditor& editor, const juce::String& title, const juce::String& message,
                                 std::function<void()> onReplace)
{
    // With undo on, onReplace runs before this function returns; otherwise it runs later or not at
    // all. Callers must not count on either order.
    if (editor.getProcessor().isUndoEnabled())
    {
        if (onReplace)
            onReplace();

        return;
    }

    auto alert = makeWindow (editor, title, message, juce::MessageBoxIconType::WarningIcon);
    // Has no shortcut, so neither Return nor Escape can confirm the loss.
    alert->addButton (juce::translate ("Replace"), 1);
    alert->addButton (juce::translate ("Cancel"), 2, juce::KeyPress (juce::KeyPress::returnKey),
                      juce::KeyPress (juce::KeyPress::escapeKey));
    run (editor, std::move (alert), [onReplace = std::move (onReplace)] (int result)
    {
        if (result == 1 && onReplace)
            onReplace();
    });
}

void editoralerts::askToReplaceBank (ZornaEditor& editor, std::function<void()> onReplace)
{
    askToReplace (editor, titleFor ("Import Bank"),
                  juce::translate ("Replace the current bank?") + "\n\n"
                      + juce::translate ("Undo is off: the programs of the current bank cannot be brought back."),
                  std::move (onReplace));
}

void editoralerts::askToReplaceProgram (ZornaEditor& editor, std::function<void()> onReplace)
{
    askToReplace (editor, titleFor ("Import Program"),
                  juce::translate ("Replace the current program and all its zones?") + "\n\n"
                      + juce::translate ("Undo is off: the program cannot be brought back."),
                  std::move (onReplace));
}

void editoralerts::showError (ZornaEditor& editor, const juce::String& message)
{
    auto alert = makeWindow (editor, titleFor ("Error"), message, juce::MessageBoxIconType::WarningIcon);
    alert->addButton (juce::translate ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey),
                      juce::KeyPress (juce::KeyPress::escapeKey));
    // Nothing follows an error message; launch tests the callback before calling it, so an empty
    // one is fine.
    run (editor, std::move (alert), {});
}
