/*
 * An eventfd counter carries the wake: wake() adds one to it, the JUCE event loop finds the
 * descriptor readable, and the registered callback reads the counter back to zero before it runs
 * onWake.
 */
#include "platform/MessageThreadWake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform
{

MessageThreadWake::MessageThreadWake (std::function<void()> onWake)
    : fd (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (fd < 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (fd, [callback = std::move (onWake)] (int readable)
    {
        // One read takes every wake since the last one.
        std::uint64_t count = 0;

        if (::read (readable, &count, sizeof (count)) == (ssize_t) sizeof (count) && callback)
            callback();
    });
}

MessageThreadWake::~MessageThreadWake()
{
    if (fd < 0)
        return;

    // Unregistered before the close, since the system may give a closed descriptor's number to
    // another file while the loop still watches it.
    juce::LinuxEventLoop::unregisterFdCallback (fd);
    ::close (fd);
}

void MessageThreadWake::wake() noexcept
{
    if (fd < 0)
        return;

    const std::uint64_t one = 1;
    // A full counter makes this fail rather than block, and then a wake is already pending.
    [[maybe_unused]] const auto written = ::write (fd, &one, sizeof (one));
}

} // namespace platform
