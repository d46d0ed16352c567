#pragma once

/*  A pop-up menu item holding a one-line text field, for a value the menu's fixed
    items do not offer (the sample editor's beat setting). Clicking it does not
    close the menu; Return in the field chooses the item, and the menu's owner
    reads the typed text. A tick shows while the field holds text.
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace ZornaBeatsSync
{
    class CustomBeatMenuItem : public juce::PopupMenu::CustomComponent,
                               private juce::TextEditor::Listener
    {
    public:
        CustomBeatMenuItem (const juce::String& text, juce::LookAndFeel* lookAndFeel);
        ~CustomBeatMenuItem() override;

        juce::String getText() const;

        juce::TextEditor& getTextField() noexcept     { return textField; }

        void getIdealSize (int& idealWidth, int& idealHeight) override;
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        void textEditorReturnKeyPressed (juce::TextEditor&) override;
        void textEditorTextChanged (juce::TextEditor&) override;

        juce::TextEditor textField;
        int idealHeight = 24;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomBeatMenuItem)
    };
}
