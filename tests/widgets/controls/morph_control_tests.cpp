// The morph knob and the envelope slope editor: which target a gesture edits, drag
// and key laws, double-click, notifications, and their drawings.

#include "support/ValueControlFixture.h"
#include "widgets/controls/VectorMorphKnob.h"
#include "widgets/controls/EnvelopeSlopeEditor.h"
#include "widgets/controls/VectorSlider.h"
#include "widgets/controls/VectorWheel.h"
#include "widgets/lookandfeel/ThemeColours.h"

using namespace guitest;
using juce::ModifierKeys;

namespace
{
    using namespace guitest::mouse;

    // Turns each callback into a short text, so tests can compare content and order in one string.
    // Target 0 is the value and 1 the morph amount, and " all" marks an edit for all zones: a
    // right-button drag on the morph logs "value 1 all".
    struct KnobLog : VectorMorphKnob::Listener
    {
        void vectorMorphKnobValueChanged (VectorMorphKnob*, int which, bool allZones) override
        {
            events.add ("value " + juce::String (which) + (allZones ? " all" : ""));
        }

        void vectorMorphKnobShowValue (VectorMorphKnob*, int which, bool held) override
        {
            events.add ((held ? "show " : "hide ") + juce::String (which));
        }

        void vectorMorphKnobEditRequested (VectorMorphKnob*) override   { events.add ("edit"); }

        juce::StringArray events;
    };

    struct SlopeLog : EnvelopeSlopeEditor::Listener
    {
        void envelopeSlopeValueChanged (EnvelopeSlopeEditor*, int which, bool) override { events.add ("value " + juce::String (which)); }
        void envelopeSlopeShowValue (EnvelopeSlopeEditor*, int which, bool held) override
        {
            events.add ((held ? "show " : "hide ") + juce::String (which));
        }

        juce::StringArray events;
    };

    /** The y of the curve at x (the path's line ends are at whole x; the last one
        at that x, after the start point). */
    float curveYAt (const juce::Path& path, int x)
    {
        juce::Path::Iterator i (path);
        // Stays at -1 when the path has no line end at that column. The curves tested here lie at
        // y 2 or below, so a caller can tell the two apart.
        float y = -1.0f;

        while (i.next())
            if (juce::roundToInt (i.x1) == x)
                y = i.y1;

        return y;
    }
}

TEST_CASE ("A morph gesture edits the morph amount when the morph is enabled and exactly one of Ctrl and morph shown holds", "[widgets][controls][gui]")
{
    EditorFixture f;

    // The drag is 100 pixels up at 0.004 per pixel, so 0.4, or 0.08 with Shift. Ctrl and morph
    // shown cancel each other: both or neither edits the value, taking it from 0.5 to 0.9. With
    // the morph disabled neither counts, and the value is edited in both rows.
    const struct { bool morphEnabled, morphShown; ModifierKeys mods; double value, morph; int which; } cases[] = {
        { true,  false, left,          0.9, 0.0, 0 },     // 100 px up: +0.4
        { true,  false, left | ctrl,   0.5, 0.4, 1 },
        { true,  true,  left,          0.5, 0.4, 1 },
        { true,  true,  left | ctrl,   0.9, 0.0, 0 },
        { false, false, left | ctrl,   0.9, 0.0, 0 },
        { false, true,  left,          0.9, 0.0, 0 },
        { true,  true,  left | shift,  0.5, 0.08, 1 },    // 0.0008 per pixel with Shift
    };

    for (const auto& c : cases)
    {
        INFO ("enabled " << c.morphEnabled << " shown " << c.morphShown << " mods " << c.mods.getRawFlags());
        ControlWindow w (f);
        VectorMorphKnob knob (*f.editor);
        knob.setValue (0.5, false);
        knob.setMorphShown (c.morphShown);

        if (! c.morphEnabled)
            knob.disableMorph();

        KnobLog log;
        knob.addListener (&log);
        w.add (knob, { 100, 100, 60, 60 });
        // The drag ends 70 pixels above the knob's top edge. The knob keeps receiving it because
        // the press began inside.
        w.open().drag (knob, { 30, 30 }, { 30, -70 }, c.mods);

        CHECK (knob.getValue() == Approx (c.value).margin (1e-9));
        CHECK (knob.getMorphAmount() == Approx (c.morph).margin (1e-9));
        CHECK (log.events.contains ("value " + juce::String (c.which)));
        // 1 - which is the other target, so a gesture must not report a change to both.
        CHECK_FALSE (log.events.contains ("value " + juce::String (1 - c.which)));
        // The release ends the gesture and hides the display of the same target that was edited.
        CHECK (log.events[log.events.size() - 1] == "hide " + juce::String (c.which));
        knob.removeListener (&log);
    }
}

