// The stepping controls (combo box, selector, drawable combo box): layout, clicks
// reported to listeners, focus corners, disabled state and theme colours, through
// real windows on the display.

#include "support/GuiFixture.h"
#include "widgets/combos/SimpleComboboxComponent.h"
#include "widgets/combos/SelectorComponent.h"
#include "widgets/combos/DrawableComboboxComponent.h"
#include "widgets/lookandfeel/ThemeColours.h"
#include "widgets/resources/SharedUIResources.h"

using namespace guitest;

namespace
{
    using Bounds = juce::Rectangle<int>;

    /** Draws the selected index as that many pixels of pure red in the item area. */
    struct TestDrawableCombo : DrawableComboboxComponent
    {
        using DrawableComboboxComponent::DrawableComboboxComponent;

        // Keeps the arguments for the test to read after a paint and draws a bar two pixels high,
        // so index 30 gives 30 * 2 = 60 red pixels. A negative index is clamped to a bar of no
        // width.
        void drawComboboxItem (juce::Graphics& g, int index, juce::Rectangle<int> area) override
        {
            drawnIndex = index;
            drawnArea = area;
            g.setColour (juce::Colours::red);
            g.fillRect (area.getX() + 2, area.getY() + 2, juce::jmax (0, index), 2);
        }

        // Starts at -2, which is neither -1 nor an index used here, so a control that was never
        // painted cannot pass for one that drew its entry.
        int drawnIndex = -2;
        juce::Rectangle<int> drawnArea;
    };

    /** Records every callback of the three listener interfaces as "name:button". */
    struct Recorder : SimpleComboboxComponent::Listener,
                      SelectorComponent::Listener,
                      DrawableComboboxComponent::Listener
    {
        // The log is held by reference and must outlive the recorder. Two recorders given the same
        // log write into one list, which makes the order between them visible.
        Recorder (juce::String n, juce::StringArray& log) : name (std::move (n)), calls (log) {}

        // A null button is logged as "null", so it shows up as a wrong entry in the comparison
        // instead of crashing the test.
        void note (const char* what, juce::Component* control, juce::Button* b)
        {
            calls.add (name + ":" + what + ":" + (b == nullptr ? juce::String ("null") : b->getButtonText()));
            lastControl = control;
        }

        void simpleComboboxTextClicked (SimpleComboboxComponent* c, juce::Button* b) override   { note ("text", c, b); }
        void simpleComboboxLeftClicked (SimpleComboboxComponent* c, juce::Button* b) override   { note ("left", c, b); }
        void simpleComboboxRightClicked (SimpleComboboxComponent* c, juce::Button* b) override  { note ("right", c, b); }
        void selectorTextClicked (SelectorComponent* c, juce::Button* b) override                { note ("text", c, b); }
        void selectorLeftClicked (SelectorComponent* c, juce::Button* b) override                { note ("left", c, b); }
        void selectorRightClicked (SelectorComponent* c, juce::Button* b) override               { note ("right", c, b); }
        void selectorMenuClicked (SelectorComponent* c, juce::Button* b) override                { note ("menu", c, b); }
        // The drawable box's main click is logged as "text" like the others, so one table of
        // expected callbacks serves the three controls.
        void drawableComboboxClicked (DrawableComboboxComponent* c, juce::Button* b) override    { note ("text", c, b); }
        void drawableComboboxLeftClicked (DrawableComboboxComponent* c, juce::Button* b) override  { note ("left", c, b); }
        void drawableComboboxRightClicked (DrawableComboboxComponent* c, juce::Button* b) override { note ("right", c, b); }

        juce::String name;
        juce::StringArray& calls;
        juce::Component* lastControl = nullptr;
    };

    /** A window holding one control at (0, 0), in the theme's look-and-feel. */
    struct Holder : juce::Component
    {
        Holder (EditorFixture& f, juce::Component& control, int w, int h)
        {
            setLookAndFeel (&f.lookAndFeel());
            setSize (w + 40, h + 40);
            addAndMakeVisible (control);
            control.setBounds (0, 0, w, h);
        }

        ~Holder() override { setLookAndFeel (nullptr); }
    };

