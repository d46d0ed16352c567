/*
 * Builds one tree row per component and reacts when a row is selected. The constructor copies what
 * it needs into the item and recurses into the children, so one call on the root builds the whole
 * tree. Painting uses those copies, while the bounds text and the selection go through a
 * SafePointer that turns null once the component is deleted.
 */
#include "tarn/debugger/ComponentTreeViewItem.h"
#include "tarn/debugger/ComponentDebugger.h"
#include "platform/Platform.h"

#include <atomic>
#include <typeinfo>

namespace tarn::ComponentDebugger
{

namespace
{
    std::atomic<int> itemsCreated { 0 };

    bool liesOutsideParent (const juce::Component& c)
    {
        if (c.getX() < 0 || c.getY() < 0)
            return true;

        const auto* parent = c.getParentComponent();
        // Without a parent only a negative position counts. In a parent 100 wide, x 90 with width
        // 20 ends at 110 and lies outside.
        return parent != nullptr && (c.getRight() > parent->getWidth() || c.getBottom() > parent->getHeight());
    }
}

ComponentTreeViewItem::ComponentTreeViewItem (Debugger& debugger, juce::Component& c)
    : owner (debugger),
      component (&c),
      label (c.getName() + "[id=" + c.getComponentID() + "]"),
      className (platform::demangleTypeName (typeid (c).name())),
      visible (c.isVisible()),
      numChildren (c.getNumChildComponents()),
      zeroSize (c.getWidth() == 0 || c.getHeight() == 0),
      outsideParent (liesOutsideParent (c)),
      serialNumber (itemsCreated++)
{
    // addSubItem hands the new item to this one, which deletes it with the tree.
    for (auto* child : c.getChildren())
        addSubItem (new ComponentTreeViewItem (owner, *child));
}

ComponentTreeViewItem::~ComponentTreeViewItem() = default;

juce::String ComponentTreeViewItem::getRowText() const
{
    const auto* c = component.getComponent();
    // The bounds are read live, unlike the label and class name copied at construction.
    return className + "name=" + label + " bounds=" + (c != nullptr ? c->getBounds().toString() : juce::String ("Component Deleted"));
}

bool ComponentTreeViewItem::mightContainSubItems()
{
    return numChildren > 0;
}

void ComponentTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    // Zero size wins when both faults apply, so such a row is red.
    if (zeroSize)
        g.fillAll (juce::Colour (0xffff0000).withAlpha ((juce::uint8) 127));
    else if (outsideParent)
        g.fillAll (juce::Colour (0xffffff00).withAlpha ((juce::uint8) 127));

    g.setColour (visible ? juce::Colours::black : juce::Colour (0xff808080));
    g.drawText (getRowText(), 0, 0, width, height, juce::Justification::centredLeft, true);
}

void ComponentTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    if (! isNowSelected)
        return;

    if (auto* c = component.getComponent())
        owner.highlight (*c);
    else
        // Nothing is left to outline: take the outline of an earlier selection away too.
        owner.clearHighlight();

    // Outlining may delete the component: the outline of an earlier selection is listed too.
    if (auto* c = component.getComponent())
        owner.showProperties (*c);
}

} // namespace tarn::ComponentDebugger
