// Kept in its own file: the VST3 interface headers are only needed here.
#include "FormatRequests.h"
#include "Report.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <functional>

namespace testhost
{

namespace
{
    // Translates the few layouts these requests use. An empty result means that the layout has no
    // translation here, which differs from kEmpty, the arrangement of a disabled bus.
    std::optional<Steinberg::Vst::SpeakerArrangement> toSpeakerArrangement (const juce::AudioChannelSet& set)
    {
        namespace Arr = Steinberg::Vst::SpeakerArr;

        if (set == juce::AudioChannelSet::mono())        return Arr::kMono;
        if (set == juce::AudioChannelSet::stereo())      return Arr::kStereo;
        if (set == juce::AudioChannelSet::create5point1()) return Arr::k51;
        if (set.isDisabled())                            return Arr::kEmpty;
        return {};
    }

    // Compares what the plug-in reports now with what was asked, bus by bus in index order. A
    // different number of buses is already a mismatch, so with two expected and three reported no
    // arrangement is read.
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

    // JUCE calls the visitor method that fits the plug-in's format, so component stays null for a
    // plug-in that is no VST3. The pointer is borrowed: it is not released here and must not be
    // used after the instance is gone.
    struct ComponentFinder final : public juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override   { component = client.getIComponentPtr(); }

        Steinberg::Vst::IComponent* component = nullptr;
    };

    /** Calls fn with the plug-in's component and audio processor; nothing when
        the instance is no VST3. */
    std::optional<bool> withVst3Processor (juce::AudioPluginInstance& plugin,
                                           const std::function<bool (Steinberg::Vst::IComponent&, Steinberg::Vst::IAudioProcessor&)>& fn)
    {
        ComponentFinder finder;
        plugin.getExtensions (finder);

        if (finder.component == nullptr)
            return {};

        Steinberg::Vst::IAudioProcessor* processor = nullptr;

        // A successful queryInterface hands over a reference, which is released once fn has run;
        // fn must therefore not keep the processor.
        if (finder.component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk
             || processor == nullptr)
            return {};

        // The answer of fn is passed on as it is, so callers can tell false (asked and refused)
        // from an empty result (no VST3 processor to ask).
        const bool result = fn (*finder.component, *processor);
        processor->release();
        return result;
    }
}

std::optional<bool> requestVst3Arrangements (juce::AudioPluginInstance& plugin,
                                             const juce::Array<juce::AudioChannelSet>& inputs,
                                             const juce::Array<juce::AudioChannelSet>& outputs)
{
    // The lambda runs before withVst3Processor returns, so capturing the arguments by reference is
    // enough.
    return withVst3Processor (plugin, [&] (Steinberg::Vst::IComponent& component, Steinberg::Vst::IAudioProcessor& processor)
    {
        std::vector<Steinberg::Vst::SpeakerArrangement> ins, outs;
        // One layout without a translation makes the whole request fail without asking the
        // plug-in. Stereo in and 5.1 out become {kStereo} and {k51} with counts of 1 and 1; a quad
        // output clears this flag and the result is false.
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
            const auto answer = processor.setBusArrangements (ins.empty() ? &none : ins.data(), (Steinberg::int32) ins.size(),
                                                               outs.empty() ? &none : outs.data(), (Steinberg::int32) outs.size());

            // A plug-in may answer one thing and do another, so check what it now
            // reports, as hosts do before relying on an arrangement.
            accepted = answer == Steinberg::kResultTrue
                        && reportsArrangements (component, processor, Steinberg::Vst::kInput, ins)
                        && reportsArrangements (component, processor, Steinberg::Vst::kOutput, outs);

            // Tells a plug-in that says yes and does otherwise from one that refuses; both give
            // false, but this one leaves a note.
            if (answer == Steinberg::kResultTrue && ! accepted)
                printError ("note: setBusArrangements answered kResultTrue, but the plug-in kept other buses");
        }

        return accepted;
    });
}

