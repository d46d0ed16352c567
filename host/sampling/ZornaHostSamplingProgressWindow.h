#pragma once

/*  The progress window of a sampling run: "Zorna - Sampler Host" with a progress
    bar and a Cancel button (Escape does the same). It runs the job on a thread of
    its own while the host's message loop goes on (modal for the user only); Cancel
    asks the thread to stop, which it does within one block. The thread is always
    waited for, never killed: a killed thread would leave the slot locks held and
    a plug-in half way through its render. */

#include "host/sampling/ZornaHostSamplingProgressDirector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

class ZornaHostSamplingProgressWindow : public juce::Component,
                                        public ZornaHostSamplingProgressDirector,
                                        private juce::Timer
{
public:
    using Job = std::function<void (ZornaHostSamplingProgressDirector&)>;

    ZornaHostSamplingProgressWindow (Job job, juce::LookAndFeel* lookAndFeel);
    ~ZornaHostSamplingProgressWindow() override;

    /** Shows the window and starts the job, and returns at once. Once the job's
        thread has ended the window hides and onFinished gets, on the message
        thread, whether the job ran to its end without a stop request. */
    void launchJob (std::function<void (bool endedByItself)> onFinished);

    /** Stops the job as Cancel does, waits for its thread and hides the window;
        onFinished is not called. */
    void abandon();

    /** What Cancel does. */
    void cancel();

    juce::TextButton& getCancelButton() noexcept     { return cancelButton; }
    double getShownProgress() const noexcept         { return shownProgress; }

    // Director (sampling thread)
    void setProgress (double progress) override      { reported.store (progress); }
    bool threadShouldExit() override                 { return worker.threadShouldExit(); }

    void resized() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    class Worker : public juce::Thread
    {
    public:
        explicit Worker (ZornaHostSamplingProgressWindow& w) : juce::Thread ("Zorna sampling"), window (w) {}
        void run() override;
        std::atomic<bool> done { false };

    private:
        ZornaHostSamplingProgressWindow& window;
    };

    void timerCallback() override;

    /** Waits for the job's thread and takes the window off the screen. */
    void end();

    Job job;
    std::function<void (bool)> finished;
    Worker worker { *this };
    std::atomic<double> reported { 0.0 };
    double shownProgress = 0.0;
    bool cancelled = false;
    juce::ProgressBar progressBar { shownProgress };
    juce::Label status;
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE (ZornaHostSamplingProgressWindow)
};
