// The slider and the wheel: drag laws, buttons and modifiers, double-click, polled
// keys, notifications and their order, enablement, and how they paint.

#include "support/ValueControlFixture.h"
#include "widgets/controls/VectorSlider.h"
#include "widgets/controls/VectorWheel.h"
#include "widgets/buttons/VectorTextLabel.h"
#include "widgets/lookandfeel/ThemeColours.h"

using namespace guitest;
using juce::ModifierKeys;

namespace
{
    using namespace guitest::mouse;

    /** Every notification of a slider, as text, in order. */
    struct SliderLog : VectorSlider::Listener
    {
        // Values are logged with four decimals, so a test can compare whole strings. The " all"
        // suffix is the only trace of the all-zones flag, and it is missing when the flag is
        // false.
        void vectorSliderValueChanged (VectorSlider* s, bool allZones) override
        {
            events.add ("value " + juce::String (s->getValue(), 4) + (allZones ? " all" : ""));
        }

        // The held argument decides between "show" and "hide". The value itself is not logged
        // here, so repeated shows look alike.
        void vectorSliderShowValue (VectorSlider*, bool held) override   { events.add (held ? "show" : "hide"); }
        void vectorSliderEditRequested (VectorSlider*) override          { events.add ("edit"); }

        juce::StringArray events;
    };

    // The wheel's counterpart of the log above. It has no all-zones suffix, and "active" and
    // "idle" stand for the drag state.
    struct WheelLog : VectorWheel::Listener
    {
        void vectorWheelValueChanged (VectorWheel* w) override          { events.add ("value " + juce::String (w->getValue(), 4)); }
        void vectorWheelDragStateChanged (VectorWheel*, bool a) override { events.add (a ? "active" : "idle"); }

        juce::StringArray events;
    };
}

TEST_CASE ("A slider drag moves the value by its per-pixel law, clamped, relative to the press", "[widgets][controls][gui]")
{
    EditorFixture f;

    // The expected value is start + dx times the step, limited to 0..1. 50 pixels give 0.5 + 50 x
    // 0.006 = 0.8, or 0.5 + 50 x 0.0008 = 0.54 with Shift. 120 pixels would reach 1.22 and stop at
    // 1.0.
    const struct { int dx; ModifierKeys mods; double start, expected; } cases[] = {
        { 50,   left,          0.5, 0.8 },      // 0.006 per pixel
        { -50,  left,          0.5, 0.2 },
        { 50,   left | shift,  0.5, 0.54 },     // 0.0008 with Shift
        { 50,   right,         0.5, 0.8 },      // the right button drags too
        { 120,  left,          0.5, 1.0 },      // pinned at the end
        { -120, left,          0.5, 0.0 },
        { 50,   middle,        0.5, 0.5 },      // the middle button does nothing
    };

    for (const auto& c : cases)
    {
        // The rows share one CHECK, so a failure needs this text to tell which row it came from.
        INFO ("dx " << c.dx << " mods " << c.mods.getRawFlags());
        ControlWindow w (f);
        VectorSlider slider (*f.editor, {});
        slider.setValue (c.start, false);
        w.add (slider, { 100, 100, 200, 20 });
        // Only the distance from the press counts, not the place in the bar: were the value taken
        // from the position, x 150 would not give exactly 0.8.
        w.open().drag (slider, { 100, 10 }, { 100 + c.dx, 10 }, c.mods);
        CHECK (slider.getValue() == Approx (c.expected).margin (1e-9));
    }
}

