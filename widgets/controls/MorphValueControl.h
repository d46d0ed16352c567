#pragma once

/*  The common part of the two controls with a second value, the morph knob and the
    envelope slope editor: a value 0..1 and a morph amount -1..1, edited by vertical
    drag (0.004 per pixel, 0.0008 with Shift), Up/Down keys and double-click.

    A gesture edits the morph amount when the morph is enabled and exactly one of
    "Ctrl is held" and "the morph is shown" holds; otherwise it edits the value.
    Every notification names its target: which 0 is the value, 1 the morph amount.
    The subclasses say how they notify their own listeners and how they look.

    Message thread only.
*/

#include "widgets/base/ZornaBaseObject.h"
#include "widgets/controls/ValueControlRules.h"

class MorphValueControl : public juce::Component,
                          public ZornaBaseObject
{
public:
    static constexpr int valueTarget = 0;
    static constexpr int morphTarget = 1;

    /** As for every value control: an unchanged value sends nothing; with notify the
        value callback goes out with which 0 and the all-zones flag. Repaints. */
    void setValue (double value, bool notify);

    /** The same for the morph amount, with which 1. */
    void setMorphAmount (double morph, bool notify);

    /** Both at once without notification, as pages refresh from the processor. */
    void setValueAndMorph (double value, double morph);

    double getValue() const noexcept                 { return value; }
    double getDefaultValue() const noexcept          { return defaultValue; }
    void setDefaultValue (double v) noexcept         { defaultValue = v; }
    double getMorphAmount() const noexcept           { return morph; }

    /** The morph amount as parameters store it: morph x 0.5 + 0.5. */
    double getNormalisedMorphAmount() const noexcept { return morph * 0.5 + 0.5; }

    bool isMorphEnabled() const noexcept             { return morphEnabled; }
    bool isMorphShown() const noexcept               { return morphShown; }

    /** The page's morph view; stored only, the caller repaints. */
    void setMorphShown (bool shown) noexcept         { morphShown = shown; }

    /** True during a gesture begun with the right button. */
    bool isAllZones() const noexcept                 { return allZones; }

    /** The target a gesture with these Ctrl state edits now. */
    int chooseTarget (bool ctrlDown) const noexcept;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void enablementChanged() override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

protected:
    explicit MorphValueControl (ZornaEditor& owner);

    /** Moves the chosen target by the pointer's movement since the last position;
        returns the target (0 value, 1 morph) even when nothing moved. */
    virtual int valueFromDrag (const juce::MouseEvent&);

    /** Tell the subclass's listeners. */
    virtual void sendValueChanged (int which) = 0;
    virtual void sendShow (int which, bool held) = 0;
    virtual void postEditRequest() = 0;

    /** The buttons a double-click resets with. */
    virtual bool acceptsDoubleClick (const juce::ModifierKeys&) const = 0;

    /** After an enablement change (cursor set already); the default repaints. */
    virtual void applyEnablementLook()               { repaint(); }

    /** After each drag step. */
    virtual void dragStepDone() {}

    /** Turns the morph off for good (knobs bound to host parameters). */
    void switchMorphOff() noexcept                   { morphEnabled = false; }

private:
    void moveTarget (int target, double amount);

    double value = 0.0, defaultValue = 0.0, morph = 0.0;
    bool morphEnabled = true, morphShown = false, allZones = false;
    int lastTarget = valueTarget;
    juce::Point<int> lastPosition { -1, -1 };

    static constexpr auto axis = valuecontrols::Axis::vertical;

    JUCE_DECLARE_NON_COPYABLE (MorphValueControl)
};
