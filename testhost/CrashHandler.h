#pragma once

namespace testhost
{

// Installs this host's own SIGSEGV handler (with sigaction). It writes
// "testhost: own crash handler ran" to stderr, then lets the default action end
// the process, so a test can see that a plug-in's handler passed the signal on.
void installOwnCrashHandler();

// Raises SIGSEGV in this thread. Returns only when no handler ended the process.
void raiseCrash();

} // namespace testhost
