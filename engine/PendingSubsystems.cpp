/*
 * Releases the plug-ins held in both slots and supplies an empty logo and typeface list.
 */
#include "engine/PendingSubsystems.h"

void SamplerHost::releaseHostedPlugins()
{
    for (auto* slot : { &instrumentSlot, &effectSlot })
    {
        const juce::ScopedLock sl (slot->lock);

        if (slot->instance != nullptr && slot->prepared)
            slot->instance->releaseResources();

        // Cleared under the lock, so a repeated call skips releaseResources.
        slot->prepared = false;
    }
}

std::unique_ptr<juce::Drawable> widgetkit::createLogoDrawable()
{
    return {};
}

std::vector<juce::Typeface::Ptr> widgetkit::createEmbeddedTypefaces()
{
    return {};
}
