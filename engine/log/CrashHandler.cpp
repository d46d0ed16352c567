#include "engine/log/CrashHandler.h"
#include "engine/log/ActivityLog.h"
#include "platform/Platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <unistd.h>

namespace
{
    constexpr int handledSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
    constexpr int numHandledSignals = (int) (sizeof (handledSignals) / sizeof (handledSignals[0]));

    // Everything the handler reads is prepared at install time: a crashing process
    // may hold the allocator's or the loader's locks.
    struct sigaction previousActions[numHandledSignals];
    char crashLogPath[PATH_MAX + 1] = {};
    std::atomic<bool> reportInProgress { false };

    std::mutex installLock;
    bool installed = false;

    constexpr char reportStart[] = "\r\nZorna> Crash detected:";
    constexpr char lineEnd[] = "\r\n";

    //==============================================================================
    // A fixed-size text buffer for building messages without allocating.
    struct SignalSafeText
    {
        char data[768];
        size_t length = 0;

        void append (const char* text) noexcept
        {
            while (*text != 0 && length < sizeof (data))
                data[length++] = *text++;
        }

        void appendNumber (int value) noexcept
        {
            char digits[16];
            int n = 0;
            unsigned int magnitude = value < 0 ? 0u - (unsigned int) value : (unsigned int) value;

            do
            {
                digits[n++] = (char) ('0' + magnitude % 10);
                magnitude /= 10;
            }
            while (magnitude > 0);

            if (value < 0)
                digits[n++] = '-';

            while (n > 0 && length < sizeof (data))
                data[length++] = digits[--n];
        }
    };

    int indexOfSignal (int signalNumber) noexcept
    {
        for (int i = 0; i < numHandledSignals; ++i)
            if (handledSignals[i] == signalNumber)
                return i;

        return -1;
    }

    void crashSignalHandler (int signalNumber, siginfo_t* info, void*)
    {
        const int savedErrno = errno;

        writeCrashReport();

        // Hand the signal to whoever had it before us, for good: the host's own
        // handling (or the default action) decides what happens next.
        const int index = indexOfSignal (signalNumber);

        if (index >= 0)
        {
            ::sigaction (signalNumber, &previousActions[index], nullptr);
        }
        else
        {
            struct sigaction defaultAction {};
            defaultAction.sa_handler = SIG_DFL;
            ::sigaction (signalNumber, &defaultAction, nullptr);
        }

        // A fault the kernel raised for an instruction comes back, with its original
        // details, when the instruction runs again after this handler returns. Any
        // other signal (abort, kill) is raised again; it stays pending until we return.
        const bool faultFromInstruction = info != nullptr && info->si_code > 0 && signalNumber != SIGABRT;

        if (! faultFromInstruction)
            ::raise (signalNumber);

        errno = savedErrno;
    }

    bool isOurHandler (const struct sigaction& action) noexcept
    {
        return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == crashSignalHandler;
    }

    // Takes the handlers out again when this code is unloaded.
    struct UninstallWhenUnloaded
    {
        ~UninstallWhenUnloaded() { uninstallCrashHandler(); }
    };

    UninstallWhenUnloaded uninstallWhenUnloaded;
}

//==============================================================================
void installCrashHandler()
{
    const std::lock_guard<std::mutex> lock (installLock);

    if (installed)
        return;

    const auto path = getLogFile().getFullPathName();
    const auto numBytes = path.getNumBytesAsUTF8();

    if (numBytes < sizeof (crashLogPath))
        std::memcpy (crashLogPath, path.toRawUTF8(), numBytes + 1);
    else
        crashLogPath[0] = 0;

    platform::prepareBacktrace();

    struct sigaction action {};
    action.sa_sigaction = crashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset (&action.sa_mask);

    for (int i = 0; i < numHandledSignals; ++i)
        ::sigaction (handledSignals[i], &action, &previousActions[i]);

    installed = true;
}

void uninstallCrashHandler()
{
    const std::lock_guard<std::mutex> lock (installLock);

    if (! installed)
        return;

    for (int i = 0; i < numHandledSignals; ++i)
    {
        struct sigaction current {};

        // Leave alone a handler that someone installed after ours.
        if (::sigaction (handledSignals[i], nullptr, &current) == 0 && isOurHandler (current))
            ::sigaction (handledSignals[i], &previousActions[i], nullptr);
    }

    installed = false;
}

bool isCrashHandlerInstalled()
{
    const std::lock_guard<std::mutex> lock (installLock);
    return installed;
}

void writeCrashReport (void*)
{
    // One report at a time: a second thread crashing meanwhile goes straight on
    // to the previous handler.
    if (reportInProgress.exchange (true))
        return;

    const int savedErrno = errno;
    int fd = -1;

    if (crashLogPath[0] != 0)
        fd = ::open (crashLogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    else
        errno = ENOENT;

    if (fd >= 0)
    {
        const int fds[] = { fd, STDERR_FILENO };

        for (const int out : fds)
        {
            platform::writeAll (out, reportStart, sizeof (reportStart) - 1);
            platform::writeAll (out, lineEnd, sizeof (lineEnd) - 1);
        }

        platform::writeBacktrace (fds, 2);

        for (const int out : fds)
            platform::writeAll (out, lineEnd, sizeof (lineEnd) - 1);

        ::close (fd);
    }
    else
    {
        const int error = errno;

        SignalSafeText message;
        message.append (reportStart);
        message.append (" cannot write stacktrace file - ");
        message.append (platform::describeError (error));
        message.append (" (");
        message.appendNumber (error);
        message.append (")\r\n\r\n");

        platform::writeAll (STDERR_FILENO, message.data, message.length);
    }

    errno = savedErrno;
    reportInProgress.store (false);
}