TEST_CASE ("Morph controls: clamping, notifications of hover and press, right-button all-zones, keys", "[widgets][controls][gui]")
{
    EditorFixture f;
    ControlWindow w (f);
    VectorMorphKnob knob (*f.editor);
    // From here a plain drag edits the morph and Ctrl switches to the value; sections that want
    // the opposite turn this off.
    knob.setMorphShown (true);
    KnobLog log;
    knob.addListener (&log);
    w.add (knob, { 100, 100, 60, 60 });
    auto& window = w.open();

    SECTION ("morph clamps at -1 and 1, the value at 0 and 1")
    {
        // 600 pixels * 0.004 = 2.4, well past the lower limit from a start of 0.
        window.drag (knob, { 30, 30 }, { 30, 30 + 600 });        // 2.4 down
        CHECK (knob.getMorphAmount() == -1.0);
        // Ctrl together with the shown morph edits the value, which is already at 0, so moving
        // down has to leave it there.
        window.drag (knob, { 30, 30 }, { 30, 30 + 100 }, left | ctrl);
        CHECK (knob.getValue() == 0.0);
    }

    SECTION ("entry shows the value (which 0) even with the morph shown; the press shows the real target")
    {
        window.moveMouse (knob, { 30, 30 });
        CHECK (log.events.joinIntoString (",") == "show 0");
        window.drag (knob, { 30, 30 }, { 30, 20 }, right);
        // The first entry came from the hover. The press adds the second, now with the target that
        // the gesture edits.
        CHECK (log.events[1] == "show 1");
        CHECK (log.events.contains ("value 1 all"));
    }

    SECTION ("a key step clears the all-zones flag of a right-button press first")
    {
        HeldKeys keys;
        knob.setMorphShown (false);
        window.moveMouse (knob, { 30, 30 });
        auto& peer = window.getPeer();
        // The press is sent straight to the peer without a release, as the test needs the button
        // held while a key is pressed. The global modifiers are set as well, so code that asks for
        // the current state sees the same button.
        juce::ModifierKeys::currentModifiers = right;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, knob.getBounds().getCentre().toFloat(), right,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
        REQUIRE (knob.isAllZones());

        // Drops the entries of the hover and the press, leaving those of the key step to compare.
        log.events.clear();
        keys.holdModifiers ({});
        keys.hold (juce::KeyPress::upKey);
        CHECK (w.keyState (true));
        // "value 0" without " all" shows that the flag was cleared before the listeners were told,
        // not after.
        CHECK (log.events.joinIntoString (",") == "value 0,show 0");
        // One key step is worth two pixels of drag, 2 * 0.004 = 0.008.
        CHECK (knob.getValue() == Approx (0.008).margin (1e-12));

        // With the morph hidden, Ctrl selects the morph amount, and Shift makes the step fine: 2 *
        // 0.0008 = 0.0016. The Up key is still held from before.
        keys.holdModifiers (ctrl | shift);
        w.keyState (true);
        CHECK (knob.getMorphAmount() == Approx (0.0016).margin (1e-12));

        // Releases the button, so that the gesture does not stay open when the section ends.
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, knob.getBounds().getCentre().toFloat(), {},
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis() + 50);
    }

    knob.removeListener (&log);
}

