#include "host/ZornaHostPluginWindow.h"
#include "host/SamplerHost.h"

ZornaHostPluginWindow::ZornaHostPluginWindow (SamplerHost& owner, juce::AudioProcessorEditor* pluginEditor,
                                              const juce::String& pluginName)
    : juce::DocumentWindow ("Varnex Zorna - " + pluginName, juce::Colours::black,
                            juce::DocumentWindow::closeButton | juce::DocumentWindow::minimiseButton, true),
      host (owner),
      editor (pluginEditor)
{
    setLookAndFeel (&editor->getLookAndFeel());
    setBackgroundColour (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    setUsingNativeTitleBar (true);
    setAlwaysOnTop (true);
    setContentComponentSize (editor->getWidth(), editor->getHeight());
    setContentOwned (editor, true);
    setVisible (true);
    toFront (true);
}

ZornaHostPluginWindow::~ZornaHostPluginWindow()
{
    // The editor goes with the window, before the plug-in it belongs to.
    // The look-and-feel may be the editor's own.
    setLookAndFeel (nullptr);
    clearContentComponent();
    editor = nullptr;
}

void ZornaHostPluginWindow::visibilityChanged()
{
    if (editor != nullptr && getContentComponent() == editor)
        setContentComponentSize (editor->getWidth(), editor->getHeight());
}

void ZornaHostPluginWindow::closeButtonPressed()
{
    host.closeEditorWindow (*this);
}
