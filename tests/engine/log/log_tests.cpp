/*
 * Checks the activity log and the crash handler through the files they leave on disk. One group
 * goes through the process-wide functions and the real Log.txt, another drives private
 * ActivityLogWriter objects on temporary files, and the crash tests start a helper process that is
 * meant to die and then read its log and standard error. The log file, the logging flag and the
 * signal handlers are state shared by the whole process, so tests that change them put them back.
 * Lines are queued before they are written, so a test flushes before it looks at a file.
 */
#include <catch2/catch.hpp>

#include "engine/log/ActivityLog.h"
#include "engine/log/CrashHandler.h"
#include "support/ChildProcessCase.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. runCrashChild copies the list to build the child's
// environment.
extern char** environ;

namespace
{
    juce::File getTestHome()
    {
        return juce::File (juce::CharPointer_UTF8 (std::getenv ("HOME")));
    }

    // Reads raw bytes, so CR LF pairs and zero bytes can be compared exactly, with no line end
    // translation.
    std::string readBytes (const juce::File& f)
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        return std::string (static_cast<const char*> (data.getData()), data.getSize());
    }

    // Content must not be empty: JUCE's replaceWithData deletes the file when it is given zero
    // bytes, instead of leaving an empty one.
    void writeBytes (const juce::File& f, const std::string& bytes)
    {
        REQUIRE (f.replaceWithData (bytes.data(), bytes.size()));
    }

    // Moves a Log.txt that another test may have left out of the way for one test.
    struct LogFileSetAside
    {
        LogFileSetAside()
        {
            // Lines still queued by an earlier test must land in the old file before it is
            // renamed. Otherwise they would turn up in this test's Log.txt.
            flushActivityLog();

            if (log.exists())
                REQUIRE (log.moveFileTo (aside));
        }

        ~LogFileSetAside()
        {
            // Flush before deleting, or this test's queued lines could be appended to the log that
            // is moved back below.
            flushActivityLog();
            log.deleteRecursively();

            if (aside.exists())
                aside.moveFileTo (log);
        }

        // Must stay declared before aside, whose initialiser calls getSiblingFile on it; members
        // are initialised in declaration order.
        const juce::File log { getLogFile() };
        const juce::File aside { log.getSiblingFile ("Log.txt.aside") };
    };

    // Takes the flag's value when it is constructed, so it has to be declared before the first
    // setLoggingEnabled call in a scope. The destructor also runs when a failed REQUIRE throws.
    struct FlagRestorer
    {
        ~FlagRestorer() { setLoggingEnabled (saved); }
        const bool saved = isLoggingEnabled();
    };

    ActivityLogWriter::Options quietOptions()
    {
        ActivityLogWriter::Options options;
        options.echoToStandardOutput = false;
        return options;
    }

    // Returns only lines that end in CR LF. "a\r\nb\r\nc" gives "a" and "b", and the unfinished
    // "c" is left out. A lone CR or LF stays inside its line.
    std::vector<std::string> splitCrLf (const std::string& text)
    {
        std::vector<std::string> lines;
        size_t start = 0;

        for (auto end = text.find ("\r\n"); end != std::string::npos; end = text.find ("\r\n", start))
        {
            lines.push_back (text.substr (start, end - start));
            start = end + 2;
        }

        return lines;
    }
}

//==============================================================================
TEST_CASE ("Data folder and log path", "[log]")
{
    const auto expectedFolder = getTestHome().getChildFile ("Documents").getChildFile ("Varnex").getChildFile ("Zorna");

    CHECK (getZornaDataFolder() == expectedFolder);
    CHECK (getLogFile() == expectedFolder.getChildFile ("Log.txt"));
    CHECK (getLogFile() == getLogFile());
    CHECK (expectedFolder.isDirectory()); // made by the first call

    // Both values are set explicitly below, so the result does not depend on how an earlier test
    // left the flag.
    FlagRestorer restorer;
    setLoggingEnabled (false);
    CHECK_FALSE (isLoggingEnabled());
    setLoggingEnabled (true);
    CHECK (isLoggingEnabled());
}