TEST_CASE ("Double-click: the morph target goes to 0, the value to its default, the slope editor only with the left button", "[widgets][controls][gui]")
{
    EditorFixture f;

    SECTION ("knob")
    {
        // The target is chosen as for a drag. With the morph shown its amount goes to 0 and the
        // value stays at 0.7; otherwise the value goes to its default 0.2 and the morph stays at
        // 0.3. The right button does the same for all zones.
        const struct { bool shown; ModifierKeys button; double value, morph; const char* events; } cases[] = {
            { true,  left,  0.7, 0.0, "value 1,show 1" },
            { false, left,  0.2, 0.3, "value 0,show 0" },
            { false, right, 0.2, 0.3, "value 0 all,show 0" },
        };

        for (const auto& c : cases)
        {
            ControlWindow w (f);
            VectorMorphKnob knob (*f.editor);
            knob.setDefaultValue (0.2);
            knob.setValueAndMorph (0.7, 0.3);
            knob.setMorphShown (c.shown);
            w.add (knob, { 100, 100, 60, 60 });
            auto& window = w.open();
            // The first of two clicks at the same point. The log is attached after it, so it holds
            // the events of the second click alone.
            window.click (knob, { 30, 30 }, c.button);

            KnobLog log;
            knob.addListener (&log);
            window.click (knob, { 30, 30 }, c.button);
            CHECK (knob.getValue() == c.value);
            CHECK (knob.getMorphAmount() == c.morph);
            // The second click's press and release come first.
            CHECK (log.events.joinIntoString (",").endsWith (c.events));
            // The all-zones flag must not outlast the gesture, or a later edit would go to all
            // zones as well.
            CHECK_FALSE (knob.isAllZones());
            knob.removeListener (&log);
        }
    }

    SECTION ("slope editor")
    {
        for (auto button : { left, right })
        {
            ControlWindow w (f);
            EnvelopeSlopeEditor slope (*f.editor, 0);
            slope.setValue (0.8, false);
            w.add (slope, { 100, 100, 100, 50 });
            auto& window = w.open();
            window.click (slope, { 30, 30 }, button);
            window.click (slope, { 30, 30 }, button);
            // The left button resets the shape to 0, while a right double-click leaves the 0.8
            // alone.
            CHECK (slope.getValue() == (button.isLeftButtonDown() ? 0.0 : 0.8));
        }
    }
}

TEST_CASE ("After disableMorph a knob edits, resets and draws the value only", "[widgets][controls][gui]")
{
    EditorFixture f;
    ControlWindow w (f);
    VectorMorphKnob knob (*f.editor);
    knob.setValueAndMorph (0.5, 0.4);
    w.add (knob, { 100, 100, 80, 80 });
    // Painted before the morph is disabled, to have a picture with the sector to compare with.
    const auto withSector = paint (knob);

    knob.disableMorph();
    CHECK_FALSE (knob.isMorphEnabled());
    const auto withoutSector = paint (knob);
    const auto morphColour = f.lookAndFeel().findColour (themecolours::knobMorph);

    // The sector runs from 0 to 108 degrees (value 0.5 + 0.4 = 0.9): look at 60.
    const int x = 40 + (int) (0.8f * 40.0f * std::sin (juce::degreesToRadians (60.0f)));
    // Angles run clockwise from the top, hence sine for x and minus cosine for y. At 0.8 of the
    // radius 40, which is 32 pixels, 60 degrees lands near (67, 24).
    const int y = 40 - (int) (0.8f * 40.0f * std::cos (juce::degreesToRadians (60.0f)));
    CHECK (withSector.getPixelAt (x, y) != withoutSector.getPixelAt (x, y));
    CHECK (countPixels (withoutSector, withoutSector.getBounds(), morphColour.withAlpha ((juce::uint8) 255), 30) == 0);

    w.open().drag (knob, { 40, 40 }, { 40, 15 }, left | ctrl);
    // 25 pixels up give 25 * 0.004 = 0.1, and they go to the value even though Ctrl is held.
    CHECK (knob.getValue() == Approx (0.6).margin (1e-9));
    // Disabling the morph stops its editing and drawing but keeps the stored amount.
    CHECK (knob.getMorphAmount() == 0.4);
}

