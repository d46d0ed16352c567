#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

/*  The activity log: one line per event ("Zorna> Area: text..."), echoed to the
    standard output and appended to "Log.txt" in the data folder when that file
    exists. The file is never created here (the crash report does that), and it
    is cut back to its last 10 MiB.

    writeLogLine may be called from any thread, the audio thread included: the
    caller only copies the line into a preallocated lock-free queue; one writer
    thread does the printing, the file work and the trimming, in the order the
    lines were posted.
*/

//==============================================================================
/** The process-wide logging flag: on when the plug-in is loaded, then set from
    the "logging" setting. Callers test it before they build a line.
*/
bool isLoggingEnabled() noexcept;
void setLoggingEnabled (bool shouldBeEnabled) noexcept;

/** The instrument's data folder: <Documents>/Varnex/Zorna. Computed, not created. */
juce::File getZornaDataFolder();

/** The log file's full path, built on the first call and kept for the process's
    life. The first call creates the data folder when it is missing.
*/
juce::File getLogFile();

/** Writes one line, as built by the caller ("Zorna> " + area + ": " + text),
    to the standard output and, when the log file exists, to the file. Embedded
    line feeds become CR LF in the file. Does not test the logging flag.
    Never blocks; when the queue is full the line is dropped and counted.
*/
void writeLogLine (const juce::String& line);

/** writeLogLine for a line made of two fixed texts, joined on the stack: it
    builds no string, so the audio thread may call it. Does not test the flag. */
void writeLogLine (const char* prefix, const char* text) noexcept;

/** Writes "Zorna> " + text as one line when logging is on: the way every
    part of the instrument logs its events ("Area: text..."). */
inline void logLine (const juce::String& text)
{
    if (isLoggingEnabled())
        writeLogLine ("Zorna> " + text);
}

/** The same for a fixed text: nothing is built, and nothing at all happens with
    logging off, so code that the audio thread reaches logs through this one. */
inline void logLine (const char* text) noexcept
{
    if (isLoggingEnabled())
        writeLogLine ("Zorna> ", text);
}

/** The start-up header (build, date, time, locale, machine, OS). */
juce::String buildLogHeader();

/** Builds the start-up header and, when logging is on, writes it as one line. */
void writeLogHeader();

/** Blocks until every line posted before the call has been written out. */
void flushActivityLog();

/** The number of lines dropped because the queue was full. */
juce::uint64 getDroppedLogLineCount() noexcept;

/** "20200425" for the compiler's __DATE__ text "Apr 25 2020"; empty when the
    text cannot be read.
*/
juce::String formatBuildDate (const char* compilerDate);

//==============================================================================
/** One log destination: a fixed-size lock-free queue of text slots feeding one
    writer thread. The process has one (behind writeLogLine); tests make their own.
*/
class ActivityLogWriter
{
public:
    /** The size above which the file is cut back. */
    static constexpr juce::int64 maxLogFileSize = 0xA00000;

    struct Options
    {
        int capacityInSlots = 4096;     // rounded up to a power of two
        bool echoToStandardOutput = true;
        bool startWriterThread = true;  // false: lines wait until start() (tests)
    };

    ActivityLogWriter (const juce::File& logFile, Options options);
    explicit ActivityLogWriter (const juce::File& logFile);
    ~ActivityLogWriter();

    /** Starts the writer thread when it was not started by the constructor. */
    void start();

    /** Queues a line. Lock-free and allocation-free: safe on the audio thread.
        Returns false when the line was dropped because the queue was full.
    */
    bool post (const juce::String& line) noexcept;
    bool post (const char* utf8, size_t numBytes) noexcept;

    /** Blocks until every line posted before the call has been written out.
        Returns at once when the writer thread was never started.
    */
    void flush();

    juce::uint64 getNumDropped() const noexcept;

    const juce::File& getFile() const noexcept { return file; }

    /** Cuts a file larger than maxSize back to the part that starts at the first
        line break at or after its last maxSize bytes. A file with no line break
        in that tail is left alone. Returns true when the file was cut.
    */
    static bool trimLogFile (const juce::File& logFile, juce::int64 maxSize = maxLogFileSize);

    /** The bytes written to the file for one line: every LF not already preceded
        by CR becomes CR LF, and the line ends with CR LF.
    */
    static std::string toFileText (const char* utf8, size_t numBytes);

private:
    class Queue;

    void run();
    bool drain();
    bool hasWriterThread() const;
    void writeBatch (const std::vector<std::string>& lines);

    const juce::File file;
    const bool echo;
    std::unique_ptr<Queue> queue;

    std::mutex wakeLock;
    std::condition_variable wakeUp, batchDone;
    bool stopRequested = false, flushRequested = false;
    std::atomic<juce::uint64> writtenPosition { 0 };
    juce::uint64 droppedReported = 0;
    std::string partialLine;
    std::thread writerThread;
    int writerProcessId = 0; // a forked child has the queue but not the thread

    JUCE_DECLARE_NON_COPYABLE (ActivityLogWriter)
};
