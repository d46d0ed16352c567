/*
 * Carries log lines from whichever thread writes them to the log file and the standard output
 * without making the caller wait for either. post() copies a line into a fixed ring of slots; one
 * writer thread drains the ring in batches, joins the pieces into lines, appends them to an
 * existing file and trims it. flush() waits until the writer has passed the queue position seen at
 * the call. The free functions at the end share one process-wide writer, created on first use, and
 * fall back to the standard output once it is being destroyed.
 */
#include "engine/log/ActivityLog.h"
#include "platform/Platform.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    constexpr const char* productName = "Zorna";
    constexpr const char* productVersion = "1.8.0";

    // Relaxed access is enough, as no other data depends on the flag. In this file only
    // writeLogHeader() tests it; writeLogLine() posts whatever it says.
    std::atomic<bool> loggingFlag { true };
}

bool isLoggingEnabled() noexcept                   { return loggingFlag.load (std::memory_order_relaxed); }
void setLoggingEnabled (bool shouldBeEnabled) noexcept { loggingFlag.store (shouldBeEnabled, std::memory_order_relaxed); }

//==============================================================================
/*  A bounded multi-producer, single-consumer queue of text pieces (after
    D. Vyukov's bounded queue). A line longer than one slot takes several
    adjacent slots, claimed in one step so that lines from different threads
    never interleave.
*/
class ActivityLogWriter::Queue
{
public:
    static constexpr size_t textBytesPerSlot = 240;

    // A power of two lets the mask stand in for a modulo. At least two slots are needed: with one,
    // "filled" (position + 1) and "free for the next lap" (position + capacity) would be the same
    // number. A line may take a quarter of the ring, so 1024 slots allow 256 per line.
    explicit Queue (int requestedCapacity)
        : capacity (roundUpToPowerOfTwo ((size_t) juce::jmax (2, requestedCapacity))),
          mask (capacity - 1),
          maxSlotsPerLine (juce::jmax ((size_t) 1, capacity / 4)),
          slots (new Slot[capacity])
    {
        // A slot's sequence tells who may use it: equal to a position, it is free for that
        // position; one more, it holds text to read. With 8 slots, slot 3 goes 3, 4, then 11 for
        // the next lap.
        for (size_t i = 0; i < capacity; ++i)
            slots[i].sequence.store (i, std::memory_order_relaxed);
    }

    // Any thread. Copies the bytes; no allocation, no lock, no system call.
    bool push (const char* data, size_t numBytes) noexcept
    {
        const size_t maxBytes = maxSlotsPerLine * textBytesPerSlot;

        if (numBytes > maxBytes)
        {
            // Cut an oversized line at a character boundary.
            numBytes = maxBytes;

            // data[numBytes] is the first byte left out, still inside the longer line. While it
            // continues a UTF-8 character, the cut moves back, until that whole character is left
            // out.
            while (numBytes > 0 && (((unsigned char) data[numBytes]) & 0xc0) == 0x80)
                --numBytes;
        }

        // Rounds up: 240 bytes take one slot and 500 take three. An empty line still takes one, so
        // that its line end reaches the writer.
        const size_t numSlots = juce::jmax ((size_t) 1, (numBytes + textBytesPerSlot - 1) / textBytesPerSlot);
        size_t pos = enqueuePos.load (std::memory_order_relaxed);

        for (;;)
        {
            int state = 0; // 0: all free, < 0: queue full, > 0: another producer got there first

            // The whole run must be free before any of it is claimed. The signed difference keeps
            // the comparison right when positions wrap; a negative one means the slot still
            // belongs to the previous lap.
            for (size_t k = 0; k < numSlots && state == 0; ++k)
            {
                const auto seq = slots[(pos + k) & mask].sequence.load (std::memory_order_acquire);
                const auto diff = (std::intptr_t) (seq - (pos + k));
                state = diff < 0 ? -1 : (diff > 0 ? 1 : 0);
            }

            if (state < 0)
            {
                // The line is given up rather than waited for, since the caller may be the audio
                // thread. This counts lines, not slots, and drain() reports the total.
                dropped.fetch_add (1, std::memory_order_relaxed);
                return false;
            }

            // A failed exchange loads the current position into pos, so both ways round the loop
            // check again from a fresh start. The exchange only reserves the slots; their text is
            // published through the sequences.
            if (state > 0)
                pos = enqueuePos.load (std::memory_order_relaxed);
            else if (enqueuePos.compare_exchange_weak (pos, pos + numSlots, std::memory_order_relaxed))
                break;
        }

        for (size_t k = 0; k < numSlots; ++k)
        {
            auto& slot = slots[(pos + k) & mask];
            const size_t offset = k * textBytesPerSlot;
            const size_t n = juce::jmin (textBytesPerSlot, numBytes - offset);

            // Skipping the copy for an empty line also keeps a null data pointer away from memcpy.
            if (n > 0)
                std::memcpy (slot.text, data + offset, n);

            slot.numBytes = (std::uint32_t) n;
            slot.continues = k + 1 < numSlots;
            // Must come last: the release pairs with the acquire in pop(), so the reader sees the
            // text, size and flag complete. The slots appear one by one, so the writer may take
            // the start of a line before its end is ready.
            slot.sequence.store (pos + k + 1, std::memory_order_release);
        }

        return true;
    }

