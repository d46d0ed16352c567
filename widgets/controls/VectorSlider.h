#pragma once

/*  The flat value bar of the pages: a normalised value 0..1 edited by horizontal
    drag (0.006 per pixel, 0.0008 with Shift), Left/Right keys and double-click
    (back to the default), with an optional caption below the bar. A gesture started
    with the right button edits all zones: the flag goes with every value
    notification of that gesture. The slider never touches the processor; its
    listeners turn the value into a parameter.

    Message thread only. Listeners are not owned and must remove themselves before
    they go; the edit request after Return arrives later through a posted message,
    which is dropped when the slider has been deleted by then.
*/

#include "widgets/base/ZornaBaseObject.h"
#include "widgets/controls/ValueControlRules.h"
#include "tarn/AsyncListenerList.h"

class VectorTextLabel;

class VectorSlider : public juce::Component,
                     public ZornaBaseObject
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The value changed; allZones is true during a right-button gesture. */
        virtual void vectorSliderValueChanged (VectorSlider*, bool allZones) = 0;

        /** held true on hover, press, drag and key steps; false on release and exit. */
        virtual void vectorSliderShowValue (VectorSlider*, bool /*held*/) {}

        /** Return was pressed on the focused slider. */
        virtual void vectorSliderEditRequested (VectorSlider*) {}
    };

    /** A non-empty label text puts a caption over the lower three quarters. */
    VectorSlider (ZornaEditor& owner, const juce::String& label);
    ~VectorSlider() override;

    /** Stores the value (not clamped); nothing at all when it equals the stored one.
        With notify the listeners hear of it, newest first. Repaints. */
    void setValue (double value, bool notify);
    double getValue() const noexcept                 { return value; }

    void setDefaultValue (double v) noexcept         { defaultValue = v; }
    double getDefaultValue() const noexcept          { return defaultValue; }

    /** True while a gesture begun with the right button is under way. */
    bool isAllZones() const noexcept                 { return allZones; }

    void addListener (Listener*);
    void removeListener (Listener*);

    /** The caption, or null without one. */
    VectorTextLabel* getLabel() const noexcept       { return label.get(); }

    /** The bar's height for the current size: the whole height, or a quarter of it
        with a caption. */
    float getBarHeight() const noexcept;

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
    void resized() override;

protected:
    /** Moves the value by the pointer's movement since the last position. */
    virtual void valueFromDrag (const juce::MouseEvent&);

private:
    void sendShow (bool held);

    static constexpr auto axis = valuecontrols::Axis::horizontal;

    double value = 0.5, defaultValue = 0.5;
    juce::Point<int> lastPosition { -1, -1 };
    bool allZones = false;

    // Destroyed after the label, as the list's end drops a pending edit request.
    tarn::AsyncListenerList<Listener> listeners;
    std::unique_ptr<VectorTextLabel> label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VectorSlider)
};
