#pragma once

/*  The logo drawing and the embedded fonts shared by every instance. */

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

namespace widgetkit
{
    /** The embedded logo; none until the widget kit supplies its drawing. */
    std::unique_ptr<juce::Drawable> createLogoDrawable();

    /** The embedded typefaces; none until the widget kit supplies its fonts. */
    std::vector<juce::Typeface::Ptr> createEmbeddedTypefaces();
}
