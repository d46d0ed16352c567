/*
 * Draws an LFO waveform as a stroked line: makeIcon builds the path for the index, and
 * drawComboboxItem strokes it. Index 0 is a real waveform here, the sine, and only indices outside
 * 0 to 4 draw nothing.
 */
#include "widgets/combos/LfoShapeComboBox.h"
#include "widgets/combos/ShapeIcons.h"

LfoShapeComboBox::LfoShapeComboBox (ZornaEditor& owner) : DrawableComboboxComponent (owner) {}

juce::Path LfoShapeComboBox::makeIcon (int index, float w, float h, float H)
{
    juce::Path p;

    // Needs at least one point, since the first is read unchecked.
    auto polyline = [&p] (std::initializer_list<juce::Point<float>> points)
    {
        auto i = points.begin();
        p.startNewSubPath (*i);

        while (++i != points.end())
            p.lineTo (*i);
    };

    switch (index)
    {
        case 0:
            p.startNewSubPath (0.0f, 0.5f * h);

            // One point per pixel, the last one short of w. The 1 - (...) turns the wave upright,
            // as y grows downwards: with H = 20 it starts at 10, peaks at 0 and dips to 20.
            for (int x = 0; (float) x < w; ++x)
                p.lineTo ((float) x, H * (1.0f - (std::sin (juce::MathConstants<float>::twoPi * (float) x / w) * 0.5f + 0.5f)));
            break;

        case 1:  polyline ({ { 0.0f, 0.5f * h }, { 0.25f * w, 0.0f }, { 0.75f * w, h }, { w, 0.5f * h } }); break;
        case 2:  polyline ({ { 0.0f, h }, { 0.5f * w, 0.0f }, { 0.5f * w, h }, { w, 0.0f }, { w, h } }); break;
        case 3:  polyline ({ { 0.0f, 0.5f * h }, { 0.0f, 0.0f }, { 0.5f * w, 0.0f }, { 0.5f * w, h }, { w, h }, { w, 0.5f * h } }); break;

        case 4:
        {
            static constexpr float steps[] = { 0.19f, 0.77f, 0.25f, 0.60f, 0.05f, 0.89f, 0.35f, 0.91f, 0.68f, 0.10f, 0.35f, 0.46f };
            p.startNewSubPath (0.0f, 0.54f * H);

            // Twelve points at thirteenths of the width: for w = 65 they lie at 5, 10 and so on to
            // 60.
            for (int i = 1; i <= 12; ++i)
                p.lineTo ((float) i * w / 13.0f, H * steps[i - 1]);
            break;
        }

        default:
            break;
    }

    return p;
}

void LfoShapeComboBox::drawComboboxItem (juce::Graphics& g, int index, juce::Rectangle<int> area)
{
    const float w = (float) area.getWidth(), h = (float) area.getHeight();
    const auto icon = makeIcon (index, w, h, (float) getHeight());

    if (! icon.isEmpty())
        shapeicons::strokeIcon (g, *this, icon, w, h,
                                index == 4 ? juce::PathStrokeType::mitered : juce::PathStrokeType::curved);
}
