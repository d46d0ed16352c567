#pragma once

/*  The pitch or modulation wheel: a vertical normalised value 0..1 edited by drag
    (0.004 per pixel, 0.0008 with Shift), Up/Down keys and double-click, drawn as a
    turning cylinder. With spring-back (the pitch wheel) it returns to its default
    when the mouse or the arrow key is let go, and double-click does nothing.

    Message thread only; listeners are not owned.
*/

#include "widgets/base/ZornaBaseObject.h"
#include "widgets/controls/ValueControlRules.h"
#include "tarn/AsyncListenerList.h"

class VectorWheel : public juce::Component,
                    public ZornaBaseObject
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void vectorWheelValueChanged (VectorWheel*) = 0;

        /** active true on hover, press, drag, double-click and key steps; false on
            release and exit. */
        virtual void vectorWheelDragStateChanged (VectorWheel*, bool /*active*/) {}
    };

    explicit VectorWheel (ZornaEditor& owner);
    ~VectorWheel() override;

    /** As the slider's: unchanged values send nothing; not clamped. */
    void setValue (double value, bool notify);
    double getValue() const noexcept             { return value; }

    void setDefaultValue (double v) noexcept     { defaultValue = v; }
    double getDefaultValue() const noexcept      { return defaultValue; }

    /** Turns spring-back on for good. */
    void setSpringBack() noexcept                { springBack = true; }
    bool isSpringBack() const noexcept           { return springBack; }

    void addListener (Listener*);
    void removeListener (Listener*);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

protected:
    virtual void valueFromDrag (const juce::MouseEvent&);

private:
    void sendDragState (bool active);
    void applyEnablement();

    static constexpr auto axis = valuecontrols::Axis::vertical;

    double value = 0.5, defaultValue = 0.5;
    juce::Point<int> lastPosition { -1, -1 };
    bool springBack = false, mouseHeld = false;
    tarn::AsyncListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VectorWheel)
};
