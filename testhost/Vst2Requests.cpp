// Kept in its own file: the VST2 interface headers declare global names.
#include "FormatRequests.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

namespace testhost
{

namespace
{
    // Fills the struct from a bare channel count. Counts 0, 1 and 2 get the named layouts; a
    // larger one, such as 6, goes out as kSpeakerArrUserDefined, so the plug-in learns how many
    // channels there are but not which speakers they feed.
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

        // The struct has room for eight speakers, so the loop stops there while numChannels keeps
        // the full count.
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
    // An empty result means that the question does not apply to this format; false is kept for a
    // plug-in that was asked and refused.
    if (plugin.getPluginDescription().pluginFormatName != juce::VSTPluginFormat::getFormatName())
        return {};

    VstSpeakerArrangement input, output;
    describeArrangement (input, inputChannels);
    describeArrangement (output, outputChannels);

    // effSetSpeakerArrangement takes two pointers: the input layout travels in the integer value
    // argument, hence the cast, and the output layout in the pointer argument.
    const auto result = juce::VSTPluginFormat::dispatcher (&plugin, effSetSpeakerArrangement, 0,
                                                           (juce::pointer_sized_int) &input, &output, 0.0f);
    return result != 0;
}

std::optional<bool> requestVst2MainPair (juce::AudioPluginInstance& plugin, SpeakerPair pair)
{
    if (plugin.getPluginDescription().pluginFormatName != juce::VSTPluginFormat::getFormatName())
        return {};

    VstSpeakerArrangement input, output;
    // No input channels, and two output channels whose type and speakers the matching row below
    // replaces.
    describeArrangement (input, 0);
    describeArrangement (output, 2);

    struct Row { SpeakerPair pair; int type; int first, second; };
    const Row rows[] = {
        { SpeakerPair::leftRight, kSpeakerArrStereo,         kSpeakerL,   kSpeakerR },
        { SpeakerPair::centreLfe, kSpeakerArrStereoCLfe,     kSpeakerC,   kSpeakerLfe },
        { SpeakerPair::surround,  kSpeakerArrStereoSurround, kSpeakerLs,  kSpeakerRs },
        { SpeakerPair::side,      kSpeakerArrStereoSide,     kSpeakerSl,  kSpeakerSr },
        { SpeakerPair::centres,   kSpeakerArrStereoCenter,   kSpeakerLc,  kSpeakerRc },
    };

    for (const auto& row : rows)
    {
        if (row.pair != pair)
            continue;

        // For centreLfe this gives kSpeakerArrStereoCLfe with kSpeakerC and kSpeakerLfe, while
        // numChannels stays 2 from describeArrangement.
        output.type = row.type;
        output.speakers[0].type = row.first;
        output.speakers[1].type = row.second;
    }

    const auto result = juce::VSTPluginFormat::dispatcher (&plugin, effSetSpeakerArrangement, 0,
                                                           (juce::pointer_sized_int) &input, &output, 0.0f);
    return result != 0;
}

} // namespace testhost
