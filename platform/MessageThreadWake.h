#pragma once

/*  Wakes the plug-in's message thread from the audio thread. Posting a message
    takes the message queue's lock and may allocate; this writes to an event file
    descriptor that the message loop watches: no lock, no allocation, and the
    callback runs at the loop's next turn.
*/

#include <juce_events/juce_events.h>

#include <functional>

namespace platform
{

class MessageThreadWake
{
public:
    /** onWake runs on the message thread after one or more wake() calls. */
    explicit MessageThreadWake (std::function<void()> onWake);
    ~MessageThreadWake();

    /** Any thread, the audio thread included. */
    void wake() noexcept;

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadWake)
};

} // namespace platform
