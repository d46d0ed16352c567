/*
 * Starts a child process with its own arguments and environment, collects what it prints, and
 * picks values out of the text and the WAV files it leaves. RunOptions goes into run, which spawns
 * the process, drains both output pipes until they close or the deadline passes, then reaps it and
 * fills a RunResult. Tests then search that result with linesStartingWith, lineFrom and getField.
 * Failures are reported in the returned value, not thrown.
 */
#include "support/TestHost.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestHost
{

juce::File getHostFile()  { return juce::File (ZORNA_TEST_HOST_PATH); }
juce::File getVst3File()  { return juce::File (ZORNA_TEST_VST3_PATH); }
juce::File getVst2File()  { return juce::File (ZORNA_TEST_VST2_PATH); }

juce::File getScratchFolder (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
    folder.createDirectory();
    return folder;
}

juce::File getEmptyScratchFolder (const juce::String& name)
{
    auto folder = getScratchFolder (name);
    // This removes the folder itself along with its contents, so it has to be created a second
    // time.
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

juce::String lineFrom (const juce::String& output, const juce::String& marker)
{
    // Splitting and rejoining turns every line ending into a plain \n, so the cut also works on
    // \r\n text: "log bus: 1\r\nnext" with marker "bus:" gives "bus: 1".
    return juce::StringArray::fromLines (output).joinIntoString ("\n").fromFirstOccurrenceOf (marker, true, false)
                                                .upToFirstOccurrenceOf ("\n", false, false);
}

void RunOptions::setHome (const juce::File& home)
{
    environment.set ("HOME", home.getFullPathName());
    // Set along with HOME, because an inherited XDG_CONFIG_HOME would otherwise keep pointing
    // outside the given folder.
    environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
}

juce::File getVst3BinaryFile()
{
    const auto bundle = getVst3File();
    return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

juce::StringArray RunResult::linesStartingWith (const juce::String& prefix) const
{
    juce::StringArray lines;

    for (auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (prefix))
            lines.add (line);

    return lines;
}

juce::String RunResult::describe() const
{
    juce::String text = "zorna_testhost " + arguments.joinIntoString (" ") + "\n";

    // The order matters: a run that timed out was killed and so also carries a signal, and must be
    // reported as a timeout first.
    if (startFailed)     text << "could not be started\n";
    else if (timedOut)   text << "timed out and was killed\n";
    else if (signal != 0) text << "ended by signal " << signal << "\n";
    else                 text << "exit code " << exitCode << "\n";

    return text + "--- stdout\n" + output + "--- stderr\n" + errors;
}

namespace
{
    // The child's environment: ours, with the requested variables replaced or added.
    std::vector<std::string> makeEnvironment (const juce::StringPairArray& changes, const juce::StringArray& removed)
    {
        std::vector<std::string> result;

        for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        {
            const juce::String entry { juce::CharPointer_UTF8 (*e) };

            const auto key = entry.upToFirstOccurrenceOf ("=", false, false);

            // Replaced variables are dropped here and appended below, so each appears once. A name
            // both changed and removed still ends up set.
            if (! changes.containsKey (key) && ! removed.contains (key))
                result.push_back (entry.toStdString());
        }

        for (auto& key : changes.getAllKeys())
            result.push_back ((key + "=" + changes[key]).toStdString());

        return result;
    }

    struct Pipe
    {
        // -1 marks a closed end. The close methods restore it, so the destructor never closes a
        // descriptor twice, and isValid doubles as "still being read" in run's loop.
        int fds[2] { -1, -1 };

        // Close-on-exec keeps these descriptors out of the child; only the dup2 copies on its
        // stdout and stderr survive the exec.
        Pipe()   { if (::pipe2 (fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1; }
        ~Pipe()  { closeRead(); closeWrite(); }

        bool isValid() const noexcept  { return fds[0] >= 0; }
        void closeRead()   { if (fds[0] >= 0) ::close (fds[0]); fds[0] = -1; }
        void closeWrite()  { if (fds[1] >= 0) ::close (fds[1]); fds[1] = -1; }
    };
}

RunResult run (const juce::StringArray& arguments, const RunOptions& options)
{
    RunResult result;
    result.arguments = arguments;

    const auto hostPath = (options.program != juce::File() ? options.program : getHostFile()).getFullPathName().toStdString();
    std::vector<std::string> argStrings { hostPath };

    for (auto& a : arguments)
        argStrings.push_back (a.toStdString());

    // The pointers refer into argStrings, so they are taken only once that vector is complete;
    // growing it later would leave them dangling.
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back (a.data());
    argv.push_back (nullptr);

    auto envStrings = makeEnvironment (options.environment, options.removedEnvironment);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back (e.data());
    envp.push_back (nullptr);

    Pipe out, err;

    if (! out.isValid() || ! err.isValid())
    {
        result.startFailed = true;
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, out.fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, err.fds[1], STDERR_FILENO);

    pid_t pid = 0;
    const int spawnError = ::posix_spawn (&pid, hostPath.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    // The parent must drop its write ends, or read would never report end of file and the loop
    // would run until the deadline.
    out.closeWrite();
    err.closeWrite();

    if (spawnError != 0)
    {
        result.startFailed = true;
        result.errors = "posix_spawn failed: " + juce::String (std::strerror (spawnError));
        return result;
    }

    // Read both streams as they come, so that neither pipe can fill up and stall the host.
    juce::MemoryOutputStream stdoutData, stderrData;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + options.timeoutMs;

    while (out.isValid() || err.isValid())
    {
        const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();

        if (remaining <= 0)
        {
            // The kill is followed by the waitpid below, so a timed-out run normally has signal 9
            // and exitCode still -1.
            result.timedOut = true;
            ::kill (pid, SIGKILL);
            break;
        }

        // A stream that has ended has descriptor -1, which poll ignores, leaving its revents at 0.
        pollfd fds[2] { { out.fds[0], POLLIN, 0 }, { err.fds[0], POLLIN, 0 } };
        // Waits at most a second per turn: 2500 ms remaining gives 1000, 300.7 gives 300. An
        // interrupted poll leaves revents at 0, so the loop just goes round again.
        const int ready = ::poll (fds, 2, (int) juce::jmin (remaining, 1000.0));

        if (ready < 0 && errno != EINTR)
            break;

        for (int i = 0; i < 2; ++i)
        {
            // Any event counts, not just POLLIN: a hang-up without data must reach read, whose 0
            // closes the pipe and lets the loop end.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;

            char buffer[65536];
            const auto n = ::read (fds[i].fd, buffer, sizeof (buffer));
            auto& pipe = i == 0 ? out : err;

            if (n > 0)
            {
                (i == 0 ? stdoutData : stderrData).write (buffer, (size_t) n);

                // Runs inside the read loop, so time spent in the callback counts against the
                // timeout.
                if (i == 0 && options.onOutput)
                    options.onOutput (stdoutData.toUTF8());
            }
            else if (n == 0 || errno != EINTR)
                pipe.closeRead();
        }
    }

    int status = 0;

    // Retried when interrupted, since status would otherwise stay 0 and pass for a clean exit.
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}

    if (WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        result.signal = WTERMSIG (status);

    result.output = stdoutData.toUTF8();
    result.errors = stderrData.toUTF8();
    return result;
}

juce::String getField (const juce::String& line, const juce::String& key)
{
    // The leading space stops "name" from matching inside "filename=", and means a key at the very
    // start of the line is not found.
    const auto marker = " " + key + "=";
    const int start = line.indexOf (marker);

    if (start < 0)
        return {};

    // Both the index and the pointer step count characters, not bytes, so text beyond ASCII before
    // the key does no harm.
    auto p = line.getCharPointer() + (start + marker.length());

    if (*p != '"')
        return juce::String (p).upToFirstOccurrenceOf (" ", false, false);

    juce::String value;

    for (++p; ! p.isEmpty() && *p != '"'; ++p)
    {
        // A backslash makes the next character literal, except n and r, which become line breaks:
        // a\"b gives a"b. A backslash at the very end of the line is kept.
        if (*p == '\\' && ! (p + 1).isEmpty())
        {
            ++p;
            const auto c = *p;
            value += c == 'n' ? juce::juce_wchar ('\n') : (c == 'r' ? juce::juce_wchar ('\r') : c);
        }
        else
        {
            value += *p;
        }
    }

    return value;
}

std::optional<WavFile> readWav (const juce::File& file)
{
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return {};

    juce::WavAudioFormat format;
    // The reader takes over the stream; true has the stream deleted as well when the format is not
    // recognised.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));

    if (reader == nullptr)
        return {};

    WavFile wav;
    wav.sampleRate = reader->sampleRate;
    wav.bitsPerSample = reader->bitsPerSample;
    wav.usesFloatingPoint = reader->usesFloatingPointData;
    wav.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    // Samples arrive as floats whatever the file stores; bitsPerSample and usesFloatingPoint keep
    // the stored format.
    if (! reader->read (&wav.samples, 0, (int) reader->lengthInSamples, 0, true, true))
        return {};

    return wav;
}

} // namespace TestHost
