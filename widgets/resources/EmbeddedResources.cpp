/*
 * Turns byte arrays compiled into the binary into a logo drawing and a list of typefaces. One
 * table ties each font's bytes to a family and style, and its order carries through to the
 * returned list, where SharedUIResources::findTypeface searches it. Nothing is cached here: each
 * call decodes again, and the caller owns the result.
 */
#include "widgets/resources/EmbeddedResources.h"
#include "ZornaResources.h"

namespace widgetkit
{
    namespace
    {
        struct EmbeddedFontData
        {
            const char* family;
            const char* style;
            const char* data;
            // Length in bytes; the font data is binary, so its end can't be found from a
            // terminator.
            int size;
        };

        // The role files are named in resources/CMakeLists.txt.
        const EmbeddedFontData embeddedFonts[] = {
            { fontnames::arial,         fontnames::regular,       zornaresources::arial_regular_ttf,            zornaresources::arial_regular_ttfSize },
            { fontnames::arial,         fontnames::bold,          zornaresources::arial_bold_ttf,               zornaresources::arial_bold_ttfSize },
            { fontnames::helveticaNeue, fontnames::roman,         zornaresources::helvetica_roman_otf,          zornaresources::helvetica_roman_otfSize },
            { fontnames::helveticaNeue, fontnames::bold,          zornaresources::helvetica_bold_otf,           zornaresources::helvetica_bold_otfSize },
            { fontnames::helveticaNeue, fontnames::boldCondensed, zornaresources::helvetica_bold_condensed_otf, zornaresources::helvetica_bold_condensed_otfSize },
            { fontnames::helveticaNeue, fontnames::ultraLight,    zornaresources::helvetica_ultralight_ttf,     zornaresources::helvetica_ultralight_ttfSize },
            { fontnames::instruction,   fontnames::regular,       zornaresources::instruction_ttf,              zornaresources::instruction_ttfSize },
            { fontnames::fontAwesome,   fontnames::regular,       zornaresources::fontawesome_otf,              zornaresources::fontawesome_otfSize },
        };
    }

    // Null if the data can't be parsed as an image or SVG.
    std::unique_ptr<juce::Drawable> createLogoDrawable()
    {
        return juce::Drawable::createFromImageData (zornaresources::logo_svg, (size_t) zornaresources::logo_svgSize);
    }

    std::vector<EmbeddedTypeface> createEmbeddedTypefaces()
    {
        std::vector<EmbeddedTypeface> faces;

        // A face that fails to load is skipped, so the list can be shorter than the table. Order
        // matters: findTypeface falls back to a family's first face, so "Helvetica Neue" Italic
        // gets Roman.
        for (const auto& font : embeddedFonts)
            if (auto face = juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size))
                faces.push_back ({ font.family, font.style, face });

        return faces;
    }
}
