// Kept in its own file: the VST2 interface headers declare global names.
#include "FormatRequests.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

namespace testhost
{

namespace
{
    void describeArrangement (VstSpeakerArrangement& arrangement, int numChannels)
    {
        arrangement = {};
        arrangement.numChannels = numChannels;

        switch (numChannels)
        {
            case 0:  arrangement.type = kSpeakerArrEmpty; break;
            case 1:  arrangement.type = kSpeakerArrMono; break;
            case 2:  arrangement.type = kSpeakerArrStereo; break;
            default: arrangement.type = kSpeakerArrUserDefined; break;
        }

        for (int i = 0; i < numChannels && i < 8; ++i)
        {
            arrangement.speakers[i].type = numChannels == 2 ? (i == 0 ? kSpeakerL : kSpeakerR) : 0;
            arrangement.speakers[i].name[0] = 0;
        }
    }
}

std::optional<bool> requestVst2MainArrangement (juce::AudioPluginInstance& plugin,
                                                int inputChannels, int outputChannels)
{
    if (plugin.getPluginDescription().pluginFormatName != juce::VSTPluginFormat::getFormatName())
        return {};

    VstSpeakerArrangement input, output;
    describeArrangement (input, inputChannels);
    describeArrangement (output, outputChannels);

    const auto result = juce::VSTPluginFormat::dispatcher (&plugin, effSetSpeakerArrangement, 0,
                                                           (juce::pointer_sized_int) &input, &output, 0.0f);
    return result != 0;
}

} // namespace testhost
