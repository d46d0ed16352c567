/*
 * Both factories return empty results: a null drawable and no typefaces.
 */
#include "widgets/EmbeddedResources.h"

std::unique_ptr<juce::Drawable> widgetkit::createLogoDrawable()
{
    return {};
}

std::vector<juce::Typeface::Ptr> widgetkit::createEmbeddedTypefaces()
{
    return {};
}