TEST_CASE ("Lines reach Log.txt only when it exists", "[log]")
{
    // Catch2 runs the test case again for each section, so every section starts with no Log.txt
    // and has the old one put back afterwards.
    LogFileSetAside setAside;
    const auto log = getLogFile();

    SECTION ("no Log.txt: standard output only, no file is created")
    {
        writeLogLine ("Zorna> UnitTesting: Nothing to see here...");
        // Without this flush the check could pass merely because the line had not been handled
        // yet.
        flushActivityLog();
        CHECK_FALSE (log.exists());
    }

    SECTION ("an embedded line feed gives two CR LF lines")
    {
        REQUIRE (log.create().wasOk());
        // The line feed at the end of the text becomes one CR LF and the writer adds its own, so
        // an empty line follows in the file.
        writeLogLine ("Zorna> UnitTesting: Started testing...\n");
        writeLogLine ("Zorna> Plugin: first\nsecond...");
        flushActivityLog();
        CHECK (readBytes (log) == "Zorna> UnitTesting: Started testing...\r\n\r\n"
                                  "Zorna> Plugin: first\r\nsecond...\r\n");
    }

    SECTION ("the header is written only while logging is on")
    {
        FlagRestorer restorer;
        REQUIRE (log.create().wasOk());

        setLoggingEnabled (false);
        writeLogHeader();
        flushActivityLog();
        // The file was created empty, so a size of 0 after the flush shows that the header was
        // held back and not just delayed.
        CHECK (log.getSize() == 0);

        setLoggingEnabled (true);
        writeLogHeader();
        flushActivityLog();
        const auto text = readBytes (log);
        // rfind with position 0 can only match at the very start, which makes this a prefix test
        // that does not search the whole text.
        CHECK (text.rfind ("\r\n" + std::string (60, '=') + "\r\nVersion:  Zorna v1.8.0 build ", 0) == 0);
        CHECK (text.size() > 4);
        CHECK (text.substr (text.size() - 4) == "\r\n\r\n"); // the header's last line end, then the writer's
    }
}

TEST_CASE ("File text conversion", "[log]")
{
    struct Case { const char* line; const char* fileText; };

    const Case cases[] = {
        { "",             "\r\n" },
        { "plain",        "plain\r\n" },
        { "a\nb",         "a\r\nb\r\n" },
        { "a\r\nb",       "a\r\nb\r\n" },      // already CR LF: unchanged
        { "\n",           "\r\n\r\n" },
        { "a\rb",         "a\rb\r\n" },        // a lone CR stays
        { "\xc3\xa4\n",   "\xc3\xa4\r\n\r\n" }, // UTF-8 passes through
    };

    for (const auto& c : cases)
    {
        INFO (c.line);
        // The length is passed separately. strlen is enough here because none of the cases
        // contains a zero byte.
        CHECK (ActivityLogWriter::toFileText (c.line, std::strlen (c.line)) == c.fileText);
    }
}

TEST_CASE ("Header format", "[log]")
{
    const auto header = buildLogHeader().toStdString();

    // regex_match has to cover the whole header, so extra text before or after it fails. In this
    // regex dialect a dot matches neither CR nor LF, so each ".*" or ".+" stays within its own
    // line. The locale needs both a language and a two-letter region, as in "en US".
    const std::regex pattern (
        "\r\n"
        "={60}\r\n"
        "Version:  Zorna v1\\.8\\.0 build \\d{8} \\((64|32)bit\\)\r\n"
        "Date:     \\d{1,2} [A-Z][a-z]{2} \\d{4}\r\n"
        "Time:     \\d{1,2}:\\d\\d\r\n"
        "Locale:   [a-z]{2,3} [A-Z]{2}\r\n"
        "System:   (64|32)bit .* \\d+mhz \\(\\d+ cpu\\) \\d+MB\r\n"
        "OS:       Linux .+\r\n"
        "={60}\r\n");

    INFO (header);
    CHECK (std::regex_match (header, pattern));

    struct Case { const char* date; const char* digits; };

    // The input has the form of __DATE__, which pads a one-digit day with a space: "Jan  5 2021"
    // has two spaces and must give "05". An unknown month or a missing year gives an empty string,
    // not a partial date.
    const Case cases[] = {
        { "Apr 25 2020", "20200425" },
        { "Jan  5 2021", "20210105" },
        { "Dec 31 1999", "19991231" },
        { "Foo 12 2020", "" },
        { "Apr 25",      "" },
        { "",            "" },
    };

    for (const auto& c : cases)
    {
        INFO (c.date);
        CHECK (formatBuildDate (c.date) == c.digits);
    }

    CHECK (formatBuildDate (nullptr).isEmpty());
    CHECK (formatBuildDate (__DATE__).length() == 8);
}