TEST_CASE ("A wheel drag moves its value up by 0.004 per pixel and springs back when asked to", "[widgets][controls][gui]")
{
    EditorFixture f;

    // Screen y grows downwards, so a negative dy is an upward drag: 0.5 + 50 x 0.004 = 0.7. Shift
    // lowers the step to 0.0008, giving 0.54. The two last columns differ only where the wheel
    // springs back.
    const struct { int dy; ModifierKeys mods; bool springBack; double duringDrag, afterRelease; } cases[] = {
        { -50, left,         false, 0.7,  0.7 },     // up raises
        { 50,  left,         false, 0.3,  0.3 },
        { -50, left | shift, false, 0.54, 0.54 },
        { -50, right,        false, 0.7,  0.7 },
        { -50, left,         true,  0.7,  0.5 },     // the pitch wheel returns to its default
    };

    for (const auto& c : cases)
    {
        ControlWindow w (f);
        VectorWheel wheel (*f.editor);
        // The default is also the start of the drag here, since no row sets a value of its own.
        wheel.setDefaultValue (0.5);

        if (c.springBack)
            wheel.setSpringBack();

        // Keeps each value notified during the gesture. After a spring-back the wheel reads 0.5
        // again, so the height the drag reached can only be found in this history.
        struct Peak : VectorWheel::Listener
        {
            void vectorWheelValueChanged (VectorWheel* x) override { last = values.isEmpty() ? x->getValue() : last; values.add (x->getValue()); }
            juce::Array<double> values;
            double last = 0;
        } peak;

        wheel.addListener (&peak);
        w.add (wheel, { 100, 50, 30, 200 });
        w.open().drag (wheel, { 15, 100 }, { 15, 100 + c.dy }, c.mods);

        // max_element and min_element return the end of an empty range, which must not be
        // dereferenced, so the test stops here if nothing was notified.
        REQUIRE (! peak.values.isEmpty());
        // Picks the extreme in the direction of the drag. With spring-back the release adds a
        // final 0.5 to the list, but the maximum is still the 0.7 reached before it.
        const double extreme = c.dy < 0 ? *std::max_element (peak.values.begin(), peak.values.end())
                                        : *std::min_element (peak.values.begin(), peak.values.end());
        CHECK (extreme == Approx (c.duringDrag).margin (1e-9));
        CHECK (wheel.getValue() == Approx (c.afterRelease).margin (1e-9));
        wheel.removeListener (&peak);
    }
}

TEST_CASE ("Slider notifications: order, all-zones flag of right-button gestures, press without movement", "[widgets][controls][gui]")
{
    EditorFixture f;
    ControlWindow w (f);
    VectorSlider slider (*f.editor, {});
    SliderLog log;
    slider.addListener (&log);
    w.add (slider, { 100, 100, 200, 20 });
    auto& window = w.open();

    // Catch2 runs the test case from the top for each section, so each one begins with a new
    // slider at 0.5 and an empty log.
    SECTION ("a press and release without movement shows and hides, no value")
    {
        window.click (slider, { 100, 10 });
        CHECK (log.events.joinIntoString (",") == "show,show,hide");   // hover, press, release
    }

    SECTION ("a right-button drag carries all-zones; keys after the release do not")
    {
        window.drag (slider, { 100, 10 }, { 108, 10 }, right);
        // The drag arrives in several moves. The first logged value looked for is 2 pixels in, 0.5
        // + 2 x 0.006 = 0.512, and the full 8 pixels end at 0.548.
        CHECK (log.events.contains ("value 0.5120 all"));
        CHECK (log.events[log.events.indexOf ("value 0.5120 all") + 1] == "show");   // value, then show

        // Drops the drag's events, so that the exact comparison below sees only what the key step
        // sends.
        log.events.clear();
        HeldKeys keys;
        keys.hold (juce::KeyPress::rightKey);
        CHECK (w.keyState (true));
        CHECK (log.events.joinIntoString (",") == "value 0.5560,show");   // 0.548 + 0.008
    }

    SECTION ("setValue with the stored value sends nothing, also with notify")
    {
        // A new slider already holds 0.5, so this is no change and the notify argument has no
        // effect. The change to 0.25 is notified without a "show", unlike a change by mouse or
        // key.
        slider.setValue (0.5, true);
        CHECK (log.events.isEmpty());
        slider.setValue (0.25, true);
        CHECK (log.events.joinIntoString (",") == "value 0.2500");
    }

    // The log was declared after the slider and is destroyed before it, so it has to be taken off
    // the slider's listeners first.
    slider.removeListener (&log);
}

