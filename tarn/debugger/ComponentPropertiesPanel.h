#pragma once

/*  The component debugger's panel of the selected component's position and size,
    read-only: it shows what the component had when it was selected.
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarn::ComponentDebugger
{

class ComponentPropertiesPanel : public juce::Component
{
public:
    ComponentPropertiesPanel();

    /** Shows the component's x, y, width and height. */
    void update (juce::Component* component);

    juce::Component* getComponent() const noexcept     { return component.getComponent(); }
    const juce::Value& getX() const noexcept           { return x; }
    const juce::Value& getY() const noexcept           { return y; }
    const juce::Value& getWidthValue() const noexcept  { return width; }
    const juce::Value& getHeightValue() const noexcept { return height; }

    void resized() override;

private:
    juce::Component::SafePointer<juce::Component> component;
    juce::Value x, y, width, height;
    juce::PropertyPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentPropertiesPanel)
};

} // namespace tarn::ComponentDebugger
