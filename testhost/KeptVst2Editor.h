#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testhost
{

// A VST2 plug-in's editor opened by the host itself, as Carla does, where the
// framework's hosting closes the editor whenever its window hides: the plug-in's
// window goes into the window this component shows in (effEditOpen with that
// window), gets idle time (effEditIdle) every 20 ms while that window shows, and
// is closed (effEditClose) only when the host is done with it. A host window
// hidden then keeps the editor open, unmapped and without idle calls, until it
// shows again. Message thread only.
class KeptVst2Editor final : public juce::Component,
                             private juce::Timer
{
public:
    // Sized as the plug-in's editor asks (effEditGetRect).
    explicit KeptVst2Editor (juce::AudioPluginInstance& plugin);
    ~KeptVst2Editor() override;

    // Opens the plug-in's editor in the window this component is on; false when
    // it has none yet or the plug-in gave no window rectangle.
    bool open();

    // Closes the plug-in's editor, while its window is still there.
    void close();

    // No idle time from now on, as a host that has gone quiet.
    void pauseIdle();

    // The host ends the instance with the editor open: no effEditClose follows.
    void forget();

    static bool canHost (const juce::AudioPluginInstance& plugin);

private:
    void timerCallback() override;
    bool takeEditorSize();

    juce::AudioPluginInstance& instance;
    bool isOpen = false;

    JUCE_DECLARE_NON_COPYABLE (KeptVst2Editor)
};

} // namespace testhost
