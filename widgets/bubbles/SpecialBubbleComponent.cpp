/*
 * Places a bubble beside a target and paints its body, arrow and content. The setPosition
 * overloads turn a point or component into a rectangle, choose a side by the room there, and store
 * the content area and arrow tip that paint then uses. Target and available area must share one
 * coordinate space: the parent's, or the screen's when there is no parent.
 */
#include "widgets/bubbles/SpecialBubbleComponent.h"

namespace
{
    // Distance kept from the target (the arrow is 10 of it).
    constexpr int margin = 15;
}

juce::Rectangle<int> SpecialBubbleComponent::availableArea() const
{
    if (auto* parent = getParentComponent())
        return parent->getLocalBounds();

    // The display is chosen by where the bubble is now, before setPosition moves it.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        return display->userArea;

    return {};
}

void SpecialBubbleComponent::setPosition (juce::Point<int> target)
{
    setPosition (juce::Rectangle<int> (target.x, target.y, 1, 1));
}

void SpecialBubbleComponent::setPosition (juce::Component& target)
{
    const auto bounds = getParentComponent() != nullptr
                          ? getParentComponent()->getLocalArea (&target, target.getLocalBounds())
                          : target.getScreenBounds();
    setPosition (bounds);
}

void SpecialBubbleComponent::setPosition (juce::Rectangle<int> T)
{
    int cw = 150, ch = 30;
    getContentSize (cw, ch);
    content = { margin, margin, cw, ch };
    // The margin surrounds the content on all four sides: content of 100 by 20 gives a component
    // of 130 by 50.
    const int W = cw + 2 * margin, H = ch + 2 * margin;

    const auto A = availableArea();
    // A side that is not allowed gets -1, so it loses even to an allowed side with no room.
    auto space = [this] (int flag, int room) { return (allowedPlacements & flag) != 0 ? juce::jmax (0, room) : -1; };

    // A target of 200 by 20 counts as wide below; with H 50, more than 70 above or under it rules
    // out the sides.
    int spaceAbove = space (above, T.getY() - A.getY());
    int spaceBelow = space (below, A.getBottom() - T.getBottom());
    int spaceLeft  = space (left, T.getX() - A.getX());
    int spaceRight = space (right, A.getRight() - T.getRight());

    // A wide target prefers a bubble above or below it, a tall one a side.
    if (T.getWidth() > 2 * T.getHeight() && (spaceAbove > H + 20 || spaceBelow > H + 20))
        spaceLeft = spaceRight = 0;
    else if (T.getWidth() < T.getHeight() / 2 && (spaceLeft > W + 20 || spaceRight > W + 20))
        spaceAbove = spaceBelow = 0;

    juce::Point<int> targetPoint;

    // On equal room, above or below wins over the sides, above wins over below, and right wins
    // over left.
    if (juce::jmax (spaceAbove, spaceBelow) >= juce::jmax (spaceLeft, spaceRight))
    {
        arrowTip.x = W / 2;
        targetPoint.x = T.getX() + T.getWidth() / 2;

        if (spaceAbove >= spaceBelow)
        {
            targetPoint.y = T.getY();
            // This is 5 inside the lower edge: with ch 20, H is 50 and the tip is at 45.
            arrowTip.y = ch + 25;
        }
        else
        {
            targetPoint.y = T.getBottom();
            arrowTip.y = 5;
        }
    }
    else
    {
        arrowTip.y = H / 2;
        targetPoint.y = T.getY() + T.getHeight() / 2;

        if (spaceLeft > spaceRight)
        {
            targetPoint.x = T.getX();
            arrowTip.x = cw + 25;
        }
        else
        {
            targetPoint.x = T.getRight();
            arrowTip.x = 5;
        }
    }

    // Puts the tip on the target point: a target top at 200 and a tip at 45 place the bubble at y
    // 155.
    auto position = targetPoint - arrowTip;

    // Inside the area horizontally; the arrow moves the other way to keep pointing.
    if (position.x < A.getX())
    {
        // With the area starting at 0, a position of -20 and a tip at 65 become 0 and 45, so the
        // tip stays at 45 in the parent.
        arrowTip.x -= A.getX() - position.x;
        position.x = A.getX();
    }
    else if (position.x + W > A.getRight())
    {
        arrowTip.x += position.x + W - A.getRight();
        position.x = A.getRight() - W;
    }

    setBounds (position.x, position.y, W, H);
}

void SpecialBubbleComponent::paint (juce::Graphics& g)
{
    const auto contentArea = content.toFloat();
    // The half-pixel inset centres the one-pixel outline on whole pixels.
    const auto body = juce::Rectangle<float> (contentArea.getX() + 0.5f, contentArea.getY() + 0.5f,
                                              juce::jmax (0.0f, contentArea.getWidth() - 1.0f),
                                              juce::jmax (0.0f, contentArea.getHeight() - 1.0f));
    const auto tip = arrowTip.toFloat();
    // The tip is given a size of 1 by 1 because getUnion ignores an empty rectangle.
    const auto tipRect = juce::Rectangle<float> (tip.x, tip.y, 1.0f, 1.0f);
    const auto limit = content.isEmpty() ? tipRect : contentArea.getUnion (tipRect);
    // Small content narrows the arrow: 100 by 20 gives a base of 4 instead of 15.
    const float arrowBase = juce::jmin (15.0f, 0.2f * (float) content.getWidth(), 0.2f * (float) content.getHeight());

    juce::Path shape;
    shape.addBubble (body, limit, tip, 5.0f, arrowBase);

    g.setColour (findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (shape);
    g.setColour (findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    // Clip before moving the origin, as content is in component coordinates; paintContent then
    // draws from (0, 0) and cannot paint over the margin.
    g.reduceClipRegion (content);
    g.setOrigin (content.getPosition());
    paintContent (g, content.getWidth(), content.getHeight());
}