    // Writer thread only. Appends the next piece to text; false when none is ready.
    bool pop (std::string& text, bool& endsLine)
    {
        auto& slot = slots[dequeuePos & mask];

        // A slot claimed but not yet filled stops the reader even when later ones are ready, which
        // keeps the lines in order.
        if (slot.sequence.load (std::memory_order_acquire) != dequeuePos + 1)
            return false;

        text.append (slot.text, slot.numBytes);
        endsLine = ! slot.continues;
        slot.sequence.store (dequeuePos + capacity, std::memory_order_release);
        ++dequeuePos;
        return true;
    }

    size_t getEnqueuePosition() const noexcept  { return enqueuePos.load (std::memory_order_acquire); }
    // Not atomic, so only the thread that pops may call this; other threads use the writer's
    // writtenPosition.
    size_t getDequeuePosition() const noexcept  { return dequeuePos; }
    juce::uint64 getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }
    size_t getCapacity() const noexcept         { return capacity; }

private:
    struct Slot
    {
        std::atomic<size_t> sequence { 0 };
        std::uint32_t numBytes = 0;
        bool continues = false;
        char text[textBytesPerSlot];
    };

    static size_t roundUpToPowerOfTwo (size_t n)
    {
        size_t result = 1;

        while (result < n)
            result <<= 1;

        return result;
    }

    // The declaration order matters: mask, maxSlotsPerLine and the slot array are initialised from
    // capacity.
    const size_t capacity, mask, maxSlotsPerLine;
    std::unique_ptr<Slot[]> slots;
    // Separate 64-byte boundaries keep the producers' counter and the writer's off one cache line,
    // so neither side slows the other.
    alignas (64) std::atomic<size_t> enqueuePos { 0 };
    alignas (64) size_t dequeuePos = 0;
    std::atomic<juce::uint64> dropped { 0 };
};

//==============================================================================
ActivityLogWriter::ActivityLogWriter (const juce::File& logFile, Options options)
    : file (logFile),
      echo (options.echoToStandardOutput),
      queue (std::make_unique<Queue> (options.capacityInSlots))
{
    if (options.startWriterThread)
        start();
}

ActivityLogWriter::ActivityLogWriter (const juce::File& logFile)
    : ActivityLogWriter (logFile, Options())
{
}

ActivityLogWriter::~ActivityLogWriter()
{
    {
        // Set under the lock, so the writer cannot test the flag, miss the change and then go to
        // sleep past the notification.
        const std::lock_guard<std::mutex> lock (wakeLock);
        stopRequested = true;
    }

    wakeUp.notify_one();

    // Destroying a joinable std::thread ends the program, so each case must settle it. A live
    // writer drains once more before it ends, and one drain covers a full ring.
    if (hasWriterThread())
        writerThread.join();
    else if (writerThread.joinable())
        writerThread.detach(); // forked child: the thread only exists in the parent
    else
        drain(); // never started: still write what was posted
}

