#include "editor/dialogs/OpenDialogs.h"
#include "editor/ZornaEditor.h"
#include "sampleeditor/SampleEditorWindow.h"
#include "widgets/focus/FocusWhenShown.h"
#include "widgets/focus/WindowShown.h"

OpenDialogs::OpenDialogs (ZornaEditor& e) : editor (e)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    startTimer (100);
}

OpenDialogs::~OpenDialogs()
{
    stopTimer();
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    dismissAll();
}

bool OpenDialogs::isInEditor (const juce::Component& c) const
{
    if (&c == &editor || editor.isParentOf (&c))
        return true;

    const juce::Component* window = editor.getSampleEditorWindow();
    return window != nullptr && (&c == window || window->isParentOf (&c));
}

void OpenDialogs::globalFocusChanged (juce::Component* focused)
{
    if (focused != nullptr && isInEditor (*focused))
        lastFocused = focused;
}

void OpenDialogs::mouseDown (const juce::MouseEvent& e)
{
    // A click may open a menu that the host hides the window under before the
    // next tick: the look at the click is the one to compare with.
    if (e.eventComponent != nullptr && isInEditor (*e.eventComponent))
        lookWhetherOnScreen();
}

void OpenDialogs::lookWhetherOnScreen()
{
    if (! wasOnScreen)
        wasOnScreen = windowshown::isOnScreen (editor);
}

bool OpenDialogs::isHiddenByHost()
{
    return wasOnScreen && ! windowshown::isOnScreen (editor);
}

void OpenDialogs::timerCallback()
{
    // Only while a dialog or menu is open (of this editor or another in the process)
    // is the server asked whether the editor's window still shows.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0)
    {
        wasOnScreen = false;
        return;
    }

    const bool onScreen = windowshown::isOnScreen (editor);

    // Hidden since the last look: the host closed the plug-in's window and keeps
    // the editor. Menus of the framework's menu bars are not registered here.
    if (wasOnScreen && ! onScreen)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        dismissAll();
    }

    wasOnScreen = onScreen;
}

void OpenDialogs::dismissAll()
{
    // A dismissal may close a dialog that removes itself; take them out first.
    auto pending = std::move (dismissers);
    dismissers.clear();

    for (auto& [id, dismiss] : pending)
        dismiss();
}

int OpenDialogs::add (std::function<void()> dismiss)
{
    lookWhetherOnScreen();
    const int id = nextId++;
    dismissers[id] = std::move (dismiss);
    return id;
}

void OpenDialogs::remove (int id)
{
    dismissers.erase (id);
}

void OpenDialogs::launch (ZornaEditor& editor, std::unique_ptr<juce::Component> modal,
                          std::function<void (int)> onClosed)
{
    jassert (modal != nullptr);

    const juce::Component::SafePointer<ZornaEditor> safeEditor (&editor);
    const juce::Component::SafePointer<juce::Component> safeModal (modal.get());
    const FocusKeeper focus (editor);

    // Deleted at once when the editor goes: its content draws with the editor, and
    // a window paints until it leaves the desktop. Its callback then finds no editor.
    const int id = editor.getOpenDialogs().add ([safeModal]
    {
        if (safeModal != nullptr)
        {
            safeModal->exitModalState (0);
            delete safeModal.getComponent();
        }
    });

    auto* shown = modal.release();   // the modal component manager deletes it after the callback
    shown->setVisible (true);
    shown->toFront (true);
    shown->enterModalState (true, juce::ModalCallbackFunction::create (
        [safeEditor, safeModal, focus, id, onClosed = std::move (onClosed)] (int result)
        {
            if (safeEditor == nullptr)
                return;

            safeEditor->getOpenDialogs().remove (id);

            // The keys go back before the dialog's window goes: a window manager gives
            // the focus of a window that goes while it has it to a window of its own
            // choosing, on a loaded machine long after the editor took it back, and
            // the keys typed in between are lost.
            focus.restore();

            if (safeModal != nullptr)
                safeModal->setVisible (false);

            if (onClosed)
                onClosed (result);
        }), true);

    if (safeModal != nullptr)
        focuswhenshown::start (*safeModal);
}

OpenDialogs::FocusKeeper::FocusKeeper (ZornaEditor& editor)
{
    // Nothing has the keys when a click into a menu's window took the window
    // system's focus: the editor's last is where they were. A control of a dialog
    // still open (a chooser opened from it) gets them back as it had them.
    auto* now = juce::Component::getCurrentlyFocusedComponent();
    focused = now != nullptr ? now : editor.getOpenDialogs().getLastFocused();
}

void OpenDialogs::FocusKeeper::restore() const
{
    if (auto* component = focused.getComponent(); component != nullptr && component->isShowing())
        focuswhenshown::restore (*component);

    // The window that covered the editor may have gone while it was still modal,
    // and the editor ignored the pointer's crossing back into it: the control under
    // a pointer that did not move would show no hover until the next move.
    juce::Desktop::getInstance().getMainMouseSource().triggerFakeMove();
}
