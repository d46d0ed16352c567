#pragma once

/*  A bubble holding a one-line text field, opened over a control so that a value can
    be typed. Return hands the text, trimmed, to the listeners added with show();
    a listener that accepts it closes the bubble (dismiss), one that rejects it
    leaves it open so the text can be corrected and sent again. Escape and loss of
    focus close it. Closing forgets the listeners and gives the target the focus.

    Message thread only. The target is not owned: the owner of the target closes the
    bubble before the target goes.
*/

#include "widgets/bubbles/SpecialBubbleComponent.h"
#include "widgets/base/ZornaBaseObject.h"
#include "tarn/AsyncListenerList.h"

class SpecialEditableBubbleComponent : public SpecialBubbleComponent,
                                       public ZornaBaseObject,
                                       private juce::TextEditor::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The typed text, trimmed; id and userValue as given to show(), reserved 0. */
        virtual void editableBubbleTextEntered (SpecialEditableBubbleComponent*, int id, int reserved,
                                                int userValue, const juce::String& text) = 0;
    };

    explicit SpecialEditableBubbleComponent (ZornaEditor& owner);
    ~SpecialEditableBubbleComponent() override;

    /** Opens the bubble at the target (a component of the same window) with the text
        selected and the focus in the field; the listener is added unless present. */
    void show (juce::Component& target, const juce::String& text, int id, int userValue, Listener*);

    /** Hides the bubble, forgets its listeners and gives the target the focus. */
    void dismiss();

    juce::TextEditor& getTextEditor() noexcept          { return editor; }
    juce::Component* getTarget() const noexcept         { return target.getComponent(); }
    int getId() const noexcept                          { return id; }
    int getNumListeners() const                         { return listeners.size(); }

    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics&, int, int) override {}
    void resized() override;

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    juce::TextEditor editor;
    int id = -1, reserved = 0, userValue = 0;
    juce::Component::SafePointer<juce::Component> target;
    tarn::AsyncListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpecialEditableBubbleComponent)
};