TEST_CASE ("The knob's pointer shows the value on a 270 degree scale, the sector ends at the scale's end", "[widgets][controls]")
{
    EditorFixture f;
    VectorMorphKnob knob (*f.editor);
    // As a child of the editor the knob inherits the theme's look-and-feel. The editor does not
    // own it, and it is taken out again at the end.
    f.editor->addAndMakeVisible (knob);
    knob.setSize (100, 100);
    const auto pointer = f.lookAndFeel().findColour (themecolours::knobForeground);

    // The three points fit (value - 0.5) * 270 degrees, with 0 at the top, so the gap of 90
    // degrees lies at the bottom.
    CHECK (VectorMorphKnob::angleForValue (0.5) == Approx (0.0f).margin (1e-6));
    CHECK (VectorMorphKnob::angleForValue (0.0) == Approx (juce::degreesToRadians (-135.0f)));
    CHECK (VectorMorphKnob::angleForValue (1.0) == Approx (juce::degreesToRadians (135.0f)));

    // The pointer runs from 0.65 to 1 of radius 37.5: sample at radius 31.
    for (const auto& [value, degrees] : { std::pair<double, float> { 0.5, 0.0f }, { 0.0, -135.0f }, { 1.0, 135.0f } })
    {
        INFO ("value " << value);
        knob.setValue (value, false);
        const auto image = paint (knob);
        const float a = juce::degreesToRadians (degrees);
        // For value 1, at 135 degrees, the offset is 31 * 0.707 = 21.9 both ways, which gives
        // pixel (72, 72). For value 0.5 it is (50, 19).
        const int px = juce::roundToInt (50.0f + 31.0f * std::sin (a));
        const int py = juce::roundToInt (50.0f - 31.0f * std::cos (a));
        CHECK (isNear (image.getPixelAt (px, py), pointer, 30));

        // Not where another value's pointer would be.
        const float other = juce::degreesToRadians (degrees == 0.0f ? 90.0f : 0.0f);
        CHECK_FALSE (isNear (image.getPixelAt (juce::roundToInt (50.0f + 31.0f * std::sin (other)),
                                               juce::roundToInt (50.0f - 31.0f * std::cos (other))), pointer, 30));
    }

    // value 0.9 + morph 0.5 stops at 1 (+135 degrees): nothing beyond, towards the bottom.
    knob.setValueAndMorph (0.9, 0.5);
    const auto image = paint (knob);
    const auto morph = f.lookAndFeel().findColour (themecolours::knobMorph);
    // Radius 40 lies outside the pointer, which ends at 37.5, so the pointer cannot be mistaken
    // for the sector.
    auto ringPixel = [&] (float degrees)
    {
        const float a = juce::degreesToRadians (degrees);
        return image.getPixelAt (juce::roundToInt (50.0f + 40.0f * std::sin (a)), juce::roundToInt (50.0f - 40.0f * std::cos (a)));
    };

    // The value 0.9 stands at 108 degrees and the sector stops at 135, so 125 lies within it.
    // Unlimited, the sum of 1.4 would reach 243 degrees and cover the 160 checked next.
    CHECK (ringPixel (125.0f).getBlue() > 150);      // inside the sector: the morph colour's blue
    CHECK (ringPixel (160.0f).getBlue() < morph.getBlue() / 2 + 80);

    // Disabled, the cap takes the disabled colours.
    const auto enabledCap = paint (knob).getPixelAt (50, 50);
    knob.setEnabled (false);
    const auto disabledCap = paint (knob).getPixelAt (50, 50);
    CHECK (enabledCap != disabledCap);
    // A disabled cap has to be lighter than an enabled one, not just different.
    CHECK (disabledCap.getBrightness() > enabledCap.getBrightness());
    f.editor->removeChildComponent (&knob);
}

