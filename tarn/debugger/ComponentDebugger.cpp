/*
 * Shows a target's component tree beside a properties panel, and draws the outline inside the
 * target rather than in this window. refresh() builds a new tree from the target, while
 * highlight() and showProperties() act on a single component. The target is held by a safe
 * pointer, so once it is deleted a refresh gives an empty tree and highlight() shows nothing.
 */
#include "tarn/debugger/ComponentDebugger.h"
#include "tarn/debugger/ComponentTreeViewItem.h"

namespace tarn::ComponentDebugger
{

Debugger::Debugger (juce::Component* targetComponent)
    : target (targetComponent),
      propertiesPanel (std::make_unique<ComponentPropertiesPanel>())
{
    setName ("Component Debugger");

    refreshButton.addListener (this);
    addAndMakeVisible (refreshButton);
    addAndMakeVisible (treeView);
    addAndMakeVisible (*propertiesPanel);
}

Debugger::~Debugger()
{
    // The tree view must let go of the items before they are deleted.
    treeView.setRootItem (nullptr);
    refreshButton.removeListener (this);
    rootItem.reset();
    propertiesPanel.reset();
    highlighter.reset();
}

void Debugger::refresh()
{
    treeView.setRootItem (nullptr);

    std::unique_ptr<ComponentTreeViewItem> newRoot;

    if (target != nullptr)
        newRoot = std::make_unique<ComponentTreeViewItem> (*this, *target);

    // This assignment deletes the old items, which is why the tree view was detached from them
    // first.
    rootItem = std::move (newRoot);
    treeView.setRootItem (rootItem.get());
}

void Debugger::highlight (juce::Component& component)
{
    // The outline itself is listed after a refresh: taking it away deletes the
    // component to outline, and nothing is left to show.
    const juce::Component::SafePointer<juce::Component> selected (&component);
    highlighter.reset();

    if (target == nullptr || selected == nullptr)
        return;

    highlighter = std::make_unique<Highlighter>();
    // Converts from the component's own coordinates to the target's, so nesting depth does not
    // matter: untransformed, a child at (10, 20) in a panel at (100, 50) is outlined at (110, 70).
    highlighter->setBounds (target->getLocalArea (&component, component.getLocalBounds()));
    target->addAndMakeVisible (*highlighter);
    highlighter->toFront (false);
}

void Debugger::clearHighlight()
{
    // A JUCE component leaves its parent when destroyed, so the reset also takes the outline off
    // the target.
    highlighter.reset();
}

void Debugger::showProperties (juce::Component& component)
{
    propertiesPanel->update (&component);
}

juce::Component* Debugger::getHighlighter() const noexcept
{
    return highlighter.get();
}

//==============================================================================
void Debugger::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffd3d3d3));
}

void Debugger::resized()
{
    refreshButton.setBounds (0, 0, 130, 20);
    // The 130 is the button's 20 plus the panel's 110: at height 400 the tree spans 20 to 290 and
    // the panel 290 to 400.
    treeView.setBounds (0, 20, getWidth(), getHeight() - 130);
    propertiesPanel->setBounds (0, getHeight() - 110, getWidth(), 110);
}

void Debugger::buttonClicked (juce::Button* button)
{
    if (button == &refreshButton)
        refresh();
}

//==============================================================================
Debugger::Highlighter::Highlighter()
{
    // An overlay on the inspected window must not take its clicks.
    setInterceptsMouseClicks (false, false);
}

void Debugger::Highlighter::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffff0000));
    g.drawRect (getLocalBounds(), 1);
}

} // namespace tarn::ComponentDebugger