TEST_CASE ("Trimming the log file", "[log]")
{
    juce::TemporaryFile temp (".txt");
    const auto file = temp.getFile();
    constexpr auto maxSize = ActivityLogWriter::maxLogFileSize;

    SECTION ("a 10.5 MiB log is cut at the first line break of its last 10 MiB")
    {
        // 100-byte lines whose line ends do not fall on the cut point.
        std::string text;
        text.reserve ((size_t) (maxSize + maxSize / 20 + 200));

        // Stops at the first multiple of 100 that reaches 10.5 MiB (11010048 bytes), which is
        // 11010100.
        for (int i = 0; (juce::int64) text.size() < maxSize + maxSize / 20; ++i)
        {
            auto line = "line " + std::to_string (i) + " ";
            line.resize (98, 'x');
            text += line + "\r\n";
        }

        writeBytes (file, text);

        // Works out the expected cut independently of the writer. 11010100 - 10485760 = 524340,
        // which is 40 bytes into a line; the loop moves on to that line's CR at 524398. The kept
        // text therefore begins with a line end and is 10485702 bytes long, just under the limit.
        size_t cut = text.size() - (size_t) maxSize;
        while (text[cut] != '\r' && text[cut] != '\n')
            ++cut;

        CHECK (ActivityLogWriter::trimLogFile (file));
        const auto trimmed = readBytes (file);
        CHECK ((juce::int64) trimmed.size() <= maxSize);
        CHECK ((trimmed[0] == '\r' || trimmed[0] == '\n'));
        CHECK (trimmed == text.substr (cut));
    }

    SECTION ("small logs, and tails without a line break, stay as they are")
    {
        struct Case { const char* what; std::string content; juce::int64 limit; };

        // The first two cases do not exceed their limit: 1000 letters and a line feed make 1001
        // bytes against 1001. The other two do, but must still stay whole. In the last one the
        // final 1000 bytes do hold a line feed, yet a zero byte comes before it, and that must
        // count as finding no line break.
        const Case cases[] = {
            { "exactly at the limit",      std::string (1000, 'a') + "\n",             1001 },
            { "below the limit",           "one\r\ntwo\r\n",                             1000 },
            { "no line break in the tail", "head\n" + std::string (2000, 'x'),          1000 },
            { "a zero byte first",         "head\n" + std::string (1500, 'x') + std::string (1, '\0') + "\n" + std::string (400, 'y'), 1000 },
        };

        for (const auto& c : cases)
        {
            INFO (c.what);
            writeBytes (file, c.content);
            CHECK_FALSE (ActivityLogWriter::trimLogFile (file, c.limit));
            CHECK (readBytes (file) == c.content);
        }
    }

    SECTION ("the writer trims after appending")
    {
        std::string text;

        // Prefills the file past the limit in 80-byte lines, so that appending a single line is
        // enough to call for a trim.
        while ((juce::int64) text.size() < maxSize + 1000)
            text += std::string (78, 'z') + "\r\n";

        writeBytes (file, text);

        {
            ActivityLogWriter writer (file, quietOptions());
            writer.post ("Zorna> UnitTesting: After the prefill...");
            writer.flush();
        }

        const auto trimmed = readBytes (file);
        CHECK ((juce::int64) trimmed.size() <= maxSize);
        CHECK ((trimmed[0] == '\r' || trimmed[0] == '\n'));
        CHECK (trimmed.size() > 42);
        // The posted text is 40 bytes and its CR LF adds 2. Finding those 42 bytes at the end
        // shows that trimming takes from the front and keeps the newest line.
        CHECK (trimmed.substr (trimmed.size() - 42) == "Zorna> UnitTesting: After the prefill...\r\n");
    }
}

