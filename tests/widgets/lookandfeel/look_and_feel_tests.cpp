// The look-and-feel's drawing of JUCE's controls: theme colours at the geometry
// given for each override, checked on sampled pixels.

#include "support/GuiFixture.h"
#include "widgets/lookandfeel/ThemeColours.h"
#include "widgets/resources/SharedUIResources.h"

using namespace guitest;

namespace
{
    // Fully transparent, so whatever an override paints differs from the untouched canvas, and
    // inkBounds can find it.
    const juce::Colour clearColour (0x00000000);
}

TEST_CASE ("Font heights and alert button heights follow the interface scale", "[widgets][lookandfeel]")
{
    // The button heights fit 36 x scale cut to a whole number: 0.6 gives 21.6, so 21. The font
    // heights fit 4 + 16.8 x scale: 0.6 gives 14.08, 1.0 gives 20.8 and 2.0 gives 37.6, so text
    // shrinks less than the buttons do.
    const struct { float scale; int buttonHeight; float menuFont; } cases[] = {
        { 0.6f, 21, 14.08f },
        { 1.0f, 36, 20.8f },
        { 2.0f, 72, 37.6f },
    };

    for (const auto& c : cases)
    {
        INFO ("scale " << c.scale);
        EditorFixture f ({}, c.scale);
        auto& lf = f.lookAndFeel();

        CHECK (lf.getAlertWindowButtonHeight() == c.buttonHeight);
        CHECK (lf.getPopupMenuFont().getHeight() == Approx (c.menuFont).epsilon (1e-6));
        CHECK (lf.getAlertWindowMessageFont().getHeight() == Approx (c.menuFont).epsilon (1e-6));
        // The title is a tenth taller than the message: 20.8 becomes 22.88 at scale 1.0.
        CHECK (lf.getAlertWindowTitleFont().getHeight() == Approx (c.menuFont * 1.1f).epsilon (1e-5));
        CHECK (lf.getAlertWindowTitleFont().isBold());
        // The menu bar is the exception in this loop: 30 at each of the three scales.
        CHECK (lf.getDefaultMenuBarHeight() == 30);
    }

    EditorFixture f;
    CHECK (f.lookAndFeel().getAlertWindowFont().getHeight() == Approx (18.2f).epsilon (1e-6));
    CHECK (f.lookAndFeel().getPopupMenuFont().getTypefaceName() == "Arial");
    CHECK (f.lookAndFeel().getAlertWindowMessageFont().getTypefaceStyle() == "Roman");
}

