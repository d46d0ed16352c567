#include "editor/menus/ShowMenu.h"
#include "editor/ZornaEditor.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

int editormenus::show (ZornaEditor& editor, juce::PopupMenu& menu, juce::Component* anchor)
{
    return show (editor, menu, anchor, juce::PopupMenu::Options());
}

int editormenus::show (ZornaEditor& editor, juce::PopupMenu& menu, juce::Component* anchor, juce::PopupMenu::Options options)
{
    juce::Component::SafePointer<ZornaEditor> alive (&editor);
    menu.setLookAndFeel (&editor.getZornaLookAndFeel());

    options = anchor != nullptr ? options.withTargetComponent (anchor)
                                : options.withMousePosition();

    const int result = menu.showMenu (options);
    return alive != nullptr ? result : 0;
}

juce::PopupMenu editormenus::choices (const char* const* names, int count, int ticked)
{
    juce::PopupMenu menu;

    for (int i = 0; i < count; ++i)
        menu.addItem (i + 1, juce::translate (names[i]), true, i == ticked);

    return menu;
}