TEST_CASE ("The slope curve: 0.5 straight, lower values bow down, higher up, limits at 0.025 and 0.975", "[widgets][controls]")
{
    // A margin of 2 leaves columns 2 to 101 and rows 2 to 52, so the curve has a height of 50 to
    // cover.
    const int w = 104, h = 54;

    SECTION ("a rising 0.5 is the straight line to the top at w - 3")
    {
        const auto path = EnvelopeSlopeEditor::makeCurve (0.5, 0, w, h);
        // The first column is already one step of 100 up from the bottom: 52 - 0.5 = 51.5. At
        // column 52 it is 51 steps, 52 - 25.5 = 26.5, and at column 101 all 100 steps, which ends
        // exactly at 2.
        CHECK (curveYAt (path, 2) == Approx (52.0f - 50.0f / 100.0f).margin (1e-3));
        CHECK (curveYAt (path, 52) == Approx (52.0f - 50.0f * 51.0f / 100.0f).margin (1e-3));
        CHECK (curveYAt (path, w - 3) == Approx (2.0f).margin (1e-3));
        CHECK (path.getBounds().getX() == 2.0f);
        CHECK (path.getBounds().getRight() == (float) (w - 3));
    }

    SECTION ("bow direction for both kinds")
    {
        // The bow is defined on the screen: a low shape hangs below the straight line for a rising
        // and for a falling curve alike.
        for (int kind : { 0, 1 })
        {
            INFO ("kind " << kind);
            const auto straight = EnvelopeSlopeEditor::makeCurve (0.5, kind, w, h);
            const auto low = EnvelopeSlopeEditor::makeCurve (0.2, kind, w, h);
            const auto high = EnvelopeSlopeEditor::makeCurve (0.8, kind, w, h);

            // Below the line means a larger y.
            CHECK (curveYAt (low, 40) > curveYAt (straight, 40) + 3.0f);
            // The margin of 3 pixels keeps rounding from passing as a bow.
            CHECK (curveYAt (high, 40) < curveYAt (straight, 40) - 3.0f);
        }
    }

    SECTION ("shapes beyond the limits draw the limit's curve")
    {
        for (int kind : { 0, 1 })
        {
            // The paths are compared for equality, so the shape has to be limited before any point
            // is computed.
            CHECK (EnvelopeSlopeEditor::makeCurve (0.0, kind, w, h) == EnvelopeSlopeEditor::makeCurve (0.025, kind, w, h));
            CHECK (EnvelopeSlopeEditor::makeCurve (1.0, kind, w, h) == EnvelopeSlopeEditor::makeCurve (0.975, kind, w, h));
        }
    }

    SECTION ("a falling curve starts at the top left and reaches the bottom")
    {
        const auto path = EnvelopeSlopeEditor::makeCurve (0.5, 1, w, h);
        CHECK (path.getBounds().getY() == 2.0f);
        // At 0.5 a falling curve runs from the top row 2 down to row 52 in the last column.
        CHECK (curveYAt (path, w - 3) == Approx (52.0f).margin (1e-3));
    }

    SECTION ("tiny panels")
    {
        // At width 4 the last column would be w - 3 = 1, left of the first at 2, so nothing is
        // drawn across. Width 5 is the smallest with a column, the one at x 2.
        CHECK (EnvelopeSlopeEditor::makeCurve (0.3, 0, 4, 10).getBounds().getWidth() == 0.0f);
        CHECK_FALSE (EnvelopeSlopeEditor::makeCurve (0.3, 0, 5, 10).isEmpty());
    }
}

TEST_CASE ("The slope editor paints its curve and the dashed morph curve in the theme's colours, disabled at alpha 0.6", "[widgets][controls][gui]")
{
    EditorFixture f;
    ControlWindow w (f);
    EnvelopeSlopeEditor slope (*f.editor, 0);
    slope.setValue (0.5, false);
    // The same 104 x 54 as in the curve tests, so the rows worked out there hold for the painted
    // pixels.
    w.add (slope, { 20, 20, 104, 54 });
    const auto fore = f.lookAndFeel().findColour (themecolours::envelopeForeground);
    const auto back = f.lookAndFeel().findColour (themecolours::envelopeBackground);

    auto image = paint (slope);
    CHECK (isNear (image.getPixelAt (52, 26), fore, 60));      // y 26.5 at x 52
    // The line passes column 80 at 52 - 39.5 = 12.5, so row 45 is far below it and shows the
    // background.
    CHECK (isNear (image.getPixelAt (80, 45), back));

    // The morph curve (0.9) lies above the straight one.
    slope.setMorphAmount (0.4, false);
    image = paint (slope);
    // The drawn shape is the value plus the morph amount, 0.5 + 0.4 = 0.9.
    const auto morphCurve = EnvelopeSlopeEditor::makeCurve (0.9, 0, 104, 54);
    int morphInk = 0;

    // Looks at 80 columns, away from the ends where the two curves meet.
    for (int x = 10; x < 90; ++x)
    {
        const int y = juce::roundToInt (curveYAt (morphCurve, x));

        if (y >= 0 && ! isNear (image.getPixelAt (x, y), back, 20))
            ++morphInk;
    }

    CHECK (morphInk > 20);      // dashed: ink in part of the columns
    // A solid curve would leave ink in all 80 columns and fail here.
    CHECK (morphInk < 80);

    CHECK (slope.getAlpha() == 1.0f);
    slope.setEnabled (false);
    CHECK (slope.getAlpha() == Approx (0.6f));
    CHECK (slope.getMouseCursor() == juce::MouseCursor());
}