TEST_CASE ("Pop-up menus: background, highlighted gradient, text colours, separators", "[widgets][lookandfeel]")
{
    EditorFixture f;
    auto& lf = f.lookAndFeel();

    SECTION ("the background is the theme's menu colour, without a border")
    {
        const auto image = paintWith (60, 40, clearColour, [&] (juce::Graphics& g) { lf.drawPopupMenuBackground (g, 60, 40); });
        // With tolerance 0 all 2400 pixels must match, so even a border one pixel wide would fail
        // the count.
        CHECK (countPixels (image, image.getBounds(), juce::Colour (0xFF202020), 0) == 60 * 40);
    }

    SECTION ("a highlighted item: gradient top to bottom, text in the highlighted colour even when a colour is passed")
    {
        const juce::Colour red (0xFFFF0000);
        const auto image = paintWith (200, 30, clearColour, [&] (juce::Graphics& g)
        {
            // After the area the flags are, in order: separator, active, highlighted, ticked and
            // has a sub-menu. The last argument is the caller's text colour, passed by pointer so
            // that null can mean "none given".
            lf.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, true, false, false, "WWWW", {}, nullptr, &red);
        });

        // x = 190 lies to the right of the text, so these two samples see the gradient alone. They
        // sit 2 pixels inside the top and bottom edges, where the gradient has already moved a
        // little from its end colours; the tolerance of 10 allows for that.
        CHECK (isNear (image.getPixelAt (190, 2), juce::Colour (0xFF79A6E6), 10));
        CHECK (isNear (image.getPixelAt (190, 27), juce::Colour (0xFF476BD2), 10));
        // The wide tolerance of 60 also catches softened glyph edges, so no trace of the passed
        // red may remain.
        CHECK (countPixels (image, image.getBounds(), red, 60) == 0);
        CHECK (countPixels (image, { 30, 0, 100, 30 }, juce::Colour (0xFFFAFAFA), 8) > 20);
    }

    SECTION ("a plain item takes the passed text colour; an inactive one is faded")
    {
        const juce::Colour red (0xFFFF0000);
        const auto active = paintWith (200, 30, juce::Colour (0xFF202020), [&] (juce::Graphics& g)
        {
            lf.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, false, false, false, "WWWW", {}, nullptr, &red);
        });
        CHECK (countPixels (active, active.getBounds(), red, 8) > 20);

        // The same call with the active flag off. No pixel may keep the full red, yet some ink
        // must differ from the ground: the text is faded, not left out.
        const auto inactive = paintWith (200, 30, juce::Colour (0xFF202020), [&] (juce::Graphics& g)
        {
            lf.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, false, false, false, false, "WWWW", {}, nullptr, &red);
        });
        CHECK (countPixels (inactive, inactive.getBounds(), red, 8) == 0);
        CHECK (! inkBounds (inactive, juce::Colour (0xFF202020), 10).isEmpty());
    }

    SECTION ("a ticked item draws the tick in the icon area; a sub-menu its arrow at the right")
    {
        const auto image = paintWith (200, 30, juce::Colour (0xFF202020), [&] (juce::Graphics& g)
        {
            // Empty texts leave the tick and the arrow as the only ink, and the null colour makes
            // them take the theme's own text colour.
            lf.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, false, true, true, {}, {}, nullptr, nullptr);
        });

        // Icon area: min (198, 28 x 5 / 4) = 35 pixels from x = 1, less 1 on every side.
        CHECK (countPixels (image, { 2, 2, 33, 26 }, juce::Colour (0xFFFAFAFA), 40) > 10);
        CHECK (countPixels (image, { 160, 0, 40, 30 }, juce::Colour (0xFFFAFAFA), 40) > 5);
    }

    SECTION ("a separator is two rows: dark, then light")
    {
        // A mid-grey ground, because both rows are translucent: the black one must darken it and
        // the white one must lighten it to be told apart from it.
        const auto image = paintWith (100, 10, juce::Colour (0xFF808080), [&] (juce::Graphics& g)
        {
            lf.drawPopupMenuItem (g, { 0, 0, 100, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        });

        // r = (5, 0, 90, 10); 4 rows dropped: the dark row at y = 4, the light one at y = 5.
        CHECK (image.getPixelAt (50, 4) == juce::Colour (0xFF808080).overlaidWith (juce::Colour (0x33000000)));
        CHECK (image.getPixelAt (50, 5) == juce::Colour (0xFF808080).overlaidWith (juce::Colour (0x66FFFFFF)));
        // x = 2 lies left of the 5 pixel inset and row 3 lies above the dark row, so both must
        // still show the bare ground.
        CHECK (image.getPixelAt (2, 4) == juce::Colour (0xFF808080));
        CHECK (image.getPixelAt (50, 3) == juce::Colour (0xFF808080));
    }
}

TEST_CASE ("Combo boxes: white box, light outline, two grey arrows, the same with and without focus", "[widgets][lookandfeel]")
{
    EditorFixture f;
    juce::ComboBox box;
    box.setLookAndFeel (&f.lookAndFeel());
    box.setBounds (0, 0, 120, 20);

    const auto image = paintWith (120, 20, clearColour, [&] (juce::Graphics& g)
    {
        // The button area passed is x = 100 to 120, so its middle is x = 110, the column in which
        // the arrows and the gap between them are sampled.
        f.lookAndFeel().drawComboBox (g, 120, 20, false, 100, 0, 20, 20, box);
    });

    CHECK (image.getPixelAt (0, 10) == juce::Colour (0xFFD3D3D3));
    CHECK (image.getPixelAt (50, 10) == juce::Colour (0xFFFFFFFF));
    CHECK (isNear (image.getPixelAt (110, 8), juce::Colour (0xFF555555), 4));     // upper arrow
    CHECK (isNear (image.getPixelAt (110, 12), juce::Colour (0xFF555555), 4));    // lower arrow
    CHECK (image.getPixelAt (110, 10) == juce::Colour (0xFFFFFFFF));              // the gap between

    box.setEnabled (false);
    const auto disabled = paintWith (120, 20, clearColour, [&] (juce::Graphics& g)
    {
        // The box is now disabled and its button is passed as pressed. The arrow keeps 0.3 of its
        // alpha: 0x55 (85) over white comes to about 255 - 0.3 x 170 = 204 per channel.
        f.lookAndFeel().drawComboBox (g, 120, 20, true, 100, 0, 20, 20, box);
    });
    CHECK (isNear (disabled.getPixelAt (110, 8), juce::Colours::white.overlaidWith (juce::Colour (0xFF555555).withMultipliedAlpha (0.3f)), 4));
    box.setLookAndFeel (nullptr);

    juce::Label label;
    f.lookAndFeel().positionComboBoxText (box, label);
    // The bounds fit a one pixel margin and a width of 120 - 20 + 3 = 103, which leaves the arrow
    // area at the right free of text.
    CHECK (label.getBounds() == juce::Rectangle<int> (1, 1, 103, 18));
    CHECK (label.getFont().getHeight() == Approx (14.0f));
}

TEST_CASE ("Linear sliders: bar in the thumb colour with its outline, a track with a glass thumb", "[widgets][lookandfeel]")
{
    EditorFixture f;
    auto& lf = f.lookAndFeel();
    juce::Slider slider (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lf);
    slider.setBounds (0, 0, 100, 20);
    slider.setRange (0.0, 1.0);
    // Half of the range 0 to 1 on a slider 100 pixels wide puts the bar's end at x = 50. The
    // samples at 25 and 75 therefore lie inside and outside the filled part.
    slider.setValue (0.5);

    const auto bar = paint (slider);
    // The bar is drawn a little less saturated than the theme's thumb colour, so the expected
    // colour has to go through the same factor.
    const auto thumb = lf.findColour (juce::Slider::thumbColourId).withMultipliedSaturation (0.9f);
    CHECK (isNear (bar.getPixelAt (25, 10), thumb, 3));
    CHECK (! isNear (bar.getPixelAt (75, 10), thumb, 30));

    // The bar's outline in the theme's slider outline colour, along its end.
    slider.setColour (themecolours::sliderOutline, juce::Colours::red);
    const auto outlined = paint (slider);
    // Counts pixels that lean to red in the 8 columns around the bar's end at 50. The line is
    // softened by anti-aliasing, so the test asks for little green and much red instead of the
    // exact colour; rows 0, 1, 18 and 19 are left out to keep the top and bottom edges from
    // counting.
    int reddish = 0;

    for (int y = 2; y < 18; ++y)
        for (int x = 46; x < 54; ++x)
            if (outlined.getPixelAt (x, y).getGreen() < 200 && outlined.getPixelAt (x, y).getRed() > 150)
                ++reddish;

    CHECK (reddish > 5);

    // The same slider and value in another style: only the drawing changes, so the thumb belongs
    // at x = 50 again.
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    const auto track = paint (slider);
    CHECK (! inkBounds (track, clearColour, 24).isEmpty());
    CHECK (countPixels (track, { 40, 0, 20, 20 }, thumb, 80) > 10);    // the glass sphere at 50
    slider.setLookAndFeel (nullptr);
}

TEST_CASE ("Corner resizer and layout bar use the theme's divider and background colours", "[widgets][lookandfeel]")
{
    EditorFixture f;
    auto& lf = f.lookAndFeel();

    const auto corner = paintWith (20, 20, clearColour, [&] (juce::Graphics& g) { lf.drawCornerResizer (g, 20, 20, true, true); });
    // Walks the diagonal as (x, 19 - x), from (0, 19) to (19, 0). Colour and coverage are judged
    // apart: alpha is forced to 255 for the colour comparison, since anti-aliasing varies it, and
    // must then exceed 100 by itself. 18 of 20 allows for the two ends.
    int onLine = 0;

    for (int x = 0; x < 20; ++x)
        if (isNear (corner.getPixelAt (x, 19 - x).withAlpha ((juce::uint8) 255), juce::Colour (0xFF999999), 2)
             && corner.getPixelAt (x, 19 - x).getAlpha() > 100)
            ++onLine;

    CHECK (onLine >= 18);   // the diagonal from the bottom left to the top right
    CHECK (corner.getPixelAt (2, 2) == clearColour);

    // The three flags are vertical bar, mouse over and dragging; the second call below differs in
    // mouse over alone.
    const auto bar = paintWith (6, 40, clearColour, [&] (juce::Graphics& g) { lf.drawStretchableLayoutResizerBar (g, 6, 40, true, false, false); });
    CHECK (bar.getPixelAt (3, 20) == juce::Colour (0xFF242424));

    const auto hovered = paintWith (6, 40, clearColour, [&] (juce::Graphics& g) { lf.drawStretchableLayoutResizerBar (g, 6, 40, true, true, false); });
    CHECK (hovered.getPixelAt (3, 20) == juce::Colour (0xFF242424).contrasting (0.5f));
}

TEST_CASE ("Table headers: grey band with dark bottom row and column edges, arrows on sorted columns", "[widgets][lookandfeel]")
{
    EditorFixture f;
    auto& lf = f.lookAndFeel();
    juce::TableHeaderComponent header;
    // Widths of 40 and 80 put the columns at x = 0 to 39 and 40 to 119, so their edge pixels are
    // 39 and 119. x = 80 and x = 100 fall inside the second column and must show the plain band.
    header.addColumn ("Id", 1, 40);
    header.addColumn ("Zone", 2, 80);
    header.setBounds (0, 0, 200, 24);

    const auto background = paintWith (200, 24, clearColour, [&] (juce::Graphics& g) { lf.drawTableHeaderBackground (g, header); });
    CHECK (isNear (background.getPixelAt (100, 5), juce::Colour (0x99C0C0C0)));
    CHECK (isNear (background.getPixelAt (100, 23), juce::Colour (0x7F000000)));
    // The edge is translucent and lies on the band, which is itself translucent, so the expected
    // colour is the two combined and the comparison needs some tolerance.
    const auto edge = juce::Colour (0x99C0C0C0).overlaidWith (juce::Colour (0x7F000000));
    CHECK (isNear (background.getPixelAt (39, 5), edge, 3));
    CHECK (isNear (background.getPixelAt (119, 5), edge, 3));
    CHECK (isNear (background.getPixelAt (80, 5), juce::Colour (0x99C0C0C0)));

    // Draws the "Zone" heading alone at a chosen width. The flags decide the arrow: a sort
    // direction asks for one, 0 for none.
    auto column = [&] (int width, int flags)
    {
        return paintWith (width, 24, clearColour, [&] (juce::Graphics& g)
        {
            lf.drawTableHeaderColumn (g, header, "Zone", 2, width, 24, false, false, flags);
        });
    };

    // The arrow sits in the 12 pixels at the right of the text area (reduced by 2).
    CHECK (countPixels (column (100, juce::TableHeaderComponent::sortedForwards), { 86, 0, 10, 24 }, juce::Colour (0x99000000), 10) > 5);
    CHECK (countPixels (column (100, juce::TableHeaderComponent::sortedBackwards), { 86, 0, 10, 24 }, juce::Colour (0x99000000), 10) > 5);
    // Without a sort flag the ink ends with the short text, which shows that the pixels counted at
    // 86 to 95 above belong to the arrow.
    CHECK (inkBounds (column (100, 0), clearColour, 10).getRight() < 60);
    CHECK (inkBounds (column (8, 0), clearColour, 10).isEmpty());   // narrower than 9: no text area
}

TEST_CASE ("File browser rows show size and date only for files in rows wider than 450", "[widgets][lookandfeel]")
{
    EditorFixture f;
    auto& lf = f.lookAndFeel();
    // The thread is not started and the list gets no folder: both exist because a file list
    // component needs them, and the row override takes that component as an argument.
    juce::TimeSliceThread thread ("file list");
    juce::DirectoryContentsList contents (nullptr, thread);
    juce::FileListComponent files (contents);
    files.setLookAndFeel (&lf);

    // Paints one row on white with the same name, size and date each time, so width and the
    // directory flag are the only things that vary.
    auto row = [&] (int width, bool isDirectory)
    {
        return paintWith (width, 20, juce::Colours::white, [&] (juce::Graphics& g)
        {
            lf.drawFileBrowserRow (g, width, 20, juce::File(), "name.wav", nullptr, "123 KB", "1 Jan 2020",
                                   isDirectory, false, 0, files);
        });
    };

    const juce::Colour darkGrey (0xFF555555);
    // The areas counted start at 0.7 of the width: 451 gives 315.7, so 316, and 600 gives 420. The
    // name stays to the left of them. 451 and 450 lie on either side of the limit, and the 600
    // wide row is a folder.
    CHECK (countPixels (row (451, false), { 316, 0, 135, 20 }, darkGrey, 40) > 0);
    CHECK (countPixels (row (450, false), { 316, 0, 134, 20 }, darkGrey, 40) == 0);
    CHECK (countPixels (row (600, true),  { 420, 0, 180, 20 }, darkGrey, 40) == 0);
    files.setLookAndFeel (nullptr);
}

TEST_CASE ("File browser layout: go-up button at the left, the name box only when saving", "[widgets][lookandfeel]")
{
    EditorFixture f;
    const auto folder = f.data.getDataFolder();

    // One round per mode. The layout differs only at the bottom, where saving needs room for the
    // name box.
    for (const int flags : { juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles })
    {
        const bool saving = (flags & juce::FileBrowserComponent::saveMode) != 0;
        INFO ((saving ? "save mode" : "open mode"));

        juce::FileBrowserComponent browser (flags, folder, nullptr, nullptr);
        browser.setLookAndFeel (&f.lookAndFeel());
        browser.setSize (600, 400);
        browser.resized();

        auto lists = findChildren<juce::FileListComponent> (browser);
        auto boxes = findChildren<juce::ComboBox> (browser);
        auto editors = findChildren<juce::TextEditor> (browser);
        REQUIRE (lists.size() == 1);
        REQUIRE (! boxes.isEmpty());

        // 584 is 600 less 8 at each side. The list starts at y = 30 in both modes; it ends at 400
        // when opening and at 370 when saving, which leaves the last 30 pixels to the name box.
        CHECK (lists[0]->getBounds() == juce::Rectangle<int> (8, 30, 584, saving ? 340 : 370));
        CHECK (boxes[0]->getBounds() == juce::Rectangle<int> (64, 4, 528, 22));

        // Text editors can also sit deeper in the tree, so the name box is picked as the one that
        // is a direct child of the browser. It exists in open mode too, but hidden.
        juce::TextEditor* nameBox = nullptr;

        for (auto* e : editors)
            if (e->getParentComponent() == &browser)
                nameBox = e;

        REQUIRE (nameBox != nullptr);
        CHECK (nameBox->isVisible() == saving);

        if (saving)
            CHECK (nameBox->getBounds() == juce::Rectangle<int> (58, 374, 534, 22));

        // The only direct child that is a button is the go-up button: it spans x = 8 to 58, which
        // leaves 6 pixels before the path box at 64.
        for (auto* child : browser.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child))
                CHECK (button->getBounds() == juce::Rectangle<int> (8, 4, 50, 22));

            if (auto* label = dynamic_cast<juce::Label*> (child))
                CHECK (label->findColour (juce::Label::textColourId) == juce::Colours::white);
        }

        browser.setLookAndFeel (nullptr);
    }
}