TEST_CASE ("Queue: order, whole lines and dropping", "[log]")
{
    juce::TemporaryFile temp (".txt");
    const auto file = temp.getFile();
    // TemporaryFile only picks an unused name, so the file has to be created before the writer is
    // given it.
    REQUIRE (file.create().wasOk());

    SECTION ("lines from several threads keep their order and never interleave")
    {
        constexpr int numThreads = 8, linesPerThread = 4000;
        std::atomic<int> retries { 0 };

        {
            ActivityLogWriter writer (file, quietOptions());
            std::vector<std::thread> threads;

            for (int t = 0; t < numThreads; ++t)
            {
                // The threads only count their failed posts. Catch2 assertions are not
                // thread-safe, so the checks wait until the threads have been joined.
                threads.emplace_back ([&writer, &retries, t]
                {
                    for (int i = 0; i < linesPerThread; ++i)
                    {
                        // Every 50th line spans several slots.
                        juce::String line;
                        line << "T" << t << " " << i << " " << juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) ('a' + t)), i % 50 == 0 ? 700 : 10);

                        // A refused line is posted again until it is accepted, so no line is lost
                        // for good. Each refusal adds one to retries and should add one to the
                        // writer's drop count, which is why the two are compared below.
                        while (! writer.post (line))
                        {
                            ++retries;
                            std::this_thread::yield();
                        }
                    }
                });
            }

            // Join before flushing, so that every line has been posted by the time flush is
            // called.
            for (auto& thread : threads)
                thread.join();

            writer.flush();
            CHECK (writer.getNumDropped() == (juce::uint64) retries.load());
        }

        std::vector<int> next ((size_t) numThreads, 0);
        int numDroppedNotes = 0;

        for (const auto& line : splitCrLf (readBytes (file)))
        {
            // Refused posts make the writer add notes of its own between the lines. They do not
            // have the "T<t> <i>" form and would fail the sscanf below.
            if (line.find ("log lines were dropped because the log queue was full") != std::string::npos)
            {
                ++numDroppedNotes;
                continue;
            }

            int t = -1, i = -1;
            // Holds the longest run of 700 letters; the width 1023 in the format leaves room for
            // the terminating zero.
            char tail[1024] = {};
            REQUIRE (std::sscanf (line.c_str(), "T%d %d %1023s", &t, &i, tail) == 3);
            REQUIRE ((t >= 0 && t < numThreads));
            CHECK (i == next[(size_t) t]);
            // Continues from the number just read, so one missing line gives one failure and not
            // one for each line after it.
            next[(size_t) t] = i + 1;
            CHECK (std::string (tail) == std::string (i % 50 == 0 ? 700 : 10, (char) ('a' + t)));
        }

        for (int t = 0; t < numThreads; ++t)
            CHECK (next[(size_t) t] == linesPerThread);

        CHECK ((numDroppedNotes > 0) == (retries.load() > 0));
    }

    SECTION ("a full queue drops and counts; an oversized line is cut at a character")
    {
        auto options = quietOptions();
        options.capacityInSlots = 8;        // 2 slots of 240 bytes at most per line
        // With no writer thread nothing empties the queue, so the slot counts below are exact
        // until start() is called.
        options.startWriterThread = false;

        // 239 ASCII bytes, then two-byte characters: the cut at 480 bytes falls inside one.
        const auto oversized = juce::String::repeatedString ("a", 239) + juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa4"), 200);

        {
            ActivityLogWriter writer (file, options);

            CHECK (writer.post (oversized));                 // 2 slots
            for (int i = 0; i < 6; ++i)
                CHECK (writer.post ("line " + juce::String (i)));

            CHECK_FALSE (writer.post ("one too many"));
            // 300 bytes would need two slots. The full queue refuses this line too, and it counts
            // as one dropped line, not two.
            CHECK_FALSE (writer.post (juce::String::repeatedString ("b", 300)));
            CHECK (writer.getNumDropped() == 2);

            writer.start();
            writer.flush();

            CHECK (writer.post ("after the flush"));
            writer.flush();
        }

        const auto lines = splitCrLf (readBytes (file));
        REQUIRE (lines.size() == 9);
        // The text is 239 + 200 * 2 = 639 bytes and the limit is 480. After the ASCII part, 120
        // whole characters end at 239 + 240 = 479, and byte 480 would be the first half of the
        // next one, so it is left out as well.
        CHECK (lines[0] == oversized.toStdString().substr (0, 479));
        CHECK (juce::CharPointer_UTF8::isValidString (lines[0].c_str(), (int) lines[0].size()));
        for (int i = 0; i < 6; ++i)
            CHECK (lines[(size_t) i + 1] == "line " + std::to_string (i));
        // Both refusals are reported in a single note, placed after the lines that were already
        // queued and before the line posted later.
        CHECK (lines[7] == "Zorna> Plugin: 2 log lines were dropped because the log queue was full...");
        CHECK (lines[8] == "after the flush");
    }
}

