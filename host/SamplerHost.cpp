#include "host/SamplerHost.h"

void SamplerHost::releaseHostedPlugins()
{
    for (auto* slot : { &instrumentSlot, &effectSlot })
    {
        const juce::ScopedLock sl (slot->lock);

        if (slot->instance != nullptr && slot->prepared)
            slot->instance->releaseResources();

        slot->prepared = false;
    }
}
