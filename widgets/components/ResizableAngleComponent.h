#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The resize corner of the editor window: the triangle below its diagonal (widened
    by a quarter of its height) takes the mouse, and a drag resizes the target from
    the bounds it had when the drag began, through the constrainer when there is one.
    Neither the target nor the constrainer is owned; a deleted target makes presses
    and drags do nothing. */
class ResizableAngleComponent : public juce::Component
{
public:
    ResizableAngleComponent (juce::Component* target, juce::ComponentBoundsConstrainer* constrainer);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;

private:
    juce::WeakReference<juce::Component> target;
    juce::ComponentBoundsConstrainer* constrainer;
    juce::Rectangle<int> startBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizableAngleComponent)
};
