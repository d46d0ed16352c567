#pragma once

/*  The envelope slope editor: a small panel that draws the curve of one envelope
    segment (rising for attack and fade-in, falling for decay, release and
    fade-out) for its value 0..1 (0.5 straight, below bowed down, above bowed up),
    and the curve of value + morph dashed. Edited like the morph knob; only the left
    button double-clicks, and disabled it is drawn at alpha 0.6.

    Message thread only; listeners are not owned.
*/

#include "widgets/controls/MorphValueControl.h"
#include "tarn/AsyncListenerList.h"

class EnvelopeSlopeEditor : public MorphValueControl
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void envelopeSlopeValueChanged (EnvelopeSlopeEditor*, int which, bool allZones) = 0;
        virtual void envelopeSlopeShowValue (EnvelopeSlopeEditor*, int /*which*/, bool /*held*/) {}
        virtual void envelopeSlopeEditRequested (EnvelopeSlopeEditor*) {}
    };

    /** curveKind 0: a rising segment; any other value: a falling one. */
    EnvelopeSlopeEditor (ZornaEditor& owner, int curveKind);
    ~EnvelopeSlopeEditor() override;

    int getCurveKind() const noexcept                { return curveKind; }

    void addListener (Listener*);
    void removeListener (Listener*);

    /** The curve of shape k (0..1) in a panel of w x h: a one-segment envelope run
        one step per pixel from x = 2 to w - 3, from (2, h - 2) for a rising and
        (2, 2) for a falling segment. */
    static juce::Path makeCurve (double shape, int curveKind, int w, int h);

    void paint (juce::Graphics&) override;

protected:
    void sendValueChanged (int which) override;
    void sendShow (int which, bool held) override;
    void postEditRequest() override;
    bool acceptsDoubleClick (const juce::ModifierKeys&) const override;
    void applyEnablementLook() override;
    void dragStepDone() override                     { repaint(); }

private:
    const int curveKind;
    tarn::AsyncListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeSlopeEditor)
};
