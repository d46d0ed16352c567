// Kept in its own file: the VST2 interface headers declare global names.
#include "KeptVst2Editor.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

namespace testhost
{

namespace
{
    juce::pointer_sized_int dispatch (juce::AudioPluginInstance& plugin, int opcode, juce::pointer_sized_int value = 0,
                                      void* ptr = nullptr)
    {
        return juce::VSTPluginFormat::dispatcher (&plugin, opcode, 0, value, ptr, 0.0f);
    }
}

KeptVst2Editor::KeptVst2Editor (juce::AudioPluginInstance& plugin) : instance (plugin)
{
    setOpaque (true);
    takeEditorSize();
}

KeptVst2Editor::~KeptVst2Editor()
{
    close();
}

bool KeptVst2Editor::canHost (const juce::AudioPluginInstance& plugin)
{
    return plugin.getPluginDescription().pluginFormatName == juce::VSTPluginFormat::getFormatName();
}

bool KeptVst2Editor::takeEditorSize()
{
    ERect* rect = nullptr;
    dispatch (instance, effEditGetRect, 0, &rect);

    if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top)
        return false;

    setSize (rect->right - rect->left, rect->bottom - rect->top);
    return true;
}

bool KeptVst2Editor::open()
{
    auto* peer = getPeer();

    if (isOpen || peer == nullptr)
        return isOpen;

    // As Carla does: the host's window is the parent, the plug-in places its own in it.
    dispatch (instance, effEditOpen, 0, peer->getNativeHandle());
    isOpen = true;
    startTimer (20);
    return takeEditorSize();
}

void KeptVst2Editor::close()
{
    stopTimer();

    if (std::exchange (isOpen, false))
        dispatch (instance, effEditClose);
}

void KeptVst2Editor::pauseIdle()
{
    stopTimer();
}

void KeptVst2Editor::forget()
{
    stopTimer();
    isOpen = false;
}

void KeptVst2Editor::timerCallback()
{
    // Idle time only while the window shows: a hidden window's editor gets none.
    if (isOpen && isShowing())
        dispatch (instance, effEditIdle);
}

} // namespace testhost
