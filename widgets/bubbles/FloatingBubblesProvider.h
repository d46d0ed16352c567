#pragma once

/*  The bubbles of a page: one value bubble (the framework's bubble message) and
    one editable bubble, both hidden children of the page's host component, always
    on top there, placed on the page's allowed side. The page's parameter-bound
    controls show their value texts and open the editable bubble through it.

    Message thread only. The host outlives the provider; the bubbles are the
    provider's own.
*/

#include "widgets/bubbles/SpecialEditableBubbleComponent.h"
#include <juce_gui_extra/juce_gui_extra.h>

class ZornaEditor;

class FloatingBubblesProvider
{
public:
    FloatingBubblesProvider (ZornaEditor& owner, juce::Component& host, int allowedPlacements);
    virtual ~FloatingBubblesProvider();

    /** Shows the text next to the target; it goes after the given milliseconds, or
        stays (0 or less) until shown again or hidden. Nothing while the editable
        bubble is open, so typing is never covered. */
    void showValueBubble (juce::Component& target, const juce::String& text, int milliseconds);

    /** How long the value bubble stays after a gesture or hover ends. */
    static constexpr int releasedBubbleMilliseconds = 750;

    /** Hides the value bubble and opens the editable one (see
        SpecialEditableBubbleComponent::show). */
    void showEditableBubble (juce::Component& target, const juce::String& text, int id, int userValue,
                             SpecialEditableBubbleComponent::Listener* listener);

    juce::BubbleMessageComponent& getValueBubble() const noexcept           { return *valueBubble; }
    SpecialEditableBubbleComponent& getEditableBubble() const noexcept      { return *editableBubble; }

    /** The time the value bubble was last asked to stay, in milliseconds. */
    int getValueBubbleMilliseconds() const noexcept                          { return lastMilliseconds; }

private:
    ZornaEditor& owner;
    juce::Component& host;
    std::unique_ptr<juce::BubbleMessageComponent> valueBubble;
    std::unique_ptr<SpecialEditableBubbleComponent> editableBubble;
    int lastMilliseconds = 0;

    JUCE_DECLARE_NON_COPYABLE (FloatingBubblesProvider)
};
