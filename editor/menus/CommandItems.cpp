#include "editor/menus/CommandItems.h"

juce::String commanditems::keyText (juce::ApplicationCommandManager& commands, juce::CommandID id)
{
    const auto keys = commands.getKeyMappings()->getKeyPressesAssignedToCommand (id);

    if (keys.isEmpty())
        return {};

    // Worded as the framework words a command item's keys.
    const auto text = keys.getFirst().getTextDescriptionWithIcons();
    return text.length() == 1 && text[0] < 128 ? "shortcut: '" + text + "'" : text;
}

void commanditems::add (juce::PopupMenu& menu, juce::ApplicationCommandManager& commands, juce::CommandID id)
{
    const auto* registered = commands.getCommandForID (id);

    if (registered == nullptr)
        return;

    juce::ApplicationCommandInfo info (*registered);
    const auto* target = commands.getTargetForCommand (id, info);

    juce::PopupMenu::Item item (info.shortName);
    item.itemID = (int) id;
    item.commandManager = &commands;
    item.isEnabled = target != nullptr && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    item.isTicked = (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    // Given here, the framework leaves it as it is instead of listing every key.
    item.shortcutKeyDescription = keyText (commands, id);
    menu.addItem (std::move (item));
}
