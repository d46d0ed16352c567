#pragma once

#include <juce_core/juce_core.h>

/*  The operating-system services the instrument needs beyond what JUCE offers
    portably: the user's folders, the host's name, the locale, the machine's word
    size, the OS line of the log header and stack traces.

    Each service comes as a pure function of its inputs (tested with tables) and
    a thin wrapper that feeds it the running system's values.
*/
namespace platform
{
    //==============================================================================
    /** The first of the candidate folders that is an absolute path, in the order
        documents, home, temp; empty when none is. Keeps the data folder from ever
        becoming relative to the host's working directory.
    */
    juce::String chooseDocumentsFolder (const juce::String& documents,
                                        const juce::String& home,
                                        const juce::String& temp);

    /** The user's Documents folder (XDG_DOCUMENTS_DIR, else ~/Documents), or the
        home folder when that cannot be determined. Always an absolute path.
    */
    juce::File getDocumentsFolder();

    //==============================================================================
    /** The name of an executable from its full path: the part after the last path
        separator ('/' or '\\') and before the last dot that follows it. Without a
        dot it runs to the end; without a separator the whole path counts.
    */
    juce::String hostNameFromPath (const juce::String& executablePath);

    /** The name of the executable that loaded the plug-in. */
    juce::String getHostName();

    //==============================================================================
    struct LocaleCodes
    {
        juce::String language;  // ISO 639, lower case ("en" when unknown)
        juce::String country;   // ISO 3166 alpha-2, upper case ("US" when unknown)
    };

    /** Codes from a POSIX locale name: "de_AT.UTF-8" gives "de" "AT"; "C", "POSIX"
        and empty give "en" "US"; a part that is missing or malformed takes its default.
    */
    LocaleCodes localeFromName (const juce::String& localeName);

    /** The locale name in effect for messages: the first non-empty one of
        LC_ALL, LC_MESSAGES and LANG.
    */
    juce::String pickLocaleName (const juce::String& lcAll,
                                 const juce::String& lcMessages,
                                 const juce::String& lang);

    /** The user's language and country from the process environment. */
    LocaleCodes getUserLocale();

    //==============================================================================
    /** "64bit" or "32bit" for a kernel machine name as uname reports it
        ("x86_64", "aarch64" give "64bit"; "i686", "armv7l" give "32bit").
    */
    juce::String wordSizeFromMachine (const juce::String& machine);

    /** The word size of the running system (not of this build: a 32-bit build on a
        64-bit kernel says "64bit").
    */
    juce::String getSystemWordSize();

    /** The word size this code was built for. */
    juce::String getBuildWordSize();

    /** The log header's OS line for a kernel release: "Linux 6.1.0-18-amd64". */
    juce::String osLineFromRelease (const juce::String& kernelRelease);

    /** The OS line of the running system. */
    juce::String getOperatingSystemLine();

    //==============================================================================
    /** The current thread's stack, one frame per line. Allocates: not for use in a
        signal handler.
    */
    juce::String getStackBacktrace();

    /** Loads what the backtrace functions need on first use (the unwinder library),
        so that a later call from a signal handler does not have to.
    */
    void prepareBacktrace() noexcept;

    /** Writes the current thread's stack to each of the given file descriptors, one
        frame per line, each line ended by CR LF. Uses only calls that are safe
        inside a signal handler once prepareBacktrace() has run.
    */
    void writeBacktrace (const int* fds, int numFds) noexcept;

    /** The readable name of a type from the name its run-time type information
        gives ("N4juce10TextButtonE" gives "juce::TextButton"); the name as given
        when it cannot be demangled.
    */
    juce::String demangleTypeName (const char* typeName);

    /** The C library's English text for an error number, without touching the
        locale or allocating (safe inside a signal handler).
    */
    const char* describeError (int errorNumber) noexcept;

    /** Writes all bytes to a file descriptor, retrying after interruptions and
        partial writes. Safe inside a signal handler.
    */
    bool writeAll (int fd, const char* data, size_t numBytes) noexcept;

    //==============================================================================
    /** Maps the pages of a large block that is about to be written whole (a
        sample being loaded) in one call, instead of one page fault per page as
        the writes reach them. Small blocks, and kernels without the call, are
        left as they are.
    */
    void prefaultForWriting (void* block, size_t bytes) noexcept;

    //==============================================================================
    /** Whether the file (after symbolic links) is a regular file. Everything that
        opens a file for reading by name asks first: a pipe named like a bank
        would block its reader until something writes to it, a device would
        never end.
    */
    bool isRegularFile (const juce::File& file);

    //==============================================================================
    /** Keeps the shared library that holds this code loaded until the process
        ends, whatever its host unloads later: for what must be remembered for the
        whole process, when a host may unload the plug-in between two instances
        (a scan makes an instance, deletes it and unloads the library). Nothing
        happens for code linked into the program itself.
    */
    void keepThisLibraryLoaded() noexcept;
}
