/*
 * Creates a page's two bubbles as hidden children of the host and keeps them from showing
 * together. Opening the editable bubble hides the value bubble, and value texts are then refused
 * until the editable one is no longer visible.
 */
#include "widgets/bubbles/FloatingBubblesProvider.h"
#include "editor/ZornaEditor.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

FloatingBubblesProvider::FloatingBubblesProvider (ZornaEditor& o, juce::Component& h, int allowedPlacements)
    : owner (o), host (h)
{
    valueBubble = std::make_unique<juce::BubbleMessageComponent>();
    host.addChildComponent (*valueBubble);
    valueBubble->setAllowedPlacement (allowedPlacements);
    valueBubble->setAlwaysOnTop (true);

    editableBubble = std::make_unique<SpecialEditableBubbleComponent> (owner);
    host.addChildComponent (*editableBubble);
    editableBubble->setAllowedPlacements (allowedPlacements);
    editableBubble->setAlwaysOnTop (true);
}

FloatingBubblesProvider::~FloatingBubblesProvider()
{
    // Each bubble leaves the host's child list as it is destroyed, so the host must still exist.
    valueBubble.reset();
    editableBubble.reset();
}

void FloatingBubblesProvider::showValueBubble (juce::Component& target, const juce::String& text, int milliseconds)
{
    if (editableBubble->isVisible())
        return;

    juce::AttributedString layout;
    layout.append (text, owner.getZornaLookAndFeel().getPopupMenuFont());

    lastMilliseconds = milliseconds;
    // The two flags keep the bubble from closing on a click and from deleting itself, which the
    // unique_ptr must do.
    valueBubble->showAt (&target, layout, milliseconds, false, false);
}

void FloatingBubblesProvider::showEditableBubble (juce::Component& target, const juce::String& text, int id,
                                                  int userValue, SpecialEditableBubbleComponent::Listener* listener)
{
    valueBubble->setVisible (false);
    editableBubble->show (target, text, id, userValue, listener);
}
