// A host whose X display goes away while the plug-in is loaded.
//
// A plug-in without a window holds no connection to the display (it is opened by
// the first window), so a scanner goes on as if nothing happened: Xlib has no
// connection to find broken and end the process from the plug-in's message
// thread, and nothing is torn down from there.
//
// With the plug-in's editor open there are connections (the host's and the
// plug-in's own), both served by the host's message loop on its main thread,
// where the editor's events are dispatched. Xlib ends the process with exit()
// from whichever call finds its connection broken first, with the editor still
// open and the plug-in loaded: that teardown must not damage the heap or crash.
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

namespace
{
    std::vector<std::pair<const char*, juce::File>> builtPlugins()
    {
        return { { "VST3", TestHost::getVst3File() }, { "VST2", TestHost::getVst2File() } };
    }
}

TEST_CASE ("A host whose X display goes away while the plug-in is loaded goes on without damage", "[plugin][shutdown]")
{
    for (const auto& [format, plugin] : builtPlugins())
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

TEST_CASE ("A host whose X display goes away while the plug-in's editor is open exits without damage", "[plugin][shutdown]")
{
    for (const auto& [format, plugin] : builtPlugins())
    {
        INFO (format);
        VirtualDisplay display;
        REQUIRE (display.isRunning());

        // A data folder with a log, so a crash report would also be written where a
        // user finds it.
        const auto home = TestHost::getScratchFolder ("display_loss_tests").getNonexistentChildFile (format, "", false);
        const auto log = home.getChildFile ("Documents/Varnex/Zorna/Log.txt");
        REQUIRE (log.getParentDirectory().createDirectory().wasOk());
        REQUIRE (log.replaceWithText (""));

        TestHost::RunOptions options;
        options.environment.set ("DISPLAY", display.getName());
        options.environment.set ("HOME", home.getFullPathName());
        options.environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
        options.timeoutMs = 60000;   // only so that a process that never ends cannot hang the suite
        options.onOutput = [&display] (const juce::String& output)
        {
            if (! display.wasTakenAway() && (output.startsWith ("editor: open") || output.contains ("\neditor: open")))
                display.takeAway();
        };

        const auto result = TestHost::run ({ plugin.getFullPathName(), "--until-display-lost", "--editor" }, options);
        INFO (result.describe());

        REQUIRE (display.wasTakenAway());   // the plug-in's window showed first
        CHECK_FALSE (result.timedOut);
        CHECK (result.signal == 0);        // no SIGABRT from the allocator, no SIGSEGV
        CHECK (result.exitCode != 0);      // ended by Xlib's exit on the broken connection
        CHECK_FALSE (result.errors.contains ("testhost: "));   // not by a failure of the host's own

        const auto everything = result.output + result.errors;

        for (const char* sign : { "malloc", "corrupt", "double free", "free()", "Crash detected", "Segmentation", "Abort" })
        {
            INFO (sign);
            CHECK_FALSE (everything.containsIgnoreCase (sign));
        }

        CHECK_FALSE (log.loadFileAsString().contains ("Crash detected"));
    }
}