    // These code points lie in Unicode's private use area, so they show as arrows only in a font
    // that defines them. The buttons test therefore checks the icon typeface along with the text.
    const juce::String leftArrow = juce::String::charToString ((juce::juce_wchar) 0xf104);
    const juce::String rightArrow = juce::String::charToString ((juce::juce_wchar) 0xf105);
    const juce::String down = juce::String::charToString ((juce::juce_wchar) 0xf107);
}

TEST_CASE ("Stepping controls lay out their buttons from their size", "[widgets][combos]")
{
    EditorFixture f;

    SECTION ("combo box and drawable combo box: arrows 0.6 h wide, 0.7 h high, centred")
    {
        // For 120 x 20 the arrows are 0.6 * 20 = 12 wide and 0.7 * 20 = 14 high, at y = (20 - 14)
        // / 2 = 3. They are packed from the right: 108, then 96. The text runs from 4 to 96 and
        // the overlay from 1 to 96. The 90 x 25 row pins the rounding: 17.5 becomes a height of
        // 18, and y = 3.5 becomes 3.
        const struct { int w, h; Bounds text, left, right, overlay; } cases[] = {
            { 120, 20, { 4, 0, 92, 20 },  { 96, 3, 12, 14 },  { 108, 3, 12, 14 }, { 1, 0, 95, 20 } },
            { 200, 30, { 4, 0, 160, 30 }, { 164, 4, 18, 21 }, { 182, 4, 18, 21 }, { 1, 0, 163, 30 } },
            { 90, 25,  { 4, 0, 56, 25 },  { 60, 3, 15, 18 },  { 75, 3, 15, 18 },  { 1, 0, 59, 25 } },
        };

        for (const auto& c : cases)
        {
            INFO (c.w << " x " << c.h);
            SimpleComboboxComponent combo (*f.editor, -1);
            combo.setSize (c.w, c.h);
            CHECK (combo.getTextButton().getBounds() == c.text);
            CHECK (combo.getLeftButton().getBounds() == c.left);
            CHECK (combo.getRightButton().getBounds() == c.right);

            TestDrawableCombo drawable (*f.editor);
            drawable.setSize (c.w, c.h);
            CHECK (drawable.getOverlayButton().getBounds() == c.overlay);
            CHECK (drawable.getLeftButton().getBounds() == c.left);
            CHECK (drawable.getRightButton().getBounds() == c.right);
        }
    }

    SECTION ("selector: full-height buttons 0.065 w and 0.08 w wide")
    {
        // For 400 x 30 the arrows are 0.065 * 400 = 26 wide and the menu button 0.08 * 400 = 32.
        // From the right that puts the menu at 368, the right arrow at 342 and the left one at
        // 316, and the text takes 4 to 316. At a width of 250 an arrow's 16.25 becomes 16.
        const struct { int w, h; Bounds text, left, right, menu; } cases[] = {
            { 400, 30, { 4, 0, 312, 30 }, { 316, 0, 26, 30 }, { 342, 0, 26, 30 }, { 368, 0, 32, 30 } },
            { 250, 24, { 4, 0, 194, 24 }, { 198, 0, 16, 24 }, { 214, 0, 16, 24 }, { 230, 0, 20, 24 } },
        };

        for (const auto& c : cases)
        {
            INFO (c.w << " x " << c.h);
            SelectorComponent selector (*f.editor);
            selector.setSize (c.w, c.h);
            CHECK (selector.getTextButton().getBounds() == c.text);
            CHECK (selector.getLeftButton().getBounds() == c.left);
            CHECK (selector.getRightButton().getBounds() == c.right);
            CHECK (selector.getMenuButton().getBounds() == c.menu);
        }
    }
}

