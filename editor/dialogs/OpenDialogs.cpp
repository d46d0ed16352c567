#include "editor/dialogs/OpenDialogs.h"
#include "editor/ZornaEditor.h"

OpenDialogs::~OpenDialogs()
{
    dismissAll();
}

void OpenDialogs::dismissAll()
{
    // A dismissal may end a loop that registers nothing more; take them out first.
    auto pending = std::move (dismissers);
    dismissers.clear();

    for (auto& [id, dismiss] : pending)
        dismiss();
}

OpenDialogs::Scope::Scope (ZornaEditor& e, std::function<void()> dismiss)
    : editor (&e)
{
    auto& dialogs = e.getOpenDialogs();
    id = dialogs.nextId++;
    dialogs.dismissers[id] = std::move (dismiss);
}

OpenDialogs::Scope::Scope (ZornaEditor& e, juce::Component& modal)
    : Scope (e, [safe = juce::Component::SafePointer<juce::Component> (&modal)]
             {
                 // Off the screen at once: its content draws with the editor that is
                 // going, and a window paints until it leaves the desktop.
                 if (safe != nullptr && safe->isCurrentlyModal (false))
                     safe->exitModalState (0);

                 if (safe != nullptr)
                 {
                     safe->setVisible (false);
                     safe->removeFromDesktop();
                 }
             })
{
}

OpenDialogs::Scope::~Scope()
{
    // The editor (and with it the list) may have gone during the dialog.
    if (editor != nullptr)
        editor->getOpenDialogs().dismissers.erase (id);
}