void ActivityLogWriter::start()
{
    if (! writerThread.joinable())
    {
        writerProcessId = (int) ::getpid();
        writerThread = std::thread ([this] { run(); });
    }
}

// After a fork the child inherits a thread object that looks joinable although no such thread runs
// there; the process id tells the two apart.
bool ActivityLogWriter::hasWriterThread() const
{
    return writerThread.joinable() && writerProcessId == (int) ::getpid();
}

bool ActivityLogWriter::post (const juce::String& line) noexcept
{
    // JUCE keeps its strings as UTF-8: this reads them in place, without a conversion.
    return queue->push (line.toRawUTF8(), line.getNumBytesAsUTF8());
}

bool ActivityLogWriter::post (const char* utf8, size_t numBytes) noexcept
{
    return queue->push (utf8, numBytes);
}

juce::uint64 ActivityLogWriter::getNumDropped() const noexcept
{
    return queue->getNumDropped();
}

void ActivityLogWriter::flush()
{
    // Without a writer nobody would advance the position, and the writer itself would wait for its
    // own progress.
    if (! hasWriterThread() || writerThread.get_id() == std::this_thread::get_id())
        return;

    // A line's slots are claimed in one step, so the target falls on a line end. Lines posted
    // after this point are not waited for.
    const auto target = queue->getEnqueuePosition();
    std::unique_lock<std::mutex> lock (wakeLock);

    // The request is repeated each time round because run() clears it on every pass, and one drain
    // may stop at a slot that is still being filled.
    while ((std::intptr_t) (writtenPosition.load (std::memory_order_acquire) - target) < 0)
    {
        flushRequested = true;
        wakeUp.notify_one();
        batchDone.wait_for (lock, std::chrono::milliseconds (5));
    }
}

void ActivityLogWriter::run()
{
    for (;;)
    {
        // Drained without the lock, so file writing does not hold up flush() or the destructor.
        const bool wroteSomething = drain();

        std::unique_lock<std::mutex> lock (wakeLock);
        batchDone.notify_all();

        if (stopRequested)
            break;

        // Producers never signal (that would be a system call on the audio
        // thread), so an idle writer looks again every few milliseconds.
        if (! wroteSomething && ! flushRequested)
            wakeUp.wait_for (lock, std::chrono::milliseconds (10),
                             [this] { return stopRequested || flushRequested; });

        flushRequested = false;
    }

    // Picks up lines posted between the last drain and the stop request.
    drain();
    const std::lock_guard<std::mutex> lock (wakeLock);
    batchDone.notify_all();
}

bool ActivityLogWriter::drain()
{
    std::vector<std::string> lines;
    bool endsLine = false;

    // One queue's worth at most, so that a steady stream still gets written in batches.
    for (size_t i = 0; i < queue->getCapacity() && queue->pop (partialLine, endsLine); ++i)
    {
        if (endsLine)
        {
            lines.push_back (std::move (partialLine));
            // A moved-from string has unspecified content, so it is cleared before the next line.
            // partialLine is a member because a line may be completed only by a later drain.
            partialLine.clear();
        }
    }

    const auto numDropped = queue->getNumDropped();

    // Reports only the new losses: 7 dropped with 4 already reported gives 3.
    if (numDropped != droppedReported)
    {
        lines.push_back ((juce::String ("Zorna> Plugin: ") + juce::String (numDropped - droppedReported)
                            + " log lines were dropped because the log queue was full...").toStdString());
        droppedReported = numDropped;
    }

    if (! lines.empty())
        writeBatch (lines);

    // Stored after the batch is written, so flush() does not return while its lines are still in
    // memory.
    writtenPosition.store (queue->getDequeuePosition(), std::memory_order_release);
    return ! lines.empty();
}

