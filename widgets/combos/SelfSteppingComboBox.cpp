#include "widgets/combos/SelfSteppingComboBox.h"
#include "editor/ZornaEditor.h"

SelfSteppingComboBox::SelfSteppingComboBox (ZornaEditor& owner, int maxCharacters)
    : SimpleComboboxComponent (owner, maxCharacters)
{
    addListener (this);
}

SelfSteppingComboBox::~SelfSteppingComboBox()
{
    removeListener (this);
}

void SelfSteppingComboBox::simpleComboboxLeftClicked (SimpleComboboxComponent* box, juce::Button*)
{
    if (box == this)
        step (-1);
}

void SelfSteppingComboBox::simpleComboboxRightClicked (SimpleComboboxComponent* box, juce::Button*)
{
    if (box == this)
        step (1);
}

void SelfSteppingComboBox::simpleComboboxTextClicked (SimpleComboboxComponent* box, juce::Button* button)
{
    // The menu opens after the listener walk, so that every listener sees the
    // click before the menu takes the input.
    if (box == this)
        menuRequestedBy = button;
}

void SelfSteppingComboBox::buttonClicked (juce::Button* button)
{
    const juce::Component::SafePointer<SelfSteppingComboBox> self (this);
    menuRequestedBy = nullptr;

    SimpleComboboxComponent::buttonClicked (button);

    if (self != nullptr && menuRequestedBy != nullptr)
    {
        auto* target = std::exchange (menuRequestedBy, nullptr);
        showMenu (*target);
    }
}

void SelfSteppingComboBox::showMenu (juce::Button& target)
{
    auto menu = createMenu();
    menu.setLookAndFeel (&getOwner()->getLookAndFeel());

    // A box deleted while its menu was open (its dialog closed) does nothing.
    const juce::Component::SafePointer<SelfSteppingComboBox> self (this);
    menu.showMenuAsync (getMenuOptions (target), [self] (int result)
    {
        if (self != nullptr && result > 0)
            self->applyMenuResult (result);
    });
}
