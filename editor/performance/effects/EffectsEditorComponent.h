#pragma once

/*  The effects page: the program's master effects (CHORUS, DELAY, REVERB and the
    GLOBAL group: daft filter, soft saturation, bit reduction, stereo rotation,
    "CLIP" and "ROCK"), every control bound to one host parameter 25..59. It takes
    turns with the filter and LFO page in the performance page's lower-right area.

    Knobs and sliders write their own parameters as complete host gestures; the
    page's switches write 0.75 (on) or 0.25 (off) as one gesture too. While an
    effect is off the controls that only matter when it is on are disabled; they
    still show their values.

    Threads. The page is not a view of its own: the performance page pushes every
    host-parameter index it hears of, from any thread, into this page's queue, and
    this page's timer on the message thread shows the new values (20 ms after a
    change, slowing by 20 ms per idle tick to 100 ms). Controls are always set
    without notification, so a refresh never writes back.
*/

#include "editor/dragdrop/FileDropForwarder.h"
#include "editor/performance/DesignLayout.h"
#include "widgets/queue/ParameterChangeQueue.h"

#include <array>

class ZornaEditor;
class Zorna;
class FloatingBubblesProvider;
class SimpleTextButton;
struct ProgramSettings;

class EffectsEditorComponent : public juce::Component,
                               public FileDropForwarder,
                               private juce::Timer,
                               public juce::Button::Listener
{
public:
    static constexpr int firstParameter = 25, lastParameter = 59;
    static constexpr int fastestPollInterval = 20, slowestPollInterval = 100;

    /** bubbles shows the value bubbles of the page's knobs and sliders. */
    EffectsEditorComponent (ZornaEditor& editor, FloatingBubblesProvider& bubbles);
    ~EffectsEditorComponent() override;

    /** The full refresh from the program (nothing when it does not exist). */
    void programChanged (int program);

    /** Any thread: queues a host-parameter index for the next poll. */
    bool globalParameterChanged (int parameterIndex);

    /** One tick of the poller (the timer calls it). */
    void pollChanges();
    int getPollInterval() const noexcept { return pollInterval; }

    // Each sets its group's switches from the current program and enables the
    // group's controls while its effect is on.
    void refreshChorus();
    void refreshDelay();
    void refreshReverb();
    void refreshDaft();
    void refreshSaturation();
    void refreshBitsReducer();

    const std::vector<DesignLayout::Entry>& getDesignLayout() const noexcept { return layout.getEntries(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyStateChanged (bool isKeyDown) override;


    void buttonClicked (juce::Button*) override;

    /** The effect groups; each has one switch that turns it on. */
    enum class Group { none, chorus, delay, reverb, daft, saturation, bitsReducer };

private:
    void timerCallback() override;
    void refreshGroup (Group);
    void showParameter (int index);

    ZornaEditor& editor;
    Zorna& processor;
    FloatingBubblesProvider& bubbles;
    ParameterChangeQueue changes;
    DesignLayout layout;

    std::vector<std::unique_ptr<juce::Component>> captions;
    // The control bound to each host parameter 25..59 (null for none).
    std::array<std::unique_ptr<juce::Component>, lastParameter - firstParameter + 1> controls;

    int pollInterval = fastestPollInterval;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsEditorComponent)
};
