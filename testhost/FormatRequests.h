#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>

namespace testhost
{

// Two-channel speaker arrangements a host may offer for one bus: left and right,
// or another pair of speakers (what validators try on a stereo bus).
enum class SpeakerPair
{
    leftRight,
    centreLfe,
    surround,      // left and right surround
    side,          // left and right side
    centres        // left and right of centre
};

// Requests that JUCE's hosting classes cannot express, sent through the plug-in
// format's own interface. Each returns whether the plug-in accepted the request,
// or nothing when the instance is not of that format.

// VST2: effSetSpeakerArrangement with the given channel counts for the main input
// and main output (0 input channels = no input). This is all a VST2 host can ask.
std::optional<bool> requestVst2MainArrangement (juce::AudioPluginInstance& plugin,
                                                int inputChannels, int outputChannels);

// VST2: effSetSpeakerArrangement with no input and the pair on the main output.
std::optional<bool> requestVst2MainPair (juce::AudioPluginInstance& plugin, SpeakerPair pair);

// VST3: IAudioProcessor::setBusArrangements with the pair on one output bus and
// every other bus as the plug-in reports it. The instance must not be active.
std::optional<bool> requestVst3OutputPair (juce::AudioPluginInstance& plugin, int bus, SpeakerPair pair);

// VST3: IAudioProcessor::setBusArrangements with the given bus layouts. The
// instance must not be active.
std::optional<bool> requestVst3Arrangements (juce::AudioPluginInstance& plugin,
                                             const juce::Array<juce::AudioChannelSet>& inputs,
                                             const juce::Array<juce::AudioChannelSet>& outputs);

// VST3: deactivates the plug-in and activates it again for the rate and block size
// (setProcessing, setActive, setupProcessing), offline or real-time, on the calling
// thread, through its own interfaces: JUCE's hosting prepares a VST3 on the message
// thread only, and a host that bounces on a thread of its own does not.
std::optional<bool> prepareVst3Directly (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, bool offline);

} // namespace testhost