TEST_CASE ("Stepping controls' buttons: texts, fonts, focus wishes", "[widgets][combos]")
{
    EditorFixture f;
    // Typefaces are compared by pointer, so a button matches whatever height its font has, as long
    // as it shares the typeface held by the resources.
    const auto icon = f.resources().getIconFont().getTypefacePtr();
    const auto display = f.resources().getDisplayFont().getTypefacePtr();

    // The 5 is the character limit that the texts section below relies on.
    SimpleComboboxComponent combo (*f.editor, 5);
    SelectorComponent selector (*f.editor);
    TestDrawableCombo drawable (*f.editor);

    // The controls themselves refuse the focus; the inner text or overlay button is what takes it,
    // as the table and the overlay check below confirm.
    CHECK_FALSE (combo.getWantsKeyboardFocus());
    CHECK_FALSE (selector.getWantsKeyboardFocus());
    CHECK_FALSE (drawable.getWantsKeyboardFocus());

    // The words "left", "right" and "down" are placeholders that the loop turns into the arrow
    // strings; "" and "---" are the texts the buttons really start with. The display flag selects
    // both the expected typeface and the expected justification.
    const struct { VectorTextButton* b; const char* text; bool display, focus; } buttons[] = {
        { &combo.getTextButton(), "", true, true },
        { &combo.getLeftButton(), "left", false, false },
        { &combo.getRightButton(), "right", false, false },
        { &selector.getTextButton(), "---", true, true },
        { &selector.getMenuButton(), "down", false, false },
    };

    for (const auto& c : buttons)
    {
        // The text is wrapped in a juce::String before comparing, because == on two const char
        // pointers would compare addresses rather than characters.
        const juce::String expected = juce::String (c.text) == "left" ? leftArrow
                                    : juce::String (c.text) == "right" ? rightArrow
                                    : juce::String (c.text) == "down" ? down : juce::String (c.text);
        INFO (c.text);
        CHECK (c.b->getButtonText() == expected);
        CHECK (c.b->getFont().getTypefacePtr() == (c.display ? display : icon));
        CHECK (c.b->getWantsKeyboardFocus() == c.focus);
        CHECK (c.b->getJustification() == (c.display ? juce::Justification (juce::Justification::centredLeft)
                                                     : juce::Justification (juce::Justification::centred)));
    }

    CHECK (drawable.getOverlayButton().getWantsKeyboardFocus());

    SECTION ("texts: trailing space dropped, character limits kept")
    {
        combo.setText ("Out A   ");
        CHECK (combo.getText() == "Out A");
        combo.setText ("Stereo out");
        // The limit of 5 shows in the drawn text: "Stereo out" appears as "Stere".
        CHECK (combo.getTextButton().getShownText() == "Stere");

        // The name loses its white space at both ends, while the space that ends the prefix and
        // the one that starts the suffix survive.
        selector.setTextWithPrefixAndSuffix ("  Grand Piano \t", "001 - ", " *");
        CHECK (selector.getText() == "001 - Grand Piano *");

        // The selector has a limit of its own: of 40 characters, 34 are shown.
        selector.setTextWithPrefixAndSuffix (juce::String::repeatedString ("x", 40), {}, {});
        CHECK (selector.getTextButton().getShownText() == juce::String::repeatedString ("x", 34));
    }
}