std::optional<bool> requestVst3OutputPair (juce::AudioPluginInstance& plugin, int bus, SpeakerPair pair)
{
    namespace Arr = Steinberg::Vst::SpeakerArr;

    // setBusArrangements takes the layouts of all buses at once, so the present ones are read
    // first and a single output is changed. With three stereo outputs, bus 1 and
    // SpeakerPair::side, the request is {kStereo, kStereoSide, kStereo}.
    return withVst3Processor (plugin, [&] (Steinberg::Vst::IComponent& component, Steinberg::Vst::IAudioProcessor& processor)
    {
        const auto numOutputs = component.getBusCount (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput);
        const auto numInputs = component.getBusCount (Steinberg::Vst::kAudio, Steinberg::Vst::kInput);
        // The elements start at 0, and the vectors are sized from the plug-in's own bus counts,
        // which are also the counts passed back to it.
        std::vector<Steinberg::Vst::SpeakerArrangement> ins ((size_t) numInputs), outs ((size_t) numOutputs);

        for (Steinberg::int32 i = 0; i < numInputs; ++i)
            processor.getBusArrangement (Steinberg::Vst::kInput, i, ins[(size_t) i]);

        for (Steinberg::int32 i = 0; i < numOutputs; ++i)
            processor.getBusArrangement (Steinberg::Vst::kOutput, i, outs[(size_t) i]);

        bool accepted = false;

        // A bus number outside the plug-in's outputs gives false without a request, and protects
        // the indexing below.
        if (bus >= 0 && bus < numOutputs)
        {
            switch (pair)
            {
                case SpeakerPair::leftRight:  outs[(size_t) bus] = Arr::kStereo; break;
                case SpeakerPair::centreLfe:  outs[(size_t) bus] = Arr::kStereoCLfe; break;
                case SpeakerPair::surround:   outs[(size_t) bus] = Arr::kStereoSurround; break;
                case SpeakerPair::side:       outs[(size_t) bus] = Arr::kStereoSide; break;
                case SpeakerPair::centres:    outs[(size_t) bus] = Arr::kStereoCenter; break;
            }

            // Stands in for an empty list, so that the plug-in gets a valid address even with a
            // count of 0.
            Steinberg::Vst::SpeakerArrangement none = 0;
            const auto answer = processor.setBusArrangements (ins.empty() ? &none : ins.data(), numInputs,
                                                               outs.empty() ? &none : outs.data(), numOutputs);

            // The outputs are compared in full, so a plug-in that takes the pair but changes
            // another output bus counts as refusing.
            accepted = answer == Steinberg::kResultTrue
                        && reportsArrangements (component, processor, Steinberg::Vst::kOutput, outs);

            if (answer == Steinberg::kResultTrue && ! accepted)
                printError ("note: setBusArrangements answered kResultTrue, but the plug-in kept other buses");
        }

        return accepted;
    });
}

// Prepares through the VST3 interfaces themselves, past JUCE's prepareToPlay, so the JUCE instance
// is not told of the new rate, block size or mode.
std::optional<bool> prepareVst3Directly (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, bool offline)
{
    return withVst3Processor (plugin, [&] (Steinberg::Vst::IComponent& component, Steinberg::Vst::IAudioProcessor& processor)
    {
        // VST3 allows setupProcessing only while the component is inactive, so processing stops
        // first, then the component is deactivated. Starting again runs the other way round: set
        // up, activate, process.
        processor.setProcessing (false);
        component.setActive (false);

        Steinberg::Vst::ProcessSetup setup {};
        setup.processMode = offline ? Steinberg::Vst::kOffline : Steinberg::Vst::kRealtime;
        setup.symbolicSampleSize = Steinberg::Vst::kSample32;
        setup.maxSamplesPerBlock = blockSize;
        setup.sampleRate = sampleRate;

        // The && keeps the order and stops at the first failure: when the setup is refused, the
        // component is not activated, processing does not start and the plug-in stays inactive.
        const bool prepared = processor.setupProcessing (setup) == Steinberg::kResultOk
                               && component.setActive (true) == Steinberg::kResultOk;

        if (prepared)
            processor.setProcessing (true);

        return prepared;
    });
}

} // namespace testhost
