#pragma once

/*  The window of a hosted plug-in's own editor: a desktop window titled after
    the plug-in, which owns the editor as its content and lives no longer than the
    slot's plug-in. Its close button closes it through the host, which owns it.
*/

#include <juce_audio_processors/juce_audio_processors.h>

class SamplerHost;

class ZornaHostPluginWindow : public juce::DocumentWindow
{
public:
    ZornaHostPluginWindow (SamplerHost& host, juce::AudioProcessorEditor* editor, const juce::String& pluginName);
    ~ZornaHostPluginWindow() override;

    void visibilityChanged() override;
    void closeButtonPressed() override;

private:
    SamplerHost& host;
    juce::Component* editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZornaHostPluginWindow)
};