TEST_CASE ("Double-click restores the default: slider with either button, wheel with the left one and only without spring-back", "[widgets][controls][gui]")
{
    EditorFixture f;

    SECTION ("slider")
    {
        for (auto button : { left, right })
        {
            ControlWindow w (f);
            VectorSlider slider (*f.editor, {});
            slider.setDefaultValue (0.25);
            // The start differs from the default, since setting a value that is already stored
            // would send nothing and the test could not see the reset.
            slider.setValue (0.9, false);
            SliderLog log;
            slider.addListener (&log);
            w.add (slider, { 100, 100, 200, 20 });
            auto& window = w.open();
            // Two clicks at the same spot on one window make the double-click. The first alone
            // leaves the value at 0.9.
            window.click (slider, { 50, 10 }, button);
            window.click (slider, { 50, 10 }, button);

            CHECK (slider.getValue() == 0.25);
            // A right-button reset counts as an all-zones gesture, just like a right-button drag,
            // so its notification has the suffix.
            const juce::String expected = button.isRightButtonDown() ? "value 0.2500 all" : "value 0.2500";
            CHECK (log.events.contains (expected));
            CHECK (log.events[log.events.indexOf (expected) + 1] == "show");
            // The all-zones flag lasts only as long as the gesture. If it stayed set, later key
            // steps would be reported for all zones too.
            CHECK_FALSE (slider.isAllZones());
            slider.removeListener (&log);
        }
    }

    SECTION ("wheel")
    {
        // A spring-back wheel is pulled back by each release anyway: whether the
        // double-click acted shows in its last notification.
        const struct { ModifierKeys button; bool springBack; double expected; const char* last; } cases[] = {
            { left,  false, 0.5, "active" },
            { right, false, 0.9, "idle" },
            { left,  true,  0.5, "idle" },
        };

        for (const auto& c : cases)
        {
            ControlWindow w (f);
            VectorWheel wheel (*f.editor);
            wheel.setValue (0.9, false);
            WheelLog log;
            wheel.addListener (&log);

            if (c.springBack)
                wheel.setSpringBack();

            w.add (wheel, { 100, 50, 30, 200 });
            auto& window = w.open();
            window.click (wheel, { 15, 100 }, c.button);
            window.click (wheel, { 15, 100 }, c.button);
            CHECK (wheel.getValue() == c.expected);
            // JUCE calls mouseDoubleClick after the second mouseUp. A reset that acts therefore
            // logs "active" behind the release's "idle", while an ignored double-click leaves
            // "idle" as the last entry. On an empty log the index is -1, for which StringArray
            // gives an empty string, so the check fails without a crash.
            CHECK (log.events[log.events.size() - 1] == c.last);
            wheel.removeListener (&log);
        }
    }
}

