/*
 * The job runs on the worker thread, while everything that touches the window stays on the message
 * thread. The two meet in atomics: the job stores its progress, the worker raises a flag when the
 * job returns. A 40 ms timer polls both, feeds the progress bar and, once the job is over or the
 * window is no longer modal, waits for the thread, hides the window and hands over the result.
 * Cancelling only asks for the stop; the timer still completes the run.
 */
#include "host/sampling/ZornaHostSamplingProgressWindow.h"

void ZornaHostSamplingProgressWindow::Worker::run()
{
    window.job (window);
    // Set last, so a timer tick that sees it knows the job has returned and the wait for the
    // thread will be short.
    done.store (true);
}

ZornaHostSamplingProgressWindow::ZornaHostSamplingProgressWindow (Job jobToRun, juce::LookAndFeel* lookAndFeel)
    : job (std::move (jobToRun))
{
    setName ("Zorna - Sampler Host");
    setLookAndFeel (lookAndFeel);
    status.setText ("Sampling the hosted instrument...", juce::dontSendNotification);
    cancelButton.onClick = [this] { cancel(); };
    addAndMakeVisible (progressBar);
    addAndMakeVisible (status);
    addAndMakeVisible (cancelButton);
    setWantsKeyboardFocus (true);
    setSize (420, 130);
}

ZornaHostSamplingProgressWindow::~ZornaHostSamplingProgressWindow()
{
    // Never ends before its thread: the job refers to this window as its director.
    worker.signalThreadShouldExit();
    // A negative timeout makes JUCE wait without limit; a finite one would kill the thread when it
    // ran out.
    worker.stopThread (-1);
    setLookAndFeel (nullptr);
}

void ZornaHostSamplingProgressWindow::launchJob (std::function<void (bool)> onFinished)
{
    finished = std::move (onFinished);
    addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
    setAlwaysOnTop (true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    toFront (true);

    worker.startThread();
    startTimer (40);
    // Timer callbacks come from this same message thread, so the first tick finds the window
    // already modal and does not take the run for a dismissed one.
    enterModalState (true);
}

void ZornaHostSamplingProgressWindow::end()
{
    stopTimer();
    worker.signalThreadShouldExit();
    worker.stopThread (-1);

    if (isCurrentlyModal (false))
        exitModalState (0);

    removeFromDesktop();
}

void ZornaHostSamplingProgressWindow::abandon()
{
    cancel();
    finished = nullptr;
    end();
}

void ZornaHostSamplingProgressWindow::cancel()
{
    if (cancelled)
        return;

    cancelled = true;
    worker.signalThreadShouldExit();
    cancelButton.setEnabled (false);
    status.setText ("Cancelling...", juce::dontSendNotification);
}

void ZornaHostSamplingProgressWindow::timerCallback()
{
    // A ProgressBar draws a value outside 0..1 as an endless animation, so a report of 1.02 is
    // shown as 1.0.
    shownProgress = juce::jlimit (0.0, 1.0, reported.load());

    // The modal state may also end because another window cancelled every modal
    // one: the run stops then as after Cancel, and is waited for all the same.
    if (worker.done.load() || ! isCurrentlyModal (false))
    {
        // Taken before end(), which waits for the worker: afterwards the flag would be set even
        // for a run that was stopped because the modal state was lost.
        const bool endedByItself = worker.done.load() && ! cancelled;
        end();

        // Moved into a local, so the callable outlives the window if the callback deletes it.
        if (auto onFinished = std::move (finished))
            onFinished (endedByItself);   // may delete this window: nothing after it
    }
}

void ZornaHostSamplingProgressWindow::resized()
{
    auto area = getLocalBounds().reduced (12);
    status.setBounds (area.removeFromTop (24));
    area.removeFromTop (6);
    progressBar.setBounds (area.removeFromTop (24));
    area.removeFromTop (12);
    cancelButton.setBounds (area.removeFromTop (28).withSizeKeepingCentre (100, 28));
}

void ZornaHostSamplingProgressWindow::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::AlertWindow::backgroundColourId));
}

bool ZornaHostSamplingProgressWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }

    return false;
}
