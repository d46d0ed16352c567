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
    // The menu's modal loop must not run inside the listener walk: the walk would
    // carry on in a deleted list if the dialog closed meanwhile.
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

    const juce::Component::SafePointer<SelfSteppingComboBox> self (this);
    const int result = menu.showMenu (getMenuOptions (target));

    if (self != nullptr && result > 0)
        applyMenuResult (result);
}
