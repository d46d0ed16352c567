#pragma once

/*  A combo box that keeps its own value: it is its own first listener, so the
    arrows step its value and its text opens a menu of the values. Listeners added
    later are called before it steps and see the old value. The menu opens once the
    click has reached every listener, modal for the user but without a modal loop;
    a box deleted while its menu was open (its dialog closed) does nothing when the
    menu closes.
*/

#include "widgets/combos/SimpleComboboxComponent.h"

class SelfSteppingComboBox : public SimpleComboboxComponent,
                             public SimpleComboboxComponent::Listener
{
public:
    /** The menu the text opens, for the current value: items with ids from 1, the
        current one ticked. */
    virtual juce::PopupMenu createMenu() const = 0;

    /** How the menu is shown, attached to the clicked button. */
    virtual juce::PopupMenu::Options getMenuOptions (juce::Button& target) const = 0;

    /** Shows the menu at the button and returns at once; the chosen item is
        applied when the menu closes, 0 (dismissed) changes nothing. */
    void showMenu (juce::Button& target);

    void buttonClicked (juce::Button*) override;

protected:
    SelfSteppingComboBox (ZornaEditor& owner, int maxCharacters);
    ~SelfSteppingComboBox() override;

    /** One entry back (-1) or forward (+1), wrapping. */
    virtual void step (int direction) = 0;

    /** Applies a menu result from 1 on. */
    virtual void applyMenuResult (int result) = 0;

private:
    void simpleComboboxTextClicked (SimpleComboboxComponent*, juce::Button*) override;
    void simpleComboboxLeftClicked (SimpleComboboxComponent*, juce::Button*) override;
    void simpleComboboxRightClicked (SimpleComboboxComponent*, juce::Button*) override;

    juce::Button* menuRequestedBy = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelfSteppingComboBox)
};