//==============================================================================
namespace
{
    // Either exited is true and exitCode holds the status, or signal names the signal that ended
    // the child. The other field then keeps its neutral value, -1 or 0.
    struct ChildResult
    {
        bool exited = false;
        int exitCode = -1;
        int signal = 0;
        std::string standardError;
    };

    // The ZORNA_CRASHCHILD variable takes precedence; otherwise the helper is expected in a
    // crashchild folder next to the test program.
    juce::File findCrashChild()
    {
        if (const char* overridePath = std::getenv ("ZORNA_CRASHCHILD"))
            return juce::File (juce::CharPointer_UTF8 (overridePath));

        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                   .getSiblingFile ("crashchild").getChildFile ("zorna_crashchild");
    }

    // Runs the helper with its own home folder, throws its standard output away and collects its
    // standard error in a temporary file. That file goes when this function returns, so its bytes
    // are copied into the result first.
    ChildResult runCrashChild (const juce::File& exe, const char* mode, const juce::File& home)
    {
        ChildResult result;
        juce::TemporaryFile errorFile (".txt");
        const std::string errorPath = errorFile.getFile().getFullPathName().toStdString();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        std::vector<std::string> environment;

        // The old HOME entry has to go, because a lookup could find it before the one appended
        // below. XDG_ variables could point to folders outside the given home.
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "HOME=", 5) != 0 && std::strncmp (*e, "XDG_", 4) != 0)
                environment.emplace_back (*e);

        environment.push_back ("HOME=" + home.getFullPathName().toStdString());

        // Collect the pointers only once environment is complete: a later push_back could move the
        // strings and leave these pointers dangling. posix_spawn needs the null entry at the end
        // of the list.
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        std::string path = exe.getFullPathName().toStdString(), modeText = mode;
        char* argv[] = { path.data(), modeText.data(), nullptr };

        pid_t pid = 0;
        // posix_spawn returns the error number itself and does not report it through errno.
        const int spawnError = posix_spawn (&pid, path.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy (&actions);
        REQUIRE (spawnError == 0);

        // A handler that deadlocks must fail the test, not hang it.
        int status = 0;

        if (! childcase::waitOrKill (pid, 30000, status))
            FAIL ("the crash helper did not finish within 30 seconds");

        // WEXITSTATUS means something only after a normal exit, and WTERMSIG only after death by a
        // signal, so each is read behind its own test.
        result.exited = WIFEXITED (status);
        result.exitCode = result.exited ? WEXITSTATUS (status) : -1;
        result.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
        result.standardError = readBytes (errorFile.getFile());
        return result;
    }
}

