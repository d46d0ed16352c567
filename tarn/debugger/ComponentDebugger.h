#pragma once

/*  A developer's window onto a tree of components at run time: it lists a target
    component and all its descendants, marks those that are hidden, have no size
    or lie outside their parent, outlines the selected one on screen and shows
    its position and size. The tree shows the hierarchy as it was at the last
    "Refresh"; rows of components deleted since then say so.

    Message thread only.
*/

#include "tarn/debugger/ComponentPropertiesPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace tarn::ComponentDebugger
{

class ComponentTreeViewItem;

class Debugger : public juce::Component,
                 public juce::Button::Listener
{
public:
    /** Inspects target and its descendants; the tree is built by the first "Refresh". */
    explicit Debugger (juce::Component* target);
    ~Debugger() override;

    /** Rebuilds the tree from the target's current hierarchy (what "Refresh" does). */
    void refresh();

    /** Outlines the component in red, in front of the target's other children
        (the previous outline goes). */
    void highlight (juce::Component& component);

    /** Removes the outline. */
    void clearHighlight();

    /** The properties panel shows the component's position and size. */
    void showProperties (juce::Component& component);

    juce::TreeView& getTreeView() noexcept                      { return treeView; }
    juce::Button& getRefreshButton() noexcept                   { return refreshButton; }
    ComponentPropertiesPanel& getPropertiesPanel() noexcept     { return *propertiesPanel; }
    ComponentTreeViewItem* getRootItem() const noexcept         { return rootItem.get(); }

    /** The outline shown now, if any. */
    juce::Component* getHighlighter() const noexcept;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** A red outline over the selected component; clicks go through it. */
    class Highlighter : public juce::Component
    {
    public:
        Highlighter();
        void paint (juce::Graphics& g) override;
    };

private:
    juce::Component::SafePointer<juce::Component> target;
    juce::TextButton refreshButton { "Refresh" };
    juce::TreeView treeView;
    std::unique_ptr<ComponentPropertiesPanel> propertiesPanel;
    std::unique_ptr<ComponentTreeViewItem> rootItem;
    std::unique_ptr<Highlighter> highlighter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Debugger)
};

} // namespace tarn::ComponentDebugger
