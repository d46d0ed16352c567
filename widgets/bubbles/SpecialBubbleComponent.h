#pragma once

/*  A bubble with an arrow that places itself next to a target rectangle, on the
    allowed side with the most room, and draws its shape in the framework's bubble
    colours; subclasses give the content's size and draw it. It is kept inside its
    parent horizontally only (the arrow still points at the target). Message thread
    only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

class SpecialBubbleComponent : public juce::Component
{
public:
    /** Placement bits; a bubble may use any side whose bit is set. */
    enum Placement { above = 1, below = 2, left = 4, right = 8 };

    SpecialBubbleComponent() = default;

    void setAllowedPlacements (int flags) noexcept   { allowedPlacements = flags; }
    int getAllowedPlacements() const noexcept        { return allowedPlacements; }

    /** Places and sizes the bubble pointing at a rectangle in its parent's
        coordinates (without a parent: in the monitor area it is on). */
    void setPosition (juce::Rectangle<int> target);
    void setPosition (juce::Point<int> target);

    /** Points at the component's bounds, converted to the parent's coordinates. */
    void setPosition (juce::Component& target);

    juce::Rectangle<int> getContentBounds() const noexcept  { return content; }
    juce::Point<int> getArrowTip() const noexcept           { return arrowTip; }

    void paint (juce::Graphics&) override;

    /** The content's size; width and height come in as 150 and 30. */
    virtual void getContentSize (int& width, int& height) = 0;
    virtual void paintContent (juce::Graphics&, int width, int height) = 0;

private:
    juce::Rectangle<int> availableArea() const;

    int allowedPlacements = above | below | left | right;
    juce::Rectangle<int> content;
    juce::Point<int> arrowTip;
};
