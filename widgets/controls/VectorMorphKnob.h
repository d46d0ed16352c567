#pragma once

/*  The rotary knob: a value over a 270 degree scale (-135 to +135 degrees, value
    0.5 straight up) with a star cap that turns with it, and a morph amount drawn as
    a ring sector from the value to value + morph. Knobs bound to host parameters
    turn the morph off for good.

    Message thread only; listeners are not owned.
*/

#include "widgets/controls/MorphValueControl.h"
#include "tarn/AsyncListenerList.h"

class VectorMorphKnob : public MorphValueControl
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** which 0: the value changed, 1: the morph amount. */
        virtual void vectorMorphKnobValueChanged (VectorMorphKnob*, int which, bool allZones) = 0;
        virtual void vectorMorphKnobShowValue (VectorMorphKnob*, int /*which*/, bool /*held*/) {}
        virtual void vectorMorphKnobEditRequested (VectorMorphKnob*) {}
    };

    explicit VectorMorphKnob (ZornaEditor& owner);
    ~VectorMorphKnob() override;

    /** Turns the morph off for good and repaints; nothing when it is off already. */
    void disableMorph();

    /** Adds the tick at twelve o'clock (set before the first paint). */
    void showCentreMark() noexcept                   { centreMark = true; }

    void addListener (Listener*);
    void removeListener (Listener*);

    /** The angle of a value, clockwise from twelve o'clock in radians. */
    static float angleForValue (double value) noexcept;

    void paint (juce::Graphics&) override;

protected:
    void sendValueChanged (int which) override;
    void sendShow (int which, bool held) override;
    void postEditRequest() override;
    bool acceptsDoubleClick (const juce::ModifierKeys&) const override;

private:
    void paintScale (juce::Graphics&, float w, float h, float s) const;
    void paintCap (juce::Graphics&, float w, float h) const;
    void paintPointer (juce::Graphics&, float w, float h, float s) const;
    void paintMorphSector (juce::Graphics&, float w, float h, float s) const;

    bool centreMark = false;
    tarn::AsyncListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VectorMorphKnob)
};
