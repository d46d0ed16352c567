/*
 * Gathers what the program needs to know about its surroundings (folders, host, locale, system)
 * and wraps low-level chores such as backtraces, complete writes to descriptors and memory
 * prefaulting. Several lookups come in two halves: one reads the system or the environment, the
 * other decides from plain strings alone, so its rules can be exercised with made-up values. When
 * a source is missing or unusable, the lookups fall back on a default instead of reporting an
 * error.
 */
#include "platform/Platform.h"

#include <cerrno>
#include <dlfcn.h>
#include <cxxabi.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <execinfo.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform
{

//==============================================================================
juce::String chooseDocumentsFolder (const juce::String& documents,
                                    const juce::String& home,
                                    const juce::String& temp)
{
    // The order is the preference. An empty or relative path is passed over: with "", "/home/user"
    // and "/tmp" the result is "/home/user".
    for (auto* candidate : { &documents, &home, &temp })
        if (candidate->startsWithChar ('/'))
            return *candidate;

    return {};
}

juce::File getDocumentsFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
    const auto home      = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    const auto temp      = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();

    // JUCE makes "~/Documents" into "/Documents" when the home folder is unknown.
    const bool documentsUsable = documents.isNotEmpty() && home.isNotEmpty();

    // Withholding an unusable documents path lets the choice move on to the home folder, then the
    // temporary one.
    const auto chosen = chooseDocumentsFolder (documentsUsable ? documents : juce::String(), home, temp);
    return chosen.isNotEmpty() ? juce::File (chosen) : juce::File ("/tmp");
}

//==============================================================================
juce::String hostNameFromPath (const juce::String& executablePath)
{
    // The later of the two separators counts, so "C:\Apps\Host.exe" gives "Host" as
    // "/opt/Host.bin" does. Without a separator both searches give -1, and the substring from 0 is
    // the whole path.
    const int lastSeparator = juce::jmax (executablePath.lastIndexOfChar ('/'),
                                          executablePath.lastIndexOfChar ('\\'));
    const auto fileName = executablePath.substring (lastSeparator + 1);
    const int lastDot = fileName.lastIndexOfChar ('.');

    // Only the last extension goes: "host.10.bin" becomes "host.10". A name whose only dot comes
    // first, such as ".host", gives an empty string.
    return lastDot >= 0 ? fileName.substring (0, lastDot) : fileName;
}

juce::String getHostName()
{
    return hostNameFromPath (juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName());
}

//==============================================================================
static bool isAsciiLetters (const juce::String& s, int minLength, int maxLength)
{
    if (s.length() < minLength || s.length() > maxLength)
        return false;

    for (auto c : s)
        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;

    return true;
}

LocaleCodes localeFromName (const juce::String& localeName)
{
    // Language and country are replaced independently, each only when it passes its own test.
    // "de_AT.UTF-8@euro" gives "de" and "AT", while a bare "de" keeps "US" as its country.
    LocaleCodes codes { "en", "US" };

    // language[_territory][.codeset][@modifier]
    const auto name = localeName.upToFirstOccurrenceOf (".", false, false)
                                .upToFirstOccurrenceOf ("@", false, false);
    const auto language = name.upToFirstOccurrenceOf ("_", false, false);
    // Empty when there is no underscore, which then fails the length test below.
    const auto country  = name.fromFirstOccurrenceOf ("_", false, false);

    // "C" and "POSIX" fail the length test and keep the defaults.
    if (isAsciiLetters (language, 2, 3))
        codes.language = language.toLowerCase();

    if (isAsciiLetters (country, 2, 2))
        codes.country = country.toUpperCase();

    return codes;
}

juce::String pickLocaleName (const juce::String& lcAll,
                             const juce::String& lcMessages,
                             const juce::String& lang)
{
    // This is the POSIX precedence for message locales: LC_ALL overrides LC_MESSAGES, which
    // overrides LANG. A variable set to an empty string counts as unset.
    for (auto* candidate : { &lcAll, &lcMessages, &lang })
        if (candidate->isNotEmpty())
            return *candidate;

    return {};
}

