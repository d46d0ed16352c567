// The editable label, the resize corner and the morph switch of a page.

#include "support/GuiFixture.h"
#include "widgets/components/EditableLabel.h"
#include "widgets/components/ResizableAngleComponent.h"
#include "widgets/components/MorphShownSwitch.h"
#include "widgets/controls/EnvelopeSlopeEditor.h"
#include "widgets/controls/VectorMorphKnob.h"
#include "widgets/lookandfeel/ThemeColours.h"

using namespace guitest;

TEST_CASE ("Editable labels take the combo colours once, when they are made", "[widgets][components]")
{
    // The second theme has to be in the data folder by the time the test selects it. It names just
    // the two colours that are checked on the later label.
    EditorFixture f ([] (TemporaryDataFolder& data)
    {
        data.writeTheme ("Other.xml", { { "combo-background-top", "FF112233" }, { "text-button-text", "FF445566" } });
    });

    EditableLabel label (*f.editor);
    CHECK (label.findColour (juce::Label::backgroundColourId).getARGB() == 0xFF282828);
    CHECK (label.findColour (juce::Label::textColourId).getARGB() == 0xFFFFEA14);
    CHECK (label.findColour (juce::Label::outlineColourId).getARGB() == 0xFFD3D3D3);
    CHECK (label.findColour (juce::Label::backgroundWhenEditingColourId).getARGB() == 0xFF282828);
    CHECK (label.findColour (juce::Label::textWhenEditingColourId).getARGB() == 0xFFFFEA14);
    CHECK (label.findColour (juce::Label::outlineWhenEditingColourId).getARGB() == 0xFFD3D3D3);

    f.lookAndFeel().selectTheme ("Other");
    // Selecting a theme does not reach this label: the colours set on it when it was made take
    // precedence over those of the look-and-feel.
    CHECK (label.findColour (juce::Label::backgroundColourId).getARGB() == 0xFF282828);

    EditableLabel later (*f.editor);
    // A label made after the switch takes the new colours: the combo background becomes its
    // background and the button text colour its text.
    CHECK (later.findColour (juce::Label::backgroundColourId).getARGB() == 0xFF112233);
    CHECK (later.findColour (juce::Label::textColourId).getARGB() == 0xFF445566);
}

TEST_CASE ("The resize corner takes the mouse only below its diagonal", "[widgets][components]")
{
    // The hit test depends on the corner's size alone, so no target or constrainer is needed.
    ResizableAngleComponent corner (nullptr, nullptr);
    corner.setSize (24, 24);

    // The cases fit y >= 24 - x - 6, the diagonal raised by a quarter of the height. At x 12 the
    // limit is 6, so (12, 6) hits. At x 5 it is 13, so (5, 12) misses. At x 20 it is -2, so even
    // the top row hits.
    const struct { int x, y; bool inside; } cases[] = {
        { 0, 0, false }, { 12, 0, false }, { 12, 6, true }, { 0, 23, true }, { 20, 0, true }, { 5, 12, false }, { 23, 23, true },
    };

    for (const auto& c : cases)
    {
        INFO (c.x << ", " << c.y);
        CHECK (corner.hitTest (c.x, c.y) == c.inside);
    }

    corner.setSize (0, 24);
    // With no width there is no diagonal to compute. The result is false even for (0, 23), which
    // is a hit at width 24.
    CHECK_FALSE (corner.hitTest (0, 23));
}

