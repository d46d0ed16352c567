/*
 * Shows a component's bounds in four read-only text rows. Each row refers to the same underlying
 * juce::Value as its member, so update() only assigns the numbers; they are a snapshot until its
 * next call.
 */
#include "tarn/debugger/ComponentPropertiesPanel.h"

namespace tarn::ComponentDebugger
{

ComponentPropertiesPanel::ComponentPropertiesPanel()
{
    juce::Array<juce::PropertyComponent*> properties;

    for (auto [value, name] : { std::pair<juce::Value*, const char*> { &x, "x" }, { &y, "y" },
                                { &width, "width" }, { &height, "height" } })
        properties.add (new juce::TextPropertyComponent (*value, name, 16, false, false));

    // The property panel takes ownership of the rows created above.
    panel.addProperties (properties);
    addAndMakeVisible (panel);
}

void ComponentPropertiesPanel::update (juce::Component* c)
{
    component = c;

    // With null, the rows keep their previous numbers.
    if (c == nullptr)
        return;

    x = c->getX();
    y = c->getY();
    width = c->getWidth();
    height = c->getHeight();
}

void ComponentPropertiesPanel::resized()
{
    panel.setBounds (getLocalBounds());
}

} // namespace tarn::ComponentDebugger
