/*
 * Runs a test case again in a new process of the same executable and turns that process's output
 * and exit code into checks of the calling case. An environment variable tells the two sides
 * apart: the parent passes it on, and the child, finding it set, gets false back at once and goes
 * on to the body. ranInChild spawns the executable itself and limits the wait through waitOrKill;
 * ranOnDisplayOfItsOwn starts a script and reads until its output ends.
 */
#include "support/ChildProcessCase.h"

#include <catch2/catch.hpp>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
    constexpr const char* childVariable = "ZORNA_TEST_CHILD_CASE";
}

namespace childcase
{
    // Polls every 10 ms and counts the sleeps, not the clock: 120000 allows up to 12000 polls. A
    // timeout of 0 kills without polling.
    bool waitOrKill (pid_t pid, int timeoutMs, int& status)
    {
        for (int waited = 0; waited < timeoutMs; waited += 10)
        {
            if (::waitpid (pid, &status, WNOHANG) == pid)
                return true;

            juce::Thread::sleep (10);
        }

        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
        // The blocking waitpid has reaped the child, so no zombie stays. A child that ended just
        // after the last poll also counts as unfinished.
        return false;
    }

    bool ranInChild (int timeoutMs)
    {
        if (std::getenv (childVariable) != nullptr)
            return false;

        const auto name = Catch::getResultCapture().getCurrentTestName();
        juce::TemporaryFile outputFile (".txt");
        const std::string outputPath = outputFile.getFile().getFullPathName().toStdString();

        // The output goes to a file: a pipe nobody reads while waiting could fill up.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

        std::vector<std::string> environment;

        for (char** e = environ; *e != nullptr; ++e)
            environment.emplace_back (*e);

        // Marks only the child's copy of the environment; set in this process, it would make later
        // cases run their bodies here.
        environment.push_back (std::string (childVariable) + "=1");
        std::vector<char*> envp;

        // Pointers are taken once the vector is complete, as growing it could move the strings.
        for (auto& e : environment)
            envp.push_back (e.data());

        envp.push_back (nullptr);

        std::string path = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
        std::string filter = name;
        char* argv[] = { path.data(), filter.data(), nullptr };

        pid_t pid = 0;
        const int spawnError = posix_spawn (&pid, path.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy (&actions);
        REQUIRE (spawnError == 0);

        int status = 0;
        const bool finished = waitOrKill (pid, timeoutMs, status);

        const auto output = outputFile.getFile().loadFileAsString();
        INFO (output);

        if (! finished)
            FAIL_CHECK ("the case did not finish within " << timeoutMs / 1000 << " s and was killed");

        CHECK (WIFEXITED (status));
        CHECK (WEXITSTATUS (status) == 0);

        // A filter that matched nothing runs nothing: the case must have run and passed.
        CHECK (output.contains ("All tests passed"));
        return true;
    }

    bool ranOnDisplayOfItsOwn (const char* marker, const char* screen, const char* testName)
    {
        if (std::getenv (marker) != nullptr)
            return false;

        const auto script = juce::File (ZORNA_TEST_SOURCE_DIR).getChildFile ("support/own-display.sh");
        ::setenv (marker, "1", 1);
        ::setenv ("ZORNA_TEST_SCREEN", screen, 1);
        juce::ChildProcess child;
        const bool started = child.start (juce::StringArray { script.getFullPathName(),
            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(), testName });
        ::unsetenv (marker);
        ::unsetenv ("ZORNA_TEST_SCREEN");
        // Checked after the variables are unset, because a failing REQUIRE throws and would leave
        // the marker set for later cases.
        REQUIRE (started);
        const auto output = child.readAllProcessOutput();
        INFO (output);
        CHECK (child.getExitCode() == 0);
        CHECK (output.contains ("All tests passed"));
        return true;
    }
}
