#pragma once

/*  The editor's small questions and messages, in the processor's look-and-feel,
    shown without a modal loop and registered with the editor's open dialogs, so
    that closing the editor cancels them. What follows an answer runs in a
    callback, only while the editor still exists; it re-checks what it acts on.
    Message thread only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class ZornaEditor;

namespace editoralerts
{
    /** "Varnex Zorna - " followed by the action. */
    juce::String titleFor (const juce::String& action);

    /** An alert window that owns the components added to it: a dialog outlives
        the call that made it. */
    class Window : public juce::AlertWindow
    {
    public:
        Window (const juce::String& title, const juce::String& message, juce::MessageBoxIconType,
                juce::Component* associatedComponent = nullptr);
        ~Window() override;

        /** Adds the component below the message and keeps it. */
        template <class ComponentType>
        ComponentType& addOwned (std::unique_ptr<ComponentType> component)
        {
            auto& added = *component;
            addCustomComponent (component.get());
            owned.push_back (std::move (component));
            return added;
        }

        /** Return and Escape press the buttons that took them only when no control
            inside used the key first: a button's own shortcut fires when the key is
            released wherever it was pressed (Return that opened a list, then Escape
            that closed it, would confirm). run() calls it. */
        void takeOverButtonKeys();

        /** Makes each text box as tall as its font needs, moving what lies below it
            down and growing the window by as much: the framework lays the boxes
            out 22 pixels high, which cuts the descenders off the scaled font.
            run() calls it, and every new layout of the window does. */
        void fitTextBoxes();

        bool keyPressed (const juce::KeyPress&) override;
        void lookAndFeelChanged() override;

    private:
        std::vector<std::unique_ptr<juce::Component>> owned;
        juce::Component::SafePointer<juce::Button> returnButton, escapeButton;
    };

    /** A window with the editor's look-and-feel set before anything is added, so
        its content is drawn in the theme's colours from the start. */
    std::unique_ptr<Window> makeWindow (ZornaEditor&, const juce::String& title, const juce::String& message,
                                        juce::MessageBoxIconType = juce::MessageBoxIconType::QuestionIcon);

    /** Puts the window on top, centred on the editor, and shows it; onClosed gets
        its result (0 when it was closed) only while the editor still exists. */
    void run (ZornaEditor&, std::unique_ptr<juce::AlertWindow>, std::function<void (int result)> onClosed);

    /** A question with "OK" (Return, result 1) and "Cancel" (Escape). */
    void askOkCancel (ZornaEditor&, const juce::String& title, const juce::String& message, std::function<void()> onOk);

    /** Before the whole bank or all zones of a program are replaced while undo is
        off: "Replace" or "Cancel", Cancel taking both Return and Escape, since
        nothing could bring the old data back. With undo on it asks nothing and
        calls onReplace at once. */
    void askToReplace (ZornaEditor&, const juce::String& title, const juce::String& message, std::function<void()> onReplace);

    /** The two questions of that kind: the bank, a program with all its zones. */
    void askToReplaceBank (ZornaEditor&, std::function<void()> onReplace);
    void askToReplaceProgram (ZornaEditor&, std::function<void()> onReplace);

    /** "Varnex Zorna - Error" with the message and "OK". */
    void showError (ZornaEditor&, const juce::String& message);
}
