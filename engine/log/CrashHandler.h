#pragma once

/*  The crash report: when the process receives SIGSEGV, SIGBUS, SIGILL, SIGFPE or
    SIGABRT, "Zorna> Crash detected:" and a stack backtrace are appended to the
    activity log's "Log.txt" (created when missing) and written to the standard
    error. The handler then puts back whatever handler was there before and lets
    the signal happen again, so that the host's own crash handling still runs.
*/

/** Installs the crash handler, once per process (later calls do nothing). The log
    path is worked out here, since the handler itself may only make calls that are
    safe inside a signal handler.
*/
void installCrashHandler();

/** Puts back the handlers that were there before, for every signal whose handler
    is still ours. Runs by itself when this code is unloaded, so that the process is
    never left with a handler pointing into unmapped code.
*/
void uninstallCrashHandler();

/** True while this process's signals are routed through the crash handler. */
bool isCrashHandlerInstalled();

/** Writes the crash report. Uses only calls that are safe inside a signal handler;
    the argument is ignored. Without installCrashHandler() there is no log path and
    the report says that the file cannot be written.
*/
void writeCrashReport (void* ignored = nullptr);