TEST_CASE ("Clicks on each button reach the listeners, newest first, with the control and the button", "[widgets][combos][gui]")
{
    // Catch runs the test body again from the top for each section, so the removal and the
    // disabling below each start from fresh controls and listeners.
    EditorFixture f;
    juce::StringArray calls;
    Recorder older ("older", calls), newer ("newer", calls);

    SimpleComboboxComponent combo (*f.editor, -1);
    SelectorComponent selector (*f.editor);
    TestDrawableCombo drawable (*f.editor);

    combo.addListener (&older);
    combo.addListener (&newer);
    // If this second registration counted, a click on the combo box would log three entries
    // instead of the two expected below.
    combo.addListener (&newer);       // already there: ignored
    combo.addListener (nullptr);      // ignored
    selector.addListener (&older);
    selector.addListener (&newer);
    drawable.addListener (&older);
    drawable.addListener (&newer);

    juce::Component holder;
    // The children have no look-and-feel of their own and find this one through their parent.
    holder.setLookAndFeel (&f.lookAndFeel());
    holder.setSize (500, 200);
    holder.addAndMakeVisible (combo);
    holder.addAndMakeVisible (selector);
    holder.addAndMakeVisible (drawable);
    combo.setBounds (0, 0, 120, 20);
    selector.setBounds (0, 50, 400, 30);
    drawable.setBounds (0, 100, 120, 20);
    combo.setText ("44100");
    // Declared after the holder and the controls, so it is destroyed before the components it
    // shows.
    DesktopWindow window (holder);

    const struct { juce::Component* control; juce::Button* button; const char* callback; } cases[] = {
        { &combo, &combo.getTextButton(), "text" },
        { &combo, &combo.getLeftButton(), "left" },
        { &combo, &combo.getRightButton(), "right" },
        { &selector, &selector.getTextButton(), "text" },
        { &selector, &selector.getLeftButton(), "left" },
        { &selector, &selector.getRightButton(), "right" },
        { &selector, &selector.getMenuButton(), "menu" },
        { &drawable, &drawable.getOverlayButton(), "text" },
        { &drawable, &drawable.getLeftButton(), "left" },
        { &drawable, &drawable.getRightButton(), "right" },
    };

    for (const auto& c : cases)
    {
        INFO (c.control->getName() << " " << c.callback);
        // Emptied before each click, so the comparison below proves exactly one call per listener
        // and not merely that the calls are somewhere in the log.
        calls.clear();
        window.click (*c.button, c.button->getLocalBounds().getCentre());

        // The expected button text is read from the button itself, so this holds for the arrows,
        // the typed "44100" and the overlay alike.
        const auto suffix = juce::String (":") + c.callback + ":" + c.button->getButtonText();
        CHECK (calls == juce::StringArray { "newer" + suffix, "older" + suffix });
        CHECK (older.lastControl == c.control);
    }

    SECTION ("a removed listener hears nothing more")
    {
        combo.removeListener (&newer);
        calls.clear();
        // The point is relative to the button, which is 12 x 14 here, so (5, 5) falls inside it.
        window.click (combo.getLeftButton(), { 5, 5 });
        CHECK (calls == juce::StringArray { "older:left:" + leftArrow });
    }

    SECTION ("a disabled control is dimmed to 0.6 and its buttons do not react")
    {
        for (auto* control : std::initializer_list<juce::Component*> { &combo, &selector, &drawable })
        {
            CHECK (control->getAlpha() == 1.0f);
            control->setEnabled (false);
            CHECK (control->getAlpha() == Approx (0.6f));
        }

        // The click loop above leaves its last two entries in the log, which would make the
        // isEmpty check fail.
        calls.clear();

        for (const auto& c : cases)
            window.click (*c.button, c.button->getLocalBounds().getCentre());

        CHECK (calls.isEmpty());
        // While disabled, the arrow shows the default cursor; enabling the combo box again brings
        // back the pointing hand along with the full alpha.
        CHECK (combo.getLeftButton().getMouseCursor() == juce::MouseCursor());

        combo.setEnabled (true);
        CHECK (combo.getAlpha() == 1.0f);
        CHECK (combo.getLeftButton().getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }

    holder.setLookAndFeel (nullptr);
}

TEST_CASE ("Stepping controls paint the theme's gradient box, text colour and focus corners", "[widgets][combos][gui]")
{
    EditorFixture f ([] (TemporaryDataFolder& data)
    {
        // The colours are far apart so that pixels can be told from one another by colour alone.
        // The two highlight colours have zero alpha, which keeps them from tinting the gradient
        // where it is sampled.
        data.writeTheme ("Combo.xml", { { "combo-background-top", "FF0000C0" },
                                        { "combo-background-bottom", "FF00C000" },
                                        { "combo-background-top-highlight", "00000000" },
                                        { "combo-background-bottom-highlight", "00000000" },
                                        { "text-button-text", "FFFF00FF" },
                                        { "focus-indicator", "FF00FFFF" } });
    });
    f.lookAndFeel().selectTheme ("Combo");

    // These must stay equal to the theme's values above, since the pixel checks compare the
    // drawing with them.
    const juce::Colour top (0xFF0000C0), bottom (0xFF00C000), text (0xFFFF00FF), focus (0xFF00FFFF);

    SimpleComboboxComponent combo (*f.editor, -1);
    SelectorComponent selector (*f.editor);
    TestDrawableCombo drawable (*f.editor);
    combo.setText ("MMMM");
    selector.setTextWithPrefixAndSuffix ("MMMM", {}, {});
    // The test drawing turns this index into 60 red pixels, counted below.
    drawable.setSelectedIndex (30);

    juce::Component holder;
    holder.setLookAndFeel (&f.lookAndFeel());
    holder.setSize (500, 300);

    const struct { juce::Component* control; Bounds bounds; juce::Component* focusTarget; } cases[] = {
        { &combo, { 0, 0, 160, 40 }, &combo.getTextButton() },
        { &selector, { 0, 60, 400, 40 }, &selector.getTextButton() },
        { &drawable, { 0, 120, 160, 40 }, &drawable.getOverlayButton() },
    };

    for (const auto& c : cases)
    {
        holder.addAndMakeVisible (c.control);
        c.control->setBounds (c.bounds);
    }

    juce::Component elsewhere;                     // somewhere else to take the focus
    holder.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (0, 200, 10, 10);
    // Without this the component would not accept the focus, and the checks that the corners
    // disappear could not run.
    elsewhere.setWantsKeyboardFocus (true);
    DesktopWindow window (holder);

    for (const auto& c : cases)
    {
        INFO (c.control->getName() << " at " << c.bounds.toString());
        // Takes the focus away from the controls first, as the first picture must show no corners.
        elsewhere.grabKeyboardFocus();
        const int w = c.bounds.getWidth(), h = c.bounds.getHeight();
        auto corners = [&] (const juce::Image& image)
        {
            // Adds up two strips of 8 x 3 pixels, at the top left and the bottom right, so at most
            // 48 pixels can match.
            return countPixels (image, { 0, 0, 8, 3 }, focus, 40) + countPixels (image, { w - 8, h - 3, 8, 3 }, focus, 40);
        };

        auto image = paint (*c.control);
        // Sampled two rows in from the edge, where a 40-pixel gradient has moved about 5 % towards
        // the other colour: roughly 10 of the 192 in the blue channel, well within the tolerance
        // of 30.
        CHECK (isNear (image.getPixelAt (w / 2, 2), top, 30));
        CHECK (isNear (image.getPixelAt (w / 2, h - 3), bottom, 30));
        CHECK (corners (image) == 0);

        if (c.control == &drawable)
        {
            CHECK (drawable.drawnIndex == 30);
            CHECK (drawable.drawnArea == drawable.getItemArea());
            // A tolerance of 0 and an exact count work because the bar lies on whole pixels and
            // has no blended edges. A clipped bar or other pure red in the control would change
            // the number.
            CHECK (countPixels (image, image.getBounds(), juce::Colours::red, 0) == 60);
        }
        else
        {
            CHECK (countPixels (image, image.getBounds(), text, 10) > 30);
        }

        // The arrows are drawn in the text colour too.
        CHECK (countPixels (image, { w - juce::roundToInt (0.6f * (float) h) * 2, 0,
                                     juce::roundToInt (0.6f * (float) h) * 2, h }, text, 10) > 10);

        c.focusTarget->grabKeyboardFocus();
        // Stops here if the focus did not arrive, since the corner count would then say nothing
        // about the drawing. The false asks about this component itself, not its children.
        REQUIRE (c.focusTarget->hasKeyboardFocus (false));
        CHECK (corners (paint (*c.control)) > 6);

        elsewhere.grabKeyboardFocus();
        REQUIRE (elsewhere.hasKeyboardFocus (false));
        CHECK (corners (paint (*c.control)) == 0);

        // Under the mouse an arrow lightens; the text stays as it is.
        auto* arrow = findChildren<VectorTextButton> (*c.control).getLast();
        const auto hovered = VectorTextButton::lightenForHover (text);
        // The hover colour must be absent before the mouse arrives; otherwise finding it
        // afterwards would not prove a change.
        CHECK (countPixels (paint (*arrow), arrow->getLocalBounds(), hovered, 10) == 0);
        window.moveMouse (*arrow, arrow->getLocalBounds().getCentre());
        REQUIRE (arrow->isOver());
        CHECK (countPixels (paint (*arrow), arrow->getLocalBounds(), hovered, 10) > 5);
        // Takes the mouse off the arrow again, so the pictures that follow are made without the
        // hover colour.
        window.moveMouse (elsewhere, { 1, 1 });

        // Disabled: drawn at 0.6 alpha where its parent paints it.
        const auto inHolder = c.bounds.getPosition() + juce::Point<int> (w / 2, 2);
        // The holder is a plain component that paints no background, so the alpha at this point
        // comes from the control alone.
        CHECK (paint (holder).getPixelAt (inHolder.x, inHolder.y).getAlpha() == 255);
        c.control->setEnabled (false);
        // 0.6 * 255 = 153, with one step allowed for rounding.
        CHECK (std::abs (paint (holder).getPixelAt (inHolder.x, inHolder.y).getAlpha() - 153) <= 1);
        c.control->setEnabled (true);
    }

    // Drops the holder's link to the fixture's look-and-feel while both still exist.
    holder.setLookAndFeel (nullptr);
}
