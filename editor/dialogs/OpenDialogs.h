#pragma once

/*  The dialogs an editor has open. Every dialog of the editor is modal for the
    user but runs without a modal loop: the host's own loop keeps running (a VST3
    plug-in on Linux gets its events from it). A host may close the editor (or
    restore a state) while one is open; the editor's destructor then dismisses
    them all, and their callbacks, finding the editor gone, act on nothing.
    A dialog that closes gives the keyboard focus back to the component that had
    it when the dialog opened, so the editor's keys work at once.
    Message thread only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

class ZornaEditor;

class OpenDialogs
{
public:
    OpenDialogs() = default;
    ~OpenDialogs();

    /** Shows the component (a top-level window: an alert, a dialog box) modally
        and returns at once. It is deleted after it closes; onClosed gets its
        result, only while the editor still exists and after the focus went back. */
    static void launch (ZornaEditor&, std::unique_ptr<juce::Component> modal, std::function<void (int result)> onClosed);

    /** Registers how to dismiss a dialog that is not one modal component of ours
        (a chooser); returns the id to remove it by when it has closed. */
    int add (std::function<void()> dismiss);
    void remove (int id);

    /** Dismisses every registered dialog. */
    void dismissAll();

    int getNumOpen() const noexcept         { return (int) dismissers.size(); }

    /** The component with the keyboard focus when a dialog opens, given it back
        when the dialog closes. */
    class FocusKeeper
    {
    public:
        FocusKeeper();
        void restore() const;

    private:
        juce::Component::SafePointer<juce::Component> focused;
    };

private:
    std::map<int, std::function<void()>> dismissers;
    int nextId = 1;

    JUCE_DECLARE_NON_COPYABLE (OpenDialogs)
};