void ActivityLogWriter::writeBatch (const std::vector<std::string>& lines)
{
    if (echo)
    {
        for (const auto& line : lines)
        {
            std::fwrite (line.data(), 1, line.size(), stdout);
            std::fwrite ("\r\n", 1, 2, stdout);
        }

        std::fflush (stdout);
    }

    // The file is only ever appended to when it already exists, and only when it
    // is a regular file: opening a pipe for writing waits for a reader for good.
    if (! platform::isRegularFile (file))
        return;

    std::string text;

    for (const auto& line : lines)
        text += toFileText (line.data(), line.size());

    // O_APPEND keeps whole batches together when several processes share the file.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CLOEXEC);

    // There is no O_CREAT, so a file deleted since the check is not made again and this batch
    // misses the file.
    if (fd >= 0)
    {
        platform::writeAll (fd, text.data(), text.size());
        ::close (fd);
    }

    trimLogFile (file);
}

// Gives a lone line feed its carriage return and leaves existing pairs alone: "a\nb" becomes
// "a\r\nb\r\n".
std::string ActivityLogWriter::toFileText (const char* utf8, size_t numBytes)
{
    std::string text;
    text.reserve (numBytes + 2);

    for (size_t i = 0; i < numBytes; ++i)
    {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
            text += '\r';

        text += utf8[i];
    }

    text += "\r\n";
    return text;
}

// Keeps about the last maxSize bytes by writing them to a temporary file that then replaces the
// log. Returns true only when the log was replaced; a small enough log or a failure gives false.
// With 1000 bytes and a limit of 600, the search starts at 400.
bool ActivityLogWriter::trimLogFile (const juce::File& logFile, juce::int64 maxSize)
{
    const auto size = logFile.getSize();

    if (size <= maxSize)
        return false;

    juce::TemporaryFile temp (logFile);
    juce::FileInputStream source (logFile);
    std::unique_ptr<juce::FileOutputStream> out (temp.getFile().createOutputStream (16384));

    if (! source.openedOk() || out == nullptr || ! out->openedOk())
        return false;

    juce::BufferedInputStream in (source, 16384);

    if (! in.setPosition (size - maxSize))
        return false;

    // The kept part starts at the first line break of the tail.
    for (;;)
    {
        char c = 0;

        // A tail without a line break, or with a zero byte before the first one, leaves the log as
        // it is.
        if (in.read (&c, 1) != 1 || c == 0)
            return false;

        if (c == '\n' || c == '\r')
        {
            out->writeByte (c);
            break;
        }
    }

    out->writeFromInputStream (in, -1);
    out->flush();

    // The status is read before the stream goes, and the stream is closed before its file replaces
    // the log.
    const bool written = out->getStatus().wasOk();
    out.reset();

    return written && temp.overwriteTargetFileWithTemporary();
}

//==============================================================================
juce::File getZornaDataFolder()
{
    return platform::getDocumentsFolder().getChildFile ("Varnex").getChildFile ("Zorna");
}

static juce::File buildLogFilePath()
{
    auto folder = getZornaDataFolder();

    if (folder.isSymbolicLink())
        folder = folder.getLinkedTarget();

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        std::fputs ("Plugin: Application data directory doesn't exists and cannot create it !\r\n", stderr);

    // Kept even when the folder could not be made: no file there means the lines
    // go to the standard output only, and a crash report says why it failed.
    return folder.getChildFile ("Log.txt");
}

juce::File getLogFile()
{
    static const juce::File path = buildLogFilePath();
    return path;
}

namespace
{
    std::atomic<bool> processLogClosed { false };

    struct ProcessLog
    {
        ProcessLog() : writer (getLogFile()) {}
        // Runs before the writer member is destroyed, so lines written during its final drain
        // already go to the standard output.
        ~ProcessLog() { processLogClosed.store (true); }

        ActivityLogWriter writer;
    };

    ActivityLogWriter* getProcessLog()
    {
        if (processLogClosed.load())
            return nullptr;

        static ProcessLog log;
        return &log.writer;
    }
}

void writeLogLine (const juce::String& line)
{
    if (auto* writer = getProcessLog())
    {
        writer->post (line);
        return;
    }

    // Late lines during the process's shut-down: the standard output is all that is left.
    std::fwrite (line.toRawUTF8(), 1, line.getNumBytesAsUTF8(), stdout);
    std::fwrite ("\r\n", 1, 2, stdout);
}

