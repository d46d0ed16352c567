#pragma once

// The processor's loads, saves, plug-in checks and sampling runs hand their
// outcome to a callback: behind a progress window (an editor is open) once the
// work has ended, later, from the message loop; without one before they return.
// These helpers start one and turn the message loop until its callback has run,
// so a test reads like a call that returns the outcome.

#include "processor/Zorna.h"

#include <functional>
#include <optional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace waitfor
{
    /** Turns the message loop until done() holds. */
    inline void messageLoopUntil (const std::function<bool()>& done)
    {
        while (! done())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    /** Turns the message loop until the processor's progress windows have closed and
        no window of the plug-in is modal any more (the alerts that follow them answered). */
    inline void backgroundWindowsClosed (Zorna& p)
    {
        messageLoopUntil ([&p]
        {
            return p.getNumBackgroundWindows() == 0 && ! p.getSamplerHost().isSamplingRunOpen()
                && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
        });
    }

    /** Starts a command that reports to a callback and waits for that callback. */
    template <typename Outcome>
    Outcome outcomeOf (const std::function<void (std::function<void (Outcome)>)>& start)
    {
        auto outcome = std::make_shared<std::optional<Outcome>>();
        start ([outcome] (Outcome o) { *outcome = std::move (o); });
        messageLoopUntil ([outcome] { return outcome->has_value(); });
        return std::move (**outcome);
    }

    inline juce::String loadBankFile (Zorna& p, const juce::File& file)
    {
        return outcomeOf<juce::String> ([&] (auto done) { p.loadBankFile (file, done); });
    }

    inline juce::String loadProgramFile (Zorna& p, int program, const juce::File& file)
    {
        return outcomeOf<juce::String> ([&] (auto done) { p.loadProgramFile (program, file, done); });
    }

    inline juce::String saveBankFile (Zorna& p, const juce::File& file, bool embedSamples)
    {
        return outcomeOf<juce::String> ([&] (auto done) { p.saveBankFile (file, embedSamples, done); });
    }

    inline juce::String saveProgramFile (Zorna& p, int program, const juce::File& file, bool embedSamples)
    {
        return outcomeOf<juce::String> ([&] (auto done) { p.saveProgramFile (program, file, embedSamples, done); });
    }

    inline juce::String loadHostedInstrument (Zorna& p, const juce::File& file)
    {
        return outcomeOf<juce::String> ([&] (auto done) { p.loadHostedInstrument (file, done); });
    }

    inline juce::String loadHostedEffect (Zorna& p, const juce::File& file)
    {
        return outcomeOf<juce::String> ([&] (auto done) { p.loadHostedEffect (file, done); });
    }

    inline juce::Result runInBackground (Zorna& p, const juce::String& title, Zorna::BackgroundWork work,
                                         Zorna::BackgroundCancel cancel = Zorna::BackgroundCancel::notOffered)
    {
        return outcomeOf<juce::Result> ([&] (auto done) { p.runInBackground (title, std::move (work), done, cancel); });
    }

    inline SamplingResult runSampling (SamplerHost& host, HostSamplingOptions options, SamplerHost::SamplingWindows windows)
    {
        return outcomeOf<SamplingResult> ([&] (auto done) { host.runSampling (options, windows, done); });
    }

    /** Counts the ticks of a timer of the test's own, as a host's timer would tick
        while a window of the plug-in is open. */
    struct TickingTimer : private juce::Timer
    {
        TickingTimer()            { startTimer (5); }
        ~TickingTimer() override  { stopTimer(); }

        int ticks = 0;

    private:
        void timerCallback() override   { ++ticks; }
    };
}
