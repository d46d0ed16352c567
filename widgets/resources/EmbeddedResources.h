#pragma once

/*  The data compiled into the plug-in: the logo drawing and the interface fonts.

    The fonts are free faces from Debian's font packages, each registered under the
    family and style names the drawing code asks for, so that code can say
    juce::Font ("Arial", 16.0f, juce::Font::plain) and get the embedded face:

      "Arial" Regular / Bold            Liberation Sans (metric-compatible)
      "Helvetica Neue" Roman / Bold     TeX Gyre Heros
      "Helvetica Neue" Bold Condensed   TeX Gyre Heros Condensed Bold
      "Helvetica Neue" UltraLight       Lato Thin
      "Instruction" Regular             Roboto Condensed Bold
      "FontAwesome" Regular             FontAwesome 4.7
*/

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

namespace widgetkit
{
    /** The family and style names the code uses. */
    namespace fontnames
    {
        inline constexpr const char* arial         = "Arial";
        inline constexpr const char* helveticaNeue = "Helvetica Neue";
        inline constexpr const char* instruction   = "Instruction";
        inline constexpr const char* fontAwesome   = "FontAwesome";

        inline constexpr const char* regular        = "Regular";
        inline constexpr const char* bold           = "Bold";
        inline constexpr const char* roman          = "Roman";
        inline constexpr const char* boldCondensed  = "Bold Condensed";
        inline constexpr const char* ultraLight     = "UltraLight";
    }

    /** One embedded face and the names it answers to. */
    struct EmbeddedTypeface
    {
        juce::String family, style;
        juce::Typeface::Ptr typeface;
    };

    /** A new drawing of the logo (opaque white on transparent). */
    std::unique_ptr<juce::Drawable> createLogoDrawable();

    /** Every embedded face, loaded from the compiled-in font data. */
    std::vector<EmbeddedTypeface> createEmbeddedTypefaces();
}
