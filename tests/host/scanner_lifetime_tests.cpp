// The scanner program never outlives the host that started it, nor its own limit,
// whatever the plug-in it checks does: the hanging fixture never returns.

#include <catch2/catch.hpp>

#include "processor/Zorna.h"
#include "host/PluginScanCheck.h"
#include "support/HostedPluginFixtures.h"
#include "support/TestHost.h"
#include "bench/HostStateFormat.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// A namespace of its own: the host tests are compiled as one batch.
namespace scannerlifetimetests
{
using hostedfixtures::Format;

namespace
{
    juce::uint32 now()   { return juce::Time::getMillisecondCounter(); }

    /** A process, with its start time so that a later process given the same pid
        is not taken for it. */
    struct Process
    {
        pid_t pid = 0;
        juce::String started;
    };

    /** The fields of /proc/<pid>/stat after the program's name: the state first,
        the start time at 19. */
    juce::StringArray statusOf (pid_t pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        return juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
    }

    Process identify (pid_t pid)
    {
        const auto status = statusOf (pid);
        return { pid, status.size() > 19 ? status[19] : juce::String() };
    }

    /** Still there and not just waiting to be collected. */
    bool isRunning (const Process& process)
    {
        if (process.pid <= 0)
            return false;

        const auto status = statusOf (process.pid);
        return status.size() > 19 && status[19] == process.started && status[0] != "Z" && status[0] != "X";
    }

    void killIfRunning (const Process& process)
    {
        if (isRunning (process))
            ::kill (process.pid, SIGKILL);
    }

    juce::String programOf (pid_t pid)
    {
        return juce::File ("/proc/" + juce::String (pid) + "/exe").getLinkedTarget().getFileName();
    }

    /** The children of a process ("self" or a pid) that run the program. */
    juce::Array<pid_t> childrenRunning (const juce::String& process, const juce::String& program)
    {
        juce::Array<pid_t> found;

        for (const auto& task : juce::File ("/proc/" + process + "/task").findChildFiles (juce::File::findDirectories, false))
            for (const auto& child : juce::StringArray::fromTokens (task.getChildFile ("children").loadFileAsString(), " \n", ""))
                if (child.getIntValue() > 0 && programOf (child.getIntValue()) == program)
                    found.addIfNotAlreadyThere (child.getIntValue());

        return found;
    }

    /** The test host on a thread of the test; however the test leaves, the host is
        killed and waited for. */
    class HostRun
    {
    public:
        explicit HostRun (const juce::StringArray& arguments)
            : thread ([this, arguments]
              {
                  result = TestHost::run (arguments);
                  finished = true;
              })
        {
        }

        ~HostRun()
        {
            while (! finished)
            {
                killHost();
                juce::Thread::sleep (5);
            }

            if (thread.joinable())
                thread.join();
        }

        /** The host's process, once it runs (0 before and after). */
        pid_t findHost() const
        {
            if (finished)
                return 0;

            const auto hosts = childrenRunning ("self", TestHost::getHostFile().getFileName());
            return hosts.isEmpty() ? 0 : hosts.getFirst();
        }

        void killHost()
        {
            if (const auto pid = findHost(); pid > 0)
                ::kill (pid, SIGKILL);
        }

        /** What the host did, once it has ended. */
        const TestHost::RunResult& waitForEnd()
        {
            thread.join();
            return result;
        }

        std::atomic<bool> finished { false };

    private:
        TestHost::RunResult result;
        std::thread thread;
    };

    /** Kills a process of the test's when the test leaves, however it leaves. */
    struct KilledAtEnd
    {
        Process process;
        ~KilledAtEnd()   { killIfRunning (process); }
    };

    /** A state with no zones that hosts the plug-in as its instrument, as the
        processor saves it: the plug-in cannot be loaded here, and the state keeps
        it as named. */
    juce::MemoryBlock stateHosting (const juce::File& instrument)
    {
        Zorna processor;
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        processor.prepareToPlay (44100.0, 512);
        auto& host = processor.getSamplerHost();
        host.setScanTimeLimit (200);

        host.restoreSetup (hostedfixtures::instrumentSetup (instrument));
        REQUIRE (host.instrumentSlot.instance == nullptr);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        REQUIRE (state.getSize() > 0);
        return state;
    }

    struct Ending
    {
        bool exited = false;
        int exitCode = -1;
        int signal = 0;
        bool killedByTest = false;
        juce::uint32 ms = 0;
    };