TEST_CASE ("Crash report in a crashing process", "[log]")
{
    const auto child = findCrashChild();

    if (! child.existsAsFile())
        FAIL ("The crash helper " << child.getFullPathName() << " is not built: tests/CMakeLists.txt needs add_subdirectory(support/crashchild)");

    const std::string marker = "crashchild: own handler ran\n";
    // At least one stack line, each ending in a hexadecimal address in brackets, then an empty
    // line. Because the whole log must match, a second report or any other log line fails the
    // test.
    const std::regex report ("\r\nZorna> Crash detected:\r\n"
                             "([^\r\n]*\\[0x[0-9a-f]+\\]\r\n)+"
                             "\r\n");

    struct Case { const char* mode; bool ownHandler; int signal; };

    // In the "-own" modes the signal column is not read; those cases are judged by exit code 42
    // and the marker text.
    const Case cases[] = {
        { "segv-own",  true,  0 },        // the host's handler still runs, with the real fault
        { "abort-own", true,  0 },
        { "segv",      false, SIGSEGV },  // no host handler: the default action ends the process
        { "abort",     false, SIGABRT },
    };

    for (const auto& c : cases)
    {
        INFO (c.mode);
        // Each case gets a new, unused home folder, so its log can hold nothing but this one
        // report.
        const auto home = getTestHome().getNonexistentChildFile ("crash-home", "");
        REQUIRE (home.createDirectory().wasOk());

        const auto result = runCrashChild (child, c.mode, home);
        const auto logFile = home.getChildFile ("Documents/Varnex/Zorna/Log.txt");

        REQUIRE (logFile.existsAsFile());  // the crash report creates it
        const auto logText = readBytes (logFile);
        INFO (logText);
        INFO (result.standardError);

        CHECK (std::regex_match (logText, report));
        // The same report must also appear, byte for byte, on the standard error.
        CHECK (result.standardError.find (logText) != std::string::npos);

        if (c.ownHandler)
        {
            CHECK (result.exited);
            CHECK (result.exitCode == 42);
            CHECK (result.standardError.find (marker) != std::string::npos);
            // The report has to be written before control passes to the host's handler, since that
            // handler may end the process.
            CHECK (result.standardError.find (marker) > result.standardError.find (logText));
        }
        else
        {
            // The parent must see the original signal as the cause of death. A crash handler that
            // simply exited would hide it.
            CHECK (result.signal == c.signal);
            CHECK (result.standardError.find (marker) == std::string::npos);
        }

        home.deleteRecursively();
    }

    SECTION ("a log that cannot be opened: the error goes to the standard error only")
    {
        const auto home = getTestHome().getNonexistentChildFile ("crash-home", "");
        const auto blocker = home.getChildFile ("Documents/Varnex/Zorna/Log.txt");
        REQUIRE (blocker.createDirectory().wasOk()); // a folder where the file should be

        const auto result = runCrashChild (child, "segv-own", home);

        CHECK (result.exitCode == 42);
        // Compares the whole output, so no stack lines may appear here. 21 is EISDIR on Linux, the
        // error for opening a folder for writing. The marker at the end shows that a failed log
        // does not keep the host's handler from running.
        CHECK (result.standardError
                 == "\r\nZorna> Crash detected: cannot write stacktrace file - Is a directory (21)\r\n\r\n" + marker);
        CHECK (blocker.isDirectory());
        CHECK (blocker.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0);

        home.deleteRecursively();
    }
}

TEST_CASE ("Crash handler installs over the previous handlers and puts them back", "[log]")
{
    // The comparisons below need the handlers as they were before installation, which can no
    // longer be read once the crash handler is in place.
    if (isCrashHandlerInstalled())
    {
        WARN ("The crash handler was already installed in this process");
        return;
    }

    struct sigaction before {};
    // A null new action makes sigaction report the current handler without changing it.
    REQUIRE (::sigaction (SIGSEGV, nullptr, &before) == 0);

    installCrashHandler();
    CHECK (isCrashHandlerInstalled());

    struct sigaction during {};
    REQUIRE (::sigaction (SIGSEGV, nullptr, &during) == 0);
    // SA_SIGINFO selects the three-argument handler form, which also receives details of the
    // fault.
    CHECK ((during.sa_flags & SA_SIGINFO) != 0);
    CHECK (reinterpret_cast<void*> (during.sa_sigaction) != reinterpret_cast<void*> (before.sa_sigaction));

    installCrashHandler(); // once per process: a second call changes nothing
    struct sigaction again {};
    REQUIRE (::sigaction (SIGSEGV, nullptr, &again) == 0);
    CHECK (reinterpret_cast<void*> (again.sa_sigaction) == reinterpret_cast<void*> (during.sa_sigaction));

    // One call undoes both installs, so installs are not counted. Had the second install saved the
    // crash handler as the previous one, the comparison with before would fail here.
    uninstallCrashHandler();
    CHECK_FALSE (isCrashHandlerInstalled());

    struct sigaction after {};
    REQUIRE (::sigaction (SIGSEGV, nullptr, &after) == 0);
    CHECK (reinterpret_cast<void*> (after.sa_sigaction) == reinterpret_cast<void*> (before.sa_sigaction));
    CHECK (after.sa_flags == before.sa_flags);
}
