#pragma once

/*  The plain base of the instrument's own widgets, next to their JUCE base: the
    owner (the editor the widget belongs to, which outlives it) and the drawing
    every widget family shares: focus corners and the rounded gradient box.
    Message thread only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

class ZornaEditor;
class Zorna;
class SharedUIResources;

class ZornaBaseObject
{
public:
    explicit ZornaBaseObject (ZornaEditor* owner) noexcept : owner (owner) {}

    ZornaEditor* getOwner() const noexcept { return owner; }
    Zorna* getProcessor() const noexcept;
    SharedUIResources& getSharedUIResources() const noexcept;

    /** x times the interface scale. */
    float scaled (float x) const noexcept;

    /** Straight brackets in the four corners, round(10 x scale) long, in the owner's
        focus colour: the focus mark of combo boxes, selectors and value controls. */
    void drawFocusCorners (juce::Graphics&, int width, int height) const;

    /** The curved version of the corners, for the framework-based buttons. */
    void drawRoundedFocusCorners (juce::Graphics&, int width, int height) const;

    /** The rounded box with a vertical gradient behind combo boxes, selectors and
        background labels; its corners and lines do not follow the scale. */
    void drawComboBackground (juce::Graphics&, int width, int height) const;

    /** The corner length round(10 x scale). */
    int getFocusCornerLength() const noexcept;

    /** The widgets' cursor rule: the given cursor while the component is enabled,
        the normal arrow while it is not. */
    static void updateCursorForEnablement (juce::Component&, juce::MouseCursor::StandardCursorType whenEnabled);

protected:
    ~ZornaBaseObject() = default;

private:
    juce::Colour ownerColour (int colourId) const;

    ZornaEditor* owner;
};
