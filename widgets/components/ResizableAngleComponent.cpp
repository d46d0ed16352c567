/*
 * Turns a mouse drag on a corner triangle into new bounds for another component. A press records
 * the target's bounds and opens the constrainer's resize, each drag computes a fresh size from
 * that record, and the release closes the resize.
 */
#include "widgets/components/ResizableAngleComponent.h"

ResizableAngleComponent::ResizableAngleComponent (juce::Component* t, juce::ComponentBoundsConstrainer* c)
    : target (t), constrainer (c)
{
    setWantsKeyboardFocus (false);
    // Needed because paint passes the hover and pressed states to the look-and-feel.
    setRepaintsOnMouseActivity (true);
    enablementChanged();
}

bool ResizableAngleComponent::hitTest (int x, int y)
{
    const int w = getWidth(), h = getHeight();

    if (w < 1)
        return false;

    // In a 20 x 20 corner the test is y >= 15 - x: at x = 0 the area starts at y = 15, at x = 15
    // it takes the full height.
    return y >= h - (x * h) / w - h / 4;
}

void ResizableAngleComponent::mouseDown (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    if (target != nullptr)
        startBounds = target->getBounds();

    if (constrainer != nullptr)
        constrainer->resizeStart();
}

void ResizableAngleComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || target == nullptr)
        return;

    // Sizes come from the start bounds, not the current ones, so limits hit on the way do not add
    // up to an error.
    const auto r = startBounds.withSize (startBounds.getWidth() + e.getDistanceFromDragStartX(),
                                         startBounds.getHeight() + e.getDistanceFromDragStartY());

    // The flags name the top, left, bottom and right edges: only the last two are being dragged.
    // Without a constrainer, a positioner goes before plain setBounds, so that it can keep its own
    // placement up to date.
    if (constrainer != nullptr)
        constrainer->setBoundsForComponent (target.get(), r, false, false, true, true);
    else if (auto* positioner = target->getPositioner())
        positioner->applyNewBounds (r);
    else
        target->setBounds (r);
}

void ResizableAngleComponent::mouseUp (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    if (constrainer != nullptr)
        constrainer->resizeEnd();
}

void ResizableAngleComponent::enablementChanged()
{
    setMouseCursor (isEnabled() ? juce::MouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor)
                                : juce::MouseCursor());
}

void ResizableAngleComponent::paint (juce::Graphics& g)
{
    getLookAndFeel().drawCornerResizer (g, getWidth(), getHeight(), isMouseOverOrDragging(), isMouseButtonDown());
}
