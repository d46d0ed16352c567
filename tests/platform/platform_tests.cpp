/*
 * Tests the platform helpers in two steps: functions that take their input as arguments run
 * through tables of literal cases, then the functions that ask the running system are held to what
 * can be known on any machine. A failed CHECK lets the loop go on to the next row, and INFO names
 * the row in the report. The test cases share no variables, so their order does not matter, but
 * the process's environment, HOME above all, must be set before they run.
 */
#include <catch2/catch.hpp>

#include "platform/Platform.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

TEST_CASE ("Host name from the executable's path", "[platform]")
{
    struct Case { const char* path; const char* name; };

    const Case cases[] = {
        { "C:\\Hosts\\My.Host.exe",          "My.Host" },       // last dot only
        { "C:\\Program Files\\Host",          "Host" },          // no dot: to the end
        { "/usr/bin/reaper",                  "reaper" },
        { "/opt/app.d/bitwig",                "bitwig" },        // a dot in a folder does not count
        { "/home/u/My Host/host.bin",         "host" },
        { "/mixed/dir\\Host.x86_64",          "Host" },          // either separator
        { "C:\\dir/sub\\Tool.exe",            "Tool" },
        { "plain.exe",                        "plain" },         // no separator: the whole path
        { "noseparator",                      "noseparator" },
        { "/path/to/",                        "" },
        { "",                                 "" },
    };

    for (const auto& c : cases)
    {
        INFO (c.path);
        // The expected names follow from two cuts: up to the last separator of either kind, then
        // from the last dot of what remains. "/mixed/dir\Host.x86_64" gives "Host.x86_64", then
        // "Host". Cutting at the dot first would turn "/opt/app.d/bitwig" into "/opt/app".
        CHECK (platform::hostNameFromPath (c.path) == c.name);
    }

    // Under the test runner the host is the test executable itself.
    CHECK (platform::getHostName()
             == juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileNameWithoutExtension());
}

TEST_CASE ("Locale codes from the environment", "[platform]")
{
    struct Case { const char* name; const char* language; const char* country; };

    const Case cases[] = {
        { "de_AT.UTF-8",        "de", "AT" },
        { "en_GB",              "en", "GB" },
        { "fr_CA.ISO-8859-1",   "fr", "CA" },
        { "sr_RS@latin",        "sr", "RS" },
        { "ca_ES.UTF-8@valencia", "ca", "ES" },
        { "ast_ES.UTF-8",       "ast", "ES" },
        { "de",                 "de", "US" },   // no country: the default
        { "C",                  "en", "US" },
        { "C.UTF-8",            "en", "US" },
        { "POSIX",              "en", "US" },
        { "",                   "en", "US" },
        { "es_419.UTF-8",       "es", "US" },   // not an ISO 3166 alpha-2 code
        { "1x_YY",              "en", "YY" },
    };

    for (const auto& c : cases)
    {
        INFO (c.name);
        const auto codes = platform::localeFromName (c.name);
        // Language and country fall back separately: "es_419.UTF-8" keeps "es" and takes the
        // default "US", while "1x_YY" takes the default "en" and keeps "YY".
        CHECK (codes.language == c.language);
        CHECK (codes.country == c.country);
    }

    // LC_ALL wins over LC_MESSAGES, which wins over LANG; empty values do not count.
    CHECK (platform::pickLocaleName ("de_AT.UTF-8", "fr_FR", "it_IT") == "de_AT.UTF-8");
    CHECK (platform::pickLocaleName ("", "fr_FR", "it_IT") == "fr_FR");
    CHECK (platform::pickLocaleName ("", "", "it_IT") == "it_IT");
    // With all three empty the picked name is empty too, which the table's "" row turns into "en"
    // and "US".
    CHECK (platform::pickLocaleName ("", "", "").isEmpty());

    // The real environment may name any locale, so only the shape of the codes is checked. The
    // language may have three letters, as "ast" does.
    const auto current = platform::getUserLocale();
    CHECK (current.language.length() >= 2);
    CHECK (current.country.length() == 2);
}

