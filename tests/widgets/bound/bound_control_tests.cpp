// Controls bound to the processor: zone parameters written to the current zone,
// to all zones (right button, global edit mode), morph amounts to the next slot;
// host parameters as one complete gesture per change (two with a linked knob);
// value bubbles, the editable bubble and typed values.

#include "support/ValueControlFixture.h"
#include "widgets/bound/ZoneParameterKnob.h"
#include "widgets/bound/ZoneParameterSlider.h"
#include "widgets/bound/ZoneParameterSlopeEditor.h"
#include "widgets/bound/GlobalParameterKnob.h"
#include "widgets/bound/GlobalParameterSlider.h"
#include "engine/records/Program.h"

using namespace guitest;
using juce::ModifierKeys;

namespace
{
    using namespace guitest::mouse;

    constexpr int glideAmount = 8;        // a value with its sense (morph) in slot 9
    constexpr int velocityToAmp = 5;
    constexpr int unisonVoices = 12;      // takes no typed text

    /** Three zones in program 0, zone 1 current. */
    struct BoundFixture : EditorFixture
    {
        // The middle zone is made current, so a write that lands on a neighbour on either side
        // shows up.
        BoundFixture()
        {
            for (int i = 0; i < 3; ++i)
                processor->addNewZone (0);

            processor->setCurrentProgram (0);
            processor->setCurrentZone (1);
        }

        // Reads the program record, not the control, so a check proves that the value arrived in
        // the processor.
        float zoneValue (int zone, int index)
        {
            return Zorna::getZoneParameterValue (*processor->getProgramRecord (0)->get_zone (zone), index);
        }

        std::vector<float> allZones (int index)
        {
            return { zoneValue (0, index), zoneValue (1, index), zoneValue (2, index) };
        }
    };

    /** What a host hears: gestures and values, in order. */
    struct HostLog : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
        {
            // Values are logged with three decimals, so the tests can compare whole event texts
            // such as "set 0 0.660".
            events.add ("set " + juce::String (index) + " " + juce::String (v, 3));
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + juce::String (index)); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override   { events.add ("end " + juce::String (index)); }

        /** True when the events are whole gestures: begin, one set, end, each for one index. */
        bool allCompleteGestures() const
        {
            // An empty log passes as well, so the callers also check the number of gestures.
            if (events.size() % 3 != 0)
                return false;

            for (int i = 0; i < events.size(); i += 3)
            {
                // The index is the text after the first space, "32" for "begin 32". If the group
                // starts with a set event this yields index and value together, and the comparison
                // with "begin" fails.
                const auto index = events[i].fromFirstOccurrenceOf (" ", false, false);

                // The space after the index keeps 3 from matching "set 32 ...". Gestures that
                // overlap, such as begin 32, begin 33, fail too, because the three events of a
                // group must name the same index.
                if (events[i] != "begin " + index || ! events[i + 1].startsWith ("set " + index + " ")
                     || events[i + 2] != "end " + index)
                    return false;
            }

            return true;
        }

        int countGestures (int index) const
        {
            int n = 0;

            // The whole text is compared, so index 3 does not count "begin 32".
            for (auto& e : events)
                if (e == "begin " + juce::String (index))
                    ++n;

            return n;
        }

        juce::StringArray events;
    };
}

TEST_CASE ("A bound zone knob writes the current zone, all zones with the right button or in global edit mode", "[widgets][bound][gui]")
{
    const struct { const char* name; ModifierKeys button; bool globalEdit; bool zones[3]; } cases[] = {
        { "left: current zone",         left,  false, { false, true, false } },
        { "right: all zones",           right, false, { true, true, true } },
        { "left in global edit mode",   left,  true,  { true, true, true } },
    };

    for (const auto& c : cases)
    {
        INFO (c.name);
        BoundFixture f;
        // The mode is set before the drag because it decides, along with the mouse button, which
        // zones are written.
        f.processor->setGlobalEditMode (c.globalEdit);
        const auto before = f.allZones (velocityToAmp);

        ControlWindow w (f);
        ZoneParameterKnob knob (*f.editor);
        knob.setParameterIndex (velocityToAmp);
        // Gives the drag a known start. At 0.004 per pixel, 50 pixels add 0.2.
        knob.setValue (0.5, false);
        w.add (knob, { 100, 100, 60, 60 });
        w.open().drag (knob, { 30, 30 }, { 30, -20 }, c.button);    // 50 px up: 0.7

        for (int z = 0; z < 3; ++z)
        {
            INFO ("zone " << z);

            if (c.zones[z])
                CHECK (f.zoneValue (z, velocityToAmp) == Approx (0.7f).margin (1e-3));
            else
                CHECK (f.zoneValue (z, velocityToAmp) == before[(size_t) z]);
        }
    }
}

