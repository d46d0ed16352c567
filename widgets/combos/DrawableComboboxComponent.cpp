/*
 * Joins a drawing supplied by the subclass with three buttons and turns their clicks into listener
 * calls. paint and resized both use getItemArea, so the place drawn is the place that takes the
 * click. A click leaves the index alone: the drawing changes only when setSelectedIndex is called.
 */
#include "widgets/combos/DrawableComboboxComponent.h"

namespace
{
    std::unique_ptr<TransparentButton> makeOverlay (ZornaEditor& owner)
    {
        auto overlay = std::make_unique<TransparentButton> (owner);
        overlay->setWantsKeyboardFocus (true);
        return overlay;
    }
}

DrawableComboboxComponent::DrawableComboboxComponent (ZornaEditor& owner)
    : SteppingControl (owner),
      overlayButton (makeOverlay (owner))
{
    adopt (*overlayButton);
    leftButton = makeGlyphButton (leftArrowGlyph);
    rightButton = makeGlyphButton (rightArrowGlyph);
}

DrawableComboboxComponent::~DrawableComboboxComponent() = default;

void DrawableComboboxComponent::addListener (Listener* l)     { listeners.add (l); }
void DrawableComboboxComponent::removeListener (Listener* l)  { listeners.remove (l); }

void DrawableComboboxComponent::setSelectedIndex (int index)
{
    selectedIndex = index;
    repaint();
}

juce::Rectangle<int> DrawableComboboxComponent::getItemArea() const
{
    const int b = juce::roundToInt (0.6f * (float) getHeight());
    // Keeps one pixel free at the left and two arrow widths at the right: 100 x 20 gives b = 12
    // and an area 75 wide.
    return { 1, 0, getWidth() - 2 * b - 1, getHeight() };
}

void DrawableComboboxComponent::paint (juce::Graphics& g)
{
    // The base class paints first, so the entry lies on top of it.
    SteppingControl::paint (g);
    drawComboboxItem (g, selectedIndex, getItemArea());
}

void DrawableComboboxComponent::resized()
{
    layoutArrows (*leftButton, *rightButton);
    overlayButton->setBounds (getItemArea());
}

void DrawableComboboxComponent::buttonClicked (juce::Button* button)
{
    if (button == leftButton.get())
        listeners.call (&Listener::drawableComboboxLeftClicked, this, button);
    else if (button == rightButton.get())
        listeners.call (&Listener::drawableComboboxRightClicked, this, button);
    else if (button == overlayButton.get())
        listeners.call (&Listener::drawableComboboxClicked, this, button);
}
