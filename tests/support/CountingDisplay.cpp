/*
 * Holds a Unix socket under a display number and serves it from one thread, which polls it
 * together with a pipe. The constructor sets up both before the thread starts, so the descriptors
 * need no lock; the connection count, which changes later, is atomic. The destructor writes to the
 * pipe, joins the thread and only then closes what the thread was polling.
 */
#include "support/CountingDisplay.h"

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace guitest
{
    CountingDisplay::CountingDisplay()
    {
        // Starting from the process id spreads out test processes running side by side: id 12345
        // tries 4345 first, then up to 199 numbers above it.
        for (int number = 4000 + (int) (::getpid() % 2000), tries = 0; tries < 200 && listener < 0; ++number, ++tries)
        {
            // A display with a socket file belongs to a real server.
            const auto path = "/tmp/.X11-unix/X" + std::to_string (number);

            if (::access (path.c_str(), F_OK) == 0)
                continue;

            const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

            if (fd < 0)
                return;

            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::memcpy (address.sun_path + 1, path.data(), path.size());   // abstract: a leading NUL
            // The length delimits an abstract name, so trailing zeros must not be counted: 20
            // characters for display 4345, plus the NUL.
            const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + path.size());

            if (::bind (fd, reinterpret_cast<sockaddr*> (&address), length) == 0 && ::listen (fd, 16) == 0)
            {
                listener = fd;
                name = ":" + juce::String (number);
            }
            else
            {
                ::close (fd);
            }
        }

        if (listener < 0 || ::pipe2 (wakeUp, O_CLOEXEC) != 0)
            return;

        thread = std::thread ([this] { run(); });
    }

    CountingDisplay::~CountingDisplay()
    {
        if (thread.joinable())
        {
            const char stop = 1;
            [[maybe_unused]] const auto written = ::write (wakeUp[1], &stop, 1);
            thread.join();
        }

        for (int fd : { listener, wakeUp[0], wakeUp[1] })
            if (fd >= 0)
                ::close (fd);
    }

    void CountingDisplay::run()
    {
        for (;;)
        {
            pollfd fds[2] { { listener, POLLIN, 0 }, { wakeUp[0], POLLIN, 0 } };

            if (::poll (fds, 2, -1) < 0)
                continue;

            if (fds[1].revents != 0)
                return;

            if ((fds[0].revents & POLLIN) != 0)
            {
                const int client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

                if (client >= 0)
                {
                    // Counted before closing, so a client that sees the connection drop is already
                    // in the count.
                    ++connections;
                    ::close (client);
                }
            }
        }
    }
}