TEST_CASE ("With the morph shown a bound knob writes the morph to the next slot, Ctrl writes the value", "[widgets][bound][gui]")
{
    BoundFixture f;
    ControlWindow w (f);
    ZoneParameterKnob knob (*f.editor);
    knob.setParameterIndex (glideAmount);
    // The knob starts from the zone's stored value with a morph of 0, so the first drag ends at a
    // morph of exactly 0.2.
    knob.setValueAndMorph (f.zoneValue (1, glideAmount), 0.0);
    knob.setMorphShown (true);
    w.add (knob, { 100, 100, 60, 60 });
    auto& window = w.open();
    const float valueBefore = f.zoneValue (1, glideAmount);

    window.drag (knob, { 30, 30 }, { 30, -20 });        // morph 0.2: stored 0.6
    // The morph runs from -1 to 1 but is stored as 0 to 1, by (morph + 1) / 2, so 0.2 becomes 0.6.
    CHECK (f.zoneValue (1, glideAmount + 1) == Approx (0.6f).margin (1e-3));
    CHECK (f.zoneValue (1, glideAmount) == valueBefore);

    window.drag (knob, { 30, 30 }, { 30, -20 }, left | ctrl);
    // The same 50 pixels now add 0.2 to the value, which stops at 1. The morph slot has to keep
    // the 0.6 from the first drag.
    CHECK (f.zoneValue (1, glideAmount) == Approx (juce::jmin (1.0f, valueBefore + 0.2f)).margin (1e-3));
    CHECK (f.zoneValue (1, glideAmount + 1) == Approx (0.6f).margin (1e-3));

    SECTION ("a slope editor does the same")
    {
        // The editor is not given the zone's stored morph, so it counts from its own 0 and not
        // from the 0.2 set by the knob. 25 pixels up make 0.1, stored as 0.55, and the right
        // button carries that to the three zones.
        ZoneParameterSlopeEditor slope (*f.editor, 0);
        slope.setParameterIndex (glideAmount);
        slope.setMorphShown (true);
        w.add (slope, { 200, 100, 100, 50 });
        window.drag (slope, { 50, 25 }, { 50, 0 }, right);    // morph -> 0.1, all zones: stored 0.55
        CHECK (f.zoneValue (1, glideAmount + 1) == Approx (0.55f).margin (1e-3));
        CHECK (f.zoneValue (0, glideAmount + 1) == Approx (0.55f).margin (1e-3));
        CHECK (f.zoneValue (2, glideAmount + 1) == Approx (0.55f).margin (1e-3));
    }
}

TEST_CASE ("Unbound controls edit their value only, without bubbles values are still written", "[widgets][bound][gui]")
{
    BoundFixture f;
    ControlWindow w (f);
    // Each slider lacks one thing: this one has a provider but no parameter index, the other an
    // index but no provider. The same drag on both shows what each part is needed for.
    ZoneParameterSlider unbound (*f.editor, {});
    ZoneParameterSlider noBubbles (*f.editor, {});
    noBubbles.setParameterIndex (velocityToAmp);
    FloatingBubblesProvider provider (*f.editor, w.holder, 1);
    unbound.setBubblesProvider (&provider);
    w.add (unbound, { 20, 100, 200, 20 });
    w.add (noBubbles, { 20, 200, 200, 20 });
    auto& window = w.open();
    const auto before = f.allZones (velocityToAmp);

    window.drag (unbound, { 100, 10 }, { 150, 10 });
    CHECK (unbound.getValue() == Approx (0.8));
    CHECK (f.allZones (velocityToAmp) == before);
    // The provider alone is not enough to show a bubble; without a parameter there is no text to
    // put in it.
    CHECK_FALSE (provider.getValueBubble().isVisible());

    window.drag (noBubbles, { 100, 10 }, { 150, 10 });
    CHECK (f.zoneValue (1, velocityToAmp) == Approx (0.8f).margin (1e-3));
}

