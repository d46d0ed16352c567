#pragma once

/*  The controls of a page placed on its design grid: each one is added as a
    visible child with a component ID that names it, an optional focus order and
    its rectangle in design units, and laid out at the interface scale by
    applyTo. The list is also what the bounds tests read. Message thread only.
*/

#include "editor/ZornaEditor.h"

#include <utility>
#include <vector>

class DesignLayout
{
public:
    using Entry = std::pair<juce::Component*, juce::Rectangle<int>>;

    /** Makes the control, adds it to the parent and records where it goes. */
    template <class ComponentType, class... Args>
    ComponentType& place (juce::Component& parent, std::unique_ptr<ComponentType>& member, const juce::String& id,
                          juce::Rectangle<int> design, int focusOrder, Args&&... args)
    {
        member = std::make_unique<ComponentType> (std::forward<Args> (args)...);
        member->setComponentID (id);

        if (focusOrder > 0)
            member->setExplicitFocusOrder (focusOrder);

        parent.addAndMakeVisible (*member);
        entries.emplace_back (member.get(), design);
        return *member;
    }

    /** Every control at its design rectangle times the editor's interface scale. */
    void applyTo (const ZornaEditor& editor) const
    {
        for (const auto& [control, r] : entries)
            control->setBounds (editor.scaleRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight()));
    }

    const std::vector<Entry>& getEntries() const noexcept { return entries; }

private:
    std::vector<Entry> entries;
};