static juce::String environmentValue (const char* name)
{
    const char* value = std::getenv (name);
    // getenv gives null for an unset variable, which becomes an empty string here, so callers need
    // no separate test for it.
    return value != nullptr ? juce::String (juce::CharPointer_UTF8 (value)) : juce::String();
}

LocaleCodes getUserLocale()
{
    return localeFromName (pickLocaleName (environmentValue ("LC_ALL"),
                                           environmentValue ("LC_MESSAGES"),
                                           environmentValue ("LANG")));
}

//==============================================================================
juce::String wordSizeFromMachine (const juce::String& machine)
{
    // Every 64-bit Linux architecture name carries "64", except IBM's s390x and alpha.
    if (machine.contains ("64") || machine == "s390x" || machine == "alpha")
        return "64bit";

    // An unknown machine falls back on the pointer size of this build; other names, such as "i686"
    // or "armv7l", mean 32 bits.
    return machine.isEmpty() ? getBuildWordSize() : juce::String ("32bit");
}

juce::String getSystemWordSize()
{
    // uname describes the running kernel and not this process: a 32-bit build under a kernel that
    // reports "x86_64" still gets "64bit".
    struct utsname info {};

    if (::uname (&info) != 0)
        return getBuildWordSize();

    return wordSizeFromMachine (info.machine);
}

juce::String getBuildWordSize()
{
    return sizeof (void*) == 8 ? "64bit" : "32bit";
}

juce::String osLineFromRelease (const juce::String& kernelRelease)
{
    return kernelRelease.isEmpty() ? juce::String ("Linux") : "Linux " + kernelRelease;
}

juce::String getOperatingSystemLine()
{
    struct utsname info {};

    if (::uname (&info) != 0)
        return osLineFromRelease ({});

    return osLineFromRelease (info.release);
}

//==============================================================================
static constexpr int maxBacktraceFrames = 64;

juce::String getStackBacktrace()
{
    void* frames[maxBacktraceFrames];
    const int numFrames = ::backtrace (frames, maxBacktraceFrames);
    juce::String result;

    // The array and its strings are one malloc block, so a single free releases them all. When
    // that allocation fails the pointer is null and the result stays empty.
    if (char** symbols = ::backtrace_symbols (frames, numFrames))
    {
        for (int i = 0; i < numFrames; ++i)
            result << juce::String (juce::CharPointer_UTF8 (symbols[i])) << "\r\n";

        ::free (symbols);
    }

    return result;
}

// Call this ahead of time, so that a later backtrace taken where allocation must be avoided, as in
// a signal handler, finds the unwinder already loaded.
void prepareBacktrace() noexcept
{
    // The first call loads the unwinder, which allocates.
    void* frames[4];
    ::backtrace (frames, 4);
}

bool writeAll (int fd, const char* data, size_t numBytes) noexcept
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);

        if (written < 0)
        {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;

            return false;
        }

        // A write may take only part of the data: if 60 of 100 bytes went out, the next turn
        // starts 60 bytes on with 40 left.
        data += written;
        numBytes -= (size_t) written;
    }

    return true;
}

static void writeToAll (const int* fds, int numFds, const char* data, size_t numBytes) noexcept
{
    // A descriptor that fails does not keep the others from getting the data, as the result of
    // each write is ignored.
    for (int i = 0; i < numFds; ++i)
        writeAll (fds[i], data, numBytes);
}

