// The processor's entry points into its plug-in host.

#include "processor/Zorna.h"
#include "host/ZornaHostPluginWindow.h"

namespace
{
    bool isWindowShowing (const SamplerHost::HostedPluginSlot& slot)
    {
        return slot.instance != nullptr && slot.window != nullptr && slot.window->isVisible();
    }
}

juce::String Zorna::loadHostedInstrument (const juce::File& file)
{
    juce::String error;
    samplerHost.loadHostedPlugin (samplerHost.instrumentSlot, error, file);

    if (error.isNotEmpty())
    {
        showOkAlert ("Varnex Zorna - Error", error);
        return error;
    }

    addRecentInstrument (file);
    samplerHost.openInstrumentEditor();
    return error;
}

juce::String Zorna::loadHostedEffect (const juce::File& file)
{
    juce::String error;
    samplerHost.loadHostedPlugin (samplerHost.effectSlot, error, file);

    if (error.isNotEmpty())
    {
        showOkAlert ("Varnex Zorna - Error", error);
        return error;
    }

    addRecentEffect (file);
    samplerHost.openEffectEditor();
    return error;
}

juce::String Zorna::getHostedInstrumentProgramName()
{
    auto& slot = samplerHost.instrumentSlot;
    const juce::ScopedLock sl (slot.lock);

    if (slot.instance == nullptr)
        return {};

    return slot.instance->getProgramName (slot.instance->getCurrentProgram());
}

bool Zorna::isHostedInstrumentEditorVisible() const
{
    return isWindowShowing (samplerHost.instrumentSlot);
}

bool Zorna::isHostedEffectEditorVisible() const
{
    return isWindowShowing (samplerHost.effectSlot);
}
