// A host that renders offline on a thread of its own while its message thread waits.
#include "ThreadedBounce.h"
#include "FormatRequests.h"
#include "PluginStateCalls.h"
#include "PluginSession.h"
#include "Report.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace testhost
{

namespace
{
    constexpr int noteKey = 60;

    int channelsOf (juce::AudioPluginInstance& instance)
    {
        return juce::jmax (1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    }

    bool sounds (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            if (buffer.getMagnitude (ch, 0, buffer.getNumSamples()) > 0.0f)
                return true;

        return false;
    }

    /** Plays key 60 in real time until a block sounds (two minutes at most),
        calling between() after each silent block; returns the time it took, or
        nothing when it never sounded. */
    std::optional<juce::uint32> playUntilSounds (juce::AudioPluginInstance& instance, int blockSize,
                                                 const std::function<void()>& between)
    {
        juce::AudioBuffer<float> buffer (channelsOf (instance), blockSize);
        juce::MidiBuffer midi;
        const auto start = juce::Time::getMillisecondCounter();
        bool settled = false;

        for (int block = 0; ! settled && juce::Time::getMillisecondCounter() - start < 120000; ++block)
        {
            buffer.clear();
            midi.clear();

            // The key again now and then: a state that settles later plays it then.
            if (block % 64 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, noteKey, (juce::uint8) 100), 0);

            instance.processBlock (buffer, midi);
            settled = sounds (buffer);

            if (! settled)
                between();
        }

        buffer.clear();
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOff (1, noteKey), 0);
        instance.processBlock (buffer, midi);

        if (! settled)
            return std::nullopt;

        return juce::Time::getMillisecondCounter() - start;
    }

    /** Plays key 60 on the message thread until the plug-in sounds; the time goes
        after the line's head, with the tail after it. */
    juce::Result settle (juce::AudioPluginInstance& instance, int blockSize, const juce::String& head,
                         const std::function<juce::String()>& tail = {})
    {
        instance.setNonRealtime (false);
        const auto settled = playUntilSounds (instance, blockSize, [] { runMessageLoop (10); });

        if (! settled)
            return juce::Result::fail ("the plug-in played nothing within two minutes before the " + head);

        printLine (head + ": settled ms=" + juce::String ((int) *settled) + (tail ? tail() : juce::String()));
        return juce::Result::ok();
    }

    struct RoundResult
    {
        int blocks = 0, silent = 0, firstSounding = -1;
        juce::uint32 restoreMs = 0, prepareMs = 0, settledMs = 0;
        bool settled = false;
        juce::String error;
    };

    /** As a host does before a render: released, then prepared. JUCE's hosting
        would render nothing for a VST3 it did not activate itself, so that one is
        deactivated and activated through its own interfaces. */
    bool prepareForRender (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, bool offline)
    {
        instance.setNonRealtime (offline);

        if (instance.getPluginDescription().pluginFormatName == "VST3")
            return prepareVst3Directly (instance, sampleRate, blockSize, offline) == true;

        instance.releaseResources();
        instance.prepareToPlay (sampleRate, blockSize);
        return true;
    }

    /** Plays key 60 in real time on the worker until a block sounds, polling
        between blocks: the message thread waits and serves nothing meanwhile. */
    bool settleOnWorker (juce::AudioPluginInstance& instance, int blockSize, juce::uint32& settledMs)
    {
        const auto settled = playUntilSounds (instance, blockSize, [] { juce::Thread::sleep (5); });
        settledMs = settled.value_or (120000);
        return settled.has_value();
    }

    /** Renders key 60 held (velocity 100) in blocks of the size, counting the
        silent blocks and the first that sounds; the key is let go after them. */
    void renderKeyHeld (juce::AudioPluginInstance& instance, int blockSize, RoundResult& result)
    {
        juce::AudioBuffer<float> buffer (channelsOf (instance), blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < result.blocks; ++block)
        {
            buffer.clear();
            midi.clear();

            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, noteKey, (juce::uint8) 100), 0);

            instance.processBlock (buffer, midi);

            if (! sounds (buffer))
                ++result.silent;
            else if (result.firstSounding < 0)
                result.firstSounding = block;
        }

        buffer.clear();
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOff (1, noteKey), 0);
        instance.processBlock (buffer, midi);
    }

    void renderRound (juce::AudioPluginInstance& instance, const BounceSettings& settings,
                      double settleRate, int settleBlock, RoundResult& result)
    {
        if (! settings.restore.isEmpty())
        {
            PluginStateCalls calls (instance);

            if (! calls.isUsable())
            {
                result.error = "a restore before the bounce needs a VST2 or a VST3 plug-in";
                return;
            }

            const auto start = juce::Time::getMillisecondCounter();
            calls.set (settings.restore);
            result.restoreMs = juce::Time::getMillisecondCounter() - start;
        }

        // The engine's own prepare as the project opens, before the bounce's.
        if (settings.prepareFirst)
        {
            const auto start = juce::Time::getMillisecondCounter();

            if (! prepareForRender (instance, settleRate, settleBlock, false))
            {
                result.error = "the VST3 would not be activated at the host's block size";
                return;
            }

            result.prepareMs = juce::Time::getMillisecondCounter() - start;
        }

        if (settings.settleFirst)
        {
            result.settled = settleOnWorker (instance, settleBlock, result.settledMs);

            if (! result.settled)
            {
                result.error = "the plug-in played nothing within two minutes after the host's prepare";
                return;
            }
        }

        if (! prepareForRender (instance, settings.sampleRate, settings.blockSize, settings.offline))
        {
            result.error = "the VST3 would not be activated for the bounce";
            return;
        }

        result.blocks = (int) std::ceil (settings.seconds * settings.sampleRate / settings.blockSize);
        renderKeyHeld (instance, settings.blockSize, result);
    }

    /** Runs the work on a worker thread while this thread waits and serves
        nothing; a worker that has not ended after five minutes ends the process. */
    void onWorker (const std::function<void()>& work, const juce::String& hungLine)
    {
        juce::WaitableEvent finished;

        std::thread worker ([&]
        {
            work();
            finished.signal();
        });

        if (! finished.wait (300000))
        {
            printLine (hungLine);
            std::_Exit (1);
        }

        worker.join();
    }
}