TEST_CASE ("System word size and OS line", "[platform]")
{
    struct Case { const char* machine; const char* wordSize; };

    const Case cases[] = {
        { "x86_64",  "64bit" }, { "aarch64", "64bit" }, { "ppc64le", "64bit" },
        { "riscv64", "64bit" }, { "s390x",   "64bit" }, { "i686",    "32bit" },
        { "i386",    "32bit" }, { "armv7l",  "32bit" },
    };

    for (const auto& c : cases)
    {
        INFO (c.machine);
        CHECK (platform::wordSizeFromMachine (c.machine) == c.wordSize);
    }

    CHECK (platform::getBuildWordSize() == (sizeof (void*) == 8 ? "64bit" : "32bit"));

    // A 64-bit build can only run on a 64-bit kernel.
    if (sizeof (void*) == 8)
        CHECK (platform::getSystemWordSize() == "64bit");

    CHECK (platform::osLineFromRelease ("6.1.0-18-amd64") == "Linux 6.1.0-18-amd64");
    // An empty release leaves no trailing space.
    CHECK (platform::osLineFromRelease ("") == "Linux");
    // The space in the prefix matters: it shows that the running kernel's release was found, since
    // the line is plain "Linux" without one.
    CHECK (platform::getOperatingSystemLine().startsWith ("Linux "));
}

TEST_CASE ("Documents folder is always an absolute path", "[platform]")
{
    struct Case { const char* documents; const char* home; const char* temp; const char* chosen; };

    // Candidates are tried from left to right, and the first absolute path wins. In the last row
    // "~" is not absolute and the others are empty, so the result is empty as well.
    const Case cases[] = {
        { "/home/u/Documents", "/home/u", "/tmp", "/home/u/Documents" },
        { "",                  "/home/u", "/tmp", "/home/u" },
        { "Documents",         "/home/u", "/tmp", "/home/u" },   // relative: never used
        { "",                  "",        "/tmp", "/tmp" },
        { "",                  "~",       "",     "" },
    };

    for (const auto& c : cases)
    {
        INFO (c.documents << " | " << c.home << " | " << c.temp);
        CHECK (platform::chooseDocumentsFolder (c.documents, c.home, c.temp) == c.chosen);
    }

    // The test runner points HOME at a fresh folder without an XDG configuration.
    const juce::File home (juce::CharPointer_UTF8 (std::getenv ("HOME")));
    // File comparison looks at the paths alone, so the folder need not exist.
    CHECK (platform::getDocumentsFolder() == home.getChildFile ("Documents"));
}

TEST_CASE ("Stack traces and error texts", "[platform]")
{
    const auto trace = platform::getStackBacktrace();
    CHECK (juce::StringArray::fromLines (trace).size() > 2);

    // The signal-safe writer ends every frame line with CR LF.
    juce::TemporaryFile temp;
    // The file must exist first, because the open below passes no O_CREAT.
    REQUIRE (temp.getFile().create().wasOk());
    {
        const int fd = ::open (temp.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC);
        REQUIRE (fd >= 0);
        platform::prepareBacktrace();
        platform::writeBacktrace (&fd, 1);
        ::close (fd);
    }

    const auto written = temp.getFile().loadFileAsString();
    CHECK (written.isNotEmpty());
    CHECK (written.endsWith ("\r\n"));
    // With every CR LF pair removed, any LF left over had no CR before it: "a\r\nb\n" would leave
    // "ab\n" and fail.
    CHECK (written.replace ("\r\n", "").containsChar ('\n') == false);
    CHECK (written.contains ("[0x"));

    // The texts are compared whole, so a translated or reworded message fails here.
    CHECK (juce::String (platform::describeError (EACCES)) == "Permission denied");
    CHECK (juce::String (platform::describeError (EISDIR)) == "Is a directory");
    CHECK (juce::String (platform::describeError (ENOENT)) == "No such file or directory");
}