void writeLogLine (const char* prefix, const char* text) noexcept
{
    // Fixed texts are short: a longer one is cut at a character boundary.
    char line[1024];
    size_t n = 0;
    // Points at the first byte that did not fit, and stays null when both texts fit; exactly 1024
    // bytes still fit.
    const char* leftOut = nullptr;

    for (const char* part : { prefix, text })
    {
        for (; part != nullptr && *part != 0 && leftOut == nullptr; ++part)
        {
            if (n == sizeof (line))
                leftOut = part;
            else
                line[n++] = *part;
        }
    }

    if (leftOut != nullptr)
    {
        auto continuesCharacter = [] (char c) { return (((unsigned char) c) & 0xc0) == 0x80; };

        // If the left-out byte starts a character, the cut is already clean. Otherwise its earlier
        // bytes go too: with a two-byte character split at the end, n drops from 1024 to 1023.
        if (continuesCharacter (*leftOut))
        {
            while (n > 0 && continuesCharacter (line[n - 1]))
                --n;

            if (n > 0)
                --n;   // the character's lead byte
        }
    }

    if (auto* writer = getProcessLog())
    {
        writer->post (line, n);
        return;
    }

    std::fwrite (line, 1, n, stdout);
    std::fwrite ("\r\n", 1, 2, stdout);
}

void flushActivityLog()
{
    if (auto* writer = getProcessLog())
        writer->flush();
}

juce::uint64 getDroppedLogLineCount() noexcept
{
    if (auto* writer = getProcessLog())
        return writer->getNumDropped();

    return 0;
}

//==============================================================================
juce::String formatBuildDate (const char* compilerDate)
{
    // __DATE__ is "Mmm dd yyyy", the day padded with a space.
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

    // Anything not in the expected form gives an empty string. The result is year, month, day with
    // zeros added, so "Mar" with day " 7" ends in 0307.
    if (compilerDate == nullptr || std::strlen (compilerDate) != 11)
        return {};

    const juce::String text (compilerDate);
    int month = 0;

    for (int i = 0; i < 12; ++i)
        if (text.startsWith (months[i]))
            month = i + 1;

    const int day = text.substring (4, 6).trim().getIntValue();
    const auto year = text.substring (7, 11);

    if (month == 0 || day < 1 || day > 31 || ! year.containsOnly ("0123456789"))
        return {};

    return year + juce::String (month).paddedLeft ('0', 2) + juce::String (day).paddedLeft ('0', 2);
}

juce::String buildLogHeader()
{
    const auto rule = juce::String::repeatedString ("=", 60);
    const auto now = juce::Time::getCurrentTime();
    const auto locale = platform::getUserLocale();

    juce::String header;
    header << "\r\n"
           << rule << "\r\n"
           << "Version:  " << productName << " v" << productVersion
                           << " build " << formatBuildDate (__DATE__)
                           << " (" << platform::getBuildWordSize() << ")\r\n"
           << "Date:     " << now.toString (true, false) << "\r\n"
           << "Time:     " << now.toString (false, true, false, true) << "\r\n"
           << "Locale:   " << locale.language << " " << locale.country << "\r\n"
           << "System:   " << platform::getSystemWordSize()
                           << " " << juce::SystemStats::getCpuVendor()
                           << " " << juce::SystemStats::getCpuSpeedInMegahertz() << "mhz"
                           << " (" << juce::SystemStats::getNumCpus() << " cpu) "
                           << juce::SystemStats::getMemorySizeInMegabytes() << "MB\r\n"
           << "OS:       " << platform::getOperatingSystemLine() << "\r\n"
           << rule << "\r\n";
    return header;
}

void writeLogHeader()
{
    const auto header = buildLogHeader();

    // Posted as one line, so the header's rows claim their slots together and other threads' lines
    // cannot land between them.
    if (isLoggingEnabled())
        writeLogLine (header);
}
