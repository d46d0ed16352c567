#pragma once

/*  One row of the component debugger's tree: a component as it was when the
    tree was built (its label, class, visibility and the two layout faults the
    row marks), with one sub-item per child component.
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarn::ComponentDebugger
{

class Debugger;

class ComponentTreeViewItem : public juce::TreeViewItem
{
public:
    /** Builds the item of component and, recursively, of all its descendants. */
    ComponentTreeViewItem (Debugger& owner, juce::Component& component);
    ~ComponentTreeViewItem() override;

    /** The text of the row: class name, "name=", label, " bounds=" and the bounds
        ("x y width height"), or "Component Deleted" once the component is gone. */
    juce::String getRowText() const;

    juce::Component* getComponent() const noexcept      { return component.getComponent(); }
    const juce::String& getLabel() const noexcept       { return label; }
    const juce::String& getClassName() const noexcept   { return className; }
    bool wasVisible() const noexcept                    { return visible; }
    bool hasZeroSize() const noexcept                   { return zeroSize; }
    bool isOutsideParent() const noexcept               { return outsideParent; }

    /** The item's place in the order of creation, counted over the whole process. */
    int getSerialNumber() const noexcept                { return serialNumber; }

    //==============================================================================
    bool mightContainSubItems() override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;

private:
    Debugger& owner;
    juce::Component::SafePointer<juce::Component> component;
    juce::String label;
    juce::String className;
    bool visible = false;
    int numChildren = 0;
    bool zeroSize = false;
    bool outsideParent = false;
    int serialNumber = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentTreeViewItem)
};

} // namespace tarn::ComponentDebugger
