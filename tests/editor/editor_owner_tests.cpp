// The editor as the widgets' owner: size, interface scale and scaled rectangles.

#include "support/GuiFixture.h"
#include "widgets/lookandfeel/ThemeColours.h"

using namespace guitest;

// Checks the editor's scale, size and scaled rectangles against fixed tables. The scale enters
// either through the fixture's constructor or through the processor's setGuiScale once the editor
// exists. Each table row builds its own fixture, so no editor carries over from one scale to the
// next.
TEST_CASE ("Rectangles at the interface scale: unchanged at 1.0, else the smallest integer cover", "[editor][scale]")
{
    // Edges are scaled, not sizes: at 1.5, x 1 with width 3 spans 1.5 to 6, so it covers 1 to 6,
    // width 5.
    const struct { float scale; juce::Rectangle<int> in, out; } cases[] = {
        { 1.0f, { 10, 20, 30, 40 }, { 10, 20, 30, 40 } },
        { 1.5f, { 1, 1, 1, 1 },     { 1, 1, 2, 2 } },
        { 1.5f, { 1, 1, 3, 3 },     { 1, 1, 5, 5 } },
        { 2.0f, { 5, 5, 10, 10 },   { 10, 10, 20, 20 } },
    };

    for (const auto& c : cases)
    {
        INFO ("scale " << c.scale << ", " << c.in.toString());
        EditorFixture f ({}, c.scale);
        CHECK (f.editor->getUIScale() == c.scale);
        CHECK (f.editor->scaleRectangle (c.in.getX(), c.in.getY(), c.in.getWidth(), c.in.getHeight()) == c.out);
    }
}

TEST_CASE ("The interface scale stays within 0.6 .. 2.0 whatever is asked", "[editor][scale]")
{
    // Finite values stop at the nearer limit; infinity and NaN fall back to 1.0 instead.
    const struct { float asked, kept; } cases[] = {
        { 5.0f, 2.0f }, { 0.1f, 0.6f }, { -1.0f, 0.6f }, { 1.25f, 1.25f },
        { std::numeric_limits<float>::infinity(), 1.0f }, { std::numeric_limits<float>::quiet_NaN(), 1.0f },
    };

    for (const auto& c : cases)
    {
        INFO ("asked " << c.asked);
        EditorFixture f;
        f.processor->setGuiScale (c.asked);
        CHECK (f.editor->getUIScale() == c.kept);
        // The cast truncates: at 0.6 the height 21.6 becomes 21.
        CHECK (f.lookAndFeel().getAlertWindowButtonHeight() == (int) (36.0f * c.kept));
    }
}

TEST_CASE ("The editor opens at the scale times 1330 x 660, in the theme's background", "[editor][scale]")
{
    // The first element spells out the pair type because the bare braces after it cannot be
    // deduced.
    for (const auto& [scale, size] : { std::pair<float, juce::Point<int>> { 1.0f, { 1330, 660 } },
                                       { 0.8f, { 1064, 528 } }, { 1.5f, { 1995, 990 } } })
    {
        EditorFixture f ({}, scale);
        CHECK (f.editor->getWidth() == size.x);
        CHECK (f.editor->getHeight() == size.y);
    }

    EditorFixture f;
    // Addresses are compared: the editor must use the processor's own object, not an equal copy.
    CHECK (&f.editor->getLookAndFeel() == f.processor->getLookAndFeel());
    CHECK (&f.editor->getSharedUIResources() == &f.processor->getSharedUIResources());
    CHECK (paint (*f.editor).getPixelAt (600, 300) == juce::Colour (0xFF242424));
    CHECK (f.processor->hasEditor());
}