TEST_CASE ("Dragging the resize corner resizes its target from the bounds at the start", "[widgets][components][gui]")
{
    EditorFixture f;
    juce::Component holder;
    holder.setSize (400, 300);
    holder.setLookAndFeel (&f.lookAndFeel());

    juce::Component target;
    target.setBounds (0, 0, 200, 100);
    holder.addAndMakeVisible (target);

    SECTION ("without a constrainer: exactly by the drag")
    {
        ResizableAngleComponent corner (&target, nullptr);
        // In the holder's bottom right corner, 376 + 24 = 400, and clear of the target. The corner
        // is no child of the target and does not move as the target grows.
        corner.setBounds (376, 276, 24, 24);
        holder.addAndMakeVisible (corner);
        DesktopWindow window (holder);

        // The drag covers 100 across and 50 down, which added to the starting 200 x 100 gives 300
        // x 150. The press at (20, 20) lies below the diagonal, so the corner takes it.
        window.drag (corner, { 20, 20 }, { 120, 70 });
        CHECK (target.getBounds() == juce::Rectangle<int> (0, 0, 300, 150));

        // The corner draws the theme's divider line.
        CHECK (countPixels (paint (corner), corner.getLocalBounds(), juce::Colour (0xFF999999), 90) > 10);
    }

    SECTION ("with a fixed-aspect constrainer: the constrainer decides")
    {
        // Declared before the corner, which keeps a pointer to it, so that it is destroyed later.
        juce::ComponentBoundsConstrainer constrainer;
        constrainer.setFixedAspectRatio (2.0);
        ResizableAngleComponent corner (&target, &constrainer);
        corner.setBounds (376, 276, 24, 24);
        holder.addAndMakeVisible (corner);
        DesktopWindow window (holder);

        window.drag (corner, { 20, 20 }, { 120, 70 });
        // The checks ask for the ratio and a minimum width, not for exact bounds, since the
        // constrainer settles which side follows the other.
        CHECK (target.getWidth() == 2 * target.getHeight());
        CHECK (target.getWidth() >= 300);
    }

    SECTION ("disabled: the normal cursor, presses ignored")
    {
        ResizableAngleComponent corner (&target, nullptr);
        corner.setBounds (376, 276, 24, 24);
        holder.addAndMakeVisible (corner);
        CHECK (corner.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor));

        corner.setEnabled (false);
        CHECK (corner.getMouseCursor() == juce::MouseCursor());
        DesktopWindow window (holder);
        window.drag (corner, { 20, 20 }, { 120, 70 });
        // The same drag as in the first section, but the target keeps its starting size.
        CHECK (target.getBounds() == juce::Rectangle<int> (0, 0, 200, 100));
    }

    SECTION ("a deleted target makes drags do nothing")
    {
        auto doomed = std::make_unique<juce::Component>();
        doomed->setBounds (0, 0, 50, 50);
        ResizableAngleComponent corner (doomed.get(), nullptr);
        corner.setBounds (376, 276, 24, 24);
        holder.addAndMakeVisible (corner);
        // Deleted after the corner has been given the pointer and before any press, so the corner
        // must detect the loss rather than rely on what it was given.
        doomed.reset();

        DesktopWindow window (holder);
        window.drag (corner, { 20, 20 }, { 120, 70 });
        // Records a passed assertion; the section has no other, and its real test is that the drag
        // returns.
        SUCCEED ("no crash");
    }

    // Clears the reference while the fixture that owns the look-and-feel is still there.
    holder.setLookAndFeel (nullptr);
}

TEST_CASE ("The morph switch reaches direct children whose morph is enabled: knobs and slope editors", "[widgets][components]")
{
    EditorFixture f;
    juce::Component page, subPage;
    VectorMorphKnob knob (*f.editor), disabledKnob (*f.editor), nestedKnob (*f.editor);
    EnvelopeSlopeEditor rising (*f.editor, 0), falling (*f.editor, 1), nestedSlope (*f.editor, 0);
    juce::Label other;

    // A knob switched off while its morph was shown keeps that flag either way.
    disabledKnob.setMorphShown (true);
    // The flag is set first and the morph disabled after it. With the flag up, a switch that
    // wrongly reached this knob would show when it passes false.
    disabledKnob.disableMorph();

    // The plain label stands between the controls, so the walk has to skip a child of another kind
    // and still get to the falling editor after it.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &knob, &disabledKnob, &rising, &other, &falling, &subPage })
        page.addChildComponent (c);

    // These two are grandchildren of the page. The switch looks at direct children and does not
    // descend.
    subPage.addChildComponent (nestedKnob);
    subPage.addChildComponent (nestedSlope);

    // The shared base type lets knobs and slope editors stand in one table and be checked by the
    // same code.
    const std::pair<const char*, MorphValueControl*> reached[] = {
        { "knob", &knob }, { "rising slope editor", &rising }, { "falling slope editor", &falling },
    };
    const std::pair<const char*, MorphValueControl*> untouched[] = {
        { "nested knob", &nestedKnob }, { "nested slope editor", &nestedSlope },
    };

    // Starts and ends with true, so the flag is seen to rise, fall and rise again. The untouched
    // controls are told apart in the rounds with true.
    for (const bool shown : { true, false, true })
    {
        setMorphShownForChildren (shown, page);

        for (const auto& [name, control] : reached)
        {
            INFO (name << ", shown " << shown);
            CHECK (control->isMorphShown() == shown);
        }

        for (const auto& [name, control] : untouched)
        {
            INFO (name << ", shown " << shown);
            CHECK_FALSE (control->isMorphShown());
        }

        CHECK (disabledKnob.isMorphShown());
        CHECK_FALSE (disabledKnob.isMorphEnabled());
    }
}
