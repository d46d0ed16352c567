// Kept in its own file: the VST3 interface headers are only needed here.
#include "FormatRequests.h"
#include "Report.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>

namespace testhost
{

namespace
{
    std::optional<Steinberg::Vst::SpeakerArrangement> toSpeakerArrangement (const juce::AudioChannelSet& set)
    {
        namespace Arr = Steinberg::Vst::SpeakerArr;

        if (set == juce::AudioChannelSet::mono())        return Arr::kMono;
        if (set == juce::AudioChannelSet::stereo())      return Arr::kStereo;
        if (set == juce::AudioChannelSet::create5point1()) return Arr::k51;
        if (set.isDisabled())                            return Arr::kEmpty;
        return {};
    }

    bool reportsArrangements (Steinberg::Vst::IComponent& component, Steinberg::Vst::IAudioProcessor& processor,
                              Steinberg::Vst::BusDirection direction,
                              const std::vector<Steinberg::Vst::SpeakerArrangement>& expected)
    {
        if (component.getBusCount (Steinberg::Vst::kAudio, direction) != (Steinberg::int32) expected.size())
            return false;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            Steinberg::Vst::SpeakerArrangement actual = 0;

            if (processor.getBusArrangement (direction, (Steinberg::int32) i, actual) != Steinberg::kResultTrue
                 || actual != expected[i])
                return false;
        }

        return true;
    }

    struct ComponentFinder final : public juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override   { component = client.getIComponentPtr(); }

        Steinberg::Vst::IComponent* component = nullptr;
    };
}

std::optional<bool> requestVst3Arrangements (juce::AudioPluginInstance& plugin,
                                             const juce::Array<juce::AudioChannelSet>& inputs,
                                             const juce::Array<juce::AudioChannelSet>& outputs)
{
    ComponentFinder finder;
    plugin.getExtensions (finder);

    if (finder.component == nullptr)
        return {};

    Steinberg::Vst::IAudioProcessor* processor = nullptr;

    if (finder.component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk
         || processor == nullptr)
        return {};

    std::vector<Steinberg::Vst::SpeakerArrangement> ins, outs;
    bool describable = true;

    for (auto& set : inputs)
        if (auto a = toSpeakerArrangement (set)) ins.push_back (*a); else describable = false;

    for (auto& set : outputs)
        if (auto a = toSpeakerArrangement (set)) outs.push_back (*a); else describable = false;

    bool accepted = false;

    if (describable)
    {
        // Some plug-ins dereference the arrays even for a count of 0.
        Steinberg::Vst::SpeakerArrangement none = 0;
        const auto answer = processor->setBusArrangements (ins.empty() ? &none : ins.data(), (Steinberg::int32) ins.size(),
                                                           outs.empty() ? &none : outs.data(), (Steinberg::int32) outs.size());

        // A plug-in may answer one thing and do another, so check what it now
        // reports, as hosts do before relying on an arrangement.
        accepted = answer == Steinberg::kResultTrue
                    && reportsArrangements (*finder.component, *processor, Steinberg::Vst::kInput, ins)
                    && reportsArrangements (*finder.component, *processor, Steinberg::Vst::kOutput, outs);

        if (answer == Steinberg::kResultTrue && ! accepted)
            printError ("note: setBusArrangements answered kResultTrue, but the plug-in kept other buses");
    }

    processor->release();
    return accepted;
}

std::optional<bool> prepareVst3Directly (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, bool offline)
{
    ComponentFinder finder;
    plugin.getExtensions (finder);

    if (finder.component == nullptr)
        return {};

    Steinberg::Vst::IAudioProcessor* processor = nullptr;

    if (finder.component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk
         || processor == nullptr)
        return {};

    processor->setProcessing (false);
    finder.component->setActive (false);

    Steinberg::Vst::ProcessSetup setup {};
    setup.processMode = offline ? Steinberg::Vst::kOffline : Steinberg::Vst::kRealtime;
    setup.symbolicSampleSize = Steinberg::Vst::kSample32;
    setup.maxSamplesPerBlock = blockSize;
    setup.sampleRate = sampleRate;

    const bool prepared = processor->setupProcessing (setup) == Steinberg::kResultOk
                           && finder.component->setActive (true) == Steinberg::kResultOk;

    if (prepared)
        processor->setProcessing (true);

    processor->release();
    return prepared;
}

} // namespace testhost