TEST_CASE ("Each change of a bound host control is one complete gesture, Ctrl on a linked delay knob makes two", "[widgets][bound][gui]")
{
    BoundFixture f;
    HostLog host;
    // Registered before a control is touched, so the log holds every event of the section. Catch2
    // runs the test case again for each section, so each starts with a new fixture and an empty
    // log.
    f.processor->addListener (&host);
    ControlWindow w (f);

    SECTION ("a knob dragged in steps")
    {
        GlobalParameterKnob knob (*f.editor);
        knob.disableMorph();
        knob.setParameterIndex (0);
        knob.setValue (0.5, false);
        w.add (knob, { 100, 100, 60, 60 });
        // Each mouse step is a gesture of its own, so one drag gives four gestures and twelve
        // events.
        w.open().drag (knob, { 30, 30 }, { 30, -10 });     // four steps of 10 px

        CHECK (host.allCompleteGestures());
        CHECK (host.countGestures (0) == 4);
        // The last event is an end, so the one before it is the final value: 0.5 plus 40 pixels at
        // 0.004 is 0.66.
        CHECK (host.events[host.events.size() - 2] == "set 0 0.660");
        CHECK (f.processor->getParameter (0) == Approx (0.66f).margin (1e-4));
    }

    SECTION ("linked delay times with and without Ctrl")
    {
        GlobalParameterKnob knob (*f.editor);
        knob.disableMorph();
        knob.setParameterIndex (32);
        knob.setLinkedParameterIndex (33);
        knob.setValue (0.5, false);
        w.add (knob, { 100, 100, 60, 60 });
        auto& window = w.open();

        // The drag is split into four steps whatever its length, so 10 pixels also make four
        // changes. With Ctrl each change is sent to both indices, one whole gesture after the
        // other.
        window.drag (knob, { 30, 30 }, { 30, 20 }, left | ctrl);    // 4 steps
        CHECK (host.allCompleteGestures());
        CHECK (host.countGestures (32) == 4);
        CHECK (host.countGestures (33) == 4);
        CHECK (f.processor->getParameter (33) == Approx (f.processor->getParameter (32)).margin (1e-6));

        // Emptied so that the counts below cover the second drag only.
        host.events.clear();
        const float right33 = f.processor->getParameter (33);
        window.drag (knob, { 30, 30 }, { 30, 40 });
        CHECK (host.countGestures (32) == 4);
        CHECK (host.countGestures (33) == 0);
        // Without Ctrl the linked parameter is left alone, so its value must be exactly the one
        // read before the drag.
        CHECK (f.processor->getParameter (33) == right33);
    }

    SECTION ("a slider, a key step and a typed value")
    {
        HeldKeys keys;
        GlobalParameterSlider slider (*f.editor, {});
        slider.setParameterIndex (0);
        FloatingBubblesProvider provider (*f.editor, w.holder, 1);
        slider.setBubblesProvider (&provider);
        w.add (slider, { 20, 100, 200, 20 });
        w.open();
        slider.grabKeyboardFocus();

        keys.hold (juce::KeyPress::rightKey);
        w.keyState (true);
        // A key step needs the begin and end around its value just as a mouse change does.
        CHECK (host.events.joinIntoString (",") == "begin 0,set 0 0.508,end 0");

        host.events.clear();
        // The right arrow is let go before Return is held, so the next key state reports Return
        // alone and the slider does not step again. The log is cleared first to leave only the
        // typed change in it.
        keys.releaseAll();
        keys.hold (juce::KeyPress::returnKey);
        w.keyState (true);
        // Lets the posted messages run before the bubble is examined.
        ControlWindow::deliverPostedMessages();
        auto& bubble = provider.getEditableBubble();
        REQUIRE (bubble.isVisible());
        CHECK (bubble.getTextEditor().getText() == f.processor->getParameterText (0));

        // The processor writes the text for 0.25 itself, so the test does not depend on the
        // parameter's unit or number format. The result is compared as text too, since the text
        // may be rounded.
        const auto typed = f.processor->getParameterTextForValue (0, 0.25f);
        bubble.getTextEditor().setText (typed);
        w.window->pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        ControlWindow::deliverPostedMessages();
        CHECK (host.allCompleteGestures());
        CHECK (host.countGestures (0) == 1);
        CHECK (f.processor->getParameterText (0) == typed);
        CHECK_FALSE (bubble.isVisible());
        // Focus must return to the slider, or the next key press would not reach it.
        CHECK (slider.hasKeyboardFocus (false));
    }

    f.processor->removeListener (&host);
}