    /** Runs the scanner program with the arguments and waits for it to end; one
        still running after timeLimitMs is killed. */
    Ending runScanner (const juce::StringArray& arguments, int timeLimitMs)
    {
        const auto program = pluginscan::findScannerProgram().getFullPathName().toStdString();
        std::vector<std::string> strings { program };

        for (const auto& a : arguments)
            strings.push_back (a.toStdString());

        std::vector<char*> argv;

        for (auto& s : strings)
            argv.push_back (s.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        Ending ending;
        const auto start = now();
        pid_t pid = 0;
        const int spawned = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);

        if (spawned != 0)
            return ending;

        int status = 0;

        while (waitpid (pid, &status, WNOHANG) == 0)
        {
            if (now() - start > (juce::uint32) timeLimitMs)
            {
                ending.killedByTest = true;
                ::kill (pid, SIGKILL);
                while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
                break;
            }

            juce::Thread::sleep (5);
        }

        ending.ms = now() - start;
        ending.exited = WIFEXITED (status);
        ending.exitCode = ending.exited ? WEXITSTATUS (status) : -1;
        ending.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
        return ending;
    }
}

TEST_CASE ("Killing the host while the scanner program checks a hosted plug-in that never loads ends the scanner within 2 s, in either format", "[host][scanner][lifecycle][state][vst3][vst2]")
{
    const auto folder = TestHost::getEmptyScratchFolder ("scanner_lifetime");
    const auto bank = stateHosting (hostedfixtures::badPlugin ("ZornaTestHang", Format::vst2));

    for (const auto format : { Format::vst3, Format::vst2 })
    {
        const bool vst2 = format == Format::vst2;
        INFO ((vst2 ? "VST2" : "VST3"));
        const auto stateFile = folder.getChildFile (vst2 ? "state-vst2.bin" : "state-vst3.bin");
        const auto state = vst2 ? hoststate::wrapForVst2 (bank, 0x5a524e31, 0x10800, Zorna::numPrograms)
                                : hoststate::wrapForVst3 (bank);
        REQUIRE (stateFile.replaceWithData (state.getData(), state.getSize()));
        KilledAtEnd scanner;

        {
            // The restore checks the hosted plug-in in the scanner program, which
            // waits in the fixture for good; the restore waits for it for a while.
            HostRun run ({ (vst2 ? TestHost::getVst2File() : TestHost::getVst3File()).getFullPathName(),
                           "--load-state", stateFile.getFullPathName() });
            pid_t host = 0;
            const auto start = now();

            while (scanner.process.pid == 0 && ! run.finished && now() - start < 60000)
            {
                if (host == 0)
                    host = run.findHost();

                if (host > 0)
                    for (const auto pid : childrenRunning (juce::String (host), pluginscan::scannerProgramName))
                        scanner.process = identify (pid);

                juce::Thread::sleep (5);
            }

            if (scanner.process.pid == 0 && run.finished)
                FAIL ("the host ended before its check began: " << run.waitForEnd().describe());

            REQUIRE (scanner.process.pid > 0);
            REQUIRE (::kill (host, SIGKILL) == 0);
            const auto killed = now();
            const auto& result = run.waitForEnd();
            INFO (result.describe());
            CHECK (result.signal == SIGKILL);

            while (isRunning (scanner.process) && now() - killed < 2000)
                juce::Thread::sleep (5);

            CHECK_FALSE (isRunning (scanner.process));
        }
    }

    folder.deleteRecursively();
}

TEST_CASE ("The scanner program checking a plug-in that never returns ends by itself past its limit, and at once when the process given as its starter is not its parent", "[host][scanner][lifecycle]")
{
    struct Case
    {
        const char* name;
        bool starterIsParent;
        int limitMs;
        int exitCode;
    };

    const Case cases[] = {
        { "its starter waits, the limit passes", true, 500, pluginscan::overLimitExitCode },
        { "its starter is gone", false, 600000, pluginscan::starterGoneExitCode },
    };

    for (const auto& c : cases)
    {
        INFO (c.name);
        const auto starter = c.starterIsParent ? getpid() : getppid();
        const auto ending = runScanner ({ hostedfixtures::badPlugin ("ZornaTestHang", Format::vst2).getFullPathName(),
                                          juce::String (starter), juce::String (c.limitMs) },
                                        60000);
        INFO ("ended after " << ending.ms << " ms, exit code " << ending.exitCode << ", signal " << ending.signal);

        CHECK_FALSE (ending.killedByTest);
        CHECK (ending.exited);
        CHECK (ending.exitCode == c.exitCode);

        if (c.starterIsParent)
            CHECK (ending.ms >= (juce::uint32) c.limitMs);
    }
}
}