TEST_CASE ("Every value control looks the same hovered, draws the focus corners when focused and shows its disabled look", "[widgets][controls][gui]")
{
    // The theme is written and selected in the settings through the fixture's setup. Its pure
    // green and red are easy to count among the other colours. Both ends of the disabled cap's
    // gradient are the same red, so the cap becomes one flat colour.
    EditorFixture f ([] (TemporaryDataFolder& data)
    {
        data.writeTheme ("Marked.xml", { { "focus-indicator", "FF00FF00" },
                                         { "knob-handle-top-disabled", "FFE00000" },
                                         { "knob-handle-bottom-disabled", "FFE00000" } });
        data.writeSettings ({ { "gui_theme", "Marked" } });
    });

    const juce::Colour focus (0xFF00FF00), disabledCap (0xFFE00000);
    ControlWindow w (f);
    VectorSlider slider (*f.editor, {});
    VectorWheel wheel (*f.editor);
    VectorMorphKnob knob (*f.editor);
    EnvelopeSlopeEditor slope (*f.editor, 1);
    w.add (slider, { 10, 10, 150, 20 });
    w.add (wheel, { 10, 50, 30, 150 });
    w.add (knob, { 100, 50, 80, 80 });
    w.add (slope, { 200, 50, 120, 60 });
    auto& window = w.open();

    // The controls show that they are disabled in three ways: by painting with less opacity, by
    // the component's own alpha, or by other colours for the cap.
    enum class DisabledLook { paintOpacity, componentAlpha, capColours };
    const struct { juce::Component* c; const char* name; DisabledLook look; } controls[] = {
        { &slider, "slider", DisabledLook::paintOpacity },
        { &wheel,  "wheel",  DisabledLook::componentAlpha },
        { &knob,   "knob",   DisabledLook::capColours },
        { &slope,  "slope",  DisabledLook::componentAlpha },
    };

    for (const auto& c : controls)
    {
        INFO (c.name);
        auto& control = *c.c;
        // The reference picture has to be taken without focus, wherever the window or the previous
        // round left it.
        control.giveAwayKeyboardFocus();
        const auto normal = paint (control);
        const auto corner = juce::Rectangle<int> (0, 0, 6, 6);
        CHECK (countPixels (normal, corner, focus, 40) == 0);

        window.moveMouse (control, control.getLocalBounds().getCentre());
        const auto hovered = paint (control);
        // Compares the number of fully transparent pixels and the centre pixel, so a highlight
        // that fills the control or adds to its outline would show.
        CHECK (countPixels (normal, normal.getBounds(), juce::Colours::transparentBlack, 0)
               == countPixels (hovered, hovered.getBounds(), juce::Colours::transparentBlack, 0));
        CHECK (hovered.getPixelAt (control.getWidth() / 2, control.getHeight() / 2)
               == normal.getPixelAt (control.getWidth() / 2, control.getHeight() / 2));

        control.grabKeyboardFocus();
        // The same corner had no pixel of the focus colour before, so what is found now is the
        // focus mark.
        CHECK (countPixels (paint (control), corner, focus, 40) > 3);

        control.setEnabled (false);
        const auto disabled = paint (control);

        switch (c.look)
        {
            case DisabledLook::paintOpacity:
                // 0.6 * 255 = 153, read from the painted pixel itself. Row 10 is the middle of the
                // slider's height of 20.
                CHECK (disabled.getPixelAt (5, 10).getAlpha() == 153);
                break;
            case DisabledLook::componentAlpha:
                CHECK (control.getAlpha() == Approx (0.6f));
                break;
            case DisabledLook::capColours:
                CHECK (countPixels (disabled, disabled.getBounds(), disabledCap, 10) > 100);
                // The picture taken earlier has none of this red, so the count above comes from
                // the disabled state.
                CHECK (countPixels (normal, normal.getBounds(), disabledCap, 10) == 0);
                break;
        }

        CHECK (control.getMouseCursor() == juce::MouseCursor());
        // Enabled again, so that no control is left disabled while the rest are tested in the same
        // window.
        control.setEnabled (true);
    }
}