juce::Result bounceFromThread (juce::AudioPluginInstance& instance, const BounceSettings& settings,
                               double settleRate, int settleBlock)
{
    instance.prepareToPlay (settleRate, settleBlock);

    if (settings.restore.isEmpty())
        if (auto settled = settle (instance, settleBlock, "bounce"); settled.failed())
            return settled;

    for (int round = 1; round <= settings.rounds; ++round)
    {
        RoundResult result;

        // The interface thread waits for the render and serves nothing meanwhile.
        onWorker ([&] { renderRound (instance, settings, settleRate, settleBlock, result); },
                  "bounce: round=" + juce::String (round) + " hung");

        if (result.error.isNotEmpty())
            return juce::Result::fail (result.error);

        printLine ("bounce: round=" + juce::String (round) + " blocks=" + juce::String (result.blocks)
                    + " silent=" + juce::String (result.silent) + " first-sounding=" + juce::String (result.firstSounding)
                    + (settings.restore.isEmpty() ? juce::String() : " restore-ms=" + juce::String ((int) result.restoreMs))
                    + (settings.prepareFirst ? " prepare-ms=" + juce::String ((int) result.prepareMs) : juce::String())
                    + (result.settled ? " settled-ms=" + juce::String ((int) result.settledMs) : juce::String()));
    }

    return juce::Result::ok();
}

juce::Result reactivateFromThread (juce::AudioPluginInstance& instance, const ReactivationSettings& settings,
                                   double rate, int settleBlock)
{
    const auto countedLines = [&settings]
    {
        if (settings.countedFile == juce::File())
            return juce::String();

        juce::StringArray lines;
        lines.addLines (settings.countedFile.loadFileAsString());
        lines.removeEmptyStrings();
        return " lines=" + juce::String (lines.size());
    };

    instance.prepareToPlay (rate, settleBlock);

    if (auto settled = settle (instance, settleBlock, "reactivate", countedLines); settled.failed())
        return settled;

    for (const auto& [stepRate, block] : settings.steps)
    {
        RoundResult result;
        result.blocks = juce::jmax (1, (int) std::ceil (0.5 * stepRate / block));
        juce::uint32 activationMs = 0;
        bool activated = false;

        const auto step = [&]
        {
            const auto start = juce::Time::getMillisecondCounter();
            activated = prepareForRender (instance, stepRate, block, false);
            activationMs = juce::Time::getMillisecondCounter() - start;

            if (activated)
                renderKeyHeld (instance, block, result);
        };

        if (settings.onMessageThread)
            step();
        else
            onWorker (step, "reactivate: rate=" + juce::String (stepRate) + " block=" + juce::String (block) + " hung");

        if (! activated)
            return juce::Result::fail ("the VST3 would not be activated again");

        printLine ("reactivate: rate=" + juce::String (stepRate) + " block=" + juce::String (block) + " ms=" + juce::String ((int) activationMs)
                    + " blocks=" + juce::String (result.blocks) + " silent=" + juce::String (result.silent)
                    + " first-sounding=" + juce::String (result.firstSounding) + countedLines());
    }

    return juce::Result::ok();
}

} // namespace testhost