TEST_CASE ("Arrow keys step the value by 0.008, 0.0016 with Shift, on the control's own axis", "[widgets][controls][gui]")
{
    EditorFixture f;
    HeldKeys keys;

    // Each row is one step from 0.5: 0.5 + 0.008 = 0.508, and 0.5 - 0.0016 = 0.4984 for Down with
    // Shift. A key of the other axis must leave the value alone and also report itself as not
    // handled, so that something else can use it.
    const struct { bool wheel; int key; ModifierKeys mods; double expected; bool handled; } cases[] = {
        { false, juce::KeyPress::rightKey, {},    0.508,  true },
        { false, juce::KeyPress::leftKey,  {},    0.492,  true },
        { false, juce::KeyPress::rightKey, shift, 0.5016, true },
        { false, juce::KeyPress::upKey,    {},    0.5,    false },   // not the slider's axis
        { true,  juce::KeyPress::upKey,    {},    0.508,  true },
        { true,  juce::KeyPress::downKey,  shift, 0.4984, true },
        { true,  juce::KeyPress::rightKey, {},    0.5,    false },
    };

    // This loop stands outside the sections, so it runs again before each of them and has to leave
    // no key or modifier held.
    for (const auto& c : cases)
    {
        INFO ("wheel " << c.wheel << " key " << c.key);
        ControlWindow w (f);
        VectorSlider slider (*f.editor, {});
        VectorWheel wheel (*f.editor);
        // The two classes are cast to their common base because the conditional operator needs one
        // type for both branches.
        juce::Component& control = c.wheel ? (juce::Component&) wheel : (juce::Component&) slider;
        w.add (control, { 50, 50, 150, 150 });
        w.open();
        control.grabKeyboardFocus();
        // Without the focus, the rows that expect "not handled" could pass for the wrong reason.
        REQUIRE (control.hasKeyboardFocus (false));

        keys.holdModifiers (c.mods);
        keys.hold (c.key);
        CHECK (w.keyState (true) == c.handled);
        // The keys are polled, so anything still held here would act in the next row or in the
        // sections below.
        keys.releaseAll();
        keys.holdModifiers ({});

        const double value = c.wheel ? wheel.getValue() : slider.getValue();
        CHECK (value == Approx (c.expected).margin (1e-12));
    }

    SECTION ("three steps to the right add 0.024")
    {
        ControlWindow w (f);
        VectorSlider slider (*f.editor, {});
        w.add (slider, { 50, 50, 150, 20 });
        w.open();
        slider.grabKeyboardFocus();
        keys.hold (juce::KeyPress::rightKey);

        // The key stays down and each keyState call makes one step, as a key repeat would: 0.5 + 3
        // x 0.008 = 0.524.
        for (int i = 0; i < 3; ++i)
            w.keyState (true);

        CHECK (slider.getValue() == Approx (0.524).margin (1e-12));
    }

    SECTION ("a spring-back wheel steps while Up is held and returns to its default when it is let go")
    {
        ControlWindow w (f);
        VectorWheel wheel (*f.editor);
        wheel.setSpringBack();
        WheelLog log;
        wheel.addListener (&log);
        w.add (wheel, { 50, 50, 30, 150 });
        w.open();
        wheel.grabKeyboardFocus();

        keys.hold (juce::KeyPress::upKey);
        w.keyState (true);
        w.keyState (true);
        CHECK (wheel.getValue() == Approx (0.516).margin (1e-12));

        keys.release (juce::KeyPress::upKey);
        // Cleared between the release of the key and the poll that notices it, so the log shows
        // just the return to the default.
        log.events.clear();
        // The wheel goes back to 0.5 although it reports the key change as not handled. The return
        // sends a value only, with no "active" or "idle".
        CHECK_FALSE (w.keyState (false));
        CHECK (wheel.getValue() == 0.5);
        CHECK (log.events.joinIntoString (",") == "value 0.5000");
        wheel.removeListener (&log);
    }
}

TEST_CASE ("Return asks for an edit once, after the key handler, and not at all when the slider is gone", "[widgets][controls][gui]")
{
    EditorFixture f;
    HeldKeys keys;
    keys.hold (juce::KeyPress::returnKey);
    // Declared outside the inner block so that it outlives the slider and can still be checked
    // after the slider's end.
    SliderLog log;

    {
        ControlWindow w (f);
        VectorSlider slider (*f.editor, {});
        slider.addListener (&log);
        w.add (slider, { 50, 50, 150, 20 });
        w.open();
        slider.grabKeyboardFocus();

        CHECK (w.keyState (true));
        CHECK (log.events.isEmpty());          // not yet: the request is posted
        ControlWindow::deliverPostedMessages();
        // One "edit" for one keyState call, even though Return is held throughout.
        CHECK (log.events.joinIntoString (",") == "edit");

        log.events.clear();
        // Posts a second request and leaves it undelivered, so it is still waiting when the block
        // ends and the slider is destroyed.
        CHECK (w.keyState (true));
        slider.removeListener (&log);
        slider.addListener (&log);
    }

    // The slider went before its request was delivered.
    ControlWindow::deliverPostedMessages();
    CHECK (log.events.isEmpty());
}

