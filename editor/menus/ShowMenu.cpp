/*
 * Shows a menu asynchronously in the editor's look and passes the result to a callback. While it
 * is open the menu is registered with the editor's open dialogs, which can dismiss it. The
 * callback first checks that the editor still exists, then unregisters the menu and restores the
 * focus, and only then hands on the result.
 */
#include "editor/menus/ShowMenu.h"
#include "editor/dialogs/OpenDialogs.h"
#include "editor/ZornaEditor.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

void editormenus::show (ZornaEditor& editor, const juce::PopupMenu& menu, juce::Component* anchor,
                        std::function<void (int)> onChosen)
{
    show (editor, menu, anchor, juce::PopupMenu::Options(), std::move (onChosen));
}

void editormenus::show (ZornaEditor& editor, const juce::PopupMenu& menu, juce::Component* anchor,
                        juce::PopupMenu::Options options, std::function<void (int)> onChosen)
{
    const juce::Component::SafePointer<ZornaEditor> alive (&editor);
    const OpenDialogs::FocusKeeper focus (editor);
    // A copy, since the caller's menu is const and the look-and-feel has to be set on it.
    auto shown = menu;
    shown.setLookAndFeel (&editor.getZornaLookAndFeel());

    options = anchor != nullptr ? options.withTargetComponent (anchor)
                                : options.withMousePosition();

    // Closing the editor closes its menus; their callbacks then find no editor.
    const int id = editor.getOpenDialogs().add ([] { juce::PopupMenu::dismissAllActiveMenus(); });

    shown.showMenuAsync (options, [alive, focus, id, onChosen = std::move (onChosen)] (int result)
    {
        if (alive == nullptr)
            return;

        alive->getOpenDialogs().remove (id);
        focus.restore();

        // Chosen in a menu left on the screen a moment after the host hid the window.
        if (result != 0 && alive->getOpenDialogs().isHiddenByHost())
            return;

        // Also called with 0 when the menu is dismissed, so callers must accept that result.
        if (onChosen)
            onChosen (result);
    });
}

juce::PopupMenu editormenus::choices (const char* const* names, int count, int ticked)
{
    juce::PopupMenu menu;

    for (int i = 0; i < count; ++i)
        menu.addItem (i + 1, juce::translate (names[i]), true, i == ticked);

    return menu;
}
