// The filter-type and LFO-waveform boxes: each entry's drawing.

#include "support/GuiFixture.h"
#include "widgets/combos/FilterShapeComboBox.h"
#include "widgets/combos/LfoShapeComboBox.h"
#include "widgets/lookandfeel/ThemeColours.h"

using namespace guitest;

namespace
{
    // The picture covers the whole box, arrows included, so the callers pass the item area when
    // they compare two entries. Selecting leaves the box on this index until the next call.
    juce::Image drawItem (DrawableComboboxComponent& box, int index)
    {
        box.setSelectedIndex (index);
        return paint (box);
    }

    // Both pictures must cover the area, which is in their own pixel coordinates with right and
    // bottom excluded. A difference within isNear's tolerance of 8 does not count.
    int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! isNear (a.getPixelAt (x, y), b.getPixelAt (x, y), 8))
                    ++n;

        return n;
    }
}

TEST_CASE ("The filter box draws OFF without an icon, a distinct icon per type, and band-passes differ only by their digit", "[widgets][combos]")
{
    EditorFixture f;
    FilterShapeComboBox box (*f.editor);
    f.editor->addAndMakeVisible (box);
    box.setSize (160, 40);
    const auto item = box.getItemArea();
    const auto text = f.lookAndFeel().findColour (themecolours::textButtonText);

    // Index -1 selects no entry, so this picture is the baseline that each entry is compared with.
    const auto none = drawItem (box, -1);
    const auto off = drawItem (box, 0);
    CHECK (differingPixels (none, off, item) > 30);
    // Entry 0 has an empty path, so the text-coloured pixels counted next must come from something
    // other than an icon.
    CHECK (FilterShapeComboBox::makeIcon (0, 100, 40).isEmpty());
    CHECK (countPixels (off, item, text, 40) > 20);

    // Every type draws something of its own.
    std::vector<juce::Image> images;

    for (int i = 1; i <= 6; ++i)
    {
        // Type i lands at images[i - 1], so types 3 and 4 are images[2] and images[3] below.
        images.push_back (drawItem (box, i));
        CHECK (differingPixels (none, images.back(), item) > 30);
    }

    for (size_t i = 0; i < images.size(); ++i)
        for (size_t j = i + 1; j < images.size(); ++j)
            CHECK (differingPixels (images[i], images[j], item) > 0);

    // 3 and 4: the same path, only the digit at the bottom centre differs.
    CHECK (FilterShapeComboBox::makeIcon (3, 100, 40) == FilterShapeComboBox::makeIcon (4, 100, 40));
    const auto digitArea = juce::Rectangle<int> (item.getCentreX() - 12, item.getBottom() - 24, 24, 24);
    // Equal counts mean that no pixel outside the digit square differs. The pairwise loop has
    // already shown the count to be above 0, so this cannot pass as 0 == 0.
    CHECK (differingPixels (images[2], images[3], item) == differingPixels (images[2], images[3], digitArea));

    // The icon sits in the middle 65 % of the entry box; an unknown type draws nothing.
    const auto bounds = FilterShapeComboBox::makeIcon (1, 100, 40).getBounds().transformedBy (juce::AffineTransform::scale (0.65f).translated (17.5f, 7.0f));
    // The path spans the full width of 100: 0 * 0.65 + 17.5 = 17.5 on the left and 100 * 0.65 +
    // 17.5 = 82.5 on the right.
    CHECK (bounds.getX() == Approx (17.5f));
    CHECK (bounds.getRight() == Approx (82.5f));
    CHECK (differingPixels (none, drawItem (box, 7), item) == 0);
    f.editor->removeChildComponent (&box);
}

TEST_CASE ("The LFO box draws five waveforms, the sine and random steps follow the box's own height", "[widgets][combos]")
{
    EditorFixture f;
    LfoShapeComboBox box (*f.editor);
    f.editor->addAndMakeVisible (box);
    box.setSize (160, 40);
    const auto item = box.getItemArea();
    const auto none = drawItem (box, -1);

    for (int i = 0; i <= 4; ++i)
    {
        INFO ("shape " << i);
        CHECK (differingPixels (none, drawItem (box, i), item) > 30);
    }

    CHECK (LfoShapeComboBox::makeIcon (5, 100, 40, 40).isEmpty());

    // Sine: from the middle, at a quarter of the width the top of the box's height.
    const auto sine = LfoShapeComboBox::makeIcon (0, 100, 30, 40);
    // The path reaches down to 40, the last argument, although the entry height passed is 30.
    CHECK (sine.getBounds().getY() == Approx (0.0f).margin (0.01));
    CHECK (sine.getBounds().getBottom() == Approx (40.0f).margin (0.01));

    const auto steps = LfoShapeComboBox::makeIcon (4, 130, 30, 50);
    // The width of 130 gives a right edge of 120. The vertical range follows the box height of 50,
    // not the 30: from 2.5 to 45.5.
    CHECK (steps.getBounds().getRight() == Approx (120.0f));
    CHECK (steps.getBounds().getY() == Approx (0.05f * 50.0f));
    CHECK (steps.getBounds().getBottom() == Approx (0.91f * 50.0f));
    f.editor->removeChildComponent (&box);
}
