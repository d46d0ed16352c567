// A plug-in scanner whose X display goes away while the plug-in is loaded. A
// plug-in without a window holds no connection to the display (it is opened by
// the first window), so the scanner goes on as if nothing happened: Xlib has no
// connection to find broken and end the process from the plug-in's message
// thread, and nothing is torn down from there.
#include <catch2/catch.hpp>

#include "support/TestHost.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    /** An Xvfb server of the test's own, which the test can take away. */
    class VirtualDisplay
    {
    public:
        VirtualDisplay()
        {
            // Numbers from :500 up, never :0: a plug-in started without DISPLAY takes
            // ":0.0", and must not reach a server this test is about to take away.
            for (int number = 500; number < 900 && pid <= 0; ++number)
            {
                const auto lock = juce::File ("/tmp/.X" + juce::String (number) + "-lock");

                // A lock left by a server that was killed is stale: Xvfb replaces it.
                if (lock.exists() && ::kill ((pid_t) lock.loadFileAsString().trim().getIntValue(), 0) == 0)
                    continue;

                const auto display = ":" + std::to_string (number);
                const char* argv[] = { "Xvfb", display.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr };

                posix_spawn_file_actions_t actions;
                posix_spawn_file_actions_init (&actions);
                posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
                posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
                pid_t candidate = -1;
                const int spawned = ::posix_spawnp (&candidate, "Xvfb", &actions, nullptr, const_cast<char**> (argv), environ);
                posix_spawn_file_actions_destroy (&actions);

                if (spawned != 0)
                    return;

                // Ours once the lock names our server and the socket is there (another
                // test's server may have taken the number a moment before).
                const auto socket = juce::File ("/tmp/.X11-unix/X" + juce::String (number));

                for (int i = 0; i < 200; ++i)
                {
                    if (lock.loadFileAsString().trim() == juce::String (candidate) && socket.exists())
                    {
                        pid = candidate;
                        name = juce::String (display);
                        break;
                    }

                    if (::waitpid (candidate, nullptr, WNOHANG) == candidate)
                        break;

                    juce::Thread::sleep (100);
                }

                if (pid <= 0)
                {
                    ::kill (candidate, SIGTERM);
                    ::waitpid (candidate, nullptr, 0);
                }
            }
        }

        ~VirtualDisplay()   { takeAway(); }

        bool isRunning() const noexcept             { return pid > 0 && name.isNotEmpty(); }
        const juce::String& getName() const noexcept { return name; }
        bool wasTakenAway() const noexcept          { return takenAway; }

        /** Kills the server: every client's connection breaks at once. */
        void takeAway()
        {
            if (pid <= 0)
                return;

            ::kill (pid, SIGKILL);
            int status = 0;

            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}

            pid = -1;
            takenAway = true;
        }

    private:
        pid_t pid = -1;
        juce::String name;
        bool takenAway = false;
    };
}

TEST_CASE ("A host whose X display goes away while the plug-in is loaded goes on without damage", "[plugin][shutdown]")
{
    const std::pair<const char*, juce::File> formats[] = {
        { "VST3", TestHost::getVst3File() },
        { "VST2", TestHost::getVst2File() },
    };

    for (const auto& [format, plugin] : formats)
    {
        INFO (format);
        VirtualDisplay display;
        REQUIRE (display.isRunning());

        TestHost::RunOptions options;
        options.environment.set ("DISPLAY", display.getName());
        options.timeoutMs = 12000;   // the host waits for good: the test ends it after this
        options.onOutput = [&display] (const juce::String& output)
        {
            if (! display.wasTakenAway() && (output.startsWith ("loaded: ") || output.contains ("\nloaded: ")))
                display.takeAway();
        };

        const auto result = TestHost::run ({ plugin.getFullPathName(), "--until-display-lost" }, options);
        INFO (result.describe());

        REQUIRE (display.wasTakenAway());
        CHECK (result.timedOut);           // still running long after the display went away
        CHECK (result.exitCode == -1);     // never ended by the broken connection

        const auto everything = result.output + result.errors;

        for (const char* sign : { "malloc", "corrupt", "double free", "free()", "Crash detected", "Segmentation", "Abort", "XIO" })
        {
            INFO (sign);
            CHECK_FALSE (everything.containsIgnoreCase (sign));
        }
    }
}
