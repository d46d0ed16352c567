#include "platform/MessageThreadService.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The wrappers' own message thread and the turns they take, shared with them
// through the header's inline functions.
#include "platform/juce-patches/juce_LinuxMessageThread.h"

namespace platform
{

MessageThreadService getMessageThreadService() noexcept
{
    if (! juce::isPluginMessageThreadMade().load())
        return MessageThreadService::application;

    return juce::isOwnMessageThreadRunning().load() ? MessageThreadService::pluginThread
                                                    : MessageThreadService::hostThreads;
}

bool runAsMessageThread (const std::function<void()>& work)
{
    const juce::ScopedMessageThreadTurn turn;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // The turn makes this thread the message thread unless the plug-in's own
    // thread runs the loop.
    if (mm == nullptr || ! mm->isThisTheMessageThread())
        return false;

    work();
    return true;
}

} // namespace platform