// Works with stack buffers and descriptors alone and builds no strings, unlike
// getStackBacktrace(), whose symbols and result need the heap.
void writeBacktrace (const int* fds, int numFds) noexcept
{
    void* frames[maxBacktraceFrames];
    const int numFrames = ::backtrace (frames, maxBacktraceFrames);

    // backtrace_symbols_fd ends its lines with a bare LF; route them through an
    // in-memory file so that every line can be ended by CR LF like the rest of the log.
    const int memoryFd = ::memfd_create ("zorna-backtrace", MFD_CLOEXEC);

    // Without the in-memory file the trace still goes straight to each descriptor, only with bare
    // LF line ends.
    if (memoryFd < 0)
    {
        for (int i = 0; i < numFds; ++i)
            ::backtrace_symbols_fd (frames, numFrames, fds[i]);

        return;
    }

    ::backtrace_symbols_fd (frames, numFrames, memoryFd);
    ::lseek (memoryFd, 0, SEEK_SET);

    char in[512];
    // In the worst case every byte read is an LF and becomes two, so 512 bytes in need 1024 out
    // and the loop below needs no bounds check.
    char out[2 * sizeof (in)];

    for (;;)
    {
        const auto numRead = ::read (memoryFd, in, sizeof (in));

        if (numRead < 0 && errno == EINTR)
            continue;

        if (numRead <= 0)
            break;

        size_t numOut = 0;

        for (ssize_t i = 0; i < numRead; ++i)
        {
            if (in[i] == '\n')
                out[numOut++] = '\r';

            out[numOut++] = in[i];
        }

        writeToAll (fds, numFds, out, numOut);
    }

    ::close (memoryFd);
}

const char* describeError (int errorNumber) noexcept
{
   #if defined (__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // glibc returns a constant, untranslated text here, or null for a number it does not know,
    // which then ends at the general answer below.
    if (const char* text = ::strerrordesc_np (errorNumber))
        return text;
   #else
    switch (errorNumber)
    {
        case EPERM:   return "Operation not permitted";
        case ENOENT:  return "No such file or directory";
        case EIO:     return "Input/output error";
        case EACCES:  return "Permission denied";
        case EEXIST:  return "File exists";
        case ENOTDIR: return "Not a directory";
        case EISDIR:  return "Is a directory";
        case EMFILE:  return "Too many open files";
        case ENOSPC:  return "No space left on device";
        case EROFS:   return "Read-only file system";
        case ENAMETOOLONG: return "File name too long";
        default: break;
    }
   #endif

    return "Unknown error";
}

//==============================================================================
juce::String demangleTypeName (const char* typeName)
{
    if (typeName == nullptr)
        return {};

    int status = 0;
    // The demangler allocates its result with malloc, so the pointer must release it with free and
    // not delete.
    std::unique_ptr<char, decltype (&std::free)> demangled (abi::__cxa_demangle (typeName, nullptr, nullptr, &status), &std::free);

    // A name that cannot be demangled is returned as it came. The text is copied into the string
    // before the buffer is freed.
    return juce::String::fromUTF8 (status == 0 && demangled != nullptr ? demangled.get() : typeName);
}

} // namespace platform

void platform::prefaultForWriting (void* block, size_t bytes) noexcept
{
   #if defined (MADV_POPULATE_WRITE)
    const auto pageSize = (size_t) ::sysconf (_SC_PAGESIZE);

    // Blocks under 1 MiB are left to be faulted in on first use.
    if (block == nullptr || pageSize == 0 || bytes < ((size_t) 1 << 20))
        return;

    // Whole pages inside the block only: the pages around it belong to others.
    const auto start = ((size_t) block + pageSize - 1) & ~(pageSize - 1);
    // The start rounds up and the end rounds down. With 4096-byte pages, a block of 0x200000 bytes
    // at 0x1010 gives 0x2000 to 0x201000.
    const auto stop = ((size_t) block + bytes) & ~(pageSize - 1);

    if (stop > start)
        ::madvise ((void*) start, stop - start, MADV_POPULATE_WRITE);
   #else
    juce::ignoreUnused (block, bytes);
   #endif
}

bool platform::isRegularFile (const juce::File& file)
{
    struct stat info {};
    const auto path = file.getFullPathName();
    // stat follows symbolic links, so a link to a regular file passes, while a folder, a device, a
    // dangling link or an empty path does not.
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

void platform::keepThisLibraryLoaded() noexcept
{
    Dl_info info {};

    // The address of this very function leads to the file that contains it, so the library needs
    // no knowledge of its own name or location.
    if (dladdr (reinterpret_cast<void*> (&platform::keepThisLibraryLoaded), &info) == 0 || info.dli_fname == nullptr)
        return;

    // Only a library already loaded is found, and marked never to be unloaded;
    // the reference is never given back. The program itself is not found by name.
    dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
