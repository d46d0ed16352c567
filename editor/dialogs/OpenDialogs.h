#pragma once

/*  The dialogs an editor has open. Every dialog of the editor is modal for the
    user but runs without a modal loop: the host's own loop keeps running (a VST3
    plug-in on Linux gets its events from it). A host may close the editor (or
    restore a state) while one is open; the editor's destructor then dismisses
    them all, and their callbacks, finding the editor gone, act on nothing.
    A host that hides the editor's window (unmapping a window of its own around
    it) closes them as well, and every pop-up menu with them: nothing stays on the
    screen without its editor, and nothing chosen there acts. The window counts as
    hidden once it has been seen on the screen (at a click into the editor, when a
    menu or dialog opens, and while one is open) and no longer is: a host may hide
    it a moment after a click opened a menu, before any look while the menu was
    open.
    A dialog that closes gives the keyboard focus back to the component that had
    it when the dialog opened, so the editor's keys work at once. A menu that
    opened the dialog does not count: a click into a menu's window takes the
    window system's focus from the editor, so the component of the editor that
    had the keys last gets them back.
    Message thread only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

class ZornaEditor;

class OpenDialogs : private juce::FocusChangeListener,
                    private juce::MouseListener,
                    private juce::Timer
{
public:
    explicit OpenDialogs (ZornaEditor&);
    ~OpenDialogs() override;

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

    /** True when the editor's window was on the screen at the last look and the
        server shows it no longer: the host has hidden it, and what its menus
        chose is not done. Asks the server (a round trip): for a chosen item. */
    bool isHiddenByHost();

    /** The component of the editor's windows (the editor, the sample editor's
        window) that had the keyboard focus last; null when none had it yet or it
        has gone. */
    juce::Component* getLastFocused() const noexcept     { return lastFocused.getComponent(); }

    /** The component with the keyboard focus when a dialog or menu opens (the
        editor's that had it last when none has it now), given it back when the
        dialog closes. */
    class FocusKeeper
    {
    public:
        explicit FocusKeeper (ZornaEditor&);
        void restore() const;

    private:
        juce::Component::SafePointer<juce::Component> focused;
    };

private:
    bool isInEditor (const juce::Component&) const;
    void globalFocusChanged (juce::Component*) override;
    void mouseDown (const juce::MouseEvent&) override;
    void timerCallback() override;
    void lookWhetherOnScreen();

    ZornaEditor& editor;
    std::map<int, std::function<void()>> dismissers;
    int nextId = 1;
    juce::Component::SafePointer<juce::Component> lastFocused;
    bool wasOnScreen = false;

    JUCE_DECLARE_NON_COPYABLE (OpenDialogs)
};
