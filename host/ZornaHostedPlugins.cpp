// The processor's entry points into its plug-in host.

#include "processor/Zorna.h"
#include "host/ZornaHostPluginWindow.h"

namespace
{
    // A window that exists but is hidden counts as not showing, and so does a slot without a
    // plug-in.
    bool isWindowShowing (const SamplerHost::HostedPluginSlot& slot)
    {
        return slot.instance != nullptr && slot.window != nullptr && slot.window->isVisible();
    }
}

// Both public loaders end here and differ only in the flag, which picks the slot, the recent list
// and the editor to open. The file joins the recent list only once the load has reported an empty
// error.
void Zorna::loadHostedPluginInto (bool instrument, const juce::File& file, std::function<void (const juce::String&)> onDone)
{
    auto& slot = instrument ? samplerHost.instrumentSlot : samplerHost.effectSlot;

    // The lambda holds its own copy of the file and takes over onDone, so neither depends on the
    // caller's arguments if it runs after this call has returned.
    samplerHost.loadHostedPluginChecked (slot, file, [this, instrument, file, done = std::move (onDone)] (const juce::String& error)
    {
        // Refusals are told; a check the user cancelled, or one ended with the editor, is not.
        if (error == getEndedWorkText() || error == pluginscan::Result { pluginscan::Outcome::cancelled, 0 }.describe (0))
        {
        }
        else if (error.isNotEmpty())
        {
            showOkAlert ("Varnex Zorna - Error", error);
        }
        else if (instrument)
        {
            addRecentInstrument (file);
            samplerHost.openInstrumentEditor();
        }
        else
        {
            addRecentEffect (file);
            samplerHost.openEffectEditor();
        }

        // The caller hears of each outcome, the two silent ones included, with the error text
        // unchanged; an empty text means the plug-in is loaded.
        if (done)
            done (error);
    });
}

void Zorna::loadHostedInstrument (const juce::File& file, std::function<void (const juce::String& error)> onDone)
{
    loadHostedPluginInto (true, file, std::move (onDone));
}

void Zorna::loadHostedEffect (const juce::File& file, std::function<void (const juce::String& error)> onDone)
{
    loadHostedPluginInto (false, file, std::move (onDone));
}

juce::String Zorna::getHostedInstrumentProgramName()
{
    auto& slot = samplerHost.instrumentSlot;
    // The lock spans the null check and both calls, so code that swaps the instance under the same
    // lock cannot do so in between.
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
