/*
 * Spawns the scanner program on a plug-in path and turns the way that process ended into a Result,
 * whose text the caller can show. tryInChildProcess is the starter's side: it spawns, polls until
 * exit, cancel or deadline, then maps the wait status to an Outcome. probe is the child's side,
 * and its return value is the exit code which that mapping looks for, so the two must agree on the
 * constants. addFormats and formatsClaiming are used by probe and by SamplerHost alike, so both
 * sides judge a path by the same formats.
 */
#include "host/PluginScanCheck.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is passed to the spawn so that the scanner
// inherits the host's environment.
extern char** environ;

namespace pluginscan
{
    juce::String Result::describe (int timeLimitMs) const
    {
        switch (outcome)
        {
            case Outcome::survived:  return {};
            case Outcome::crashed:   return "Plugin crashed while loading (signal " + juce::String (detail) + ")";
            // Whole seconds, rounded down but never below one: 2500 ms reads as 2, 400 ms as 1.
            case Outcome::hung:      return "Plugin did not finish loading within "
                                            + juce::String (juce::jmax (1, timeLimitMs / 1000)) + " seconds";
            case Outcome::exited:    return "Plugin ended its process while loading (exit code "
                                            + juce::String (detail) + ")";
            case Outcome::cancelled: return "The check of the plugin was cancelled";
            case Outcome::noScanner: break;
        }

        return "Cannot check the plugin: the program " + juce::String (scannerProgramName) + " is missing";
    }

    juce::File findScannerProgram()
    {
        Dl_info info {};
        juce::File module;

        // The address of a function in this code leads to the module it is linked into, which
        // inside a host is the plug-in's binary and not the host's executable. A relative name is
        // resolved against the working directory; an absolute one passes through getChildFile
        // unchanged.
        if (dladdr (reinterpret_cast<void*> (&findScannerProgram), &info) != 0 && info.dli_fname != nullptr)
            module = juce::File::getCurrentWorkingDirectory().getChildFile (info.dli_fname);

        // The main program's own name may come without its folder.
        if (! module.existsAsFile())
            module = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

        return module.getSiblingFile (scannerProgramName);
    }

    Result tryInChildProcess (const juce::File& scanner, const juce::String& pluginPath, int timeLimitMs,
                              const std::function<bool()>& shouldStop)
    {
        Result result;

        if (! scanner.existsAsFile())
            return result;

        // The child's output is the plug-in's chatter: nobody reads it.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        // The scanner ends with this process and past the limit on its own: it is
        // told who started it and the limit.
        const auto program = scanner.getFullPathName().toStdString();
        const auto path = pluginPath.toStdString();
        const auto starter = std::to_string (getpid());
        const auto limit = std::to_string (juce::jmax (0, timeLimitMs));
        // argv only points into the four strings above, so they must stay alive until the spawn
        // has returned.
        char* argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (path.c_str()),
                         const_cast<char*> (starter.c_str()), const_cast<char*> (limit.c_str()), nullptr };

        // The child starts with every signal at its default and none blocked, whatever
        // the host did to its own threads: a crash must end it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &all);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t pid = 0;
        const int spawned = posix_spawn (&pid, program.c_str(), &actions, &attributes, argv, environ);
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);

        // No child exists to wait for; the outcome stays noScanner, as for a missing file.
        if (spawned != 0)
            return result;

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeLimitMs);
        int status = 0;

        for (;;)
        {
            const pid_t ended = waitpid (pid, &status, WNOHANG);

            if (ended == pid)
                break;

            // The exit status cannot be had, for example with ECHILD when the host ignores
            // SIGCHLD. The file then counts as crashed, with detail 0, so it is not accepted.
            if (ended < 0 && errno != EINTR)
            {
                result.outcome = Outcome::crashed;
                return result;
            }

            // Asked only after waitpid found the child still running, so a finished check keeps
            // its own result. When a cancel and the deadline fall together, the cancel wins.
            const bool stopped = shouldStop && shouldStop();

            if (stopped || juce::Time::getMillisecondCounter() >= deadline)
            {
                kill (pid, SIGKILL);
                // Blocks until the killed child is reaped, so no zombie remains; a signal that
                // interrupts the wait only repeats it.
                while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
                result.outcome = stopped ? Outcome::cancelled : Outcome::hung;
                return result;
            }

            juce::Thread::sleep (5);
        }

        if (WIFSIGNALED (status))
        {
            result.outcome = Outcome::crashed;
            result.detail = WTERMSIG (status);
        }
        else if (WIFEXITED (status) && WEXITSTATUS (status) == survivedExitCode)
        {
            result.outcome = Outcome::survived;
        }
        else if (WIFEXITED (status) && WEXITSTATUS (status) == overLimitExitCode)
        {
            // The scanner's own watchdog ended it, which means the same to the caller as a kill at
            // the deadline.
            result.outcome = Outcome::hung;
        }
        else
        {
            // Any other exit code lands here, even 0: a plug-in that calls exit(0) while loading
            // gives exited with detail 0, not survived.
            result.outcome = Outcome::exited;
            result.detail = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

        return result;
    }

    void addFormats (juce::AudioPluginFormatManager& formats)
    {
        // The manager takes ownership of the formats. Their order carries through formatsClaiming
        // to the scan, so a VST2 description is found ahead of a VST3 one.
        formats.addFormat (new juce::VSTPluginFormat());
        formats.addFormat (new juce::VST3PluginFormat());
    }

    juce::Array<juce::AudioPluginFormat*> formatsClaiming (juce::AudioPluginFormatManager& formats, const juce::String& path)
    {
        juce::Array<juce::AudioPluginFormat*> claiming;

        // Tested before a File is made of the path, since juce::File expects an absolute one. The
        // pointers returned belong to the manager and must not outlive it.
        if (! juce::File::isAbsolutePath (path) || ! juce::File (path).exists())
            return claiming;

        for (auto* format : formats.getFormats())
            if (format->fileMightContainThisPluginType (path))
                claiming.add (format);

        return claiming;
    }

    int probe (const juce::String& pluginPath)
    {
        constexpr double rate = 44100.0;
        constexpr int block = 512;

        juce::AudioPluginFormatManager formats;
        addFormats (formats);
        juce::KnownPluginList known;
        juce::OwnedArray<juce::PluginDescription> found;

        for (auto* format : formatsClaiming (formats, pluginPath))
            known.scanAndAddFile (pluginPath, false, found, *format);

        // Nothing found, a failed instantiation and too many channels all return the survived
        // code: refusing such a file is left to loadCheckedPlugin in the host.
        if (found.isEmpty())
            return survivedExitCode;

        juce::String error;
        auto instance = formats.createPluginInstance (*found.getFirst(), rate, block, error);

        if (instance == nullptr)
            return survivedExitCode;

        const int channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());

        if (channels > 128)
            return survivedExitCode;

        instance->setRateAndBufferSizeDetails (rate, block);
        instance->prepareToPlay (rate, block);

        // Inputs and outputs share one buffer, so it needs the larger count: 2 in and 6 out take 6
        // channels, and none at all still takes 1.
        juce::AudioBuffer<float> buffer (juce::jmax (1, channels), block);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        instance->processBlock (buffer, midi);
        // The plug-in may have left events of its own in the buffer; the second block should hold
        // just the note-off.
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        instance->processBlock (buffer, midi);

        instance->releaseResources();
        // Destroyed before the return, so that a crash while unloading also keeps the survived
        // code from being reported.
        instance.reset();
        return survivedExitCode;
    }
}
