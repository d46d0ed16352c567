#pragma once

/*  A text with two arrows at its right: the owner steps to the previous or next
    entry on the arrows and opens a menu on the text. The control only reports the
    clicks; the owner sets the text after every change.
*/

#include "widgets/combos/SteppingControl.h"
#include "tarn/AsyncListenerList.h"

class SimpleComboboxComponent : public SteppingControl
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void simpleComboboxTextClicked (SimpleComboboxComponent*, juce::Button*) = 0;
        virtual void simpleComboboxLeftClicked (SimpleComboboxComponent*, juce::Button*) = 0;
        virtual void simpleComboboxRightClicked (SimpleComboboxComponent*, juce::Button*) = 0;
    };

    /** maxCharacters above 0 cuts the shown text to that many characters. */
    SimpleComboboxComponent (ZornaEditor& owner, int maxCharacters);
    ~SimpleComboboxComponent() override;

    /** A null pointer or one already in the list is ignored. Listeners are called
        newest first. */
    void addListener (Listener*);
    void removeListener (Listener*);

    /** Shows the text without its trailing white space. */
    void setText (const juce::String&);

    /** The text as set (before the character limit). */
    juce::String getText() const                   { return textButton->getButtonText(); }

    /** The buttons, for owners that enable them one by one (and for tests). */
    VectorTextButton& getTextButton() const noexcept  { return *textButton; }
    VectorTextButton& getLeftButton() const noexcept  { return *leftButton; }
    VectorTextButton& getRightButton() const noexcept { return *rightButton; }

    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    tarn::AsyncListenerList<Listener> listeners;
    std::unique_ptr<VectorTextButton> textButton, leftButton, rightButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleComboboxComponent)
};