TEST_CASE ("Bound controls show their text while hovered or held and 750 ms after", "[widgets][bound][gui]")
{
    BoundFixture f;
    ControlWindow w (f, 500, 400);
    FloatingBubblesProvider provider (*f.editor, w.holder, 1);
    ZoneParameterKnob knob (*f.editor);
    knob.setParameterIndex (velocityToAmp);
    knob.setBubblesProvider (&provider);
    GlobalParameterKnob global (*f.editor);
    global.disableMorph();
    global.setParameterIndex (0);
    global.setBubblesProvider (&provider);
    w.add (knob, { 100, 200, 60, 60 });
    w.add (global, { 300, 200, 60, 60 });
    auto& window = w.open();
    auto& bubble = provider.getValueBubble();

    window.moveMouse (knob, { 30, 30 });
    CHECK (bubble.isVisible());
    // -1 stands for no time limit: the bubble stays as long as the mouse is over the control.
    CHECK (provider.getValueBubbleMilliseconds() == -1);

    // Leaving the first knob starts the 750 ms, and entering the second must cancel them, as both
    // share one bubble. If the exit were handled last, the bubble would vanish under the mouse.
    window.moveMouse (global, { 30, 30 });       // leaves the knob, enters the other
    CHECK (provider.getValueBubbleMilliseconds() == -1);
    window.moveMouse (w.holder, { 5, 5 });
    CHECK (provider.getValueBubbleMilliseconds() == 750);

    // The drag ends at (30, 10), still inside the knob, so the 750 ms come from the release and
    // not from leaving the control.
    window.drag (knob, { 30, 30 }, { 30, 10 });
    CHECK (provider.getValueBubbleMilliseconds() == 750);        // after the release
    CHECK (bubble.isVisible());
}

TEST_CASE ("Typed zone values: accepted ones close the bubble, rejected ones leave it open, stale ones are dropped", "[widgets][bound][gui]")
{
    BoundFixture f;
    HeldKeys keys;
    ControlWindow w (f, 500, 400);
    FloatingBubblesProvider provider (*f.editor, w.holder, 1);
    ZoneParameterSlider slider (*f.editor, "Vel");
    slider.setBubblesProvider (&provider);
    w.add (slider, { 100, 200, 200, 40 });
    auto& window = w.open();
    auto& bubble = provider.getEditableBubble();

    // Opens the bubble as a user would, with Return on the focused slider. The key is released
    // before the posted messages run, so it no longer counts as held when the bubble is open.
    auto openBubble = [&]
    {
        slider.grabKeyboardFocus();
        keys.hold (juce::KeyPress::returnKey);
        w.keyState (true);
        keys.releaseAll();
        ControlWindow::deliverPostedMessages();
    };

    // Replaces the whole text and sends Return through the window, so the key goes to whatever has
    // the focus. The outcome can be checked only after the posted messages have run.
    auto type = [&] (const juce::String& text)
    {
        bubble.getTextEditor().setText (text);
        window.pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        ControlWindow::deliverPostedMessages();
    };

    SECTION ("accepted")
    {
        slider.setParameterIndex (velocityToAmp);
        openBubble();
        REQUIRE (bubble.isVisible());
        // The whole text is selected, so typing replaces it. It belongs to zone 1 of program 0,
        // the current zone.
        CHECK (bubble.getTextEditor().getHighlightedText() == f.processor->getZoneParameterTextAt (0, 1, velocityToAmp));

        // A separate zone supplies the text for 0.25 in the parameter's own format, without
        // changing a zone of the processor.
        Zone scratch;
        scratch.init();
        Zorna::setZoneParameterValue (scratch, velocityToAmp, 0.25f);
        type (Zorna::getZoneParameterText (&scratch, velocityToAmp));
        CHECK (f.zoneValue (1, velocityToAmp) == Approx (0.25f).margin (1e-3));
        // Typing writes the current zone only, so zone 0 must not have taken the new value.
        CHECK (f.zoneValue (0, velocityToAmp) != Approx (0.25f).margin (1e-3));
        CHECK_FALSE (bubble.isVisible());
        CHECK (slider.hasKeyboardFocus (false));
    }

    SECTION ("rejected")
    {
        slider.setParameterIndex (unisonVoices);
        openBubble();
        type ("4");
        CHECK (bubble.isVisible());
        CHECK (bubble.getNumListeners() == 1);      // the corrected text still reaches the slider
    }

    SECTION ("the zone changed while the bubble was open")
    {
        slider.setParameterIndex (velocityToAmp);
        openBubble();
        const auto before = f.allZones (velocityToAmp);
        // The switch falls between opening and typing. The text was meant for zone 1, so it may go
        // neither there nor to zone 2, and the bubble closes instead of waiting for a correction.
        f.processor->setCurrentZone (2);
        type ("50 %");
        CHECK (f.allZones (velocityToAmp) == before);
        CHECK_FALSE (bubble.isVisible());
    }

    SECTION ("unbound or without a provider: no bubble")
    {
        // No parameter index is set in this section, so the slider is unbound although it has a
        // provider, and Return opens nothing.
        openBubble();
        CHECK_FALSE (bubble.isVisible());
    }
}
