#include "host/ZornaHostPluginWindow.h"
#include "host/SamplerHost.h"

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
    /*  In our copy of the framework's VST3 hosting (platform/juce-patches): every
        handler of the hosted VST3 views' run loop hears each of its descriptors
        once on the calling thread. */
    void serveHostedRunLoopHere();
}
#endif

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

   #if JUCE_LINUX || JUCE_BSD
    // A JUCE plug-in's view waits in its removal for the thread that last served
    // its descriptors, which may be one that waits for this thread (the
    // processor's deletion holds our own message thread): this thread serves them
    // first and so is the one the plug-in waits for.
    juce::serveHostedRunLoopHere();
   #endif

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
