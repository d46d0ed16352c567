/*
 * Declares five stereo outputs, decides which bus layouts a host may choose, and creates the
 * processor for the plug-in wrapper.
 */
#include "engine/Zorna.h"

juce::AudioProcessor::BusesProperties Zorna::makeBusesProperties()
{
    const auto stereo = juce::AudioChannelSet::stereo();
    return BusesProperties()
        .withOutput ("Main", stereo, true)
        .withOutput ("Out A", stereo, true)
        .withOutput ("Out B", stereo, true)
        .withOutput ("Out C", stereo, true)
        .withOutput ("Out D", stereo, true);
}

Zorna::Zorna() : juce::AudioProcessor (makeBusesProperties()) {}
Zorna::~Zorna() = default;

bool Zorna::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (! layout.inputBuses.isEmpty())
        for (auto& set : layout.inputBuses)
            if (! set.isDisabled())
                return false;

    // A disabled main output has size 0, so it fails here too.
    if (layout.outputBuses.isEmpty() || layout.outputBuses.getReference (0).size() != 2)
        return false;

    for (int i = 1; i < layout.outputBuses.size(); ++i)
    {
        const auto& set = layout.outputBuses.getReference (i);
        // Outputs after the first may be off, but a mono one rejects the whole layout.
        if (! set.isDisabled() && set.size() != 2)
            return false;
    }
    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller owns the returned processor.
    return new Zorna();
}
