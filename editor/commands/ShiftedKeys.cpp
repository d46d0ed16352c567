#include "editor/commands/ShiftedKeys.h"

namespace
{
    struct ShiftedForm
    {
        juce::juce_wchar unshifted;
        const char* shifted;   // on the US layout, then on the German one
    };

    // The keys both layouts share by position; a character appears once per key.
    constexpr ShiftedForm forms[] = {
        { '1', "!!" }, { '2', "@\"" }, { '3', "#\xc2\xa7" }, { '4', "$$" }, { '5', "%%" },
        { '6', "^&" }, { '7', "&/" }, { '8', "*(" }, { '9', "()" }, { '0', ")=" },
        { '-', "_?" }, { '=', "+`" }, { ',', "<;" }, { '.', ">:" }, { '/', "?_" },
    };

    /** One of the layouts types it with Shift ("+" and "#" on US, "/" on German ones). */
    bool isShiftedCharacter (juce::juce_wchar c)
    {
        for (const auto& form : forms)
            if (c != 0 && juce::String::fromUTF8 (form.shifted).containsChar (c))
                return true;

        return false;
    }
}

juce::Array<juce::KeyPress> shiftedkeys::withShiftedForms (const juce::KeyPress& key)
{
    juce::Array<juce::KeyPress> keys { key };

    // The window system turns Ctrl+8 into the DEL character, which arrives as it is.
    if (key.getModifiers().isCommandDown() && ! key.getModifiers().isShiftDown() && key.getKeyCode() == '8')
        keys.add (juce::KeyPress (0x7f, key.getModifiers(), 0));

    // The framework reports the number pad's minus as the soft hyphen, where its
    // plus, times and divide arrive as the characters themselves.
    if (key.getKeyCode() == '-' && ! key.getModifiers().isShiftDown())
        keys.add (juce::KeyPress (0xad, key.getModifiers(), 0));

    if (! key.getModifiers().isShiftDown())
    {
        // A shortcut given as a character ("*", "+", "#") that a layout types with
        // Shift arrives with Shift held there.
        if (isShiftedCharacter ((juce::juce_wchar) key.getKeyCode()))
            keys.add (juce::KeyPress (key.getKeyCode(), key.getModifiers().withFlags (juce::ModifierKeys::shiftModifier), 0));

        return keys;
    }

    for (const auto& form : forms)
    {
        if (key.getKeyCode() != (int) form.unshifted)
            continue;

        for (auto c : juce::String::fromUTF8 (form.shifted))
        {
            // As the window system reports it: with Shift still held, and as some
            // layouts report it, without.
            for (const auto mods : { key.getModifiers(), key.getModifiers().withoutFlags (juce::ModifierKeys::shiftModifier) })
            {
                const juce::KeyPress shifted ((int) c, mods, c);

                if (! keys.contains (shifted))
                    keys.add (shifted);
            }
        }
    }

    return keys;
}

void shiftedkeys::addDefaultKeypress (juce::ApplicationCommandInfo& info, const juce::KeyPress& key)
{
    for (const auto& k : withShiftedForms (key))
        info.addDefaultKeypress (k.getKeyCode(), k.getModifiers());
}
