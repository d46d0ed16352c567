#pragma once

/*  The modal dialogs an editor has open. A host may close the editor (or restore
    a state) while one of its dialogs runs its modal loop; the editor's destructor
    then dismisses them all with result 0, so the dialog methods find "cancelled"
    and, checking that the editor still exists, return without acting.
    Message thread only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

class ZornaEditor;

class OpenDialogs
{
public:
    OpenDialogs() = default;
    ~OpenDialogs();

    /** Registers how to dismiss one open dialog for as long as it lives. Make it
        after the dialog and before its modal loop. */
    class Scope
    {
    public:
        Scope (ZornaEditor&, std::function<void()> dismiss);

        /** For a component that is itself modal (an alert window). */
        Scope (ZornaEditor&, juce::Component& modal);
        ~Scope();

    private:
        juce::Component::SafePointer<ZornaEditor> editor;
        int id = 0;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    /** Dismisses every registered dialog. */
    void dismissAll();

    int getNumOpen() const noexcept         { return (int) dismissers.size(); }

private:
    std::map<int, std::function<void()>> dismissers;
    int nextId = 1;

    JUCE_DECLARE_NON_COPYABLE (OpenDialogs)
};
