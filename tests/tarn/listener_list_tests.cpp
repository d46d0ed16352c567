/*
 * Checks a listener list from several sides: the order of a synchronous walk, edits made during
 * one, calls posted for later, and removal while another thread is notifying. The named listeners
 * write into a vector shared by the test, so the order of calls can be compared as a whole. Posted
 * calls go through JUCE's message queue and arrive when the test pumps it. In the threaded cases
 * listeners are removed before they are destroyed, which relies on remove() waiting for a callback
 * in progress.
 */
#include <catch2/catch.hpp>
#include "tarn/AsyncListenerList.h"

#include <thread>

namespace
{

    // ping is the one callback a listener must supply; the other two have empty bodies, so the
    // threaded listeners override just ping. The three take one, three and no arguments, to
    // exercise calls of different shapes.
    struct Probe
    {
        virtual ~Probe() = default;
        virtual void ping (int) = 0;
        virtual void ping3 (int, int, bool) {}
        virtual void bare() {}
    };

    using List = tarn::AsyncListenerList<Probe>;

    /** A listener that records its name and may run an action when called. */
    struct Named : Probe
    {
        Named (std::vector<char>& l, char n) : log (l), name (n) {}
        // The name is logged before the action runs, so a listener that removes itself still
        // appears. ping3 does not run the action.
        void ping (int) override { log.push_back (name); if (onCall) onCall(); }
        void ping3 (int a, int b, bool c) override { values = { a, b, c ? 1 : 0 }; log.push_back (name); }
        void bare() override { log.push_back (name); if (onCall) onCall(); }

        std::vector<char>& log;
        char name;
        std::function<void()> onCall;
        std::vector<int> values;
    };

    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}

TEST_CASE ("Listener walks go from the newest to the oldest and survive edits during the walk", "[tarn][listeners]")
{
    std::vector<char> log;
    Named a (log, 'A'), b (log, 'B'), c (log, 'C'), d (log, 'D'), e (log, 'E');
    List list;

    SECTION ("plain order, duplicates and null ignored")
    {
        list.add (&a); list.add (&b); list.add (&c);
        list.add (&b); list.add (nullptr);
        list.call (&Probe::ping, 1);
        CHECK (log == std::vector<char> { 'C', 'B', 'A' });
    }

    SECTION ("an empty list calls nothing; removing an absent listener does nothing")
    {
        list.remove (&a);
        list.call (&Probe::ping, 1);
        list.call (&Probe::bare);
        CHECK (log.empty());
    }

    SECTION ("a listener removing itself lets the walk go on with the next older one")
    {
        list.add (&a); list.add (&b); list.add (&c);
        b.onCall = [&] { list.remove (&b); };
        list.call (&Probe::ping, 1);
        CHECK (log == std::vector<char> { 'C', 'B', 'A' });
        CHECK (list.size() == 2);
    }

    SECTION ("D removing the older B reaches D a second time and never B")
    {
        list.add (&a); list.add (&b); list.add (&c); list.add (&d);
        // D sits at index 3, above C, B and A. Removing B moves C to 1 and D to 2, so a walk
        // counting down meets D again at 2, then C and A. D's second removal finds B absent and
        // changes nothing.
        d.onCall = [&] { list.remove (&b); };
        list.call (&Probe::ping, 1);
        CHECK (log == std::vector<char> { 'D', 'D', 'C', 'A' });
    }

    SECTION ("the zero-argument walk follows the same rules")
    {
        list.add (&a); list.add (&b); list.add (&c); list.add (&d);
        d.onCall = [&] { list.remove (&b); };
        list.call (&Probe::bare);
        CHECK (log == std::vector<char> { 'D', 'D', 'C', 'A' });
    }

    SECTION ("a listener added during a walk is called by the next walk only")
    {
        list.add (&a); list.add (&b);
        b.onCall = [&] { list.add (&e); b.onCall = nullptr; };
        // E goes in above the place the walk has reached, and counting down does not get there.
        list.call (&Probe::ping, 1);
        CHECK (log == std::vector<char> { 'B', 'A' });
        log.clear();
        list.call (&Probe::ping, 1);
        CHECK (log == std::vector<char> { 'E', 'B', 'A' });
    }

    SECTION ("removing every listener ends the walk")
    {
        list.add (&a); list.add (&b); list.add (&c);
        c.onCall = [&] { list.remove (&a); list.remove (&b); list.remove (&c); };
        list.call (&Probe::ping, 1);
        CHECK (log == std::vector<char> { 'C' });
    }
}

TEST_CASE ("Posted notifications carry the values of the call and vanish with the list", "[tarn][listeners]")
{
    std::vector<char> log;
    Named a (log, 'A');

    SECTION ("arguments are copied when posted")
    {
        List list;
        list.add (&a);
        int program = 5, zone = 2;
        list.callAsync (&Probe::ping3, program, zone, true);
        // Had the message kept references to these locals, delivery would show 9 and 9.
        program = 9; zone = 9;
        CHECK (log.empty());
        pumpMessages (50);
        CHECK (log == std::vector<char> { 'A' });
        CHECK (a.values == std::vector<int> { 5, 2, 1 });
    }

    SECTION ("a message delivered after the list is gone calls nothing")
    {
        {
            // The block ends with both messages still queued. The listener outlives the list, so a
            // stray delivery would be logged.
            List list;
            list.add (&a);
            list.callAsync (&Probe::ping3, 5, 2, true);
            list.callAsync (&Probe::bare);
        }
        pumpMessages (50);
        CHECK (log.empty());
    }
}

TEST_CASE ("Removing a listener waits for a callback running on another thread", "[tarn][listeners]")
{
    struct Slow : Probe
    {
        std::atomic<bool> inside { false }, finished { false };
        void ping (int) override
        {
            inside = true;
            juce::Thread::sleep (50);
            finished = true;
        }
    };

    List list;
    auto slow = std::make_unique<Slow>();
    list.add (slow.get());

    std::thread notifier ([&] { list.call (&Probe::ping, 1); });

    // Without this wait remove() could win the race, the callback would not run and finished would
    // stay false.
    while (! slow->inside)
        juce::Thread::yield();

    list.remove (slow.get());
    CHECK (slow->finished.load());   // remove() returned only after the callback left
    slow.reset();
    notifier.join();
}

TEST_CASE ("Concurrent notification and registration keep the list consistent", "[tarn][listeners]")
{
    struct Counter : Probe
    {
        std::atomic<int> calls { 0 };
        void ping (int) override { ++calls; }
    };

    List list;
    Counter stable;
    list.add (&stable);
    std::atomic<bool> stop { false };

    // At least one call, however late the thread is scheduled.
    std::thread audioLike ([&]
    {
        do
        {
            list.call (&Probe::ping, 1);
        }
        while (! stop);
    });

    for (int i = 0; i < 2000; ++i)
    {
        // The transient listener is freed at the end of each round, so a notifier still using its
        // pointer after remove() would call a dead object.
        auto transient = std::make_unique<Counter>();
        list.add (transient.get());
        juce::Thread::yield();
        list.remove (transient.get());
    }

    stop = true;
    audioLike.join();
    CHECK (list.size() == 1);
    CHECK (stable.calls > 0);
}