TEST_CASE ("A disabled control ignores mouse and keys and shows the normal cursor", "[widgets][controls][gui]")
{
    EditorFixture f;
    HeldKeys keys;
    ControlWindow w (f);
    juce::Component parent;
    w.add (parent, { 0, 0, 400, 300 });
    VectorSlider slider (*f.editor, {});
    VectorWheel wheel (*f.editor);
    parent.addAndMakeVisible (slider);
    parent.addAndMakeVisible (wheel);
    slider.setBounds (20, 20, 200, 20);
    wheel.setBounds (300, 20, 30, 200);
    SliderLog log;
    slider.addListener (&log);

    // The cursors and the alpha are read while the controls are enabled, to show that the values
    // further down come from disabling.
    CHECK (slider.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    CHECK (wheel.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    CHECK (wheel.getAlpha() == 1.0f);

    // Disabling the parent disables both.
    parent.setEnabled (false);
    CHECK (slider.getMouseCursor() == juce::MouseCursor());
    CHECK (wheel.getMouseCursor() == juce::MouseCursor());
    // The wheel fades as a whole component. The slider fades its colours while painting, which the
    // paint test below checks.
    CHECK (wheel.getAlpha() == Approx (0.6f));

    auto& window = w.open();
    // On enabled controls these drags would end at 0.8 and 0.7, so the unchanged 0.5 shows that
    // they were ignored.
    window.drag (slider, { 100, 10 }, { 150, 10 });
    window.drag (wheel, { 15, 100 }, { 15, 50 });
    keys.hold (juce::KeyPress::rightKey);
    // Calls the slider's handler directly, as the slider is not given the focus in this test. The
    // refusal thus comes from the slider itself.
    CHECK_FALSE (slider.keyStateChanged (true));
    CHECK (slider.getValue() == 0.5);
    CHECK (wheel.getValue() == 0.5);
    // Not even a "show" is sent, so hovering over a disabled slider is silent too.
    CHECK (log.events.isEmpty());
    slider.removeListener (&log);
}

TEST_CASE ("The slider paints its bar in the theme's colours: normal, hover, focus and disabled", "[widgets][controls][gui]")
{
    EditorFixture f ([] (TemporaryDataFolder& data)
    {
        data.writeTheme ("Bars.xml", { { "slider-small-background", "FF102030" },
                                       { "slider-small-foreground", "FFE0C010" },
                                       { "focus-indicator", "FF00FF00" } });
        data.writeSettings ({ { "gui_theme", "Bars" } });
    });

    // These repeat the theme's strings above as ARGB numbers and have to be changed together with
    // them.
    const juce::Colour back (0xFF102030), fore (0xFFE0C010), focus (0xFF00FF00);
    ControlWindow w (f);
    VectorSlider slider (*f.editor, {});
    slider.setValue (0.5, false);
    w.add (slider, { 50, 50, 200, 40 });
    auto& window = w.open();

    SliderLog log;
    slider.addListener (&log);
    // Makes sure that the reference image below has no focus mark in it.
    slider.giveAwayKeyboardFocus();

    // a = 10, b = 6: the bar from x 10 to 10 + 180 x 0.5 between y 6 and 34.
    auto normal = paint (slider);
    CHECK (isNear (normal.getPixelAt (3, 20), back));
    CHECK (isNear (normal.getPixelAt (50, 20), fore));
    // This point and the next lie on both sides of the bar's end at x 100, so a shift of a few
    // pixels would be noticed.
    CHECK (isNear (normal.getPixelAt (98, 20), fore));
    CHECK (isNear (normal.getPixelAt (102, 20), back));
    CHECK (isNear (normal.getPixelAt (50, 3), back));

    // Hover shows a bubble through the listeners but looks the same.
    window.moveMouse (slider, { 20, 20 });
    CHECK (log.events.joinIntoString (",") == "show");
    CHECK (paint (slider).getPixelAt (50, 20) == normal.getPixelAt (50, 20));

    slider.grabKeyboardFocus();
    const auto focused = paint (slider);
    // The focus mark is looked for in a strip at the top left corner, above the bar. The same
    // strip of the normal image has none of that colour, so it comes from the focus.
    CHECK (countPixels (focused, { 0, 0, 10, 3 }, focus, 40) > 3);
    CHECK (countPixels (normal, { 0, 0, 10, 3 }, focus, 40) == 0);

    slider.setEnabled (false);
    const auto disabled = paint (slider);
    // Background and foreground are each drawn at 0.6 alpha, one over the other. At x 50 both add
    // up to an opacity of 1 - 0.4 x 0.4 = 0.84, while x 150 lies past the bar and has only the
    // background's 0.6.
    CHECK (isNear (disabled.getPixelAt (50, 20), back.withMultipliedAlpha (0.6f).overlaidWith (fore.withMultipliedAlpha (0.6f)), 3));
    CHECK (isNear (disabled.getPixelAt (150, 20), back.withMultipliedAlpha (0.6f), 3));
    slider.removeListener (&log);
}

TEST_CASE ("A labelled slider draws its bar in the top quarter, a tiny one still paints", "[widgets][controls]")
{
    EditorFixture f;
    VectorSlider slider (*f.editor, "Gain");
    REQUIRE (slider.getLabel() != nullptr);
    // Both start as true, so the two false results can only have come from the label. A label that
    // took clicks would keep them from the slider below it.
    bool clicks = true, childClicks = true;
    slider.getLabel()->getInterceptsMouseClicks (clicks, childClicks);
    CHECK_FALSE (clicks);
    CHECK_FALSE (childClicks);

    slider.setSize (100, 40);
    // A quarter of the height of 40 is the bar, and the label takes the remaining 30 pixels
    // directly below it.
    CHECK (slider.getBarHeight() == 10.0f);
    CHECK (slider.getLabel()->getBounds() == juce::Rectangle<int> (0, 10, 100, 30));

    // Bars of 1.5 pixels or less: the inset search has no end there, so the bar is
    // left without a foreground (it used to hang the interface).
    for (int h : { 6, 4, 1 })
    {
        // The bar is a quarter of these heights: 1.5, 1 and 0.25 pixels. The main point is that
        // paint returns at all.
        slider.setSize (100, h);
        slider.setValue (1.0, false);
        const auto image = paint (slider);
        CHECK (image.isValid());
    }

    VectorSlider plain (*f.editor, {});
    plain.setSize (100, 1);
    plain.setValue (1.0, false);
    const auto image = paint (plain);
    // At value 1.0 a foreground would cover x 50, so finding the background colour there shows
    // that none was drawn.
    CHECK (isNear (image.getPixelAt (50, 0), f.lookAndFeel().findColour (themecolours::sliderSmallBackground)));
}

TEST_CASE ("The wheel draws the handle where its value puts it, with the band tallest in the middle", "[widgets][controls]")
{
    EditorFixture f;
    VectorWheel wheel (*f.editor);
    f.editor->addAndMakeVisible (wheel);
    wheel.setSize (30, 200);
    const auto handle = f.lookAndFeel().findColour (themecolours::wheelHandle);

    // a = 8, b = 180: the handle line at y = 8 + 180 (1 - value).
    for (const auto& [value, y] : { std::pair<double, int> { 0.5, 98 }, { 1.0, 8 }, { 0.0, 188 }, { 0.25, 143 } })
    {
        INFO ("value " << value);
        wheel.setValue (value, false);
        const auto image = paint (wheel);
        CHECK (isNear (image.getPixelAt (15, y), handle, 40));
        // The second sample is 30 pixels away, towards the middle, to stay inside the wheel: 188
        // looks at 158 and 8 looks at 38. It shows that the handle is a line and not a filled
        // area.
        CHECK_FALSE (isNear (image.getPixelAt (15, y > 100 ? y - 30 : y + 30), handle, 40));
    }

    // The outline, and the gradient from top to bottom colour.
    wheel.setValue (1.0, false);
    const auto image = paint (wheel);
    CHECK (isNear (image.getPixelAt (0, 100), f.lookAndFeel().findColour (themecolours::wheelOutline)));
    // y 60 of a height of 200 is 0.3 of the way down, hence 30 percent of the bottom colour.
    CHECK (isNear (image.getPixelAt (15, 60), f.lookAndFeel().findColour (themecolours::wheelTop)
                                                .interpolatedWith (f.lookAndFeel().findColour (themecolours::wheelBottom), 0.3f), 6));
    // The editor does not own the wheel, which is a local object, so it is taken out before it
    // goes out of scope.
    f.editor->removeChildComponent (&wheel);
}
