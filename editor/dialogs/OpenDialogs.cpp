#include "editor/dialogs/OpenDialogs.h"
#include "editor/ZornaEditor.h"
#include "widgets/focus/FocusWhenShown.h"

OpenDialogs::~OpenDialogs()
{
    dismissAll();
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
    const FocusKeeper focus;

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

            if (safeModal != nullptr)
                safeModal->setVisible (false);

            focus.restore();

            if (onClosed)
                onClosed (result);
        }), true);

    if (safeModal != nullptr)
        focuswhenshown::start (*safeModal);
}

OpenDialogs::FocusKeeper::FocusKeeper()
    : focused (juce::Component::getCurrentlyFocusedComponent())
{
}

void OpenDialogs::FocusKeeper::restore() const
{
    if (auto* component = focused.getComponent(); component != nullptr && component->isShowing())
        focuswhenshown::restore (*component);
}
