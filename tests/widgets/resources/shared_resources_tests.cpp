// The embedded fonts answer to the names the code uses, with the embedded faces'
// own glyphs, and the logo is our drawing.

#include "support/GuiFixture.h"
#include "widgets/resources/SharedUIResources.h"
#include "widgets/resources/EmbeddedResources.h"

using namespace guitest;

TEST_CASE ("Embedded faces answer to the names the code asks for", "[widgets][fonts]")
{
    EditorFixture f;
    auto& resources = f.resources();
    REQUIRE (resources.getNumTypefaces() == 8);

    // Nine rows cover eight faces, because plain Arial and the menu font both resolve to Arial
    // Regular. The family and style are what the code asks for; the last column is the name the
    // embedded face gives itself, so "Arial" must lead to a face called "Liberation Sans".
    const struct { juce::Font font; const char* family; const char* style; const char* embeddedFamily; } cases[] = {
        { juce::Font ("Arial", 16.0f, juce::Font::plain),            "Arial",          "Regular",        "Liberation Sans" },
        { juce::Font ("Arial", 16.0f, juce::Font::bold),             "Arial",          "Bold",           "Liberation Sans" },
        { resources.getMenuFont(),                                   "Arial",          "Regular",        "Liberation Sans" },
        { resources.getLabelFont(),                                  "Helvetica Neue", "Roman",          "TeX Gyre Heros" },
        { resources.getLabelFont().boldened(),                       "Helvetica Neue", "Bold",           "TeX Gyre Heros" },
        { resources.getTitleFont(),                                  "Helvetica Neue", "Bold Condensed", "TeX Gyre Heros Cn" },
        { resources.getUltraLightFont(),                             "Helvetica Neue", "UltraLight",     "Lato" },
        { resources.getDisplayFont(),                                "Instruction",    "Regular",        "Roboto Condensed" },
        { resources.getIconFont(),                                   "FontAwesome",    "Regular",        "FontAwesome" },
    };

    for (const auto& c : cases)
    {
        INFO (c.family << " " << c.style);
        const auto embedded = resources.findTypeface (c.family, c.style);
        // Stops the test here on a missing face, since the next line dereferences it.
        REQUIRE (embedded != nullptr);
        CHECK (embedded->getName() == c.embeddedFamily);

        // The font draws with the embedded face: same glyph widths.
        CHECK (c.font.getTypefacePtr() == embedded);
        const juce::String text ("Zorna Sampler 0123");
        // String width scales with font height, so comparing against the face at 16 also requires
        // each font in the table to be 16 high.
        CHECK (c.font.getStringWidthFloat (text) == juce::Font (embedded).withHeight (16.0f).getStringWidthFloat (text));
    }

    // Not the metrics of another sans the machine happens to have.
    const auto arial = juce::Font ("Arial", 16.0f, juce::Font::plain).getStringWidthFloat ("Zorna Sampler");
    // If both names fell back to one system face, the two widths would be equal and the check
    // below would fail.
    const auto dejaVu = juce::Font ("DejaVu Sans", 16.0f, juce::Font::plain).getStringWidthFloat ("Zorna Sampler");
    CHECK (arial != dejaVu);

    // The glyphs the widgets use exist in the icon face.
    for (juce::juce_wchar glyph : { 0xf104, 0xf105, 0xf107, 0xf0c9, 0xf128, 0xf129, 0xf12a, 0xf012 })
    {
        juce::GlyphArrangement arrangement;
        arrangement.addLineOfText (resources.getIconFont(), juce::String::charToString (glyph), 0.0f, 0.0f);
        juce::Path outline;
        // The outline is tested rather than the width, because a glyph can take up space and still
        // draw nothing.
        arrangement.createPath (outline);
        CHECK (! outline.isEmpty());
    }
}

TEST_CASE ("The logo is an opaque white drawing", "[widgets][fonts]")
{
    EditorFixture f;
    const auto* logo = f.resources().getLogo();
    REQUIRE (logo != nullptr);

    // Painting starts from a fully transparent colour, so the pixels below show only what the logo
    // drew. Their coordinates hold for this 64 by 64 size, where x = 32 is the horizontal middle.
    const auto image = paintWith (64, 64, juce::Colour (0x00000000), [&] (juce::Graphics& g)
    {
        logo->drawWithin (g, { 0.0f, 0.0f, 64.0f, 64.0f }, juce::RectanglePlacement::centred, 1.0f);
    });

    CHECK (image.getPixelAt (32, 4) == juce::Colours::white);      // the ring
    CHECK (image.getPixelAt (32, 22) == juce::Colours::white);     // the top bar of the zig-zag
    // The corner lies outside the ring and must stay transparent, so the logo may not bring a
    // background of its own.
    CHECK (image.getPixelAt (1, 1).getAlpha() == 0);
}

TEST_CASE ("The shared set outlives the first of two instances and leaves with the last", "[widgets][fonts]")
{
    TemporaryDataFolder data;
    // The count has to start at zero: a user left over from elsewhere would keep the set alive
    // after both instances here are gone.
    REQUIRE (SharedUIResources::getNumUsers() == 0);

    auto first = std::make_unique<Zorna>();
    auto second = std::make_unique<Zorna>();
    const auto face = first->getSharedUIResources().findTypeface ("Arial", "Regular");
    first.reset();

    // One user remains after the first instance goes, so the name must still resolve to the very
    // same face.
    CHECK (juce::Font ("Arial", 16.0f, juce::Font::plain).getTypefacePtr() == face);
    second.reset();

    CHECK (SharedUIResources::getNumUsers() == 0);
    CHECK (&juce::LookAndFeel::getDefaultLookAndFeel() != nullptr);
    // With the last user gone, the name must no longer lead to the shared set's face.
    CHECK (juce::Font ("Arial", 16.0f, juce::Font::plain).getTypefacePtr() != face);
}
