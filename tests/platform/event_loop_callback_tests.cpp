// The event loop dispatches the descriptors it found ready one after the other.
// A callback that unregisters another descriptor's callback (our processor's
// deletion frees a hosted VST3's run loop while our own message thread waits in
// an earlier callback) must not see that callback called afterwards in the same
// turn: it may use what its owner has freed.

#include <catch2/catch.hpp>

#include <juce_events/juce_events.h>

#include <unistd.h>

namespace eventloopcallbacktests
{

TEST_CASE ("A descriptor's callback unregistered by an earlier callback of the same turn is not called", "[platform][threads]")
{
    int first[2] {}, second[2] {};
    REQUIRE (::pipe (first) == 0);
    REQUIRE (::pipe (second) == 0);

    // Both ready before the loop looks: one turn finds them together.
    const char byte = 1;
    REQUIRE (::write (first[1], &byte, 1) == 1);
    REQUIRE (::write (second[1], &byte, 1) == 1);

    bool firstCalled = false, secondCalled = false;

    juce::LinuxEventLoop::registerFdCallback (first[0], [&] (int fd)
    {
        char read = 0;
        CHECK (::read (fd, &read, 1) == 1);
        firstCalled = true;
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        juce::LinuxEventLoop::unregisterFdCallback (second[0]);
    });

    juce::LinuxEventLoop::registerFdCallback (second[0], [&] (int fd)
    {
        char read = 0;
        CHECK (::read (fd, &read, 1) == 1);
        secondCalled = true;
        juce::LinuxEventLoop::unregisterFdCallback (fd);
    });

    const auto end = juce::Time::getMillisecondCounter() + 20000;

    while (! firstCalled && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    CHECK (firstCalled);
    CHECK_FALSE (secondCalled);

    juce::LinuxEventLoop::unregisterFdCallback (first[0]);
    juce::LinuxEventLoop::unregisterFdCallback (second[0]);

    for (int fd : { first[0], first[1], second[0], second[1] })
        ::close (fd);
}

} // namespace eventloopcallbacktests
